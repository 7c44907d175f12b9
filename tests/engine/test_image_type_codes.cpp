// Image and document type codes: identifiers to codes in both modes, codes to output identifiers, the file
// type of a URL, and the output extensions read from the "ImageExtension" list (built in, replaced, broken).

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <climits>

#include "ImageTypeCodes.h"
#include "TestSupport.h"
#include "TypeIdentifiers.h"

namespace {

// In each row, 0 means the identifier is not recognised in that mode.
struct ImageIdentifierCase {
    const char* identifier;
    int restricted;    // code with restricted mode on
    int unrestricted;  // code with restricted mode off
};

TEST(ImageTypeCodes, IdentifiersGiveTheirCodeExactlyAndOnlyInTheirMode) {
    const ImageIdentifierCase cases[] = {
        // Recognised in both modes.
        {"public.jpeg", 4, 4},
        {"public.tiff", 10, 10},
        {"public.png", 7, 7},
        {"com.compuserve.gif", 2, 2},
        {"public.jpeg-2000", 3, 3},
        {"com.microsoft.bmp", 11, 11},
        {"com.adobe.photoshop-image", 1, 1},
        {"com.ilm.openexr-image", 5, 5},
        {"com.truevision.tga-image", 9, 9},
        {"com.apple.icns", 6, 6},
        // Recognised only with restricted mode off.
        {"com.sgi.sgi-image", 0, 12},
        {"public.camera-raw-image", 0, 22},
        {"com.apple.pict", 0, 14},
        {"com.apple.macpaint-image", 0, 16},
        {"public.xbitmap-image", 0, 19},
        {"com.apple.quicktime-image", 0, 17},
        {"public.fax", 0, 21},
        {"com.kodak.flashpix.image", 0, 20},
        {"com.adobe.illustrator.ai-image", 0, 15},
        {"com.microsoft.ico", 0, 18},
        // Never recognised: the other FlashPix spelling, output-only formats, subtypes and supertypes of listed
        // types, a different case, and unknown or empty identifiers.
        {"com.kodak.flashpix-image", 0, 0},
        {"com.adobe.pdf", 0, 0},
        {"org.webmproject.webp", 0, 0},
        {"com.nikon.raw-image", 0, 0},
        {"com.adobe.raw-image", 0, 0},
        {"public.image", 0, 0},
        {"PUBLIC.JPEG", 0, 0},
        {"public.jpeg ", 0, 0},
        {"org.example.unknown", 0, 0},
        {"", 0, 0},
    };
    // Each identifier is checked in both modes, and the failure message names the row and the
    // mode.
    for (const ImageIdentifierCase& c : cases) {
        const QString identifier = QString::fromLatin1(c.identifier);
        EXPECT_EQ(ImageTypeCodeForUTI(identifier, true), c.restricted) << c.identifier << " restricted";
        EXPECT_EQ(ImageTypeCodeForUTI(identifier, false), c.unrestricted) << c.identifier << " unrestricted";
    }
    // A null QString, which is distinct from the empty string in the rows above, must also give
    // ImageTypeNone.
    EXPECT_EQ(ImageTypeCodeForUTI(QString(), false), ImageTypeNone);
}

// Each code from 0 to 23 has its own identifier. 24, 25, negative values and the int limits all
// fall back to public.jpeg.
TEST(ImageTypeCodes, OutputIdentifiersCoverEveryCodeAndDefaultToJPEG) {
    const std::pair<int, const char*> cases[] = {
        {0, "public.jpeg"},
        {1, "com.adobe.photoshop-image"},
        {2, "com.compuserve.gif"},
        {3, "public.jpeg-2000"},
        {4, "public.jpeg"},
        {5, "com.ilm.openexr-image"},
        {6, "com.apple.icns"},
        {7, "public.png"},
        {8, "com.adobe.pdf"},
        {9, "com.truevision.tga-image"},
        {10, "public.tiff"},
        {11, "com.microsoft.bmp"},
        {12, "com.sgi.sgi-image"},
        {13, "public.tiff"},
        {14, "com.apple.pict"},
        {15, "com.adobe.illustrator.ai-image"},
        {16, "com.apple.macpaint-image"},
        {17, "com.apple.quicktime-image"},
        {18, "com.microsoft.ico"},
        {19, "public.xbitmap-image"},
        {20, "com.kodak.flashpix.image"},
        {21, "public.fax"},
        {22, "public.camera-raw-image"},
        {23, "public.tiff"},
        // WebP output goes through an intermediate file; the code itself names JPEG like every unlisted code.
        {24, "public.jpeg"},
        {25, "public.jpeg"},
        {-1, "public.jpeg"},
        {INT_MIN, "public.jpeg"},
        {INT_MAX, "public.jpeg"},
    };
    // The loop covers the extreme values so that a lookup based on range or index is exercised at
    // both ends.
    for (const auto& [code, identifier] : cases)
        EXPECT_EQ(OutputTypeIdentifierForImageType(code), QString::fromLatin1(identifier)) << code;
}

// Code 0 is left out of the loop: it names public.jpeg, which reads back as 4. The lookup runs in
// unrestricted mode so that codes like 12 and 22 round-trip.
TEST(ImageTypeCodes, EveryOutputIdentifierOfAnInputFormatReadsBackAsItsCode) {
    for (int code = 1; code <= 23; ++code) {
        const int back = ImageTypeCodeForUTI(OutputTypeIdentifierForImageType(code), false);
        switch (code) {
        // com.adobe.pdf is an output identifier only, so it is not an input identifier.
        case ImageTypePDF: EXPECT_EQ(back, 0); break;
        case ImageTypeCMYKTIFF:
        // These two codes name public.tiff, so they read back as the plain TIFF code.
        case ImageTypeMultiPageTIFF: EXPECT_EQ(back, ImageTypeTIFF); break;
        default: EXPECT_EQ(back, code);
        }
    }
}

// Several identifiers can share one code. Matching is exact and case-sensitive, and a subtype of a
// listed identifier gets no code.
TEST(DocumentTypeCodes, EveryListedIdentifierGivesItsCode) {
    const std::pair<const char*, int> cases[] = {
        {"public.rtf", 1},
        {"com.apple.rtfd", 2},
        {"public.html", 3},
        {"public.text", 4},
        {"public.plain-text", 5},
        {"com.apple.log", 5},
        {"com.apple.crashreport", 5},
        {"com.apple.panicreport", 5},
        {"com.apple.hangreport", 5},
        {"com.apple.spinreport", 5},
        {"com.apple.aslquery", 5},
        {"com.apple.webarchive", 6},
        {"org.oasis-open.opendocument.text", 7},
        {"org.oasis.opendocument.text", 7},
        {"org.oasis-open.opendocument", 7},
        {"org.oasis-open.opendocument.text-template", 8},
        {"org.openoffice.text", 9},
        {"org.openoffice.text-template", 10},
        {"org.openxmlformats.wordprocessingml.document", 11},
        {"org.openxmlformats.wordprocessingml.document.macroenabled", 11},
        {"com.microsoft.word.wordml", 12},
        {"com.microsoft.word.doc", 13},
        {"com.apple.traditional-mac-plain-text", 14},
        {"com.apple.keynote.key", 16},
        {"com.apple.iWork.Keynote.key", 16},
        {"com.microsoft.powerpoint.ppt", 17},
        {"com.microsoft.excel.xls", 18},
        {"org.oasis-open.opendocument.graphics", 19},
        {"org.oasis-open.opendocument.graphics-template", 20},
        {"org.oasis-open.opendocument.presentation", 21},
        {"org.oasis-open.opendocument.presentation-template", 22},
        {"org.oasis-open.opendocument.spreadsheet", 23},
        {"org.oasis-open.opendocument.spreadsheet-template", 24},
        {"org.oasis-open.opendocument.chart", 25},
        {"org.oasis-open.opendocument.chart-template", 26},
        {"org.oasis-open.opendocument.image", 27},
        {"org.oasis-open.opendocument.image-template", 28},
        {"org.oasis-open.opendocument.formula", 29},
        {"org.oasis-open.opendocument.formula-template", 30},
        {"org.oasis-open.opendocument.text-master", 31},
        {"org.oasis-open.opendocument.text-web", 32},
        {"org.openxmlformats.wordprocessingml.template", 33},
        {"org.openxmlformats.wordprocessingml.template.macroenabled", 33},
        {"org.openxmlformats.spreadsheetml.template", 33},
        {"org.openxmlformats.spreadsheetml.template.macroenabled", 33},
        {"org.openxmlformats.spreadsheetml.sheet", 34},
        {"org.openxmlformats.spreadsheetml.sheet.macroenabled", 34},
        {"org.openxmlformats.presentationml.presentation", 36},
        {"org.openxmlformats.presentationml.presentation.macroenabled", 36},
        {"org.openxmlformats.presentationml.slideshow", 36},
        {"org.openxmlformats.presentationml.slideshow.macroenabled", 36},
        {"org.openxmlformats.presentationml.template", 37},
        {"org.openxmlformats.presentationml.template.macroenabled", 37},
        // Not listed: subtypes of listed types, other spellings and cases, unknown and empty identifiers.
        {"public.xhtml", 0},
        {"public.utf8-plain-text", 0},
        {"com.apple.flat-rtfd", 0},
        {"com.microsoft.word.dot", 0},
        {"com.apple.iwork.keynote.key", 0},
        {"PUBLIC.HTML", 0},
        {"public.jpeg", 0},
        {"", 0},
    };
    for (const auto& [identifier, code] : cases)
        EXPECT_EQ(DocumentTypeCodeForUTI(QString::fromLatin1(identifier)), code) << identifier;
    // A null string gets the same answer as the empty identifier above.
    EXPECT_EQ(DocumentTypeCodeForUTI(QString()), DocumentTypeNone);
}

// The file's contents are never read, so only its name can decide its type.
class ImageTypeCodeForURLTest : public ::testing::Test {
protected:
    QUrl file(const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::WriteFile(path, "contents are not looked at"));
        return QUrl::fromLocalFile(path);
    }
    QTemporaryDir dir;
};

