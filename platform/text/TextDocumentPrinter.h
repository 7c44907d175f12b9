#pragma once
// Printing a QTextDocument to PDF on a given sheet, and laying a font and colour over a document's text.
//
// The document is laid out in a text area the size of the sheet less its margins and cut into pages of
// exactly that height; each PDF page shows one such slice at the margins. Nothing is added: no page numbers,
// no headers, no extra margins. A line never appears on two pages. Page breaks that the document asks for
// (QTextBlockFormat::PageBreak_AlwaysBefore/After) are honoured. An empty document gives one blank page.
//
// Units: points (1/72 inch). The PDF pages have whole-point sizes (QPdfWriter rounds fractional sizes).
//
// Threads: may run on any thread (a QGuiApplication must exist for fonts); the document must belong to the
// calling thread. Printing changes the document's page size, document margin and layout paint device: print
// a document only when its layout may change.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>
#include <vector>

class QIODevice;
class QTextDocument;

// The sheet a document is printed on: the text printer's input, and what the text print job and the HTML
// converter keep of a conversion's paper, margins and orientation. Points.
struct PageSetup {
    // The sheet as it is described in portrait; landscape turns it (the long side becomes the width).
    double paperWidth = 0;
    double paperHeight = 0;
    // Margins of the sheet as it is printed (after turning).
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    bool landscape = false;

    // The sheet as printed and the text area within its margins.
    double sheetWidth() const { return landscape ? paperHeight : paperWidth; }
    double sheetHeight() const { return landscape ? paperWidth : paperHeight; }
    double textWidth() const { return sheetWidth() - leftMargin - rightMargin; }
    double textHeight() const { return sheetHeight() - topMargin - bottomMargin; }
};

// Writes the document as PDF to an open, writable device. False (and possibly a partial write) when the
// sheet is not positive, the text area is not positive on either side, or the writer fails.
// With visibleCharactersPerPage, also answers for each printed page how many visible characters (not white
// space, not object placeholders) its body text carries, from the layout the printing used. Text inside
// tables and frames is not counted, so a count is a lower bound.
bool PrintTextDocumentToPDF(QTextDocument& document, const PageSetup& setup, QIODevice& device,
                            std::vector<int>* visibleCharactersPerPage = nullptr);

// Writes the document as PDF into a new file at path (created with mode 0600; a file already at path makes
// this fail and is left alone). On failure no file is left at path.
bool PrintTextDocumentToPDFFile(QTextDocument& document, const PageSetup& setup, const QString& path,
                                std::vector<int>* visibleCharactersPerPage = nullptr);

// The document as PDF bytes; empty on failure.
QByteArray PrintTextDocumentToPDFData(QTextDocument& document, const PageSetup& setup);

// Lays a font and a colour over all of the document's text, its empty lines and its default: the font
// replaces each run's whole font (family, size, weight, style) but keeps its underline, overline and
// strike-out; the colour replaces each run's text colour. Everything else a run or paragraph carries stays.
// An absent font or colour changes nothing of its kind.
void ApplyTextAttributes(QTextDocument& document, const std::optional<QFont>& font,
                         const std::optional<QColor>& color);
