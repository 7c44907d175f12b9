#pragma once
// Writers of rich text (a QTextDocument as PDFPage::attributedString makes it: blocks of text runs with font
// family, point size, bold, italic and colour) into text files of several formats.
//
// Every writer builds the whole file in memory (or in a scratch item beside the destination) and renames it
// onto path only when it is complete; on failure nothing is left at path. The writers keep no state and may
// run on any thread, one document per call.

#include <QByteArray>
#include <QList>
#include <QString>

#include "TextRuns.h"

class QTextDocument;

namespace textfiles {

// Plain text as UTF-8, without a byte-order mark.
bool WritePlainUTF8(const QString& path, const QTextDocument& text);
// Plain text as UTF-16 little-endian, beginning with the byte-order mark FF FE.
bool WritePlainUTF16(const QString& path, const QTextDocument& text);
// The same two for text that is plain already.
bool WritePlainUTF8(const QString& path, const QString& text);
bool WritePlainUTF16(const QString& path, const QString& text);
// RTF with a font table, \fs sizes, \b and \i, a colour table and \cf for text that is not black, one \par
// per block, non-ASCII as \uN? escapes.
bool WriteRTF(const QString& path, const QTextDocument& text);
// An RTFD package: a folder at path holding TXT.rtf.
bool WriteRTFD(const QString& path, const QTextDocument& text);
// Office Open XML (WordprocessingML): [Content_Types].xml, _rels/.rels and word/document.xml, zipped.
bool WriteOfficeOpenXML(const QString& path, const QTextDocument& text);
// The same three from paragraphs of runs already taken apart (see TextRuns.h).
bool WriteRTF(const QString& path, const QList<TextParagraph>& paragraphs);
bool WriteRTFD(const QString& path, const QList<TextParagraph>& paragraphs);
bool WriteOfficeOpenXML(const QString& path, const QList<TextParagraph>& paragraphs);
// OpenDocument text (.odt) through Qt's ODF writer.
bool WriteOpenDocument(const QString& path, const QTextDocument& text);

// The RTF bytes of a document (7-bit ASCII).
QByteArray RTFBytes(const QTextDocument& text);
QByteArray RTFBytes(const QList<TextParagraph>& paragraphs);
// The word/document.xml part of a document (UTF-8).
QByteArray WordprocessingMLBytes(const QTextDocument& text);
QByteArray WordprocessingMLBytes(const QList<TextParagraph>& paragraphs);

// Writes bytes to a scratch file beside path and renames it onto path.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace textfiles
