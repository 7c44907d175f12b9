#include "SGIPixelBuffer.h"

#include <exception>

#include <QFile>
#include <QImage>
#include <cstring>
#include <new>

#include "SGIEncoding.h"
#include "ScratchFile.h"

namespace {

constexpr std::uint64_t kMaxSide = kSGIMaxSide;

}  // namespace

void PutByte(std::uint8_t* dest, std::uint32_t value) { dest[0] = std::uint8_t(value & 0xFF); }

void PutBigEndian16(std::uint8_t* dest, std::uint32_t value) {
    dest[0] = std::uint8_t((value >> 8) & 0xFF);
    dest[1] = std::uint8_t(value & 0xFF);
}

void PutBigEndian32(std::uint8_t* dest, std::uint32_t value) {
    dest[0] = std::uint8_t(value >> 24);
    dest[1] = std::uint8_t((value >> 16) & 0xFF);
    dest[2] = std::uint8_t((value >> 8) & 0xFF);
    dest[3] = std::uint8_t(value & 0xFF);
}

int SwapBytes16(std::uint16_t value) {
    return int(std::int16_t(std::uint16_t((value << 8) | (value >> 8))));
}

std::uint32_t SwapBytes32(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

SGIPixelBuffer::SGIPixelBuffer(const RasterImage* image) {
    // A throwing Load (only allocation throws there) leaves no buffer behind: the destructor of an object
    // whose constructor throws does not run. The exception goes on to the caller as it is.
    try {
        Load(image);
    } catch (const std::exception&) {
        FreeAndClear(pixels);
        throw;
    }
}

SGIPixelBuffer::~SGIPixelBuffer() { FreeAndClear(pixels); }

bool SGIPixelBuffer::Load(const RasterImage* image) {
    if (!image) return false;
    const std::uint64_t w = image->width > 0 ? std::uint64_t(image->width) : 1;
    const std::uint64_t h = image->height > 0 ? std::uint64_t(image->height) : 1;
    if (!RasterImage::SizeIsAllowed(qint64(w), qint64(h), 4)) return false;
    QImage rgba;
    if (!image->isNull()) {
        // Straight RGBA: colours as they are, the alpha in the fourth byte (255 where the image is opaque).
        rgba = image->toQImage().convertToFormat(QImage::Format_RGBA8888);
        if (rgba.isNull()) return false;
    }
    auto* loaded = new (std::nothrow) std::uint8_t[w * h * 4]();
    if (!loaded) return false;
    if (!rgba.isNull())
        for (std::uint64_t y = 0; y < h; ++y) std::memcpy(loaded + y * w * 4, rgba.constScanLine(int(y)), w * 4);
    FreeAndClear(pixels);
    pixels = loaded;
    channels = 4;
    width = w;
    height = h;
    bytesPerRow = std::int64_t(w * 4);
    return true;
}

bool SGIPixelBuffer::WriteFile(const QUrl& url) const {
    if (!pixels || width > kMaxSide || height > kMaxSide || !url.isLocalFile()) return false;
    const QByteArray file = EncodeSGIRGBA(pixels, qsizetype(width * 4), qint64(width), qint64(height));
    if (file.isEmpty()) return false;
    ScratchFile scratch(url);
    return scratch.writeAndMoveIntoPlace(file);
}
