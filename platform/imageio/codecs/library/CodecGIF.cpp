// GIF through giflib: the first frame, drawn on the logical screen (the parts of the screen the frame does
// not cover, and its transparent index, become transparent), 72 dpi. Animated GIFs give their first frame
// only; the number of frames is not counted. giflib reports errors by return value, so no jump is involved;
// each call opens its own GifFileType over the bytes.
#include "CodecGIF.h"

#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "ImageProperties.h"

namespace {

// Read cursor that giflib passes back to ReadGif as UserData; position only grows, and it never
// passes size.
struct GifInput {
    const uchar* data;
    qsizetype size;
    qsizetype position;
};

// giflib's input callback copies at most the bytes left, so a short count at the end of the data
// is how giflib notices truncation. For example, with size 100, position 95 and length 10, it
// copies 5 bytes and returns 5. A negative length is treated as 0.
int ReadGif(GifFileType* gif, GifByteType* buffer, int length) {
    auto* input = static_cast<GifInput*>(gif->UserData);
    const qsizetype n = std::min<qsizetype>(std::max(length, 0), input->size - input->position);
    if (n > 0) std::memcpy(buffer, input->data + input->position, size_t(n));
    input->position += n;
    return int(n);
}

// Deleter for GifHandle; it ignores the close error code because nothing can act on it during
// cleanup.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// The first frame's header: where it sits on the screen and its transparent index.
struct FirstFrame {
    // Logical screen size from the header; a zero side falls back to the first frame's own size.
    int screenWidth = 0;
    int screenHeight = 0;
    GifImageDesc desc{};
    // -1 means no transparent index. Otherwise it holds the value from the last graphics control
    // extension read before the image descriptor.
    int transparent = -1;
    // True when a transparent index exists or the frame leaves part of the screen uncovered.
    bool hasAlpha = false;
};

QString GifErrorText(int code) {
    const char* text = GifErrorString(code);
    return QString::fromLatin1(text ? text : "unknown GIF error");
}

// Opens the bytes and reads up to the first image descriptor (its pixels are next in the stream).
GifHandle OpenToFirstFrame(GifInput* input, FirstFrame* frame, QString* error) {
    int code = 0;
    // DGifOpen reads the screen descriptor through ReadGif, so input must outlive the returned
    // handle.
    GifHandle gif(DGifOpen(input, ReadGif, &code));
    if (!gif) {
        *error = GifErrorText(code);
        return nullptr;
    }
    // Walks the records in stream order until the first image descriptor. Any giflib error breaks
    // out to the shared error return at the end.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
            frame->desc = gif->Image;
            frame->screenWidth = gif->SWidth > 0 ? gif->SWidth : frame->desc.Width;
            frame->screenHeight = gif->SHeight > 0 ? gif->SHeight : frame->desc.Height;
            const GifImageDesc& d = frame->desc;
            // For a 100×80 screen and a frame at Left 10 with Width 90, Left is not <= 0, so
            // covers is false and the image gets alpha.
            const bool covers = d.Left <= 0 && d.Top <= 0 && d.Left + d.Width >= frame->screenWidth &&
                                d.Top + d.Height >= frame->screenHeight;
            frame->hasAlpha = frame->transparent >= 0 || !covers;
            return gif;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR) break;
            // block[0] is the sub-block length; a graphics control block needs 4 bytes.
            if (function == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    frame->transparent = control.TransparentColor;
            }
            // The remaining sub-blocks must be drained so that the next DGifGetRecordType starts
            // at a record boundary.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    *error = GifErrorText(gif->Error);
                    return nullptr;
                }
            }
            continue;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            *error = QStringLiteral("the GIF file holds no image");
            return nullptr;
        }
    }
    *error = GifErrorText(gif->Error);
    return nullptr;
}

// What the header of the first frame tells before any pixel is decoded.
ImageFrameInfo FirstFrameInfo(const FirstFrame& frame) {
    // Every GIF is reported as 8-bit indexed RGB, with an empty GIF dictionary.
    ImageFrameInfo info;
    info.width = frame.screenWidth;
    info.height = frame.screenHeight;
    info.hasAlpha = frame.hasAlpha;
    info.properties.insert(ImageProperty::ColorModel, QStringLiteral("RGB"));
    info.properties.insert(ImageProperty::Depth, 8);
    info.properties.insert(ImageProperty::IsIndexed, true);
    info.properties.insert(ImageProperty::GIFDictionary, QVariantMap{});
    return info;
}

