// The poppler views of a document: poppler reads the same bytes that qpdf holds, either the original file
// (as long as nothing was changed) or the document written into memory.
#include <poppler-qt6.h>

#include <qpdf/QPDF.hh>

#include <QFile>
#include <climits>
#include <mutex>

#include "PDFDocumentData.h"
#include "PDFStructureChecks.h"
#include "PopplerMessages.h"
#include "PopplerTextDocument.h"

namespace {

// Whether poppler may read the file itself: qpdf, on a fresh look at the file (the document's own qpdf has
// already made direct page objects references), finds no structure that poppler reads wrongly or without
// end. hostileForm tells whether the copy poppler reads instead must go without its form.
bool FileIsSafeForPoppler(const QString& path, const std::string& password, bool* hostileForm) {
    *hostileForm = false;
    try {
        QPDF fresh;
        fresh.setSuppressWarnings(true);
        fresh.processFile(QFile::encodeName(path).constData(), password.c_str());
        *hostileForm = FieldTreeIsHostile(fresh);
        return !*hostileForm && !PageTreeHasDirectKids(fresh);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

PDFDocumentData::PDFDocumentData() = default;

bool PDFDocumentData::writeForPoppler(QByteArray* bytes) {
    bool hostileForm = false;
    try {
        hostileForm = FieldTreeIsHostile(*qpdf);
    } catch (const std::exception&) {
        return false;
    }
    if (!hostileForm) return write(QString(), nullptr, bytes);
    QPDFObjectHandle root = qpdf->getRoot();
    const QPDFObjectHandle form = root.getKey("/AcroForm");
    root.removeKey("/AcroForm");
    const bool written = write(QString(), nullptr, bytes);
    root.replaceKey("/AcroForm", form);
    return written;
}

bool PDFDocumentData::popplerMayReadFile() {
    if (!viewFromFile()) return false;
    if (!m_fileChecked) {
        bool hostileForm = false;
        m_fileSafe = FileIsSafeForPoppler(path, password, &hostileForm);
        m_fileChecked = true;
    }
    return m_fileSafe;
}

PDFDocumentData::~PDFDocumentData() {
    // The text view reads m_popplerBytes until it is gone.
    m_popplerText.reset();
}

void PDFDocumentData::dropViews() {
    m_poppler.reset();
    m_popplerText.reset();
    m_popplerBytes.clear();
    m_popplerTried = false;
    m_popplerTextTried = false;
    m_fileChecked = false;
}

bool PDFDocumentData::viewFromFile() const { return !edited && !path.isEmpty(); }

Poppler::Document* PDFDocumentData::popplerDocument() {
    if (m_poppler || m_popplerTried) return m_poppler.get();
    m_popplerTried = true;
    if (locked || !qpdf) return nullptr;
    SilencePopplerMessages();
    const size_t pageCount = pages().size();
    const auto usable = [pageCount](const std::unique_ptr<Poppler::Document>& document) {
        return document && !document->isLocked() && document->numPages() == static_cast<int>(pageCount);
    };
    if (popplerMayReadFile()) {
        const QByteArray secret = QByteArray::fromStdString(password);
        auto document = Poppler::Document::load(path, secret, secret);
        if (usable(document)) m_poppler = std::move(document);
    }
    if (!m_poppler) {
        QByteArray bytes;
        if (writeForPoppler(&bytes)) {
            auto document = Poppler::Document::loadFromData(bytes);
            if (usable(document)) m_poppler = std::move(document);
        }
    }
    if (m_poppler) {
        m_poppler->setRenderHint(Poppler::Document::Antialiasing, true);
        m_poppler->setRenderHint(Poppler::Document::TextAntialiasing, true);
        m_poppler->setPaperColor(Qt::white);
    }
    return m_poppler.get();
}

PopplerTextDocument* PDFDocumentData::popplerTextDocument() {
    if (m_popplerText || m_popplerTextTried) return m_popplerText.get();
    m_popplerTextTried = true;
    if (locked || !qpdf) return nullptr;
    const size_t pageCount = pages().size();
    const auto usable = [pageCount](const std::unique_ptr<PopplerTextDocument>& document) {
        return document && document->pageCount() == static_cast<int>(pageCount);
    };
    if (popplerMayReadFile()) {
        std::unique_ptr<PopplerTextDocument> document =
            PopplerTextDocument::OpenFile(path, {QByteArray::fromStdString(password)});
        if (usable(document)) m_popplerText = std::move(document);
    }
    if (!m_popplerText && writeForPoppler(&m_popplerBytes)) {
        std::unique_ptr<PopplerTextDocument> document = PopplerTextDocument::OpenBytes(m_popplerBytes);
        if (usable(document)) m_popplerText = std::move(document);
    }
    if (!m_popplerText) m_popplerBytes.clear();
    return m_popplerText.get();
}
