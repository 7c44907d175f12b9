// Metadata records of the picture readers and the decoders of PNG text chunks and raw profiles. C-style code
// over malloc'd blocks; zlib inflates compressed PNG text.

#include "ImageMetadata.h"

#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QString>

#include "Failure.h"
#include "Logging.h"

namespace {

// Decompressed PNG text beyond this is refused (a small chunk can inflate to gigabytes).
constexpr size_t kMaxInflatedText = size_t(64) << 20;

uint32_t ReadBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool Inflate(const uint8_t* data, size_t size, std::string* out) {
    if (size > UINT_MAX) return false;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    unsigned char buffer[16384];
    int rc = Z_OK;
    bool ok = true;
    while (rc != Z_STREAM_END) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            ok = false;  // damaged or truncated data (Z_BUF_ERROR: no progress possible)
            break;
        }
        out->append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream.avail_out);
        if (out->size() > kMaxInflatedText) {
            ok = false;
            break;
        }
    }
    inflateEnd(&stream);
    return ok;
}

// The text of a tEXt, zTXt or iTXt chunk whose keyword is known, inflated when compressed. False when the
// chunk is malformed or its text cannot be inflated (such chunks are passed over, as libpng drops them).
bool ChunkText(const char type[4], const uint8_t* data, size_t length, size_t keywordLength, std::string* text) {
    size_t pos = keywordLength + 1;  // after the keyword's terminating zero
    if (std::memcmp(type, "tEXt", 4) == 0) {
        text->assign(reinterpret_cast<const char*>(data + pos), length - pos);
        return true;
    }
    if (std::memcmp(type, "zTXt", 4) == 0) {
        if (pos + 1 > length || data[pos] != 0) return false;  // compression method 0 (deflate) only
        return Inflate(data + pos + 1, length - pos - 1, text);
    }
    // iTXt: compression flag, method, language tag\0, translated keyword\0, text
    if (pos + 2 > length) return false;
    const bool compressed = data[pos] != 0;
    if (compressed && data[pos + 1] != 0) return false;
    pos += 2;
    for (int field = 0; field < 2; ++field) {
        const void* zero = std::memchr(data + pos, 0, length - pos);
        if (!zero) return false;
        pos = size_t(static_cast<const uint8_t*>(zero) - data) + 1;
    }
    if (compressed) return Inflate(data + pos, length - pos, text);
    text->assign(reinterpret_cast<const char*>(data + pos), length - pos);
    return true;
}

enum class TextDecoder { RawProfile, Copy };
struct TextRow {
    const char* keyword;
    TextDecoder decoder;
    MetadataBlock ImageMetadata::*destination;
};
const TextRow kPNGTextTable[] = {
    {"Raw profile type exif", TextDecoder::RawProfile, &ImageMetadata::exif},
    {"Raw profile type xmp", TextDecoder::RawProfile, &ImageMetadata::xmp},
    {"Raw profile type APP1", TextDecoder::RawProfile, &ImageMetadata::exif},
    {"XML:com.adobe.xmp", TextDecoder::Copy, &ImageMetadata::xmp},
};

}  // namespace

void InitImageMetadata(ImageMetadata* metadata) {
    if (metadata) std::memset(metadata, 0, sizeof *metadata);
}

void FreeMetadataBlock(MetadataBlock* block) {
    if (!block) return;
    std::free(block->bytes);
    block->bytes = nullptr;
    block->size = 0;
}

void FreeImageMetadata(ImageMetadata* metadata) {
    if (!metadata) return;
    FreeMetadataBlock(&metadata->exif);
    FreeMetadataBlock(&metadata->icc);
    FreeMetadataBlock(&metadata->xmp);
}

int CopyMetadataBlock(const uint8_t* data, size_t size, MetadataBlock* block) {
    if (!data || size == 0 || !block) return 0;
    auto* bytes = static_cast<uint8_t*>(std::malloc(size));
    if (!bytes) return 0;
    std::memcpy(bytes, data, size);
    block->bytes = bytes;
    block->size = size;
    return 1;
}

