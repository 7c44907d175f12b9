/*
 * Converts raster images and single colours between pixel models, using lcms2 for ICC-tagged and
 * Lab sources and fixed per-pixel formulas otherwise. PixelReader hands the general loops straight
 * float samples, so they flatten or convert without regard to sample type or premultiplication;
 * 8-bit premultiplied untagged RGB canvases take integer paths instead. ConvertToSRGB straightens
 * the input, tries ManagedToSRGB when a profile is attached and falls back to DeviceToRGB, and the
 * gray and CMYK converters build on it for RGB and tagged sources. Each lcms2 use creates its
 * context, profiles and transform inside the call and frees them through RAII wrappers on return.
 */
#include "ColorConversion.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>

namespace {

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}


// A pixel of any image read as straight (unpremultiplied) colour samples plus alpha (1 without alpha).
struct PixelReader {
    const RasterImage& image;
    // At most four colour samples (CMYK), which is why every caller passes a float[4].
    int colours = image.colorChannels();
    int bps = image.bytesPerSample();
    int bpp = image.bytesPerPixel();

    float read(int x, int y, float* colour) const {
        const uchar* p = image.row(y) + qsizetype(x) * bpp;
        // Alpha sits after the colour samples; without alpha every pixel reads as fully covered.
        const float a = image.alpha == AlphaMode::None ? 1.0f : ReadSample(p + colours * bps, image.sampleType);
        const bool premultiplied = image.alpha == AlphaMode::Premultiplied;
        for (int c = 0; c < colours; ++c) {
            const float v = ReadSample(p + c * bps, image.sampleType);
            // Premultiplied samples are divided by coverage: 0.25 at alpha 0.5 reads back as 0.5;
            // zero coverage gives 0 instead of a division by zero.
            colour[c] = premultiplied ? (a > 0.0f ? v / a : 0.0f) : v;
        }
        return a;
    }
};

bool LayoutIsSound(const RasterImage& image) {
    // Rows must hold at least width pixels and the buffer all rows, so row(y) + x * bpp stays
    // inside pixels for every x and y the loops visit.
    return !image.isNull() && image.bytesPerRow >= qsizetype(image.width) * image.bytesPerPixel() &&
           image.pixels.size() >= image.bytesPerRow * image.height;
}

// The image with the same samples and alpha made straight, converted to another sample type on request.
std::optional<RasterImage> Straightened(const RasterImage& image, SampleType type) {
    // Nothing to change: a copy comes back, profile included.
    if (image.alpha != AlphaMode::Premultiplied && image.sampleType == type) return image;
    const AlphaMode alpha = image.alpha == AlphaMode::None ? AlphaMode::None : AlphaMode::Straight;
    std::optional<RasterImage> out = RasterImage::Allocate(image.width, image.height, image.model, type, alpha);
    if (!out) return std::nullopt;
    // Only sample type and alpha change, so the profile still describes the pixels.
    out->iccProfile = image.iccProfile;
    const PixelReader reader{image};
    const int bps = out->bytesPerSample();
    float colour[4];
    for (int y = 0; y < image.height; ++y) {
        uchar* d = out->row(y);
        for (int x = 0; x < image.width; ++x) {
            const float a = reader.read(x, y, colour);
            // d moves through the colour samples and then alpha, matching the interleaved layout;
            // each row restarts at row(y), so row padding is skipped.
            for (int c = 0; c < reader.colours; ++c, d += bps) WriteSample(d, type, colour[c]);
            if (alpha != AlphaMode::None) {
                WriteSample(d, type, a);
                d += bps;
            }
        }
    }
    return out;
}

// A private lcms2 context that stays silent and frees itself.
class LcmsContext {
public:
    LcmsContext() : m_context(cmsCreateContext(nullptr, nullptr)) {
        // Failures show up as null handles from the calls, so the log handler discards messages.
        if (m_context) cmsSetLogErrorHandlerTHR(m_context, [](cmsContext, cmsUInt32Number, const char*) {});
    }
    ~LcmsContext() {
        if (m_context) cmsDeleteContext(m_context);
    }
    LcmsContext(const LcmsContext&) = delete;
    LcmsContext& operator=(const LcmsContext&) = delete;
    cmsContext get() const { return m_context; }

private:
    cmsContext m_context;
};

