// SGI image files (.sgi, .rgb, .rgba, .bw): verbatim or RLE planes, 1 to 4 channels (gray, gray + alpha,
// RGB, RGBA), 8 or 16-bit samples, rows stored bottom first. All numbers are big-endian.
//
// Every RLE table entry (offset and length) is checked against the file, and every run against the row,
// before it is used; the tables and verbatim planes are checked to fit the file before the image is
// allocated. Per-call state only.
#include <QVariantMap>
#include <cstring>

#include "ImageProperties.h"
#include "OwnCodecSupport.h"

namespace owncodecs {
namespace {

// Filled by ParseSGI and copied by value into the decode lambda in OpenSGI, so decoding later
// relies only on these five fields and the file bytes.
struct SgiHeader {
    bool rle = false;
    int bpc = 1;  // bytes per sample
    int width = 0;
    int height = 0;
    int channels = 0;
};

// The RLE offset and length tables, or the verbatim planes, begin right after this fixed-size
// header.
constexpr qint64 kHeaderSize = 512;

bool ParseSGI(const ImageBytes& bytes, SgiHeader* h, QString* error) {
    if (bytes.size < kHeaderSize) return SetError(error, QStringLiteral("truncated SGI header")), false;
    const uchar* p = bytes.data;
    const int storage = p[2];
    h->bpc = p[3];
    const int dimension = BE16(p + 4);
    h->width = BE16(p + 6);
    // Dimension 1 is a single row and dimension 2 a single channel; only dimension 3 takes the
    // channel count from the header.
    h->height = dimension == 1 ? 1 : BE16(p + 8);
    h->channels = dimension == 3 ? BE16(p + 10) : 1;
    const quint32 colormap = BE32(p + 104);
    if (BE16(p) != 474 || storage > 1 || (h->bpc != 1 && h->bpc != 2) || dimension < 1 || dimension > 3 ||
        h->width < 1 || h->height < 1 || h->channels < 1 || h->channels > 4 || colormap != 0)
        return SetError(error, QStringLiteral("invalid or unsupported SGI header")), false;
    h->rle = storage == 1;
    // Each channel of each row is its own scanline, so an RGB image 50 rows high has 150. RLE
    // needs an offset table and a length table of 4-byte entries per scanline (8 bytes each).
    // Verbatim needs every full plane, for example 150 × 100 × 1 = 15000 bytes after the header
    // for a 100-wide 8-bit image.
    const qint64 rows = qint64(h->height) * h->channels;
    const qint64 needed = h->rle ? rows * 8 : rows * h->width * h->bpc;
    if (needed > bytes.size - kHeaderSize) return SetError(error, QStringLiteral("truncated SGI file")), false;
    return true;
}

PixelModel ModelFor(int channels) { return channels <= 2 ? PixelModel::Gray : PixelModel::RGB; }
bool AlphaFor(int channels) { return channels == 2 || channels == 4; }

// Expands one RLE row of bpc-byte units into out (width samples, each written at its pixel's slot).
bool ExpandRow(const uchar* src, qint64 length, int bpc, int width, uchar* dst, int step, int slot) {
    qint64 in = 0;
    int x = 0;
    // Control bytes and samples are both units of bpc bytes; 16-bit units are read big-endian.
    const auto unit = [&](qint64 at) { return bpc == 1 ? int(src[at]) : int(BE16(src + at)); };
    const auto store = [&](int value) {
        if (bpc == 1) {
            dst[x * step + slot] = uchar(value);
        } else {
            const quint16 v = quint16(value);
            std::memcpy(dst + x * step + slot * 2, &v, 2);
        }
        ++x;
    };
    while (in + bpc <= length) {
        const int control = unit(in);
        in += bpc;
        // The low 7 bits give the run length, and 0 ends the row. A run longer than the pixels
        // left in the row fails, so nothing is written past the row.
        const int count = control & 0x7F;
        if (count == 0) return true;
        if (count > width - x) return false;
        // With the high bit set, count literal units follow; otherwise one unit is repeated count
        // times. With bpc 1, the bytes 83 10 20 30 copy three samples, and 05 7F writes 7F five
        // times.
        if (control & 0x80) {
            if (count * qint64(bpc) > length - in) return false;
            for (int k = 0; k < count; ++k, in += bpc) store(unit(in));
        } else {
            if (bpc > length - in) return false;
            const int value = unit(in);
            in += bpc;
            for (int k = 0; k < count; ++k) store(value);
        }
    }
    return true;  // rows without the closing zero end with their data
}

std::optional<RasterImage> DecodeSGI(const ImageBytes& bytes, const SgiHeader& h, QString* error) {
    std::optional<RasterImage> out =
        RasterImage::Allocate(h.width, h.height, ModelFor(h.channels), h.bpc == 2 ? SampleType::UInt16 : SampleType::UInt8,
                              AlphaFor(h.channels) ? AlphaMode::Straight : AlphaMode::None);
    if (!out) return SetError(error, QStringLiteral("image too large")), std::nullopt;
    // step is the pixel's byte size, so channel z lands at byte z × bpc within each pixel.
    const int step = out->bytesPerPixel();
    const qint64 rows = qint64(h.height) * h.channels;
    for (int z = 0; z < h.channels; ++z) {
        for (int y = 0; y < h.height; ++y) {
            // Scanlines are stored bottom first, so file row y becomes image row height − 1 − y.
            uchar* dst = out->row(h.height - 1 - y);
            // Planes follow one another, so channel z, row y is entry z × height + y in both RLE
            // tables and in the verbatim data.
            const qint64 index = qint64(z) * h.height + y;
            if (h.rle) {
                const qint64 offset = BE32(bytes.data + kHeaderSize + 4 * index);
                // The length table starts after all `rows` entries of the offset table.
                const qint64 length = BE32(bytes.data + kHeaderSize + 4 * (rows + index));
                // The offset and length are checked to lie inside the file before the row is
                // expanded; ParseSGI only checked the tables.
                if (offset < kHeaderSize || offset > bytes.size || length > bytes.size - offset ||
                    !ExpandRow(bytes.data + offset, length, h.bpc, h.width, dst, step, z))
                    return SetError(error, QStringLiteral("corrupt SGI run-length data")), std::nullopt;
            } else {
                // ParseSGI already checked that all verbatim planes fit in the file.
                const uchar* src = bytes.data + kHeaderSize + index * h.width * h.bpc;
                for (int x = 0; x < h.width; ++x) {
                    if (h.bpc == 1) {
                        dst[x * step + z] = src[x];
                    } else {
                        const quint16 v = BE16(src + 2 * x);
                        std::memcpy(dst + x * step + z * 2, &v, 2);
                    }
                }
            }
        }
    }
    return out;
}

std::unique_ptr<ImageDecoder> OpenSGI(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    SgiHeader h;
    if (!ParseSGI(*bytes, &h, error)) return nullptr;
    // Bytes per pixel are 1 or 3 colour samples plus an optional alpha, each bpc bytes wide. With
    // 4 channels at bpc 2 that gives 3 × 2 + 2 = 8.
    if (!RasterImage::SizeIsAllowed(h.width, h.height, (ModelFor(h.channels) == PixelModel::Gray ? 1 : 3) *
                                                           h.bpc + (AlphaFor(h.channels) ? h.bpc : 0)))
        return SetError(error, QStringLiteral("image too large")), nullptr;
    ImageFrameInfo info;
    info.width = h.width;
    info.height = h.height;
    info.hasAlpha = AlphaFor(h.channels);
    info.properties[ImageProperty::Depth] = h.bpc * 8;
    info.properties[ImageProperty::ColorModel] =
        ModelFor(h.channels) == PixelModel::Gray ? QStringLiteral("Gray") : QStringLiteral("RGB");
    // The lambda keeps the shared bytes alive, because decoding runs when the frame is requested,
    // not now.
    return MakeSingleFrameDecoder(info, [bytes, h](QString* e) { return DecodeSGI(*bytes, h, e); });
}

}  // namespace

ImageCodec MakeSGICodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("sgi");
    codec.typeIdentifier = QStringLiteral("com.sgi.sgi-image");
    codec.extensions = {QStringLiteral("sgi"), QStringLiteral("rgb"), QStringLiteral("rgba"), QStringLiteral("bw"),
                        QStringLiteral("int"), QStringLiteral("inta")};
    codec.sniff = [](const uchar* head, qsizetype length) {
        // The sniff applies ParseSGI's checks on magic, storage, bpc and dimension to the first
        // bytes only; sizes are checked at open.
        if (length < 12 || BE16(head) != 474 || head[2] > 1 || (head[3] != 1 && head[3] != 2)) return false;
        const int dimension = BE16(head + 4);
        return dimension >= 1 && dimension <= 3;
    };
    codec.open = OpenSGI;
    return codec;
}

}  // namespace owncodecs
