// Lengths of printed documents as they state them: pictures of DOCX, ODT, RTF and RTFD documents at their
// stated size (checked with pdfimages on the printed PDF: 200 x 100 pixels stated as 2 x 1 inches must
// come out at 100 ppi), kept lossless when their source is (PNG stays Flate, JPEG stays JPEG); list levels
// half an inch apart and paragraph spacing in points, the space below one paragraph and above the next added,
// or in Word's formats the larger of the two taken (checked with pdftotext's word boxes).

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cmath>
#include <gtest/gtest.h>

#include "DocumentReaders.h"
#include "TestSupport.h"
#include "TextDocumentPrinter.h"
#include "XmlPackageFixtures.h"

using namespace xmlfixtures;

namespace {

// A 200 x 100 picture of photographic detail (noise over a gradient), in the given format.
QByteArray PictureBytes(const char* format) {
    QImage image(200, 100, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            noise = noise * 1103515245 + 12345;
            const int jitter = int((noise >> 16) % 48);
            image.setPixelColor(x, y, QColor(x + jitter, y * 2 + jitter, (x / 20) % 2 ? 200 - jitter : 30 + jitter));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

struct ListedImage {
    int width = 0, height = 0;
    QString encoding;
    double xPpi = 0, yPpi = 0;
};

// pdfimages -list, one row per image.
QList<ListedImage> ListImages(const QString& pdf) {
    const testsupport::ToolResult list = testsupport::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    EXPECT_EQ(list.exitCode, 0);
    QList<ListedImage> images;
    const QStringList rows = QString::fromUtf8(list.out).split(u'\n');
    for (int i = 2; i < rows.size(); ++i) {
        const QStringList f = rows[i].simplified().split(u' ');
        if (f.size() < 14 || f[2] != u"image") continue;
        images.append({f[3].toInt(), f[4].toInt(), f[8], f[12].toDouble(), f[13].toDouble()});
    }
    return images;
}

// 2 x 1 inches in EMU.
QByteArray DocxDrawing(const char* id) {
    return QByteArray(R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="1828800" cy="914400"/><a:graphic><a:graphicData>)"
                      R"(<pic:pic><pic:blipFill><a:blip r:embed=")") +
           id + R"("/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
}

bool WriteDocx(const QString& path, const QByteArray& picture, const char* extension) {
    const QByteArray document = R"(<?xml version="1.0" encoding="UTF-8"?><w:document)" + kDocxNamespaces +
                                "><w:body><w:p><w:r><w:t>Picture</w:t></w:r></w:p>" + DocxDrawing("rIdPic") +
                                "<w:sectPr/></w:body></w:document>";
    const QByteArray relationships =
        QByteArray(R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                   R"(<Relationship Id="rIdPic" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/pic.)") +
        extension + R"("/></Relationships>)";
    return writeZip(path, {{"word/document.xml", document},
                           {"word/_rels/document.xml.rels", relationships},
                           {QStringLiteral("word/media/pic.") + QLatin1StringView(extension), picture}});
}

bool WriteOdt(const QString& path, const QByteArray& picture, const char* extension) {
    const QByteArray content =
        QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)"
                   R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
                   R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
                   R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
                   R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
                   R"( xmlns:xlink="http://www.w3.org/1999/xlink"><office:body><office:text>)"
                   R"(<text:p>Picture</text:p><text:p><draw:frame svg:width="5.08cm" svg:height="1in">)"
                   R"(<draw:image xlink:href="Pictures/pic.)") +
        extension + R"("/></draw:frame></text:p></office:text></office:body></office:document-content>)";
    return writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                           {"content.xml", content},
                           {QStringLiteral("Pictures/pic.") + QLatin1StringView(extension), picture}});
}

QByteArray RtfPicture(const QByteArray& picture, bool png) {
    return QByteArray("{\\rtf1\\ansi Picture\\par {\\pict") + (png ? "\\pngblip" : "\\jpegblip") +
           "\\picw200\\pich100\\picwgoal2880\\pichgoal1440 " + picture.toHex() + "}\\par}";
}

// A DOCX whose body is the given paragraphs, with numbering.xml for its lists.
bool WriteDocxWithNumbering(const QString& path, const QByteArray& body, const QByteArray& numbering) {
    const QByteArray document = R"(<?xml version="1.0" encoding="UTF-8"?><w:document)" + kDocxNamespaces +
                                "><w:body>" + body + "<w:sectPr/></w:body></w:document>";
    const QByteArray relationships =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rIdNum" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)"
        R"(</Relationships>)";
    return writeZip(path, {{"word/document.xml", document},
                           {"word/_rels/document.xml.rels", relationships},
                           {"word/numbering.xml", numbering}});
}

