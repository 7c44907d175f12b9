#include "PDFDocument.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "Failure.h"
#include "PDFDocumentData.h"
#include "PDFFailure.h"
#include "PDFOutlineIO.h"

namespace {

// Opens a file with qpdf; throws what qpdf throws. The page tree is read here too, because a broken one
// only shows when it is walked.
std::shared_ptr<QPDF> OpenQPDF(const QString& path, const std::string& password) {
    auto qpdf = std::make_shared<QPDF>();
    qpdf->setSuppressWarnings(true);
    const QByteArray encodedPath = QFile::encodeName(path);
    qpdf->processFile(encodedPath.constData(), password.c_str());
    (void)qpdf->getAllPages();
    return qpdf;
}

bool IsPasswordError(const QPDFExc& error) { return error.getErrorCode() == qpdf_e_password; }

// Whether the file can be read and starts like a PDF: "%PDF-" within its first kilobyte (where readers look
// for it; qpdf itself would try to rebuild any file and report it as damaged). Records why not.
bool LooksLikePDFFile(const QString& path) {
    if (QFileInfo(path).isDir()) return Fail(QStringLiteral("a folder, not a file"));
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) return Fail(ReadFailureReason(path, errno ? errno : ENOENT));
    if (!file.peek(1024).contains("%PDF-")) return Fail(QStringLiteral("not a PDF document"));
    return true;
}

// The byte strings a typed password may have been stored as: UTF-8 (what AES-256 files use), then
// PDFDocEncoding and Latin-1 (what older files use).
std::vector<std::string> PasswordCandidates(const QString& password) {
    std::vector<std::string> candidates;
    const auto add = [&candidates](const std::string& candidate) {
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(candidate);
    };
    const std::string utf8 = password.toStdString();
    add(utf8);
    std::string pdfDoc;
    if (QUtil::utf8_to_pdf_doc(utf8, pdfDoc)) add(pdfDoc);
    const bool latin1 = std::all_of(password.cbegin(), password.cend(), [](QChar c) { return c.unicode() < 256; });
    if (latin1) add(password.toLatin1().toStdString());
    return candidates;
}

}  // namespace

void ReadPermissions(PDFDocumentData& data) {
    QPDF& qpdf = *data.qpdf;
    data.encrypted = qpdf.isEncrypted();
    data.ownerMatched = data.encrypted && qpdf.ownerPasswordMatched();
    // qpdf's allow* functions read only the permission bits, so the owner password has to be checked apart.
    data.allowPrint = !data.encrypted || data.ownerMatched || qpdf.allowPrintLowRes();
    data.allowCopy = !data.encrypted || data.ownerMatched || qpdf.allowExtractAll();
}

PDFDocument::PDFDocument() : d(PDFDocumentData::makeEmpty()) {}

PDFDocument::PDFDocument(std::shared_ptr<PDFDocumentData> data) : d(std::move(data)) {}

PDFDocument::~PDFDocument() {
    // The outline's destinations hold handles on this document's pages, which hold the data: let go of it
    // here, or data and outline would keep each other alive. Page handles still in use elsewhere keep the
    // data, which only the pages need.
    if (d) d->outline.reset();
}

std::unique_ptr<PDFDocument> PDFDocument::initWithURL(const QUrl& url) {
    if (!url.isLocalFile()) {
        Fail(QStringLiteral("not a local file"));
        return nullptr;
    }
    auto data = std::make_shared<PDFDocumentData>();
    data->path = url.toLocalFile();
    if (!LooksLikePDFFile(data->path)) return nullptr;
    try {
        data->qpdf = OpenQPDF(data->path, std::string());
        ReadPermissions(*data);
    } catch (const QPDFExc& error) {
        if (!IsPasswordError(error)) {
            FailFromPDFException(error);
            return nullptr;
        }
        data->qpdf.reset();
        data->locked = true;
        data->encrypted = true;
        data->allowPrint = false;
        data->allowCopy = false;
    } catch (const std::exception& error) {
        FailFromPDFException(error);
        return nullptr;
    }
    if (!data->qpdf && !data->locked) return nullptr;
    return std::unique_ptr<PDFDocument>(new PDFDocument(std::move(data)));
}

bool PDFDocument::isEncrypted() const { return d && d->encrypted; }

bool PDFDocument::isLocked() const { return d && d->locked; }

bool PDFDocument::unlockWithPassword(const QString& password) {
    if (!d || d->path.isEmpty()) return d && !d->locked;
    if (!d->encrypted) return true;
    if (!d->locked && password.isEmpty()) return true;
    for (const std::string& candidate : PasswordCandidates(password)) {
        std::shared_ptr<QPDF> opened;
        try {
            opened = OpenQPDF(d->path, candidate);
        } catch (const QPDFExc& error) {
            if (IsPasswordError(error)) continue;
            return FailFromPDFException(error);
        } catch (const std::exception& error) {
            return FailFromPDFException(error);
        }
        try {
            if (d->edited) {
                // Edits live in the current instance: keep it and take only the permissions of this password.
                PDFDocumentData probe;
                probe.qpdf = opened;
                ReadPermissions(probe);
                d->ownerMatched = probe.ownerMatched;
                d->allowPrint = probe.allowPrint;
                d->allowCopy = probe.allowCopy;
            } else {
                if (d->qpdf) d->retired.push_back(d->qpdf);
                d->qpdf = opened;
                d->locked = false;
                ReadPermissions(*d);
            }
            d->password = candidate;
            d->dropViews();
            return true;
        } catch (const std::exception& error) {
            return FailFromPDFException(error);
        }
    }
    return false;
}

