// RasterImage: allocation within the layer's limits, QImage conversions and EXIF orientation.
//
// Pure functions over values; safe on any thread.
#include "RasterImage.h"

#include <QColorSpace>
#include <algorithm>
#include <cstring>
#include <new>

bool RasterImage::SizeIsAllowed(qint64 width, qint64 height, int bytesPerPixel) {
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
    // Dividing before multiplying keeps width * height from overflowing qint64 for any positive
    // inputs. After this check the product is at most 2^28, so multiplying by an int bytesPerPixel
    // still fits. For example, 16384 × 16384 is exactly 2^28 pixels; at 4 bytes that is 2^30 bytes
    // and allowed, but at 16 bytes (RGBA Float32) it is 2^32 bytes and refused.
    if (width > kMaxImagePixels / height) return false;
    return width * height <= kMaxImagePixels && width * height * bytesPerPixel <= kMaxImageBytes;
}

std::optional<RasterImage> RasterImage::Allocate(int width, int height, PixelModel model, SampleType sampleType,
                                                 AlphaMode alpha) {
    // The pixel format fields are set before the size check because bytesPerPixel() derives the
    // pixel size from model, sampleType and alpha.
    RasterImage image;
    image.width = width;
    image.height = height;
    image.model = model;
    image.sampleType = sampleType;
    image.alpha = alpha;
    const int bpp = image.bytesPerPixel();
    if (!SizeIsAllowed(width, height, bpp)) return std::nullopt;
    // Rows have no padding: width 3 of RGB UInt16 gives 3 × 6 = 18 bytes per row.
    image.bytesPerRow = qsizetype(width) * bpp;
    try {
        // A failed allocation throws std::bad_alloc here, and the catch turns it into nullopt
        // instead of letting it propagate.
        image.pixels = QByteArray(image.bytesPerRow * height, '\0');
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // A buffer that did not come out at the requested size is treated like a failed allocation.
    if (image.pixels.size() != image.bytesPerRow * height) return std::nullopt;
    return image;
}

std::optional<RasterImage> RasterImage::CopyOfRows(const uchar* rows, qsizetype stride, int width, int height,
                                                   PixelModel model, SampleType sampleType, AlphaMode alpha) {
    std::optional<RasterImage> image = Allocate(width, height, model, sampleType, alpha);
    // The source stride may exceed bytesPerRow when rows are padded. Only bytesPerRow bytes of
    // each row are copied, so the padding is dropped.
    if (!image || !rows || stride < image->bytesPerRow) return std::nullopt;
    for (int y = 0; y < height; ++y)
        std::memcpy(image->row(y), rows + qsizetype(y) * stride, size_t(image->bytesPerRow));
    return image;
}


namespace {


// The QImage format holding RGB(A) samples of a type, with or without alpha (none gets an opaque filler).
QImage::Format RGBFormat(SampleType type, AlphaMode alpha) {
    // Both toQImage and fromQImage rely on this mapping: fromQImage compares a QImage's format
    // against it to skip a needless conversion.
    switch (type) {
    case SampleType::UInt8:
        return alpha == AlphaMode::None       ? QImage::Format_RGB888
               : alpha == AlphaMode::Straight ? QImage::Format_RGBA8888
                                              : QImage::Format_RGBA8888_Premultiplied;
    case SampleType::UInt16:
        return alpha == AlphaMode::None       ? QImage::Format_RGBX64
               : alpha == AlphaMode::Straight ? QImage::Format_RGBA64
                                              : QImage::Format_RGBA64_Premultiplied;
    case SampleType::Float32:
        return alpha == AlphaMode::None       ? QImage::Format_RGBX32FPx4
               : alpha == AlphaMode::Straight ? QImage::Format_RGBA32FPx4
                                              : QImage::Format_RGBA32FPx4_Premultiplied;
    }
    // This is reached only for a value outside the SampleType enumerators.
    return QImage::Format_Invalid;
}

}  // namespace

QImage RasterImage::toQImage() const {
    if (isNull()) return {};
    const int bps = bytesPerSample();
    const int inChannels = channels();
    // Rejects images whose buffer is smaller than their declared geometry, so every row() read
    // below stays inside pixels.
    if (bytesPerRow < qsizetype(width) * inChannels * bps || pixels.size() < bytesPerRow * height) return {};

    QImage::Format format;
    int outChannels;
    // Qt has no float grayscale format and no gray-with-alpha format, so those cases fall through
    // to the RGB(A) formats, with the gray value repeated into three channels.
    if (model == PixelModel::Gray && alpha == AlphaMode::None && sampleType != SampleType::Float32) {
        format = sampleType == SampleType::UInt8 ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16;
        outChannels = 1;
    } else {
        format = RGBFormat(sampleType, alpha);
        // RGBX64 and RGBX32FPx4 keep a fourth filler sample. Only RGB888 has three samples per
        // pixel.
        outChannels = format == QImage::Format_RGB888 ? 3 : 4;
    }
    QImage out(width, height, format);
    if (out.isNull()) return {};
    const qsizetype rowBytes = qsizetype(width) * inChannels * bps;
    // CMYK is excluded explicitly because its channel count can coincide with the output's: UInt16
    // CMYK without alpha has 4 samples, and so does RGBX64. For a plain copy, RGB UInt8 without
    // alpha goes to RGB888 (3 and 3), and Gray8 goes to Grayscale8 (1 and 1).
    const bool sameLayout = inChannels == outChannels && (model != PixelModel::CMYK);
    for (int y = 0; y < height; ++y) {
        const uchar* src = row(y);
        uchar* dst = out.scanLine(y);
        if (sameLayout) {
            std::memcpy(dst, src, size_t(rowBytes));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const uchar* s = src + qsizetype(x) * inChannels * bps;
            uchar* d = dst + qsizetype(x) * outChannels * bps;
            // The alpha sample follows the colour samples. Without alpha, a is 1, which also fills
            // the RGBX filler at full scale.
            const float a = alpha == AlphaMode::None ? 1.0f : ReadSample(s + colorChannels() * bps, sampleType);
            float rgb[3];
            if (model == PixelModel::Gray) {
                rgb[0] = rgb[1] = rgb[2] = ReadSample(s, sampleType);
            } else if (model == PixelModel::RGB) {
                for (int c = 0; c < 3; ++c) rgb[c] = ReadSample(s + c * bps, sampleType);
            } else {
                // Ink amounts to RGB with the naive inverse: R = (1 - C)(1 - K) ... Premultiplied ink is
                // unpremultiplied first and the colour premultiplied again.
                const bool pre = alpha == AlphaMode::Premultiplied;
                auto ink = [&](int c) {
                    const float v = ReadSample(s + c * bps, sampleType);
                    // A fully transparent premultiplied pixel yields zero ink rather than dividing
                    // by zero. Its colour is then multiplied by a = 0 anyway.
                    return pre ? (a > 0 ? v / a : 0.0f) : v;
                };
                const float k = ink(3);
                // For example, straight UInt8 with C=0, M=255, Y=255, K=0 gives R=1, G=0, B=0
                // (red). Any sample with K=255 gives black.
                for (int c = 0; c < 3; ++c) rgb[c] = (1.0f - ink(c)) * (1.0f - k) * (pre ? a : 1.0f);
            }
            for (int c = 0; c < 3; ++c) WriteSample(d + c * bps, sampleType, rgb[c]);
            if (outChannels == 4) WriteSample(d + 3 * bps, sampleType, a);
        }
    }
    // A CMYK profile describes ink amounts, not the RGB computed above, so it is not attached. An
    // invalid profile is likewise left off.
    if (!iccProfile.isEmpty() && model != PixelModel::CMYK) {
        QColorSpace space = QColorSpace::fromIccProfile(iccProfile);
        if (space.isValid()) out.setColorSpace(space);
    }
    return out;
}

RasterImage RasterImage::fromQImage(const QImage& image) {
    if (image.isNull()) return {};
    QImage converted;
    RasterImage result;
    // RGB is the default. The gray branches below override it.
    result.model = PixelModel::RGB;
    const QPixelFormat pf = image.pixelFormat();
    const bool hasAlpha = image.hasAlphaChannel();
    const bool premultiplied = pf.premultiplied() == QPixelFormat::Premultiplied;
    const QImage::Format f = image.format();
    const bool isFloat = pf.typeInterpretation() == QPixelFormat::FloatingPoint;
    const bool isWide = !isFloat && (f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 ||
                                     f == QImage::Format_RGBA64_Premultiplied || f == QImage::Format_BGR30 ||
                                     f == QImage::Format_A2BGR30_Premultiplied || f == QImage::Format_RGB30 ||
                                     f == QImage::Format_A2RGB30_Premultiplied);
    if (f == QImage::Format_Grayscale8 || f == QImage::Format_Alpha8) {
        result.model = PixelModel::Gray;
        result.sampleType = SampleType::UInt8;
        converted = f == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
    } else if (f == QImage::Format_Grayscale16) {
        result.model = PixelModel::Gray;
        result.sampleType = SampleType::UInt16;
        converted = image;
    } else if (f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB) {
        // Palette or mono images whose entries are all gray and that have no alpha become
        // one-channel UInt8 gray. Everything else from these formats becomes 8-bit RGB(A).
        if (image.allGray() && !hasAlpha) {
            result.model = PixelModel::Gray;
            converted = image.convertToFormat(QImage::Format_Grayscale8);
        } else {
            result.alpha = hasAlpha ? AlphaMode::Straight : AlphaMode::None;
            converted = image.convertToFormat(hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        }
    } else {
        // For example, ARGB32 becomes UInt8 with straight alpha and is converted to RGBA8888.
        // BGR30 becomes UInt16 without alpha and is converted to RGBX64.
        result.sampleType = isFloat ? SampleType::Float32 : isWide ? SampleType::UInt16 : SampleType::UInt8;
        result.alpha = !hasAlpha ? AlphaMode::None : premultiplied ? AlphaMode::Premultiplied : AlphaMode::Straight;
        QImage::Format target = RGBFormat(result.sampleType, result.alpha);
        converted = f == target ? image : image.convertToFormat(target);
    }
    if (converted.isNull()) return {};

    std::optional<RasterImage> allocated = Allocate(converted.width(), converted.height(), result.model,
                                                    result.sampleType, result.alpha);
    if (!allocated) return {};
    // The allocated image replaces result entirely. Model, sample type and alpha carry over
    // through the arguments, and the ICC profile is set afterwards.
    result = std::move(*allocated);
    const QImage::Format cf = converted.format();
    // The count is taken from the converted format. It is 4 for RGBX64 and RGBX32FPx4 even though
    // the result holds 3 channels.
    const int inChannels = cf == QImage::Format_Grayscale8 || cf == QImage::Format_Grayscale16 ? 1
                           : cf == QImage::Format_RGB888                                       ? 3
                                                                                               : 4;
    const int bps = result.bytesPerSample();
    for (int y = 0; y < result.height; ++y) {
        const uchar* src = converted.constScanLine(y);
        uchar* dst = result.row(y);
        if (inChannels == result.channels()) {
            std::memcpy(dst, src, size_t(result.bytesPerRow));
        } else {
            // RGBX layouts: drop the filler.
            for (int x = 0; x < result.width; ++x)
                std::memcpy(dst + qsizetype(x) * 3 * bps, src + qsizetype(x) * 4 * bps, size_t(3 * bps));
        }
    }
    // Only RGB results keep the profile. Gray results are left untagged.
    if (image.colorSpace().isValid() && result.model == PixelModel::RGB) {
        result.iccProfile = image.colorSpace().iccProfile();
    }
    return result;
}

RasterImage ApplyOrientation(const RasterImage& image, int orientation) {
    // Orientation 1, out-of-range values and null images come back unchanged. So does an image
    // whose rotated buffer cannot be allocated.
    if (orientation < 2 || orientation > 8 || image.isNull()) return image;
    // Orientations 5 to 8 transpose the picture, so the output width is the source height.
    const bool swap = orientation >= 5;
    const int w = image.width, h = image.height;
    const int outW = swap ? h : w;
    const int outH = swap ? w : h;
    std::optional<RasterImage> out = RasterImage::Allocate(outW, outH, image.model, image.sampleType, image.alpha);
    if (!out) return image;
    out->iccProfile = image.iccProfile;
    const int bpp = image.bytesPerPixel();
    for (int oy = 0; oy < outH; ++oy) {
        uchar* dst = out->row(oy);
        for (int ox = 0; ox < outW; ++ox) {
            int sx = ox, sy = oy;
            // Each case maps an output pixel back to its source pixel. For orientation 6 with w=4,
            // h=2, the output is 2 × 4 and output (0,0) reads source (0,1): the bottom-left source
            // pixel becomes the top-left output pixel.
            switch (orientation) {
            case 2: sx = w - 1 - ox; sy = oy; break;
            case 3: sx = w - 1 - ox; sy = h - 1 - oy; break;
            case 4: sx = ox; sy = h - 1 - oy; break;
            case 5: sx = oy; sy = ox; break;
            case 6: sx = oy; sy = h - 1 - ox; break;
            case 7: sx = w - 1 - oy; sy = h - 1 - ox; break;
            case 8: sx = w - 1 - oy; sy = ox; break;
            }
            // Whole pixels of bpp bytes are moved, so this works the same for every sample type
            // and alpha mode.
            std::memcpy(dst + qsizetype(ox) * bpp, image.row(sy) + qsizetype(sx) * bpp, size_t(bpp));
        }
    }
    return *out;
}
