/*
 * Maps type identifiers to image and document codes by a linear search over constant tables, maps
 * output codes back to identifiers, and reads file extensions from a property-list resource. An
 * image lookup searches the common table first and the second table only when the caller is not
 * restricted; a lookup by URL is always restricted. Extensions are read from the resource on every
 * call. The path is the built-in one unless a test has set another; that override, guarded by a
 * mutex, is the only shared state that can change.
 */
#include "ImageTypeCodes.h"

#include <QFile>
#include <QMutex>
#include <QVariantList>
#include <array>
#include <utility>

#include "PropertyList.h"
#include "TypeIdentifiers.h"

namespace {

using ImageTypeEntry = std::pair<const char*, ImageTypeCode>;

// The order of comparison: the formats every reader handles first, the rest only outside restricted mode.
constexpr std::array<ImageTypeEntry, 10> kRestrictedImageTypes{{
    {"public.jpeg", ImageTypeJPEG},
    {"public.tiff", ImageTypeTIFF},
    {"public.png", ImageTypePNG},
    {"com.compuserve.gif", ImageTypeGIF},
    {"public.jpeg-2000", ImageTypeJPEG2000},
    {"com.microsoft.bmp", ImageTypeBMP},
    {"com.adobe.photoshop-image", ImageTypePhotoshop},
    {"com.ilm.openexr-image", ImageTypeOpenEXR},
    {"com.truevision.tga-image", ImageTypeTGA},
    {"com.apple.icns", ImageTypeICNS},
}};

// Searched only after kRestrictedImageTypes misses and only when the caller does not restrict, so
// ImageTypeCodeForURL never reaches these entries.
constexpr std::array<ImageTypeEntry, 10> kFurtherImageTypes{{
    {"com.sgi.sgi-image", ImageTypeSGI},
    {"public.camera-raw-image", ImageTypeCameraRaw},
    {"com.apple.pict", ImageTypePICT},
    {"com.apple.macpaint-image", ImageTypeMacPaint},
    {"public.xbitmap-image", ImageTypeXBitmap},
    {"com.apple.quicktime-image", ImageTypeQuickTimeImage},
    {"public.fax", ImageTypeFax},
    {"com.kodak.flashpix.image", ImageTypeFlashPix},
    {"com.adobe.illustrator.ai-image", ImageTypeIllustrator},
    {"com.microsoft.ico", ImageTypeICO},
}};

// Output identifiers by code, 1..23.
constexpr std::array<const char*, 24> kOutputIdentifiers{
    "public.jpeg",  // 0 (not used: 0 falls into the default)
    "com.adobe.photoshop-image",
    "com.compuserve.gif",
    "public.jpeg-2000",
    "public.jpeg",
    "com.ilm.openexr-image",
    "com.apple.icns",
    "public.png",
    "com.adobe.pdf",
    "com.truevision.tga-image",
    "public.tiff",
    "com.microsoft.bmp",
    "com.sgi.sgi-image",
    "public.tiff",
    "com.apple.pict",
    "com.adobe.illustrator.ai-image",
    "com.apple.macpaint-image",
    "com.apple.quicktime-image",
    "com.microsoft.ico",
    "public.xbitmap-image",
    "com.kodak.flashpix.image",
    "public.fax",
    "public.camera-raw-image",
    "public.tiff",
};

// One row of the document table; several identifiers share a code (the plain-text reports, the
// Keynote spellings), so a code cannot be mapped back to a single identifier.
struct DocumentTypeEntry {
    const char* identifier;
    DocumentTypeCode code;
};

// In the order of comparison; each identifier gives one code.
constexpr DocumentTypeEntry kDocumentTypes[] = {
    {"public.rtf", DocumentTypeRTF},
    {"com.apple.rtfd", DocumentTypeRTFD},
    {"public.html", DocumentTypeHTML},
    {"public.text", DocumentTypeText},
    {"public.plain-text", DocumentTypePlainText},
    {"com.apple.log", DocumentTypePlainText},
    {"com.apple.crashreport", DocumentTypePlainText},
    {"com.apple.panicreport", DocumentTypePlainText},
    {"com.apple.hangreport", DocumentTypePlainText},
    {"com.apple.spinreport", DocumentTypePlainText},
    {"com.apple.aslquery", DocumentTypePlainText},
    {"com.apple.webarchive", DocumentTypeWebArchive},
    {"com.microsoft.word.wordml", DocumentTypeWordXML},
    {"com.microsoft.word.doc", DocumentTypeWord97},
    {"com.apple.traditional-mac-plain-text", DocumentTypeMacPlainText},
    {"com.apple.keynote.key", DocumentTypeKeynote},
    {"com.apple.iWork.Keynote.key", DocumentTypeKeynote},
    {"com.microsoft.powerpoint.ppt", DocumentTypePowerPoint97},
    {"com.microsoft.excel.xls", DocumentTypeExcel97},
    {"org.oasis-open.opendocument.text", DocumentTypeOpenDocumentText},
    {"org.oasis.opendocument.text", DocumentTypeOpenDocumentText},
    {"org.oasis-open.opendocument", DocumentTypeOpenDocumentText},
    {"org.oasis-open.opendocument.text-template", DocumentTypeOpenDocumentTextTemplate},
    {"org.openoffice.text", DocumentTypeOpenOfficeText},
    {"org.openoffice.text-template", DocumentTypeOpenOfficeTextTemplate},
    {"org.oasis-open.opendocument.graphics", DocumentTypeOpenDocumentGraphics},
    {"org.oasis-open.opendocument.graphics-template", DocumentTypeOpenDocumentGraphicsTemplate},
    {"org.oasis-open.opendocument.presentation", DocumentTypeOpenDocumentPresentation},
    {"org.oasis-open.opendocument.presentation-template", DocumentTypeOpenDocumentPresentationTemplate},
    {"org.oasis-open.opendocument.spreadsheet", DocumentTypeOpenDocumentSpreadsheet},
    {"org.oasis-open.opendocument.spreadsheet-template", DocumentTypeOpenDocumentSpreadsheetTemplate},
    {"org.oasis-open.opendocument.chart", DocumentTypeOpenDocumentChart},
    {"org.oasis-open.opendocument.chart-template", DocumentTypeOpenDocumentChartTemplate},
    {"org.oasis-open.opendocument.image", DocumentTypeOpenDocumentImage},
    {"org.oasis-open.opendocument.image-template", DocumentTypeOpenDocumentImageTemplate},
    {"org.oasis-open.opendocument.formula", DocumentTypeOpenDocumentFormula},
    {"org.oasis-open.opendocument.formula-template", DocumentTypeOpenDocumentFormulaTemplate},
    {"org.oasis-open.opendocument.text-master", DocumentTypeOpenDocumentMaster},
    {"org.oasis-open.opendocument.text-web", DocumentTypeOpenDocumentWeb},
    {"org.openxmlformats.wordprocessingml.document", DocumentTypeWordOpenXML},
    {"org.openxmlformats.wordprocessingml.document.macroenabled", DocumentTypeWordOpenXML},
    {"org.openxmlformats.wordprocessingml.template", DocumentTypeOfficeOpenXMLTemplate},
    {"org.openxmlformats.wordprocessingml.template.macroenabled", DocumentTypeOfficeOpenXMLTemplate},
    {"org.openxmlformats.spreadsheetml.template", DocumentTypeOfficeOpenXMLTemplate},
    {"org.openxmlformats.spreadsheetml.template.macroenabled", DocumentTypeOfficeOpenXMLTemplate},
    {"org.openxmlformats.spreadsheetml.sheet", DocumentTypeExcelOpenXML},
    {"org.openxmlformats.spreadsheetml.sheet.macroenabled", DocumentTypeExcelOpenXML},
    {"org.openxmlformats.presentationml.presentation", DocumentTypePowerPointOpenXML},
    {"org.openxmlformats.presentationml.presentation.macroenabled", DocumentTypePowerPointOpenXML},
    {"org.openxmlformats.presentationml.slideshow", DocumentTypePowerPointOpenXML},
    {"org.openxmlformats.presentationml.slideshow.macroenabled", DocumentTypePowerPointOpenXML},
    {"org.openxmlformats.presentationml.template", DocumentTypePowerPointOpenXMLTemplate},
    {"org.openxmlformats.presentationml.template.macroenabled", DocumentTypePowerPointOpenXMLTemplate},
};

// Compares the identifier exactly and case-sensitively against each Latin-1 literal in table
// order. ImageTypeCodeForUTI uses the result as a condition, so ImageTypeNone, the value for a
// miss, has to convert to false.
template <size_t N>
ImageTypeCode Find(const std::array<ImageTypeEntry, N>& entries, const QString& identifier) {
    for (const ImageTypeEntry& entry : entries)
        if (identifier == QLatin1String(entry.first)) return entry.second;
    return ImageTypeNone;
}

// Qt resource path of the bundled extension list, used whenever no override has been set.
const QString kBuiltInExtensionResource = QStringLiteral(":/ImageExtension.plist");

QMutex gResourcePathMutex;
QString gResourcePathOverride;  // guarded by gResourcePathMutex

// Copies the path while holding the lock, so a concurrent call to
// SetImageExtensionResourcePathForTesting is never seen half-done; an empty override means the
// built-in resource.
QString ExtensionResourcePath() {
    QMutexLocker lock(&gResourcePathMutex);
    return gResourcePathOverride.isEmpty() ? kBuiltInExtensionResource : gResourcePathOverride;
}

}  // namespace

