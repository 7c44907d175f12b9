// The WebP decoding adapter: libwebp decodes; the PNG format is written by the image layer, the others here.
#include "WebPDecoding.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Failure.h"
#include "ImageSource.h"
#include "RasterImage.h"

namespace {

// Header bytes ahead of the pixels: 8 for byte order, 42 and the IFD offset, 2 for the entry
// count, 15 entries of 12 bytes, 4 for the next-IFD offset, then four 16-bit sample sizes at 194
// and one rational at 202; 10 + 180 + 4 = 194, + 8 = 202, + 8 = 210.
constexpr size_t kTIFFHeaderSize = 210;

// A zero-size write counts as done, since fwrite with nothing to write reports 0 items; otherwise
// every byte must be written.
bool WriteBytes(FILE* file, const void* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// Little-endian stores that fill the BMP and TIFF headers in memory, so each header goes out in
// one write.
void PutLE16(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

void PutLE32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

// Bytes per pixel of a packed RGB-family mode, premultiplied ones included; 0 marks modes that are
// not one plane of 3- or 4-byte pixels, so callers reject them.
int RGBBytesPerPixel(WEBP_CSP_MODE mode) {
    switch (mode) {
    case MODE_RGB:
    case MODE_BGR: return 3;
    case MODE_RGBA:
    case MODE_BGRA:
    case MODE_ARGB:
    case MODE_rgbA:
    case MODE_bgrA:
    case MODE_Argb: return 4;
    default: return 0;  // 16-bit packed and YUV modes
    }
}

// The last row needs only its pixels, not a whole stride: a 10x2 RGB buffer with stride 32 passes
// with 32 + 30 = 62 bytes. Height is positive here because BufferMatchesFormat tests it first, so
// height - 1 cannot go below 0.
bool PackedPlaneUsable(const WebPDecBuffer* b) {
    const int bpp = RGBBytesPerPixel(b->colorspace);
    const WebPRGBABuffer& p = b->u.RGBA;
    return bpp > 0 && p.rgba && p.stride >= b->width * bpp &&
           p.size >= size_t(p.stride) * size_t(b->height - 1) + size_t(b->width) * size_t(bpp);
}

// Chroma planes are half the width rounded up (width 5 gives 3). Only pointers and strides are
// checked, and the alpha plane only when the format needs it.
bool YUVPlanesUsable(const WebPDecBuffer* b, bool needAlpha) {
    if (b->colorspace != MODE_YUV && b->colorspace != MODE_YUVA) return false;
    const WebPYUVABuffer& p = b->u.YUVA;
    const int uvWidth = (b->width + 1) / 2;
    if (!p.y || !p.u || !p.v || p.y_stride < b->width || p.u_stride < uvWidth || p.v_stride < uvWidth) return false;
    return !needAlpha || (p.a && p.a_stride >= b->width);
}

// Whether the buffer holds what the format reads.
bool BufferMatchesFormat(const WebPDecBuffer* b, uint32_t format) {
    // Rejecting zero or negative sizes here protects the row arithmetic of every writer below.
    if (!b || b->width <= 0 || b->height <= 0) return false;
    const WEBP_CSP_MODE mode = b->colorspace;
    switch (format) {
    case kDecodedPNG: return (mode == MODE_RGB || mode == MODE_RGBA) && PackedPlaneUsable(b);
    case kDecodedPAM: return RGBBytesPerPixel(mode) == 4 && PackedPlaneUsable(b);
    case kDecodedPPM: return RGBBytesPerPixel(mode) == 3 && PackedPlaneUsable(b);
    // Of the 3-byte modes only MODE_BGR matches BMP's pixel order; any 4-byte mode is written
    // unchanged as 32 bits.
    case kDecodedBMP: return (mode == MODE_BGR || RGBBytesPerPixel(mode) == 4) && PackedPlaneUsable(b);
    case kDecodedTIFF:
        return (mode == MODE_RGB || mode == MODE_RGBA || mode == MODE_rgbA) && PackedPlaneUsable(b);
    case kDecodedPGM:
    case kDecodedRawYUV: return YUVPlanesUsable(b, false);
    case kDecodedAlphaPlane: return YUVPlanesUsable(b, true);
    default: return false;
    }
}

// The PNG is made by the image layer's PNG encoder from the buffer's RGB or RGBA rows.
bool SavePNGPicture(FILE* file, const WebPDecBuffer* b) {
    // MODE_RGBA holds non-premultiplied samples, hence straight alpha; MODE_RGB has no alpha.
    const bool alpha = b->colorspace == MODE_RGBA;
    const std::optional<RasterImage> image =
        RasterImage::CopyOfRows(b->u.RGBA.rgba, b->u.RGBA.stride, b->width, b->height, PixelModel::RGB,
                                SampleType::UInt8, alpha ? AlphaMode::Straight : AlphaMode::None);
    if (!image) return false;
    // The image layer encodes the whole PNG into memory, and the file receives it in one write.
    const std::unique_ptr<ImageDestination> png = ImageDestination::create(QStringLiteral("public.png"));
    QByteArray bytes;
    return png && png->addImage(*image, {}) && png->finalize(&bytes) &&
           WriteBytes(file, bytes.constData(), size_t(bytes.size()));
}

// Writes rowBytes from each row and skips the stride's slack, so the rows land packed in the file.
bool SavePackedRows(FILE* file, const WebPDecBuffer* b, size_t rowBytes) {
    for (int y = 0; y < b->height; ++y)
        if (!WriteBytes(file, b->u.RGBA.rgba + size_t(y) * size_t(b->u.RGBA.stride), rowBytes)) return false;
    return true;
}

bool SavePNMPicture(FILE* file, const WebPDecBuffer* b, bool alpha) {
    char header[128];
    // PAM (P7) carries the fourth byte as RGB_ALPHA, PPM (P6) takes 3 bytes per pixel; either
    // header fits 128 bytes for any int sizes.
    const int length = alpha ? std::snprintf(header, sizeof header,
                                             "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                                             b->width, b->height)
                             : std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", b->width, b->height);
    return WriteBytes(file, header, size_t(length)) && SavePackedRows(file, b, size_t(b->width) * (alpha ? 4 : 3));
}

// padOdd appends one zero byte to each row of odd width, so a Y or alpha row fills the even width
// of the PGM image.
bool WritePlaneRows(FILE* file, const uint8_t* plane, int stride, int width, int rows, bool padOdd) {
    static const uint8_t zero = 0;
    for (int y = 0; y < rows; ++y) {
        if (!WriteBytes(file, plane + size_t(y) * size_t(stride), size_t(width))) return false;
        if (padOdd && (width & 1) && !WriteBytes(file, &zero, 1)) return false;
    }
    return true;
}

bool SaveYUVPicture(FILE* file, const WebPDecBuffer* b, bool pgm) {
    const WebPYUVABuffer& p = b->u.YUVA;
    // U and V are half size rounded up: a 5x3 picture has 3x2 chroma planes.
    const int uvWidth = (b->width + 1) / 2, uvHeight = (b->height + 1) / 2;
    const int alphaHeight = p.a ? b->height : 0;
    if (pgm) {
        char header[64];
        // The gray image has the even-rounded width and stacks Y, the joined U and V rows, then
        // alpha: a 5x3 picture with alpha gives 6 x (3 + 2 + 3).
        const int length = std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", (b->width + 1) & ~1,
                                         b->height + uvHeight + alphaHeight);
        if (!WriteBytes(file, header, size_t(length))) return false;
    }
    // Y comes first in both layouts, and only PGM pads its odd rows; raw YUV then writes the whole
    // U plane and the whole V plane with no header or padding.
    if (!WritePlaneRows(file, p.y, p.y_stride, b->width, b->height, pgm)) return false;
    if (pgm) {
        // Each PGM row joins a U row and a V row, 3 + 3 = 6 bytes for width 5, matching the padded
        // Y width.
        for (int y = 0; y < uvHeight; ++y) {
            if (!WriteBytes(file, p.u + size_t(y) * size_t(p.u_stride), size_t(uvWidth)) ||
                !WriteBytes(file, p.v + size_t(y) * size_t(p.v_stride), size_t(uvWidth)))
                return false;
        }
    } else if (!WritePlaneRows(file, p.u, p.u_stride, uvWidth, uvHeight, false) ||
               !WritePlaneRows(file, p.v, p.v_stride, uvWidth, uvHeight, false)) {
        return false;
    }
    // Alpha follows only when the buffer has an alpha plane, the same test that set the PGM
    // height.
    return alphaHeight == 0 || WritePlaneRows(file, p.a, p.a_stride, b->width, alphaHeight, pgm);
}

bool SaveBMPPicture(FILE* file, const WebPDecBuffer* b) {
    // BMP rows must be multiples of 4 bytes: width 3 at 3 bytes gives 9, padded to 12.
    const uint32_t bpp = b->colorspace == MODE_BGR ? 3 : 4;
    const uint32_t rowSize = uint32_t(b->width) * bpp;
    const uint32_t paddedRow = (rowSize + 3) & ~3u;
    // 54 bytes: the 14-byte file header and the 40-byte info header; the file size at offset 2
    // counts the padded rows.
    uint8_t header[54] = {'B', 'M'};
    PutLE32(header + 2, paddedRow * uint32_t(b->height) + 54);
    PutLE32(header + 10, 54);
    PutLE32(header + 14, 40);
    PutLE32(header + 18, uint32_t(b->width));
    PutLE32(header + 22, uint32_t(-b->height));  // negative: rows stored top first
    PutLE16(header + 26, 1);
    PutLE16(header + 28, bpp * 8);
    PutLE32(header + 38, 2400);
    PutLE32(header + 42, 2400);
    if (!WriteBytes(file, header, sizeof header)) return false;
    // Up to 3 padding bytes end each row; with 4-byte pixels the padding is always 0.
    static const uint8_t padding[3] = {0, 0, 0};
    for (int y = 0; y < b->height; ++y) {
        if (!WriteBytes(file, b->u.RGBA.rgba + size_t(y) * size_t(b->u.RGBA.stride), rowSize) ||
            !WriteBytes(file, padding, paddedRow - rowSize))
            return false;
    }
    return true;
}

bool SaveTIFFPicture(FILE* file, const WebPDecBuffer* b) {
    // Every accepted mode other than MODE_RGB carries alpha (MODE_RGBA or MODE_rgbA), which adds a
    // 15th entry.
    const bool alpha = b->colorspace != MODE_RGB;
    const uint32_t bpp = alpha ? 4 : 3;
    const uint32_t width = uint32_t(b->width), height = uint32_t(b->height);
    uint8_t h[kTIFFHeaderSize] = {'I', 'I'};
    PutLE16(h + 2, 42);
    PutLE32(h + 4, 8);
    PutLE16(h + 8, alpha ? 15 : 14);
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // The entry with count bpp points to the sample sizes at 194, two entries point to the
    // rational at 202, and the strip offset is 210, where the rows start; the byte count is width
    // x height x bpp.
    const Entry entries[] = {
        {0x0100, 3, 1, width}, {0x0101, 3, 1, height}, {0x0102, 3, bpp, 194},
        {0x0103, 3, 1, 1}, {0x0106, 3, 1, 2}, {0x0111, 4, 1, uint32_t(kTIFFHeaderSize)},
        {0x0112, 3, 1, 1}, {0x0115, 3, 1, bpp}, {0x0116, 3, 1, height},
        {0x0117, 4, 1, width * height * bpp}, {0x011A, 5, 1, 202}, {0x011B, 5, 1, 202},
        {0x011C, 3, 1, 1}, {0x0128, 3, 1, 2}, {0x0152, 3, 1, 1},
    };
    // Without alpha the table's last entry is left out.
    const int count = alpha ? 15 : 14;
    for (int i = 0; i < count; ++i) {
        uint8_t* e = h + 10 + 12 * i;
        PutLE16(e, entries[i].tag);
        PutLE16(e + 2, entries[i].type);
        PutLE32(e + 4, entries[i].count);
        PutLE32(e + 8, entries[i].value);
    }
    if (!alpha) {  // the 14-entry IFD ends at 178 with its next-IFD offset; then the filler bytes
        PutLE32(h + 182, 1);
        PutLE32(h + 186, 1);
    }
    // Four 8-bit sample sizes are written even for 3 samples; the entry's count says how many
    // apply.
    for (int i = 0; i < 4; ++i) PutLE16(h + 194 + 2 * i, 8);
    PutLE32(h + 202, 72);
    PutLE32(h + 206, 1);
    return WriteBytes(file, h, sizeof h) && SavePackedRows(file, b, size_t(width) * bpp);
}

// Only the alpha plane, as an 8-bit gray PGM of the image's size.
bool SaveAlphaPlane(FILE* file, const WebPDecBuffer* b) {
    char header[64];
    const int length = std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", b->width, b->height);
    return WriteBytes(file, header, size_t(length)) &&
           WritePlaneRows(file, b->u.YUVA.a, b->u.YUVA.a_stride, b->width, b->height, false);
}

// BufferMatchesFormat has already checked the colour space each writer assumes.
bool WriteFormat(FILE* file, const WebPDecBuffer* buffer, uint32_t format) {
    switch (format) {
    case kDecodedPNG: return SavePNGPicture(file, buffer);
    case kDecodedPAM: return SavePNMPicture(file, buffer, true);
    case kDecodedPPM: return SavePNMPicture(file, buffer, false);
    case kDecodedPGM: return SaveYUVPicture(file, buffer, true);
    case kDecodedBMP: return SaveBMPPicture(file, buffer);
    case kDecodedTIFF: return SaveTIFFPicture(file, buffer);
    case kDecodedRawYUV: return SaveYUVPicture(file, buffer, false);
    case kDecodedAlphaPlane: return SaveAlphaPlane(file, buffer);
    default: return false;
    }
}

// Steps shared by the decoders: parse the header into config->input and warn about animations.
int ReadFeatures(const uint8_t* data, size_t size, WebPDecoderConfig* config) {
    // A null config is reported like an unreadable header.
    if (!config || WebPGetFeatures(data, size, &config->input) != VP8_STATUS_OK) {
        Fail(QStringLiteral("the WebP header cannot be read"));
        return kWebPHeaderUnreadable;
    }
    // Animation is recorded as a failure but not returned, so the decode is still attempted.
    if (config->input.has_animation) Fail(QStringLiteral("animated WebP files are not supported"));
    // Keeps libwebp's decoding on the calling thread.
    config->options.use_threads = 0;
    return 0;
}

}  // namespace

int SaveDecodedPicture(const WebPDecBuffer* buffer, DecodedPictureFormat format, const char* path) {
    // The format check comes before fopen, so a mismatch leaves no file behind.
    if (!path || !BufferMatchesFormat(buffer, format)) return 0;
    // "-" writes to the standard output, which is flushed but never closed or removed.
    const bool toStdout = std::strcmp(path, "-") == 0;
    // errno is cleared so that a failure that sets none falls back to EIO.
    errno = 0;
    FILE* file = toStdout ? stdout : std::fopen(path, "wb");
    const QString name = toStdout ? QStringLiteral("the standard output") : QFile::decodeName(path);
    if (!file) {
        FailWrite(name, errno ? errno : EIO);
        return 0;
    }
    errno = 0;
    bool ok = WriteFormat(file, buffer, format);
    // errno is taken right after writing, before fclose or fflush can replace it.
    int err = errno;
    // Closing flushes buffered bytes, so its failure fails the save even when every write
    // succeeded.
    ok = (toStdout ? std::fflush(file) == 0 : std::fclose(file) == 0) && ok;
    if (!ok) {
        if (err == 0) err = errno ? errno : EIO;
        // The partial file is removed so a failed save leaves nothing at path.
        if (!toStdout) std::remove(path);
        FailWrite(name, err);
        return 0;
    }
    return 1;
}

int DecodeWebPToTIFFFile(const uint8_t* data, size_t size, WebPDecoderConfig* config, const char* tiffPath) {
    if (const int status = ReadFeatures(data, size, config)) return status;
    // With alpha, premultiplied rgbA, which the TIFF writer marks as associated alpha; without,
    // 3-byte RGB.
    config->output.colorspace = config->input.has_alpha ? MODE_rgbA : MODE_RGB;
    int result = 0;
    if (WebPDecode(data, size, config) != VP8_STATUS_OK) {
        Fail(QStringLiteral("the WebP data cannot be decoded"));
        result = kWebPDecodeOrWriteFailed;
    }
    else if (tiffPath && !SaveDecodedPicture(&config->output, kDecodedTIFF, tiffPath))
        result = kWebPDecodeOrWriteFailed;
    // Freed on every path once ReadFeatures succeeds, failed decodes and writes included.
    WebPFreeDecBuffer(&config->output);
    return result;
}

int GetWebPDimensions(const uint8_t* data, size_t size, int* width, int* height) {
    // A local config: only the header is parsed and no pixels are decoded, so nothing needs
    // freeing.
    WebPDecoderConfig config;
    // Initialising checks that the libwebp headers match the library.
    if (!WebPInitDecoderConfig(&config)) return kWebPDecoderVersionMismatch;
    if (WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) return kWebPHeaderUnreadable;
    if (width) *width = config.input.width;
    if (height) *height = config.input.height;
    return 0;
}

// The decoded RGBA stays in config->output for the caller.
int DecodeWebPToRGBA(const uint8_t* data, size_t size, WebPDecoderConfig* config) {
    if (const int status = ReadFeatures(data, size, config)) return status;
    config->output.colorspace = MODE_RGBA;
    WebPDecode(data, size, config);
    return 0;
}
