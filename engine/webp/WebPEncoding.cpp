/*
 * Turns a PNG, JPEG, TIFF or raw YUV file into a WebP file with libwebp, optionally carrying the
 * source's EXIF, ICC and XMP metadata. EncodeImageFileAsWebP drives the work, and its EncodeState
 * holds the picture, the encoder's in-memory output and the metadata record and frees them on
 * every return. LoadSourcePicture fills the picture from the input, and WebPEncode writes the
 * bitstream to memory. WriteWebPContainer then writes that bitstream unchanged, or rebuilt through
 * libwebp's muxer with the metadata chunks, into a memory stream, and only the finished bytes go
 * to the output file through CheckedFile. PutLittleEndian and PutMetadataChunk write RIFF pieces
 * to any stdio stream.
 */
#include "WebPEncoding.h"

#include <webp/mux.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "CheckedFile.h"
#include "Failure.h"
#include "ImageMetadata.h"
#include "PictureReaders.h"

namespace {

constexpr std::uint64_t kMaxRIFFSize = 4294967286ull;  // 2^32 - 10, the largest size the container allows
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kVP8XChunkSize = 18;  // header and 10 bytes of payload

// Header plus payload plus one pad byte when odd: a 5-byte block takes 8 + 5 + 1 = 14.
std::uint64_t ChunkSize(const MetadataBlock& block) { return kChunkHeaderSize + block.size + (block.size & 1); }

// Absent or empty blocks are never added as chunks.
bool HasBytes(const MetadataBlock& block) { return block.bytes != nullptr && block.size != 0; }

// The whole buffer is one item, so fwrite reports 1 only when every byte went out; size 0 skips
// the call, which would report 0.
bool Write(std::FILE* out, const void* data, std::size_t size) {
    return size == 0 || std::fwrite(data, size, 1, out) == 1;
}

// Frees everything EncodeImageFileAsWebP holds, on every path out of it.
struct EncodeState {
    ImageMetadata metadata;
    WebPMemoryWriter writer;
    WebPPicture picture;
    // WebPPictureFree runs only once WebPPictureInit has succeeded.
    bool pictureReady = false;
    EncodeState() {
        InitImageMetadata(&metadata);
        WebPMemoryWriterInit(&writer);
        // Zeroed so the picture is defined before WebPPictureInit.
        std::memset(&picture, 0, sizeof picture);
    }
    ~EncodeState() {
        WebPMemoryWriterClear(&writer);
        FreeImageMetadata(&metadata);
        if (pictureReady) WebPPictureFree(&picture);
    }
    EncodeState(const EncodeState&) = delete;
    EncodeState& operator=(const EncodeState&) = delete;
};

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// Reads an I420 file: the caller has set width and height, and the file holds the Y plane, then U,
// then V at half size rounded up, without alpha; a 5x3 picture takes 15 + 6 + 6 = 27 bytes.
int LoadRawYUV(std::FILE* in, WebPPicture* picture) {
    const bool wantsARGB = picture->use_argb != 0;
    // Allocation must give YUV planes to read into; ARGB, when wanted, is made from them
    // afterwards.
    picture->use_argb = 0;
    if (!WebPPictureAlloc(picture)) return 0;
    const int width = picture->width, height = picture->height;
    const int uvWidth = (width + 1) / 2, uvHeight = (height + 1) / 2;
    bool ok = true;
    for (int y = 0; ok && y < height; ++y)
        ok = std::fread(picture->y + std::size_t(y) * std::size_t(picture->y_stride), std::size_t(width), 1, in) == 1;
    for (int y = 0; ok && y < uvHeight; ++y)
        ok = std::fread(picture->u + std::size_t(y) * std::size_t(picture->uv_stride), std::size_t(uvWidth), 1, in) == 1;
    for (int y = 0; ok && y < uvHeight; ++y)
        ok = std::fread(picture->v + std::size_t(y) * std::size_t(picture->uv_stride), std::size_t(uvWidth), 1, in) == 1;
    if (!ok) return 0;
    return wantsARGB ? WebPPictureYUVAToARGB(picture) : 1;
}

}  // namespace

// Lowest byte first: 0x010203 with count 3 writes 03 02 01. Counts outside 1 to 4 write nothing
// and answer 0.
int PutLittleEndian(std::FILE* out, std::uint32_t value, int count) {
    if (count < 1 || count > 4) return 0;
    std::uint8_t bytes[4];
    for (int i = 0; i < count; ++i) bytes[i] = std::uint8_t(value >> (8 * i));
    return Write(out, bytes, std::size_t(count)) ? 1 : 0;
}

