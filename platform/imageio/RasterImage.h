#pragma once
// Decoded pixels as the image layer hands them out and takes them in.
//
// Rows are stored top row first (the first row is the top of the picture as seen), samples interleaved, the
// alpha sample (when there is one) last in each pixel. CMYK samples are ink amounts: 0 = no ink, full scale =
// full ink, whatever a file stored (Adobe's inverted CMYK JPEGs are turned around by the reader, and the
// JPEG writer stores its own convention). Float samples are nominally 0..1 and encoded like 8-bit ones,
// except where a reader sets the "Linear" property: then they are linear light and may exceed 1 (high
// dynamic range), and must be converted before drawing.
//
// A RasterImage owns its pixels (implicitly shared QByteArray: copies are cheap until written). Values of
// this type may move between threads; one thread writes at a time.

#include <QByteArray>
#include <QImage>
#include <QtGlobal>
#include <optional>
#include <cstring>
#include <algorithm>

enum class PixelModel { Gray, RGB, CMYK };
enum class SampleType { UInt8, UInt16, Float32 };  // UInt16 in native byte order
enum class AlphaMode { None, Straight, Premultiplied };

// Every buffer the layer allocates for pixels stays within these: 2^28 pixels and 2 GiB.
constexpr qint64 kMaxImagePixels = qint64(1) << 28;
constexpr qint64 kMaxImageBytes = qint64(1) << 31;

struct RasterImage {
    int width = 0;
    int height = 0;
    PixelModel model = PixelModel::RGB;
    SampleType sampleType = SampleType::UInt8;
    AlphaMode alpha = AlphaMode::None;
    qsizetype bytesPerRow = 0;
    QByteArray pixels;   // height × bytesPerRow bytes
    QByteArray iccProfile;  // empty = untagged

    bool isNull() const { return width <= 0 || height <= 0 || pixels.isEmpty(); }
    int colorChannels() const { return model == PixelModel::Gray ? 1 : model == PixelModel::RGB ? 3 : 4; }
    int channels() const { return colorChannels() + (alpha == AlphaMode::None ? 0 : 1); }
    int bytesPerSample() const {
        return sampleType == SampleType::UInt8 ? 1 : sampleType == SampleType::UInt16 ? 2 : 4;
    }
    int bytesPerPixel() const { return channels() * bytesPerSample(); }
    const uchar* row(int y) const { return reinterpret_cast<const uchar*>(pixels.constData()) + y * bytesPerRow; }
    uchar* row(int y) { return reinterpret_cast<uchar*>(pixels.data()) + y * bytesPerRow; }

    // True when a width × height image of bytesPerPixel bytes per pixel stays within the limits above
    // (and width and height are positive). Every decoder asks before allocating.
    static bool SizeIsAllowed(qint64 width, qint64 height, int bytesPerPixel);

    // A new image with tightly packed rows, its pixels allocated (zeroed); nullopt when the size is not
    // allowed or the memory cannot be had.
    static std::optional<RasterImage> Allocate(int width, int height, PixelModel model, SampleType sampleType,
                                               AlphaMode alpha);

    // A copy of height rows laid out as this type stores them (samples interleaved, 16-bit ones in native
    // order), stride bytes apart, as a library hands out decoded pixels. nullopt when the size is not
    // allowed, the memory cannot be had, rows is null or stride is shorter than a row.
    static std::optional<RasterImage> CopyOfRows(const uchar* rows, qsizetype stride, int width, int height,
                                                 PixelModel model, SampleType sampleType, AlphaMode alpha);

    // Conversions to and from QImage for drawing. toQImage: Gray 8/16 → Grayscale8/16, RGB → RGB888 /
    // RGBA8888(_Premultiplied) / RGBX64 / RGBA64(_Premultiplied) / RGBA32FPx4(_Premultiplied), CMYK 8-bit →
    // Format_CMYK8888 is not available in Qt 6.4, so CMYK converts with the naive inverse (R = (1-C)(1-K) ...)
    // to RGB; a null QImage when the pixels cannot be converted. fromQImage keeps Qt's sample depth.
    QImage toQImage() const;
    static RasterImage fromQImage(const QImage& image);
};

// One stored sample as a number (0..1 for integer samples, float samples as stored), and a number stored as a
// sample (integers clamped to 0..1 and rounded).
inline float ReadSample(const uchar* p, SampleType type) {
    switch (type) {
    case SampleType::UInt8: return *p / 255.0f;
    case SampleType::UInt16: {
        quint16 v;
        std::memcpy(&v, p, 2);
        return v / 65535.0f;
    }
    case SampleType::Float32: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
    return 0;
}

inline void WriteSample(uchar* p, SampleType type, float value) {
    switch (type) {
    case SampleType::UInt8: *p = uchar(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); break;
    case SampleType::UInt16: {
        const quint16 v = quint16(std::clamp(value, 0.0f, 1.0f) * 65535.0f + 0.5f);
        std::memcpy(p, &v, 2);
        break;
    }
    case SampleType::Float32: std::memcpy(p, &value, 4); break;
    }
}

// EXIF orientation 1..8 applied to pixels: the upright picture (sides swapped for 5..8). Other values give
// the image unchanged.
RasterImage ApplyOrientation(const RasterImage& image, int orientation);