// An empty identifier returns at once without searching. For example, "public.png" gives
// ImageTypePNG even when restricted, while "com.apple.pict" gives ImageTypePICT only when
// restricted is false.
ImageTypeCode ImageTypeCodeForUTI(const QString& identifier, bool restricted) {
    if (identifier.isEmpty()) return ImageTypeNone;
    if (const ImageTypeCode code = Find(kRestrictedImageTypes, identifier)) return code;
    // When restricted, a second-table type answers ImageTypeNone, exactly like an unknown
    // identifier.
    if (restricted) return ImageTypeNone;
    return Find(kFurtherImageTypes, identifier);
}

// Always restricted, so a URL whose identifier appears only in kFurtherImageTypes yields
// ImageTypeNone.
ImageTypeCode ImageTypeCodeForURL(const QUrl& url) {
    return ImageTypeCodeForUTI(TypeIdentifierForURL(url), true);
}

// The first match in table order wins. The comparison is exact and case-sensitive, so a subtype
// such as "public.utf8-plain-text" is not matched to its parent and gives DocumentTypeNone.
DocumentTypeCode DocumentTypeCodeForUTI(const QString& identifier) {
    if (identifier.isEmpty()) return DocumentTypeNone;
    for (const DocumentTypeEntry& entry : kDocumentTypes)
        if (identifier == QLatin1String(entry.identifier)) return entry.code;
    return DocumentTypeNone;
}

