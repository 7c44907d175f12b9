/*
 * Maps file extensions and local paths to uniform type identifiers and answers whether one type
 * conforms to another. A static list of rows, each with an identifier, its direct parents and its
 * extensions, is turned on first use into two hashes: type info by lower-case identifier and
 * identifier by extension. Lookups by extension or URL go through the extension hash; conformance
 * and preferred extensions walk the identifier hash. Regular files without an extension are
 * sniffed for a PDF header instead.
 */
#include "TypeIdentifiers.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <vector>

namespace {

// One declared type: its identifier, the types it directly conforms to, the extensions that give it
// (the first is the preferred one), and a preferred extension for types whose extension must not be looked
// up (formats that this program cannot read and that the shell keeps out by extension, or an extension
// another format owns).
struct TypeRow {
    // Compared case-insensitively, since the table keys on its lower-case form.
    const char* identifier;
    // Each name is a direct parent only; deeper ancestors come from walking those parents' own
    // rows.
    const char* parents;       // space-separated
    // The lookup lowers its query, so an upper-case letter here would make that extension
    // unreachable. Empty for types that no extension names.
    const char* extensions;    // space-separated, lower case
    // Used only when extensions is empty; it is reported as the type's preferred extension but
    // never entered in the extension hash.
    const char* preferredOnly; // preferred extension that does not map back to the type
};

// Shared parent names for the image rows below, so those rows cannot drift from the two root rows.
constexpr const char* kImage = "public.image";
constexpr const char* kRaw = "public.camera-raw-image";

// Each extension may appear in at most one row's extensions; BuildTable asserts this. A parent
// named here without its own row ends the walk in TypeConformsTo at that name.
const TypeRow kTypeRows[] = {
    // The roots and containers.
    {"public.item", "", "", ""},
    {"public.content", "", "", ""},
    {"public.data", "public.item", "", ""},
    {"public.composite-content", "public.content", "", ""},
    {"public.directory", "public.item", "", ""},
    {"public.folder", "public.directory", "", ""},
    {"com.apple.package", "public.directory", "", ""},
    {"public.archive", "public.data", "", ""},
    {"public.zip-archive", "public.archive", "zip", ""},
    {"public.presentation", "public.composite-content", "", ""},
    {"public.spreadsheet", "public.content", "", ""},

    // Images.
    {kImage, "public.data public.content", "", ""},
    {"public.jpeg", kImage, "jpeg jpg jpe", ""},
    {"public.jpeg-2000", kImage, "jp2 j2k jpf jpx j2c", ""},
    {"public.tiff", kImage, "tiff tif", ""},
    {"com.compuserve.gif", kImage, "gif", ""},
    {"public.png", kImage, "png", ""},
    {"com.apple.quicktime-image", kImage, "qtif qti", ""},
    {"com.apple.icns", kImage, "icns", ""},
    {"com.microsoft.bmp", kImage, "bmp dib", ""},
    {"com.microsoft.ico", kImage, "ico", ""},
    {"com.microsoft.cur", kImage, "cur", ""},
    {"public.fax", kImage, "fax g3", ""},
    {"com.apple.macpaint-image", kImage, "pntg pnt mac", ""},
    {"public.xbitmap-image", kImage, "xbm", ""},
    {"public.pbm", kImage, "pbm", ""},
    {"public.pgm", kImage, "pgm", ""},
    {"public.ppm", kImage, "ppm", ""},
    {"public.xpm", kImage, "xpm", ""},
    {"com.wapforum.wbmp", kImage, "wbmp", ""},
    {"org.libmng.mng", kImage, "mng", ""},
    {"com.adobe.photoshop-image", kImage, "psd psb", ""},
    {"com.truevision.tga-image", kImage, "tga icb vda vst", ""},
    {"com.sgi.sgi-image", kImage, "sgi rgb rgba bw", ""},
    {"com.ilm.openexr-image", kImage, "exr", ""},
    {"com.kodak.flashpix-image", kImage, "fpx", ""},
    // The engine's own spelling of the FlashPix type; files are given the one above.
    {"com.kodak.flashpix.image", kImage, "", "fpx"},
    // No reader exists for PICT or Illustrator files here, so their extensions give no type: the shell
    // then leaves PICT files out and tries Illustrator files by decoding them.
    {"com.apple.pict", kImage, "", "pict"},
    {"com.adobe.illustrator.ai-image", kImage, "", "ai"},
    {"org.webmproject.webp", kImage, "webp", ""},
    {"public.heif", kImage, "heif", ""},
    {"public.heic", kImage, "heic", ""},
    {"public.avif", kImage, "avif", ""},
    {"public.svg-image", kImage, "svg svgz", ""},

    // Camera raw images.
    {kRaw, kImage, "", ""},
    {"com.adobe.raw-image", kRaw, "dng", ""},
    {"com.canon.crw-raw-image", kRaw, "crw", ""},
    {"com.canon.cr2-raw-image", kRaw, "cr2", ""},
    {"com.canon.tif-raw-image", kRaw, "", ""},
    {"com.nikon.raw-image", kRaw, "nef nrw", ""},
    {"com.olympus.raw-image", kRaw, "orf", ""},
    {"com.fuji.raw-image", kRaw, "raf", ""},
    {"com.sony.raw-image", kRaw, "srf sr2", ""},
    {"com.sony.arw-raw-image", kRaw, "arw", ""},
    {"com.konicaminolta.raw-image", kRaw, "mrw mdc", ""},
    {"com.kodak.raw-image", kRaw, "dcr kdc k25 dcs drf", ""},
    {"com.panasonic.raw-image", kRaw, "rw2 raw", ""},
    {"com.pentax.raw-image", kRaw, "pef ptx", ""},
    {"com.leafamerica.raw-image", kRaw, "mos", ""},
    {"com.leica.raw-image", kRaw, "rwl", ""},
    {"com.hasselblad.fff-raw-image", kRaw, "fff", ""},
    {"com.hasselblad.3fr-raw-image", kRaw, "3fr", ""},
    {"com.canon.cr3-raw-image", kRaw, "cr3", ""},
    {"com.samsung.raw-image", kRaw, "srw", ""},
    {"com.epson.raw-image", kRaw, "erf", ""},
    {"com.phaseone.raw-image", kRaw, "iiq", ""},
    {"com.mamiya.raw-image", kRaw, "mef", ""},
    {"com.sigma.raw-image", kRaw, "x3f", ""},

    // Text.
    {"public.text", "public.data public.content", "", ""},
    {"public.plain-text", "public.text", "txt text", ""},
    {"public.utf8-plain-text", "public.plain-text", "", ""},
    {"public.utf16-plain-text", "public.plain-text", "", ""},
    {"public.utf16-external-plain-text", "public.plain-text", "", ""},
    {"com.apple.traditional-mac-plain-text", "public.plain-text", "", ""},
    {"com.apple.log", "public.plain-text", "log", ""},
    {"com.apple.crashreport", "com.apple.log", "crash", ""},
    {"com.apple.panicreport", "com.apple.log", "panic", ""},
    {"com.apple.hangreport", "com.apple.log", "hang", ""},
    {"com.apple.spinreport", "com.apple.log", "spin", ""},
    {"com.apple.aslquery", "com.apple.log", "", ""},
    {"public.source-code", "public.plain-text", "", ""},
    {"public.c-source", "public.source-code", "c", ""},
    {"public.c-header", "public.source-code", "h", ""},
    {"public.c-plus-plus-source", "public.source-code", "cpp cp cc cxx c++", ""},
    {"public.c-plus-plus-header", "public.source-code", "hpp hh hxx h++", ""},
    {"public.objective-c-source", "public.source-code", "m", ""},
    {"public.objective-c-plus-plus-source", "public.source-code", "mm", ""},
    {"com.sun.java-source", "public.source-code", "java", ""},
    {"public.script", "public.source-code", "", ""},
    {"public.shell-script", "public.script", "sh command", ""},
    {"public.csh-script", "public.shell-script", "csh", ""},
    {"public.perl-script", "public.shell-script", "pl pm", ""},
    {"public.python-script", "public.shell-script", "py", ""},
    {"public.ruby-script", "public.shell-script", "rb", ""},
    {"public.php-script", "public.shell-script", "php", ""},
    {"com.apple.applescript.text", "public.script", "applescript", ""},
    {"public.xml", "public.text", "xml", ""},
    {"public.html", "public.text", "html htm shtml", ""},
    {"public.xhtml", "public.xml public.html", "xhtml xht", ""},
    {"public.rtf", "public.text", "rtf", ""},

    // Rich documents.
    {"com.apple.rtfd", "com.apple.package public.composite-content", "rtfd", ""},
    {"com.apple.flat-rtfd", "public.data public.composite-content", "", ""},
    {"com.apple.webarchive", "public.data public.composite-content", "webarchive", ""},
    {"com.adobe.pdf", "public.data public.composite-content", "pdf", ""},
    {"com.adobe.postscript", "public.data public.content", "ps", ""},
    {"com.adobe.encapsulated-postscript", "com.adobe.postscript", "eps epsf epsi", ""},

    // Word processing.
    {"com.microsoft.word.doc", "public.data public.composite-content", "doc", ""},
    {"com.microsoft.word.dot", "com.microsoft.word.doc", "dot", ""},
    {"com.microsoft.word.wordml", "public.xml", "", ""},
    {"org.openxmlformats.openxml", "public.zip-archive public.composite-content", "", ""},
    {"org.openxmlformats.wordprocessingml.document", "org.openxmlformats.openxml", "docx", ""},
    {"org.openxmlformats.wordprocessingml.document.macroenabled", "org.openxmlformats.wordprocessingml.document",
     "docm", ""},
    {"org.openxmlformats.wordprocessingml.template", "org.openxmlformats.openxml", "dotx", ""},
    {"org.openxmlformats.wordprocessingml.template.macroenabled", "org.openxmlformats.wordprocessingml.template",
     "dotm", ""},
    {"com.microsoft.word.openxml.document", "org.openxmlformats.wordprocessingml.document", "", ""},
    {"com.microsoft.word.openxml.document.macro-enabled",
     "org.openxmlformats.wordprocessingml.document.macroenabled", "", ""},
    {"com.microsoft.word.openxml.template", "org.openxmlformats.wordprocessingml.template", "", ""},
    {"com.microsoft.word.openxml.template.macro-enabled",
     "org.openxmlformats.wordprocessingml.template.macroenabled", "", ""},
    {"com.microsoft.word.dotx", "org.openxmlformats.wordprocessingml.template", "", ""},

    // Spreadsheets and presentations. These do not conform to the word-processing or OpenDocument text
    // types, so nothing takes them for text documents.
    {"org.openxmlformats.spreadsheetml.sheet", "public.spreadsheet public.zip-archive", "xlsx", ""},
    {"org.openxmlformats.spreadsheetml.sheet.macroenabled", "org.openxmlformats.spreadsheetml.sheet", "xlsm", ""},
    {"org.openxmlformats.spreadsheetml.template", "public.spreadsheet public.zip-archive", "xltx", ""},
    {"org.openxmlformats.spreadsheetml.template.macroenabled", "org.openxmlformats.spreadsheetml.template", "xltm",
     ""},
    {"org.openxmlformats.presentationml.presentation", "public.presentation public.zip-archive", "pptx", ""},
    {"org.openxmlformats.presentationml.presentation.macroenabled", "org.openxmlformats.presentationml.presentation",
     "pptm", ""},
    {"org.openxmlformats.presentationml.slideshow", "public.presentation public.zip-archive", "ppsx", ""},
    {"org.openxmlformats.presentationml.slideshow.macroenabled", "org.openxmlformats.presentationml.slideshow",
     "ppsm", ""},
    {"org.openxmlformats.presentationml.template", "public.presentation public.zip-archive", "potx", ""},
    {"org.openxmlformats.presentationml.template.macroenabled", "org.openxmlformats.presentationml.template", "potm",
     ""},
    {"com.microsoft.powerpoint.ppt", "public.presentation public.data", "ppt", ""},
    {"com.microsoft.excel.xls", "public.spreadsheet public.data", "xls", ""},
    {"com.apple.keynote.key", "public.presentation com.apple.package", "key", ""},
    {"com.apple.iWork.Keynote.key", "com.apple.keynote.key", "", ""},

    // OpenDocument and OpenOffice. Only the text kinds are kinds of the generic OpenDocument type.
    {"org.oasis-open.opendocument", "public.zip-archive public.composite-content", "", ""},
    {"org.oasis-open.opendocument.text", "org.oasis-open.opendocument", "odt", ""},
    {"org.oasis.opendocument.text", "org.oasis-open.opendocument.text", "", ""},
    {"org.oasis-open.opendocument.text-template", "org.oasis-open.opendocument", "ott", ""},
    {"org.oasis-open.opendocument.text-master", "org.oasis-open.opendocument", "odm", ""},
    {"org.oasis-open.opendocument.text-web", "org.oasis-open.opendocument", "oth", ""},
    {"org.oasis-open.opendocument.graphics", "public.zip-archive public.composite-content", "odg", ""},
    {"org.oasis-open.opendocument.graphics-template", "public.zip-archive public.composite-content", "otg", ""},
    {"org.oasis-open.opendocument.presentation", "public.presentation public.zip-archive", "odp", ""},
    {"org.oasis-open.opendocument.presentation-template", "public.presentation public.zip-archive", "otp", ""},
    {"org.oasis-open.opendocument.spreadsheet", "public.spreadsheet public.zip-archive", "ods", ""},
    {"org.oasis-open.opendocument.spreadsheet-template", "public.spreadsheet public.zip-archive", "ots", ""},
    {"org.oasis-open.opendocument.chart", "public.zip-archive public.composite-content", "odc", ""},
    {"org.oasis-open.opendocument.chart-template", "public.zip-archive public.composite-content", "otc", ""},
    {"org.oasis-open.opendocument.image", "public.zip-archive public.composite-content", "odi", ""},
    {"org.oasis-open.opendocument.image-template", "public.zip-archive public.composite-content", "oti", ""},
    {"org.oasis-open.opendocument.formula", "public.zip-archive public.composite-content", "odf", ""},
    // "otf" files are far more often OpenType fonts.
    {"org.oasis-open.opendocument.formula-template", "public.zip-archive public.composite-content", "", "otf"},
    {"org.openoffice.text", "public.zip-archive public.composite-content", "sxw", ""},
    {"org.openoffice.text-template", "public.zip-archive public.composite-content", "stw", ""},
};

// One row after parsing. parents are lowered here so TypeConformsTo can compare them directly with
// lowered queries.
struct TypeInfo {
    QString identifier;
    QStringList parents;  // lower case
    QString preferredExtension;
};

// byLowerIdentifier keys on the lowered identifier but keeps the row's own spelling in TypeInfo;
// identifierByExtension keys on extensions as written in the rows.
struct TypeTable {
    QHash<QString, TypeInfo> byLowerIdentifier;
    QHash<QString, QString> identifierByExtension;
};

// Splits on single spaces and drops empty pieces, so "" gives an empty list and doubled spaces add
// nothing.
QStringList Words(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Later rows replace earlier ones with the same lowered identifier. A repeated extension trips the
// assertion in debug builds; where assertions are compiled out, the later row takes the extension.
TypeTable BuildTable() {
    TypeTable table;
    for (const TypeRow& row : kTypeRows) {
        TypeInfo info;
        info.identifier = QString::fromLatin1(row.identifier);
        info.parents = Words(row.parents);
        for (QString& parent : info.parents) parent = parent.toLower();
        const QStringList extensions = Words(row.extensions);
        // Example: the JPEG row gives "jpeg", the first of "jpeg jpg jpe"; the PICT row has no
        // extensions, so it gives "pict", which still maps back to nothing.
        info.preferredExtension =
            extensions.isEmpty() ? QString::fromLatin1(row.preferredOnly) : extensions.first();
        for (const QString& extension : extensions) {
            Q_ASSERT(!table.identifierByExtension.contains(extension));
            table.identifierByExtension.insert(extension, info.identifier);
        }
        table.byLowerIdentifier.insert(info.identifier.toLower(), info);
    }
    return table;
}

// Built on the first call and kept for the program's life; C++ runs the initializer of a
// function-local static once, even when several threads call at the same time.
const TypeTable& Table() {
    static const TypeTable table = BuildTable();
    return table;
}

// Needs the exact bytes at offset 0; an unreadable file or one shorter than five bytes gives
// false.
bool StartsWithPDFSignature(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.read(5) == "%PDF-";
}

// PDF readers accept a header anywhere in the first kilobyte, after leading junk.
bool HoldsPDFHeader(const QString& path) {
    // Looser than StartsWithPDFSignature: the marker may start anywhere in the first 1024 bytes.
    // Unreadable files give false.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.read(1024).contains("%PDF-");
}

}  // namespace

// Only '/' separates directories. Example: "/a/b.tar.gz" gives "gz", case kept; "/a.b/c",
// "/a/.profile" (dot at 0) and "/a/b." (trailing dot) give an empty string.
QString PathExtension(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) return QString();
    return name.mid(dot + 1);
}

