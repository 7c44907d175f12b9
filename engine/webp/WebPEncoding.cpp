#include "WebPEncoding.h"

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
constexpr std::uint32_t kFlagICC = 0x20;
constexpr std::uint32_t kFlagAlpha = 0x10;
constexpr std::uint32_t kFlagEXIF = 0x08;
constexpr std::uint32_t kFlagXMP = 0x04;

std::uint64_t ChunkSize(const MetadataBlock& block) { return kChunkHeaderSize + block.size + (block.size & 1); }

bool HasBytes(const MetadataBlock& block) { return block.bytes != nullptr && block.size != 0; }

bool Write(std::FILE* out, const void* data, std::size_t size) {
    return size == 0 || std::fwrite(data, size, 1, out) == 1;
}

// Whether lossless data say that alpha is used: the bit after the 14-bit width - 1 and height - 1 fields
// that follow the signature byte of the "VP8L" payload (which starts at offset 20).
bool LosslessUsesAlpha(const std::uint8_t* data, std::size_t size) {
    if (size < 25 || std::memcmp(data + 12, "VP8L", 4) != 0) return false;
    const std::uint32_t bits = std::uint32_t(data[21]) | std::uint32_t(data[22]) << 8 |
                               std::uint32_t(data[23]) << 16 | std::uint32_t(data[24]) << 24;
    return (bits >> 28) & 1;
}

