/*
 * Classifies a source file into a kind text and a type code, or into nothing. ClassifySourceFile
 * rejects anything that is not a non-empty regular file, then tries PDF, then document kinds, then
 * image kinds, and the first step that answers wins. The document and image steps each look up the
 * file's type identifier, taken from the classifier's function, in an identifier table, where the
 * row is an exact or most specific conforming key, and otherwise look up the lower-cased extension
 * in an extension table. The four tables are built on first use from rows added in order, and the
 * image step can fall back to decoding the file's first frame.
 */
#include "FileKinds.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "ImageSource.h"
#include "TypeIdentifiers.h"

namespace {

using DocumentRow = KindTable<DocumentKind>::Row;
using ImageRow = KindTable<QString>::Row;

// Rows of one kind text shared by several keys, expanded in the order given.
void AddDocumentRows(QList<DocumentRow>& rows, const char* kind, quint32 type, std::initializer_list<const char*> keys) {
    // Each key gets its own row with the same kind and type, in the order listed; row order
    // matters because RowForIdentifier breaks ties by it. An empty key list adds no row.
    for (const char* key : keys)
        rows.append({QString::fromLatin1(key), DocumentKind{QString::fromLatin1(kind), type}});
}

void AddImageRows(QList<ImageRow>& rows, const char* kind, std::initializer_list<const char*> keys) {
    for (const char* key : keys) rows.append({QString::fromLatin1(key), QString::fromLatin1(kind)});
}

// The type code that a row reports: kHTML for the HTML-family rows, kDoc for the rest.
constexpr quint32 kDoc = kSourceFileTypeDocument;
constexpr quint32 kHTML = kSourceFileTypeHTML;

// Generic parents such as "public.text", "public.source-code" and "public.script" have rows of
// their own, so an identifier that conforms only to them still gets a kind, while a conforming
// child row wins over them when both match.
KindTable<DocumentKind> BuildDocumentKindsByUTI() {
    QList<DocumentRow> rows;
    AddDocumentRows(rows, "Text document", kDoc, {"public.text"});
    AddDocumentRows(rows, "Plain Text document", kDoc,
                    {"public.plain-text", "public.utf8-plain-text", "public.utf16-external-plain-text",
                     "public.utf16-plain-text"});
    AddDocumentRows(rows, "Rich Text document with Attachments", kDoc, {"com.apple.rtfd"});
    AddDocumentRows(rows, "Rich Text document", kDoc, {"com.apple.flat-rtfd", "public.rtf"});
    AddDocumentRows(rows, "Source Code", kDoc, {"public.source-code"});
    AddDocumentRows(rows, "C++ Source", kDoc, {"public.c-plus-plus-source"});
    AddDocumentRows(rows, "C++ Header", kDoc, {"public.c-plus-plus-header"});
    AddDocumentRows(rows, "Objective-C Source", kDoc, {"public.objective-c-source"});
    AddDocumentRows(rows, "Objective-C++ Source", kDoc, {"public.objective-c-plus-plus-source"});
    AddDocumentRows(rows, "C Source", kDoc, {"public.c-source"});
    AddDocumentRows(rows, "C Header", kDoc, {"public.c-header"});
    AddDocumentRows(rows, "Java Source", kDoc, {"com.sun.java-source"});
    AddDocumentRows(rows, "Shell script", kDoc, {"public.shell-script"});
    AddDocumentRows(rows, "Script Code", kDoc, {"public.script"});
    AddDocumentRows(rows, "C-Shell script", kDoc, {"public.csh-script"});
    AddDocumentRows(rows, "Perl script", kDoc, {"public.perl-script"});
    AddDocumentRows(rows, "Python script", kDoc, {"public.python-script"});
    AddDocumentRows(rows, "Ruby script", kDoc, {"public.ruby-script"});
    AddDocumentRows(rows, "PHP script", kDoc, {"public.php-script"});
    AddDocumentRows(rows, "AppleScript Text", kDoc, {"com.apple.applescript.text"});
    AddDocumentRows(rows, "XML document", kDoc, {"public.xml"});
    AddDocumentRows(rows, "Microsoft Word 97 - 2004 document", kDoc, {"com.microsoft.word.doc"});
    AddDocumentRows(rows, "Microsoft Word 97 - 2004 document template", kDoc, {"com.microsoft.word.dot"});
    AddDocumentRows(rows, "Microsoft Word document", kDoc,
                    {"com.microsoft.word.wordml", "com.microsoft.word.openxml.document",
                     "com.microsoft.word.openxml.document.macro-enabled", "org.openxmlformats.openxml",
                     "org.openxmlformats.wordprocessingml.document",
                     "org.openxmlformats.wordprocessingml.document.macroenabled"});
    AddDocumentRows(rows, "Microsoft Word document template", kDoc,
                    {"com.microsoft.word.dotx", "com.microsoft.word.openxml.template",
                     "com.microsoft.word.openxml.template.macro-enabled",
                     "org.openxmlformats.wordprocessingml.template",
                     "org.openxmlformats.wordprocessingml.template.macroenabled"});
    AddDocumentRows(rows, "OpenDocument", kDoc, {"org.oasis-open.opendocument"});
    AddDocumentRows(rows, "OpenDocument Text", kDoc, {"org.oasis-open.opendocument.text", "org.openoffice.text"});
    AddDocumentRows(rows, "OpenDocument Text template", kDoc,
                    {"org.oasis-open.opendocument.text-template", "org.openoffice.text-template"});
    // These rows carry the HTML type code rather than the document one, so callers can tell web
    // archives and SVG apart from the other documents by type alone.
    AddDocumentRows(rows, "HTML document", kHTML, {"public.html"});
    AddDocumentRows(rows, "XHTML Text document", kHTML, {"public.xhtml"});
    AddDocumentRows(rows, "Web archive", kHTML, {"com.apple.webarchive"});
    AddDocumentRows(rows, "SVG Image", kHTML, {"public.svg-image"});
    AddDocumentRows(rows, "OpenDocument HTML template", kHTML, {"org.oasis-open.opendocument.text-web"});
    return KindTable<DocumentKind>(std::move(rows));
}

// The kind texts differ from the identifier table in places, in wording and capitals, on purpose.
KindTable<DocumentKind> BuildDocumentKindsByExtension() {
    QList<DocumentRow> rows;
    // Keys are written in lower case because the extensions looked up here have been lower-cased
    // by LowerExtension first.
    AddDocumentRows(rows, "Text document", kDoc, {"txt"});
    AddDocumentRows(rows, "Plain Text document", kDoc, {"text"});
    AddDocumentRows(rows, "Rich Text document with attachments", kDoc, {"rtfd"});
    AddDocumentRows(rows, "Rich Text document", kDoc, {"rtf"});
    AddDocumentRows(rows, "C++ source", kDoc, {"cpp"});
    AddDocumentRows(rows, "C/C++ header", kDoc, {"h"});
    AddDocumentRows(rows, "Objective-C source", kDoc, {"m"});
    AddDocumentRows(rows, "Objective-C++ source", kDoc, {"mm"});
    AddDocumentRows(rows, "C source", kDoc, {"c"});
    AddDocumentRows(rows, "Java source", kDoc, {"java"});
    AddDocumentRows(rows, "Script Code", kDoc, {"sh"});
    AddDocumentRows(rows, "C-Shell script", kDoc, {"csh"});
    AddDocumentRows(rows, "Perl script", kDoc, {"pl"});
    AddDocumentRows(rows, "Python script", kDoc, {"py"});
    AddDocumentRows(rows, "Ruby script", kDoc, {"rb"});
    AddDocumentRows(rows, "PHP script", kDoc, {"php"});
    AddDocumentRows(rows, "AppleScript text", kDoc, {"applescript"});
    AddDocumentRows(rows, "Log file", kDoc, {"log"});
    AddDocumentRows(rows, "XML document", kDoc, {"xml"});
    AddDocumentRows(rows, "Microsoft Word 97 - 2004 document", kDoc, {"doc"});
    AddDocumentRows(rows, "Microsoft Word 97 - 2004 document template", kDoc, {"dot"});
    AddDocumentRows(rows, "Microsoft Word document", kDoc, {"docx", "docm", "dotm", "docb", "doc6", "ooxml"});
    AddDocumentRows(rows, "Microsoft Word document template", kDoc, {"dotx"});
    AddDocumentRows(rows, "OpenDocument Text", kDoc, {"odt", "sdw"});
    AddDocumentRows(rows, "Flat OpenDocument Text", kDoc, {"fodt"});
    AddDocumentRows(rows, "OpenDocument Text template", kDoc, {"ott"});
    // Five extensions share the generic lower-case kind text "document", which has its own title
    // row in FileKindTitles.cpp.
    AddDocumentRows(rows, "document", kDoc, {"sxw", "vor", "stw", "sxg", "sxm"});
    AddDocumentRows(rows, "HTML document", kHTML, {"html", "htm"});
    AddDocumentRows(rows, "XHTML Text document", kHTML, {"xhtml"});
    AddDocumentRows(rows, "Web archive", kHTML, {"webarchive"});
    AddDocumentRows(rows, "SVG Image", kHTML, {"svg"});
    return KindTable<DocumentKind>(std::move(rows));
}

KindTable<QString> BuildImageKindsByUTI() {
    QList<ImageRow> rows;
    AddImageRows(rows, "Image", {"public.image"});
    AddImageRows(rows, "JPEG image", {"public.jpeg"});
    AddImageRows(rows, "JPEG-2000 image", {"public.jpeg-2000"});
    AddImageRows(rows, "TIFF image", {"public.tiff"});
    AddImageRows(rows, "GIF image", {"com.compuserve.gif"});
    AddImageRows(rows, "PNG image", {"public.png"});
    AddImageRows(rows, "QuickTime image", {"com.apple.quicktime-image"});
    AddImageRows(rows, "Apple icon", {"com.apple.icns"});
    AddImageRows(rows, "Windows bitmap", {"com.microsoft.bmp"});
    AddImageRows(rows, "Windows icon", {"com.microsoft.ico"});
    AddImageRows(rows, "FAX image", {"public.fax"});
    AddImageRows(rows, "MacPaint image", {"com.apple.macpaint-image"});
    AddImageRows(rows, "X bitmap image", {"public.xbitmap-image"});
    AddImageRows(rows, "Camera raw image", {"public.camera-raw-image"});
    AddImageRows(rows, "Adobe Photoshop document", {"com.adobe.photoshop-image"});
    AddImageRows(rows, "TGA image", {"com.truevision.tga-image"});
    AddImageRows(rows, "Silicon Graphics image", {"com.sgi.sgi-image"});
    AddImageRows(rows, "OpenEXR image", {"com.ilm.openexr-image"});
    AddImageRows(rows, "FlashPix image", {"com.kodak.flashpix-image"});
    AddImageRows(rows, "Adobe raw image", {"com.adobe.raw-image"});
    AddImageRows(rows, "Canon CRW raw image", {"com.canon.crw-raw-image"});
    AddImageRows(rows, "Canon CR2 raw image", {"com.canon.cr2-raw-image"});
    AddImageRows(rows, "Canon TIF raw image", {"com.canon.tif-raw-image"});
    AddImageRows(rows, "Nikon raw image", {"com.nikon.raw-image"});
    AddImageRows(rows, "Olympus raw image", {"com.olympus.raw-image"});
    AddImageRows(rows, "Fuji raw image", {"com.fuji.raw-image"});
    AddImageRows(rows, "Sony raw image", {"com.sony.raw-image"});
    AddImageRows(rows, "Sony ARW raw image", {"com.sony.arw-raw-image"});
    AddImageRows(rows, "Minolta raw image", {"com.konicaminolta.raw-image"});
    AddImageRows(rows, "Kodak raw image", {"com.kodak.raw-image"});
    AddImageRows(rows, "Panasonic raw image", {"com.panasonic.raw-image"});
    AddImageRows(rows, "Pentax raw image", {"com.pentax.raw-image"});
    AddImageRows(rows, "Leaf raw image", {"com.leafamerica.raw-image"});
    AddImageRows(rows, "Leica raw image", {"com.leica.raw-image"});
    AddImageRows(rows, "Hasselblad FFF raw image", {"com.hasselblad.fff-raw-image"});
    AddImageRows(rows, "Hasselblad 3FR raw image", {"com.hasselblad.3fr-raw-image"});
    return KindTable<QString>(std::move(rows));
}

// Two keys are type identifiers rather than extensions; they match only a file whose extension is
// spelled exactly so, and stay as data.
KindTable<QString> BuildImageKindsByExtension() {
    QList<ImageRow> rows;
    // Several spellings of one format map to a single kind, so "photo.jpg" and "photo.jpeg" both
    // give "JPEG image".
    AddImageRows(rows, "JPEG image", {"jpeg", "jpg"});
    AddImageRows(rows, "JPEG-2000 image", {"jp2"});
    AddImageRows(rows, "TIFF image", {"tiff", "tif"});
    AddImageRows(rows, "GIF image", {"gif"});
    AddImageRows(rows, "PNG image", {"png"});
    AddImageRows(rows, "QuickTime image", {"qti", "qtif"});
    AddImageRows(rows, "Apple icon", {"icns"});
    AddImageRows(rows, "Windows bitmap", {"bmp"});
    AddImageRows(rows, "Windows icon", {"ico"});
    AddImageRows(rows, "FAX image", {"fax"});
    AddImageRows(rows, "MacPaint image", {"com.apple.macpaint-image"});
    AddImageRows(rows, "X bitmap image", {"xbm"});
    AddImageRows(rows, "Camera raw image", {"public.camera-raw-image"});
    AddImageRows(rows, "Adobe Photoshop document", {"psd"});
    AddImageRows(rows, "TGA image", {"tga"});
    AddImageRows(rows, "Silicon Graphics image", {"sgi"});
    AddImageRows(rows, "OpenEXR image", {"exr"});
    AddImageRows(rows, "FlashPix image", {"fpx"});
    AddImageRows(rows, "Adobe raw image", {"dng"});
    AddImageRows(rows, "Canon CRW raw image", {"crw"});
    AddImageRows(rows, "Canon CR2 raw image", {"cr2"});
    AddImageRows(rows, "Nikon raw image", {"nef", "nrw"});
    AddImageRows(rows, "Olympus raw image", {"orf"});
    AddImageRows(rows, "Fuji raw image", {"raf"});
    AddImageRows(rows, "Sony raw image", {"srf", "sr2"});
    AddImageRows(rows, "Sony ARW raw image", {"arw"});
    AddImageRows(rows, "Minolta raw image", {"mdc", "mrw"});
    AddImageRows(rows, "Kodak raw image", {"dcs", "dcr", "drf", "k25", "kdc"});
    AddImageRows(rows, "Panasonic raw image", {"raw", "rw2"});
    AddImageRows(rows, "Pentax raw image", {"pef", "ptx"});
    AddImageRows(rows, "Leaf raw image", {"mos"});
    AddImageRows(rows, "Leica raw image", {"rwl"});
    AddImageRows(rows, "Hasselblad FFF raw image", {"fff"});
    AddImageRows(rows, "Hasselblad 3FR raw image", {"3fr"});
    // Kinds from here down have no row in the identifier table, so only the extension finds them;
    // "Canon TIF raw image" works the other way round and has no extension row.
    AddImageRows(rows, "ARRIFLEX raw image", {"ari"});
    AddImageRows(rows, "Casio raw image", {"bay"});
    AddImageRows(rows, "Epson raw image", {"erf"});
    AddImageRows(rows, "Mamiya raw image", {"mef"});
    AddImageRows(rows, "Logitech raw image", {"pxn"});
    AddImageRows(rows, "Rawzor raw image", {"rwz"});
    AddImageRows(rows, "Samsung raw image", {"srw"});
    AddImageRows(rows, "Sigma raw image", {"x3f"});
    return KindTable<QString>(std::move(rows));
}

// The key of the table that the identifier matches exactly, else its most specific conforming key: a
// conforming key that no other conforming key is a kind of ("public.plain-text" before "public.text").
// Among several such keys the first in row order wins, so the answer never depends on hashing.
template <class Value>
const typename KindTable<Value>::Row* RowForIdentifier(const KindTable<Value>& table, const QString& identifier) {
    using Row = typename KindTable<Value>::Row;
    // An empty identifier finds no row, and no conformance check is made for it.
    if (identifier.isEmpty()) return nullptr;
    // An exact key match is returned before any conformance call is made.
    for (const Row& row : table.rows())
        if (row.first == identifier) return &row;
    // Every row whose key the identifier conforms to is collected, in row order, and this order
    // decides ties among the most specific keys.
    QList<const Row*> conforming;
    for (const Row& row : table.rows())
        if (TypeConformsTo(identifier, row.first)) conforming.append(&row);
    // Each candidate is checked against every other, which takes up to n² conformance calls for n
    // conforming rows. Example: if the identifier conforms to both "public.text" (row 1) and
    // "public.plain-text" (row 2), and plain-text conforms to text, then row 1 is ruled out by row
    // 2 and row 2 is returned.
    for (const Row* candidate : conforming) {
        bool mostSpecific = true;
        for (const Row* other : conforming) {
            // Rows that share the candidate's key are skipped, so a key listed twice does not rule
            // itself out.
            if (other != candidate && other->first != candidate->first &&
                TypeConformsTo(other->first, candidate->first)) {
                mostSpecific = false;
                break;
            }
        }
        if (mostSpecific) return candidate;
    }
    // Nothing conforms, or every candidate is ruled out by another.
    return nullptr;
}

// The size of a regular file, following links; 0 for anything else (missing, dangling link, folder,
// FIFO, device, socket), so that nothing opens a FIFO and waits on it.
qint64 RegularFileSize(const QUrl& url) {
    // A URL that is not a local file counts as size 0, so ClassifySourceFile rejects it without
    // any lookup.
    if (!url.isLocalFile()) return 0;
    struct stat info {};
    // stat, unlike lstat, follows symbolic links, so a link is judged by its target, and a
    // dangling link fails here and gives 0.
    if (::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) != 0) return 0;
    if (!S_ISREG(info.st_mode)) return 0;
    // An empty regular file also gives 0, which the caller treats the same as a missing one.
    return qint64(info.st_size);
}

