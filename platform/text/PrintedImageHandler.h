#pragma once
// Pictures of a text document as it is printed: at exactly the size their format states, in points.
//
// Qt's own image handler rounds a picture's size to whole units and scales it by the paint device's
// resolution over 96, so that on the 72-dpi PDF writer a picture stated as 144 pt wide prints 108 pt wide.
// The readers state sizes in points (72 per inch), as the printer lays documents out; this handler keeps
// them. A picture whose source was lossless (PNG, GIF, BMP, TIFF...) is drawn with
// QPainter::LosslessImageRendering, so the PDF keeps it Flate-compressed; a JPEG source may be re-encoded as
// JPEG. A picture without a stated size takes its own resolution, or 96 dpi when it records none.
//
// Qt scales some other lengths the same way: indents of lists and paragraphs (QTextFormat::indent), the
// spacing above and below paragraphs, fixed, minimum and added line heights, tab stops (a paragraph's own
// and the document's default distance between them), and tables' fixed column
// widths, cell padding and spacing and border widths. The scope below gives them in Qt's reference units
// while the document is printed, so that they come out in points on the writer. It also adds the space
// below a paragraph to the space above the next, as word processors other than Word do (Qt and Word take the
// larger; documents of Word's formats keep that, HasCollapsingParagraphSpacing), and counts the
// space above a table cell's first paragraph and below its last in the cell's height (Qt leaves them out).
//
// Threads: the handler belongs to the document's layout and its thread.

#include <QImage>
#include <QObject>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextOption>
#include <QTextTable>
#include <QTextTableFormat>
#include <QString>
#include <utility>
#include <vector>

class QTextDocument;

namespace textread {

// The text key under which a decoded picture records the format its bytes were in ("png", "jpeg", ...).
inline const QString kPictureSourceFormatKey = QStringLiteral("source-format");

}  // namespace textread

// Table and cell formats that the scope changed, to be put back.
struct PrintedTableFormats {
    std::vector<std::pair<QTextTable*, QTextTableFormat>> tables;
    std::vector<std::pair<QTextTableCell, QTextCharFormat>> cells;
};

// While alive: the document's layout draws pictures at their stated sizes in points, an indent level is the
// document's indent width in points (QTextDocument::indentWidth, 40 unless a reader set another), and
// paragraph spacing and line heights are points, the document's first paragraph included (Qt would leave out
// the space above it, which word processors keep: while the scope lives, an empty paragraph of no height
// stands before a first paragraph that has space above it). All is undone when the scope ends, which also
// takes the document's page size away (so that putting the formats back lays nothing out again). Create the
// scope after the document's margin is set and before it gets its page size, so that it is laid out once. The layout's paint device must be the 72-dpi writer while it lives.
class PrintedImageHandlerScope {
public:
    explicit PrintedImageHandlerScope(QTextDocument& document);
    ~PrintedImageHandlerScope();
    PrintedImageHandlerScope(const PrintedImageHandlerScope&) = delete;
    PrintedImageHandlerScope& operator=(const PrintedImageHandlerScope&) = delete;

private:
    QTextDocument& m_document;
    qreal m_indentWidth;
    QTextOption m_defaultTextOption;  // its tab stop distance is points
    qreal m_scale = 1;  // Qt's reference resolution over the device's
    std::vector<std::pair<QTextBlock, QTextBlockFormat>> m_savedBlocks;  // formats to put back
    bool m_spacer = false;  // an empty paragraph was put before the first one
    PrintedTableFormats m_savedTables;
    QObject* m_handler;
    QObject* m_previous = nullptr;  // the layout's own image handler, put back at the end
};
