// The poppler views of a document: poppler reads the same bytes that qpdf holds, either the original file
// (as long as nothing was changed) or the document written into memory.
#include <poppler-qt6.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>

#include <qpdf/QPDF.hh>

#include <QFile>
#include <climits>
#include <mutex>

#include "PDFDocumentData.h"
#include "PDFStructureChecks.h"
#include "PopplerMessages.h"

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
    // poppler-cpp reads m_popplerBytes until its document is gone.
    m_popplerCpp.reset();
}

void PDFDocumentData::dropViews() {
    m_poppler.reset();
    m_popplerCpp.reset();
    m_popplerBytes.clear();
    m_popplerTried = false;
    m_popplerCppTried = false;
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

poppler::document* PDFDocumentData::popplerCppDocument() {
    if (m_popplerCpp || m_popplerCppTried) return m_popplerCpp.get();
    m_popplerCppTried = true;
    if (locked || !qpdf) return nullptr;
    SilencePopplerMessages();
    const size_t pageCount = pages().size();
    const auto usable = [pageCount](const std::unique_ptr<poppler::document>& document) {
        return document && !document->is_locked() && document->pages() == static_cast<int>(pageCount);
    };
    if (popplerMayReadFile()) {
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_file(QFile::encodeName(path).toStdString(), password, password));
        if (usable(document)) m_popplerCpp = std::move(document);
    }
    if (!m_popplerCpp && writeForPoppler(&m_popplerBytes) && m_popplerBytes.size() < INT_MAX) {
        std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
            m_popplerBytes.constData(), static_cast<int>(m_popplerBytes.size())));
        if (usable(document)) m_popplerCpp = std::move(document);
    }
    if (!m_popplerCpp) m_popplerBytes.clear();
    return m_popplerCpp.get();
}
