// The OpenEXR writer: one image as half-float RGBA (or RGB) scan lines, ZIP-compressed, through OpenEXR 3.1's
// RgbaOutputFile over an in-memory stream.
//
// OpenEXR holds linear light with premultiplied alpha. Integer and float samples are taken as sRGB-encoded
// and linearised, except float samples whose properties say "Linear" (an OpenEXR source written again),
// which go in as they are. Grey is written as equal R, G and B; CMYK goes through the naive inverse.
// Exceptions never leave this file.
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "ImageProperties.h"
#include "ImageWriters.h"

namespace imagewriters {
namespace {

// OpenEXR works on the calling thread only (its global pool is off), as its reader does.
void SwitchOffThreadPool() {
    static std::once_flag once;
    std::call_once(once, [] { Imf::setGlobalThreadCount(0); });
}

class MemoryOStream : public Imf::OStream {
public:
    explicit MemoryOStream(QByteArray* out) : Imf::OStream("memory"), m_out(out) {}
    void write(const char c[], int n) override {
        if (n < 0) throw std::runtime_error("negative write");
        const qint64 end = qint64(m_pos) + n;
        if (end > kMaxImageBytes) throw std::runtime_error("OpenEXR output too large");
        if (end > m_out->size()) m_out->resize(qsizetype(end));
        std::memcpy(m_out->data() + m_pos, c, size_t(n));
        m_pos = quint64(end);
    }
    uint64_t tellp() override { return m_pos; }
    void seekp(uint64_t pos) override { m_pos = pos; }

private:
    QByteArray* m_out;
    quint64 m_pos = 0;
};

inline float DecodeSRGB(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// One row of the image as linear premultiplied RGBA halves.
void LinearRow(const RasterImage& image, int y, bool linearInput, std::vector<Imf::Rgba>& line) {
    const uchar* row = image.row(y);
    const int bps = image.bytesPerSample();
    const int channels = image.channels();
    const int colours = image.colorChannels();
    const bool alpha = image.alpha != AlphaMode::None;
    for (int x = 0; x < image.width; ++x, row += channels * bps) {
        float c[4];
        for (int i = 0; i < colours; ++i) c[i] = ReadSample(row + i * bps, image.sampleType);
        const float a = alpha ? std::clamp(ReadSample(row + colours * bps, image.sampleType), 0.0f, 1.0f) : 1.0f;
        float rgb[3];
        if (image.model == PixelModel::Gray) {
            rgb[0] = rgb[1] = rgb[2] = c[0];
        } else if (image.model == PixelModel::RGB) {
            rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
        } else {
            for (int i = 0; i < 3; ++i) rgb[i] = (1.0f - c[i]) * (1.0f - c[3]);
        }
        // Straight colour is premultiplied; premultiplied encoded colour is made straight before linearising.
        const bool premultiplied = image.alpha == AlphaMode::Premultiplied;
        for (float& v : rgb) {
            if (linearInput) {
                v = std::isfinite(v) && v > 0 ? v : 0.0f;
                if (!premultiplied) v *= a;
            } else {
                if (premultiplied) v = a > 0 ? v / a : 0.0f;
                v = DecodeSRGB(v) * a;
            }
        }
        line[size_t(x)] = Imf::Rgba(rgb[0], rgb[1], rgb[2], a);
    }
}

}  // namespace

bool EncodeOpenEXR(const RasterImage& image, const QVariantMap& properties, QByteArray* out) {
    if (image.isNull() || !RasterImage::SizeIsAllowed(image.width, image.height, 8)) return false;
    SwitchOffThreadPool();
    const bool linearInput =
        image.sampleType == SampleType::Float32 && properties.value(ImageProperty::Linear).toBool();
    const bool alpha = image.alpha != AlphaMode::None;
    QByteArray bytes;
    try {
        MemoryOStream stream(&bytes);
        Imf::Header header(image.width, image.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::RgbaOutputFile file(stream, header, alpha ? Imf::WRITE_RGBA : Imf::WRITE_RGB, 0);
        std::vector<Imf::Rgba> line(size_t(image.width));
        for (int y = 0; y < image.height; ++y) {
            LinearRow(image, y, linearInput, line);
            // One scan line at a time: the frame buffer's origin is moved so that row y lands in line.
            file.setFrameBuffer(line.data() - qint64(y) * image.width, 1, size_t(image.width));
            file.writePixels(1);
        }
    } catch (const std::exception&) {
        return false;
    }
    *out = bytes;
    return !out->isEmpty();
}

}  // namespace imagewriters
