// JPEG 2000 data to 8-bit interleaved samples over the image layer's JPEG 2000 codec.

#include "JPEG2000Decoding.h"

#include <QLatin1String>
#include <cstring>

#include "ImageSource.h"

namespace {

constexpr int kDeviceGray = 1;
constexpr int kDeviceRGB = 2;
constexpr int kDeviceCMYK = 3;

bool IsCodestream(const QByteArray& data) {
    return data.size() >= 2 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0x4F;
}

// The data colour space of an ICC profile (header bytes 16..19) is CMYK.
bool IsCMYKProfile(const QByteArray& profile) {
    return profile.size() >= 20 && std::memcmp(profile.constData() + 16, "CMYK", 4) == 0;
}

}  // namespace

int DecodeJPEG2000Data(const QByteArray& data, QByteArray* samples, int32_t* colorSpaceType,
                       uint64_t* componentCount, QByteArray* iccProfile) {
    if (data.size() < 2 || !samples || !colorSpaceType || !componentCount) return -1;
    const std::shared_ptr<ImageSource> source = ImageSource::createWithData(data);
    if (!source || source->typeIdentifier() != QLatin1String("public.jpeg-2000")) return -1;
    const std::optional<RasterImage> image = source->createImageAtIndex(0, false);
    if (!image || image->sampleType == SampleType::Float32) return -1;

    int colorSamples = image->colorChannels();
    const int channels = image->channels();
    // The layer reads four components without channel definitions as colour plus opacity; without a
    // colour space that says RGB they are the four inks of CMYK data.
    if (image->model == PixelModel::RGB && channels == 4 && (IsCodestream(data) || IsCMYKProfile(image->iccProfile)))
        colorSamples = 4;

    const qsizetype count = qsizetype(image->width) * image->height * channels;
    QByteArray out(count, Qt::Uninitialized);
    uchar* target = reinterpret_cast<uchar*>(out.data());
    const qsizetype rowSamples = qsizetype(image->width) * channels;
    for (int y = 0; y < image->height; ++y) {
        const uchar* row = image->row(y);
        if (image->sampleType == SampleType::UInt8) {
            std::memcpy(target, row, size_t(rowSamples));
        } else {
            const auto* row16 = reinterpret_cast<const quint16*>(row);
            for (qsizetype i = 0; i < rowSamples; ++i) target[i] = uchar(row16[i] >> 8);
        }
        target += rowSamples;
    }

    const bool callerHadNone = *colorSpaceType == 0;
    if (callerHadNone)
        *colorSpaceType = colorSamples == 4 ? kDeviceCMYK : colorSamples == 3 ? kDeviceRGB : kDeviceGray;
    *componentCount = uint64_t(channels);
    *samples = std::move(out);
    if (callerHadNone && iccProfile && !image->iccProfile.isEmpty()) *iccProfile = image->iccProfile;
    return 0;
}
