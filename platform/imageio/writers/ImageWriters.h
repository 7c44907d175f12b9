#pragma once
// The writers of the formats whose readers live elsewhere in the layer: SGI, TGA, BMP, PSD and the icon
// family (our own), ICO (Qt's handler), GIF (giflib with our own quantizer), JPEG 2000 (OpenJPEG) and
// OpenEXR (OpenEXR's RGBA interface). AttachImageWriters gives each
// of those registry entries its createEncoder.
//
// Every writer takes one image; its pixels are converted to what the format stores when finalize runs, after
// the output's size is checked against the layer's limits. Encoders keep per-file state only.

#include <functional>
#include <memory>
#include <optional>

#include <QImage>

#include "ImageCodec.h"

namespace imagewriters {

// Writes one image with its properties into *out; false when the format cannot hold it.
using EncodeFunction = std::function<bool(const RasterImage& image, const QVariantMap& properties, QByteArray* out)>;
// An encoder for one-image formats: a second image is refused, finalize without an image fails.
std::unique_ptr<ImageEncoder> MakeSingleImageEncoder(EncodeFunction encode);

// The image as straight 8-bit RGBA (CMYK by the naive inverse, premultiplied alpha divided out, opaque
// images with alpha 255); a null QImage when it is beyond the layer's limits or cannot be converted.
QImage StraightRGBA8(const RasterImage& image);

bool EncodeSGI(const RasterImage& image, const QVariantMap& properties, QByteArray* out);
bool EncodeTGA(const RasterImage& image, const QVariantMap& properties, QByteArray* out);
bool EncodeBMP(const RasterImage& image, const QVariantMap& properties, QByteArray* out);
bool EncodeICO(const RasterImage& image, const QVariantMap& properties, QByteArray* out);
bool EncodeGIF(const RasterImage& image, const QVariantMap& properties, QByteArray* out);
bool EncodeJPEG2000(const RasterImage& image, const QVariantMap& properties, QByteArray* out);
bool EncodePSD(const RasterImage& image, const QVariantMap& properties, QByteArray* out);
bool EncodeOpenEXR(const RasterImage& image, const QVariantMap& properties, QByteArray* out);
bool EncodeICNS(const RasterImage& image, const QVariantMap& properties, QByteArray* out);

}  // namespace imagewriters

// Sets createEncoder on the registry entries named "sgi", "tga", "bmp", "ico", "gif", "jpeg2000", "psd",
// "openexr" and "icns"
// (entries that already have an encoder keep it).
void AttachImageWriters(std::vector<ImageCodec>& codecs);
