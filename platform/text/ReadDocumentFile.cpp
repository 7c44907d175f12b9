// Choosing a reader for a document file: by the file's type identifier (its extension, through
// platform/types), and by its first bytes when the platform knows no type for it or when the reader of its
// type cannot open it (a ".doc" that is really RTF, for instance).
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <QTextDocument>
#include <QUrl>
#include <QXmlStreamReader>
#include <optional>
#include <zip.h>

#include "DocumentReaders.h"
#include "Failure.h"
#include "TypeIdentifiers.h"

namespace {

// Flat OpenDocument text has no identifier in the platform's table; this is the one it is read under.
const QString kFlatODTType = QStringLiteral("org.oasis-open.opendocument.text-flat-xml");

// Files read into memory whole are refused beyond this size: a document of that size would need many times
// as much again as a laid-out QTextDocument.
constexpr qint64 kMaximumDocumentBytes = qint64(256) * 1024 * 1024;
// How much of a file is looked at to guess its kind, and to find an XML document's root element (after
// its prolog, comments and document type declaration).
constexpr qint64 kSniffBytes = 4096;
constexpr qint64 kXMLRootBytes = 64 * 1024;

enum class Reader { None, PlainText, RTF, RTFD, DOCX, WordXML, ODT, FlatODT, Word97 };

struct ReaderType {
    const char* identifier;
    Reader reader;
};

// In the order they are tried: more specific types before the types they conform to. The plain-text
// reader comes last, for the types that conform to nothing above.
const ReaderType kReaderTypes[] = {
    {"com.apple.rtfd", Reader::RTFD},
    {"com.apple.flat-rtfd", Reader::RTFD},
    {"public.rtf", Reader::RTF},
    {"com.microsoft.word.wordml", Reader::WordXML},
    {"org.openxmlformats.wordprocessingml.document", Reader::DOCX},
    {"org.openxmlformats.wordprocessingml.template", Reader::DOCX},
    {"org.openxmlformats.openxml", Reader::DOCX},
    {"org.oasis-open.opendocument.text", Reader::ODT},
    {"org.oasis-open.opendocument.text-template", Reader::ODT},
    {"org.openoffice.text", Reader::ODT},
    {"org.openoffice.text-template", Reader::ODT},
    {"org.oasis-open.opendocument", Reader::ODT},
    {"org.oasis-open.opendocument.text-flat-xml", Reader::FlatODT},
    {"com.microsoft.word.doc", Reader::Word97},
    {"public.plain-text", Reader::PlainText},
};

Reader ReaderForIdentifier(const QString& identifier) {
    if (identifier.isEmpty()) return Reader::None;
    for (const ReaderType& row : kReaderTypes)
        if (TypeConformsTo(identifier, QString::fromLatin1(row.identifier))) return row.reader;
    return Reader::None;
}

QByteArray ReadHead(const QString& path, qint64 length) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.read(length);
}

// The root element of an XML document, as namespace URI and local name; empty when the bytes are no XML.
std::pair<QString, QString> XMLRoot(const QByteArray& head) {
    QXmlStreamReader xml(head);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return {xml.namespaceUri().toString(), xml.name().toString()};
    }
    return {};
}

// Word 2003 XML and flat OpenDocument are recognised by their root elements; other XML is plain text.
QString XMLDocumentType(const QByteArray& head) {
    const auto [uri, name] = XMLRoot(head);
    if (name == u"wordDocument" && uri.startsWith(u"http://schemas.microsoft.com/office/word/2003/wordml"))
        return QStringLiteral("com.microsoft.word.wordml");
    if (name == u"document" && uri == u"urn:oasis:names:tc:opendocument:xmlns:office:1.0")
        return kFlatODTType;
    return QStringLiteral("public.plain-text");
}

// A zip package is Office Open XML word processing when it has a main document part, OpenDocument when it
// has a content part.
QString ZipDocumentType(const QString& path) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) return QString();
    QString type;
    if (zip_name_locate(archive, "word/document.xml", 0) >= 0)
        type = QStringLiteral("org.openxmlformats.wordprocessingml.document");
    else if (zip_name_locate(archive, "content.xml", 0) >= 0)
        type = QStringLiteral("org.oasis-open.opendocument.text");
    zip_discard(archive);
    return type;
}

// Text has no NUL bytes, or (UTF-16) has them only in every other byte.
bool LooksLikeText(const QByteArray& head) {
    if (head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) return true;
    bool evenNUL = false;
    bool oddNUL = false;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] != '\0') continue;
        (i % 2 == 0 ? evenNUL : oddNUL) = true;
    }
    return !(evenNUL && oddNUL);
}

bool IsXMLStart(const QByteArray& head) {
    QByteArray start = head;
    if (start.startsWith("\xEF\xBB\xBF")) start.remove(0, 3);
    return start.trimmed().startsWith("<?xml");
}