// Case-insensitive: "JPG" and "jpg" give public.jpeg. Unknown extensions and those listed only as
// preferredOnly give an empty string.
QString TypeIdentifierForExtension(const QString& extension) {
    if (extension.isEmpty()) return QString();
    return Table().identifierByExtension.value(extension.toLower());
}

// Empty for non-local URLs and paths that do not exist. The contents of a file with an extension
// are never read, so an unknown extension gives an empty string even for a PDF.
QString TypeIdentifierForURL(const QUrl& url) {
    if (!url.isLocalFile()) return QString();
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const QFileInfo info(path);
    if (!info.exists()) return QString();

    const QString extension = PathExtension(path);
    // A directory takes its extension's type only when that type is a package. Example:
    // "Notes.rtfd" gives com.apple.rtfd through com.apple.package, while a directory named
    // "pics.zip" gives public.folder.
    if (info.isDir()) {
        const QString identifier = TypeIdentifierForExtension(extension);
        if (!identifier.isEmpty() && TypeConformsTo(identifier, QStringLiteral("com.apple.package")))
            return identifier;
        return QStringLiteral("public.folder");
    }
    // Only regular files are read: opening a FIFO would wait for a writer.
    if (extension.isEmpty())
        return info.isFile() && StartsWithPDFSignature(path) ? QStringLiteral("com.adobe.pdf") : QString();
    return TypeIdentifierForExtension(extension);
}