// An lcms2 profile or transform that Release frees when it goes.
template <typename Handle, auto Release>
struct LcmsHandle {
    Handle handle = nullptr;
    explicit LcmsHandle(Handle h) : handle(h) {}
    ~LcmsHandle() {
        // Null handles from failed lcms2 calls are skipped, so a wrapper can safely hold a failed
        // result.
        if (handle) Release(handle);
    }
    LcmsHandle(const LcmsHandle&) = delete;
    LcmsHandle& operator=(const LcmsHandle&) = delete;
};
using Profile = LcmsHandle<cmsHPROFILE, cmsCloseProfile>;
using Transform = LcmsHandle<cmsHTRANSFORM, cmsDeleteTransform>;

cmsUInt32Number SampleFormat(SampleType type) {
    switch (type) {
    case SampleType::UInt8: return BYTES_SH(1);
    case SampleType::UInt16: return BYTES_SH(2);
    // Float samples need FLOAT_SH besides four bytes; with BYTES_SH(4) alone lcms2 reads 4-byte
    // integers.
    case SampleType::Float32: return FLOAT_SH(1) | BYTES_SH(4);
    }
    return 0;
}

cmsUInt32Number PixelFormat(PixelModel model, SampleType type, bool alpha) {
    const cmsUInt32Number space = model == PixelModel::Gray  ? COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1)
                                  : model == PixelModel::RGB ? COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3)
                                                             : COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4);
    // EXTRA_SH(1) describes alpha as one extra channel after the colour channels.
    return space | SampleFormat(type) | (alpha ? EXTRA_SH(1) : 0);
}

cmsColorSpaceSignature ProfileSpace(PixelModel model) {
    // ManagedToSRGB refuses a profile whose colour space differs from this signature for the pixel
    // model.
    return model == PixelModel::Gray ? cmsSigGrayData : model == PixelModel::RGB ? cmsSigRgbData : cmsSigCmykData;
}

// Runs a transform over a whole image into a new RGB image of the given sample type.
std::optional<RasterImage> TransformInto(cmsHTRANSFORM transform, int width, int height, const uchar* in,
                                         qsizetype inBytesPerRow, SampleType outType, bool alpha) {
    std::optional<RasterImage> out = RasterImage::Allocate(width, height, PixelModel::RGB, outType,
                                                           alpha ? AlphaMode::Straight : AlphaMode::None);
    if (!out) return std::nullopt;
    // Input rows step by the caller's stride, output rows by the allocated one; the plane strides
    // are 0 because samples are interleaved.
    cmsDoTransformLineStride(transform, in, out->pixels.data(), cmsUInt32Number(width), cmsUInt32Number(height),
                             cmsUInt32Number(inBytesPerRow), cmsUInt32Number(out->bytesPerRow), 0, 0);
    return out;
}

// A straight-alpha image with a profile to sRGB; nullopt when the profile cannot serve these pixels.
std::optional<RasterImage> ManagedToSRGB(const RasterImage& image) {
    LcmsContext context;
    if (!context.get()) return std::nullopt;
    Profile source(cmsOpenProfileFromMemTHR(context.get(), image.iccProfile.constData(),
                                            cmsUInt32Number(image.iccProfile.size())));
    // A profile that cannot be read or is for another colour space gives nullopt, and
    // ConvertToSRGB then treats the pixels as untagged.
    if (!source.handle || cmsGetColorSpace(source.handle) != ProfileSpace(image.model)) return std::nullopt;
    Profile srgb(cmsCreate_sRGBProfileTHR(context.get()));
    if (!srgb.handle) return std::nullopt;
    const bool alpha = image.alpha != AlphaMode::None;
    // cmsFLAGS_COPY_ALPHA carries the alpha samples across to the output unchanged.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (alpha ? cmsFLAGS_COPY_ALPHA : 0);
    Transform transform(cmsCreateTransformTHR(context.get(), source.handle,
                                              PixelFormat(image.model, image.sampleType, alpha), srgb.handle,
                                              PixelFormat(PixelModel::RGB, image.sampleType, alpha),
                                              INTENT_PERCEPTUAL, flags));
    if (!transform.handle) return std::nullopt;
    // Input and output share the sample type; the transform converts colour samples independently
    // of alpha, so the caller straightens alpha first.
    return TransformInto(transform.handle, image.width, image.height, image.row(0), image.bytesPerRow,
                         image.sampleType, alpha);
}

