#pragma once
// Device CMYK pixels in the RGB that poppler draws them in, so that an image extracted from a page matches
// the page as it is rendered (pdftoppm and our rasterizer both go through poppler). poppler's own device
// CMYK conversion is called, not re-derived: it mixes the RGB of the sixteen ink combinations, which gives
// ink colours rather than the saturated primaries of 1 − C, 1 − M, 1 − Y.
//
// Threads: any thread, any number at once. Ownership: the result is a new image.

#include <optional>

#include "RasterImage.h"

// The CMYK image (8- or 16-bit, with or without alpha, no profile) as RGB of the same sample type and
// alpha; nullopt for any other image or when the result cannot be allocated.
std::optional<RasterImage> PopplerRGBFromDeviceCMYK(const RasterImage& image);
