// The text file writers of the PDF text extractor, fed with rich text as the page text reader makes it.
// Packages are checked with unzip and xmllint rather than with our own readers.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFont>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include "TestSupport.h"
#include "TextFileWriters.h"

using testsupport::ListFolder;
using testsupport::ReadFile;
using testsupport::RunTool;

namespace {

// Builds the format for one run from a font family, a point size, bold and italic. It sets no
// foreground, so such runs are expected to carry no colour in any writer's output.
QTextCharFormat RunFormat(const QString& family, double size, bool bold = false, bool italic = false) {
    QTextCharFormat format;
    format.setFontFamilies({family});
    format.setFontPointSize(size);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    return format;
}

// Two paragraphs: "Plain {x} \ & <y>" then "Bold" "Italic € 𝄞" with a line break inside the first; the
// italic run is blue (#1A40C0), the others black.
std::unique_ptr<QTextDocument> SampleText() {
    auto text = std::make_unique<QTextDocument>();
    QTextCursor cursor(text.get());
    // U+2028 is the Unicode line separator, so it gives a line break inside the first paragraph
    // rather than a new one. The writers must emit it as \line in RTF and <w:br/> in
    // WordprocessingML. The braces, backslash, ampersand and angle brackets are the characters
    // that RTF or XML must escape.
    cursor.insertText(QStringLiteral("Plain {x} \\ & <y>") + QChar(0x2028) + QStringLiteral("next line"),
                      RunFormat(QStringLiteral("Helvetica"), 12));
    // Starts the second paragraph, which is why the package test counts exactly two <w:p>
    // elements.
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Bold"), RunFormat(QStringLiteral("Helvetica"), 14, true));
    // The space keeps the bold 14 pt format, so nothing between "Bold" and the blue run switches
    // back to plain.
    cursor.insertText(QStringLiteral(" "), RunFormat(QStringLiteral("Helvetica"), 14, true));
    // 10.5 pt checks the conversion to half-points: 10.5 * 2 = 21, seen as \fs21 and w:sz 21.
    // Likewise 12 pt gives 24 and 14 pt gives 28.
    QTextCharFormat blue = RunFormat(QStringLiteral("Times"), 10.5, false, true);
    blue.setForeground(QColor(0x1A, 0x40, 0xC0));
    cursor.insertText(QStringLiteral("Italic \u20AC \U0001D11E"), blue);
    return text;
}

// Each test gets its own temporary folder, removed when the fixture is destroyed, and a fresh copy
// of the sample text.
class TextWritersTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return folder.filePath(name); }
    QByteArray Unzip(const QString& file, const QString& part) const {
        // unzip -p writes the named member to standard output; an exit code other than zero is
        // reported with the part's name.
        const auto result = RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
        EXPECT_EQ(result.exitCode, 0) << qPrintable(part);
        return result.out;
    }
    void ExpectWellFormed(const QByteArray& xml) const {
        // The "-" makes xmllint read the document from standard input, and --noout limits it to
        // reporting errors.
        const auto lint = RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")}, xml);
        EXPECT_EQ(lint.exitCode, 0) << lint.err.constData();
    }

    QTemporaryDir folder;
    std::unique_ptr<QTextDocument> text = SampleText();
};

TEST_F(TextWritersTest, PlainTextInUTF8AndUTF16) {
    const QString expected = text->toPlainText();
    ASSERT_TRUE(textfiles::WritePlainUTF8(Path(QStringLiteral("a.txt")), *text));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("a.txt"))), expected.toUtf8());

    ASSERT_TRUE(textfiles::WritePlainUTF16(Path(QStringLiteral("b.txt")), *text));
    const QByteArray utf16 = ReadFile(Path(QStringLiteral("b.txt")));
    // FF FE is the little-endian byte order mark, which the decoder below must not see, hence
    // mid(2).
    ASSERT_TRUE(utf16.startsWith("\xFF\xFE"));
    QStringDecoder decoder(QStringConverter::Utf16LE);
    EXPECT_EQ(QString(decoder(utf16.mid(2))), expected);
    // QString::size counts UTF-16 code units, so the file is the two mark bytes plus two bytes per
    // unit. The clef's surrogate pair therefore adds four bytes.
    EXPECT_EQ(utf16.size(), 2 + 2 * expected.size());
}

