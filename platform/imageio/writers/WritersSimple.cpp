// The writers of the simple formats: SGI (the shared uncompressed encoder), TGA (our own: uncompressed
// 24-bit, or 32-bit with 8 alpha bits, rows from the top), BMP (our own: 24-bit BI_RGB, or 32-bit
// BI_BITFIELDS with a version 4 header when there is visible alpha, which Qt's writer never writes; the
// resolution in pixels per metre) and ICO through Qt's handler (only up to 256 pixels a side, the most its
// directory can say).
#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <cmath>

#include "ImageWriters.h"
#include "LibraryCodecSupport.h"
#include "ImageProperties.h"
#include "SGIEncoding.h"

namespace imagewriters {
namespace {

constexpr int kTGAMaxSide = 65535;
constexpr int kICOMaxSide = 256;

bool HasVisibleAlpha(const QImage& rgba) {
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* p = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (p[x * 4 + 3] != 255) return true;
    }
    return false;
}

bool WriteWithQt(const QImage& image, const char* format, QByteArray* out) {
    QBuffer buffer(out);
    if (!buffer.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&buffer, format);
    return writer.write(image);
}

// The image as Qt's 32-bit ARGB (with alpha) or RGB (without), ready for Qt's writers.
QImage QtImageFor(const RasterImage& image) {
    const QImage rgba = StraightRGBA8(image);
    if (rgba.isNull()) return {};
    const bool alpha = image.alpha != AlphaMode::None && HasVisibleAlpha(rgba);
    return rgba.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

}  // namespace

bool EncodeSGI(const RasterImage& image, const QVariantMap&, QByteArray* out) {
    if (image.width > kSGIMaxSide || image.height > kSGIMaxSide) return false;
    const QImage rgba = StraightRGBA8(image);
    if (rgba.isNull()) return false;
    *out = EncodeSGIRGBA(rgba.constBits(), rgba.bytesPerLine(), rgba.width(), rgba.height());
    return !out->isEmpty();
}

bool EncodeTGA(const RasterImage& image, const QVariantMap&, QByteArray* out) {
    if (image.width > kTGAMaxSide || image.height > kTGAMaxSide) return false;
    const QImage rgba = StraightRGBA8(image);
    if (rgba.isNull()) return false;
    const bool alpha = image.alpha != AlphaMode::None;
    const int pixelBytes = alpha ? 4 : 3;
    static const char kFooter[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";  // no extension or developer area
    const qint64 total = 18 + qint64(rgba.width()) * rgba.height() * pixelBytes + qint64(sizeof kFooter);
    if (total > kMaxImageBytes) return false;
    QByteArray file(qsizetype(total), '\0');
    auto* p = reinterpret_cast<uchar*>(file.data());
    p[2] = 2;  // uncompressed true colour
    p[12] = uchar(rgba.width() & 0xFF);
    p[13] = uchar(rgba.width() >> 8);
    p[14] = uchar(rgba.height() & 0xFF);
    p[15] = uchar(rgba.height() >> 8);
    p[16] = uchar(pixelBytes * 8);
    p[17] = uchar(0x20 | (alpha ? 8 : 0));  // rows from the top; 8 alpha bits when there is alpha
    uchar* data = p + 18;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* s = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, s += 4) {
            *data++ = s[2];  // blue, green, red, alpha
            *data++ = s[1];
            *data++ = s[0];
            if (alpha) *data++ = s[3];
        }
    }
    std::memcpy(data, kFooter, sizeof kFooter);  // the footer ends with its terminating zero
    *out = file;
    return true;
}

bool EncodeBMP(const RasterImage& image, const QVariantMap& properties, QByteArray* out) {
    const QImage rgba = StraightRGBA8(image);
    if (rgba.isNull()) return false;
    const bool alpha = image.alpha != AlphaMode::None && HasVisibleAlpha(rgba);
    const int w = rgba.width(), h = rgba.height();
    const qint64 rowBytes = alpha ? qint64(w) * 4 : (qint64(w) * 3 + 3) / 4 * 4;
    const int infoSize = alpha ? 108 : 40;  // BITMAPV4HEADER for the alpha mask, else BITMAPINFOHEADER
    const qint64 offset = 14 + infoSize;
    const qint64 total = offset + rowBytes * h;
    if (total > kMaxImageBytes || total > 0xFFFFFFFFll) return false;
    QByteArray file(qsizetype(total), '\0');
    auto* p = reinterpret_cast<uchar*>(file.data());
    const auto put16 = [&](int at, quint32 v) { qToLittleEndian<quint16>(quint16(v), p + at); };
    const auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, p + at); };
    const auto perMetre = [&](const QString& key) {
        return quint32(std::lround(librarycodecs::PropertyDPI(properties, key) / 0.0254));
    };
    p[0] = 'B';
    p[1] = 'M';
    put32(2, quint32(total));
    put32(10, quint32(offset));
    put32(14, quint32(infoSize));
    put32(18, quint32(w));
    put32(22, quint32(h));  // positive: rows from the bottom up
    put16(26, 1);
    put16(28, alpha ? 32 : 24);
    put32(30, alpha ? 3 : 0);  // BI_BITFIELDS or BI_RGB
    put32(34, quint32(rowBytes * h));
    put32(38, perMetre(ImageProperty::DPIWidth));
    put32(42, perMetre(ImageProperty::DPIHeight));
    if (alpha) {
        put32(54, 0x00FF0000);  // red, green, blue and alpha masks
        put32(58, 0x0000FF00);
        put32(62, 0x000000FF);
        put32(66, 0xFF000000);
        put32(70, 0x73524742);  // colour space "sRGB"
    }
    for (int y = 0; y < h; ++y) {
        const uchar* s = rgba.constScanLine(h - 1 - y);
        uchar* d = p + offset + rowBytes * y;
        for (int x = 0; x < w; ++x, s += 4) {
            *d++ = s[2];
            *d++ = s[1];
            *d++ = s[0];
            if (alpha) *d++ = s[3];
        }
    }
    *out = file;
    return true;
}

bool EncodeICO(const RasterImage& image, const QVariantMap&, QByteArray* out) {
    if (image.width > kICOMaxSide || image.height > kICOMaxSide) return false;
    const QImage qimage = QtImageFor(image);
    if (qimage.isNull()) return false;
    return WriteWithQt(qimage, "ico", out);
}

}  // namespace imagewriters
