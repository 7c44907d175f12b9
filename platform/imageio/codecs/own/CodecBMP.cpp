// BMP (Windows and OS/2) read by our own decoder: every information header in use (OS/2 1.x core header of
// 12 bytes, OS/2 2.x headers of 16 to 64 bytes, Windows headers of 40, 52, 56, 108 and 124 bytes), palettes
// of 1, 2, 4 and 8 bits, 16/24/32-bit pixels with any bit fields (fields wider than 8 bits are scaled, not
// cut), RLE8 and RLE4, bottom-up and top-down rows. Pixels an RLE stream skips stay transparent.
// Resolution from the header's pixels per metre (0 or none: 72 dpi).
//
// Refused with a reason: embedded JPEG or PNG data, OS/2 Huffman and RLE24 compression, truncated pixel or
// run-length data, and sizes beyond the layer's limits. Every read is bounds-checked against the file.
#include <QtEndian>
#include <array>
#include <cstring>

#include "ImageProperties.h"
#include "OwnCodecSupport.h"

namespace owncodecs {
namespace {

enum Compression : quint32 { kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitFields = 3, kJPEG = 4, kPNG = 5, kAlphaBitFields = 6 };

inline quint32 LE32At(const uchar* p) { return qFromLittleEndian<quint32>(p); }

// One colour channel held in a bit field of the pixel value.
struct Field {
    quint32 mask = 0;
    int shift = 0;
    quint32 max = 0;  // mask >> shift
    static Field of(quint32 mask) {
        Field f;
        f.mask = mask;
        if (!mask) return f;
        while (!((mask >> f.shift) & 1)) ++f.shift;
        f.max = mask >> f.shift;
        return f;
    }
    uchar read(quint32 value) const {
        if (!max) return 0;
        const quint64 v = (value & mask) >> shift;
        return uchar((v * 255 + max / 2) / max);
    }
};

struct BMPHeader {
    quint32 dataOffset = 0;
    quint32 infoSize = 0;
    qint64 width = 0;
    qint64 height = 0;  // positive
    bool topDown = false;
    int bitCount = 0;
    quint32 compression = kRGB;
    bool os2 = false;           // OS/2 1.x or 2.x: compression codes 3 and 4 mean Huffman and RLE24
    int paletteEntrySize = 4;   // 3 for the OS/2 1.x core header
    qint64 paletteOffset = 0;
    int paletteCount = 0;
    Field red, green, blue, alpha;
    double dpiX = 72, dpiY = 72;
};

bool Refuse(QString* error, const QString& text) {
    SetError(error, text);
    return false;
}

bool ReadHeader(const ImageBytes& bytes, BMPHeader* h, QString* error) {
    const uchar* d = bytes.data;
    const qint64 size = bytes.size;
    if (size < 26 || d[0] != 'B' || d[1] != 'M') return Refuse(error, QStringLiteral("not a BMP file"));
    h->dataOffset = LE32At(d + 10);
    h->infoSize = LE32At(d + 14);
    const quint32 info = h->infoSize;
    const bool core = info == 12;
    h->os2 = core || info == 16 || info == 64 || (info > 16 && info < 40);
    if (!core && !(info >= 16 && info <= 64) && info != 108 && info != 124)
        return Refuse(error, QStringLiteral("BMP information header of %1 bytes is not supported").arg(info));
    if (14 + qint64(info) > size) return Refuse(error, QStringLiteral("truncated BMP header"));
    // Fields an OS/2 2.x header leaves out count as zero.
    const auto field32 = [&](int at) -> quint32 { return at + 4 <= int(info) ? LE32At(d + 14 + at) : 0; };
    qint64 signedHeight;
    if (core) {
        h->width = qFromLittleEndian<quint16>(d + 18);
        signedHeight = qFromLittleEndian<quint16>(d + 20);
        h->bitCount = qFromLittleEndian<quint16>(d + 24);
        h->paletteEntrySize = 3;
    } else {
        h->width = qint32(LE32At(d + 18));
        signedHeight = qint32(LE32At(d + 22));
        h->bitCount = qFromLittleEndian<quint16>(d + 28);
        h->compression = field32(16);
        const qint32 ppmX = qint32(field32(24)), ppmY = qint32(field32(28));
        if (ppmX > 0) h->dpiX = ppmX * 0.0254;
        if (ppmY > 0) h->dpiY = ppmY * 0.0254;
        h->paletteCount = int(qMin<quint32>(field32(32), 256));
    }
    h->topDown = signedHeight < 0;
    h->height = signedHeight < 0 ? -signedHeight : signedHeight;
    if (h->width <= 0 || h->height <= 0) return Refuse(error, QStringLiteral("BMP image without pixels"));
    if (!RasterImage::SizeIsAllowed(h->width, h->height, 4))
        return Refuse(error, QStringLiteral("the BMP image is too large (%1 × %2)").arg(h->width).arg(h->height));

    if (h->os2 && (h->compression == 3 || h->compression == 4))
        return Refuse(error, h->compression == 3 ? QStringLiteral("OS/2 Huffman-compressed BMP is not supported")
                                               : QStringLiteral("OS/2 RLE24-compressed BMP is not supported"));
    if (h->compression == kJPEG || h->compression == kPNG)
        return Refuse(error, QStringLiteral("BMP with embedded %1 data is not supported")
                               .arg(h->compression == kJPEG ? QStringLiteral("JPEG") : QStringLiteral("PNG")));
    if (h->compression > kAlphaBitFields)
        return Refuse(error, QStringLiteral("BMP compression %1 is not supported").arg(h->compression));

    const int bits = h->bitCount;
    const bool paletted = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    if (!paletted && bits != 16 && bits != 24 && bits != 32)
        return Refuse(error, QStringLiteral("BMP with %1 bits per pixel is not supported").arg(bits));
    if ((h->compression == kRLE8 && bits != 8) || (h->compression == kRLE4 && bits != 4) ||
        ((h->compression == kBitFields || h->compression == kAlphaBitFields) && bits != 16 && bits != 32))
        return Refuse(error, QStringLiteral("BMP compression %1 does not go with %2 bits per pixel")
                               .arg(h->compression).arg(bits));

    qint64 afterHeader = 14 + qint64(info);
    if (h->compression == kBitFields || h->compression == kAlphaBitFields) {
        quint32 masks[4] = {0, 0, 0, 0};
        const int count = h->compression == kAlphaBitFields ? 4 : 3;
        if (info >= 52) {
            // The masks are part of the header (52 bytes: RGB; 56 and more: RGBA).
            for (int i = 0; i < (info >= 56 ? 4 : 3); ++i) masks[i] = LE32At(d + 54 + 4 * i);
        } else {
            if (afterHeader + 4 * count > size) return Refuse(error, QStringLiteral("truncated BMP bit fields"));
            for (int i = 0; i < count; ++i) masks[i] = LE32At(d + afterHeader + 4 * i);
            afterHeader += 4 * count;
        }
        h->red = Field::of(masks[0]);
        h->green = Field::of(masks[1]);
        h->blue = Field::of(masks[2]);
        h->alpha = Field::of(masks[3]);
        if (!masks[0] && !masks[1] && !masks[2]) return Refuse(error, QStringLiteral("BMP bit fields are all empty"));
    } else if (bits == 16) {
        h->red = Field::of(0x7C00), h->green = Field::of(0x03E0), h->blue = Field::of(0x001F);
    } else if (bits == 32) {
        h->red = Field::of(0xFF0000), h->green = Field::of(0x00FF00), h->blue = Field::of(0x0000FF);
    }
    // A palette count in the header of a picture without a palette is meaningless; no palette is read then.
    if (!paletted) h->paletteCount = 0;
    if (paletted) {
        if (h->paletteCount == 0 || h->paletteCount > (1 << bits)) h->paletteCount = 1 << bits;
        h->paletteOffset = afterHeader;
        // Files whose pixel data start before the full palette's end hold fewer entries.
        const qint64 room = (qint64(h->dataOffset) - afterHeader) / h->paletteEntrySize;
        if (room >= 1 && room < h->paletteCount) h->paletteCount = int(room);
        if (h->paletteOffset + qint64(h->paletteCount) * h->paletteEntrySize > size)
            return Refuse(error, QStringLiteral("truncated BMP palette"));
    }
    if (h->dataOffset >= quint64(size)) return Refuse(error, QStringLiteral("BMP pixel data missing"));
    return true;
}

class BMPReader {
public:
    BMPReader(const ImageBytes& bytes, const BMPHeader& h) : m_bytes(bytes), m_h(h) {}

