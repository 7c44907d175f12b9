#pragma once
// Helpers for the tests of the extra codecs (JPEG 2000, OpenEXR, camera raw, HEIF): opening bytes with one
// named codec of the registry, reading samples of decoded images, and OpenEXR and DNG fixtures
// (ExtraCodecFixtures.cpp).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ImageCodec.h"
#include "RasterImage.h"

namespace extracodec {

// Opens data with the registry's codec of that name; null with *error set when the codec refuses it.
inline std::unique_ptr<ImageDecoder> Open(const QString& codecName, const QByteArray& data,
                                          const QString& fileName = {}, QString* error = nullptr) {
    const ImageCodec* codec = ImageCodecRegistry::instance().byName(codecName);
    if (!codec) {
        ADD_FAILURE() << "no codec " << codecName.toStdString();
        return nullptr;
    }
    QString ignored;
    return codec->open(ImageBytes::fromByteArray(data, fileName), error ? error : &ignored);
}

// Opens and decodes frame 0; nullopt (and *error) when either step fails.
inline std::optional<RasterImage> Decode(const QString& codecName, const QByteArray& data, QString* error = nullptr) {
    QString ignored;
    QString* e = error ? error : &ignored;
    auto decoder = Open(codecName, data, {}, e);
    if (!decoder) return std::nullopt;
    return decoder->decodeFrame(0, e);
}

// Sample c of pixel (x, y), whatever the sample type (floats as they are).
inline double Sample(const RasterImage& image, int x, int y, int c) {
    const qsizetype i = qsizetype(x) * image.channels() + c;
    switch (image.sampleType) {
    case SampleType::UInt8: return image.row(y)[i];
    case SampleType::UInt16: return reinterpret_cast<const quint16*>(image.row(y))[i];
    case SampleType::Float32: return reinterpret_cast<const float*>(image.row(y))[i];
    }
    return 0;
}

// An uncompressed single-part scan-line OpenEXR file. channels maps a channel name to its per-pixel values (row by
// row); all channels are half floats. The data window starts at (x0, y0).
QByteArray MakeEXR(int width, int height, const std::map<std::string, std::vector<float>>& channels, int x0 = 0,
                   int y0 = 0, int declaredWidth = 0, int declaredHeight = 0);

struct DNGSpec {
    bool bayer = false;         // one CFA sample per pixel (RGGB), else three linear samples
    int orientation = 1;        // TIFF/EXIF orientation stored for the camera's rotation
    int width = 32;             // LibRaw treats anything under 22 × 22 as no raw at all
    int height = 24;
    int rowsWritten = -1;       // rows of data actually stored (-1: all)
};
// A DNG whose left half is saturated red and right half saturated green (in camera space).
QByteArray MakeDNG(const QString& path, const DNGSpec& spec);

}  // namespace extracodec
