// Photoshop documents (PSD and the large-document variant PSB): the merged composite only, never layers.
//
// Reads raw and PackBits image data; 1, 8, 16 and 32-bit samples; Bitmap, Gray, Duotone (as gray),
// Indexed (expanded to RGB), RGB, CMYK (kept, turned into ink amounts: the file stores 0 = full ink) and Lab
// (converted to sRGB with lcms2). Image resources give the resolution (0x03ED), the ICC profile (0x040F),
// EXIF (0x0422), XMP (0x0424), IPTC (0x0404) and the transparent palette index (0x0417).
//
// The first extra channel is the composite's transparency when the layer count is negative (Photoshop's
// mark for it) or when the file has no layer section at all (flat files written by simple tools).
//
// Every offset and length is checked against the file before use and the pixel size against the layer's
// limits before allocating. Per-call state only (the lcms2 transform is made per decode with
// cmsFLAGS_NOCACHE); safe on several threads at once.
#include <QVariantMap>
#include <cstring>
#include <lcms2.h>
#include <vector>

#include "ICCProfileInfo.h"
#include "ImageProperties.h"
#include "LibraryCodecSupport.h"
#include "OwnCodecSupport.h"

namespace owncodecs {
namespace {

enum PsdMode { Bitmap = 0, Grayscale = 1, Indexed = 2, RGBMode = 3, CMYKMode = 4, Duotone = 8, Lab = 9 };

struct PsdFile {
    bool psb = false;
    int channels = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int mode = 0;
    int colorChannels = 0;
    bool hasAlpha = false;
    QByteArray palette;          // 768 bytes: 256 red, 256 green, 256 blue
    int transparentIndex = -1;   // Indexed only
    double dpiX = 72;
    double dpiY = 72;
    QByteArray icc, exif, xmp, iptc;
    qint64 imageData = 0;        // offset of the compression field
};

int ColorChannelsFor(int mode) {
    switch (mode) {
    case Bitmap: case Grayscale: case Indexed: case Duotone: return 1;
    case RGBMode: case Lab: return 3;
    case CMYKMode: return 4;
    default: return 0;
    }
}

void ReadResources(const uchar* data, qint64 length, PsdFile* f) {
    ByteCursor c(data, length);
    while (c.remaining() >= 12) {
        const quint32 signature = c.be32();
        if (signature != 0x3842494D /* 8BIM */ && signature != 0x4D655361 /* MeSa */) return;
        const quint16 id = c.be16();
        const int nameLength = c.u8();
        c.skip(nameLength + ((nameLength + 1) % 2));  // the Pascal name is padded to an even size
        const quint32 size = c.be32();
        if (!c.ok() || !c.has(size)) return;
        const QByteArray blob(reinterpret_cast<const char*>(c.here()), qsizetype(size));
        switch (id) {
        case 0x03ED:
            if (size >= 16) {
                // Fixed 16.16 pixels per inch for both directions; the unit fields only choose the display.
                const double h = BE32(c.here()) / 65536.0;
                const double v = BE32(c.here() + 8) / 65536.0;
                if (h > 0) f->dpiX = h;
                if (v > 0) f->dpiY = v;
            }
            break;
        case 0x040F: f->icc = blob; break;
        case 0x0422: f->exif = librarycodecs::ReadExif(blob).blob; break;
        case 0x0424: f->xmp = blob; break;
        case 0x0404: f->iptc = blob; break;
        case 0x0417:
            if (size >= 2) f->transparentIndex = BE16(c.here());
            break;
        default: break;
        }
        c.skip(size + (size % 2));
    }
}

bool ParsePSD(const ImageBytes& bytes, PsdFile* f, QString* error) {
    ByteCursor c(bytes.data, bytes.size);
    if (c.be32() != 0x38425053 /* 8BPS */) return SetError(error, QStringLiteral("not a Photoshop file")), false;
    const quint16 version = c.be16();
    if (version != 1 && version != 2)
        return SetError(error, QStringLiteral("unsupported Photoshop file version %1").arg(version)), false;
    f->psb = version == 2;
    c.skip(6);
    f->channels = c.be16();
    const quint32 height = c.be32();
    const quint32 width = c.be32();
    f->depth = c.be16();
    f->mode = c.be16();
    if (!c.ok()) return SetError(error, QStringLiteral("truncated Photoshop header")), false;
    const quint32 maxSide = f->psb ? 300000 : 30000;
    if (f->channels < 1 || f->channels > 56 || width < 1 || height < 1 || width > maxSide || height > maxSide)
        return SetError(error, QStringLiteral("invalid Photoshop header")), false;
    f->width = int(width);
    f->height = int(height);
    f->colorChannels = ColorChannelsFor(f->mode);
    if (f->colorChannels == 0)
        return SetError(error, QStringLiteral("unsupported Photoshop colour mode %1").arg(f->mode)), false;
    const bool depthOK = f->mode == Bitmap  ? f->depth == 1
                         : f->mode == Indexed ? f->depth == 8
                         : f->mode == Grayscale || f->mode == Duotone || f->mode == RGBMode
                             ? f->depth == 8 || f->depth == 16 || f->depth == 32
                             : f->depth == 8 || f->depth == 16;
    if (!depthOK || f->channels < f->colorChannels)
        return SetError(error, QStringLiteral("unsupported Photoshop sample layout")), false;

    const quint32 colorDataLength = c.be32();
    if (!c.has(colorDataLength)) return SetError(error, QStringLiteral("truncated Photoshop file")), false;
    if (f->mode == Indexed) {
        if (colorDataLength < 768) return SetError(error, QStringLiteral("Photoshop palette missing")), false;
        f->palette = QByteArray(reinterpret_cast<const char*>(c.here()), 768);
    }
    c.skip(colorDataLength);

    const quint32 resourcesLength = c.be32();
    if (!c.has(resourcesLength)) return SetError(error, QStringLiteral("truncated Photoshop file")), false;
    ReadResources(c.here(), resourcesLength, f);
    c.skip(resourcesLength);

    const quint64 layerSectionLength = f->psb ? c.be64() : c.be32();
    if (!c.ok() || layerSectionLength > quint64(c.remaining()))
        return SetError(error, QStringLiteral("truncated Photoshop file")), false;
    bool transparencyChannel = layerSectionLength == 0;
    if (layerSectionLength >= (f->psb ? 10u : 6u)) {
        ByteCursor layers(c.here(), qint64(layerSectionLength));
        const quint64 layerInfoLength = f->psb ? layers.be64() : layers.be32();
        if (layerInfoLength >= 2) transparencyChannel = qint16(layers.be16()) < 0;
    }
    c.skip(qint64(layerSectionLength));
    f->imageData = c.pos();
    if (!c.has(2)) return SetError(error, QStringLiteral("truncated Photoshop file")), false;

    const int extra = f->channels - f->colorChannels;
    f->hasAlpha = f->mode != Bitmap && ((extra >= 1 && transparencyChannel) ||
                                        (f->mode == Indexed && f->transparentIndex >= 0 && f->transparentIndex < 256));
    return true;
}

PixelModel OutputModel(const PsdFile& f) {
    switch (f.mode) {
    case CMYKMode: return PixelModel::CMYK;
    case Indexed: case RGBMode: case Lab: return PixelModel::RGB;
    default: return PixelModel::Gray;
    }
}

SampleType OutputSampleType(const PsdFile& f) {
    return f.depth == 16 ? SampleType::UInt16 : f.depth == 32 ? SampleType::Float32 : SampleType::UInt8;
}

// Samples of one stored channel row into one slot of the output pixels (CMYK inks turned around).
void PutSamples(const uchar* src, int width, int depth, bool invert, uchar* dst, int step, int slot) {
    if (depth == 8) {
        for (int x = 0; x < width; ++x) dst[x * step + slot] = invert ? uchar(255 - src[x]) : src[x];
    } else if (depth == 16) {
        for (int x = 0; x < width; ++x) {
            const quint16 v = BE16(src + 2 * x);
            const quint16 s = invert ? quint16(65535 - v) : v;
            std::memcpy(dst + x * step + slot * 2, &s, 2);
        }
    } else {
        for (int x = 0; x < width; ++x) {
            const quint32 bits = BE32(src + 4 * x);
            float v;
            std::memcpy(&v, &bits, 4);
            std::memcpy(dst + x * step + slot * 4, &v, 4);
        }
    }
}

// One decoded row of one stored channel, written into its place in the output row.
void ScatterRow(const PsdFile& f, const uchar* src, int channel, int alphaChannel, uchar* dst, const RasterImage& out) {
    const int step = out.bytesPerPixel();
    const int w = f.width;
    if (channel == alphaChannel) {
        PutSamples(src, w, f.depth, false, dst, step, out.colorChannels());
    } else if (f.mode == Bitmap) {
        for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
    } else if (f.mode == Indexed) {
        const uchar* pal = reinterpret_cast<const uchar*>(f.palette.constData());
        for (int x = 0; x < w; ++x) {
            const uchar i = src[x];
            uchar* p = dst + x * step;
            p[0] = pal[i];
            p[1] = pal[256 + i];
            p[2] = pal[512 + i];
            if (f.hasAlpha && alphaChannel < 0) p[3] = i == f.transparentIndex ? 0 : 255;
        }
    } else {
        PutSamples(src, w, f.depth, f.mode == CMYKMode, dst, step, channel);
    }
}

// Lab samples (as lcms2's TYPE_Lab_8/16 encode them, which is how Photoshop stores them) to sRGB in place.
bool ConvertLabRows(RasterImage& out, QString* error) {
    cmsContext ctx = cmsCreateContext(nullptr, nullptr);
    if (!ctx) return SetError(error, QStringLiteral("colour conversion unavailable")), false;
    cmsHPROFILE lab = cmsCreateLab4ProfileTHR(ctx, nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(ctx);
    const bool wide = out.sampleType == SampleType::UInt16;
    cmsHTRANSFORM t = lab && srgb ? cmsCreateTransformTHR(ctx, lab, wide ? TYPE_Lab_16 : TYPE_Lab_8, srgb,
                                                          wide ? TYPE_RGB_16 : TYPE_RGB_8, INTENT_PERCEPTUAL,
                                                          cmsFLAGS_NOCACHE)
                                  : nullptr;
    bool ok = t != nullptr;
    if (ok) {
        const int bps = out.bytesPerSample();
        const int step = out.bytesPerPixel();
        std::vector<uchar> in(size_t(out.width) * 3 * bps), rgb(size_t(out.width) * 3 * bps);
        for (int y = 0; y < out.height; ++y) {
            uchar* row = out.row(y);
            for (int x = 0; x < out.width; ++x) std::memcpy(&in[size_t(x) * 3 * bps], row + x * step, size_t(3 * bps));
            cmsDoTransform(t, in.data(), rgb.data(), cmsUInt32Number(out.width));
            for (int x = 0; x < out.width; ++x) std::memcpy(row + x * step, &rgb[size_t(x) * 3 * bps], size_t(3 * bps));
        }
        cmsDeleteTransform(t);
    }
    if (lab) cmsCloseProfile(lab);
    if (srgb) cmsCloseProfile(srgb);
    cmsDeleteContext(ctx);
    if (!ok) SetError(error, QStringLiteral("Lab conversion failed"));
    return ok;
}

std::optional<RasterImage> DecodePSD(const ImageBytes& bytes, const PsdFile& f, QString* error) {
    const PixelModel model = OutputModel(f);
    const SampleType type = OutputSampleType(f);
    const AlphaMode alpha = f.hasAlpha ? AlphaMode::Straight : AlphaMode::None;
    const int alphaChannel = f.hasAlpha && f.channels > f.colorChannels ? f.colorChannels : -1;
    const int used = f.colorChannels + (alphaChannel >= 0 ? 1 : 0);
    const qint64 rowBytes = f.depth == 1 ? (qint64(f.width) + 7) / 8 : qint64(f.width) * (f.depth / 8);

    ByteCursor c(bytes.data, bytes.size);
    c.seek(f.imageData);
    const quint16 compression = c.be16();
    const qint64 start = c.pos();
    const qint64 available = c.remaining();
    if (compression > 1) return SetError(error, QStringLiteral("unsupported Photoshop compression %1").arg(compression)), std::nullopt;

    // Where each used channel's rows are; checked against the file before the image is allocated.
    std::vector<qint64> rowOffset, rowLength;
    if (compression == 0) {
        if (rowBytes * f.height * used > available)
            return SetError(error, QStringLiteral("truncated Photoshop image data")), std::nullopt;
        rowOffset.resize(size_t(used) * f.height);
        rowLength.resize(size_t(used) * f.height);
        for (int ch = 0; ch < used; ++ch)
            for (int y = 0; y < f.height; ++y) {
                rowOffset[size_t(ch) * f.height + y] = start + (qint64(ch) * f.height + y) * rowBytes;
                rowLength[size_t(ch) * f.height + y] = rowBytes;
            }
    } else {
        const int countSize = f.psb ? 4 : 2;
        const qint64 tableSize = qint64(f.channels) * f.height * countSize;
        if (tableSize > available) return SetError(error, QStringLiteral("truncated Photoshop image data")), std::nullopt;
        rowOffset.resize(size_t(used) * f.height);
        rowLength.resize(size_t(used) * f.height);
        const uchar* table = bytes.data + start;
        qint64 offset = start + tableSize;
        // Two PackBits bytes make at most 128 bytes of a row: shorter rows cannot fill theirs. Checked here so
        // that a table of empty rows cannot make us allocate a picture the file has no data for.
        const qint64 shortestRow = (rowBytes + 127) / 128 * 2;
        for (int ch = 0; ch < used; ++ch)
            for (int y = 0; y < f.height; ++y) {
                const qint64 i = qint64(ch) * f.height + y;
                const qint64 length = f.psb ? qint64(BE32(table + 4 * i)) : qint64(BE16(table + 2 * i));
                if (length > bytes.size - offset)
                    return SetError(error, QStringLiteral("truncated Photoshop image data")), std::nullopt;
                if (length < shortestRow)
                    return SetError(error, QStringLiteral("corrupt Photoshop image data")), std::nullopt;
                rowOffset[size_t(i)] = offset;
                rowLength[size_t(i)] = length;
                offset += length;
            }
    }

    std::optional<RasterImage> out = RasterImage::Allocate(f.width, f.height, model, type, alpha);
    if (!out) return SetError(error, QStringLiteral("image too large")), std::nullopt;
    std::vector<uchar> unpacked(compression == 1 ? size_t(rowBytes) : 0);
    for (int ch = 0; ch < used; ++ch) {
        for (int y = 0; y < f.height; ++y) {
            const size_t i = size_t(ch) * f.height + y;
            const uchar* src = bytes.data + rowOffset[i];
            if (compression == 1) {
                if (UnpackBits(src, rowLength[i], unpacked.data(), rowBytes) < 0)
                    return SetError(error, QStringLiteral("corrupt Photoshop image data")), std::nullopt;
                src = unpacked.data();
            }
            ScatterRow(f, src, ch, alphaChannel, out->row(y), *out);
        }
    }
    if (f.mode == Lab && !ConvertLabRows(*out, error)) return std::nullopt;
    if (f.mode != Lab) out->iccProfile = f.icc;
    return out;
}

std::unique_ptr<ImageDecoder> OpenPSD(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    auto file = std::make_shared<PsdFile>();
    if (!ParsePSD(*bytes, file.get(), error)) return nullptr;
    RasterImage shape;  // the decoded image's layout, for its size
    shape.model = OutputModel(*file);
    shape.sampleType = OutputSampleType(*file);
    shape.alpha = file->hasAlpha ? AlphaMode::Straight : AlphaMode::None;
    if (!RasterImage::SizeIsAllowed(file->width, file->height, shape.bytesPerPixel()))
        return SetError(error, QStringLiteral("image too large")), nullptr;

    ImageFrameInfo info;
    info.width = file->width;
    info.height = file->height;
    info.dpiX = file->dpiX;
    info.dpiY = file->dpiY;
    info.hasAlpha = file->hasAlpha;
    info.properties[ImageProperty::Depth] = file->mode == Bitmap ? 1 : file->depth;
    info.properties[ImageProperty::ColorModel] = file->mode == CMYKMode ? QStringLiteral("CMYK")
                                                 : file->mode == Lab     ? QStringLiteral("Lab")
                                                 : OutputModel(*file) == PixelModel::Gray ? QStringLiteral("Gray")
                                                                                          : QStringLiteral("RGB");
    if (file->mode == Indexed) info.properties[ImageProperty::IsIndexed] = true;
    if (file->depth == 32) {
        info.properties[ImageProperty::IsFloat] = true;
        info.properties[ImageProperty::Linear] = true;
    }
    if (file->mode != Lab) AddICCProfileProperties(info.properties, file->icc);
    if (!file->exif.isEmpty()) {
        info.properties[ImageProperty::ExifData] = file->exif;
        // The picture is shown turned as its EXIF block says, as for every other format that carries one.
        const int orientation = librarycodecs::ReadExif(file->exif).orientation;
        if (orientation >= 1 && orientation <= 8) info.orientation = orientation;
    }
    if (!file->xmp.isEmpty()) info.properties[ImageProperty::XMPData] = file->xmp;
    if (!file->iptc.isEmpty()) info.properties[ImageProperty::IPTCData] = file->iptc;
    return MakeSingleFrameDecoder(info, [bytes, file](QString* e) { return DecodePSD(*bytes, *file, e); });
}

}  // namespace

ImageCodec MakePSDCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("psd");
    codec.typeIdentifier = QStringLiteral("com.adobe.photoshop-image");
    codec.extensions = {QStringLiteral("psd"), QStringLiteral("psb")};
    codec.sniff = [](const uchar* head, qsizetype length) {
        return length >= 6 && std::memcmp(head, "8BPS", 4) == 0 && head[4] == 0 && (head[5] == 1 || head[5] == 2);
    };
    codec.open = OpenPSD;
    return codec;
}

}  // namespace owncodecs