    std::optional<RasterImage> decode(QString* error) {
        const bool rle = m_h.compression == kRLE8 || m_h.compression == kRLE4;
        const bool alpha = rle || m_h.alpha.mask != 0;
        // The pixel data must be able to fill the picture before its memory is taken: a damaged header
        // would otherwise make us allocate for a picture the file cannot hold.
        if (!rle && !hasRowData()) return Refuse(error, QStringLiteral("truncated BMP pixel data")), std::nullopt;
        if (rle && !hasRunData()) return Refuse(error, QStringLiteral("truncated BMP pixel data")), std::nullopt;
        auto image = RasterImage::Allocate(int(m_h.width), int(m_h.height), PixelModel::RGB, SampleType::UInt8,
                                           alpha ? AlphaMode::Straight : AlphaMode::None);
        if (!image) return Refuse(error, QStringLiteral("not enough memory for the BMP image")), std::nullopt;
        readPalette();
        const bool ok = rle ? decodeRLE(*image, error) : decodeRows(*image, error);
        if (!ok) return std::nullopt;
        if (alpha) DropUnusedAlpha(*image, /*allZeroMeansOpaque=*/!rle);
        return image;
    }

private:
    void readPalette() {
        const uchar* p = m_bytes.data + m_h.paletteOffset;
        for (int i = 0; i < m_h.paletteCount; ++i, p += m_h.paletteEntrySize) m_palette[size_t(i)] = {p[2], p[1], p[0]};
    }

