// Pixel assembly for PDF images (see PDFImagePixels.h).

#include "PDFImagePixels.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ColorConversion.h"

namespace {

// Converts a CIE XYZ triple to the xyY form lcms2 takes and keeps Y as given. For example, X
// 0.9505, Y 1 and Z 1.089 sum to 3.0395 and give x ≈ 0.3127 and y ≈ 0.329. A zero, negative or
// non-finite sum cannot be divided by, so the fixed white point is returned instead.
cmsCIExyY ToxyY(double X, double Y, double Z) {
    const double sum = X + Y + Z;
    if (sum <= 0.0 || !std::isfinite(sum)) return {0.3457, 0.3585, 1.0};  // D50
    return {X / sum, Y / sum, Y};
}

// 16-bit samples narrowed to their high bytes.
QByteArray Narrow(const RasterImage& image, RasterImage& out) {
    // Copying the whole image keeps width, height, model, alpha and profile. Only the sample type,
    // the row stride and the pixel bytes change, and the caller stores the returned bytes into
    // out.pixels.
    out = image;
    out.sampleType = SampleType::UInt8;
    out.bytesPerRow = qsizetype(image.width) * image.channels();
    QByteArray bytes(out.bytesPerRow * image.height, Qt::Uninitialized);
    for (int y = 0; y < image.height; ++y) {
        const auto* src = reinterpret_cast<const quint16*>(image.row(y));
        auto* dst = reinterpret_cast<uchar*>(bytes.data()) + y * out.bytesPerRow;
        // out.bytesPerRow equals the number of samples in a row, so it counts 16-bit source
        // samples here. Each sample keeps its high byte, so 0xABCD becomes 0xAB. The source is
        // read through row(y), so its stride may differ from the packed output.
        for (qsizetype i = 0; i < out.bytesPerRow; ++i) dst[i] = uchar(src[i] >> 8);
    }
    return bytes;
}

}  // namespace

QByteArray CalibratedProfile(const PDFColorSpace& space) {
    // Every tone curve and profile below is created in this context, which is deleted only after
    // the profile has been closed.
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (!context) return {};
    const cmsCIExyY white = ToxyY(space.whitePoint[0], space.whitePoint[1], space.whitePoint[2]);
    cmsHPROFILE profile = nullptr;
    if (space.family == PDFColorSpace::Family::CalGray) {
        // A gamma of zero or below is read as 1.0, which is a linear curve.
        cmsToneCurve* curve = cmsBuildGamma(context, space.gamma[0] > 0 ? space.gamma[0] : 1.0);
        if (curve) {
            profile = cmsCreateGrayProfileTHR(context, &white, curve);
            cmsFreeToneCurve(curve);
        }
    } else if (space.family == PDFColorSpace::Family::CalRGB) {
        const auto& m = space.matrix;  // rows: X Y Z of the red, green and blue primaries
        const cmsCIExyYTRIPLE primaries{ToxyY(m[0], m[1], m[2]), ToxyY(m[3], m[4], m[5]), ToxyY(m[6], m[7], m[8])};
        cmsToneCurve* curves[3] = {};
        for (int i = 0; i < 3; ++i) curves[i] = cmsBuildGamma(context, space.gamma[size_t(i)] > 0 ? space.gamma[size_t(i)] : 1.0);
        // A profile is built only when all three curves exist. Otherwise profile stays null and
        // the result is empty.
        if (curves[0] && curves[1] && curves[2]) profile = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
        // lcms2 copies the curves into the profile, so they are freed whether or not a profile was
        // built.
        for (cmsToneCurve* curve : curves)
            if (curve) cmsFreeToneCurve(curve);
    }
    QByteArray bytes;
    if (profile) {
        cmsUInt32Number size = 0;
        // The first call, with a null buffer, only reports the size, and the second writes into a
        // buffer of that size. A failed write leaves an empty result, as a refused profile does.
        if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
            bytes.resize(qsizetype(size));
            if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
        }
        cmsCloseProfile(profile);
    }
    cmsDeleteContext(context);
    return bytes;
}