// The size field is the payload's own length; an odd payload gets one zero byte after it that the
// field does not count. Sizes beyond 32 bits are refused before anything is written.
int PutMetadataChunk(std::FILE* out, const char fourcc[4], const MetadataBlock* block) {
    if (!block || block->size > 0xFFFFFFFFull) return 0;
    static const std::uint8_t zero = 0;
    bool ok = Write(out, fourcc, 4) && PutLittleEndian(out, std::uint32_t(block->size), 4) &&
              Write(out, block->bytes, std::size_t(block->size));
    if (ok && (block->size & 1)) ok = Write(out, &zero, 1);
    return ok ? 1 : 0;
}

int LoadSourcePicture(const char* inputPath, WebPPicture* picture, int keepAlpha, ImageMetadata* metadata) {
    errno = 0;
    // File closes the input on every return.
    File in(inputPath ? std::fopen(inputPath, "rb") : nullptr);
    if (!in) {
        const QString path = inputPath ? QFile::decodeName(inputPath) : QString();
        Fail(inputPath ? ReadFailureReason(path, errno ? errno : ENOENT) : QStringLiteral("no file was given"));
        return 0;
    }
    int ok = 0;
    // Preset dimensions mean raw YUV, which has no signature to sniff.
    if (picture->width != 0 && picture->height != 0) {
        ok = LoadRawYUV(in.get(), picture);
    } else {
        std::uint8_t head[4] = {0, 0, 0, 0};
        const bool read = std::fread(head, 4, 1, in.get()) == 1;
        // Rewound so the chosen reader starts at byte 0.
        std::rewind(in.get());
        // PNG, JPEG and little- or big-endian TIFF are told apart by their first bytes; TIFF is
        // read by path, not from the open stream.
        if (read && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
            ok = LoadPNGPicture(in.get(), picture, keepAlpha, metadata);
        else if (read && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
            ok = LoadJPEGPicture(in.get(), picture, metadata);
        else if (read && ((head[0] == 'I' && head[1] == 'I' && head[2] == 0x2A && head[3] == 0) ||
                          (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 0x2A)))
            ok = LoadTIFFPicture(inputPath, picture, keepAlpha, metadata);
    }
    // A failed reader or an unknown signature records this reason.
    if (!ok) Fail(QStringLiteral("only PNG, JPEG and TIFF files can be made into WebP pictures"));
    return ok ? 1 : 0;
}

// The canvas size is the encoded image's own, which the muxer reads from the bitstream: the picture is not
// needed for it.
int WriteWebPContainer(std::FILE* out, const WebPPicture* /*picture*/, const WebPMemoryWriter* writer,
                       const ImageMetadata* metadata, int selection, int* addedMetadata) {
    // A block is added only when the record has it, the selection asks for it and it holds bytes.
    const bool addEXIF = metadata && (selection & kWebPMetadataEXIF) && HasBytes(metadata->exif);
    const bool addICC = metadata && (selection & kWebPMetadataICC) && HasBytes(metadata->icc);
    const bool addXMP = metadata && (selection & kWebPMetadataXMP) && HasBytes(metadata->xmp);
    std::uint64_t metadataSize = 0;
    if (addEXIF) metadataSize += ChunkSize(metadata->exif);
    if (addICC) metadataSize += ChunkSize(metadata->icc);
    if (addXMP) metadataSize += ChunkSize(metadata->xmp);

    // Cleared first so that an early failure reports no metadata added.
    if (addedMetadata) *addedMetadata = 0;
    const std::uint8_t* data = writer->mem;
    const std::size_t size = writer->size;
    // Fewer than 20 bytes cannot hold the 12-byte RIFF header and one 8-byte chunk header.
    if (!data || size < 20) return 0;
    // Metadata need the extended header (VP8X), which simple files do not have yet.
    const bool hasVP8X = size >= 12 + kVP8XChunkSize && std::memcmp(data + 12, "VP8X", 4) == 0;
    // A file that needs metadata but lacks VP8X grows by that 18-byte chunk.
    const std::uint64_t extendedHeader = metadataSize > 0 && !hasVP8X ? kVP8XChunkSize : 0;
    // The RIFF size field excludes the first 8 bytes: a 1000-byte file plus a 14-byte chunk and
    // VP8X declares 1000 + 14 + 18 - 8 = 1024.
    if (std::uint64_t(size) + metadataSize + extendedHeader - 8 > kMaxRIFFSize) {
        Fail(QStringLiteral("the metadata would make the WebP file larger than its format allows"));
        return 0;
    }
    // Without metadata the encoder's bytes go out unchanged.
    if (metadataSize == 0) return Write(out, data, size) ? 1 : 0;
    if (addedMetadata)
        *addedMetadata = (addEXIF ? kWebPMetadataEXIF : 0) | (addICC ? kWebPMetadataICC : 0) |
                         (addXMP ? kWebPMetadataXMP : 0);

    // The muxer orders the chunks (VP8X, ICCP, the image, EXIF, XMP), sets the VP8X flags, alpha included,
    // and pads odd payloads. It refers to the encoder's and the record's memory without copying.
    const WebPData image{data, size};
    const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image, 0));
    if (!mux) {
        Fail(QStringLiteral("the encoded WebP data cannot be read back"));
        return 0;
    }
    const auto setChunk = [&mux](const char fourcc[5], const MetadataBlock& block) {
        const WebPData chunk{block.bytes, std::size_t(block.size)};
        return WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0) == WEBP_MUX_OK;
    };
    // The order of these calls does not set the file's chunk order; the muxer does.
    if ((addICC && !setChunk("ICCP", metadata->icc)) || (addEXIF && !setChunk("EXIF", metadata->exif)) ||
        (addXMP && !setChunk("XMP ", metadata->xmp))) {
        Fail(QStringLiteral("the metadata cannot be added to the WebP file"));
        return 0;
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
        // The assembled data are cleared on failure too.
        WebPDataClear(&assembled);
        Fail(QStringLiteral("the WebP file cannot be assembled"));
        return 0;
    }
    const bool ok = Write(out, assembled.bytes, assembled.size);
    WebPDataClear(&assembled);
    return ok ? 1 : 0;
}