QString LowerExtension(const QUrl& url) {
    // Lower-cased so that an upper-case extension such as "JPG" meets the lower-case keys of the
    // extension tables.
    return PathExtension(url.toLocalFile()).toLower();
}

}  // namespace

const KindTable<DocumentKind>& DocumentKindsByUTI() {
    // A function-local static, built on the first call with thread-safe initialisation and never
    // changed afterwards; the other three tables work the same way.
    static const KindTable<DocumentKind> table = BuildDocumentKindsByUTI();
    return table;
}

const KindTable<DocumentKind>& DocumentKindsByExtension() {
    static const KindTable<DocumentKind> table = BuildDocumentKindsByExtension();
    return table;
}

const KindTable<QString>& ImageKindsByUTI() {
    static const KindTable<QString> table = BuildImageKindsByUTI();
    return table;
}

const KindTable<QString>& ImageKindsByExtension() {
    static const KindTable<QString> table = BuildImageKindsByExtension();
    return table;
}

// Only the lower-case entries can equal a lower-case extension; the quoted entries are type codes and the
// upper-case ones are kept as the list has always been.
const QStringList& NonImageExtensions() {
    static const QStringList list = {
        QStringLiteral("'PDF '"), QStringLiteral("PDF"),  QStringLiteral("pdf"),  QStringLiteral("'PICT'"),
        QStringLiteral("PIC"),    QStringLiteral("pic"),  QStringLiteral("PCT"),  QStringLiteral("pct"),
        QStringLiteral("PICT"),   QStringLiteral("pict"), QStringLiteral("'EPSF'"), QStringLiteral("PS"),
        QStringLiteral("ps"),     QStringLiteral("EPSI"), QStringLiteral("epsi"), QStringLiteral("EPSF"),
        QStringLiteral("epsf"),   QStringLiteral("EPI"),  QStringLiteral("epi"),  QStringLiteral("EPS"),
        QStringLiteral("eps"),    QStringLiteral("txt"),  QStringLiteral("doc"),  QStringLiteral("docx"),
        QStringLiteral("ppt"),    QStringLiteral("pptx"), QStringLiteral("text"),
    };
    return list;
}