class GIFDecoder final : public SingleFrameDecoder {
public:
    // m_frame keeps the header seen at open; decode compares the re-read header against it.
    GIFDecoder(std::shared_ptr<const ImageBytes> bytes, const FirstFrame& frame)
        : SingleFrameDecoder(FirstFrameInfo(frame)), m_bytes(std::move(bytes)), m_frame(frame) {}

protected:
    // decode writes why on every failure path, so the caller's error is only touched on failure.
    std::optional<RasterImage> decodeOnlyFrame(QString* error) override {
        QString why;
        auto image = decode(&why);
        if (!image && error) *error = why;
        return image;
    }

private:
    std::optional<RasterImage> decode(QString* why) {
        // Each decode starts from byte 0 with its own cursor and handle, so repeated decodes do
        // not share giflib state.
        GifInput input{m_bytes->data, m_bytes->size, 0};
        FirstFrame frame;
        GifHandle gif = OpenToFirstFrame(&input, &frame, why);
        if (!gif) return std::nullopt;
        // A local colour table takes precedence over the global one.
        const ColorMapObject* map = frame.desc.ColorMap ? frame.desc.ColorMap : gif->SColorMap;
        // The screen size must still match the one OpenGIF size-checked, because the raster is
        // allocated from it.
        if (!map || !map->Colors || frame.screenWidth != m_frame.screenWidth || frame.screenHeight != m_frame.screenHeight) {
            *why = QStringLiteral("the GIF file has no colour table");
            return std::nullopt;
        }
        auto image = RasterImage::Allocate(frame.screenWidth, frame.screenHeight, PixelModel::RGB, SampleType::UInt8,
                                           frame.hasAlpha ? AlphaMode::Straight : AlphaMode::None);
        if (!image) {
            *why = QStringLiteral("the GIF image is too large");
            return std::nullopt;
        }
        const GifImageDesc& d = frame.desc;
        // A frame with no area yields the allocated screen with nothing drawn.
        if (d.Width <= 0 || d.Height <= 0) return image;
        std::vector<GifPixelType> line(size_t(d.Width));
        const int channels = image->channels();
        // Interlaced frames store rows in four passes.
        static const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            // In pass 1 of an interlaced frame, start is 4 and step is 8, so rows 4, 12, 20 and so
            // on arrive in that order.
            const int start = d.Interlace ? starts[pass] : 0, step = d.Interlace ? steps[pass] : 1;
            for (int row = start; row < d.Height; row += step) {
                // Each row is read even if it falls off the screen, so that the stream stays in
                // step.
                if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) {
                    *why = QStringLiteral("the GIF image data are damaged or truncated: %1").arg(GifErrorText(gif->Error));
                    return std::nullopt;
                }
                // Frame rows are offset by Top; rows outside the screen are read and then dropped.
                const int y = d.Top + row;
                if (y < 0 || y >= image->height) continue;
                uchar* out = image->row(y);
                for (int i = 0; i < d.Width; ++i) {
                    const int x = d.Left + i;
                    if (x < 0 || x >= image->width) continue;
                    const int index = line[size_t(i)];
                    uchar* px = out + qsizetype(x) * channels;
                    if (index == frame.transparent) continue;  // stays 0, 0, 0, 0
                    // An index past the colour table leaves the colour bytes as allocated but
                    // still sets alpha.
                    if (index < map->ColorCount) {
                        px[0] = map->Colors[index].Red;
                        px[1] = map->Colors[index].Green;
                        px[2] = map->Colors[index].Blue;
                    }
                    // There are four channels only when hasAlpha chose AlphaMode::Straight.
                    if (channels == 4) px[3] = 255;
                }
            }
        }
        return image;
    }

    std::shared_ptr<const ImageBytes> m_bytes;
    FirstFrame m_frame;
};

bool SniffGIF(const uchar* head, qsizetype length) {
    // Only the two six-byte GIF signatures are accepted.
    return length >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
}

// Reads only as far as the first descriptor, to report the size; the pixels are decoded later by
// reopening the bytes.
std::unique_ptr<ImageDecoder> OpenGIF(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    GifInput input{bytes->data, bytes->size, 0};
    FirstFrame frame;
    QString why;
    if (!OpenToFirstFrame(&input, &frame, &why)) {
        if (error) *error = QStringLiteral("cannot read the GIF file: %1").arg(why);
        return nullptr;
    }
    // The size is checked at 4 bytes per pixel, whether or not the image will carry alpha.
    if (!RasterImage::SizeIsAllowed(frame.screenWidth, frame.screenHeight, 4)) {
        if (error) *error = QStringLiteral("the GIF image is too large (%1 × %2)").arg(frame.screenWidth).arg(frame.screenHeight);
        return nullptr;
    }
    return std::make_unique<GIFDecoder>(std::move(bytes), frame);
}

}  // namespace

// No createEncoder is set, so this codec entry can only read.
ImageCodec MakeGIFCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("gif");
    codec.typeIdentifier = QStringLiteral("com.compuserve.gif");
    codec.extensions = {QStringLiteral("gif")};
    codec.sniff = SniffGIF;
    codec.open = OpenGIF;
    return codec;
}
