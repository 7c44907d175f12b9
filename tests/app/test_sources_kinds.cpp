// File kinds: the four tables, and the classification of generated files with the real type resolver and
// with a resolver that cannot read any identifier (counting the decode checks).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "ConversionOptions.h"
#include "FileKindTitles.h"
#include "FileKinds.h"
#include "TestSupport.h"

// Checked at compile time: if the numbers that file kinds report ever stop matching the conversion
// engine's source type numbers, the build fails here instead of entries being handed to the engine
// under the wrong type.
static_assert(kSourceFileTypeImage == SourceFileTypeImage && kSourceFileTypeDocument == SourceFileTypeDocument &&
                  kSourceFileTypePDF == SourceFileTypePDF && kSourceFileTypeHTML == SourceFileTypeHTML,
              "the list's type numbers are the engine's");

using testsupport::EncodeWithQt;

namespace {

// A 4×3 solid image keeps every encoded fixture tiny. It is encoded as PNG, JPEG, BMP and WEBP, so
// the content is a real image whatever the format.
QImage SmallImage() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// One row of a classification table. A null kind means the file must get no kind and its type must
// come back as 0.
struct Expected {
    const char* name;
    const char* kind;  // nullptr: not listed
    quint32 type;
};

class FileKindsTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder. The PNG bytes are encoded once here and reused for
    // several fixture names, so the same content can be tried under different extensions.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        png = EncodeWithQt(SmallImage(), "PNG");
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    // A failed write is reported with the file's name but does not end the test. The URL is
    // returned either way, so the classification row for that file fails instead.
    QUrl write(const QString& name, const QByteArray& bytes) const {
        EXPECT_TRUE(testsupport::WriteFile(path(name), bytes)) << name.toStdString();
        return url(name);
    }
    // Every row starts with the type set to 77, which is none of the type numbers. A listed row
    // therefore proves the classifier wrote the type, and an unlisted row proves it wrote 0 rather
    // than leaving the old value.
    void expectKinds(const std::vector<Expected>& cases, const SourceClassifier& classifier) {
        for (const Expected& c : cases) {
            quint32 type = 77;
            const std::optional<QString> kind = ClassifySourceFile(url(QString::fromUtf8(c.name)), &type, classifier);
            if (c.kind) {
                // value_or turns a missing kind into readable failure text instead of
                // dereferencing an empty optional.
                EXPECT_EQ(kind.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.kind)) << c.name;
                EXPECT_EQ(type, c.type) << c.name;
            } else {
                EXPECT_FALSE(kind.has_value()) << c.name << " -> " << kind.value_or(QString()).toStdString();
                EXPECT_EQ(type, 0u) << c.name;
            }
        }
    }

    QTemporaryDir dir;
    QByteArray png;
};