// ImageTypeCodeForURL takes the restricted view. A .sgi file gives none, although unrestricted
// lookup gives SGI's identifier 12, and the upper-case ".JPG" is still recognised.
TEST_F(ImageTypeCodeForURLTest, TheFileTypeIsReadInRestrictedMode) {
    EXPECT_EQ(ImageTypeCodeForURL(file("photo.JPG")), ImageTypeJPEG);
    EXPECT_EQ(ImageTypeCodeForURL(file("scan.tif")), ImageTypeTIFF);
    EXPECT_EQ(ImageTypeCodeForURL(file("icon.icns")), ImageTypeICNS);
    // Formats outside the restricted group, and files whose type the platform cannot tell, give 0.
    EXPECT_EQ(ImageTypeCodeForURL(file("picture.sgi")), ImageTypeNone);
    EXPECT_EQ(ImageTypeCodeForURL(file("shot.nef")), ImageTypeNone);
    EXPECT_EQ(ImageTypeCodeForURL(file("page.pdf")), ImageTypeNone);
    EXPECT_EQ(ImageTypeCodeForURL(file("mystery.zzz")), ImageTypeNone);
    EXPECT_EQ(ImageTypeCodeForURL(file("noextension")), ImageTypeNone);
    // A path with no file behind it gives none, and so does an empty URL.
    EXPECT_EQ(ImageTypeCodeForURL(QUrl::fromLocalFile(dir.filePath("missing.png"))), ImageTypeNone);
    EXPECT_EQ(ImageTypeCodeForURL(QUrl()), ImageTypeNone);
}

