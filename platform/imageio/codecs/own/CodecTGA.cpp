// Truevision TGA: colour-mapped (1, 9), true-colour (2, 10) and gray (3, 11) images, raw or run-length
// encoded; 8, 15, 16, 24 and 32-bit pixels; either origin (descriptor bits 4 and 5); alpha only when the
// descriptor's attribute bits say so. TGA has no signature, so the registry picks it by extension; the header
// is therefore validated strictly before anything else is trusted.
//
// Pixel data sizes are checked against the file before the image is allocated. Per-call state only.
#include <QVariantMap>
#include <cstring>
#include <vector>

#include "ImageProperties.h"
#include "OwnCodecSupport.h"

namespace owncodecs {
namespace {

// The header fields read from the 18 fixed bytes, plus the two offsets ParseTGA derives; DecodeTGA
// and OpenTGA only ever see a header that ParseTGA accepted.
struct TgaHeader {
    int idLength = 0;
    int colorMapType = 0;
    int imageType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 0;
    int height = 0;
    int pixelBits = 0;
    // The low four descriptor bits: the attribute (alpha) bits per pixel.
    int alphaBits = 0;
    bool rightToLeft = false;
    bool topToBottom = false;
    qint64 mapOffset = 0;
    qint64 dataOffset = 0;

