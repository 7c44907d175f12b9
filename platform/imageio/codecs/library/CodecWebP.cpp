// WebP through libwebp: still images (lossy, lossless, with or without alpha) and the first frame of an
// animation (libwebpdemux's animation decoder composes it on the canvas), 72 dpi, with the ICCP, EXIF
// (orientation) and XMP chunks of extended files. WebP images are at most 16383 pixels on a side.
// libwebp keeps no global decoding state and decodes on the calling thread (use_threads stays 0).
#include "CodecWebP.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "ICCProfileInfo.h"
#include "ImageProperties.h"
#include "LibraryCodecSupport.h"

namespace {

// OpenWebP checks this together with RasterImage::SizeIsAllowed, so an oversized canvas is refused
// before any pixel buffer is allocated.
constexpr int kMaxWebPSide = 16383;

// A unique_ptr deleter, so OpenWebP frees the demuxer on every return path, early failures
// included.
struct DemuxCloser {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// The same for the animation decoder, which decodeFirstAnimationFrame leaves through several early
// returns.
struct AnimDecoderCloser {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Copies the first chunk with this four-character code (libwebpdemux numbers chunks from 1) and
// copies the bytes out before the iterator is released. It returns an empty array when the chunk
// is missing. The code must be exactly four bytes, e.g. "XMP " with its trailing space.
QByteArray Chunk(WebPDemuxer* demux, const char fourcc[4]) {
    WebPChunkIterator iterator;
    if (!WebPDemuxGetChunk(demux, fourcc, 1, &iterator)) return {};
    QByteArray bytes(reinterpret_cast<const char*>(iterator.chunk.bytes), qsizetype(iterator.chunk.size));
    WebPDemuxReleaseChunkIterator(&iterator);
    return bytes;
}

// Decodes the one frame OpenWebP described. It holds the shared encoded bytes so they outlive
// OpenWebP, and m_animated chooses between the animation and still paths.
class WebPDecoder final : public SingleFrameDecoder {
public:
    WebPDecoder(std::shared_ptr<const ImageBytes> bytes, bool animated, ImageFrameInfo info)
        : SingleFrameDecoder(std::move(info)), m_bytes(std::move(bytes)), m_animated(animated) {}

protected:
    std::optional<RasterImage> decodeOnlyFrame(QString* error) override {
        auto fail = [&](const QString& why) -> std::optional<RasterImage> {
            if (error) *error = why;
            return std::nullopt;
        };
        // The image size and alpha come from the header info worked out at open time. Alpha
        // decides between the RGB and RGBA calls in decodeStill, and the animation path needs the
        // four channels it gives.
        auto image = RasterImage::Allocate(m_info.width, m_info.height, PixelModel::RGB, SampleType::UInt8,
                                           m_info.hasAlpha ? AlphaMode::Straight : AlphaMode::None);
        if (!image) return fail(QStringLiteral("the WebP image is too large"));
        const bool ok = m_animated ? decodeFirstAnimationFrame(*image) : decodeStill(*image);
        if (!ok) return fail(QStringLiteral("the WebP image data are damaged or truncated"));
        // The profile is the one parsed from the ICCP chunk at open time; the pixel data are not
        // searched again.
        image->iccProfile = m_info.properties.value(ImageProperty::ICCProfile).toByteArray();
        return image;
    }

private:
    // libwebp writes straight into the image, given bytesPerRow × height bytes from row 0 with
    // bytesPerRow as the stride. The 3-byte RGB or 4-byte RGBA call is chosen to match the image's
    // channels. A null return means the data did not decode or did not fit.
    bool decodeStill(RasterImage& image) const {
        uint8_t* out = image.row(0);
        const size_t size = size_t(image.bytesPerRow) * size_t(image.height);
        const int stride = int(image.bytesPerRow);
        return image.alpha == AlphaMode::None
                   ? WebPDecodeRGBInto(m_bytes->data, size_t(m_bytes->size), out, size, stride) != nullptr
                   : WebPDecodeRGBAInto(m_bytes->data, size_t(m_bytes->size), out, size, stride) != nullptr;
    }

