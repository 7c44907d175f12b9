// The poppler views of a document: poppler reads the same bytes that qpdf holds, either the original file
// (as long as nothing was changed) or the document written into memory.
#include <poppler-qt6.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>

#include <QFile>
#include <climits>
#include <mutex>

#include "PDFDocumentData.h"

namespace {

void IgnorePopplerMessage(const QString&, const QVariant&) {}
void IgnorePopplerCppMessage(const std::string&, void*) {}

// Poppler reports damaged input and wrong passwords on stderr; every failure here is answered by a result.
void SilencePoppler() {
    static std::once_flag once;
    std::call_once(once, [] {
        Poppler::setDebugErrorFunction(IgnorePopplerMessage, QVariant());
        poppler::set_debug_error_function(IgnorePopplerCppMessage, nullptr);
    });
}

}  // namespace

PDFDocumentData::PDFDocumentData() = default;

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
}

bool PDFDocumentData::viewFromFile() const { return !edited && !path.isEmpty(); }

Poppler::Document* PDFDocumentData::popplerDocument() {
    if (m_poppler || m_popplerTried) return m_poppler.get();
    m_popplerTried = true;
    if (locked || !qpdf) return nullptr;
    SilencePoppler();
    const size_t pageCount = pages().size();
    const auto usable = [pageCount](const std::unique_ptr<Poppler::Document>& document) {
        return document && !document->isLocked() && document->numPages() == static_cast<int>(pageCount);
    };
    if (viewFromFile()) {
        const QByteArray secret = QByteArray::fromStdString(password);
        auto document = Poppler::Document::load(path, secret, secret);
        if (usable(document)) m_poppler = std::move(document);
    }
    if (!m_poppler) {
        QByteArray bytes;
        if (write(QString(), nullptr, &bytes)) {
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
    SilencePoppler();
    const size_t pageCount = pages().size();
    const auto usable = [pageCount](const std::unique_ptr<poppler::document>& document) {
        return document && !document->is_locked() && document->pages() == static_cast<int>(pageCount);
    };
    if (viewFromFile()) {
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_file(QFile::encodeName(path).toStdString(), password, password));
        if (usable(document)) m_popplerCpp = std::move(document);
    }
    if (!m_popplerCpp && write(QString(), nullptr, &m_popplerBytes) && m_popplerBytes.size() < INT_MAX) {
        std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
            m_popplerBytes.constData(), static_cast<int>(m_popplerBytes.size())));
        if (usable(document)) m_popplerCpp = std::move(document);
    }
    if (!m_popplerCpp) m_popplerBytes.clear();
    return m_popplerCpp.get();
}
