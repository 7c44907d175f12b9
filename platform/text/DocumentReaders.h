#pragma once
// Readers of document files into QTextDocument: our stand-in for reading attributed strings from files.
//
// Every reader builds a new QTextDocument (owned by the caller) through QTextCursor, with the document's own
// fonts, sizes, styles, colours, paragraph alignment and indents, lists, tables and images (added as the
// document's resources) as far as QTextDocument holds them. A reader never throws; on failure it answers null
// and, when error is given, a short reason. Readers refuse input that would need unbounded memory or
// recursion (decision: sizes checked before allocating, nesting depth bounded) and fail cleanly on truncated
// or corrupt files.
//
// Threads: readers keep no state and may run on any thread (a QGuiApplication must exist for fonts); the
// document they answer belongs to the calling thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QTextDocument;
class QTextListFormat;

// Plain text: UTF-8/UTF-16 (with BOM, or UTF-16 detected without one), else valid UTF-8, else Windows-1252;
// CR, LF and CRLF line ends. Laid out in the document's default font.
std::unique_ptr<QTextDocument> ReadPlainTextDocument(const QByteArray& bytes, QString* error = nullptr);

// RTF. baseFolder is where pictures referenced by file name (RTFD attachments) are looked up; may be empty.
std::unique_ptr<QTextDocument> ReadRTFDocument(const QByteArray& bytes, const QString& baseFolder = QString(),
                                               QString* error = nullptr);
// RTFD: a folder holding TXT.rtf and its attachments, or a flat RTFD file (serialised package).
std::unique_ptr<QTextDocument> ReadRTFDDocument(const QString& path, QString* error = nullptr);

// Office Open XML word processing documents (.docx, .docm, .dotx, .dotm), read with libzip.
std::unique_ptr<QTextDocument> ReadDOCXDocument(const QString& path, QString* error = nullptr);
// Word 2003 XML (a single XML file, w:wordDocument).
std::unique_ptr<QTextDocument> ReadWordXMLDocument(const QByteArray& bytes, QString* error = nullptr);
// OpenDocument text and template (.odt, .ott) and OpenOffice 1.x text and template (.sxw, .stw): zip packages.
std::unique_ptr<QTextDocument> ReadODTDocument(const QString& path, QString* error = nullptr);
// Flat OpenDocument text (.fodt): one XML file.
std::unique_ptr<QTextDocument> ReadFlatODTDocument(const QByteArray& bytes, QString* error = nullptr);
// Word 97-2004 (.doc, .dot): the binary format's text with character and paragraph formatting.
std::unique_ptr<QTextDocument> ReadWord97Document(const QByteArray& bytes, QString* error = nullptr);

// Word sets the larger of the space below a paragraph and the space above the next between them, where other
// word processors add the two. True for a document read from Word's own formats (DOCX, Word 2003 XML and Word
// 97-2004), which the printer lays out so.
bool HasCollapsingParagraphSpacing(const QTextDocument& document);

// How far before an item's text a list's labels start, in points, where the reader knows it (a DOCX level's
// hanging indent, an ODT level's label alignment); word processors start labels there. Kept in the list's format;
// 0 where unknown, and the printer then places labels as Qt does, just before the text.
qreal ListLabelHanging(const QTextListFormat& format);
void SetListLabelHanging(QTextListFormat& format, qreal points);

// Any of the above, chosen by the file's type identifier (platform/types), falling back to a look at its
// first bytes; null for a file that no reader opens.
std::unique_ptr<QTextDocument> ReadDocumentFile(const QString& path, QString* error = nullptr);

// The type identifiers that ReadDocumentFile has readers for, in the order it matches a file's type against
// them (a type is read by the first entry it conforms to). "public.plain-text" is the plain-text reader's;
// every other entry is a rich document format. Flat OpenDocument text, which the platform's type table does
// not name, appears as "org.oasis-open.opendocument.text-flat-xml".
QStringList DocumentReaderTypeIdentifiers();

// The type identifier under which ReadDocumentFile reads the file: the platform's identifier for its
// extension when a reader takes that type, XML files refined by their root element (Word 2003 XML, flat
// OpenDocument, otherwise plain text), and otherwise the type its first bytes show. Empty when the file is
// missing or no reader takes it.
QString DocumentTypeIdentifierForFile(const QString& path);
