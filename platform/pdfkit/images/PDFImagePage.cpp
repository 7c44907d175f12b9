// PDFPage::initWithImage: a one-page document showing an encoded image at its own size.
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "ImageSource.h"
#include "JPEGHeader.h"
#include "PDFDocumentData.h"
#include "PDFFailure.h"
#include "PDFPage.h"
#include "PDFStreamSpool.h"

namespace {

constexpr double kMaxPixels = double(1 << 28);

// An image XObject and how it is placed: stored pixel size, resolution and EXIF orientation.
struct PlacedImage {
    QPDFObjectHandle xobject;
    int width = 0;
    int height = 0;
    double xDPI = 72;
    double yDPI = 72;
    int orientation = 1;
};

// Resolutions stored in whole dots per metre come back as 299.9994 or 150.0124 dpi and the like (half a dot
// per metre is 0.0127 dpi).
double TidyDPI(double dpi) {
    if (!std::isfinite(dpi) || dpi <= 0) return 72;
    const double whole = std::round(dpi);
    return std::fabs(dpi - whole) < 0.02 ? whole : dpi;
}

QPDFObjectHandle ImageDictionary(QPDFObjectHandle stream, int width, int height, const char* colorSpace) {
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorSpace));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return dict;
}

// JPEG data go in as they are; the viewer decodes them.
std::optional<PlacedImage> EmbedJPEG(QPDF& qpdf, const QByteArray& data, bool spool) {
    const std::optional<JPEGHeader> header = ReadJPEGHeader(data);
    if (!header || header->bitsPerComponent != 8) return std::nullopt;
    if (double(header->width) * header->height > kMaxPixels) return std::nullopt;
    const char* colorSpace = header->components == 1   ? "/DeviceGray"
                             : header->components == 3 ? "/DeviceRGB"
                             : header->components == 4 ? "/DeviceCMYK"
                                                       : nullptr;
    if (!colorSpace) return std::nullopt;
    PlacedImage placed;
    placed.xobject = QPDFObjectHandle::newStream(&qpdf);
    // Large page images wait on disk until the document is written, unless it is written at once.
    placed.xobject.replaceStreamData(spool ? SpooledStreamData(data) : InMemoryStreamData(data),
                                     QPDFObjectHandle::newName("/DCTDecode"),
                                     QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = ImageDictionary(placed.xobject, header->width, header->height, colorSpace);
    if (header->components == 4 && header->adobe) {
        // Adobe's CMYK JPEGs store inverted samples.
        QPDFObjectHandle decode = QPDFObjectHandle::newArray();
        for (int i = 0; i < 4; ++i) {
            decode.appendItem(QPDFObjectHandle::newInteger(1));
            decode.appendItem(QPDFObjectHandle::newInteger(0));
        }
        dict.replaceKey("/Decode", decode);
    }
    placed.width = header->width;
    placed.height = header->height;
    placed.xDPI = TidyDPI(header->xDPI);
    placed.yDPI = TidyDPI(header->yDPI);
    placed.orientation = header->orientation;
    return placed;
}

// The resolution of PNG data from its pHYs chunk (pixels per metre), if it has one.
std::optional<std::pair<double, double>> PNGResolution(const QByteArray& data) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!data.startsWith(signature)) return std::nullopt;
    const auto u32 = [&data](qsizetype at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    qsizetype pos = 8;
    while (pos + 8 <= data.size()) {
        const uint32_t length = u32(pos);
        const QByteArray type = data.mid(pos + 4, 4);
        if (type == "IDAT" || type == "IEND") break;
        if (type == "pHYs" && length == 9 && pos + 17 <= data.size()) {
            if (uint8_t(data[pos + 16]) != 1) return std::nullopt;  // only an aspect ratio
            return std::make_pair(u32(pos + 8) * 0.0254, u32(pos + 12) * 0.0254);
        }
        if (length > uint32_t(data.size())) break;
        pos += 12 + qsizetype(length);
    }
    return std::nullopt;
}