    // Runs the animation decoder only as far as its first frame. GetNext returns the whole
    // composed canvas as RGBA, so the canvas size must equal the image allocated from the header
    // and the image must have four channels.
    bool decodeFirstAnimationFrame(RasterImage& image) const {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return false;
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        const WebPData data{m_bytes->data, size_t(m_bytes->size)};
        std::unique_ptr<WebPAnimDecoder, AnimDecoderCloser> decoder(WebPAnimDecoderNew(&data, &options));
        WebPAnimInfo info;
        if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) || int(info.canvas_width) != image.width ||
            int(info.canvas_height) != image.height || image.channels() != 4)
            return false;
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas) return false;
        // The canvas is packed at width × 4 bytes per row (400 for 100 pixels), while image rows
        // keep their own stride, so it is copied one row at a time.
        const size_t rowBytes = size_t(image.width) * 4;
        for (int y = 0; y < image.height; ++y) std::memcpy(image.row(y), canvas + rowBytes * size_t(y), rowBytes);
        return true;
    }

    std::shared_ptr<const ImageBytes> m_bytes;
    // Set from the header's animation feature; it selects decodeFirstAnimationFrame over
    // decodeStill.
    bool m_animated;
};

// A RIFF container with "RIFF" at offset 0 and "WEBP" at offset 8, after the 4-byte size, so at
// least 12 bytes are needed.
bool SniffWebP(const uchar* head, qsizetype length) {
    return length >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0;
}

std::unique_ptr<ImageDecoder> OpenWebP(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    auto fail = [&](const QString& why) -> std::unique_ptr<ImageDecoder> {
        if (error) *error = why;
        return nullptr;
    };
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes->data, size_t(bytes->size), &features) != VP8_STATUS_OK)
        return fail(QStringLiteral("cannot read the WebP header"));
    const WebPData data{bytes->data, size_t(bytes->size)};
    // A null demuxer is an error only for animations; a still image still opens, just without
    // metadata.
    std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&data));
    ImageFrameInfo info;
    info.width = features.width;
    info.height = features.height;
    if (features.has_animation) {
        if (!demux) return fail(QStringLiteral("cannot read the WebP animation"));
        // The animation decoder yields the whole canvas, so the image takes the canvas size from
        // the demuxer.
        info.width = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
        info.height = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    }
    // Four bytes per pixel is the largest layout decoding can produce (RGBA).
    if (info.width > kMaxWebPSide || info.height > kMaxWebPSide ||
        !RasterImage::SizeIsAllowed(info.width, info.height, 4))
        return fail(QStringLiteral("the WebP image is too large (%1 × %2)").arg(info.width).arg(info.height));
    // An animation's canvas may be left uncovered by its first frame: it always has alpha.
    info.hasAlpha = features.has_alpha || features.has_animation;
    QVariantMap& p = info.properties;
    p.insert(ImageProperty::ColorModel, QStringLiteral("RGB"));
    p.insert(ImageProperty::Depth, 8);
    if (demux) {
        // The extended-format flags say which metadata chunks exist, so chunks are looked up only
        // when flagged.
        const uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
        if (flags & ICCP_FLAG) AddICCProfileProperties(p, Chunk(demux.get(), "ICCP"));
        if (flags & EXIF_FLAG) {
            const librarycodecs::ExifInfo exif = librarycodecs::ReadExif(Chunk(demux.get(), "EXIF"));
            if (!exif.blob.isEmpty()) p.insert(ImageProperty::ExifData, exif.blob);
            // An orientation of 0 means the EXIF had none, and the frame keeps its default
            // orientation.
            if (exif.orientation) info.orientation = exif.orientation;
        }
        if (flags & XMP_FLAG) {
            const QByteArray xmp = Chunk(demux.get(), "XMP ");
            if (!xmp.isEmpty()) p.insert(ImageProperty::XMPData, xmp);
        }
    }
    return std::make_unique<WebPDecoder>(std::move(bytes), features.has_animation != 0, std::move(info));
}

}  // namespace

// Only sniff and open are set, so this entry reads WebP; the TIFF entry below also sets
// createEncoder.
ImageCodec MakeWebPCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("webp");
    codec.typeIdentifier = QStringLiteral("org.webmproject.webp");
    codec.extensions = {QStringLiteral("webp")};
    codec.sniff = SniffWebP;
    codec.open = OpenWebP;
    return codec;
}