// ---------------------------------------------------------------------------------------------------------
// Output extensions

class ImageExtensionTest : public ::testing::Test {
protected:
    // Setting an empty path brings back the built-in list, so a replacement list cannot leak into
    // later tests.
    void TearDown() override { SetImageExtensionResourcePathForTesting(QString()); }

    QString writeList(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }
    // The elements are wrapped in an XML property list whose top level is an array. Each element's
    // index is the code whose extension it holds.
    static QByteArray XMLArray(const QByteArray& elements) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\"><array>" +
               elements + "</array></plist>\n";
    }

    QTemporaryDir dir;
};

// Codes 0 to 24 must each have a non-empty, lower-case extension with no dot, ready to be appended
// after "name.".
TEST_F(ImageExtensionTest, TheBuiltInListNamesAnExtensionForEveryCode) {
    for (int code = 0; code <= 24; ++code) {
        const QString extension = ImageExtensionForType(code);
        EXPECT_FALSE(extension.isEmpty()) << code;
        EXPECT_FALSE(extension.contains(QLatin1Char('.'))) << code;
        EXPECT_EQ(extension, extension.toLower()) << code;
    }
    EXPECT_EQ(ImageExtensionForType(ImageTypePDF), "pdf");
    EXPECT_EQ(ImageExtensionForType(ImageTypePNG), "png");
    EXPECT_EQ(ImageExtensionForType(ImageTypeWebP), "webp");
    EXPECT_EQ(ImageExtensionForType(ImageTypeCMYKTIFF), ImageExtensionForType(ImageTypeTIFF));
    EXPECT_EQ(ImageExtensionForType(ImageTypeMultiPageTIFF), ImageExtensionForType(ImageTypeTIFF));
    // Codes the list does not cover have no extension.
    EXPECT_EQ(ImageExtensionForType(25), QString());
    EXPECT_EQ(ImageExtensionForType(-1), QString());
    EXPECT_EQ(ImageExtensionForType(INT_MIN), QString());
    EXPECT_EQ(ImageExtensionForType(INT_MAX), QString());
}