// Either function may be left empty, because the kind lookups below check each one before calling
// it.
SourceClassifier::SourceClassifier() : typeIdentifier(TypeIdentifierForURL), decodesAsImage(ImageFileDecodes) {}

bool ImageFileDecodes(const QUrl& url) {
    // Only the first frame's size is read. A file that cannot be opened, has no frames, or has a
    // first frame of zero width or height does not count as an image.
    const std::shared_ptr<ImageSource> source = ImageSource::createWithURL(url);
    if (!source || source->count() < 1) return false;
    const ImageFrameInfo info = source->frameInfo(0);
    return info.width > 0 && info.height > 0;
}

std::optional<QString> ClassifySourceFile(const QUrl& url, quint32* type, const SourceClassifier& classifier) {
    // A null type pointer is pointed at a local, so the steps below can write to it without
    // checking. Each step writes the type only when it succeeds, so a failed classification leaves
    // it at 0.
    quint32 unused = 0;
    if (!type) type = &unused;
    *type = 0;
    // The size check comes before anything opens the file, and it also means that an empty file
    // never gets a kind.
    if (RegularFileSize(url) <= 0) return std::nullopt;
    // A file that could match more than one step takes the first one: PDF, then document, then
    // image.
    if (std::optional<QString> kind = IsPDFSourceFile(url, type)) return kind;
    if (std::optional<QString> kind = DocumentKindForURL(url, type, classifier)) return kind;
    if (std::optional<QString> kind = ImageKindForURL(url, type, classifier)) return kind;
    return std::nullopt;
}

