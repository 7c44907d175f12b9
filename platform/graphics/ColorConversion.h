#pragma once
// Colour conversions of the drawing layer: fixed device formulas for the output colour models, and lcms2
// for colour-managed sources (ICC-tagged RGB and grey, CMYK with a profile, Lab).
//
// Device formulas (values 0..1; CMYK values are ink amounts, 0 = no ink):
//   RGB -> device CMYK: K = 1 - max(R, G, B); C = (1 - R - K) / (1 - K), M and Y likewise (0 when K = 1);
//   RGB -> device grey: Rec. 601 luma 0.299 R + 0.587 G + 0.114 B on the encoded values;
//   grey -> device CMYK: black ink only, K = 1 - grey;
//   untagged CMYK -> RGB: the naive inverse R = (1 - C)(1 - K), G and B likewise.
// A device colour model has no room for transparency unless asked: transparent pixels are flattened onto
// white first (white is no ink in CMYK).
//
// Colour-managed conversions go to sRGB with lcms2: an ICC profile whose colour space matches the pixel
// model (RGB, grey or CMYK) converts the pixels; a profile that is missing, unreadable or of another colour
// space leaves the pixels untagged (device formulas). Lab uses lcms2's built-in v4 Lab profile.
//
// Results are new images with tightly packed rows; inputs are never changed. nullopt for a null input or
// when the result cannot be allocated (the image layer's limits apply).
//
// Threads: every function may run on any thread at once with others. Each lcms2 conversion makes its own
// context, profiles and transform (with cmsFLAGS_NOCACHE) and frees them before returning.

#include <QByteArray>
#include <array>
#include <optional>

#include "RasterImage.h"

struct DeviceCMYKValue {
    double c = 0.0;
    double m = 0.0;
    double y = 0.0;
    double k = 0.0;
};

struct RGBValue {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// The device formulas for one colour (inputs clamped to 0..1).
DeviceCMYKValue DeviceCMYKFromRGB(double r, double g, double b);
double DeviceGrayFromRGB(double r, double g, double b);
DeviceCMYKValue DeviceCMYKFromGray(double gray);
RGBValue RGBFromDeviceCMYK(double c, double m, double y, double k);

// The image without alpha: every pixel composited onto white (RGB and grey) or scaled towards no ink (CMYK).
// Model, sample type and profile stay. An image without alpha is returned unchanged.
std::optional<RasterImage> FlattenOntoWhite(const RasterImage& image);

// The image in sRGB, with the same sample type (float CMYK becomes 16-bit) and the same alpha presence (alpha
// straight). ICC-tagged pixels go through lcms2; untagged grey is copied into the three channels, untagged
// CMYK takes the naive inverse, untagged RGB is returned with its samples (alpha made straight). The result
// carries no profile.
std::optional<RasterImage> ConvertToSRGB(const RasterImage& image);

// Device grey without alpha, 8-bit unless another sample type is asked for (a 16-bit or float source kept in
// its own depth): managed sources to sRGB first, transparency flattened onto white, then luma (grey sources
// keep their values).
std::optional<RasterImage> ConvertToDeviceGray(const RasterImage& image, SampleType type = SampleType::UInt8);

// Device CMYK, 8-bit unless another sample type is asked for: CMYK sources keep their inks, grey becomes black
// ink only, RGB (after any managed conversion to sRGB) takes the formula. With keepAlpha and a source with
// alpha the result keeps a straight alpha channel (five samples per pixel); otherwise transparency is
// flattened onto white (no ink).
std::optional<RasterImage> ConvertToDeviceCMYK(const RasterImage& image, bool keepAlpha = false,
                                               SampleType type = SampleType::UInt8);

// Lab samples in one of lcms2's encodings: Lab8 (L 0..255 for 0..100, a and b offset by 128), Lab16 (the
// ICC v4 16-bit encoding: L 0..65535, a and b offset by 32896), Float (L 0..100, a and b as they are).
enum class LabEncoding { Lab8, Lab16, Float };

// width × height Lab pixels (rows of bytesPerRow bytes, three samples per pixel plus one alpha sample of the
// same encoding width when hasAlpha, alpha being 0..255, 0..65535 or 0..1) to sRGB of the matching sample
// type (8-bit, 16-bit, float), alpha straight. whitePointXYZ: the Lab white (D50 when not given).
std::optional<RasterImage> ConvertLabToSRGB(int width, int height, const uchar* samples, qsizetype bytesPerRow,
                                            LabEncoding encoding, bool hasAlpha = false,
                                            std::optional<std::array<double, 3>> whitePointXYZ = std::nullopt);

// One Lab colour (L 0..100) to sRGB 0..1, clamped; nullopt when lcms2 cannot make the transform.
std::optional<RGBValue> LabToSRGB(double L, double a, double b,
                                  std::optional<std::array<double, 3>> whitePointXYZ = std::nullopt);