class PrintedPictures : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Reads the document, prints it on Letter and lists its pictures.
    QList<ListedImage> PrintAndList(const QString& source) {
        QString error;
        const std::unique_ptr<QTextDocument> document = ReadDocumentFile(source, &error);
        EXPECT_TRUE(document) << error.toStdString();
        if (!document) return {};
        PageSetup setup;
        setup.paperWidth = 612;
        setup.paperHeight = 792;
        setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 72;
        const QString pdf = source + QStringLiteral(".pdf");
        EXPECT_TRUE(PrintTextDocumentToPDFFile(*document, setup, pdf));
        return ListImages(pdf);
    }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(PrintedPictures, ComeOutAtTheirStatedSizeAndKeepTheirCompression) {
    const QByteArray png = PictureBytes("PNG");
    const QByteArray jpeg = PictureBytes("JPEG");
    ASSERT_TRUE(WriteDocx(path(QStringLiteral("png.docx")), png, "png"));
    ASSERT_TRUE(WriteDocx(path(QStringLiteral("jpeg.docx")), jpeg, "jpeg"));
    ASSERT_TRUE(WriteOdt(path(QStringLiteral("png.odt")), png, "png"));
    ASSERT_TRUE(WriteOdt(path(QStringLiteral("jpeg.odt")), jpeg, "jpg"));
    ASSERT_TRUE(WriteFile(path(QStringLiteral("png.rtf")), RtfPicture(png, true)));
    ASSERT_TRUE(WriteFile(path(QStringLiteral("jpeg.rtf")), RtfPicture(jpeg, false)));
    // LibreOffice writes pictures as shapes: the frame gives the size, the "pib" property the picture, and a
    // fill picture is no content.
    ASSERT_TRUE(WriteFile(path(QStringLiteral("shape.rtf")),
                          "{\\rtf1\\ansi Picture\\par {\\field{\\*\\fldinst SHAPE }{\\fldrslt{\\shp{\\*\\shpinst"
                          "\\shpleft0\\shptop-1440\\shpright2880\\shpbottom0{\\sp{\\sn shapeType}{\\sv 75}}"
                          "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picw200\\pich100 " +
                              png.toHex() +
                              "}}}{\\sp{\\sn fillBlip}{\\sv {\\pict\\pngblip " + png.toHex() +
                              "}}}}}}}\\par}"));
    // An RTFD package: the picture is an attachment named in TXT.rtf, its size given in twips.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("png.rtfd"))));
    ASSERT_TRUE(WriteFile(path(QStringLiteral("png.rtfd/pic.png")), png));
    ASSERT_TRUE(WriteFile(path(QStringLiteral("png.rtfd/TXT.rtf")),
                          "{\\rtf1\\ansi Picture\\par {{\\NeXTGraphic pic.png \\width2880 \\height1440 \\noorient\n}"
                          "\\'ac}\\par}"));

    struct Case {
        const char* file;
        const char* encoding;
    };
    const Case cases[] = {
        {"png.docx", "image"}, {"jpeg.docx", "jpeg"}, {"png.odt", "image"},  {"jpeg.odt", "jpeg"},
        {"png.rtf", "image"},  {"jpeg.rtf", "jpeg"},  {"shape.rtf", "image"}, {"png.rtfd", "image"},
    };
    for (const Case& c : cases) {
        const QList<ListedImage> images = PrintAndList(path(QString::fromLatin1(c.file)));
        ASSERT_EQ(images.size(), 1) << c.file;
        const ListedImage& image = images.first();
        EXPECT_EQ(image.width, 200) << c.file;
        EXPECT_EQ(image.height, 100) << c.file;
        // 200 pixels across 2 inches; pdfimages rounds to whole ppi.
        EXPECT_NEAR(image.xPpi, 100, 2) << c.file;
        EXPECT_NEAR(image.yPpi, 100, 2) << c.file;
        EXPECT_EQ(image.encoding, QLatin1StringView(c.encoding)) << c.file;
    }
}

namespace {

// The left edge and top of the first word with the given text, from pdftotext -bbox.
QPointF WordAt(const QString& pdf, const QString& word) {
    const testsupport::ToolResult bbox =
        testsupport::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpression pattern(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>%1</word>)re").arg(word));
    const QRegularExpressionMatch m = pattern.match(QString::fromUtf8(bbox.out));
    return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF(-1, -1);
}

}  // namespace