std::optional<QString> IsPDFSourceFile(const QUrl& url, quint32* type) {
    const QStringList pdfTypes = PDFFileTypes();
    // The type code is checked first; the extension is consulted only when the code does not
    // match, and a file with no extension counts as a PDF only through its code.
    bool isPDF = pdfTypes.contains(TypeCodeForURL(url));
    if (!isPDF) {
        const QString extension = LowerExtension(url);
        isPDF = !extension.isEmpty() && pdfTypes.contains(extension);
    }
    if (!isPDF) return std::nullopt;
    if (type) *type = kSourceFileTypePDF;
    return kPDFKindText;
}

std::optional<QString> DocumentKindForURL(const QUrl& url, quint32* type, const SourceClassifier& classifier) {
    // When the identifier gives no document row, the extension is still tried, so a ".log" file
    // whose identifier matches no row still gets "Log file".
    const QString identifier = classifier.typeIdentifier ? classifier.typeIdentifier(url) : QString();
    if (!identifier.isEmpty())
        if (std::optional<QString> kind = DocumentKindForTypeIdentifier(identifier, type)) return kind;
    const QString extension = LowerExtension(url);
    if (extension.isEmpty()) return std::nullopt;
    return DocumentKindForExtension(extension, type);
}

std::optional<QString> DocumentKindForTypeIdentifier(const QString& identifier, quint32* type) {
    // The type is written only when a row is found.
    const auto* row = RowForIdentifier(DocumentKindsByUTI(), identifier);
    if (!row) return std::nullopt;
    if (type) *type = row->second.type;
    return row->second.kind;
}