// The row counts are pinned, so adding or removing a table row means updating them here. The title
// test at the end of this file also requires every new kind text to get a title.
TEST(FileKindTables, HoldEveryRowOnceWithDocumentTypesTwoOrFour) {
    EXPECT_EQ(DocumentKindsByUTI().size(), 48);
    EXPECT_EQ(DocumentKindsByExtension().size(), 42);
    EXPECT_EQ(ImageKindsByUTI().size(), 36);
    EXPECT_EQ(ImageKindsByExtension().size(), 54);
    EXPECT_EQ(NonImageExtensions().size(), 27);
    for (const auto* table : {&DocumentKindsByUTI(), &DocumentKindsByExtension()}) {
        QStringList keys;
        // Document rows carry both a kind text and a type, which must be Document or HTML. Image
        // rows carry only the text, so only key uniqueness is checked for them.
        for (const auto& [key, kind] : table->rows()) {
            EXPECT_TRUE(kind.type == kSourceFileTypeDocument || kind.type == kSourceFileTypeHTML) << key.toStdString();
            EXPECT_FALSE(keys.contains(key)) << key.toStdString();
            keys.append(key);
        }
    }
    for (const auto* table : {&ImageKindsByUTI(), &ImageKindsByExtension()}) {
        QStringList keys;
        for (const auto& row : table->rows()) {
            EXPECT_FALSE(keys.contains(row.first)) << row.first.toStdString();
            keys.append(row.first);
        }
    }
    // Both families keep their own wording.
    EXPECT_EQ(DocumentKindsByUTI().find(QStringLiteral("public.c-header"))->kind, "C Header");
    // The same format can have different wording in the identifier table and the extension table.
    // For example, "h" gives "C/C++ header" while its identifier gives "C Header". Which text a
    // file gets therefore depends on whether an identifier was found.
    EXPECT_EQ(DocumentKindsByExtension().find(QStringLiteral("h"))->kind, "C/C++ header");
    EXPECT_EQ(DocumentKindsByUTI().find(QStringLiteral("com.apple.rtfd"))->kind, "Rich Text document with Attachments");
    EXPECT_EQ(DocumentKindsByExtension().find(QStringLiteral("rtfd"))->kind, "Rich Text document with attachments");
    // Keys are compared exactly.
    EXPECT_EQ(DocumentKindsByUTI().find(QStringLiteral("PUBLIC.HTML")), nullptr);
    EXPECT_EQ(ImageKindForExtension(QStringLiteral("JPG")), std::nullopt);
    EXPECT_EQ(ImageKindForExtension(QStringLiteral("jpg")), QStringLiteral("JPEG image"));
    // The second entry is the quoted four-character type code, trailing space included. It is not
    // an extension.
    EXPECT_EQ(PDFFileTypes(), (QStringList{QStringLiteral("pdf"), QStringLiteral("'PDF '")}));
}

// These identifiers are not keys themselves. The lookup follows what each one conforms to and
// picks the most specific key that matches. For example, com.apple.crashreport gives the
// plain-text key's wording rather than that of the broader text key.
TEST(FileKindTables, ConformingIdentifiersTakeTheMostSpecificKey) {
    quint32 type = 0;
    // A log conforms to plain text, which is a kind of text: the narrower key wins.
    EXPECT_EQ(DocumentKindForTypeIdentifier(QStringLiteral("com.apple.log"), &type), "Plain Text document");
    EXPECT_EQ(DocumentKindForTypeIdentifier(QStringLiteral("com.apple.crashreport"), &type), "Plain Text document");
    EXPECT_EQ(DocumentKindForTypeIdentifier(QStringLiteral("public.c-plus-plus-header"), &type), "C++ Header");
    EXPECT_EQ(DocumentKindForTypeIdentifier(
                  QStringLiteral("org.openxmlformats.wordprocessingml.template.macroenabled"), &type),
              "Microsoft Word document template");
    // Every hit above writes the type. After the last one (a Word template) it holds the document
    // type.
    EXPECT_EQ(type, kSourceFileTypeDocument);
    // A vendor raw type conforms to the camera raw key before the generic image key.
    EXPECT_EQ(ImageKindForTypeIdentifier(QStringLiteral("com.samsung.raw-image")), "Camera raw image");
    // WebP has no row of its own, so only the generic image key matches and the generic "Image"
    // text comes back.
    EXPECT_EQ(ImageKindForTypeIdentifier(QStringLiteral("org.webmproject.webp")), "Image");
    // No hit leaves the type as it was.
    type = 9;
    EXPECT_EQ(DocumentKindForTypeIdentifier(QStringLiteral("public.png"), &type), std::nullopt);
    EXPECT_EQ(DocumentKindForTypeIdentifier(QStringLiteral("org.example.unknown"), &type), std::nullopt);
    EXPECT_EQ(ImageKindForTypeIdentifier(QStringLiteral("public.plain-text")), std::nullopt);
    EXPECT_EQ(type, 9u);
}