// Frees everything EncodeImageFileAsWebP holds, on every path out of it.
struct EncodeState {
    ImageMetadata metadata;
    WebPMemoryWriter writer;
    WebPPicture picture;
    bool pictureReady = false;
    EncodeState() {
        InitImageMetadata(&metadata);
        WebPMemoryWriterInit(&writer);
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

int LoadRawYUV(std::FILE* in, WebPPicture* picture) {
    const bool wantsARGB = picture->use_argb != 0;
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

int PutLittleEndian(std::FILE* out, std::uint32_t value, int count) {
    if (count < 1 || count > 4) return 0;
    std::uint8_t bytes[4];
    for (int i = 0; i < count; ++i) bytes[i] = std::uint8_t(value >> (8 * i));
    return Write(out, bytes, std::size_t(count)) ? 1 : 0;
}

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
    File in(inputPath ? std::fopen(inputPath, "rb") : nullptr);
    if (!in) {
        const QString path = inputPath ? QFile::decodeName(inputPath) : QString();
        Fail(inputPath ? ReadFailureReason(path, errno ? errno : ENOENT) : QStringLiteral("no file was given"));
        return 0;
    }
    int ok = 0;
    if (picture->width != 0 && picture->height != 0) {
        ok = LoadRawYUV(in.get(), picture);
    } else {
        std::uint8_t head[4] = {0, 0, 0, 0};
        const bool read = std::fread(head, 4, 1, in.get()) == 1;
        std::rewind(in.get());
        if (read && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
            ok = LoadPNGPicture(in.get(), picture, keepAlpha, metadata);
        else if (read && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
            ok = LoadJPEGPicture(in.get(), picture, metadata);
        else if (read && ((head[0] == 'I' && head[1] == 'I' && head[2] == 0x2A && head[3] == 0) ||
                          (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 0x2A)))
            ok = LoadTIFFPicture(inputPath, picture, keepAlpha, metadata);
    }
    if (!ok) Fail(QStringLiteral("only PNG, JPEG and TIFF files can be made into WebP pictures"));
    return ok ? 1 : 0;
}

int WriteWebPContainer(std::FILE* out, const WebPPicture* picture, const WebPMemoryWriter* writer,
                       const ImageMetadata* metadata, int selection, int* addedMetadata) {
    const bool addEXIF = metadata && (selection & kWebPMetadataEXIF) && HasBytes(metadata->exif);
    const bool addICC = metadata && (selection & kWebPMetadataICC) && HasBytes(metadata->icc);
    const bool addXMP = metadata && (selection & kWebPMetadataXMP) && HasBytes(metadata->xmp);
    std::uint32_t flags = 0;
    std::uint64_t metadataSize = 0;
    if (addEXIF) flags |= kFlagEXIF, metadataSize += ChunkSize(metadata->exif);
    if (addICC) flags |= kFlagICC, metadataSize += ChunkSize(metadata->icc);
    if (addXMP) flags |= kFlagXMP, metadataSize += ChunkSize(metadata->xmp);

    if (addedMetadata) *addedMetadata = 0;
    const std::uint8_t* data = writer->mem;
    const std::size_t size = writer->size;
    if (!data || size < 20) return 0;
    if (std::uint64_t(size) + metadataSize - 8 > kMaxRIFFSize) {
        Fail(QStringLiteral("the metadata would make the WebP file larger than its format allows"));
        return 0;
    }
    if (flags == 0) return Write(out, data, size) ? 1 : 0;

    const bool hasVP8X = size >= 12 + kVP8XChunkSize && std::memcmp(data + 12, "VP8X", 4) == 0;
    const std::uint64_t riffSize = std::uint64_t(size) + metadataSize - 8 + (hasVP8X ? 0 : kVP8XChunkSize);
    if (riffSize > kMaxRIFFSize) {
        Fail(QStringLiteral("the metadata would make the WebP file larger than its format allows"));
        return 0;
    }
    if (addedMetadata)
        *addedMetadata = (addEXIF ? kWebPMetadataEXIF : 0) | (addICC ? kWebPMetadataICC : 0) |
                         (addXMP ? kWebPMetadataXMP : 0);

    bool ok = Write(out, data, 4) && PutLittleEndian(out, std::uint32_t(riffSize), 4) && Write(out, data + 8, 4);
    if (ok && hasVP8X) {
        std::uint8_t chunk[kVP8XChunkSize];
        std::memcpy(chunk, data + 12, kVP8XChunkSize);
        chunk[8] |= std::uint8_t(flags);
        ok = Write(out, chunk, kVP8XChunkSize);
    } else if (ok) {
        if (LosslessUsesAlpha(data, size)) flags |= kFlagAlpha;
        ok = Write(out, "VP8X", 4) && PutLittleEndian(out, 10, 4) && PutLittleEndian(out, flags, 4) &&
             PutLittleEndian(out, std::uint32_t(picture->width - 1), 3) &&
             PutLittleEndian(out, std::uint32_t(picture->height - 1), 3);
    }
    if (ok && addICC) ok = PutMetadataChunk(out, "ICCP", &metadata->icc) != 0;
    const std::size_t rest = hasVP8X ? 12 + kVP8XChunkSize : 12;
    if (ok) ok = Write(out, data + rest, size - rest);
    if (ok && addEXIF) ok = PutMetadataChunk(out, "EXIF", &metadata->exif) != 0;
    if (ok && addXMP) ok = PutMetadataChunk(out, "XMP ", &metadata->xmp) != 0;
    return ok ? 1 : 0;
}

int EncodeImageFileAsWebP(const char* inputPath, const char* outputPath, const WebPConfig* config, int metadata) {
    EncodeState state;
    if (!WebPPictureInit(&state.picture)) return kWebPEncodePictureVersion;
    state.pictureReady = true;
    if (!config || !WebPValidateConfig(config)) return kWebPEncodeBadConfig;
    if (!LoadSourcePicture(inputPath, &state.picture, 1, &state.metadata)) return kWebPEncodeReadFailed;
    if (!outputPath) {
        // Encoding only: the output goes to the picture's discarding writer.
        return WebPEncode(config, &state.picture) ? kWebPEncodeDone : kWebPEncodeEncodeFailed;
    }
    state.picture.writer = WebPMemoryWrite;
    state.picture.custom_ptr = &state.writer;
    if (!WebPEncode(config, &state.picture)) return kWebPEncodeEncodeFailed;

    // The container is assembled in memory so that the output file is created only to receive it whole.
    char* container = nullptr;
    std::size_t containerSize = 0;
    std::FILE* memory = open_memstream(&container, &containerSize);
    if (!memory) return kWebPEncodeContainerFailed;
    int added = 0;
    const int written = WriteWebPContainer(memory, &state.picture, &state.writer, &state.metadata, metadata, &added);
    const bool flushed = std::fclose(memory) == 0;
    const std::unique_ptr<char, decltype(&std::free)> bytes(container, &std::free);
    if (!written || !flushed) return kWebPEncodeContainerFailed;

    CheckedFile out(QFile::decodeName(outputPath), CheckedFile::Mode::Overwrite);
    if (!out.open()) return kWebPEncodeCreateFailed;
    out.write(bytes.get(), containerSize);
    return out.commit() ? kWebPEncodeDone : kWebPEncodeContainerFailed;
}
