/*
 * Turns a raster image into a PDF page or a one-page PDF file. PDFPageForImage encodes the image
 * as PNG, or as JPEG for CMYK without alpha, carrying both resolutions, and builds the page from
 * those bytes. PDFDataForImage puts that page into a new document, then reopens the resulting
 * bytes with qpdf to set the title and creator before writing them out again. A failure at any
 * step gives an empty result.
 */
#include "ImagePDFPage.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <memory>

#include "ImageProperties.h"
#include "ImageSource.h"
#include "PDFDocument.h"

namespace {

// For example, a DPI of 0, -1 or NaN becomes 72.
double UsableDPI(double dpi) { return std::isfinite(dpi) && dpi > 0 ? dpi : 72.0; }

// Empty bytes when no destination exists for the type identifier, or when adding or finalizing the
// image fails.
QByteArray Encode(const RasterImage& image, const QString& identifier, double xdpi, double ydpi) {
    const std::unique_ptr<ImageDestination> destination = ImageDestination::create(identifier);
    if (!destination) return {};
    QVariantMap properties{{ImageProperty::DPIWidth, xdpi}, {ImageProperty::DPIHeight, ydpi}};
    // Only JPEG is given a quality, and 1.0 is the top of its range.
    if (identifier == QLatin1String("public.jpeg")) properties.insert(ImageProperty::LossyCompressionQuality, 1.0);
    QByteArray bytes;
    if (!destination->addImage(image, properties) || !destination->finalize(&bytes)) return {};
    return bytes;
}

}  // namespace

PDFPage PDFPageForImage(const RasterImage& image, double horizontalDPI, double verticalDPI) {
    if (image.isNull()) return {};
    const double xdpi = UsableDPI(horizontalDPI), ydpi = UsableDPI(verticalDPI);
    // PNG keeps the samples exactly; its pHYs chunk carries the resolution to the page builder.
    const bool cmyk = image.model == PixelModel::CMYK && image.alpha == AlphaMode::None;
    // CMYK with alpha is tried as PNG and may fall back to RGBA below.
    QByteArray encoded = Encode(image, cmyk ? QStringLiteral("public.jpeg") : QStringLiteral("public.png"), xdpi, ydpi);
    // A failed CMYK JPEG gets no second try, so it gives a null page.
    if (encoded.isEmpty() && !cmyk) {
        // Samples the PNG writer does not take (float, CMYK with alpha) go in as 8-bit RGBA.
        const QImage drawn = image.toQImage();
        if (drawn.isNull()) return {};
        encoded = Encode(RasterImage::fromQImage(drawn.convertToFormat(QImage::Format_RGBA8888)),
                         QStringLiteral("public.png"), xdpi, ydpi);
    }
    if (encoded.isEmpty()) return {};
    return PDFPage::initWithImage(encoded);
}

QByteArray PDFDataForImage(const RasterImage& image, double horizontalDPI, double verticalDPI, const QString& title,
                           const QString& creator) {
    const PDFPage page = PDFPageForImage(image, horizontalDPI, verticalDPI);
    if (!page) return {};
    PDFDocument document;
    if (!document.insertPage(page, 0)) return {};
    const QByteArray plain = document.dataRepresentation();
    if (plain.isEmpty()) return {};
    try {
        QPDF pdf;
        pdf.processMemoryFile("image page", plain.constData(), size_t(plain.size()));
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // An /Info that is missing or not a dictionary is replaced by a new indirect dictionary,
        // so the keys below have a place to go.
        if (!info.isDictionary()) {
            info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        if (!title.isEmpty()) info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.toStdString()));
        if (!creator.isEmpty())
            info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(creator.toStdString()));
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception&) {
        return {};
    }
}