// TIFF data (the lossless page images, which may hold CMYK) are decoded by the image layer and embedded
// losslessly in their own colour model, upright, with straight alpha as a soft mask; CMYK is flattened onto
// white instead.
std::optional<PlacedImage> EmbedTIFF(QPDF& qpdf, const QByteArray& data) {
    if (!data.startsWith(QByteArray("II*\0", 4)) && !data.startsWith(QByteArray("MM\0*", 4))) return std::nullopt;
    const std::shared_ptr<ImageSource> source = ImageSource::createWithData(data);
    if (!source || source->count() < 1) return std::nullopt;
    const ImageFrameInfo info = source->frameInfo(0);
    if (double(info.width) * info.height > kMaxPixels) return std::nullopt;
    const std::optional<RasterImage> image = source->createImageAtIndex(0, true);
    if (!image || image->isNull()) return std::nullopt;
    const int width = image->width, height = image->height;
    const int colours = image->colorChannels();
    // CMYK pages are flattened onto white (inks scaled by coverage), never masked.
    const bool flatten = colours == 4;
    const bool hasAlpha = image->alpha != AlphaMode::None;
    std::string samples, alpha;
    samples.resize(size_t(width) * size_t(height) * size_t(colours));
    if (hasAlpha) alpha.resize(size_t(width) * size_t(height));
    const int bps = image->bytesPerSample();
    const int channels = image->channels();
    char* out = samples.data();
    char* mask = alpha.data();
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        const uchar* row = image->row(y);
        for (int x = 0; x < width; ++x, row += channels * bps) {
            const float a = hasAlpha ? ReadSample(row + colours * bps, image->sampleType) : 1.0f;
            // Premultiplied colour is made straight again; fully transparent pixels keep no colour.
            float scale = image->alpha == AlphaMode::Premultiplied && a > 0 ? 1.0f / a : 1.0f;
            if (flatten) scale = image->alpha == AlphaMode::Premultiplied ? 1.0f : a;
            for (int c = 0; c < colours; ++c) {
                const float v = std::clamp(ReadSample(row + c * bps, image->sampleType) * scale, 0.0f, 1.0f);
                *out++ = char(std::lround(v * 255.0f));
            }
            if (hasAlpha) {
                const int level = int(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
                opaque = opaque && level == 255;
                *mask++ = char(level);
            }
        }
    }
    const char* colorSpace = colours == 1 ? "/DeviceGray" : colours == 3 ? "/DeviceRGB" : "/DeviceCMYK";
    PlacedImage placed;
    placed.xobject = QPDFObjectHandle::newStream(&qpdf, samples);
    QPDFObjectHandle dict = ImageDictionary(placed.xobject, width, height, colorSpace);
    if (hasAlpha && !opaque && !flatten) {
        QPDFObjectHandle smask = QPDFObjectHandle::newStream(&qpdf, alpha);
        ImageDictionary(smask, width, height, "/DeviceGray");
        dict.replaceKey("/SMask", smask);
    }
    placed.width = width;
    placed.height = height;
    // The pixels are upright: a quarter turn swapped the sides, and with them the resolutions.
    const bool quarter = info.orientation >= 5 && info.orientation <= 8;
    placed.xDPI = TidyDPI(quarter ? info.dpiY : info.dpiX);
    placed.yDPI = TidyDPI(quarter ? info.dpiX : info.dpiY);
    return placed;
}