int EncodeImageFileAsWebP(const char* inputPath, const char* outputPath, const WebPConfig* config, int metadata) {
    // Declared first so every early return frees the picture, writer and metadata.
    EncodeState state;
    if (!WebPPictureInit(&state.picture)) return kWebPEncodePictureVersion;
    state.pictureReady = true;
    if (!config || !WebPValidateConfig(config)) return kWebPEncodeBadConfig;
    // The reader fills the metadata record that the container may copy from.
    if (!LoadSourcePicture(inputPath, &state.picture, 1, &state.metadata)) return kWebPEncodeReadFailed;
    if (!outputPath) {
        // Encoding only: the output goes to the picture's discarding writer.
        return WebPEncode(config, &state.picture) ? kWebPEncodeDone : kWebPEncodeEncodeFailed;
    }
    // The memory writer collects the whole bitstream so its size and header can be checked before
    // the container is built.
    state.picture.writer = WebPMemoryWrite;
    state.picture.custom_ptr = &state.writer;
    if (!WebPEncode(config, &state.picture)) return kWebPEncodeEncodeFailed;

    // The container is assembled in memory so that the output file is created only to receive it whole.
    char* container = nullptr;
    std::size_t containerSize = 0;
    // open_memstream (POSIX) grows a malloc'd buffer; container and containerSize are final only
    // after fclose.
    std::FILE* memory = open_memstream(&container, &containerSize);
    if (!memory) return kWebPEncodeContainerFailed;
    int added = 0;
    const int written = WriteWebPContainer(memory, &state.picture, &state.writer, &state.metadata, metadata, &added);
    const bool flushed = std::fclose(memory) == 0;
    // Owned from here so the buffer is freed on every return, even when writing failed.
    const std::unique_ptr<char, decltype(&std::free)> bytes(container, &std::free);
    if (!written || !flushed) return kWebPEncodeContainerFailed;

    // The output path is touched only after the container is complete, so earlier failures create
    // no file.
    CheckedFile out(QFile::decodeName(outputPath), CheckedFile::Mode::Overwrite);
    if (!out.open()) return kWebPEncodeCreateFailed;
    out.write(bytes.get(), containerSize);
    // The commit result decides success.
    return out.commit() ? kWebPEncodeDone : kWebPEncodeContainerFailed;
}
