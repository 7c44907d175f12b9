#pragma once
// The JPEG codec of the image layer (libjpeg-turbo through JPEGLibrary).
//
// Reads baseline, progressive and arithmetic-coded 8-bit JPEG in gray, YCbCr, RGB, CMYK and YCCK; Adobe CMYK
// samples are inverted on reading so that CMYK comes out as ink amounts. The ICC profile comes from the APP2
// segments, EXIF (orientation, resolution) from APP1, the resolution from the JFIF density (else EXIF, else
// 72 dpi). 12-bit and lossless JPEG fail.
//
// Writes 8-bit gray, RGB and CMYK (alpha flattened onto white; 16-bit and float samples reduced to 8 bits).
// CMYK files follow Adobe's convention: an APP14 Adobe marker, inverted samples, no JFIF marker (JFIF knows
// only 1 and 3 components); their resolution travels in EXIF. Gray and RGB files carry a JFIF density in
// dots per inch. Every file gets an EXIF APP1 with Orientation (when given), X/YResolution and
// ResolutionUnit, patched into the ExifData property when one is given. Properties read: DPIWidth,
// DPIHeight, Orientation, LossyCompressionQuality (0..1, × 100 truncated; default 0.75), ICCProfile (when
// the image has none), ExifData, XMPData.

#include "ImageCodec.h"

ImageCodec MakeJPEGCodec();

// The pixels of a JPEG file's data as the codec's decoder gives them (8-bit gray, RGB or CMYK ink amounts,
// the ICC profile attached, no orientation applied), decoded at 1/scaleDenominator of the size (2, 4 or 8,
// scaled in the DCT domain; any other value: the full size). nullopt with *error set on failure (truncated
// data included).
std::optional<RasterImage> DecodeJPEGImage(const ImageBytes& bytes, int scaleDenominator, QString* error = nullptr);

// What decoding a JPEG file's data (at 1/scaleDenominator of the size, as above) and encoding the pixels with
// this codec's encoder and the given properties would write, made in one pass without holding the decoded
// picture (JPEGLibrary.h, TranscodeJPEG). model is the output's: RGB (from YCbCr, RGB or gray data) or gray
// (from gray data, or the luma of YCbCr data); icc is the profile to embed (empty: the properties' one, if
// any). False with *error set for CMYK data, another model, or data that do not decode to their end.
bool TranscodeJPEGImage(const ImageBytes& bytes, int scaleDenominator, PixelModel model, const QByteArray& icc,
                        const QVariantMap& properties, QByteArray* out, QString* error = nullptr);