TEST_F(TextWritersTest, RTFCarriesFontsSizesStylesAndEscapes) {
    const QByteArray rtf = textfiles::RTFBytes(*text);
    for (const char ch : rtf) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "RTF must stay 7-bit";
    // The font table lists Helvetica then Times, giving \f0 and \f1. The colour table opens with
    // an empty entry, so the one blue colour is \cf1 and black runs name no colour.
    const char* expected[] = {
        "{\\rtf1\\ansi",
        "{\\fonttbl{\\f0\\fnil Helvetica;}{\\f1\\fnil Times;}}\n{\\colortbl;\\red26\\green64\\blue192;}\n",
        "\\plain\\f0\\fs24 Plain \\{x\\} \\\\ & <y>\\line next line\\par\n",
        "\\plain\\f0\\fs28\\b Bold",
        "\\plain\\f1\\fs21\\i\\cf1 Italic \\u8364? \\u-10188?\\u-8930?",  // U+20AC, then U+1D11E as two halves
    };
    for (const char* piece : expected) EXPECT_TRUE(rtf.contains(piece)) << piece << "\n" << rtf.constData();
    EXPECT_TRUE(rtf.endsWith("}\n"));
    // Rearranged, this says the unescaped opening braces equal the unescaped closing ones, so the
    // groups balance.
    EXPECT_EQ(rtf.count('{'), rtf.count('}') - rtf.count("\\}") + rtf.count("\\{"));

    ASSERT_TRUE(textfiles::WriteRTF(Path(QStringLiteral("a.rtf")), *text));
    // The file writer must produce byte for byte what RTFBytes returns.
    EXPECT_EQ(ReadFile(Path(QStringLiteral("a.rtf"))), rtf);
}

TEST_F(TextWritersTest, RTFDIsAFolderHoldingTXTrtf) {
    ASSERT_TRUE(textfiles::WriteRTFD(Path(QStringLiteral("a.rtfd")), *text));
    // The package name is the only entry, so no temporary file or folder is left beside it.
    EXPECT_EQ(ListFolder(folder.path()), QStringList{QStringLiteral("a.rtfd")});
    EXPECT_EQ(ListFolder(Path(QStringLiteral("a.rtfd"))), QStringList{QStringLiteral("TXT.rtf")});
    EXPECT_EQ(ReadFile(Path(QStringLiteral("a.rtfd/TXT.rtf"))), textfiles::RTFBytes(*text));
}

TEST_F(TextWritersTest, OfficeOpenXMLPackage) {
    const QString docx = Path(QStringLiteral("a.docx"));
    ASSERT_TRUE(textfiles::WriteOfficeOpenXML(docx, *text));
    // unzip -tq checks every member's data and CRC quietly; exit code 0 means the archive is
    // intact.
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), docx}).exitCode, 0);
    // unzip reads "[" as the start of a pattern.
    for (const char* part : {"[[]Content_Types].xml", "_rels/.rels"}) ExpectWellFormed(Unzip(docx, QLatin1String(part)));

    const QByteArray document = Unzip(docx, QStringLiteral("word/document.xml"));
    ExpectWellFormed(document);
    const QString xml = QString::fromUtf8(document);
    const char* expected[] = {
        "<w:t xml:space=\"preserve\">Plain {x} \\ &amp; &lt;y&gt;</w:t><w:br/><w:t xml:space=\"preserve\">next line</w:t>",
        "<w:rFonts w:ascii=\"Helvetica\" w:hAnsi=\"Helvetica\" w:cs=\"Helvetica\"/><w:b/><w:sz w:val=\"28\"/>",
        "<w:rFonts w:ascii=\"Times\" w:hAnsi=\"Times\" w:cs=\"Times\"/><w:i/><w:sz w:val=\"21\"/><w:color w:val=\"1A40C0\"/>",
        "Italic \u20AC \U0001D11E</w:t>",
    };
    for (const char* piece : expected) EXPECT_TRUE(xml.contains(QString::fromUtf8(piece))) << piece << "\n" << document.constData();
    // The line separator stays inside the first paragraph as a break, so it does not add a third
    // <w:p>.
    EXPECT_EQ(xml.count(QStringLiteral("<w:p>")), 2);
    EXPECT_EQ(xml.count(QStringLiteral("<w:color ")), 1) << "black runs state no colour";
}

TEST_F(TextWritersTest, OpenDocumentPackage) {
    const QString odt = Path(QStringLiteral("a.odt"));
    ASSERT_TRUE(textfiles::WriteOpenDocument(odt, *text));
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), odt}).exitCode, 0);
    // The mimetype member must hold exactly the media type, with no trailing newline.
    EXPECT_EQ(Unzip(odt, QStringLiteral("mimetype")), QByteArray("application/vnd.oasis.opendocument.text"));
    const QByteArray content = Unzip(odt, QStringLiteral("content.xml"));
    ExpectWellFormed(content);
    EXPECT_TRUE(content.contains("Bold")) << content.constData();
    EXPECT_TRUE(QString::fromUtf8(content).contains(QStringLiteral("Italic \u20AC"))) << content.constData();
    // OpenDocument writes the colour as lowercase hex with '#', unlike the uppercase bare hex of
    // WordprocessingML.
    EXPECT_TRUE(content.contains("fo:color=\"#1a40c0\"")) << content.constData();
}

