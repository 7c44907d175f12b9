#pragma once
// In-memory JPEG: packed 8-bit samples to JPEG data with a resolution, and JPEG data (DCT streams of PDF
// files among them) to packed 8-bit samples. Free functions over libjpeg-turbo (through the image layer's
// JPEGLibrary); no state between calls, any thread.
//
// Samples keep the polarity libjpeg has: CMYK is neither inverted on decoding nor on encoding (a PDF's
// /Decode array decides how decoded data are read; the image layer's JPEG codec handles files).

#include <cstddef>
#include <cstdint>

// Decodes JPEG data to packed samples in libjpeg's default output colour space, rows from the top, each
// width × components bytes. On success (answer 0): *componentCode is 1 (gray), 2 (RGB) or 4 (CMYK);
// *samples is a buffer from malloc that the caller frees; *sampleSize its byte count; *width and *height
// the pixel size; *dpiX and *dpiY the JFIF density in dots per inch when the file states one in inches or
// centimetres (left as the caller set them otherwise). Answers 1 on failure (not a JPEG, damaged headers,
// unsupported features, a size over the image layer's limits, no memory) and hands nothing back. Data cut
// off in the scans decode to their end.
int DecodeJPEGData(const uint8_t* data, size_t size, int* componentCode, uint8_t** samples, uint64_t* sampleSize,
                   uint32_t* width, uint32_t* height, double* dpiX, double* dpiY);

// Encodes packed samples (rows from the top, components × width bytes each) given in libjpeg's input colour
// space code (1 gray, 2 RGB, 4 CMYK) at quality 0..100. Gray and RGB get a JFIF density in dots per inch
// (truncated to whole numbers, 1..65535); CMYK gets an Adobe marker and no JFIF marker (JFIF describes
// 1 and 3 components only), its resolution written as EXIF X/YResolution. On success *jpeg is a buffer from
// malloc that the caller frees and *jpegSize its length; on failure *jpeg is null and *jpegSize 0.
void EncodeJPEGData(uint32_t width, uint32_t height, const uint8_t* samples, int colorSpace, int components,
                    uint8_t** jpeg, double dpiX, double dpiY, uint64_t* jpegSize, int quality);