// Untagged pixels to RGB with the device formulas (straight alpha in and out).
std::optional<RasterImage> DeviceToRGB(const RasterImage& image) {
    // An RGB image comes back as a copy with its profile; ConvertToSRGB clears that afterwards.
    if (image.model == PixelModel::RGB) return image;
    std::optional<RasterImage> out =
        RasterImage::Allocate(image.width, image.height, PixelModel::RGB, image.sampleType, image.alpha);
    if (!out) return std::nullopt;
    const PixelReader reader{image};
    const int bps = out->bytesPerSample();
    const SampleType type = out->sampleType;
    float colour[4];
    for (int y = 0; y < image.height; ++y) {
        uchar* d = out->row(y);
        for (int x = 0; x < image.width; ++x) {
            const float a = reader.read(x, y, colour);
            float rgb[3];
            if (image.model == PixelModel::Gray) {
                rgb[0] = rgb[1] = rgb[2] = colour[0];
            } else {
                // Untagged CMYK takes the device inverse: c = 0, m = 0, y = 1, k = 0 gives yellow
                // (1, 1, 0).
                const RGBValue v = RGBFromDeviceCMYK(colour[0], colour[1], colour[2], colour[3]);
                rgb[0] = float(v.r), rgb[1] = float(v.g), rgb[2] = float(v.b);
            }
            for (int c = 0; c < 3; ++c, d += bps) WriteSample(d, type, rgb[c]);
            if (image.alpha != AlphaMode::None) {
                WriteSample(d, type, a);
                d += bps;
            }
        }
    }
    return out;
}

// A drawn canvas: untagged 8-bit RGB with premultiplied alpha, the common input of the device conversions.
bool IsDrawnCanvas(const RasterImage& image) {
    // Only these images take the integer canvas paths of the gray and CMYK converters.
    return image.model == PixelModel::RGB && image.sampleType == SampleType::UInt8 &&
           image.alpha == AlphaMode::Premultiplied && image.iccProfile.isEmpty();
}

// One byte from a value 0..1, rounded as WriteSample rounds.
uchar Byte(double value) {
    // Adding 0.5 before truncation rounds: 0.5 * 255 + 0.5 = 128.
    return uchar(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5);
}

// Device grey of a drawn canvas onto white. Luma is linear, so on premultiplied samples it is the luma of
// the colour times the coverage, and white adds what the coverage leaves.
RasterImage CanvasToDeviceGray(const RasterImage& image, RasterImage out) {
    for (int y = 0; y < image.height; ++y) {
        const uchar* s = image.row(y);
        uchar* d = out.row(y);
        // Weights in thousandths: the sum is the grey value exactly, rounded to the nearest level.
        for (int x = 0; x < image.width; ++x, s += 4)
            d[x] = uchar(std::min(255, (299 * s[0] + 587 * s[1] + 114 * s[2] + 1000 * (255 - s[3]) + 500) / 1000));
    }
    return out;
}

// Device CMYK of a drawn canvas flattened onto white.
RasterImage CanvasToDeviceCMYK(const RasterImage& image, RasterImage out) {
    for (int y = 0; y < image.height; ++y) {
        const uchar* s = image.row(y);
        uchar* d = out.row(y);
        for (int x = 0; x < image.width; ++x, s += 4, d += 4) {
            // The uncovered share is added as white, so a transparent pixel becomes (1, 1, 1) and
            // thus no ink.
            const int white = 255 - s[3];
            const DeviceCMYKValue cmyk = DeviceCMYKFromRGB((s[0] + white) / 255.0, (s[1] + white) / 255.0,
                                                           (s[2] + white) / 255.0);
            d[0] = Byte(cmyk.c);
            d[1] = Byte(cmyk.m);
            d[2] = Byte(cmyk.y);
            d[3] = Byte(cmyk.k);
        }
    }
    return out;
}

