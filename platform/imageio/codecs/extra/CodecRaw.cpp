// Camera raw reading through LibRaw (the thread-safe libraw_r build): one LibRaw object per call.
//
// open() only identifies the file (open_buffer parses the headers, no pixel data is unpacked), so listing a
// folder of raws stays cheap. decodeFrame unpacks and develops the picture as a camera's default JPEG would
// be: the camera's white balance, sRGB primaries and curve, 8 bits per sample, auto-brightness as LibRaw
// does by default, and the camera's stored rotation applied (dcraw_make_mem_image turns the picture), so the
// frame is reported with orientation 1 and the size after that turn. Memory is bounded by the declared sizes
// (checked before unpacking) and by LibRaw's max_raw_memory_mb.
//
// Many raw formats (DNG, NEF, ARW, PEF, SRW, CR2, ...) are TIFF files: their first bytes are TIFF's, so the
// sniffer here accepts only raw formats with signatures of their own (CR3, RAF, ORF, RW2, CRW, MRW, X3F)
// and the TIFF-based ones are reached by their extensions.

#include <libraw/libraw.h>

#include <cstring>
#include <exception>

#include "CodecsExtra.h"
#include "ImageProperties.h"

namespace {

// LibRaw's working buffers for a raw of our largest size stay below this.
constexpr unsigned kMaxRawMemoryMB = 2048;

bool Starts(const uchar* head, qsizetype length, qsizetype offset, const char* text) {
    const qsizetype n = qsizetype(std::strlen(text));
    return length >= offset + n && std::memcmp(head + offset, text, size_t(n)) == 0;
}

bool HasRawSignature(const uchar* head, qsizetype length) {
    return Starts(head, length, 4, "ftypcrx ")                         // Canon CR3 (ISO media)
           || Starts(head, length, 0, "FUJIFILMCCD-RAW")               // Fujifilm RAF
           || Starts(head, length, 0, "IIRO") || Starts(head, length, 0, "IIRS") ||
           Starts(head, length, 0, "MMOR")                             // Olympus ORF
           || (Starts(head, length, 0, "IIU") && length >= 4 && head[3] == 0)  // Panasonic RW2 / RAW
           || Starts(head, length, 6, "HEAPCCDR")                      // Canon CRW
           || (length >= 4 && std::memcmp(head, "\0MRM", 4) == 0)      // Minolta MRW
           || Starts(head, length, 0, "FOVb");                         // Sigma X3F
}

std::unique_ptr<LibRaw> NewProcessor() {
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    processor->imgdata.params.max_raw_memory_mb = kMaxRawMemoryMB;
    processor->imgdata.params.use_camera_wb = 1;
    processor->imgdata.params.output_color = 1;  // sRGB
    processor->imgdata.params.output_bps = 8;
    return processor;
}

// Opens the buffer and checks the declared sizes; false with *error set when it cannot be used.
bool OpenBuffer(LibRaw& processor, const ImageBytes& bytes, QString* error) {
    if (processor.open_buffer(const_cast<uchar*>(bytes.data), size_t(bytes.size)) != LIBRAW_SUCCESS) {
        if (error) *error = QStringLiteral("not a readable camera raw file");
        return false;
    }
    const libraw_image_sizes_t& sizes = processor.imgdata.sizes;
    // LibRaw's developing buffer holds four 16-bit samples per pixel.
    if (!RasterImage::SizeIsAllowed(sizes.raw_width, sizes.raw_height, 8) ||
        !RasterImage::SizeIsAllowed(sizes.width, sizes.height, 8)) {
        if (error) *error = QStringLiteral("camera raw image too large or empty");
        return false;
    }
    return true;
}

class RawDecoder : public SingleFrameDecoder {
public:
    RawDecoder(std::shared_ptr<const ImageBytes> bytes, ImageFrameInfo info)
        : SingleFrameDecoder(std::move(info)), m_bytes(std::move(bytes)) {}

protected:
    std::optional<RasterImage> decodeOnlyFrame(QString* error) override {
        try {
            auto processor = NewProcessor();
            if (!OpenBuffer(*processor, *m_bytes, error)) return std::nullopt;
            if (processor->unpack() != LIBRAW_SUCCESS || processor->dcraw_process() != LIBRAW_SUCCESS) {
                if (error) *error = QStringLiteral("camera raw data cannot be decoded");
                return std::nullopt;
            }
            int status = LIBRAW_SUCCESS;
            libraw_processed_image_t* developed = processor->dcraw_make_mem_image(&status);
            std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> hold(
                developed, LibRaw::dcraw_clear_mem);
            if (!developed || status != LIBRAW_SUCCESS || developed->type != LIBRAW_IMAGE_BITMAP ||
                developed->bits != 8 || (developed->colors != 1 && developed->colors != 3)) {
                if (error) *error = QStringLiteral("camera raw data cannot be developed");
                return std::nullopt;
            }
            const int colors = developed->colors;
            const qsizetype rowBytes = qsizetype(developed->width) * colors;
            std::optional<RasterImage> out;
            if (developed->data_size >= quint64(rowBytes) * developed->height)
                out = RasterImage::CopyOfRows(developed->data, rowBytes, developed->width, developed->height,
                                              colors == 1 ? PixelModel::Gray : PixelModel::RGB, SampleType::UInt8,
                                              AlphaMode::None);
            if (!out && error) *error = QStringLiteral("camera raw image too large");
            return out;
        } catch (const std::exception&) {
            // LibRaw reports running out of memory with std::bad_alloc.
            if (error) *error = QStringLiteral("camera raw data cannot be decoded");
            return std::nullopt;
        }
    }

private:
    std::shared_ptr<const ImageBytes> m_bytes;
};

std::unique_ptr<ImageDecoder> OpenRaw(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    if (!bytes || bytes->size <= 0) {
        if (error) *error = QStringLiteral("not a camera raw file");
        return nullptr;
    }
    try {
        auto processor = NewProcessor();
        if (!OpenBuffer(*processor, *bytes, error)) return nullptr;
        const libraw_image_sizes_t& sizes = processor->imgdata.sizes;
        // The developed picture is turned by the camera's flip; sides swap for quarter turns.
        const bool swapped = (sizes.flip & 4) != 0;
        ImageFrameInfo info;
        info.width = swapped ? sizes.height : sizes.width;
        info.height = swapped ? sizes.width : sizes.height;
        info.properties.insert(ImageProperty::PixelWidth, info.width);
        info.properties.insert(ImageProperty::PixelHeight, info.height);
        info.properties.insert(ImageProperty::DPIWidth, 72.0);
        info.properties.insert(ImageProperty::DPIHeight, 72.0);
        info.properties.insert(ImageProperty::HasAlpha, false);
        info.properties.insert(ImageProperty::Depth, 8);
        info.properties.insert(ImageProperty::ColorModel, QStringLiteral("RGB"));
        return std::make_unique<RawDecoder>(std::move(bytes), std::move(info));
    } catch (const std::exception&) {
        if (error) *error = QStringLiteral("not a readable camera raw file");
        return nullptr;
    }
}

}  // namespace

ImageCodec MakeRawCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("raw");
    codec.typeIdentifier = QStringLiteral("public.camera-raw-image");
    for (const char* extension : {"3fr", "arw", "cr2", "cr3", "crw", "dcr", "dcs", "dng", "drf", "erf", "fff",
                                  "iiq", "k25", "kdc", "mdc", "mef", "mos", "mrw", "nef", "nrw", "orf", "pef",
                                  "ptx", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"})
        codec.extensions << QString::fromLatin1(extension);
    codec.sniff = HasRawSignature;
    codec.open = OpenRaw;
    // DNG, NEF, CR2, ARW and most other raws are TIFF files: their extension decides.
    codec.containerCodec = QStringLiteral("tiff");
    return codec;
}