bool PDFDocument::allowsPrinting() const { return d && !d->locked && d->allowPrint; }

bool PDFDocument::allowsCopying() const { return d && !d->locked && d->allowCopy; }

int PDFDocument::pageCount() const { return d ? static_cast<int>(d->pages().size()) : 0; }

PDFPage PDFDocument::pageAtIndex(int index) const {
    if (!d || index < 0) return {};
    const std::vector<QPDFObjectHandle>& pages = d->pages();
    if (index >= static_cast<int>(pages.size())) return {};
    return d->pageHandle(pages[static_cast<size_t>(index)].getObjGen());
}

PDFPage PDFDocument::insertPage(const PDFPage& page, int index) {
    if (!d || !d->qpdf || page.isNull()) return {};
    const std::vector<QPDFObjectHandle>& pages = d->pages();
    if (index < 0 || index > static_cast<int>(pages.size())) return {};
    // The page that the new page goes before, taken before the page list changes.
    const QPDFObjectHandle before = index < static_cast<int>(pages.size()) ? pages[static_cast<size_t>(index)]
                                                                         : QPDFObjectHandle();
    const bool append = index == static_cast<int>(pages.size());
    const std::shared_ptr<PDFDocumentData> source = page.m_doc;
    const QPDFObjGen sourcePage(page.m_objectId, page.m_generation);
    try {
        QPDFObjectHandle object = source->pageObject(sourcePage);
        if (object.isNull()) return {};
        const bool foreign = source.get() != d.get();
        const auto key = std::make_pair(static_cast<const PDFDocumentData*>(source.get()), sourcePage);
        if (foreign) {
            // Rotation and boxes inherited from the source's page tree travel with the page.
            source->qpdf->pushInheritedAttributesToPage();
            const bool copiedBefore = d->copies.count(key) > 0;
            object = d->qpdf->copyForeignObject(object);
            if (copiedBefore) {
                // qpdf hands out its first copy again; make a new page and give it the source's present look.
                object = d->qpdf->makeIndirectObject(object.shallowCopy());
                QPDFObjectHandle current = source->pageObject(sourcePage);
                for (const char* name : {"/Rotate", "/MediaBox", "/CropBox"}) {
                    QPDFObjectHandle value = current.getKey(name);
                    if (value.isInteger())
                        object.replaceKey(name, QPDFObjectHandle::newInteger(value.getIntValue()));
                    else if (value.isRectangle())
                        object.replaceKey(name, QPDFObjectHandle::newFromRectangle(value.getArrayAsRectangle()));
                    else
                        object.removeKey(name);
                }
            }
        }
        // A page of this document inserted again is duplicated by qpdf (a shallow copy).
        QPDFPageDocumentHelper helper(*d->qpdf);
        if (append)
            helper.addPage(QPDFPageObjectHelper(object), false);
        else
            helper.addPageAt(QPDFPageObjectHelper(object), true, QPDFPageObjectHelper(before));
        d->markEdited();
        const std::vector<QPDFObjectHandle>& after = d->pages();
        if (index >= static_cast<int>(after.size())) return {};
        const QPDFObjGen inserted = after[static_cast<size_t>(index)].getObjGen();
        if (foreign) {
            d->copies[key].push_back(inserted);
            if (std::find(d->sources.begin(), d->sources.end(), source) == d->sources.end())
                d->sources.push_back(source);
        }
        return d->pageHandle(inserted);
    } catch (const std::exception& error) {
        FailFromPDFException(error);
        return {};
    }
}

bool PDFDocument::removePageAtIndex(int index) {
    if (!d || !d->qpdf || index < 0) return false;
    const std::vector<QPDFObjectHandle>& pages = d->pages();
    if (index >= static_cast<int>(pages.size())) return false;
    const QPDFObjectHandle page = pages[static_cast<size_t>(index)];
    try {
        QPDFPageDocumentHelper(*d->qpdf).removePage(QPDFPageObjectHelper(page));
        d->markEdited();
        return true;
    } catch (const std::exception& error) {
        d->markEdited();
        return FailFromPDFException(error);
    }
}

std::shared_ptr<PDFOutline> PDFDocument::outlineRoot() const {
    if (!d) return nullptr;
    if (d->outlineReplaced) return d->outline;
    return ReadOutline(*d);
}

void PDFDocument::setOutlineRoot(const std::shared_ptr<PDFOutline>& root) {
    if (!d) return;
    d->outlineReplaced = true;
    d->outline = root;
}

bool PDFDocument::writeToURL(const QUrl& url) const { return writeToURL(url, nullptr); }

bool PDFDocument::writeToURL(const QUrl& url, const PDFWriteOptions* options) const {
    if (!d) return false;
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return Fail(QStringLiteral("the destination is not a local file"));
    const QString path = url.toLocalFile();
    return d->write(path, options, nullptr);
}

QByteArray PDFDocument::dataRepresentation() const {
    QByteArray bytes;
    if (!d || !d->write(QString(), nullptr, &bytes)) return {};
    return bytes;
}

QUrl PDFDocument::documentURL() const {
    if (!d || d->path.isEmpty()) return {};
    return QUrl::fromLocalFile(d->path);
}