// A real word processor opens every rich format and keeps the words, bold, italic and colour.
TEST_F(TextWritersTest, LibreOfficeReadsTheRichFormats) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_TRUE(textfiles::WriteRTF(Path(QStringLiteral("r.rtf")), *text));
    ASSERT_TRUE(textfiles::WriteOfficeOpenXML(Path(QStringLiteral("d.docx")), *text));
    ASSERT_TRUE(textfiles::WriteOpenDocument(Path(QStringLiteral("o.odt")), *text));
    const QString converted = Path(QStringLiteral("converted"));
    // A profile of its own, so that parallel tests and a running office do not share one.
    const QString profile = QUrl::fromLocalFile(Path(QStringLiteral("profile"))).toString();
    // One headless run converts all three files to flat OpenDocument. The outputs are named after
    // each input's base name, which is why the three inputs need distinct base names.
    const auto run = RunTool(QStringLiteral("soffice"),
                             {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                              QStringLiteral("--convert-to"), QStringLiteral("fodt"), QStringLiteral("--outdir"),
                              converted, Path(QStringLiteral("r.rtf")), Path(QStringLiteral("d.docx")),
                              Path(QStringLiteral("o.odt"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    for (const char* name : {"r.fodt", "d.fodt", "o.fodt"}) {
        const QString flat = QString::fromUtf8(ReadFile(QDir(converted).filePath(QLatin1String(name))));
        // The flat XML escapes & and < again, so the words are searched for in escaped form.
        EXPECT_TRUE(flat.contains(QStringLiteral("Plain {x} \\ &amp; &lt;y&gt;"))) << name;
        EXPECT_TRUE(flat.contains(QStringLiteral("next line"))) << name;
        EXPECT_TRUE(flat.contains(QStringLiteral("Italic \u20AC \U0001D11E"))) << name;
        EXPECT_TRUE(flat.contains(QStringLiteral("fo:font-weight=\"bold\""))) << name;
        EXPECT_TRUE(flat.contains(QStringLiteral("fo:font-style=\"italic\""))) << name;
        EXPECT_TRUE(flat.contains(QStringLiteral("fo:color=\"#1a40c0\""))) << name;
    }
}

TEST_F(TextWritersTest, ControlCharactersAreDroppedFromXML) {
    QTextDocument odd;
    // The literal is split so that the hex escapes end where intended: "\x01b" would read as the
    // single character 0x1B. Tab is legal in XML 1.0, while 0x01 and 0x1F are not.
    QTextCursor(&odd).insertText(QStringLiteral("a\x01" "b\x1F" "c\td"), RunFormat(QStringLiteral("Courier"), 9));
    const QByteArray document = textfiles::WordprocessingMLBytes(odd);
    ExpectWellFormed(document);
    EXPECT_TRUE(document.contains("abc\td")) << document.constData();
}

TEST_F(TextWritersTest, FailedWritesLeaveNothingBehind) {
    // The parent folder "missing" does not exist, so each writer must fail to create its output.
    const QString missing = Path(QStringLiteral("missing/a"));
    EXPECT_FALSE(textfiles::WritePlainUTF8(missing, *text));
    EXPECT_FALSE(textfiles::WriteRTFD(missing, *text));
    EXPECT_FALSE(textfiles::WriteOfficeOpenXML(missing, *text));
    EXPECT_FALSE(textfiles::WriteOpenDocument(missing, *text));
    // No partial file, package folder or temporary file may survive a failed write.
    EXPECT_TRUE(ListFolder(folder.path()).isEmpty());
    // A plain file where the package folder would go is not replaced.
    ASSERT_TRUE(testsupport::WriteFile(Path(QStringLiteral("taken.rtfd")), "mine"));
    EXPECT_FALSE(textfiles::WriteRTFD(Path(QStringLiteral("taken.rtfd")), *text));
    // The existing file's contents must be untouched after the refused write.
    EXPECT_EQ(ReadFile(Path(QStringLiteral("taken.rtfd"))), QByteArray("mine"));
    EXPECT_EQ(ListFolder(folder.path()), QStringList{QStringLiteral("taken.rtfd")});
}

}  // namespace
