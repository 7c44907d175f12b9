// The icon family (ICNS) writer: one image as PNG entries at the standard square sizes.
//
// The file is the 'icns' header (magic and total length, big-endian) followed by one element per size: a
// four-character type, the element's length including its 8-byte header, and a PNG stream. The sizes are
// 16, 32, 64, 128, 256, 512 and 1024 pixels, each one that is no larger than the image's longer side (16
// always), so an icon is never made of nothing but enlargements. A picture that is not square is scaled to
// fit, centred on a transparent square.
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include "ImageWriters.h"

namespace imagewriters {
namespace {

struct ICNSSize {
    int side;
    const char* type;
};

// The element types whose PNG payload is read at that size by every reader of the format.
constexpr ICNSSize kSizes[] = {
    {16, "icp4"}, {32, "icp5"}, {64, "icp6"}, {128, "ic07"}, {256, "ic08"}, {512, "ic09"}, {1024, "ic10"},
};

// The image scaled to side × side (smooth, aspect kept, centred on transparency).
QImage SquareIcon(const QImage& rgba, int side) {
    QImage square(side, side, QImage::Format_RGBA8888_Premultiplied);
    square.fill(Qt::transparent);
    const double scale = double(side) / std::max(rgba.width(), rgba.height());
    const QSizeF drawn(rgba.width() * scale, rgba.height() * scale);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF((side - drawn.width()) / 2, (side - drawn.height()) / 2, drawn.width(), drawn.height()),
                      rgba);
    painter.end();
    return square.convertToFormat(QImage::Format_RGBA8888);
}

QByteArray PNGOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return {};
    return png;
}

void AppendBigEndian32(QByteArray* out, quint32 value) {
    uchar bytes[4];
    qToBigEndian(value, bytes);
    out->append(reinterpret_cast<const char*>(bytes), 4);
}

}  // namespace

bool EncodeICNS(const RasterImage& image, const QVariantMap&, QByteArray* out) {
    const QImage rgba = StraightRGBA8(image);
    if (rgba.isNull()) return false;
    const int longer = std::max(rgba.width(), rgba.height());
    QByteArray elements;
    for (const ICNSSize& size : kSizes) {
        if (size.side > longer && size.side != kSizes[0].side) break;
        const QByteArray png = PNGOf(SquareIcon(rgba, size.side));
        if (png.isEmpty()) return false;
        elements.append(size.type, 4);
        AppendBigEndian32(&elements, quint32(png.size() + 8));
        elements.append(png);
    }
    QByteArray file("icns");
    AppendBigEndian32(&file, quint32(elements.size() + 8));
    file.append(elements);
    *out = file;
    return true;
}

}  // namespace imagewriters