// Other formats are decoded by Qt and embedded losslessly (the writer compresses the samples), with the
// alpha channel as a soft mask.
std::optional<PlacedImage> EmbedDecoded(QPDF& qpdf, const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (declared.isValid() && double(declared.width()) * declared.height() > kMaxPixels) return std::nullopt;
    const QImage decoded = reader.read();
    if (decoded.isNull() || double(decoded.width()) * decoded.height() > kMaxPixels) return std::nullopt;

    const bool hasAlpha = decoded.hasAlphaChannel();
    const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
    const int width = rgba.width(), height = rgba.height();
    bool gray = true, opaque = true;
    for (int y = 0; y < height && (gray || opaque); ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar* p = row + 4 * x;
            gray = gray && p[0] == p[1] && p[1] == p[2];
            opaque = opaque && p[3] == 255;
        }
    }
    const bool mask = hasAlpha && !opaque;
    const size_t channels = gray ? 1 : 3;
    std::string samples, alpha;
    samples.reserve(size_t(width) * size_t(height) * channels);
    if (mask) alpha.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar* p = row + 4 * x;
            samples.append(reinterpret_cast<const char*>(p), channels);
            if (mask) alpha.push_back(static_cast<char>(p[3]));
        }
    }

    PlacedImage placed;
    placed.xobject = QPDFObjectHandle::newStream(&qpdf, samples);
    QPDFObjectHandle dict = ImageDictionary(placed.xobject, width, height, gray ? "/DeviceGray" : "/DeviceRGB");
    if (mask) {
        QPDFObjectHandle smask = QPDFObjectHandle::newStream(&qpdf, alpha);
        ImageDictionary(smask, width, height, "/DeviceGray");
        dict.replaceKey("/SMask", smask);
    }
    placed.width = width;
    placed.height = height;
    if (const auto png = PNGResolution(data)) {
        placed.xDPI = TidyDPI(png->first);
        placed.yDPI = TidyDPI(png->second);
    } else {
        // Qt leaves its default resolution on images whose file states none.
        const QImage plain(1, 1, QImage::Format_RGB32);
        if (decoded.dotsPerMeterX() != plain.dotsPerMeterX() || decoded.dotsPerMeterY() != plain.dotsPerMeterY()) {
            placed.xDPI = TidyDPI(decoded.dotsPerMeterX() * 0.0254);
            placed.yDPI = TidyDPI(decoded.dotsPerMeterY() * 0.0254);
        }
    }
    return placed;
}

QByteArray Number(double value) {
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

// The page size in points and the matrix that draws the image upright on it. The unit square of image
// space is mapped so that EXIF orientations 2-8 are undone; 5-8 turn the image by a quarter, so the page
// takes the stored height as its width.
std::pair<QSizeF, std::array<double, 6>> Placement(const PlacedImage& image) {
    const double w = image.width * 72.0 / image.xDPI;
    const double h = image.height * 72.0 / image.yDPI;
    const bool quarter = image.orientation >= 5;
    const double W = quarter ? h : w, H = quarter ? w : h;
    std::array<double, 6> m;
    switch (image.orientation) {
    case 2: m = {-W, 0, 0, H, W, 0}; break;
    case 3: m = {-W, 0, 0, -H, W, H}; break;
    case 4: m = {W, 0, 0, -H, 0, H}; break;
    case 5: m = {0, -H, -W, 0, W, H}; break;
    case 6: m = {0, -H, W, 0, 0, H}; break;
    case 7: m = {0, H, W, 0, 0, 0}; break;
    case 8: m = {0, H, -W, 0, W, 0}; break;
    default: m = {W, 0, 0, H, 0, 0}; break;
    }
    return {QSizeF(W, H), m};
}

}  // namespace

PDFPage PDFPage::initWithImage(const QByteArray& encodedImage, bool spoolLargeData) {
    if (encodedImage.isEmpty()) return {};
    try {
        std::shared_ptr<PDFDocumentData> document = PDFDocumentData::makeEmpty();
        if (!document->qpdf) return {};
        QPDF& qpdf = *document->qpdf;
        std::optional<PlacedImage> image = EmbedJPEG(qpdf, encodedImage, spoolLargeData);
        if (!image) image = EmbedTIFF(qpdf, encodedImage);
        if (!image) image = EmbedDecoded(qpdf, encodedImage);
        if (!image) return {};
        const auto [size, m] = Placement(*image);
        if (!(size.width() > 0) || !(size.height() > 0) || !std::isfinite(size.width()) || !std::isfinite(size.height()))
            return {};

        const QByteArray content = "q " + Number(m[0]) + ' ' + Number(m[1]) + ' ' + Number(m[2]) + ' ' + Number(m[3]) +
                                   ' ' + Number(m[4]) + ' ' + Number(m[5]) + " cm /Im0 Do Q";
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", image->xobject);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(
                                         QPDFObjectHandle::Rectangle(0, 0, size.width(), size.height())));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&qpdf, content.toStdString()));
        QPDFPageDocumentHelper(qpdf).addPage(QPDFPageObjectHelper(qpdf.makeIndirectObject(page)), false);
        document->markEdited();
        const std::vector<QPDFObjectHandle> pages = document->pages();
        if (pages.size() != 1) return {};
        return document->pageHandle(pages.front().getObjGen());
    } catch (const std::exception& error) {
        FailFromPDFException(error);
        return {};
    }
}
