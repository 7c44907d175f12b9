// The one-image encoder the extra writers share, the conversion to straight 8-bit RGBA, and the table that
// attaches each writer to its registry entry.
#include "ImageWriters.h"

namespace imagewriters {
namespace {

// Holds the one image added until finalize, then runs the encode function on it with the
// properties given alongside.
class SingleImageEncoder : public ImageEncoder {
public:
    explicit SingleImageEncoder(EncodeFunction encode) : m_encode(std::move(encode)) {}
    bool addImage(const RasterImage& image, const QVariantMap& properties) override {
        // Refuses a null image and any second image; the first one stays.
        if (m_image || image.isNull()) return false;
        m_image = image;
        m_properties = properties;
        return true;
    }
    bool finalize(QByteArray* out) override {
        if (!m_image || !out) return false;
        QByteArray bytes;
        // An encode that reports success but writes nothing counts as failure; *out is replaced
        // only on success.
        if (!m_encode(*m_image, m_properties, &bytes) || bytes.isEmpty()) return false;
        *out = bytes;
        return true;
    }

private:
    EncodeFunction m_encode;
    std::optional<RasterImage> m_image;
    QVariantMap m_properties;
};

}  // namespace

std::unique_ptr<ImageEncoder> MakeSingleImageEncoder(EncodeFunction encode) {
    return std::make_unique<SingleImageEncoder>(std::move(encode));
}

QImage StraightRGBA8(const RasterImage& image) {
    // The size is checked for 4 bytes per pixel, the output layout, before anything is converted.
    if (image.isNull() || !RasterImage::SizeIsAllowed(image.width, image.height, 4)) return {};
    const QImage source = image.toQImage();
    if (source.isNull()) return {};
    return source.convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace imagewriters

void AttachImageWriters(std::vector<ImageCodec>& codecs) {
    using namespace imagewriters;
    const std::vector<std::pair<QString, EncodeFunction>> writers = {
        {QStringLiteral("sgi"), EncodeSGI}, {QStringLiteral("tga"), EncodeTGA},
        {QStringLiteral("bmp"), EncodeBMP}, {QStringLiteral("ico"), EncodeICO},
        {QStringLiteral("gif"), EncodeGIF}, {QStringLiteral("jpeg2000"), EncodeJPEG2000},
        {QStringLiteral("psd"), EncodePSD}, {QStringLiteral("openexr"), EncodeOpenEXR},
        {QStringLiteral("icns"), EncodeICNS},
    };
    // Names are compared exactly, so only entries named as in the table gain a writer; an entry
    // that already has an encoder is skipped.
    for (ImageCodec& codec : codecs) {
        if (codec.createEncoder) continue;
        for (const auto& [name, encode] : writers) {
            if (codec.name != name) continue;
            // The function is captured by copy, so the factory stays valid after the local table
            // is gone.
            codec.createEncoder = [encode = encode]() { return MakeSingleImageEncoder(encode); };
        }
    }
}
