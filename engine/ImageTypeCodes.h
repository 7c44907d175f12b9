#pragma once
// The engine's numbers for image and document formats, and their translation to and from type identifiers
// ("public.jpeg", ...) and file extensions.
//
// Everything here is pure or reads only built-in data, keeps no state between calls and may be called from
// any thread. Nothing reports an error: an unknown identifier is code 0, an unknown code has the JPEG output
// identifier, and an extension that cannot be had is the empty string.

#include <QString>
#include <QUrl>
#include <cstdint>

// Image formats. 8, 13, 23 and 24 are output formats only and never come from an identifier.
enum ImageTypeCode : std::int32_t {
    ImageTypeNone = 0,  // as an output type: keep the source's type
    ImageTypePhotoshop = 1,
    ImageTypeGIF = 2,
    ImageTypeJPEG2000 = 3,
    ImageTypeJPEG = 4,
    ImageTypeOpenEXR = 5,
    ImageTypeICNS = 6,
    ImageTypePNG = 7,
    ImageTypePDF = 8,           // a one-page PDF
    ImageTypeTGA = 9,
    ImageTypeTIFF = 10,
    ImageTypeBMP = 11,
    ImageTypeSGI = 12,
    ImageTypeCMYKTIFF = 13,     // a TIFF drawn in CMYK
    ImageTypePICT = 14,
    ImageTypeIllustrator = 15,
    ImageTypeMacPaint = 16,
    ImageTypeQuickTimeImage = 17,
    ImageTypeICO = 18,
    ImageTypeXBitmap = 19,
    ImageTypeFlashPix = 20,
    ImageTypeFax = 21,
    ImageTypeCameraRaw = 22,
    ImageTypeMultiPageTIFF = 23, // all pages in one TIFF
    ImageTypeWebP = 24,
};

// Document formats; 0 means not recognised (15 and 35 are not used).
enum DocumentTypeCode : std::int32_t {
    DocumentTypeNone = 0,
    DocumentTypeRTF = 1,
    DocumentTypeRTFD = 2,
    DocumentTypeHTML = 3,
    DocumentTypeText = 4,
    DocumentTypePlainText = 5,  // plain text and system logs
    DocumentTypeWebArchive = 6,
    DocumentTypeOpenDocumentText = 7,
    DocumentTypeOpenDocumentTextTemplate = 8,
    DocumentTypeOpenOfficeText = 9,
    DocumentTypeOpenOfficeTextTemplate = 10,
    DocumentTypeWordOpenXML = 11,
    DocumentTypeWordXML = 12,
    DocumentTypeWord97 = 13,
    DocumentTypeMacPlainText = 14,
    DocumentTypeKeynote = 16,
    DocumentTypePowerPoint97 = 17,
    DocumentTypeExcel97 = 18,
    DocumentTypeOpenDocumentGraphics = 19,
    DocumentTypeOpenDocumentGraphicsTemplate = 20,
    DocumentTypeOpenDocumentPresentation = 21,
    DocumentTypeOpenDocumentPresentationTemplate = 22,
    DocumentTypeOpenDocumentSpreadsheet = 23,
    DocumentTypeOpenDocumentSpreadsheetTemplate = 24,
    DocumentTypeOpenDocumentChart = 25,
    DocumentTypeOpenDocumentChartTemplate = 26,
    DocumentTypeOpenDocumentImage = 27,
    DocumentTypeOpenDocumentImageTemplate = 28,
    DocumentTypeOpenDocumentFormula = 29,
    DocumentTypeOpenDocumentFormulaTemplate = 30,
    DocumentTypeOpenDocumentMaster = 31,
    DocumentTypeOpenDocumentWeb = 32,
    DocumentTypeOfficeOpenXMLTemplate = 33,
    DocumentTypeExcelOpenXML = 34,
    DocumentTypePowerPointOpenXML = 36,
    DocumentTypePowerPointOpenXMLTemplate = 37,
};

// The image format an identifier names exactly (a subtype of a listed type is not recognised); 0 for a
// null, empty or unlisted identifier. In restricted mode only the formats that every image reader handles
// (JPEG, TIFF, PNG, GIF, JPEG 2000, BMP, Photoshop, OpenEXR, Targa, icon family) are recognised.
ImageTypeCode ImageTypeCodeForUTI(const QString& identifier, bool restricted);

// The restricted image format of a file, from the platform's type identifier for it (TypeIdentifierForURL);
// 0 when the platform cannot tell the file's type.
ImageTypeCode ImageTypeCodeForURL(const QUrl& url);

// The document format an identifier names exactly; 0 for a null or unlisted identifier.
DocumentTypeCode DocumentTypeCodeForUTI(const QString& identifier);

// The type identifier of the files written for an output format. Any code outside 1..23 (0, negative,
// larger, and 24, whose converter writes through an intermediate file) gives "public.jpeg".
QString OutputTypeIdentifierForImageType(std::int32_t code);

// The file extension (without a dot) of files written for an output format, read from the "ImageExtension"
// resource at every call. Empty when the resource is missing or unreadable, for a negative code, and for a
// code past the end of the resource's list.
QString ImageExtensionForType(std::int32_t code);

// Test hook: makes ImageExtensionForType read the list from path instead of the built-in resource
// (a missing path simulates a missing resource). An empty path restores the built-in resource.
void SetImageExtensionResourcePathForTesting(const QString& path);
