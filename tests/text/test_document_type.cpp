/*
 * Checks how files are classed into type identifiers and read. A known extension decides;
 * otherwise the first bytes or the zip entries do, and files no reader takes get an empty
 * identifier. It also checks the list of types the readers declare, and that ReadDocumentFile
 * reads plain text and misnamed RTF, while binary data, missing files and folders give no document
 * and an error.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <zip.h>

#include "DocumentReaders.h"
#include "TestSupport.h"

namespace {

// A zip holding one empty-ish entry of the given name.
bool WriteZip(const QString& path, const char* entryName) {
    // The content buffer is static, so it still exists when zip_close reads it; sizeof minus one
    // leaves out the terminating NUL, so the entry holds the four bytes of <x/>. When adding
    // fails, the source is freed here and the archive discarded, so nothing is written.
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    static const char kContent[] = "<x/>";
    zip_source_t* source = zip_source_buffer(archive, kContent, sizeof kContent - 1, 0);
    if (!source || zip_file_add(archive, entryName, source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

// Only the mso-application processing instruction naming Word.Document sets this apart from plain
// XML.
const QByteArray kWordML =
    "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Word.Document\"?>\n"
    "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body/></w:wordDocument>";
// A comment comes before the root element, and the type has to come from the root's
// office:mimetype attribute; the cases expect the same result under .fodt and under .xml.
const QByteArray kFlatODT =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body/></office:document>";

}  // namespace

TEST(DocumentType, ByExtensionThenByContent) {
    QTemporaryDir dir;
    // A non-null zipEntry writes a zip holding that one entry instead of bytes; an empty type
    // means no reader claims the file.
    struct Case {
        const char* name;
        QByteArray bytes;  // ignored for the zip cases
        const char* zipEntry;
        QString type;
    };
    const QString plain = QStringLiteral("public.plain-text");
    const Case cases[] = {
        {"notes.txt", "hello", nullptr, QStringLiteral("public.plain-text")},
        {"server.log", "12:00 started", nullptr, QStringLiteral("com.apple.log")},
        {"main.cpp", "int main() {}", nullptr, QStringLiteral("public.c-plus-plus-source")},
        {"data.xml", "<?xml version=\"1.0\"?><data/>", nullptr, plain},
        {"letter.xml", kWordML, nullptr, QStringLiteral("com.microsoft.word.wordml")},
        {"flat.fodt", kFlatODT, nullptr, QStringLiteral("org.oasis-open.opendocument.text-flat-xml")},
        {"flat.xml", kFlatODT, nullptr, QStringLiteral("org.oasis-open.opendocument.text-flat-xml")},
        {"letter.rtf", "{\\rtf1 hi}", nullptr, QStringLiteral("public.rtf")},
        {"old.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", nullptr, QStringLiteral("com.microsoft.word.doc")},
        {"report.docx", {}, "word/document.xml", QStringLiteral("org.openxmlformats.wordprocessingml.document")},
        {"paper.odt", {}, "content.xml", QStringLiteral("org.oasis-open.opendocument.text")},
        // No extension the platform knows: the contents decide.
        {"README", "just text", nullptr, plain},
        {"letter.doc6", "{\\rtf1 hi}", nullptr, QStringLiteral("public.rtf")},
        {"paper.sxg", {}, "content.xml", QStringLiteral("org.oasis-open.opendocument.text")},
        {"blob.bin", QByteArray("\x01\x00\x00\x02\x00\x01", 6), nullptr, QString()},
        // Types that are not documents of these readers.
        {"page.html", "<html></html>", nullptr, QString()},
        {"photo.jpg", "\xFF\xD8\xFF\xE0", nullptr, QString()},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // ASSERT ends the test if a fixture cannot be written, since the type check that follows
        // needs the file.
        ASSERT_TRUE(c.zipEntry ? WriteZip(path, c.zipEntry) : testsupport::WriteFile(path, c.bytes)) << c.name;
        EXPECT_EQ(DocumentTypeIdentifierForFile(path), c.type) << c.name;
    }
    // A path that does not exist gives an empty identifier, not one taken from its .txt extension.
    EXPECT_EQ(DocumentTypeIdentifierForFile(dir.filePath(QStringLiteral("missing.txt"))), QString());
}

TEST(DocumentType, ReaderTypesNamePlainTextOnceAndRichFormats) {
    const QStringList types = DocumentReaderTypeIdentifiers();
    // Plain text must appear exactly once in the list.
    EXPECT_EQ(types.count(QStringLiteral("public.plain-text")), 1);
    for (const char* rich : {"public.rtf", "com.apple.rtfd", "org.openxmlformats.wordprocessingml.document",
                             "org.oasis-open.opendocument.text", "com.microsoft.word.doc",
                             "com.microsoft.word.wordml"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(rich))) << rich;
}

TEST(DocumentType, PlainFilesAreReadAndOthersFailCleanly) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("main.c"));
    // The CRLF line ends in the file must come back as single newlines in the document text.
    ASSERT_TRUE(testsupport::WriteFile(source, "int main(void)\r\n{\r\n}\r\n"));
    QString error;
    std::unique_ptr<QTextDocument> document = ReadDocumentFile(source, &error);
    ASSERT_NE(document, nullptr) << error.toStdString();
    EXPECT_EQ(document->toPlainText(), QStringLiteral("int main(void)\n{\n}\n"));

    // Plain XML is shown as its markup.
    const QString xml = dir.filePath(QStringLiteral("data.xml"));
    ASSERT_TRUE(testsupport::WriteFile(xml, "<?xml version=\"1.0\"?><data>1</data>"));
    document = ReadDocumentFile(xml);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("<data>1</data>")));

    // Binary data, a missing file and a plain folder: no reader, and a reason.
    ASSERT_TRUE(testsupport::WriteFile(dir.filePath(QStringLiteral("blob.bin")), QByteArray("\x01\x00\x00\x02", 4)));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // The error is cleared for each case so that a message left by the previous case cannot pass
    // the check.
    for (const char* name : {"blob.bin", "missing.txt", "folder"}) {
        error.clear();
        EXPECT_EQ(ReadDocumentFile(dir.filePath(QString::fromLatin1(name)), &error), nullptr) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
}

TEST(DocumentType, AMisnamedFileIsReadByItsContents) {
    QTemporaryDir dir;
    // Word writes RTF under ".doc" names; an RTF file without an extension is just as common.
    for (const char* name : {"letter.doc", "letter"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The same RTF is written under a .doc name and under no extension; in both cases the
        // contents must lead to the RTF reader.
        ASSERT_TRUE(testsupport::WriteFile(path, "{\\rtf1\\ansi Hello {\\b there}\\par}"));
        QString error;
        const std::unique_ptr<QTextDocument> document = ReadDocumentFile(path, &error);
        ASSERT_NE(document, nullptr) << name << ": " << error.toStdString();
        // trimmed() drops any paragraph end the reader leaves after the text; the bold group's
        // text joins the plain text with its space.
        EXPECT_EQ(document->toPlainText().trimmed(), QStringLiteral("Hello there")) << name;
    }
}