    // ParseTGA admits no other types, so 9, 10 and 11 are exactly the run-length forms of 1, 2 and
    // 3.
    bool rle() const { return imageType >= 9; }
    bool mapped() const { return imageType == 1 || imageType == 9; }
    bool gray() const { return imageType == 3 || imageType == 11; }
    // Bytes per stored pixel, rounded up, so a 15-bit pixel takes 2 bytes.
    int pixelBytes() const { return (pixelBits + 7) / 8; }
    int mapEntryBytes() const { return (mapEntryBits + 7) / 8; }
    // The colour depth of what a pixel finally stands for (the map entry for mapped images).
    int colorBits() const { return mapped() ? mapEntryBits : pixelBits; }
    // Alpha is decoded only for 16-bit gray with 8 attribute bits, 32-bit colour with 8, or 16-bit
    // colour with 1; ParseTGA accepts other attribute counts up to 8, but they are ignored here.
    bool hasAlpha() const {
        const int bits = colorBits();
        if (gray()) return pixelBits == 16 && alphaBits == 8;
        return (bits == 32 && alphaBits == 8) || (bits == 16 && alphaBits == 1);
    }
};

// Reads and validates the header, then checks that the colour map and the least possible pixel
// data fit in the file. The raw path of DecodeTGA relies on this check and reads without one of
// its own.
bool ParseTGA(const ImageBytes& bytes, TgaHeader* h, QString* error) {
    if (bytes.size < 18) return SetError(error, QStringLiteral("truncated TGA header")), false;
    const uchar* p = bytes.data;
    h->idLength = p[0];
    h->colorMapType = p[1];
    h->imageType = p[2];
    // Multi-byte fields are little-endian; bytes 8 to 11 are not read.
    h->mapFirst = LE16(p + 3);
    h->mapLength = LE16(p + 5);
    h->mapEntryBits = p[7];
    h->width = LE16(p + 12);
    h->height = LE16(p + 14);
    h->pixelBits = p[16];
    const int descriptor = p[17];
    h->alphaBits = descriptor & 0x0F;
    h->rightToLeft = descriptor & 0x10;
    h->topToBottom = descriptor & 0x20;

    const auto invalid = [error]() { return SetError(error, QStringLiteral("invalid TGA header")), false; };
    const int t = h->imageType;
    if (t != 1 && t != 2 && t != 3 && t != 9 && t != 10 && t != 11) return invalid();
    // Descriptor bits 6 and 7 must be zero.
    if (h->colorMapType > 1 || (descriptor & 0xC0) != 0 || h->width < 1 || h->height < 1) return invalid();
    if (h->mapped()) {
        if (h->colorMapType != 1 || h->mapLength < 1 || (h->pixelBits != 8 && h->pixelBits != 16)) return invalid();
        if (h->mapEntryBits != 15 && h->mapEntryBits != 16 && h->mapEntryBits != 24 && h->mapEntryBits != 32)
            return invalid();
    } else if (h->gray()) {
        if (h->pixelBits != 8 && h->pixelBits != 16) return invalid();
    } else if (h->pixelBits != 15 && h->pixelBits != 16 && h->pixelBits != 24 && h->pixelBits != 32) {
        return invalid();
    }
    // 24-bit colour has no room for attribute bits, so any nonzero count is rejected there.
    if (h->alphaBits > 8 || (h->colorBits() == 24 && h->alphaBits != 0)) return invalid();
    // A map on an image that is not mapped is still skipped by its size, so its entry size must be
    // one that mapEntryBytes can measure.
    if (h->colorMapType == 1 && h->mapEntryBits != 15 && h->mapEntryBits != 16 && h->mapEntryBits != 24 &&
        h->mapEntryBits != 32)
        return invalid();

    h->mapOffset = 18 + h->idLength;
    // Map bytes count only when a map is present: e.g. 256 entries of 24 bits take 768 bytes after
    // the 18-byte header and the image ID.
    const qint64 mapBytes = h->colorMapType == 1 ? qint64(h->mapLength) * h->mapEntryBytes() : 0;
    h->dataOffset = h->mapOffset + mapBytes;
    if (h->dataOffset > bytes.size) return SetError(error, QStringLiteral("truncated TGA file")), false;
    // The least the pixel data can take: every pixel stored, or every 128 pixels one run packet.
    const qint64 pixels = qint64(h->width) * h->height;
    // Example: 300 pixels of 24 bits need at least 900 raw bytes, or (300 + 127) / 128 = 3 packets
    // of 1 + 3 bytes = 12 bytes when run-length encoded.
    const qint64 least = h->rle() ? (pixels + 127) / 128 * (1 + h->pixelBytes()) : pixels * h->pixelBytes();
    if (least > bytes.size - h->dataOffset) return SetError(error, QStringLiteral("truncated TGA file")), false;
    return true;
}

// One stored colour value (little-endian, BGR order) to 8-bit R, G, B, A.
void ColorFrom(const uchar* p, int bits, bool alpha, uchar rgba[4]) {
    // 15 and 16-bit values are 5-5-5 with red highest; five widens 5 bits to 8 by repeating the
    // top bits, so 31 becomes 255 and 16 becomes 132.
    if (bits == 15 || bits == 16) {
        const int v = LE16(p);
        const auto five = [](int x) { return uchar((x << 3) | (x >> 2)); };
        rgba[0] = five((v >> 10) & 31);
        rgba[1] = five((v >> 5) & 31);
        rgba[2] = five(v & 31);
        // With alpha, a clear top bit makes the pixel fully transparent.
        rgba[3] = alpha && !(v & 0x8000) ? 0 : 255;
    } else {
        // Wider values are stored blue, green, red, then alpha.
        rgba[0] = p[2];
        rgba[1] = p[1];
        rgba[2] = p[0];
        rgba[3] = bits == 32 && alpha ? p[3] : 255;
    }
}

std::optional<RasterImage> DecodeTGA(const ImageBytes& bytes, const TgaHeader& h, QString* error) {
    const bool alpha = h.hasAlpha();
    std::optional<RasterImage> out =
        RasterImage::Allocate(h.width, h.height, h.gray() ? PixelModel::Gray : PixelModel::RGB, SampleType::UInt8,
                              alpha ? AlphaMode::Straight : AlphaMode::None);
    if (!out) return SetError(error, QStringLiteral("image too large")), std::nullopt;

    // The colour map, expanded once to RGBA (entries missing from it stay black).
    std::vector<uchar> map;
    if (h.mapped()) {
        map.assign(size_t(h.mapLength) * 4, 0);
        for (int i = 0; i < h.mapLength; ++i)
            ColorFrom(bytes.data + h.mapOffset + qint64(i) * h.mapEntryBytes(), h.mapEntryBits, alpha, &map[size_t(i) * 4]);
    }

    const int step = out->bytesPerPixel();
    const int pixelBytes = h.pixelBytes();
    // Writes pixel number index in file order. index / width is the stored row, flipped unless the
    // descriptor says top-to-bottom; the column is mirrored for right-to-left. Example: width 10,
    // height 5, index 23 stored bottom-up gives x 3, y 5 - 1 - 2 = 2.
    const auto put = [&](qint64 index, const uchar* src) {
        int x = int(index % h.width);
        int y = int(index / h.width);
        if (h.rightToLeft) x = h.width - 1 - x;
        if (!h.topToBottom) y = h.height - 1 - y;
        uchar* dst = out->row(y) + qint64(x) * step;
        if (h.gray()) {
            dst[0] = src[0];
            // For 16-bit gray the second byte is the alpha sample; without alpha it is not copied.
            if (alpha) dst[1] = src[1];
            return;
        }
        uchar rgba[4];
        if (h.mapped()) {
            // Stored indices are offset by the map's first entry. An index outside the map gives
            // all four bytes zero.
            const int i = (pixelBytes == 2 ? LE16(src) : src[0]) - h.mapFirst;
            if (i >= 0 && i < h.mapLength) std::memcpy(rgba, &map[size_t(i) * 4], 4);
            else std::memset(rgba, 0, 4);
        } else {
            ColorFrom(src, h.pixelBits, alpha, rgba);
        }
        // step is 3 or 4, so without alpha the fourth RGBA byte is dropped.
        std::memcpy(dst, rgba, size_t(step));
    };

    const qint64 total = qint64(h.width) * h.height;
    const uchar* p = bytes.data + h.dataOffset;
    const uchar* end = bytes.data + bytes.size;
    if (!h.rle()) {
        // No bounds check is needed here, because ParseTGA already required width × height ×
        // pixelBytes bytes after dataOffset.
        for (qint64 i = 0; i < total; ++i, p += pixelBytes) put(i, p);
        return out;
    }
    qint64 i = 0;
    while (i < total) {
        if (p >= end) return SetError(error, QStringLiteral("truncated TGA data")), std::nullopt;
        // Packet header: top bit set means one stored pixel repeated, clear means literal pixels;
        // the low 7 bits hold the count minus one, so 0x85 is a run of 6.
        const int header = *p++;
        // The count is clipped to the pixels left, so a last packet that claims more never writes
        // past the image.
        const qint64 count = qMin<qint64>((header & 0x7F) + 1, total - i);  // runs may cross rows
        if (header & 0x80) {
            if (end - p < pixelBytes) return SetError(error, QStringLiteral("truncated TGA data")), std::nullopt;
            for (qint64 k = 0; k < count; ++k) put(i++, p);
            // A repeat packet uses one stored pixel, however long the run.
            p += pixelBytes;
        } else {
            if (end - p < count * pixelBytes) return SetError(error, QStringLiteral("truncated TGA data")), std::nullopt;
            for (qint64 k = 0; k < count; ++k, p += pixelBytes) put(i++, p);
        }
    }
    return out;
}

// Validates the header and checks the size against the layer's limits, using 1 or 3 colour
// channels plus alpha. It returns a decoder that decodes later; the lambda holds the shared bytes
// and a copy of the header, so both outlive this call.
std::unique_ptr<ImageDecoder> OpenTGA(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    TgaHeader h;
    if (!ParseTGA(*bytes, &h, error)) return nullptr;
    const bool alpha = h.hasAlpha();
    if (!RasterImage::SizeIsAllowed(h.width, h.height, (h.gray() ? 1 : 3) + (alpha ? 1 : 0)))
        return SetError(error, QStringLiteral("image too large")), nullptr;
    ImageFrameInfo info;
    info.width = h.width;
    info.height = h.height;
    info.hasAlpha = alpha;
    // Output is 8 bits per sample whatever the stored depth.
    info.properties[ImageProperty::Depth] = 8;
    info.properties[ImageProperty::ColorModel] = h.gray() ? QStringLiteral("Gray") : QStringLiteral("RGB");
    if (h.mapped()) info.properties[ImageProperty::IsIndexed] = true;
    return MakeSingleFrameDecoder(info, [bytes, h](QString* e) { return DecodeTGA(*bytes, h, e); });
}

}  // namespace

// Registers the reader under four extensions; no encoder is set here.
ImageCodec MakeTGACodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("tga");
    codec.typeIdentifier = QStringLiteral("com.truevision.tga-image");
    codec.extensions = {QStringLiteral("tga"), QStringLiteral("icb"), QStringLiteral("vda"), QStringLiteral("vst")};
    codec.open = OpenTGA;  // no signature: chosen by extension
    return codec;
}

}  // namespace owncodecs
