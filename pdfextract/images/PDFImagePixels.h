#pragma once
// Pixel assembly for the PDF image decoding (PDFImageDecoding.cpp): samples in a PDF colour space made into
// a RasterImage (CalGray, CalRGB and Lab converted to sRGB through lcms2, ICCBased tagged with its
// profile), alpha planes attached, and planes scaled. Free functions, any thread.

#include <QByteArray>
#include <optional>

#include "PDFColorSpace.h"
#include "RasterImage.h"

// samples: width × height × space.componentCount samples, one byte each (two, native byte order, when
// sixteenBit), stored over the space's component ranges (0 = low end, full scale = high end). The space
// must be a device, Cal, Lab or ICCBased space (not Indexed). nullopt when the sizes disagree.
std::optional<RasterImage> ImageInColorSpace(const PDFColorSpace& space, int width, int height,
                                             const QByteArray& samples, bool sixteenBit);

// The image (no alpha) with an alpha channel from alpha (width × height bytes, 255 opaque), scaled to 16 bits
// for a 16-bit image.
std::optional<RasterImage> AttachAlpha(const RasterImage& image, const QByteArray& alpha);

// A plane of one byte per pixel scaled by nearest neighbour from width × height to targetWidth × targetHeight.
QByteArray ScalePlane(const QByteArray& plane, int width, int height, int targetWidth, int targetHeight);

// An ICC profile (lcms2, serialised) for CalGray or CalRGB parameters; empty when lcms2 refuses them.
QByteArray CalibratedProfile(const PDFColorSpace& space);
