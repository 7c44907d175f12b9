/*
 * Opens poppler documents with antialiasing on white paper, reports page counts and visible sizes,
 * and draws a page band by band into an 8-bit RGB RasterImage, checking the deadline before and
 * after each band. Open silences poppler's debug messages once per process. WarmUpPageRendering
 * builds a small PDF in memory and draws it once per process.
 */
#include "PDFPageRenderer.h"

#include <poppler-qt6.h>

#include <algorithm>

#include <QByteArray>
#include <mutex>

#include "PageDeadline.h"
#include "PopplerInput.h"

namespace {

void IgnorePopplerMessage(const QString&, const QVariant&) {}

// A one-page document that draws a grey rectangle: enough to make poppler set up its colour state.
QByteArray WarmUpDocument() {
    // PDF operators: set gray fill 0.5, add a 10 by 10 rectangle at the origin, fill it.
    const QByteArray content = "0.5 g 0 0 10 10 re f";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    // Each offset is taken before its object is appended, so it is that object's byte position:
    // the first object starts at 9, the length of the header line.
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has objects.size() + 1 entries, five here: entry 0 is the free-list head, then
    // each offset padded to ten digits, e.g. "0000000009 00000 n ".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

std::unique_ptr<Poppler::Document> Prepared(std::unique_ptr<Poppler::Document> document) {
    // A document whose password did not open it counts as unreadable, and Open passes the nullptr
    // on.
    if (!document || document->isLocked()) return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    document->setPaperColor(Qt::white);
    return document;
}

}  // namespace

PDFPageRenderer::PDFPageRenderer(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}
PDFPageRenderer::~PDFPageRenderer() = default;

std::unique_ptr<PDFPageRenderer> PDFPageRenderer::Open(const PopplerInput& input) {
    static std::once_flag silence;
    // call_once installs the handler a single time even when several threads open documents at
    // once.
    std::call_once(silence, [] { Poppler::setDebugErrorFunction(IgnorePopplerMessage, QVariant()); });
    std::unique_ptr<Poppler::Document> document = Prepared(input.LoadQt());
    if (!document) return nullptr;
    return std::unique_ptr<PDFPageRenderer>(new PDFPageRenderer(std::move(document)));
}

int PDFPageRenderer::pageCount() const { return m_document->numPages(); }

QSizeF PDFPageRenderer::pageSize(int index) const {
    // The index is checked before page() is asked, so a missing page gives an empty size.
    if (index < 0 || index >= pageCount()) return {};
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    return page ? page->pageSizeF() : QSizeF();
}

std::optional<RasterImage> PDFPageRenderer::render(int index, double scale, int width, int height,
                                                   const PageDeadline& deadline, int bandRows) const {
    if (index < 0 || index >= pageCount() || width < 1 || height < 1) return std::nullopt;
    if (!RasterImage::SizeIsAllowed(width, height, 4)) return std::nullopt;
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page) return std::nullopt;
    // Example: height 1000 with bandRows 300 draws bands of 300, 300, 300 and 100 rows; bandRows 0
    // or at least height draws one band.
    const int band = bandRows > 0 && bandRows < height ? bandRows : height;
    // Every pixel is written below: the buffer needs no clearing.
    RasterImage pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.model = PixelModel::RGB;
    pixels.sampleType = SampleType::UInt8;
    pixels.alpha = AlphaMode::None;
    pixels.bytesPerRow = qsizetype(width) * 3;
    pixels.pixels = QByteArray(pixels.bytesPerRow * height, Qt::Uninitialized);
    if (pixels.pixels.size() != pixels.bytesPerRow * height) return std::nullopt;
    for (int top = 0; top < height; top += band) {
        if (deadline.expired()) return std::nullopt;
        const int rows = std::min(band, height - top);
        // A resolution of 72 × scale dpi gives scale pixels per point (scale 2 → 144 dpi); the
        // band is the rectangle at x 0, y top, width by rows.
        QImage drawn = page->renderToImage(72.0 * scale, 72.0 * scale, 0, top, width, rows, Poppler::Page::Rotate0,
                                           nullptr, nullptr, PageDeadline::ShouldAbort, deadline.payload());
        // poppler hands back what it drew before it stopped: part of a page is no page.
        if (deadline.expired()) return std::nullopt;
        if (drawn.isNull() || drawn.width() != width || drawn.height() != rows) return std::nullopt;
        // Other formats are converted so that every scanline can be read as QRgb values below.
        if (drawn.format() != QImage::Format_RGB32 && drawn.format() != QImage::Format_ARGB32 &&
            drawn.format() != QImage::Format_ARGB32_Premultiplied)
            drawn = drawn.convertToFormat(QImage::Format_RGB32);
        // The alpha byte is dropped, and band row y lands at row top + y of the result.
        for (int y = 0; y < rows; ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
            uchar* to = pixels.row(top + y);
            for (int x = 0; x < width; ++x, to += 3) {
                const QRgb pixel = from[x];
                to[0] = uchar(qRed(pixel));
                to[1] = uchar(qGreen(pixel));
                to[2] = uchar(qBlue(pixel));
            }
        }
    }
    return pixels;
}

void WarmUpPageRendering() {
    static std::once_flag once;
    // A failed load or draw returns normally, so call_once treats it as done and it is not tried
    // again.
    std::call_once(once, [] {
        std::unique_ptr<Poppler::Document> document = Prepared(Poppler::Document::loadFromData(WarmUpDocument()));
        if (!document) return;
        if (const std::unique_ptr<Poppler::Page> page = document->page(0)) page->renderToImage(72, 72);
    });
}
