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