std::optional<cmsCIExyY> WhitePoint(const std::optional<std::array<double, 3>>& xyz) {
    if (!xyz) return std::nullopt;
    const cmsCIEXYZ white{(*xyz)[0], (*xyz)[1], (*xyz)[2]};
    // A white with any component zero, negative or NaN is rejected, and the Lab profile then takes
    // its default white.
    if (!(white.X > 0.0 && white.Y > 0.0 && white.Z > 0.0)) return std::nullopt;
    cmsCIExyY result;
    cmsXYZ2xyY(&result, &white);
    return result;
}

}  // namespace

DeviceCMYKValue DeviceCMYKFromRGB(double r, double g, double b) {
    r = Clamp01(r), g = Clamp01(g), b = Clamp01(b);
    const double k = 1.0 - std::max({r, g, b});
    // With r = g = b = 0 the divisor 1 - k is zero, so black is returned as black ink only.
    if (k >= 1.0) return {0.0, 0.0, 0.0, 1.0};
    return {(1.0 - r - k) / (1.0 - k), (1.0 - g - k) / (1.0 - k), (1.0 - b - k) / (1.0 - k), k};
}

double DeviceGrayFromRGB(double r, double g, double b) {
    // The weights sum to 1, and the outer clamp keeps rounding of the sum within 0..1.
    return Clamp01(0.299 * Clamp01(r) + 0.587 * Clamp01(g) + 0.114 * Clamp01(b));
}

DeviceCMYKValue DeviceCMYKFromGray(double gray) {
    return {0.0, 0.0, 0.0, 1.0 - Clamp01(gray)};
}

RGBValue RGBFromDeviceCMYK(double c, double m, double y, double k) {
    const double white = 1.0 - Clamp01(k);
    // Example: k = 0.25 and c = 0.5 give red (1 - 0.5) * 0.75 = 0.375.
    return {(1.0 - Clamp01(c)) * white, (1.0 - Clamp01(m)) * white, (1.0 - Clamp01(y)) * white};
}

std::optional<RasterImage> FlattenOntoWhite(const RasterImage& image) {
    if (!LayoutIsSound(image)) return std::nullopt;
    // Without alpha the image comes back as a copy.
    if (image.alpha == AlphaMode::None) return image;
    std::optional<RasterImage> out =
        RasterImage::Allocate(image.width, image.height, image.model, image.sampleType, AlphaMode::None);
    if (!out) return std::nullopt;
    out->iccProfile = image.iccProfile;
    // CMYK is left to the general loop because its flattening scales inks instead of adding white.
    if (image.sampleType == SampleType::UInt8 && image.alpha == AlphaMode::Premultiplied &&
        image.model != PixelModel::CMYK) {
        // The common case of a drawn canvas: over white, a premultiplied sample c with coverage a is
        // c + (1 - a), exactly what the general loop below computes, without its per-sample conversions.
        const int colours = image.colorChannels();
        for (int y = 0; y < image.height; ++y) {
            const uchar* s = image.row(y);
            uchar* d = out->row(y);
            for (int x = 0; x < image.width; ++x, s += colours + 1) {
                const int white = 255 - s[colours];
                // The min keeps a sample larger than its coverage from wrapping past 255.
                for (int c = 0; c < colours; ++c) *d++ = uchar(std::min(255, s[c] + white));
            }
        }
        return out;
    }
    const PixelReader reader{image};
    const int bps = out->bytesPerSample();
    const bool ink = image.model == PixelModel::CMYK;
    float colour[4];
    for (int y = 0; y < image.height; ++y) {
        uchar* d = out->row(y);
        for (int x = 0; x < image.width; ++x) {
            const float a = reader.read(x, y, colour);
            for (int c = 0; c < reader.colours; ++c, d += bps)
                WriteSample(d, image.sampleType, ink ? colour[c] * a : colour[c] * a + (1.0f - a));
        }
    }
    return out;
}

std::optional<RasterImage> ConvertToSRGB(const RasterImage& input) {
    if (!LayoutIsSound(input)) return std::nullopt;
    const bool floatInk = input.model == PixelModel::CMYK && input.sampleType == SampleType::Float32;
    // Float CMYK is straightened into 16-bit samples before either the lcms2 or the device path;
    // other types keep theirs.
    std::optional<RasterImage> image = Straightened(input, floatInk ? SampleType::UInt16 : input.sampleType);
    if (!image) return std::nullopt;
    if (!image->iccProfile.isEmpty()) {
        // On nullopt from lcms2 the pixels fall through to the device formulas below.
        if (std::optional<RasterImage> managed = ManagedToSRGB(*image)) return managed;
    }
    std::optional<RasterImage> result = DeviceToRGB(*image);
    // The device result carries no profile, including the copied untagged RGB.
    if (result) result->iccProfile.clear();
    return result;
}

