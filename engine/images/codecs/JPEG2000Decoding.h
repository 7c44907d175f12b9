#pragma once
// JPEG 2000 data held in memory (a raw codestream or a JP2 file, as in the JPX streams of PDF files) decoded
// into 8-bit pixel-interleaved samples for the PDF image decoding.
//
// The decoding itself is the image layer's (OpenJPEG 2.5 over a memory stream, the declared size checked
// before decoding, OpenJPEG's messages dropped): subsampled components are brought to the full grid, sYCC
// becomes RGB, signed samples are shifted to unsigned, precisions below 8 bits are scaled to 0..255 and
// precisions above 8 bits keep their top 8 bits. A free function on the caller's thread, no shared state.

#include <QByteArray>
#include <cstdint>

// Decodes data. *colorSpaceType is a PDF colour space number (0 none given, 1 DeviceGray, 2 DeviceRGB,
// 3 DeviceCMYK). On success (answer 0):
// - *samples holds width × height × *componentCount bytes, rows from the top, samples interleaved: the
//   colour samples (1 gray, 3 RGB or 4 CMYK) followed by an alpha sample when the image has one.
// - *colorSpaceType, when the caller passed 0, becomes 1 (gray), 2 (RGB) or 3 (CMYK) from the colour samples;
//   any other value the caller passed stays. Four components without an alpha channel are CMYK unless the
//   file says sRGB or sYCC: a raw codestream (no colour space at all) and a JP2 file tagged with a CMYK ICC
//   profile give CMYK; gray or RGB with a fourth, opacity, component give 2 or 4 samples.
// - *componentCount is the samples per pixel written (colour and alpha; components beyond those are
//   dropped).
// - *iccProfile receives the file's embedded ICC profile only when the caller passed 0 as *colorSpaceType and
//   the file has one; otherwise it is not touched.
// Answers -1 when data are shorter than 2 bytes, are no JPEG 2000 data, or cannot be decoded within the
// image layer's limits; no out-parameter is touched then.
int DecodeJPEG2000Data(const QByteArray& data, QByteArray* samples, int32_t* colorSpaceType,
                       uint64_t* componentCount, QByteArray* iccProfile);