// Every named fixture holds the same text, so a kind can only come from its name, its identifier
// or its header bytes. Empty files are checked first and are never listed, whatever their
// extension.
TEST_F(FileKindsTest, GeneratedFilesWithThePlatformResolver) {
    write("empty.txt", {});
    write("empty.png", {});
    for (const char* name : {"a.txt", "a.text", "a.rtf", "a.cpp", "a.cc", "a.hpp", "a.h", "a.m", "a.mm", "a.java",
                             "a.sh", "a.command", "a.csh", "a.pl", "a.py", "a.applescript", "a.xml", "a.log",
                             "a.crash", "a.doc", "a.docx", "a.docm", "a.dotx", "a.odt", "a.ott", "a.sxw", "a.fodt",
                             "a.htm", "a.xhtml", "a.svg", "a.oth", "a.webarchive", "x.dat", "junk.pptx",
                             "junk.xlsx", "junk.pict", "a.eps", "a.ps", "a.gif", "a.nef", "a.srw", "a.ari"})
        write(QString::fromLatin1(name), "some text\n");
    write("A.PDF", "%PDF-1.4\n");
    // This file has no extension. Only its PDF header can make it a PDF.
    write("report", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
    write("P.JPG", EncodeWithQt(SmallImage(), "JPEG"));
    write("a.png", png);
    write("a.bmp", EncodeWithQt(SmallImage(), "BMP"));
    // Real PNG bytes under no extension and under an unknown one. These rows expect the generic
    // "Image" text, not "PNG image".
    write("pngbytes", png);
    write("png.dat", png);
    write("a.webp", EncodeWithQt(SmallImage(), "WEBP"));
    // The link to a.png is classified by its target, and the dangling link has no target to
    // classify. A FIFO would block a reader with no writer on the other end, so it must be
    // rejected by its mode. A folder named like an image is also never listed.
    ASSERT_TRUE(QFile::link(path("a.png"), path("link.png")));
    ASSERT_TRUE(QFile::link(path("gone.png"), path("dangling.png")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.png")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));

    // Short names keep the expectation table readable.
    const quint32 D = kSourceFileTypeDocument, H = kSourceFileTypeHTML, I = kSourceFileTypeImage;
    expectKinds(
        {
            {"empty.txt", nullptr, 0},
            {"empty.png", nullptr, 0},
            {"a.txt", "Plain Text document", D},
            {"a.text", "Plain Text document", D},
            {"a.rtf", "Rich Text document", D},
            {"a.cpp", "C++ Source", D},
            {"a.cc", "C++ Source", D},
            {"a.hpp", "C++ Header", D},
            {"a.h", "C Header", D},
            {"a.m", "Objective-C Source", D},
            {"a.mm", "Objective-C++ Source", D},
            {"a.java", "Java Source", D},
            {"a.sh", "Shell script", D},
            {"a.command", "Shell script", D},
            {"a.csh", "C-Shell script", D},
            {"a.pl", "Perl script", D},
            {"a.py", "Python script", D},
            {"a.applescript", "AppleScript Text", D},
            {"a.xml", "XML document", D},
            {"a.log", "Plain Text document", D},
            {"a.crash", "Plain Text document", D},
            {"a.doc", "Microsoft Word 97 - 2004 document", D},
            {"a.docx", "Microsoft Word document", D},
            {"a.docm", "Microsoft Word document", D},
            {"a.dotx", "Microsoft Word document template", D},
            {"a.odt", "OpenDocument Text", D},
            {"a.ott", "OpenDocument Text template", D},
            {"a.sxw", "OpenDocument Text", D},
            {"a.fodt", "Flat OpenDocument Text", D},  // no identifier: the extension decides
            {"a.htm", "HTML document", H},
            {"a.xhtml", "XHTML Text document", H},
            {"a.svg", "SVG Image", H},  // a document before it could be an image
            {"a.oth", "OpenDocument HTML template", H},
            {"a.webarchive", "Web archive", H},
            {"A.PDF", "Portable Document Format (PDF)", kSourceFileTypePDF},
            {"report", "Portable Document Format (PDF)", kSourceFileTypePDF},
            {"P.JPG", "JPEG image", I},
            {"a.png", "PNG image", I},
            {"a.bmp", "Windows bitmap", I},
            {"a.gif", "GIF image", I},  // by type alone; opening the file decides later
            {"a.nef", "Nikon raw image", I},
            {"a.srw", "Camera raw image", I},
            {"a.ari", "ARRIFLEX raw image", I},
            {"a.webp", "Image", I},
            {"pngbytes", "Image", I},
            {"png.dat", "Image", I},
            {"x.dat", nullptr, 0},
            {"junk.pptx", nullptr, 0},
            {"junk.xlsx", nullptr, 0},
            // PICT files have no type here (nothing reads them) and their extension is never probed.
            {"junk.pict", nullptr, 0},
            {"a.eps", nullptr, 0},
            {"a.ps", nullptr, 0},
            {"link.png", "PNG image", I},
            {"dangling.png", nullptr, 0},
            {"fifo.png", nullptr, 0},  // answered from the file's mode, never opened
            {"folder.png", nullptr, 0},
            {"missing.txt", nullptr, 0},
        },
        SourceClassifier());
}

// With every identifier empty, only extensions and decoding are left. The extension tables' own
// wording shows up, for example "Text document" instead of "Plain Text document". The decode check
// is wrapped so the test can see exactly which files reach it.
TEST_F(FileKindsTest, WithoutIdentifiersExtensionsDecideAndOnlyUnknownFilesAreDecoded) {
    for (const char* name : {"a.txt", "a.text", "a.sh", "a.h", "a.log", "a.htm", "a.svg", "a.pict", "a.pptx",
                             "a.eps", "a.ari", "a.xyz", "notes"})
        write(QString::fromLatin1(name), "some text\n");
    write("a.JPG", "not decoded");
    write("a.webp", EncodeWithQt(SmallImage(), "WEBP"));
    // The RIFF/WEBP container and a VP8 chunk header are present, but the chunk's eight bytes are
    // filler. The header looks right and decoding must still fail.
    write("corrupt.webp", QByteArrayLiteral("RIFF\x14\0\0\0WEBPVP8 \x08\0\0\0junkjunk"));
    write("pngbytes", png);
    // The check reads headers only: damaged pixel data behind intact headers still count as an image.
    QByteArray damaged = png;
    const qsizetype idat = damaged.indexOf("IDAT");
    ASSERT_GT(idat, 8);
    const qsizetype length = qsizetype(quint8(damaged[idat - 1])) | qsizetype(quint8(damaged[idat - 2])) << 8;
    for (qsizetype i = idat + 4; i < idat + 4 + length; ++i) damaged[i] = char(0x5a);
    write("damaged.bin", damaged);

    QStringList decoded;
    SourceClassifier classifier;
    classifier.typeIdentifier = [](const QUrl&) { return QString(); };
    // The lambda records the name and then calls the real decode check, so the result is the same
    // as with the default classifier.
    classifier.decodesAsImage = [&decoded](const QUrl& url) {
        decoded.append(url.fileName());
        return ImageFileDecodes(url);
    };
    const quint32 D = kSourceFileTypeDocument, H = kSourceFileTypeHTML, I = kSourceFileTypeImage;
    expectKinds(
        {
            {"a.txt", "Text document", D},
            {"a.text", "Plain Text document", D},
            {"a.sh", "Script Code", D},
            {"a.h", "C/C++ header", D},
            {"a.log", "Log file", D},
            {"a.htm", "HTML document", H},
            {"a.svg", "SVG Image", H},
            {"a.JPG", "JPEG image", I},
            {"a.ari", "ARRIFLEX raw image", I},
            {"a.pict", nullptr, 0},
            {"a.pptx", nullptr, 0},
            {"a.eps", nullptr, 0},
            {"a.webp", "Image", I},
            {"corrupt.webp", nullptr, 0},
            {"pngbytes", "Image", I},
            {"damaged.bin", "Image", I},
            {"a.xyz", nullptr, 0},
            {"notes", nullptr, 0},
        },
        classifier);
    // Only files whose extension is in no table reach decoding, in table order. pict, pptx and eps
    // are rejected without a decode, and a.JPG is listed by extension even though its bytes are
    // not a JPEG.
    EXPECT_EQ(decoded, (QStringList{"a.webp", "corrupt.webp", "pngbytes", "damaged.bin", "a.xyz", "notes"}));

    // An identifier that is only a kind of image needs no decoding.
    decoded.clear();
    // public.pbm is no key, but it conforms to the generic image key. That gives the image type
    // and "Image" at once, so the decode callback is never invoked.
    classifier.typeIdentifier = [](const QUrl&) { return QStringLiteral("public.pbm"); };
    quint32 type = 0;
    EXPECT_EQ(ClassifySourceFile(url("a.xyz"), &type, classifier), "Image");
    EXPECT_EQ(type, kSourceFileTypeImage);
    EXPECT_TRUE(decoded.isEmpty());
}

// 5 is a sentinel that every miss must preserve. Note that "TXT" misses because extension lookups
// are exact.
TEST_F(FileKindsTest, PartialTestsSetTheTypeOnlyOnAHit) {
    write("a.pdf", "%PDF-1.4\n");
    write("a.txt", "text");
    write("a.png", png);
    quint32 type = 5;
    EXPECT_EQ(IsPDFSourceFile(url("a.txt"), &type), std::nullopt);
    EXPECT_EQ(DocumentKindForURL(url("a.png"), &type), std::nullopt);
    EXPECT_EQ(ImageKindForURL(url("a.txt"), &type), std::nullopt);
    EXPECT_EQ(DocumentKindForExtension(QStringLiteral("TXT"), &type), std::nullopt);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(IsPDFSourceFile(url("a.pdf"), &type), "Portable Document Format (PDF)");
    EXPECT_EQ(type, kSourceFileTypePDF);
    EXPECT_EQ(DocumentKindForExtension(QStringLiteral("html"), &type), "HTML document");
    EXPECT_EQ(type, kSourceFileTypeHTML);
    EXPECT_EQ(ImageKindForURL(url("a.png"), &type), "PNG image");
    EXPECT_EQ(type, kSourceFileTypeImage);
}

// The dictionary mixes file URLs with a missing file and a value that is not a URL. Those two
// failures come before "c", and "c" is still removed, so a failure does not stop the later
// removals.
TEST_F(FileKindsTest, RemovingTheFilesOfADictionaryIgnoresFailures) {
    const QUrl one = write("one.tmp", "1"), two = write("two.tmp", "2");
    RemoveFilesInDictionary({{QStringLiteral("a"), one},
                             {QStringLiteral("b"), url("missing.tmp")},
                             {QStringLiteral("c"), two},
                             {QStringLiteral("d"), QStringLiteral("not a url")}});
    EXPECT_FALSE(QFile::exists(one.toLocalFile()));
    EXPECT_FALSE(QFile::exists(two.toLocalFile()));
}

}  // namespace

// Every kind text the tables can give has a title for the list, and its English title is the text itself, so
// the title table cannot drift from the kind tables. A text of no table is shown as it is.
TEST(FileKindTitlesTest, EveryKindTextHasATitleWhoseEnglishIsTheText) {
    // The kinds gathered are the PDF text, the generic image text, and every kind in the four
    // tables. A table row whose text has no title entry fails the ASSERT here.
    QStringList kinds{kPDFKindText, kGenericImageKindText};
    for (const auto& row : DocumentKindsByUTI().rows()) kinds << row.second.kind;
    for (const auto& row : DocumentKindsByExtension().rows()) kinds << row.second.kind;
    for (const auto& row : ImageKindsByUTI().rows()) kinds << row.second;
    for (const auto& row : ImageKindsByExtension().rows()) kinds << row.second;
    for (const QString& kind : kinds) {
        ASSERT_NE(FileKindTitleId(kind), nullptr) << kind.toStdString();
        EXPECT_EQ(FileKindTitle(kind), kind);
    }
    // Texts that differ only in capitals keep titles of their own.
    EXPECT_STRNE(FileKindTitleId(QStringLiteral("C++ Source")), FileKindTitleId(QStringLiteral("C++ source")));
    EXPECT_EQ(FileKindTitleId(QStringLiteral("Plain text document")), nullptr);
    EXPECT_EQ(FileKindTitle(QStringLiteral("Plain text document")), QStringLiteral("Plain text document"));
}
