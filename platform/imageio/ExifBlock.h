#pragma once
// A small bounds-checked reader and patcher of TIFF-structured EXIF blobs ("II*\0" or "MM\0*" followed by
// IFDs, as JPEG APP1 carries after "Exif\0\0" and PNG eXIf holds). Reads never leave the blob and never loop;
// a malformed blob reads as absent values. Patching never moves existing data (maker notes and other
// offsets stay valid): the blob is copied unchanged and a new IFD0 is appended and linked from the header.
//
// Pure functions over values; any thread.

#include <QByteArray>
#include <optional>

namespace ExifBlock {

struct Summary {
    int orientation = 0;     // 1..8; 0 when absent or invalid
    double xResolution = 0;  // as stored, in resolutionUnit; 0 when absent
    double yResolution = 0;
    int resolutionUnit = 2;  // 1 none, 2 inch (the default), 3 centimetre
    // The resolution in dots per inch; 0 when absent or when the unit is "none".
    double dpiX() const;
    double dpiY() const;
};

// The IFD0 values of a blob; nullopt when the blob does not start with a TIFF header.
std::optional<Summary> Read(const QByteArray& tiff);

// The blob after an "Exif\0\0" prefix (as JPEG APP1 segments carry it); the bytes unchanged without one.
QByteArray StripExifHeader(const QByteArray& bytes);

struct Update {
    int orientation = 0;   // 1..8 sets Orientation; 0 leaves it
    double dpiX = 0;       // > 0 sets XResolution and YResolution (both needed) with ResolutionUnit inch
    double dpiY = 0;
    int pixelWidth = 0;    // > 0 rewrites PixelXDimension / PixelYDimension where the Exif IFD has them
    int pixelHeight = 0;
};

// A little-endian blob holding only the updated IFD0 tags.
QByteArray MakeMinimal(const Update& update);

// The blob with the update applied to IFD0 (and the Exif IFD's pixel dimensions), the IFD1 thumbnail
// unlinked. Empty when the blob cannot be parsed; callers then fall back to MakeMinimal.
QByteArray Patch(const QByteArray& tiff, const Update& update);

// The blob a writer embeds: given (an "Exif\0\0" prefix dropped) with the update applied, or a minimal blob
// holding only the update when there is none, when it cannot be parsed, or when the patched blob would be
// larger than maxSize bytes.
QByteArray ForWriting(const QByteArray& given, const Update& update, qsizetype maxSize = 0x7fff0000);

}  // namespace ExifBlock