    qint64 availableData() const { return m_bytes.size - qint64(m_h.dataOffset); }

    bool hasRowData() const {
        const qint64 bits = m_h.bitCount;
        const qint64 stride = (m_h.width * bits + 31) / 32 * 4;
        // The last row need not be padded.
        const qint64 lastRow = (m_h.width * bits + 7) / 8;
        return availableData() >= stride * (m_h.height - 1) + lastRow;
    }

    // A run of two bytes paints at most 255 pixels. Pictures that leave most of their area to end-of-line and
    // delta codes are possible but rare beyond a megapixel; those are refused rather than allocated blindly.
    bool hasRunData() const {
        const qint64 pixels = m_h.width * m_h.height;
        return pixels <= (qint64(1) << 20) || availableData() / 2 * 255 >= pixels;
    }

    // The row of the picture (top first) that stored row n is.
    int pictureRow(qint64 n) const { return int(m_h.topDown ? n : m_h.height - 1 - n); }

    bool decodeRows(RasterImage& image, QString* error) {
        const int bits = m_h.bitCount;
        const qint64 stride = (m_h.width * bits + 31) / 32 * 4;
        const qint64 available = m_bytes.size - m_h.dataOffset;
        // The last row need not be padded.
        const qint64 lastRow = (m_h.width * bits + 7) / 8;
        if (available < stride * (m_h.height - 1) + lastRow) return Refuse(error, QStringLiteral("truncated BMP pixel data"));
        const int channels = image.channels();
        for (qint64 n = 0; n < m_h.height; ++n) {
            const uchar* s = m_bytes.data + m_h.dataOffset + n * stride;
            uchar* out = image.row(pictureRow(n));
            for (qint64 x = 0; x < m_h.width; ++x, out += channels) {
                if (bits <= 8) {
                    const qint64 bit = x * bits;
                    const int index = (s[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                    putIndex(out, index);
                    continue;
                }
                quint32 value;
                if (bits == 16) value = qFromLittleEndian<quint16>(s + 2 * x);
                else if (bits == 24) value = quint32(s[3 * x]) | (quint32(s[3 * x + 1]) << 8) | (quint32(s[3 * x + 2]) << 16);
                else value = LE32At(s + 4 * x);
                if (bits == 24) {
                    out[0] = s[3 * x + 2], out[1] = s[3 * x + 1], out[2] = s[3 * x];
                } else {
                    out[0] = m_h.red.read(value), out[1] = m_h.green.read(value), out[2] = m_h.blue.read(value);
                    if (channels == 4) out[3] = m_h.alpha.read(value);
                }
            }
        }
        return true;
    }

    void putIndex(uchar* out, int index) const {
        // An index past the palette shows black, as the common readers do.
        const std::array<uchar, 3>& c = index < m_h.paletteCount ? m_palette[size_t(index)] : kBlack;
        out[0] = c[0], out[1] = c[1], out[2] = c[2];
    }

    bool decodeRLE(RasterImage& image, QString* error) {
        const uchar* p = m_bytes.data + m_h.dataOffset;
        const uchar* end = m_bytes.data + m_bytes.size;
        const bool four = m_h.compression == kRLE4;
        qint64 x = 0, n = 0;  // n: stored row (bottom first unless top-down)
        const auto put = [&](int index) {
            if (x < m_h.width && n < m_h.height) {
                uchar* out = image.row(pictureRow(n)) + x * 4;
                putIndex(out, index);
                out[3] = 255;
            }
            ++x;
        };
        while (n < m_h.height) {
            if (end - p < 2) return Refuse(error, QStringLiteral("truncated BMP run-length data"));
            const int count = p[0], value = p[1];
            p += 2;
            if (count > 0) {
                for (int i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
            } else if (value == 0) {
                x = 0, ++n;  // end of line
            } else if (value == 1) {
                return true;  // end of bitmap
            } else if (value == 2) {
                if (end - p < 2) return Refuse(error, QStringLiteral("truncated BMP run-length data"));
                x += p[0], n += p[1];
                p += 2;
            } else {
                // Absolute mode: value literal pixels, padded to a 16-bit boundary.
                const qint64 bytes = four ? (value + 1) / 2 : value;
                const qint64 padded = (bytes + 1) & ~qint64(1);
                if (end - p < padded) return Refuse(error, QStringLiteral("truncated BMP run-length data"));
                for (int i = 0; i < value; ++i) put(four ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i]);
                p += padded;
            }
        }
        return true;
    }

    // An alpha channel that says nothing (every pixel opaque, or, for bit fields, every alpha zero, which
    // writers that leave the field unused produce) is dropped.
    static void DropUnusedAlpha(RasterImage& image, bool allZeroMeansOpaque) {
        bool opaque = true, zero = true;
        for (int y = 0; y < image.height; ++y) {
            const uchar* p = image.row(y);
            for (int x = 0; x < image.width; ++x, p += 4) {
                opaque = opaque && p[3] == 255;
                zero = zero && p[3] == 0;
            }
        }
        if (!opaque && !(zero && allZeroMeansOpaque)) return;
        auto rgb = RasterImage::Allocate(image.width, image.height, PixelModel::RGB, SampleType::UInt8, AlphaMode::None);
        if (!rgb) {
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) image.row(y)[x * 4 + 3] = 255;
            return;
        }
        for (int y = 0; y < image.height; ++y) {
            const uchar* s = image.row(y);
            uchar* d = rgb->row(y);
            for (int x = 0; x < image.width; ++x, s += 4, d += 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
        image = std::move(*rgb);
    }

    static constexpr std::array<uchar, 3> kBlack{0, 0, 0};
    const ImageBytes& m_bytes;
    const BMPHeader m_h;
    std::array<std::array<uchar, 3>, 256> m_palette{};
};

bool SniffBMP(const uchar* head, qsizetype length) {
    if (length < 18 || head[0] != 'B' || head[1] != 'M') return false;
    const quint32 info = LE32At(head + 14);
    return info == 12 || (info >= 16 && info <= 64) || info == 108 || info == 124;
}

std::unique_ptr<ImageDecoder> OpenBMP(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    BMPHeader header;
    if (!bytes || !ReadHeader(*bytes, &header, error)) return nullptr;
    ImageFrameInfo info;
    info.width = int(header.width);
    info.height = int(header.height);
    info.dpiX = header.dpiX;
    info.dpiY = header.dpiY;
    info.hasAlpha = header.alpha.mask != 0 || header.compression == kRLE8 || header.compression == kRLE4;
    info.properties[ImageProperty::ColorModel] = QStringLiteral("RGB");
    info.properties[ImageProperty::Depth] = 8;
    return MakeSingleFrameDecoder(info, [bytes, header](QString* why) { return BMPReader(*bytes, header).decode(why); });
}

}  // namespace

ImageCodec MakeBMPCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("bmp");
    codec.typeIdentifier = QStringLiteral("com.microsoft.bmp");
    codec.extensions = {QStringLiteral("bmp"), QStringLiteral("dib")};
    codec.sniff = SniffBMP;
    codec.open = OpenBMP;
    return codec;
}

}  // namespace owncodecs