// Only for regular files without an extension, the same case TypeIdentifierForURL sniffs, but with
// the looser first-kilobyte test, so a file with junk before the header gets this code and no
// identifier.
QString TypeCodeForURL(const QUrl& url) {
    if (!url.isLocalFile()) return QString();
    const QString path = url.toLocalFile();
    if (!PathExtension(path).isEmpty() || !QFileInfo(path).isFile()) return QString();
    return HoldsPDFHeader(path) ? QStringLiteral("'PDF '") : QString();
}

bool TypeConformsTo(const QString& identifier, const QString& parent) {
    if (identifier.isEmpty() || parent.isEmpty()) return false;
    const QString target = parent.toLower();
    const QHash<QString, TypeInfo>& types = Table().byLowerIdentifier;

    // A walk up the declared parents; the visited set keeps a badly declared cycle finite.
    std::vector<QString> pending{identifier.toLower()};
    QSet<QString> visited;
    while (!pending.empty()) {
        const QString current = pending.back();
        pending.pop_back();
        if (current == target) return true;
        if (visited.contains(current)) continue;
        visited.insert(current);
        const auto found = types.constFind(current);
        // A parent named without its own row is still matched when popped, but adds nothing
        // further.
        if (found == types.constEnd()) continue;
        for (const QString& next : found->parents) pending.push_back(next);
    }
    return false;
}

// Empty for undeclared identifiers and for rows with neither extensions nor preferredOnly, such as
// public.data.
QString PreferredExtensionForTypeIdentifier(const QString& identifier) {
    const auto& types = Table().byLowerIdentifier;
    const auto found = types.constFind(identifier.toLower());
    return found == types.constEnd() ? QString() : found->preferredExtension;
}

// Case-insensitive; empty input is never declared.
bool TypeIdentifierIsDeclared(const QString& identifier) {
    return !identifier.isEmpty() && Table().byLowerIdentifier.contains(identifier.toLower());
}
