/*
 * Checks the type identifier tables: which identifiers are declared, which identifier a file
 * extension maps to, how conformance follows declared parents, and which extension a type prefers.
 * Extension and identifier lookups ignore case, and a miss gives an empty string.
 * TypeIdentifierForURL and TypeCodeForURL type local files by the last suffix of their name. They
 * look at contents only for extension-less regular files, which must carry a PDF header near their
 * start. Folders are typed as packages only when their suffix names a package type, and each
 * fixture test writes into its own temporary folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/stat.h>

#include "TestSupport.h"
#include "TypeIdentifiers.h"

namespace {

// Every identifier that the engine's format tables and the shell's kind tables name.
const char* const kNamedIdentifiers[] = {
    // image formats
    "com.adobe.photoshop-image", "com.compuserve.gif", "public.jpeg-2000", "public.jpeg", "com.ilm.openexr-image",
    "com.apple.icns", "public.png", "com.adobe.pdf", "com.truevision.tga-image", "public.tiff", "com.microsoft.bmp",
    "com.sgi.sgi-image", "com.apple.pict", "com.adobe.illustrator.ai-image", "com.apple.macpaint-image",
    "com.apple.quicktime-image", "com.microsoft.ico", "public.xbitmap-image", "com.kodak.flashpix.image",
    "com.kodak.flashpix-image", "public.fax", "public.camera-raw-image", "public.image",
    // camera raw kinds
    "com.adobe.raw-image", "com.canon.crw-raw-image", "com.canon.cr2-raw-image", "com.canon.tif-raw-image",
    "com.nikon.raw-image", "com.olympus.raw-image", "com.fuji.raw-image", "com.sony.raw-image",
    "com.sony.arw-raw-image", "com.konicaminolta.raw-image", "com.kodak.raw-image", "com.panasonic.raw-image",
    "com.pentax.raw-image", "com.leafamerica.raw-image", "com.leica.raw-image", "com.hasselblad.fff-raw-image",
    "com.hasselblad.3fr-raw-image",
    // document formats
    "public.rtf", "com.apple.rtfd", "com.apple.flat-rtfd", "public.html", "public.xhtml", "public.text",
    "public.plain-text", "public.utf8-plain-text", "public.utf16-external-plain-text", "public.utf16-plain-text",
    "com.apple.log", "com.apple.crashreport", "com.apple.panicreport", "com.apple.hangreport",
    "com.apple.spinreport", "com.apple.aslquery", "com.apple.webarchive", "public.svg-image",
    "org.oasis-open.opendocument.text", "org.oasis.opendocument.text", "org.oasis-open.opendocument",
    "org.oasis-open.opendocument.text-template", "org.openoffice.text", "org.openoffice.text-template",
    "org.openxmlformats.wordprocessingml.document", "org.openxmlformats.wordprocessingml.document.macroenabled",
    "com.microsoft.word.wordml", "com.microsoft.word.doc", "com.microsoft.word.dot",
    "com.microsoft.word.openxml.document", "com.microsoft.word.openxml.document.macro-enabled",
    "org.openxmlformats.openxml", "com.microsoft.word.dotx", "com.microsoft.word.openxml.template",
    "com.microsoft.word.openxml.template.macro-enabled", "org.openxmlformats.wordprocessingml.template",
    "org.openxmlformats.wordprocessingml.template.macroenabled", "com.apple.traditional-mac-plain-text",
    "com.apple.keynote.key", "com.apple.iWork.Keynote.key", "com.microsoft.powerpoint.ppt",
    "com.microsoft.excel.xls", "org.oasis-open.opendocument.graphics",
    "org.oasis-open.opendocument.graphics-template", "org.oasis-open.opendocument.presentation",
    "org.oasis-open.opendocument.presentation-template", "org.oasis-open.opendocument.spreadsheet",
    "org.oasis-open.opendocument.spreadsheet-template", "org.oasis-open.opendocument.chart",
    "org.oasis-open.opendocument.chart-template", "org.oasis-open.opendocument.image",
    "org.oasis-open.opendocument.image-template", "org.oasis-open.opendocument.formula",
    "org.oasis-open.opendocument.formula-template", "org.oasis-open.opendocument.text-master",
    "org.oasis-open.opendocument.text-web", "org.openxmlformats.spreadsheetml.template",
    "org.openxmlformats.spreadsheetml.template.macroenabled", "org.openxmlformats.spreadsheetml.sheet",
    "org.openxmlformats.spreadsheetml.sheet.macroenabled", "org.openxmlformats.presentationml.presentation",
    "org.openxmlformats.presentationml.presentation.macroenabled", "org.openxmlformats.presentationml.slideshow",
    "org.openxmlformats.presentationml.slideshow.macroenabled", "org.openxmlformats.presentationml.template",
    "org.openxmlformats.presentationml.template.macroenabled",
    // source code and scripts
    "public.source-code", "public.c-plus-plus-source", "public.c-plus-plus-header", "public.objective-c-source",
    "public.objective-c-plus-plus-source", "public.c-source", "public.c-header", "com.sun.java-source",
    "public.shell-script", "public.script", "public.csh-script", "public.perl-script", "public.python-script",
    "public.ruby-script", "public.php-script", "com.apple.applescript.text", "public.xml",
};

// Each listed identifier is checked on its own, and the failure message names the one that is not
// declared.
TEST(TypeIdentifiers, DeclaresEveryIdentifierTheFormatTablesName) {
    for (const char* identifier : kNamedIdentifiers)
        EXPECT_TRUE(TypeIdentifierIsDeclared(QString::fromLatin1(identifier))) << identifier;
    // An unknown identifier and the empty string both count as undeclared.
    EXPECT_FALSE(TypeIdentifierIsDeclared(QStringLiteral("org.example.unknown")));
    EXPECT_FALSE(TypeIdentifierIsDeclared(QString()));
}

// One row: an extension and the identifier expected for it.
struct ExtensionCase {
    const char* extension;
    const char* identifier;  // "" = unknown
};

// Rows cover case variants such as "JPG", "Jpeg" and "HTM", and several extensions for one type,
// such as txt and text or sh and command. They also cover extensions whose type lies outside
// kNamedIdentifiers, such as webp.
TEST(TypeIdentifiers, ExtensionsGiveTheirIdentifierInAnyCase) {
    const ExtensionCase cases[] = {
        {"jpg", "public.jpeg"}, {"JPG", "public.jpeg"}, {"Jpeg", "public.jpeg"}, {"tif", "public.tiff"},
        {"TIFF", "public.tiff"}, {"png", "public.png"}, {"gif", "com.compuserve.gif"}, {"jp2", "public.jpeg-2000"},
        {"bmp", "com.microsoft.bmp"}, {"psd", "com.adobe.photoshop-image"}, {"exr", "com.ilm.openexr-image"},
        {"tga", "com.truevision.tga-image"}, {"icns", "com.apple.icns"}, {"sgi", "com.sgi.sgi-image"},
        {"ico", "com.microsoft.ico"}, {"xbm", "public.xbitmap-image"}, {"qtif", "com.apple.quicktime-image"},
        {"fpx", "com.kodak.flashpix-image"}, {"dng", "com.adobe.raw-image"}, {"nef", "com.nikon.raw-image"},
        {"cr2", "com.canon.cr2-raw-image"}, {"rw2", "com.panasonic.raw-image"}, {"webp", "org.webmproject.webp"},
        {"pdf", "com.adobe.pdf"}, {"PDF", "com.adobe.pdf"}, {"txt", "public.plain-text"},
        {"text", "public.plain-text"}, {"rtf", "public.rtf"}, {"rtfd", "com.apple.rtfd"},
        {"html", "public.html"}, {"HTM", "public.html"}, {"xhtml", "public.xhtml"}, {"svg", "public.svg-image"},
        {"xml", "public.xml"}, {"webarchive", "com.apple.webarchive"}, {"c", "public.c-source"},
        {"h", "public.c-header"}, {"cpp", "public.c-plus-plus-source"}, {"m", "public.objective-c-source"},
        {"mm", "public.objective-c-plus-plus-source"}, {"java", "com.sun.java-source"},
        {"sh", "public.shell-script"}, {"command", "public.shell-script"}, {"shtml", "public.html"},
        {"csh", "public.csh-script"}, {"pl", "public.perl-script"},
        {"py", "public.python-script"}, {"rb", "public.ruby-script"}, {"php", "public.php-script"},
        {"applescript", "com.apple.applescript.text"}, {"log", "com.apple.log"},
        {"doc", "com.microsoft.word.doc"}, {"dot", "com.microsoft.word.dot"},
        {"docx", "org.openxmlformats.wordprocessingml.document"},
        {"docm", "org.openxmlformats.wordprocessingml.document.macroenabled"},
        {"dotx", "org.openxmlformats.wordprocessingml.template"}, {"odt", "org.oasis-open.opendocument.text"},
        {"ott", "org.oasis-open.opendocument.text-template"}, {"sxw", "org.openoffice.text"},
        {"pptx", "org.openxmlformats.presentationml.presentation"}, {"key", "com.apple.keynote.key"},
        // Deliberately without a type: no reader exists, or another format owns the extension.
        {"pict", ""}, {"pct", ""}, {"ai", ""}, {"otf", ""},
        // Unknown.
        {"zzz", ""}, {"", ""}, {"fodt", ""},
    };
    // Expected values come from fromLatin1, so "" becomes an empty, non-null QString. QString
    // equality treats null and empty alike, so a miss may return either.
    for (const ExtensionCase& c : cases)
        EXPECT_EQ(TypeIdentifierForExtension(QString::fromLatin1(c.extension)), QString::fromLatin1(c.identifier))
            << c.extension;
}

// One row: whether identifier conforms to parent.
struct ConformanceCase {
    const char* identifier;
    const char* parent;
    bool conforms;
};

TEST(TypeIdentifiers, ConformanceFollowsTheDeclaredParents) {
    const ConformanceCase cases[] = {
        {"public.jpeg", "public.jpeg", true},
        {"public.jpeg", "public.image", true},
        {"public.jpeg", "public.data", true},
        {"public.jpeg", "public.item", true},
        {"public.jpeg", "public.content", true},
        {"public.image", "public.jpeg", false},
        {"public.jpeg", "public.text", false},
        {"com.nikon.raw-image", "public.camera-raw-image", true},
        {"com.nikon.raw-image", "public.image", true},
        {"public.plain-text", "public.text", true},
        {"public.c-source", "public.source-code", true},
        {"public.c-source", "public.plain-text", true},
        {"public.python-script", "public.script", true},
        {"public.python-script", "public.plain-text", true},
        {"public.html", "public.text", true},
        {"public.html", "public.plain-text", false},
        {"public.xhtml", "public.text", true},
        {"public.xhtml", "public.html", true},
        {"public.xhtml", "public.xml", true},
        {"public.rtf", "public.text", true},
        {"com.apple.crashreport", "public.plain-text", true},
        {"org.openxmlformats.wordprocessingml.document.macroenabled", "org.openxmlformats.openxml", true},
        {"com.apple.iWork.Keynote.key", "com.apple.keynote.key", true},
        {"public.svg-image", "public.image", true},
        // Case does not matter in type identifiers.
        {"PUBLIC.JPEG", "public.Image", true},
        {"com.apple.iwork.keynote.key", "public.presentation", true},
        // Undeclared identifiers conform only to themselves; empty ones to nothing.
        {"org.example.thing", "org.example.thing", true},
        {"org.example.thing", "public.item", false},
        {"", "", false},
        {"public.jpeg", "", false},
    };
    // Both sides pass through fromLatin1, so the empty rows test an empty, not null, string.
    for (const ConformanceCase& c : cases)
        EXPECT_EQ(TypeConformsTo(QString::fromLatin1(c.identifier), QString::fromLatin1(c.parent)), c.conforms)
            << c.identifier << " -> " << c.parent;
}

// Spreadsheets and presentations must not pass for text documents: the shell lists a file as a document when
// its type conforms to one of its document types, and the text reader cannot read these.
TEST(TypeIdentifiers, SpreadsheetsAndPresentationsAreNoTextDocuments) {
    // The kinds a document must not pass as; public.image is included so no image kind lets these
    // formats through either.
    const char* const documentKinds[] = {"public.text", "org.openxmlformats.openxml", "org.oasis-open.opendocument",
                                         "com.microsoft.word.doc", "public.image"};
    // Spreadsheet, presentation and other non-text office formats, including the OpenDocument
    // ones.
    for (const char* extension : {"pptx", "ppsx", "potx", "xlsx", "xltx", "ppt", "xls", "odp", "ods", "odg", "odc",
                                  "odi", "odf", "key"}) {
        const QString identifier = TypeIdentifierForExtension(QString::fromLatin1(extension));
        // ASSERT rather than EXPECT: an unmapped extension gives an empty identifier, which
        // conforms to nothing, so the checks below would pass without proving anything.
        ASSERT_FALSE(identifier.isEmpty()) << extension;
        for (const char* kind : documentKinds)
            EXPECT_FALSE(TypeConformsTo(identifier, QString::fromLatin1(kind))) << extension << " -> " << kind;
    }
}

// Each row must hold both ways: the type's preferred extension is the one listed, and that
// extension maps back to the same type. "jpeg" and "tiff" are preferred even though "jpg" and
// "tif" also map to those types.
TEST(TypeIdentifiers, PreferredExtensionsLeadBackToTheirType) {
    const ExtensionCase cases[] = {
        {"jpeg", "public.jpeg"}, {"tiff", "public.tiff"}, {"png", "public.png"}, {"pdf", "com.adobe.pdf"},
        {"txt", "public.plain-text"}, {"html", "public.html"}, {"docx", "org.openxmlformats.wordprocessingml.document"},
        {"jp2", "public.jpeg-2000"}, {"fpx", "com.kodak.flashpix-image"},
    };
    for (const ExtensionCase& c : cases) {
        const QString identifier = QString::fromLatin1(c.identifier);
        EXPECT_EQ(PreferredExtensionForTypeIdentifier(identifier), QString::fromLatin1(c.extension)) << c.identifier;
        EXPECT_EQ(TypeIdentifierForExtension(QString::fromLatin1(c.extension)), identifier) << c.extension;
    }
    // Types whose extension is not looked up still have a usual extension.
    EXPECT_EQ(PreferredExtensionForTypeIdentifier(QStringLiteral("com.apple.pict")), QStringLiteral("pict"));
    // The dotted variant of this doubly declared type also prefers fpx. Yet fpx maps back only to
    // the hyphenated identifier, as the earlier table shows, so the two lookups are not inverses.
    EXPECT_EQ(PreferredExtensionForTypeIdentifier(QStringLiteral("com.kodak.flashpix.image")), QStringLiteral("fpx"));
    // Identifiers match regardless of case, but the returned extension is lowercase.
    EXPECT_EQ(PreferredExtensionForTypeIdentifier(QStringLiteral("PUBLIC.TIFF")), QStringLiteral("tiff"));
    // Abstract and unknown types have none.
    EXPECT_EQ(PreferredExtensionForTypeIdentifier(QStringLiteral("public.image")), QString());
    EXPECT_EQ(PreferredExtensionForTypeIdentifier(QStringLiteral("org.example.unknown")), QString());
}

// The extension is whatever follows the last dot of the final path component. It counts only when
// that dot is neither the component's first nor its last character.
TEST(TypeIdentifiers, PathExtensionIsTheLastSuffixOfTheName) {
    // Examples: "archive.tar.gz" gives only "gz". "/a.b/name" gives nothing because the dot sits
    // in a folder name, and ".profile" gives nothing because a dot at the start does not count.
    // "name." ends in a dot and gives nothing, and the original case is kept, as "JPG" shows.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/photo.JPG", "JPG"}, {"archive.tar.gz", "gz"}, {"/a.b/name", ""}, {"/a/.profile", ""},
        {"/a/.hidden.txt", "txt"}, {"/a/name.", ""}, {"name", ""}, {"", ""}, {"/a/b.c/d.e", "e"},
    };
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(PathExtension(QString::fromLatin1(path)), QString::fromLatin1(extension)) << path;
}

// Each test gets a fresh QTemporaryDir, removed with its contents when the fixture is destroyed.
class TypeIdentifierForURLTest : public ::testing::Test {
protected:
    // Writes the bytes under the given name and returns the file's URL. It uses EXPECT because
    // gtest's ASSERT macros only work in functions returning void.
    QUrl file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return QUrl::fromLocalFile(path);
    }
    // mkpath creates the folder with any missing parents, and succeeds if it already exists.
    QUrl folder(const QString& name) {
        EXPECT_TRUE(QDir(dir.path()).mkpath(name));
        return QUrl::fromLocalFile(dir.filePath(name));
    }
    QTemporaryDir dir;
};

// A known extension alone decides the type, even over contents that look like another format.
TEST_F(TypeIdentifierForURLTest, FilesAreTypedByTheirExtension) {
    EXPECT_EQ(TypeIdentifierForURL(file("a.JPG", "not really a jpeg")), "public.jpeg");
    EXPECT_EQ(TypeIdentifierForURL(file("b.html", "<html></html>")), "public.html");
    // An unrecognised extension gives an empty string.
    EXPECT_EQ(TypeIdentifierForURL(file("c.unknownext", "data")), QString());
    // Contents are not looked at when there is an extension.
    EXPECT_EQ(TypeIdentifierForURL(file("d.txt", "%PDF-1.4\n")), "public.plain-text");
}

// Without an extension, a file is typed only when it starts like a PDF. ".hidden" and
// "trailingdot." count as extension-less, matching PathExtension.
TEST_F(TypeIdentifierForURLTest, OnlyExtensionlessPDFsAreRecognisedByContent) {
    EXPECT_EQ(TypeIdentifierForURL(file("report", "%PDF-1.7\n%...")), "com.adobe.pdf");
    EXPECT_EQ(TypeIdentifierForURL(file(".hidden", "%PDF-1.4")), "com.adobe.pdf");
    EXPECT_EQ(TypeIdentifierForURL(file("trailingdot.", "%PDF-1.4")), "com.adobe.pdf");
    EXPECT_EQ(TypeIdentifierForURL(file("notes", "plain words")), QString());
    // The four marker bytes alone are not enough, whereas "%PDF-1.4" in the rows above is.
    EXPECT_EQ(TypeIdentifierForURL(file("short", "%PDF")), QString());
    // An empty file has no header and therefore no type.
    EXPECT_EQ(TypeIdentifierForURL(file("empty", "")), QString());
}

// The PDF type code stands in for the code a file manager would have stored: only extension-less regular
// files get it, and the header may follow some leading bytes as PDF readers allow.
TEST_F(TypeIdentifierForURLTest, ExtensionlessPDFsCarryThePDFTypeCode) {
    // The code is four characters, "PDF" padded with a trailing space, inside single quotes.
    EXPECT_EQ(TypeCodeForURL(file("report", "%PDF-1.7\n")), "'PDF '");
    // A header may start at byte 1000 but not at byte 1020, so the scanned window ends somewhere
    // between the two.
    EXPECT_EQ(TypeCodeForURL(file("late", QByteArray(1000, ' ') + "%PDF-1.4")), "'PDF '");
    EXPECT_EQ(TypeCodeForURL(file("toolate", QByteArray(1020, ' ') + "%PDF-1.4")), QString());
    // A file with an extension gets no code even with a PDF header, although TypeIdentifierForURL
    // would type it by that extension.
    EXPECT_EQ(TypeCodeForURL(file("a.pdf", "%PDF-1.4")), QString());
    EXPECT_EQ(TypeCodeForURL(file("notes", "plain words")), QString());
    // A folder is not a regular file and gets no code.
    EXPECT_EQ(TypeCodeForURL(folder("dir")), QString());
    // A FIFO is never opened (that would wait for a writer).
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    // Both functions must return at once for the pipe, and neither gives it a type.
    EXPECT_EQ(TypeCodeForURL(QUrl::fromLocalFile(dir.filePath("pipe"))), QString());
    EXPECT_EQ(TypeIdentifierForURL(QUrl::fromLocalFile(dir.filePath("pipe"))), QString());
    // A missing file and a remote URL get no code either.
    EXPECT_EQ(TypeCodeForURL(QUrl::fromLocalFile(dir.filePath("missing"))), QString());
    EXPECT_EQ(TypeCodeForURL(QUrl(QStringLiteral("https://example.org/report"))), QString());
}

// A folder is public.folder unless its suffix maps to a package type. ".jpg" maps to an ordinary
// file type, so "holiday.jpg" stays a folder, while ".rtfd" names a package.
TEST_F(TypeIdentifierForURLTest, FoldersArePackagesOnlyWhenTheirTypeIsOne) {
    EXPECT_EQ(TypeIdentifierForURL(folder("plain")), "public.folder");
    EXPECT_EQ(TypeIdentifierForURL(folder("holiday.jpg")), "public.folder");
    EXPECT_EQ(TypeIdentifierForURL(folder("letter.rtfd")), "com.apple.rtfd");
    // A trailing slash in the URL still leaves "rtfd" as the suffix.
    EXPECT_EQ(TypeIdentifierForURL(QUrl::fromLocalFile(dir.filePath("letter.rtfd") + "/")), "com.apple.rtfd");
}

// A missing local file has no type even with a known extension, so nothing is typed by name alone
// when nothing is on disk. Remote and empty URLs have no type either.
TEST_F(TypeIdentifierForURLTest, MissingFilesAndOtherURLsHaveNoType) {
    EXPECT_EQ(TypeIdentifierForURL(QUrl::fromLocalFile(dir.filePath("missing.jpg"))), QString());
    EXPECT_EQ(TypeIdentifierForURL(QUrl(QStringLiteral("https://example.org/a.jpg"))), QString());
    EXPECT_EQ(TypeIdentifierForURL(QUrl()), QString());
}

}  // namespace
