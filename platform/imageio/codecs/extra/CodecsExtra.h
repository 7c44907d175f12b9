#pragma once
// The codecs of the "extra" group (JPEG 2000, OpenEXR, camera raw, HEIF/AVIF): one factory per codec, each in
// its own file, registered by AppendExtraCodecs. Every factory returns a read-only codec entry.

#include "ImageCodec.h"

ImageCodec MakeJPEG2000Codec();  // CodecJPEG2000.cpp
ImageCodec MakeEXRCodec();       // CodecEXR.cpp
ImageCodec MakeRawCodec();       // CodecRaw.cpp
ImageCodec MakeHEIFCodec();      // CodecHEIF.cpp (HEIC/HEIF)
ImageCodec MakeAVIFCodec();      // CodecHEIF.cpp

// Converts linear-light float pixels (as the OpenEXR reader returns them, premultiplied alpha allowed) to
// sRGB-encoded 16-bit samples with straight alpha: values are clamped to 0..1, un-premultiplied, then put
// through the sRGB transfer function. Images that are not Float32 are returned unchanged. nullopt only when
// the 16-bit buffer cannot be allocated.
std::optional<RasterImage> LinearFloatToSRGB16(const RasterImage& image);
