/*
 * Builds inputs for PDF-handling tests and reads back what external tools report about the
 * results. BuildPDF turns page specs into PDF bytes through the test builder, and NumberedPDF
 * feeds it numbered page text. Scratch supplies a temporary folder where those bytes can be
 * written. Qpdf, Encrypt, QpdfJson and PdfInfoField run the qpdf and pdfinfo tools on such files.
 * The image helpers paint and encode a test picture, and edit JPEG byte streams by cutting or
 * splicing marker segments just after the two-byte start marker.
 */
#include "PDFKitFixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonDocument>
#include <QPainter>

#include "TestSupport.h"

namespace pdfkit_fixtures {

QByteArray BuildPDF(const std::vector<PageSpec>& pages, const std::function<void(QPDF&)>& extra) {
    testsupport::TestPDFBuilder builder;
    // Every page gets this same font map, so content on any page may select /F1, /F2 or /F3.
    const std::map<std::string, QPDFObjectHandle> fonts = {{"/F1", builder.font("Helvetica")},
                                                           {"/F2", builder.font("ABCDEF+Helvetica-Bold")},
                                                           {"/F3", builder.font("Times-Italic")}};
    for (const PageSpec& spec : pages) {
        testsupport::TestPDFPage page;
        // Text starting with "BT" is used as a raw content stream. Other non-empty text is wrapped
        // in a Helvetica 24 show at (72, 700). Empty text leaves the page content unset.
        if (spec.text.startsWith("BT"))
            page.content = spec.text.toStdString();
        else if (!spec.text.isEmpty())
            page.content = "BT /F1 24 Tf 72 700 Td (" + spec.text.toStdString() + ") Tj ET";
        page.media = spec.media;
        page.crop = spec.crop;
        page.rotate = spec.rotate;
        page.fonts = fonts;
        builder.addPage(page);
    }
    // extra runs after every page is added and before the bytes are written, so it can edit the
    // pages in place.
    if (extra) extra(builder.pdf());
    return builder.bytes();
}

QByteArray NumberedPDF(int pages) {
    std::vector<PageSpec> specs(static_cast<size_t>(pages));
    // Labels are 1-based: pages = 3 gives "Page 1", "Page 2" and "Page 3".
    for (int i = 0; i < pages; ++i) specs[static_cast<size_t>(i)].text = "Page " + QByteArray::number(i + 1);
    return BuildPDF(specs);
}

// With auto-removal, the folder is deleted along with the Scratch object, so paths handed out by
// path() and write() only stay valid while it lives.
Scratch::Scratch() { m_dir.setAutoRemove(true); }

QString Scratch::path(const QString& name) const { return m_dir.filePath(name); }

QString Scratch::write(const QString& name, const QByteArray& bytes) const {
    const QString file = path(name);
    testsupport::WriteFile(file, bytes);
    return file;
}

int Qpdf(const QStringList& arguments, QByteArray* out) {
    const testsupport::ToolResult result = testsupport::RunTool(QStringLiteral("qpdf"), arguments);
    // Output is copied only when a pointer is given; the exit code is returned either way.
    if (out) *out = result.out;
    return result.exitCode;
}

bool Encrypt(const QString& in, const QString& out, const QStringList& encryptArguments) {
    QStringList arguments{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt")};
    // The "--" ends the encryption arguments, so in and out follow as the input and output files.
    arguments << encryptArguments << QStringLiteral("--") << in << out;
    const int status = Qpdf(arguments);
    return status == 0 || status == 3;
}

QJsonObject QpdfJson(const QString& path, const QString& key, const QString& password) {
    QStringList arguments{QStringLiteral("--json=2"), QStringLiteral("--json-key=") + key};
    if (!password.isEmpty()) arguments << QStringLiteral("--password=") + password;
    arguments << path;
    QByteArray out;
    // The exit status is ignored here. If qpdf prints nothing or invalid JSON, the resulting
    // object is empty.
    Qpdf(arguments, &out);
    // qpdf prints recovered passwords as raw bytes, which need not be UTF-8.
    return QJsonDocument::fromJson(QString::fromUtf8(out).toUtf8()).object();
}

QString PdfInfoField(const QString& path, const QString& field, const QString& password) {
    QStringList arguments;
    if (!password.isEmpty()) arguments << QStringLiteral("-upw") << password;
    arguments << path;
    const testsupport::ToolResult result = testsupport::RunTool(QStringLiteral("pdfinfo"), arguments);
    for (const QString& line : QString::fromUtf8(result.out).split(QLatin1Char('\n'))) {
        // Only lines beginning with "Field:" match, and the first match wins. For example, "Title:
        // Report" yields "Report".
        if (line.startsWith(field + QLatin1Char(':'))) return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

QImage QuadrantImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    // The right part is width - width/2 wide so odd widths are covered: for width 5, red gets
    // columns 0–1 and blue gets 2–4. Green is painted last, over the red top-left quarter.
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::green);
    return image;
}

QByteArray EncodeImage(const QImage& image, const char* format, int quality) {
    return testsupport::EncodeWithQt(image, format, quality);
}

QByteArray WithoutJFIF(const QByteArray& jpeg) {
    // Data is returned unchanged unless an APP0 marker directly follows SOI. The big-endian length
    // counts itself but not the marker, so with length 16 the output keeps bytes 0–1 and resumes
    // at offset 20.
    if (jpeg.size() < 6 || uchar(jpeg[2]) != 0xFF || uchar(jpeg[3]) != 0xE0) return jpeg;
    const int length = (uchar(jpeg[4]) << 8) | uchar(jpeg[5]);
    return jpeg.left(2) + jpeg.mid(2 + 2 + length);
}

QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation) {
    // Big-endian TIFF with one IFD entry: 0x0112 SHORT 1 = orientation.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4);
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // The length field counts its own two bytes plus the payload, but not the FF E1 marker.
    const int length = static_cast<int>(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    int at = 2;
    // The EXIF segment goes after an APP0 segment when one directly follows SOI; otherwise it goes
    // right after SOI.
    if (uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0) at = 2 + 2 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    return jpeg.left(at) + segment + jpeg.mid(at);
}

QByteArray SyntheticJPEGHeader(int width, int height, int components, bool adobe) {
    QByteArray bytes("\xFF\xD8", 2);
    if (adobe) {
        bytes += QByteArray("\xFF\xEE\x00\x0E", 4);
        bytes += QByteArray("Adobe\x00\x64\x00\x00\x00\x00\x02", 12);
    }
    // Eight fixed bytes plus three per component; 3 components give 17.
    const int frameLength = 8 + 3 * components;
    bytes += QByteArray("\xFF\xC0", 2);
    bytes += char(frameLength >> 8);
    bytes += char(frameLength & 0xFF);
    bytes += char(8);
    // Height and then width are stored high byte first.
    bytes += char(height >> 8);
    bytes += char(height & 0xFF);
    bytes += char(width >> 8);
    bytes += char(width & 0xFF);
    bytes += char(components);
    for (int i = 0; i < components; ++i) {
        bytes += char(i + 1);
        bytes += char(0x11);
        bytes += char(0);
    }
    // A fixed scan header is followed directly by the end marker, with no coded data between them.
    bytes += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    bytes += QByteArray("\xFF\xD9", 2);
    return bytes;
}

}  // namespace pdfkit_fixtures
