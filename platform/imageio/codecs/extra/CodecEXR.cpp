// OpenEXR reading through OpenEXR 3.1's RgbaInputFile over an in-memory stream.
//
// What the decoder returns: 32-bit float RGB (or RGBA with premultiplied alpha, as OpenEXR stores it) in
// linear light, exactly the values of the file except that NaN, infinities and negative values become 0;
// highlights above 1.0 are kept. The frame's properties say "Linear" and "IsFloat". A caller that draws
// or writes 8/16-bit output converts with LinearFloatToSRGB16 (declared in CodecsExtra.h, defined here);
// the float pixels serve outputs that keep float samples. Luminance-only files come out as gray RGB
// (OpenEXR's RGBA interface expands them). Resolution is always 72 dpi (EXR has no such field).
//
// OpenEXR's own thread pool is switched off (global thread count 0) so decoding stays on the calling
// thread, and its header limits are set before any file is read, so that absurd declared sizes fail in
// the header instead of allocating line-offset tables. Exceptions never leave this file.

#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

#include "CodecsExtra.h"
#include "ImageProperties.h"

namespace {

const uchar kEXRMagic[4] = {0x76, 0x2F, 0x31, 0x01};
// No side of an image we accept is longer than this (2^28 pixels at most in all).
constexpr int kMaxSide = 1 << 20;

void SetUpLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Imf::setGlobalThreadCount(0);
        Imf::Header::setMaxImageSize(kMaxSide, kMaxSide);
        Imf::Header::setMaxTileSize(kMaxSide, kMaxSide);
    });
}

class MemoryIStream : public Imf::IStream {
public:
    MemoryIStream(const ImageBytes& bytes)
        : Imf::IStream(bytes.fileName.isEmpty() ? "memory" : qPrintable(bytes.fileName)),
          m_data(reinterpret_cast<const char*>(bytes.data)),
          m_size(quint64(bytes.size)) {}
    bool read(char c[], int n) override {
        if (n < 0 || m_pos > m_size || quint64(n) > m_size - m_pos)
            throw std::runtime_error("unexpected end of the OpenEXR data");
        std::memcpy(c, m_data + m_pos, size_t(n));
        m_pos += quint64(n);
        return m_pos < m_size;
    }
    uint64_t tellg() override { return m_pos; }
    void seekg(uint64_t pos) override { m_pos = pos; }

private:
    const char* m_data;
    quint64 m_size;
    quint64 m_pos = 0;
};

struct EXRShape {
    int width = 0;
    int height = 0;
    bool alpha = false;
};

// Checks the data window against our limits (the output is 16 bytes per pixel, OpenEXR's half buffer 8).
bool ReadShape(Imf::RgbaInputFile& file, EXRShape* shape, QString* error) {
    const Imath::Box2i window = file.dataWindow();
    const qint64 width = qint64(window.max.x) - window.min.x + 1;
    const qint64 height = qint64(window.max.y) - window.min.y + 1;
    if (!RasterImage::SizeIsAllowed(width, height, 16)) {
        if (error) *error = QStringLiteral("OpenEXR image too large or empty");
        return false;
    }
    shape->width = int(width);
    shape->height = int(height);
    shape->alpha = (file.channels() & Imf::WRITE_A) != 0;
    return true;
}