std::optional<QString> DocumentKindForExtension(const QString& extension, quint32* type) {
    const DocumentKind* kind = DocumentKindsByExtension().find(extension);
    if (!kind) return std::nullopt;
    if (type) *type = kind->type;
    return kind->kind;
}

std::optional<QString> ImageKindForURL(const QUrl& url, quint32* type, const SourceClassifier& classifier) {
    std::optional<QString> kind;
    const QString identifier = classifier.typeIdentifier ? classifier.typeIdentifier(url) : QString();
    // The image order is identifier, then extension, then a real decode, which is the most
    // expensive and comes last.
    if (!identifier.isEmpty()) kind = ImageKindForTypeIdentifier(identifier);
    if (!kind) {
        const QString extension = LowerExtension(url);
        if (!extension.isEmpty()) {
            kind = ImageKindForExtension(extension);
            // A known non-image extension with no image row ends the search before any decode. For
            // example, "slides.ppt" has no document row either, so it gets no kind without the
            // file being read.
            if (!kind && NonImageExtensions().contains(extension)) return std::nullopt;
        }
    }
    // Only a file that actually decodes gets the generic image kind, and only when no table gave a
    // kind.
    if (!kind && classifier.decodesAsImage && classifier.decodesAsImage(url)) kind = kGenericImageKindText;
    // The type is written only when some kind was found.
    if (kind && type) *type = kSourceFileTypeImage;
    return kind;
}

std::optional<QString> ImageKindForTypeIdentifier(const QString& identifier) {
    const auto* row = RowForIdentifier(ImageKindsByUTI(), identifier);
    if (!row) return std::nullopt;
    return row->second;
}

QStringList PDFFileTypes() {
    // This one list serves both tests in IsPDFSourceFile: its quoted four-character entry can only
    // equal a type code, and "pdf" can equal either a code or a lower-cased extension.
    return {QStringLiteral("pdf"), QStringLiteral("'PDF '")};
}

std::optional<QString> ImageKindForExtension(const QString& extension) {
    const QString* kind = ImageKindsByExtension().find(extension);
    if (!kind) return std::nullopt;
    return *kind;
}

// Only values that convert to a local-file URL are deleted; the keys are not used, other values
// are skipped, and the result of each removal is not checked.
void RemoveFilesInDictionary(QVariantMap dictionary) {
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const QUrl url = it.value().toUrl();
        if (url.isLocalFile()) QFile::remove(url.toLocalFile());
    }
    dictionary.clear();
}
