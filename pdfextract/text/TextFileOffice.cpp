// Office Open XML and OpenDocument text writers.
#include <zip.h>

#include <QBuffer>
#include <QFile>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QXmlStreamWriter>
#include <cerrno>
#include <cmath>

#include "Failure.h"
#include "ScratchFile.h"
#include "TextFileWriters.h"
#include "TextRuns.h"

namespace textfiles {

namespace {

// Every element and attribute in the document part is written in this namespace, which is declared
// with the prefix "w".
const QString kWordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// The "rels" and "xml" extensions get default types, and word/document.xml is overridden as the
// main document part. The part names must match the entries that WriteOfficeOpenXML adds.
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

// The package's single relationship points at word/document.xml as the office document.
const char kPackageRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

// XML 1.0 cannot carry most control characters, not even escaped.
QString WithoutXMLControlCharacters(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t')) clean.append(c);
    return clean;
}

// "1A2B3C", as WordprocessingML writes colours.
QString ColorHex(QRgb color) {
    // The mask drops the alpha byte, and the rest is zero-padded to six upper-case digits. For
    // example, 0xFF001A2B gives "001A2B".
    return QStringLiteral("%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

void WriteRunProperties(QXmlStreamWriter& xml, const TextRun& run) {
    xml.writeStartElement(kWordNamespace, QStringLiteral("rPr"));
    xml.writeEmptyElement(kWordNamespace, QStringLiteral("rFonts"));
    // The same family goes into the ASCII, high-ANSI and complex-script slots, so every script
    // uses it.
    for (const char* attribute : {"ascii", "hAnsi", "cs"})
        xml.writeAttribute(kWordNamespace, QLatin1String(attribute), run.family);
    if (run.bold) xml.writeEmptyElement(kWordNamespace, QStringLiteral("b"));
    if (run.italic) xml.writeEmptyElement(kWordNamespace, QStringLiteral("i"));
    // Sizes are in half-points.
    xml.writeEmptyElement(kWordNamespace, QStringLiteral("sz"));
    // For example, 10.5 pt gives 21 half-points, and 10.3 pt rounds to 21 as well.
    xml.writeAttribute(kWordNamespace, QStringLiteral("val"), QString::number(std::lround(run.pointSize * 2)));
    // The colour element is written only when the run's colour differs from kDefaultColor.
    if (run.color != kDefaultColor) {
        xml.writeEmptyElement(kWordNamespace, QStringLiteral("color"));
        xml.writeAttribute(kWordNamespace, QStringLiteral("val"), ColorHex(run.color));
    }
    xml.writeEndElement();
}

void WriteRun(QXmlStreamWriter& xml, const TextRun& run) {
    xml.writeStartElement(kWordNamespace, QStringLiteral("r"));
    WriteRunProperties(xml, run);
    // A line break inside a paragraph is an element of its own between pieces of text.
    const QStringList lines = run.text.split(QChar(0x2028));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) xml.writeEmptyElement(kWordNamespace, QStringLiteral("br"));
        if (lines[i].isEmpty()) continue;
        xml.writeStartElement(kWordNamespace, QStringLiteral("t"));
        xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        xml.writeCharacters(WithoutXMLControlCharacters(lines[i]));
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// libzip reads the buffers only at zip_close, so they must outlive it: the caller keeps them.
bool ZipEntries(const QString& path, const QList<QPair<const char*, QByteArray>>& entries) {
    int error = 0;
    // ZIP_TRUNCATE makes an existing file at the path start empty rather than be added to.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const auto& [name, bytes] : entries) {
        // The final 0 tells libzip not to free the bytes, so the QByteArray must outlive
        // zip_close.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source) {
            zip_discard(archive);
            return false;
        }
        // An added source belongs to the archive, but one that failed to add is still the caller's
        // and is freed here.
        if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // zip_close is where libzip actually writes the file, so write errors surface here. Without a
    // system error number, EIO is reported.
    if (zip_close(archive) != 0) {
        // libzip writes through its own checked file and reports the system's error number.
        zip_error_t* failure = zip_get_error(archive);
        const int systemError = zip_error_system_type(failure) == ZIP_ET_SYS ? zip_error_code_system(failure) : 0;
        zip_discard(archive);
        return FailWrite(path, systemError != 0 ? systemError : EIO);
    }
    return true;
}

}  // namespace

// The document is converted to paragraphs first, so both overloads produce the same XML.
QByteArray WordprocessingMLBytes(const QTextDocument& text) { return WordprocessingMLBytes(TextParagraphs(text)); }

QByteArray WordprocessingMLBytes(const QList<TextParagraph>& paragraphs) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeNamespace(kWordNamespace, QStringLiteral("w"));
    xml.writeStartElement(kWordNamespace, QStringLiteral("document"));
    xml.writeStartElement(kWordNamespace, QStringLiteral("body"));
    for (const TextParagraph& paragraph : paragraphs) {
        xml.writeStartElement(kWordNamespace, QStringLiteral("p"));
        for (const TextRun& run : paragraph) WriteRun(xml, run);
        xml.writeEndElement();
    }
    // The empty sectPr ends the body, after every paragraph.
    xml.writeEmptyElement(kWordNamespace, QStringLiteral("sectPr"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

bool WriteOfficeOpenXML(const QString& path, const QTextDocument& text) {
    return WriteOfficeOpenXML(path, TextParagraphs(text));
}

bool WriteOfficeOpenXML(const QString& path, const QList<TextParagraph>& paragraphs) {
    const QUrl destination = QUrl::fromLocalFile(path);
    // The archive is built in the scratch file and moved onto the destination only after zip_close
    // succeeds.
    ScratchFile scratch(destination);
    if (scratch.isNull()) return false;
    const QList<QPair<const char*, QByteArray>> entries = {
        {"[Content_Types].xml", QByteArray(kContentTypes)},
        {"_rels/.rels", QByteArray(kPackageRelationships)},
        {"word/document.xml", WordprocessingMLBytes(paragraphs)},
    };
    if (!ZipEntries(scratch.url().toLocalFile(), entries)) {
        scratch.blameDestination();
        return false;
    }
    return scratch.moveOnto(destination);
}

bool WriteOpenDocument(const QString& path, const QTextDocument& text) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Qt's own ODF writer renders the document into memory, and the bytes are then written with
    // the atomic file helper.
    QTextDocumentWriter writer(&buffer, QByteArrayLiteral("ODF"));
    if (!writer.write(&text)) return false;
    buffer.close();
    return WriteFileAtomically(path, buffer.data());
}

}  // namespace textfiles