TEST_F(PrintedPictures, ListLevelsAndParagraphSpacingAreMeasuredInPoints) {
    const QByteArray numbering =
        R"(<?xml version="1.0"?><w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>)"
        R"(<w:lvl w:ilvl="1"><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2."/></w:lvl></w:abstractNum>)"
        R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";
    const auto item = [](const char* text, int level) {
        return QByteArray("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"") + QByteArray::number(level) +
               "\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
    };
    // 720 twips (36 pt) after "Spaced", 1440 (72 pt) before "Below".
    const QByteArray body = item("Outer", 0) + item("Inner", 1) +
                            R"(<w:p><w:pPr><w:spacing w:before="0" w:after="720"/></w:pPr><w:r><w:t>Spaced</w:t></w:r></w:p>)"
                            R"(<w:p><w:pPr><w:spacing w:before="1440" w:after="0"/></w:pPr><w:r><w:t>Below</w:t></w:r></w:p>)";
    const QString docx = path(QStringLiteral("lists.docx"));
    ASSERT_TRUE(WriteDocxWithNumbering(docx, body, numbering));
    PrintAndList(docx);
    const QString pdf = docx + QStringLiteral(".pdf");
    // Letter with one-inch margins: level 1 half an inch in, level 2 an inch.
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Outer")).x(), 72 + 36, 0.5);
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Inner")).x(), 72 + 72, 0.5);
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Spaced")).x(), 72, 0.5);
    // Word puts the larger of the two spacings between the paragraphs (72 pt, not 36 + 72), plus one line of
    // 10 pt text.
    const double gap = WordAt(pdf, QStringLiteral("Below")).y() - WordAt(pdf, QStringLiteral("Spaced")).y();
    EXPECT_GT(gap, 72 + 9);
    EXPECT_LT(gap, 72 + 15);

    // Other word processors add them up (36 + 72 pt): the same paragraphs in RTF.
    const QString rtf = path(QStringLiteral("spacing.rtf"));
    ASSERT_TRUE(testsupport::WriteFile(rtf, "{\\rtf1\\pard\\sa720\\fs20 Spaced\\par\\pard\\sb1440\\fs20 Below\\par}"));
    PrintAndList(rtf);
    const QString rtfPdf = rtf + QStringLiteral(".pdf");
    const double summed = WordAt(rtfPdf, QStringLiteral("Below")).y() - WordAt(rtfPdf, QStringLiteral("Spaced")).y();
    EXPECT_GT(summed, 108 + 9);
    EXPECT_LT(summed, 108 + 15);
}

// DOCX tab stops print where Word puts them: measured from the margin, cleared by "clear", a right stop ending
// its text there, and a hanging first line stopping at the left indent.
TEST_F(PrintedPictures, DocxTabStopsPrintWhereWordPutsThem) {
    const auto paragraph = [](const char* properties, const char* before, const char* after) {
        return QByteArray("<w:p><w:pPr>") + properties + "</w:pPr><w:r><w:t>" + before + "</w:t><w:tab/><w:t>" +
               after + "</w:t></w:r></w:p>";
    };
    const QByteArray body =
        paragraph(R"(<w:tabs><w:tab w:val="left" w:pos="2880"/></w:tabs>)", "Aa", "Bb") +
        paragraph(R"(<w:tabs><w:tab w:val="right" w:pos="9360"/></w:tabs>)", "Cc", "Dd") +
        paragraph(R"(<w:ind w:left="720" w:hanging="360"/>)", "Ee", "Ff") +
        paragraph(R"(<w:tabs><w:tab w:val="left" w:pos="2880"/><w:tab w:val="clear" w:pos="2880"/></w:tabs>)", "Gg",
                  "Hh") +
        paragraph(R"(<w:ind w:left="1440"/><w:tabs><w:tab w:val="left" w:pos="4320"/></w:tabs>)", "Ii", "Jj");
    const QByteArray document = R"(<?xml version="1.0" encoding="UTF-8"?><w:document)" + kDocxNamespaces +
                                "><w:body>" + body + "<w:sectPr/></w:body></w:document>";
    const QString docx = path(QStringLiteral("tabs.docx"));
    ASSERT_TRUE(writeZip(docx, {{"word/document.xml", document}}));
    PrintAndList(docx);
    const QString pdf = docx + QStringLiteral(".pdf");
    // Letter with one-inch margins: the text area runs from 72 to 540.
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Bb")).x(), 72 + 144, 0.5);
    const double dd = WordAt(pdf, QStringLiteral("Dd")).x();
    EXPECT_GT(dd, 525);  // "Dd" ends at 540
    EXPECT_LT(dd, 535);
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Ee")).x(), 72 + 18, 0.5);
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Ff")).x(), 72 + 36, 0.5);
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Hh")).x(), 72 + 36, 0.5);  // the next default stop, half an inch
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Ii")).x(), 72 + 72, 0.5);
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Jj")).x(), 72 + 216, 0.5);
}

