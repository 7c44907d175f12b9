#pragma once
// Luminance sharpening: an unsharp mask applied to the luminance of a picture only, so edges gain contrast
// while colours keep their hue and saturation.
//
// The luminance is Rec. 601 luma (0.299 R + 0.587 G + 0.114 B) on the encoded values. Its blurred copy comes
// from a separable Gaussian of standard deviation `radius` pixels (edges repeat their outer pixels); each
// pixel's luma then moves by amount × (luma − blurred luma). The change is added to all three colour
// channels alike, which leaves both colour-difference channels (Cb, Cr) untouched; only clamping at black
// and white can change a colour.
//
// Memory: the filter works row by row with a window of 2 × ceil(3 × radius) + 1 rows of floats, whatever
// the picture's height, and changes the pixels in place.
//
// Pure functions on the given pixels; any thread.

#include <QImage>

#include "RasterImage.h"

constexpr double kDefaultSharpenRadius = 1.69;  // pixels
constexpr double kDefaultSharpenAmount = 0.25;

// Sharpens a premultiplied RGBA canvas image (Format_RGBA8888_Premultiplied, Format_RGBA64_Premultiplied or
// Format_RGBA32FPx4_Premultiplied); the change is scaled by each pixel's alpha and kept within it. False
// (nothing changed) for another format, a null image or an amount or radius that is not positive.
bool SharpenLuminance(QImage& image, double amount = kDefaultSharpenAmount, double radius = kDefaultSharpenRadius);

// Sharpens CMYK ink samples (8-bit, 16-bit or float; a straight alpha sample is left alone). The luminance
// is that of the naive RGB (R = (1 − C)(1 − K), ...); a change of luminance scales the paper left by the
// black ink, 1 − K, so the colour inks and with them the balance of the colour stay. False (nothing
// changed) for another model, a null image or an amount or radius that is not positive.
bool SharpenCMYKLuminance(RasterImage& image, double amount = kDefaultSharpenAmount,
                          double radius = kDefaultSharpenRadius);
