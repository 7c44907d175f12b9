#pragma once
// The keys of the property maps that image sources hand out and image destinations take.
//
// A properties map is a QVariantMap. Top-level keys describe the image as the platform's image services
// did; dictionaries ("{TIFF}", "{Exif}", ...) are nested QVariantMaps keyed by the tag names of the format.
// Raw metadata blobs travel as QByteArray values so that writers can embed them unchanged.

#include <QString>

namespace ImageProperty {
// Top level
inline const QString PixelWidth = QStringLiteral("PixelWidth");    // int
inline const QString PixelHeight = QStringLiteral("PixelHeight");  // int
inline const QString DPIWidth = QStringLiteral("DPIWidth");        // double; absent = 72
inline const QString DPIHeight = QStringLiteral("DPIHeight");      // double; absent = 72
inline const QString Orientation = QStringLiteral("Orientation");  // int 1..8 (EXIF); absent = 1
inline const QString HasAlpha = QStringLiteral("HasAlpha");        // bool
inline const QString Depth = QStringLiteral("Depth");              // int bits per sample
inline const QString ColorModel = QStringLiteral("ColorModel");    // "Gray", "RGB", "CMYK", "Lab"
inline const QString IsFloat = QStringLiteral("IsFloat");          // bool
inline const QString IsIndexed = QStringLiteral("IsIndexed");      // bool
inline const QString Linear = QStringLiteral("Linear");            // bool: float samples are linear light
inline const QString ProfileName = QStringLiteral("ProfileName");  // QString, from the ICC profile's description
// Raw blobs
inline const QString ICCProfile = QStringLiteral("ICCProfile");    // QByteArray
inline const QString ExifData = QStringLiteral("ExifData");        // QByteArray: TIFF-structured EXIF ("II*\0"/"MM\0*" ...)
inline const QString XMPData = QStringLiteral("XMPData");          // QByteArray
inline const QString IPTCData = QStringLiteral("IPTCData");        // QByteArray
// Writing only
inline const QString LossyCompressionQuality = QStringLiteral("LossyCompressionQuality");  // double 0..1
// Format dictionaries
inline const QString TIFFDictionary = QStringLiteral("{TIFF}");
inline const QString ExifDictionary = QStringLiteral("{Exif}");
inline const QString GPSDictionary = QStringLiteral("{GPS}");
inline const QString JFIFDictionary = QStringLiteral("{JFIF}");
inline const QString PNGDictionary = QStringLiteral("{PNG}");
inline const QString GIFDictionary = QStringLiteral("{GIF}");
inline const QString IPTCDictionary = QStringLiteral("{IPTC}");
inline const QString PhotoshopDictionary = QStringLiteral("{8BIM}");
}  // namespace ImageProperty