// The type that a file's first bytes show.
QString SniffedType(const QString& path) {
    if (QFileInfo(path).isDir()) return QString();
    const QByteArray head = ReadHead(path, kSniffBytes);
    if (head.startsWith("{\\rtf")) return QStringLiteral("public.rtf");
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return QStringLiteral("com.microsoft.word.doc");
    if (head.startsWith("PK\x03\x04")) return ZipDocumentType(path);
    if (IsXMLStart(head)) return XMLDocumentType(ReadHead(path, kXMLRootBytes));
    if (LooksLikeText(head)) return QStringLiteral("public.plain-text");
    return QString();
}

// The identifier by extension (empty when the platform knows none), with XML looked into: Word 2003 XML
// and flat OpenDocument are ".xml" files as often as not, and other XML is read as plain text, as is any text
// type without a reader of its own. HTML keeps its identifier, which no reader takes: it is printed by the
// web view, not read here.
QString DeclaredType(const QString& path) {
    const QString identifier = TypeIdentifierForURL(QUrl::fromLocalFile(path));
    if (identifier.isEmpty()) return QString();
    if (TypeConformsTo(identifier, QStringLiteral("public.html")) ||
        TypeConformsTo(identifier, QStringLiteral("public.xhtml")))
        return identifier;
    if (TypeConformsTo(identifier, QStringLiteral("public.xml")) &&
        !TypeConformsTo(identifier, QStringLiteral("com.microsoft.word.wordml")))
        return XMLDocumentType(ReadHead(path, kXMLRootBytes));
    if (ReaderForIdentifier(identifier) == Reader::None && TypeConformsTo(identifier, QStringLiteral("public.text")))
        return QStringLiteral("public.plain-text");
    return identifier;
}

std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error) {
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = ReadFailureReason(path, errno ? errno : ENOENT);
        return std::nullopt;
    }
    if (file.size() > kMaximumDocumentBytes) {
        if (error) *error = QStringLiteral("the file is too large to be read as a document");
        return std::nullopt;
    }
    errno = 0;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = ReadFailureReason(path, errno ? errno : EIO);
        return std::nullopt;
    }
    return bytes;
}

std::unique_ptr<QTextDocument> ReadWith(Reader reader, const QString& path, QString* error) {
    // The package readers open the file themselves; the others are given its bytes.
    QByteArray bytes;
    const auto readBytes = [&] {
        std::optional<QByteArray> whole = ReadWholeFile(path, error);
        if (whole) bytes = std::move(*whole);
        return whole.has_value();
    };
    switch (reader) {
    case Reader::PlainText:
        return readBytes() ? ReadPlainTextDocument(bytes, error) : nullptr;
    // A lone RTF file has no attachments: pictures named by file are not looked up beside it.
    case Reader::RTF:
        return readBytes() ? ReadRTFDocument(bytes, QString(), error) : nullptr;
    case Reader::RTFD:
        return ReadRTFDDocument(path, error);
    case Reader::DOCX:
        return ReadDOCXDocument(path, error);
    case Reader::WordXML:
        return readBytes() ? ReadWordXMLDocument(bytes, error) : nullptr;
    case Reader::ODT:
        return ReadODTDocument(path, error);
    case Reader::FlatODT:
        return readBytes() ? ReadFlatODTDocument(bytes, error) : nullptr;
    case Reader::Word97:
        return readBytes() ? ReadWord97Document(bytes, error) : nullptr;
    case Reader::None:
        break;
    }
    if (error) *error = QStringLiteral("not a document that can be read");
    return nullptr;
}

}  // namespace

QStringList DocumentReaderTypeIdentifiers() {
    QStringList identifiers;
    for (const ReaderType& row : kReaderTypes) identifiers.append(QString::fromLatin1(row.identifier));
    return identifiers;
}

QString DocumentTypeIdentifierForFile(const QString& path) {
    if (!QFileInfo::exists(path)) return QString();
    const QString declared = DeclaredType(path);
    const QString type = declared.isEmpty() ? SniffedType(path) : declared;
    return ReaderForIdentifier(type) != Reader::None ? type : QString();
}

std::unique_ptr<QTextDocument> ReadDocumentFile(const QString& path, QString* error) {
    if (!QFileInfo::exists(path)) {
        if (error) *error = QStringLiteral("no such file");
        return nullptr;
    }
    const QString declared = DeclaredType(path);
    const Reader declaredReader = ReaderForIdentifier(declared);
    if (!declared.isEmpty()) {
        if (declaredReader == Reader::None) {
            if (error) *error = QStringLiteral("not a document that can be read");
            return nullptr;
        }
        if (std::unique_ptr<QTextDocument> document = ReadWith(declaredReader, path, error)) return document;
    }
    // No type by extension, or a reader that could not open the file (a ".doc" that is really RTF, say):
    // the contents decide.
    const Reader sniffed = ReaderForIdentifier(SniffedType(path));
    if (sniffed == Reader::None || sniffed == declaredReader) {
        if (declared.isEmpty() && error) *error = QStringLiteral("not a document that can be read");
        return nullptr;
    }
    return ReadWith(sniffed, path, error);
}
