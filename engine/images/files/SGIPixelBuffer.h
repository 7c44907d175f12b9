#pragma once
// SGIPixelBuffer: an image as 8-bit RGBA pixels, written as an uncompressed SGI image file (the writer of the
// SGI output type), and the byte-order helpers it uses.
//
// The file is made by the image layer's SGI encoder (EncodeSGIRGBA in SGIEncoding.h): a 512-byte header and
// four planes (red, green, blue, alpha), rows from the bottom up. The fourth channel is the image's alpha (255
// for opaque images). The format describes at most 65535 pixels per side; larger images are refused.
//
// A plain value owning its pixel array; one thread at a time.

#include <QUrl>
#include <cstdint>

#include "RasterImage.h"

class SGIPixelBuffer {
public:
    // Every field zero, no pixels.
    SGIPixelBuffer() = default;
    // Loads image (see Load); a failed load leaves the empty buffer.
    explicit SGIPixelBuffer(const RasterImage* image);
    ~SGIPixelBuffer();
    SGIPixelBuffer(const SGIPixelBuffer&) = delete;
    SGIPixelBuffer& operator=(const SGIPixelBuffer&) = delete;

    // The image's pixels as straight RGBA, rows from the top; a side of 0 counts as 1 (such a picture is
    // all zero bytes). False, leaving the buffer as it was, without an image, for an image whose pixels
    // cannot be converted, or beyond the image layer's size limits.
    bool Load(const RasterImage* image);

    std::uint64_t GetWidth() const { return width; }
    std::uint64_t GetHeight() const { return height; }
    const std::uint8_t* GetPixels() const { return pixels; }

    // Writes the SGI file at a local file URL (through a scratch file, replacing an existing file only when
    // complete). False without pixels, for a side above 65535, or when the file cannot be written.
    bool WriteFile(const QUrl& url) const;

private:
    std::uint8_t* pixels = nullptr;  // height × width × 4 bytes, rows from the top
    std::uint64_t height = 0;
    std::uint64_t width = 0;
    std::int64_t bytesPerRow = 0;
    std::int64_t channels = 0;
};

// Byte-order helpers: each stores at dest (PutByte: the low byte; PutBigEndian16: the low 16 bits, high byte
// first; PutBigEndian32: 32 bits, high byte first).
void PutByte(std::uint8_t* dest, std::uint32_t value);
void PutBigEndian16(std::uint8_t* dest, std::uint32_t value);
void PutBigEndian32(std::uint8_t* dest, std::uint32_t value);
// A 16-bit value with its two bytes exchanged, sign-extended to int.
int SwapBytes16(std::uint16_t value);
// A 32-bit value in reversed byte order.
std::uint32_t SwapBytes32(std::uint32_t value);
// Deletes the array that pointer holds and sets the pointer to null.
template <typename T>
void FreeAndClear(T*& pointer) {
    delete[] pointer;
    pointer = nullptr;
}
