// The translated titles of the kind texts of FileKinds.cpp, one row per distinct text (several differ only in
// capitals, on purpose, and each keeps its own title).
#include "FileKindTitles.h"

#include <QHash>
#include <QtGlobal>

namespace {

struct KindTitle {
    const char* kind;
    const char* titleId;
};

constexpr KindTitle kKindTitles[] = {
    //% "Text document"
    {"Text document", QT_TRID_NOOP("KindTextDocument")},
    //% "Plain Text document"
    {"Plain Text document", QT_TRID_NOOP("KindPlainTextDocument")},
    //% "Rich Text document with Attachments"
    {"Rich Text document with Attachments", QT_TRID_NOOP("KindRichTextDocumentWithAttachments")},
    //% "Rich Text document"
    {"Rich Text document", QT_TRID_NOOP("KindRichTextDocument")},
    //% "Source Code"
    {"Source Code", QT_TRID_NOOP("KindSourceCode")},
    //% "C++ Source"
    {"C++ Source", QT_TRID_NOOP("KindCPlusPlusSource")},
    //% "C++ Header"
    {"C++ Header", QT_TRID_NOOP("KindCPlusPlusHeader")},
    //% "Objective-C Source"
    {"Objective-C Source", QT_TRID_NOOP("KindObjectiveCSource")},
    //% "Objective-C++ Source"
    {"Objective-C++ Source", QT_TRID_NOOP("KindObjectiveCPlusPlusSource")},
    //% "C Source"
    {"C Source", QT_TRID_NOOP("KindCSource")},
    //% "C Header"
    {"C Header", QT_TRID_NOOP("KindCHeader")},
    //% "Java Source"
    {"Java Source", QT_TRID_NOOP("KindJavaSource")},
    //% "Shell script"
    {"Shell script", QT_TRID_NOOP("KindShellScript")},
    //% "Script Code"
    {"Script Code", QT_TRID_NOOP("KindScriptCode")},
    //% "C-Shell script"
    {"C-Shell script", QT_TRID_NOOP("KindCShellScript")},
    //% "Perl script"
    {"Perl script", QT_TRID_NOOP("KindPerlScript")},
    //% "Python script"
    {"Python script", QT_TRID_NOOP("KindPythonScript")},
    //% "Ruby script"
    {"Ruby script", QT_TRID_NOOP("KindRubyScript")},
    //% "PHP script"
    {"PHP script", QT_TRID_NOOP("KindPHPScript")},
    //% "AppleScript Text"
    {"AppleScript Text", QT_TRID_NOOP("KindAppleScriptText")},
    //% "XML document"
    {"XML document", QT_TRID_NOOP("KindXMLDocument")},
    //% "Microsoft Word 97 - 2004 document"
    {"Microsoft Word 97 - 2004 document", QT_TRID_NOOP("KindMicrosoftWord97To2004Document")},
    //% "Microsoft Word 97 - 2004 document template"
    {"Microsoft Word 97 - 2004 document template", QT_TRID_NOOP("KindMicrosoftWord97To2004DocumentTemplate")},
    //% "Microsoft Word document"
    {"Microsoft Word document", QT_TRID_NOOP("KindMicrosoftWordDocument")},
    //% "Microsoft Word document template"
    {"Microsoft Word document template", QT_TRID_NOOP("KindMicrosoftWordDocumentTemplate")},
    //% "OpenDocument"
    {"OpenDocument", QT_TRID_NOOP("KindOpenDocument")},
    //% "OpenDocument Text"
    {"OpenDocument Text", QT_TRID_NOOP("KindOpenDocumentText")},
    //% "OpenDocument Text template"
    {"OpenDocument Text template", QT_TRID_NOOP("KindOpenDocumentTextTemplate")},
    //% "HTML document"
    {"HTML document", QT_TRID_NOOP("KindHTMLDocument")},
    //% "XHTML Text document"
    {"XHTML Text document", QT_TRID_NOOP("KindXHTMLTextDocument")},
    //% "Web archive"
    {"Web archive", QT_TRID_NOOP("KindWebArchive")},
    //% "SVG Image"
    {"SVG Image", QT_TRID_NOOP("KindSVGImage")},
    //% "OpenDocument HTML template"
    {"OpenDocument HTML template", QT_TRID_NOOP("KindOpenDocumentHTMLTemplate")},
    //% "Rich Text document with attachments"
    {"Rich Text document with attachments", QT_TRID_NOOP("KindRichTextDocumentWithAttachmentsLower")},
    //% "C++ source"
    {"C++ source", QT_TRID_NOOP("KindCPlusPlusSourceLower")},
    //% "C/C++ header"
    {"C/C++ header", QT_TRID_NOOP("KindCCPlusPlusHeader")},
    //% "Objective-C source"
    {"Objective-C source", QT_TRID_NOOP("KindObjectiveCSourceLower")},
    //% "Objective-C++ source"
    {"Objective-C++ source", QT_TRID_NOOP("KindObjectiveCPlusPlusSourceLower")},
    //% "C source"
    {"C source", QT_TRID_NOOP("KindCSourceLower")},
    //% "Java source"
    {"Java source", QT_TRID_NOOP("KindJavaSourceLower")},
    //% "AppleScript text"
    {"AppleScript text", QT_TRID_NOOP("KindAppleScriptTextLower")},
    //% "Log file"
    {"Log file", QT_TRID_NOOP("KindLogFile")},
    //% "Flat OpenDocument Text"
    {"Flat OpenDocument Text", QT_TRID_NOOP("KindFlatOpenDocumentText")},
    //% "document"
    {"document", QT_TRID_NOOP("KindDocument")},
    //% "Image"
    {"Image", QT_TRID_NOOP("KindImage")},
    //% "JPEG image"
    {"JPEG image", QT_TRID_NOOP("KindJPEGImage")},
    //% "JPEG-2000 image"
    {"JPEG-2000 image", QT_TRID_NOOP("KindJPEG2000Image")},
    //% "TIFF image"
    {"TIFF image", QT_TRID_NOOP("KindTIFFImage")},
    //% "GIF image"
    {"GIF image", QT_TRID_NOOP("KindGIFImage")},
    //% "PNG image"
    {"PNG image", QT_TRID_NOOP("KindPNGImage")},
    //% "QuickTime image"
    {"QuickTime image", QT_TRID_NOOP("KindQuickTimeImage")},
    //% "Apple icon"
    {"Apple icon", QT_TRID_NOOP("KindAppleIcon")},
    //% "Windows bitmap"
    {"Windows bitmap", QT_TRID_NOOP("KindWindowsBitmap")},
    //% "Windows icon"
    {"Windows icon", QT_TRID_NOOP("KindWindowsIcon")},
    //% "FAX image"
    {"FAX image", QT_TRID_NOOP("KindFAXImage")},
    //% "MacPaint image"
    {"MacPaint image", QT_TRID_NOOP("KindMacPaintImage")},
    //% "X bitmap image"
    {"X bitmap image", QT_TRID_NOOP("KindXBitmapImage")},
    //% "Camera raw image"
    {"Camera raw image", QT_TRID_NOOP("KindCameraRawImage")},
    //% "Adobe Photoshop document"
    {"Adobe Photoshop document", QT_TRID_NOOP("KindAdobePhotoshopDocument")},
    //% "TGA image"
    {"TGA image", QT_TRID_NOOP("KindTGAImage")},
    //% "Silicon Graphics image"
    {"Silicon Graphics image", QT_TRID_NOOP("KindSiliconGraphicsImage")},
    //% "OpenEXR image"
    {"OpenEXR image", QT_TRID_NOOP("KindOpenEXRImage")},
    //% "FlashPix image"
    {"FlashPix image", QT_TRID_NOOP("KindFlashPixImage")},
    //% "Adobe raw image"
    {"Adobe raw image", QT_TRID_NOOP("KindAdobeRawImage")},
    //% "Canon CRW raw image"
    {"Canon CRW raw image", QT_TRID_NOOP("KindCanonCRWRawImage")},
    //% "Canon CR2 raw image"
    {"Canon CR2 raw image", QT_TRID_NOOP("KindCanonCR2RawImage")},
    //% "Canon TIF raw image"
    {"Canon TIF raw image", QT_TRID_NOOP("KindCanonTIFRawImage")},
    //% "Nikon raw image"
    {"Nikon raw image", QT_TRID_NOOP("KindNikonRawImage")},
    //% "Olympus raw image"
    {"Olympus raw image", QT_TRID_NOOP("KindOlympusRawImage")},
    //% "Fuji raw image"
    {"Fuji raw image", QT_TRID_NOOP("KindFujiRawImage")},
    //% "Sony raw image"
    {"Sony raw image", QT_TRID_NOOP("KindSonyRawImage")},
    //% "Sony ARW raw image"
    {"Sony ARW raw image", QT_TRID_NOOP("KindSonyARWRawImage")},
    //% "Minolta raw image"
    {"Minolta raw image", QT_TRID_NOOP("KindMinoltaRawImage")},
    //% "Kodak raw image"
    {"Kodak raw image", QT_TRID_NOOP("KindKodakRawImage")},
    //% "Panasonic raw image"
    {"Panasonic raw image", QT_TRID_NOOP("KindPanasonicRawImage")},
    //% "Pentax raw image"
    {"Pentax raw image", QT_TRID_NOOP("KindPentaxRawImage")},
    //% "Leaf raw image"
    {"Leaf raw image", QT_TRID_NOOP("KindLeafRawImage")},
    //% "Leica raw image"
    {"Leica raw image", QT_TRID_NOOP("KindLeicaRawImage")},
    //% "Hasselblad FFF raw image"
    {"Hasselblad FFF raw image", QT_TRID_NOOP("KindHasselbladFFFRawImage")},
    //% "Hasselblad 3FR raw image"
    {"Hasselblad 3FR raw image", QT_TRID_NOOP("KindHasselblad3FRRawImage")},
    //% "ARRIFLEX raw image"
    {"ARRIFLEX raw image", QT_TRID_NOOP("KindARRIFLEXRawImage")},
    //% "Casio raw image"
    {"Casio raw image", QT_TRID_NOOP("KindCasioRawImage")},
    //% "Epson raw image"
    {"Epson raw image", QT_TRID_NOOP("KindEpsonRawImage")},
    //% "Mamiya raw image"
    {"Mamiya raw image", QT_TRID_NOOP("KindMamiyaRawImage")},
    //% "Logitech raw image"
    {"Logitech raw image", QT_TRID_NOOP("KindLogitechRawImage")},
    //% "Rawzor raw image"
    {"Rawzor raw image", QT_TRID_NOOP("KindRawzorRawImage")},
    //% "Samsung raw image"
    {"Samsung raw image", QT_TRID_NOOP("KindSamsungRawImage")},
    //% "Sigma raw image"
    {"Sigma raw image", QT_TRID_NOOP("KindSigmaRawImage")},
    //% "Portable Document Format (PDF)"
    {"Portable Document Format (PDF)", QT_TRID_NOOP("KindPortableDocumentFormat")},
};

const QHash<QString, const char*>& KindTitleIds() {
    static const QHash<QString, const char*> ids = [] {
        QHash<QString, const char*> map;
        for (const KindTitle& row : kKindTitles) map.insert(QString::fromLatin1(row.kind), row.titleId);
        return map;
    }();
    return ids;
}

}  // namespace

const char* FileKindTitleId(const QString& kind) { return KindTitleIds().value(kind, nullptr); }

QString FileKindTitle(const QString& kind) {
    const char* id = FileKindTitleId(kind);
    return id != nullptr ? qtTrId(id) : kind;
}