// Codes outside 1..23, including 0 and negatives, fall back to JPEG. Inside that range the code
// indexes the table directly: 7 gives "public.png", and 10, 13 and 23 all give "public.tiff".
QString OutputTypeIdentifierForImageType(std::int32_t code) {
    if (code < 1 || code > 23) return QStringLiteral("public.jpeg");
    return QString::fromLatin1(kOutputIdentifiers[static_cast<size_t>(code)]);
}

// A negative code returns an empty string before the file is opened. Otherwise the code indexes
// the resource's top-level array, so code 0 reads its first entry.
QString ImageExtensionForType(std::int32_t code) {
    if (code < 0) return QString();
    // Read at every call: the list is small and read rarely (once per output file name).
    QFile file(ExtensionResourcePath());
    // An override path that does not exist, or cannot be read, yields no extension rather than
    // falling back to the built-in list.
    if (!file.open(QIODevice::ReadOnly)) return QString();
    // Reads at most kMaxPropertyListFileSize bytes, so a larger file is parsed from its prefix
    // only.
    const std::optional<QVariant> root = ParsePropertyList(file.read(kMaxPropertyListFileSize));
    // An unparsable file, or a root that is not an array, gives an empty string.
    if (!root || root->typeId() != QMetaType::QVariantList) return QString();
    const QVariantList extensions = root->toList();
    // A code past the end of the list gives no extension, so a short list never causes an
    // out-of-range access.
    if (code >= extensions.size()) return QString();
    const QVariant& extension = extensions.at(code);
    // An entry that is not a string, such as a number or a dictionary, counts as no extension.
    return extension.typeId() == QMetaType::QString ? extension.toString() : QString();
}

// Takes effect on the next ImageExtensionForType call, because the file is reread each time; an
// empty path restores the built-in resource.
void SetImageExtensionResourcePathForTesting(const QString& path) {
    QMutexLocker lock(&gResourcePathMutex);
    gResourcePathOverride = path;
}
