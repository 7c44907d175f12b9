#include "PDFPageRenderer.h"

#include <poppler-qt6.h>

#include <QByteArray>
#include <mutex>

namespace {

void IgnorePopplerMessage(const QString&, const QVariant&) {}

// A one-page document that draws a grey rectangle: enough to make poppler set up its colour state.
QByteArray WarmUpDocument() {
    const QByteArray content = "0.5 g 0 0 10 10 re f";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

std::unique_ptr<Poppler::Document> Prepared(std::unique_ptr<Poppler::Document> document) {
    if (!document || document->isLocked()) return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    document->setPaperColor(Qt::white);
    return document;
}

}  // namespace

PDFPageRenderer::PDFPageRenderer(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}
PDFPageRenderer::~PDFPageRenderer() = default;

std::unique_ptr<PDFPageRenderer> PDFPageRenderer::Open(const QString& path, const QString& password) {
    static std::once_flag silence;
    std::call_once(silence, [] { Poppler::setDebugErrorFunction(IgnorePopplerMessage, QVariant()); });
    std::unique_ptr<Poppler::Document> document = Prepared(Poppler::Document::load(path, password.toUtf8(),
                                                                                   password.toUtf8()));
    if (!document && !password.isEmpty())
        document = Prepared(Poppler::Document::load(path, password.toLatin1(), password.toLatin1()));
    if (!document) return nullptr;
    return std::unique_ptr<PDFPageRenderer>(new PDFPageRenderer(std::move(document)));
}

int PDFPageRenderer::pageCount() const { return m_document->numPages(); }

QSizeF PDFPageRenderer::pageSize(int index) const {
    if (index < 0 || index >= pageCount()) return {};
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    return page ? page->pageSizeF() : QSizeF();
}

QImage PDFPageRenderer::render(int index, double scale, int width, int height) const {
    if (index < 0 || index >= pageCount() || width < 1 || height < 1) return {};
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page) return {};
    const QImage drawn = page->renderToImage(72.0 * scale, 72.0 * scale, 0, 0, width, height);
    if (drawn.isNull() || drawn.width() != width || drawn.height() != height) return {};
    return drawn.convertToFormat(QImage::Format_RGB888);
}

void WarmUpPageRendering() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::unique_ptr<Poppler::Document> document = Prepared(Poppler::Document::loadFromData(WarmUpDocument()));
        if (!document) return;
        if (const std::unique_ptr<Poppler::Page> page = document->page(0)) page->renderToImage(72, 72);
    });
}