std::optional<RasterImage> ConvertToDeviceGray(const RasterImage& input, SampleType type) {
    if (!LayoutIsSound(input)) return std::nullopt;
    // The canvas path serves only 8-bit output; other requested types use the general loop.
    if (IsDrawnCanvas(input) && type == SampleType::UInt8) {
        std::optional<RasterImage> out =
            RasterImage::Allocate(input.width, input.height, PixelModel::Gray, type, AlphaMode::None);
        if (!out) return std::nullopt;
        return CanvasToDeviceGray(input, std::move(*out));
    }
    const bool plainGray = input.model == PixelModel::Gray && input.iccProfile.isEmpty();
    // Untagged grey keeps its values; tagged grey and all other models go through sRGB.
    std::optional<RasterImage> source = plainGray ? Straightened(input, input.sampleType) : ConvertToSRGB(input);
    if (!source) return std::nullopt;
    std::optional<RasterImage> out =
        RasterImage::Allocate(input.width, input.height, PixelModel::Gray, type, AlphaMode::None);
    if (!out) return std::nullopt;
    const PixelReader reader{*source};
    const int bps = out->bytesPerSample();
    float colour[4];
    for (int y = 0; y < input.height; ++y) {
        uchar* d = out->row(y);
        for (int x = 0; x < input.width; ++x) {
            const float a = reader.read(x, y, colour);
            const double value = reader.colours == 1 ? colour[0] : DeviceGrayFromRGB(colour[0], colour[1], colour[2]);
            // The output has one sample per pixel, so x * bps addresses it; value 0.2 at alpha 0.5
            // flattens onto white as 0.6.
            WriteSample(d + qsizetype(x) * bps, type, float(value * a + (1.0 - a)));
        }
    }
    return out;
}

std::optional<RasterImage> ConvertToDeviceCMYK(const RasterImage& input, bool keepAlpha, SampleType type) {
    if (!LayoutIsSound(input)) return std::nullopt;
    // The canvas path drops alpha, so it serves only 8-bit output without keepAlpha.
    if (IsDrawnCanvas(input) && type == SampleType::UInt8 && !keepAlpha) {
        std::optional<RasterImage> out =
            RasterImage::Allocate(input.width, input.height, PixelModel::CMYK, type, AlphaMode::None);
        if (!out) return std::nullopt;
        return CanvasToDeviceCMYK(input, std::move(*out));
    }
    std::optional<RasterImage> source;
    // CMYK sources keep their inks whether tagged or not; only untagged grey skips sRGB as well.
    if (input.model == PixelModel::CMYK || (input.model == PixelModel::Gray && input.iccProfile.isEmpty())) {
        source = Straightened(input, input.sampleType);
    } else {
        source = ConvertToSRGB(input);
    }
    if (!source) return std::nullopt;
    // Alpha is kept only when asked for and present in the source.
    const bool alpha = keepAlpha && input.alpha != AlphaMode::None;
    std::optional<RasterImage> out = RasterImage::Allocate(input.width, input.height, PixelModel::CMYK, type,
                                                           alpha ? AlphaMode::Straight : AlphaMode::None);
    if (!out) return std::nullopt;
    const PixelReader reader{*source};
    const int bps = out->bytesPerSample();
    const PixelModel model = source->model;
    float colour[4];
    for (int y = 0; y < input.height; ++y) {
        uchar* d = out->row(y);
        for (int x = 0; x < input.width; ++x) {
            const float a = reader.read(x, y, colour);
            DeviceCMYKValue cmyk;
            if (model == PixelModel::CMYK) {
                // Flattening onto white scales the inks towards none.
                const float f = alpha ? 1.0f : a;
                cmyk = {colour[0] * f, colour[1] * f, colour[2] * f, colour[3] * f};
            } else {
                // The loop runs only when alpha is not kept, flattening onto white before the
                // formula.
                for (int c = 0; c < reader.colours && !alpha; ++c) colour[c] = colour[c] * a + (1.0f - a);
                cmyk = model == PixelModel::Gray ? DeviceCMYKFromGray(colour[0])
                                                 : DeviceCMYKFromRGB(colour[0], colour[1], colour[2]);
            }
            const float values[5] = {float(cmyk.c), float(cmyk.m), float(cmyk.y), float(cmyk.k), a};
            // Four samples per pixel, or five with the alpha kept last.
            for (int c = 0; c < (alpha ? 5 : 4); ++c, d += bps) WriteSample(d, type, values[c]);
        }
    }
    return out;
}

