#pragma once
// Resampling without aliasing. AreaAverageShrink runs before smooth drawing when a picture is drawn at half its
// size or less: bilinear sampling alone skips pixels there (moiré on fine patterns, lost thin lines).
// ScaleRasterImage resamples pixels of any model without drawing them.
//
// A shrinking output pixel is the mean of the source area it covers (fractional coverage at the edges of that
// area), computed on premultiplied samples so that transparent pixels lend no colour. Pure functions; any
// thread.

#include <QImage>
#include <optional>

#include "RasterImage.h"

// The image shrunk to targetWidth × targetHeight (each clamped to 1 .. the source's side), in the premultiplied
// RGBA format of depth (RGBA8888_Premultiplied, RGBA64_Premultiplied, RGBA32FPx4_Premultiplied). A null image
// for a null source or when memory cannot be had.
QImage AreaAverageShrink(const QImage& image, int targetWidth, int targetHeight, SampleType depth);

// The premultiplied RGBA QImage format of a sample depth.
QImage::Format PremultipliedFormat(SampleType depth);

// The image resampled to width × height in its own model, sample type and alpha mode (any number of channels,
// CMYK included): an axis that shrinks takes area averages, an axis that grows interpolates linearly between
// pixel centres. Straight alpha is premultiplied for the averaging and straightened again, so transparent
// pixels lend no colour. Used where drawing through RGB would lose information (a CMYK source's black plate).
// nullopt for a null image, a non-positive size, or a result beyond the image layer's limits.
std::optional<RasterImage> ScaleRasterImage(const RasterImage& image, int width, int height);
