#pragma once
// Small helpers shared by the library-backed codecs (PNG, TIFF, GIF, WebP): EXIF blobs as these formats
// carry them, the values writers take from a property map, and the
// conversion a writer needs to turn any RasterImage into the sample layouts its format stores.
//
// All functions are pure (no shared state) and safe on any thread.

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "RasterImage.h"

namespace librarycodecs {

// The TIFF-structured EXIF blob of a chunk ("Exif\0\0" prefix dropped), with its Orientation (0 when
// absent); an empty blob when the bytes are not EXIF.
struct ExifInfo {
    QByteArray blob;
    int orientation = 0;
};
ExifInfo ReadExif(const QByteArray& chunk);

// The EXIF blob a writer embeds: the property map's ExifData with Orientation set from the map (a minimal
// blob when there is none), or empty when there is no blob and the orientation is 1.
QByteArray ExifForWriting(const QVariantMap& properties);

// DPI from a property map (DPIWidth/DPIHeight); values that are missing or not positive give 72.
double PropertyDPI(const QVariantMap& properties, const QString& key);
// Orientation 1..8 from a property map; anything else gives 1.
int PropertyOrientation(const QVariantMap& properties);
// The ICC profile a writer embeds: the property map's, else the image's own.
QByteArray PropertyICCProfile(const QVariantMap& properties, const RasterImage& image);

// The image as an integer image with straight (or no) alpha: float samples become 16-bit, premultiplied
// alpha is divided out. With rgbFromCMYK, CMYK becomes RGB by the naive inverse (R = (1 − C)(1 − K) ...).
// nullopt when the copy cannot be allocated.
std::optional<RasterImage> StraightIntegerImage(const RasterImage& image, bool rgbFromCMYK);

}  // namespace librarycodecs
