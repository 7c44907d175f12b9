/*
 * Implements the shared helpers. ReadExif and ExifForWriting pass EXIF bytes to and from ExifBlock
 * with the "Exif" header stripped. The Property* functions turn property-map values into values a
 * writer can embed, each falling back to a fixed default. StraightIntegerImage returns the input
 * as it is when no conversion is needed. Otherwise it turns every sample into a 0..1 float,
 * divides out premultiplied alpha, can map CMYK to RGB, and requantizes into a new image.
 */
#include "LibraryCodecSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ExifBlock.h"
#include "ImageProperties.h"

namespace librarycodecs {

ExifInfo ReadExif(const QByteArray& chunk) {
    ExifInfo info;
    const QByteArray blob = ExifBlock::StripExifHeader(chunk);
    const auto summary = ExifBlock::Read(blob);
    // When ExifBlock cannot parse the stripped bytes, the blob stays empty and the orientation
    // stays 0, so callers can test blob.isEmpty() to tell whether the bytes were EXIF.
    if (!summary) return info;
    info.blob = blob;
    info.orientation = summary->orientation;
    return info;
}

QByteArray ExifForWriting(const QVariantMap& properties) {
    const int orientation = PropertyOrientation(properties);
    const QByteArray given = ExifBlock::StripExifHeader(properties.value(ImageProperty::ExifData).toByteArray());
    // With no EXIF in the map and the default orientation 1 there is nothing to embed; in every
    // other case the given blob, which may be empty, goes to ExifBlock::ForWriting together with
    // the orientation to set.
    if (given.isEmpty() && orientation == 1) return {};
    ExifBlock::Update update;
    update.orientation = orientation;
    return ExifBlock::ForWriting(given, update);
}

double PropertyDPI(const QVariantMap& properties, const QString& key) {
    bool ok = false;
    const double dpi = properties.value(key).toDouble(&ok);
    // NaN and infinity fail std::isfinite, and zero, negative or unconvertible values fail the
    // other tests, so "-300", 0 or a missing key all give 72.
    return ok && dpi > 0 && std::isfinite(dpi) ? dpi : 72.0;
}

int PropertyOrientation(const QVariantMap& properties) {
    bool ok = false;
    const int orientation = properties.value(ImageProperty::Orientation).toInt(&ok);
    // Values outside the eight EXIF orientations, such as 0, 9 or a non-numeric string, give 1.
    return ok && orientation >= 1 && orientation <= 8 ? orientation : 1;
}

QByteArray PropertyICCProfile(const QVariantMap& properties, const RasterImage& image) {
    const QByteArray profile = properties.value(ImageProperty::ICCProfile).toByteArray();
    return profile.isEmpty() ? image.iccProfile : profile;
}

std::optional<RasterImage> StraightIntegerImage(const RasterImage& image, bool rgbFromCMYK) {
    const bool toRGB = rgbFromCMYK && image.model == PixelModel::CMYK;
    // Integer samples, with no alpha or straight alpha and no CMYK conversion, need no rewrite, so
    // the image is returned as a copy of the input.
    if (!toRGB && image.sampleType != SampleType::Float32 && image.alpha != AlphaMode::Premultiplied)
        return image;
    const PixelModel model = toRGB ? PixelModel::RGB : image.model;
    // UInt8 stays 8-bit, and both UInt16 and Float32 become 16-bit.
    const SampleType type = image.sampleType == SampleType::UInt8 ? SampleType::UInt8 : SampleType::UInt16;
    const AlphaMode alpha = image.alpha == AlphaMode::None ? AlphaMode::None : AlphaMode::Straight;
    auto out = RasterImage::Allocate(image.width, image.height, model, type, alpha);
    if (!out) return std::nullopt;
    // The source profile describes CMYK and would not match the RGB output, so it is dropped.
    out->iccProfile = toRGB ? QByteArray() : image.iccProfile;
    const int inChannels = image.channels();
    const int colors = image.colorChannels();
    const int outChannels = out->channels();
    const double scale = type == SampleType::UInt8 ? 255.0 : 65535.0;
    std::vector<float> px(inChannels);
    for (int y = 0; y < image.height; ++y) {
        const uchar* src = image.row(y);
        uchar* dst = out->row(y);
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < inChannels; ++c) {
                const qsizetype i = qsizetype(x) * inChannels + c;
                switch (image.sampleType) {
                case SampleType::UInt8: px[c] = src[i] / 255.0f; break;
                case SampleType::UInt16: px[c] = reinterpret_cast<const quint16*>(src)[i] / 65535.0f; break;
                case SampleType::Float32: px[c] = std::clamp(reinterpret_cast<const float*>(src)[i], 0.0f, 1.0f); break;
                }
            }
            if (image.alpha == AlphaMode::Premultiplied) {
                const float a = px[colors];
                // Example: a premultiplied 8-bit sample of 64 with alpha 128 gives 0.251 / 0.502 ≈
                // 0.5, which becomes 128 after scaling. Zero alpha gives color 0, and min keeps
                // rounding noise from going above 1.
                for (int c = 0; c < colors; ++c) px[c] = a > 0 ? std::min(px[c] / a, 1.0f) : 0.0f;
            }
            if (toRGB) {
                const float k = px[3];
                // CMYK samples are C, M, Y, K, then alpha at index 4; RGB has only three colors,
                // so alpha moves to index 3. Example: C = 0.2 and K = 0.5 give R = 0.8 × 0.5 =
                // 0.4.
                const float a = image.alpha == AlphaMode::None ? 0.0f : px[4];
                for (int c = 0; c < 3; ++c) px[c] = (1 - px[c]) * (1 - k);
                px[3] = a;
            }
            for (int c = 0; c < outChannels; ++c) {
                // Rounds to the nearest level, e.g. 0.5 × 65535 = 32767.5 becomes 32768. Inputs
                // are already in 0..1, so v fits the target type.
                const double v = std::round(px[c] * scale);
                const qsizetype i = qsizetype(x) * outChannels + c;
                if (type == SampleType::UInt8) dst[i] = uchar(v);
                else reinterpret_cast<quint16*>(dst)[i] = quint16(v);
            }
        }
    }
    return out;
}

}  // namespace librarycodecs