// ODT tab stops print where LibreOffice puts them: measured from the paragraph's left indent, and a hanging
// first line stopping at the indent.
TEST_F(PrintedPictures, OdtTabStopsPrintWhereLibreOfficePutsThem) {
    const QByteArray fodt = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
 <style:style style:name="Stop" style:family="paragraph"><style:paragraph-properties>
  <style:tab-stops><style:tab-stop style:position="2in"/></style:tab-stops></style:paragraph-properties></style:style>
 <style:style style:name="Hanging" style:family="paragraph">
  <style:paragraph-properties fo:margin-left="1in" fo:text-indent="-0.5in"/></style:style>
 <style:style style:name="Indented" style:family="paragraph"><style:paragraph-properties fo:margin-left="1in">
  <style:tab-stops><style:tab-stop style:position="1in"/></style:tab-stops></style:paragraph-properties></style:style>
</office:automatic-styles>
<office:body><office:text>
 <text:p text:style-name="Stop">Aa<text:tab/>Bb</text:p>
 <text:p text:style-name="Hanging">Ee<text:tab/>Ff</text:p>
 <text:p text:style-name="Indented">Ii<text:tab/>Jj</text:p>
</office:text></office:body></office:document>)";
    const QString file = path(QStringLiteral("tabs.fodt"));
    ASSERT_TRUE(testsupport::WriteFile(file, fodt));
    PrintAndList(file);
    const QString pdf = file + QStringLiteral(".pdf");
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Bb")).x(), 72 + 144, 0.5);
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Ee")).x(), 72 + 36, 0.5);
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Ff")).x(), 72 + 72, 0.5);
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Ii")).x(), 72 + 72, 0.5);
    EXPECT_NEAR(WordAt(pdf, QStringLiteral("Jj")).x(), 72 + 144, 0.5);
}

// List labels start where the list's level puts them, the hanging indent before the item's text (a DOCX
// level's w:ind, an ODT level's label alignment), numbers and bullets alike, and stay in the PDF's text.
TEST_F(PrintedPictures, ListLabelsStartAtTheirLevelsLabelPosition) {
    const QByteArray numbering =
        R"(<?xml version="1.0"?><w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/>)"
        R"(<w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl></w:abstractNum>)"
        R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="•"/>)"
        R"(<w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl></w:abstractNum>)"
        R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)"
        R"(</w:numbering>)";
    const auto item = [](const char* text, int list) {
        return QByteArray("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"") + QByteArray::number(list) +
               "\"/></w:numPr></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
    };
    const QString docx = path(QStringLiteral("labels.docx"));
    ASSERT_TRUE(WriteDocxWithNumbering(docx, item("Numbered", 1) + item("Bulleted", 2), numbering));

    const QByteArray fodt = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
 <text:list-style style:name="N"><text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1">
  <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
   <style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.25in" fo:margin-left="0.5in"/>
  </style:list-level-properties></text:list-level-style-number></text:list-style>
 <text:list-style style:name="B"><text:list-level-style-bullet text:level="1" text:bullet-char="•">
  <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
   <style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.25in" fo:margin-left="0.5in"/>
  </style:list-level-properties></text:list-level-style-bullet></text:list-style>
</office:automatic-styles>
<office:body><office:text>
 <text:list text:style-name="N"><text:list-item><text:p>Numbered</text:p></text:list-item></text:list>
 <text:list text:style-name="B"><text:list-item><text:p>Bulleted</text:p></text:list-item></text:list>
</office:text></office:body></office:document>)";
    const QString odt = path(QStringLiteral("labels.fodt"));
    ASSERT_TRUE(testsupport::WriteFile(odt, fodt));

    for (const QString& file : {docx, odt}) {
        SCOPED_TRACE(file.toStdString());
        PrintAndList(file);
        const QString pdf = file + QStringLiteral(".pdf");
        // Letter with one-inch margins: the text half an inch in, its label a quarter of an inch before it.
        EXPECT_NEAR(WordAt(pdf, QStringLiteral("Numbered")).x(), 72 + 36, 0.5);
        EXPECT_NEAR(WordAt(pdf, QStringLiteral("1.")).x(), 72 + 18, 0.5);
        EXPECT_NEAR(WordAt(pdf, QStringLiteral("Bulleted")).x(), 72 + 36, 0.5);
        EXPECT_NEAR(WordAt(pdf, QStringLiteral(u"\u2022")).x(), 72 + 18, 0.5);
    }
}