namespace {

// A raw profile's text that has another character where a line break belongs.
int MalformedRawProfile(char found) {
    Fail(QStringLiteral("a raw profile is malformed: a line break was expected, not byte 0x%1")
             .arg(unsigned(uint8_t(found)), 2, 16, QLatin1Char('0')));
    return 0;
}

}  // namespace

int ParseRawProfileText(const char* text, size_t length, MetadataBlock* block) {
    if (!text || length == 0 || !block) return 0;
    // A terminated copy: every scan below stops at its final zero even when the chunk's text has none.
    const std::string copy(text, length);
    const char* p = copy.c_str();
    const char* const end = p + copy.size();
    if (*p != '\n') return MalformedRawProfile(*p);
    ++p;
    while (*p != '\0' && *p != '\n') ++p;  // the profile's name
    if (*p == '\n') ++p;

    char* after = nullptr;
    errno = 0;
    const long count = std::strtol(p, &after, 10);
    if (*after != '\n') return MalformedRawProfile(*after);
    const char* digits = after + 1;
    // Two digits per byte: a count the rest of the text cannot hold is refused before allocating.
    if (errno != 0 || count < 0 || count > INT32_MAX || size_t(count) > size_t(end - digits) / 2) return 0;
    if (count == 0) {
        block->bytes = nullptr;
        block->size = 0;
        return 1;
    }
    auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(count)));
    if (!bytes) return 0;
    size_t decoded = 0;
    while (decoded < size_t(count)) {
        while (*digits == '\n') ++digits;
        if (*digits == '\0') break;
        if (!std::isxdigit(uint8_t(digits[0])) || !std::isxdigit(uint8_t(digits[1]))) break;
        const char pair[3] = {digits[0], digits[1], '\0'};
        bytes[decoded++] = uint8_t(std::strtol(pair, nullptr, 16) & 0xFF);
        digits += 2;
    }
    if (decoded < size_t(count)) {
        std::free(bytes);
        return 0;
    }
    block->bytes = bytes;
    block->size = uint64_t(count);
    return 1;
}

int CompareICCSegments(const void* a, const void* b) {
    return static_cast<const ICCSegment*>(a)->sequence - static_cast<const ICCSegment*>(b)->sequence;
}

int ReadPNGTextMetadata(const uint8_t* png, size_t size, ImageMetadata* metadata) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!png || !metadata || size < 8 || std::memcmp(png, kSignature, 8) != 0) return 1;
    size_t pos = 8;
    while (pos + 12 <= size) {
        const size_t length = ReadBE32(png + pos);
        const char* type = reinterpret_cast<const char*>(png + pos + 4);
        if (length > size - pos - 12 || std::memcmp(type, "IEND", 4) == 0) break;
        const uint8_t* data = png + pos + 8;
        pos += 12 + length;
        if (std::memcmp(type, "tEXt", 4) != 0 && std::memcmp(type, "zTXt", 4) != 0 &&
            std::memcmp(type, "iTXt", 4) != 0)
            continue;
        const void* zero = std::memchr(data, 0, length);
        if (!zero) continue;
        const size_t keywordLength = size_t(static_cast<const uint8_t*>(zero) - data);
        const char* keyword = reinterpret_cast<const char*>(data);
        for (const TextRow& row : kPNGTextTable) {
            if (std::strcmp(keyword, row.keyword) != 0) continue;
            MetadataBlock& destination = metadata->*row.destination;
            if (destination.bytes) {
                qCDebug(lcImage) << "ignoring an additional PNG text chunk" << row.keyword;
                break;
            }
            std::string text;
            if (!ChunkText(type, data, length, keywordLength, &text)) break;
            const int ok = row.decoder == TextDecoder::RawProfile
                               ? ParseRawProfileText(text.data(), text.size(), &destination)
                               : CopyMetadataBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                                   &destination);
            if (!ok) {
                Fail(QStringLiteral("the PNG text chunk \"%1\" cannot be read").arg(QLatin1String(row.keyword)));
                return 0;
            }
            break;
        }
    }
    return 1;
}