// A file written under a code's extension must be taken for that code again when it is read back, or a
// converted file would not be recognised as what it is.
TEST_F(ImageExtensionTest, FilesNamedWithTheExtensionAreTypedAsTheirCode) {
    // Codes 1 to 23 are covered; the table is asked for the identifier of each code's own
    // extension.
    for (int code = 1; code <= 23; ++code) {
        const QString extension = ImageExtensionForType(code);
        const QString identifier = TypeIdentifierForExtension(extension);
        switch (code) {
        case ImageTypePICT:
        case ImageTypeIllustrator:
            // Kept out of the extension table on purpose: nothing here reads these formats.
            EXPECT_TRUE(identifier.isEmpty()) << code;
            break;
        case ImageTypeFlashPix:
            // Files carry the other spelling of the FlashPix identifier.
            EXPECT_EQ(identifier, "com.kodak.flashpix-image");
            break;
        default:
            // Conformance is checked rather than equality, because an extension's identifier may
            // be a subtype of the output identifier.
            EXPECT_TRUE(TypeConformsTo(identifier, OutputTypeIdentifierForImageType(code)))
                << code << ": " << extension.toStdString() << " is " << identifier.toStdString();
        }
    }
    // The file is named with the JPEG 2000 extension and read back through the restricted URL
    // lookup, which must give ImageTypeJPEG2000 again.
    const QString name = dir.filePath(QStringLiteral("out.") + ImageExtensionForType(ImageTypeJPEG2000));
    ASSERT_TRUE(testsupport::WriteFile(name, "x"));
    EXPECT_EQ(ImageTypeCodeForURL(QUrl::fromLocalFile(name)), ImageTypeJPEG2000);
}

TEST_F(ImageExtensionTest, AReplacementListIsReadAtEveryCall) {
    // In this replacement list, "aaa" belongs to code 0 and "bbb" to code 1. Any code past the end
    // of the list has no extension.
    const QString path = writeList("list.plist", XMLArray("<string>aaa</string><string>bbb</string>"));
    SetImageExtensionResourcePathForTesting(path);
    EXPECT_EQ(ImageExtensionForType(0), "aaa");
    EXPECT_EQ(ImageExtensionForType(1), "bbb");
    EXPECT_EQ(ImageExtensionForType(2), QString());

    // No cache: a changed file is seen at the next call.
    writeList("list.plist", XMLArray("<string>ccc</string>"));
    EXPECT_EQ(ImageExtensionForType(0), "ccc");
    EXPECT_EQ(ImageExtensionForType(1), QString());

    // Clearing the path makes the built-in list answer again.
    SetImageExtensionResourcePathForTesting(QString());
    EXPECT_EQ(ImageExtensionForType(ImageTypeWebP), "webp");
}

// None of these broken sources falls back to the built-in list; each must give an empty extension.
TEST_F(ImageExtensionTest, AMissingOrBrokenListGivesNoExtension) {
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"missing file", dir.filePath(QStringLiteral("absent.plist"))},
        {"folder", dir.path()},
        {"empty file", writeList("empty.plist", QByteArray())},
        {"not a property list", writeList("garbage.plist", "\x01\x02 definitely not a plist")},
        {"truncated XML", writeList("truncated.plist", XMLArray("<string>jpg</string>").left(80))},
        {"a dictionary, not a list", writeList("dict.plist",
                                               "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>0</key>"
                                               "<string>jpg</string></dict></plist>")},
        {"a string, not a list", writeList("string.plist", "<plist version=\"1.0\"><string>jpg</string></plist>")},
    };
    for (const auto& c : cases) {
        SetImageExtensionResourcePathForTesting(c.path);
        // Codes 0, 4 and 24 are the start, middle and end of the built-in range.
        for (const int code : {0, 4, 24})
            EXPECT_EQ(ImageExtensionForType(code), QString()) << c.what << ", code " << code;
    }
}

// An element that is not a string, or is an empty string, still takes its index. That is why
// "png", the fifth element, answers for code 4 and not code 1.
TEST_F(ImageExtensionTest, ElementsThatAreNoStringsGiveNoExtension) {
    SetImageExtensionResourcePathForTesting(
        writeList("mixed.plist", XMLArray("<string>jpg</string><integer>7</integer><array/><string></string>"
                                          "<string>png</string>")));
    EXPECT_EQ(ImageExtensionForType(0), "jpg");
    EXPECT_EQ(ImageExtensionForType(1), QString());
    EXPECT_EQ(ImageExtensionForType(2), QString());
    EXPECT_EQ(ImageExtensionForType(3), QString());
    EXPECT_EQ(ImageExtensionForType(4), "png");
}

}  // namespace