std::optional<RasterImage> ImageInColorSpace(const PDFColorSpace& space, int width, int height,
                                             const QByteArray& samples, bool sixteenBit) {
    const int c = space.componentCount;
    const int bytesPerSample = sixteenBit ? 2 : 1;
    // Indexed spaces are refused, as are component counts other than 1, 3 or 4. So is a sample
    // buffer whose length is not exactly width × height × components × bytes per sample; for
    // example, 10 × 2 RGB at 16 bits needs 120 bytes.
    if (space.family == PDFColorSpace::Family::Indexed || (c != 1 && c != 3 && c != 4) ||
        samples.size() != qsizetype(width) * height * c * bytesPerSample)
        return std::nullopt;
    RasterImage image;
    image.width = width;
    image.height = height;
    image.model = c == 1 ? PixelModel::Gray : c == 3 ? PixelModel::RGB : PixelModel::CMYK;
    image.sampleType = sixteenBit ? SampleType::UInt16 : SampleType::UInt8;
    image.bytesPerRow = qsizetype(width) * c * bytesPerSample;
    // Rows are packed with no padding, which matches the size check above.
    image.pixels = samples;

    switch (space.family) {
    case PDFColorSpace::Family::ICCBased: image.iccProfile = space.iccProfile; return image;
    case PDFColorSpace::Family::CalGray:
    case PDFColorSpace::Family::CalRGB: {
        image.iccProfile = CalibratedProfile(space);
        if (image.iccProfile.isEmpty()) return image;  // parameters lcms2 refuses: the device reading
        return ConvertToSRGB(image);
    }
    case PDFColorSpace::Family::Lab: {
        // The samples span L 0..100 and the a*/b* ranges; lcms2's 16-bit Lab encoding is L × 655.35 and
        // (a + 128) × 257.
        std::vector<quint16> lab(size_t(width) * size_t(height) * 3);
        // full is the largest sample value, and it maps to the high end of the component's range.
        const double full = sixteenBit ? 65535.0 : 255.0;
        for (size_t i = 0; i < lab.size(); ++i) {
            double s = 0;
            if (sixteenBit) {
                quint16 v;
                std::memcpy(&v, samples.constData() + i * 2, 2);
                s = v;
            } else {
                s = uint8_t(samples[qsizetype(i)]);
            }
            // Samples are interleaved L, a*, b*, so i % 3 picks the component and its range.
            const int k = int(i % 3);
            const auto [low, high] = space.componentRange(k);
            // For example, an 8-bit L sample of 128 over 0..100 gives about 50.2, which encodes to
            // 32896. An a* sample of 0 over −100..100 gives −100, which encodes to 28 × 257 =
            // 7196. The clamp catches ranges wider than lcms2's encoding.
            const double value = low + s * (high - low) / full;
            const double encoded = k == 0 ? value * 655.35 : (value + 128.0) * 257.0;
            lab[i] = quint16(std::clamp(std::lround(encoded), 0L, 65535L));
        }
        const std::array<double, 3> white{space.whitePoint[0], space.whitePoint[1], space.whitePoint[2]};
        std::optional<RasterImage> rgb = ConvertLabToSRGB(width, height, reinterpret_cast<const uchar*>(lab.data()),
                                                          qsizetype(width) * 6, LabEncoding::Lab16, false, white);
        // The conversion yields 16-bit samples, which is how Narrow reads them. Only 8-bit input
        // is narrowed back, so the output depth follows the input depth.
        if (!rgb || sixteenBit) return rgb;
        RasterImage narrowed;
        // Narrow fills narrowed's fields from rgb and returns the 8-bit pixel bytes.
        narrowed.pixels = Narrow(*rgb, narrowed);
        return narrowed;
    }
    // Device spaces are returned with their samples as given and no profile.
    default: return image;
    }
}

std::optional<RasterImage> AttachAlpha(const RasterImage& image, const QByteArray& alpha) {
    // Refused when the image already has alpha or when the plane is not exactly one byte per
    // pixel.
    if (image.alpha != AlphaMode::None || alpha.size() != qsizetype(image.width) * image.height) return std::nullopt;
    std::optional<RasterImage> out =
        RasterImage::Allocate(image.width, image.height, image.model, image.sampleType, AlphaMode::Straight);
    if (!out) return std::nullopt;
    out->iccProfile = image.iccProfile;
    const int c = image.colorChannels();
    const int b = image.bytesPerSample();
    for (int y = 0; y < image.height; ++y) {
        const uchar* src = image.row(y);
        uchar* dst = out->row(y);
        for (int x = 0; x < image.width; ++x) {
            // Colour channels are copied in native byte order. Each output pixel is one sample
            // wider than the input pixel.
            std::memcpy(dst, src, size_t(c * b));
            const uint8_t a = uint8_t(alpha[qsizetype(y) * image.width + x]);
            if (b == 2) {
                // Multiplying by 257 maps 255 to 65535 and 128 to 32896, so full opacity stays
                // full.
                const quint16 wide = quint16(a * 257);
                std::memcpy(dst + c * 2, &wide, 2);
            } else {
                dst[c] = a;
            }
            src += c * b;
            dst += (c + 1) * b;
        }
    }
    return out;
}

QByteArray ScalePlane(const QByteArray& plane, int width, int height, int targetWidth, int targetHeight) {
    // Equal sizes return the input plane as it is.
    if (width == targetWidth && height == targetHeight) return plane;
    QByteArray out(qsizetype(targetWidth) * targetHeight, Qt::Uninitialized);
    for (int y = 0; y < targetHeight; ++y) {
        // The source row is floor(y × height / targetHeight), computed in 64 bits so the product
        // cannot overflow int. For example, height 4 scaled to 2 picks rows 0 and 2, and columns
        // follow the same rule.
        const int sy = int(qint64(y) * height / targetHeight);
        for (int x = 0; x < targetWidth; ++x) {
            const int sx = int(qint64(x) * width / targetWidth);
            out[qsizetype(y) * targetWidth + x] = plane[qsizetype(sy) * width + sx];
        }
    }
    return out;
}
