#pragma once
// The WebP decoding adapter: WebP bytes decoded with libwebp into an uncompressed TIFF file, the image size
// of WebP bytes, a decode into RGBA, and a writer of decoded buffers in eight file formats.
//
// Plain functions over libwebp's decoding interface on the caller's thread, without shared state (libwebp's
// use_threads stays 0). Failures record their reason (Fail); nothing is printed. Paths are NUL-terminated
// local paths; "-" means the standard output for SaveDecodedPicture.

#include <webp/decode.h>

#include <cstddef>
#include <cstdint>

// Result codes of the decoding functions (0 = done).
constexpr int kWebPDecoderVersionMismatch = -233;  // WebPInitDecoderConfig refused the library's ABI
constexpr int kWebPHeaderUnreadable = -234;        // the bitstream header cannot be parsed
constexpr int kWebPDecodeOrWriteFailed = -235;     // decoding or writing the output failed; no file is left

// The format argument of SaveDecodedPicture and the buffer colour space each one needs.
enum DecodedPictureFormat : uint32_t {
    kDecodedPNG = 0,         // MODE_RGB or MODE_RGBA
    kDecodedPAM = 1,         // a 4-byte RGB mode (RGB with alpha)
    kDecodedPPM = 2,         // a 3-byte RGB mode
    kDecodedPGM = 3,         // MODE_YUV or MODE_YUVA: the Y, U, V (and A) planes as one gray image
    kDecodedBMP = 4,         // MODE_BGR (24 bits) or a 4-byte mode (32 bits)
    kDecodedTIFF = 5,        // MODE_RGB, or MODE_RGBA / MODE_rgbA (alpha marked associated)
    kDecodedRawYUV = 6,      // MODE_YUV or MODE_YUVA: the planes one after the other
    kDecodedAlphaPlane = 7,  // MODE_YUVA: the alpha plane as PGM
};

// Decodes the WebP file in data (size bytes) with config (initialised by the caller with
// WebPInitDecoderConfig) and writes a 210-byte-header uncompressed TIFF to tiffPath (or only decodes when
// tiffPath is null). The decoded pixels are freed before returning. Answers 0 when done,
// kWebPHeaderUnreadable when the header cannot be parsed (nothing written), kWebPDecodeOrWriteFailed when
// decoding or writing failed (no file left at tiffPath). Animated files record "animated WebP files are not
// supported" and fail to decode.
int DecodeWebPToTIFFFile(const uint8_t* data, size_t size, WebPDecoderConfig* config, const char* tiffPath);

// Stores the image's width and height; 0 when done, kWebPDecoderVersionMismatch or kWebPHeaderUnreadable
// (outputs untouched) otherwise.
int GetWebPDimensions(const uint8_t* data, size_t size, int* width, int* height);

// Decodes into config->output as MODE_RGBA (straight alpha); the caller frees it with WebPFreeDecBuffer.
// kWebPHeaderUnreadable when the header cannot be parsed, else 0 (a failed decode leaves the output empty).
int DecodeWebPToRGBA(const uint8_t* data, size_t size, WebPDecoderConfig* config);

// Writes a decoded buffer to path in the given format. 1 written; 0 when the format is unknown or does not
// match the buffer's colour space (no file is created then), when the output cannot be opened, or when
// writing fails (the partial file is removed).
int SaveDecodedPicture(const WebPDecBuffer* buffer, DecodedPictureFormat format, const char* path);