inline float Finite(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

class EXRDecoder : public SingleFrameDecoder {
public:
    EXRDecoder(std::shared_ptr<const ImageBytes> bytes, ImageFrameInfo info)
        : SingleFrameDecoder(std::move(info)), m_bytes(std::move(bytes)) {}

protected:
    std::optional<RasterImage> decodeOnlyFrame(QString* error) override {
        try {
            MemoryIStream stream(*m_bytes);
            Imf::RgbaInputFile file(stream, 0);
            EXRShape shape;
            if (!ReadShape(file, &shape, error)) return std::nullopt;
            auto out = RasterImage::Allocate(shape.width, shape.height, PixelModel::RGB, SampleType::Float32,
                                             shape.alpha ? AlphaMode::Premultiplied : AlphaMode::None);
            if (!out) {
                if (error) *error = QStringLiteral("OpenEXR image too large");
                return std::nullopt;
            }
            const Imath::Box2i window = file.dataWindow();
            std::vector<Imf::Rgba> line(size_t(shape.width));
            const int channels = out->channels();
            for (int y = 0; y < shape.height; ++y) {
                // One scan line at a time keeps OpenEXR's buffer to one row.
                file.setFrameBuffer(line.data() - window.min.x - qint64(window.min.y + y) * shape.width, 1,
                                    size_t(shape.width));
                file.readPixels(window.min.y + y);
                auto* row = reinterpret_cast<float*>(out->row(y));
                for (int x = 0; x < shape.width; ++x) {
                    const Imf::Rgba& p = line[size_t(x)];
                    row[x * channels + 0] = Finite(p.r);
                    row[x * channels + 1] = Finite(p.g);
                    row[x * channels + 2] = Finite(p.b);
                    if (shape.alpha) row[x * channels + 3] = std::min(Finite(p.a), 1.0f);
                }
            }
            return out;
        } catch (const std::exception& e) {
            if (error) *error = QStringLiteral("OpenEXR data cannot be decoded: %1").arg(QString::fromUtf8(e.what()));
            return std::nullopt;
        }
    }

private:
    std::shared_ptr<const ImageBytes> m_bytes;
};

std::unique_ptr<ImageDecoder> OpenEXR(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    if (!bytes || bytes->size < 4 || std::memcmp(bytes->data, kEXRMagic, 4) != 0) {
        if (error) *error = QStringLiteral("not an OpenEXR file");
        return nullptr;
    }
    SetUpLibrary();
    try {
        MemoryIStream stream(*bytes);
        Imf::RgbaInputFile file(stream, 0);
        EXRShape shape;
        if (!ReadShape(file, &shape, error)) return nullptr;
        ImageFrameInfo info;
        info.width = shape.width;
        info.height = shape.height;
        info.hasAlpha = shape.alpha;
        info.properties.insert(ImageProperty::PixelWidth, info.width);
        info.properties.insert(ImageProperty::PixelHeight, info.height);
        info.properties.insert(ImageProperty::DPIWidth, 72.0);
        info.properties.insert(ImageProperty::DPIHeight, 72.0);
        info.properties.insert(ImageProperty::HasAlpha, info.hasAlpha);
        info.properties.insert(ImageProperty::Depth, 32);
        info.properties.insert(ImageProperty::IsFloat, true);
        info.properties.insert(ImageProperty::Linear, true);
        info.properties.insert(ImageProperty::ColorModel, QStringLiteral("RGB"));
        return std::make_unique<EXRDecoder>(std::move(bytes), std::move(info));
    } catch (const std::exception& e) {
        if (error) *error = QStringLiteral("not a readable OpenEXR file: %1").arg(QString::fromUtf8(e.what()));
        return nullptr;
    }
}

inline double EncodeSRGB(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

}  // namespace

std::optional<RasterImage> LinearFloatToSRGB16(const RasterImage& image) {
    if (image.sampleType != SampleType::Float32) return image;
    const AlphaMode alpha = image.alpha == AlphaMode::None ? AlphaMode::None : AlphaMode::Straight;
    auto out = RasterImage::Allocate(image.width, image.height, image.model, SampleType::UInt16, alpha);
    if (!out) return std::nullopt;
    out->iccProfile = image.iccProfile;
    const int channels = image.channels();
    const int colors = image.colorChannels();
    for (int y = 0; y < image.height; ++y) {
        const auto* in = reinterpret_cast<const float*>(image.row(y));
        auto* o = reinterpret_cast<quint16*>(out->row(y));
        for (int x = 0; x < image.width; ++x) {
            const float* p = in + x * channels;
            double a = 1.0;
            if (alpha != AlphaMode::None) {
                a = std::isfinite(p[colors]) ? std::clamp(double(p[colors]), 0.0, 1.0) : 0.0;
                o[x * channels + colors] = quint16(std::lround(a * 65535));
            }
            const bool divide = image.alpha == AlphaMode::Premultiplied && a > 0;
            for (int c = 0; c < colors; ++c) {
                double v = std::isfinite(p[c]) ? double(p[c]) : 0.0;
                if (divide) v /= a;
                o[x * channels + c] = quint16(std::lround(EncodeSRGB(v) * 65535));
            }
        }
    }
    return out;
}

ImageCodec MakeEXRCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("openexr");
    codec.typeIdentifier = QStringLiteral("com.ilm.openexr-image");
    codec.extensions = {QStringLiteral("exr")};
    codec.sniff = [](const uchar* head, qsizetype length) {
        return length >= 4 && std::memcmp(head, kEXRMagic, 4) == 0;
    };
    codec.open = OpenEXR;
    return codec;
}