// A relative colorimetric transform from Lab (whitePointXYZ, D50 when not given) to sRGB; a null handle
// when lcms2 cannot make it.
Transform LabToSRGBTransform(const LcmsContext& context, std::optional<std::array<double, 3>> whitePointXYZ,
                             cmsUInt32Number inFormat, cmsUInt32Number outFormat, cmsUInt32Number flags) {
    const std::optional<cmsCIExyY> white = WhitePoint(whitePointXYZ);
    // A null white pointer lets lcms2 build the Lab profile with its D50 white.
    Profile lab(cmsCreateLab4ProfileTHR(context.get(), white ? &*white : nullptr));
    Profile srgb(cmsCreate_sRGBProfileTHR(context.get()));
    if (!lab.handle || !srgb.handle) return Transform(nullptr);
    return Transform(cmsCreateTransformTHR(context.get(), lab.handle, inFormat, srgb.handle, outFormat,
                                           INTENT_RELATIVE_COLORIMETRIC, flags));
}

std::optional<RasterImage> ConvertLabToSRGB(int width, int height, const uchar* samples, qsizetype bytesPerRow,
                                            LabEncoding encoding, bool hasAlpha,
                                            std::optional<std::array<double, 3>> whitePointXYZ) {
    const SampleType type = encoding == LabEncoding::Lab8    ? SampleType::UInt8
                            : encoding == LabEncoding::Lab16 ? SampleType::UInt16
                                                             : SampleType::Float32;
    const int bps = type == SampleType::UInt8 ? 1 : type == SampleType::UInt16 ? 2 : 4;
    const int channels = hasAlpha ? 4 : 3;
    // Rows must hold width pixels of channels * bps bytes, and SizeIsAllowed applies the image
    // layer's limits before anything is transformed.
    if (!samples || !RasterImage::SizeIsAllowed(width, height, channels * bps) ||
        bytesPerRow < qsizetype(width) * channels * bps)
        return std::nullopt;

    LcmsContext context;
    if (!context.get()) return std::nullopt;
    const cmsUInt32Number inFormat =
        COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3) | SampleFormat(type) | (hasAlpha ? EXTRA_SH(1) : 0);
    // Unoptimised: a precalculated grid over Lab loses several levels near the edge of the sRGB gamut.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE | (hasAlpha ? cmsFLAGS_COPY_ALPHA : 0);
    const Transform transform =
        LabToSRGBTransform(context, whitePointXYZ, inFormat, PixelFormat(PixelModel::RGB, type, hasAlpha), flags);
    if (!transform.handle) return std::nullopt;
    // The output sample type matches the Lab encoding, and alpha is copied by the transform flags.
    return TransformInto(transform.handle, width, height, samples, bytesPerRow, type, hasAlpha);
}

std::optional<RGBValue> LabToSRGB(double L, double a, double b, std::optional<std::array<double, 3>> whitePointXYZ) {
    LcmsContext context;
    if (!context.get()) return std::nullopt;
    const Transform transform = LabToSRGBTransform(context, whitePointXYZ, TYPE_Lab_DBL, TYPE_RGB_DBL, cmsFLAGS_NOCACHE);
    if (!transform.handle) return std::nullopt;
    const cmsCIELab in{L, a, b};
    double out[3] = {0, 0, 0};
    // One pixel, converted by the double-precision Lab-to-RGB formats.
    cmsDoTransform(transform.handle, &in, out, 1);
    // Lab colours outside the sRGB gamut can map beyond 0..1, so each channel is clamped.
    return RGBValue{Clamp01(out[0]), Clamp01(out[1]), Clamp01(out[2])};
}
