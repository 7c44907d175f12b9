#include "PrintedImageHandler.h"

#include "DocumentReaders.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextList>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QUrl>
#include <QVariant>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Qt scales indents and its own pictures by the device's resolution over this.
constexpr qreal kQtReferenceDpi = 96;
constexpr qreal kPointsPerInch = 72;

QImage ResourceImage(QTextDocument* document, const QTextImageFormat& format) {
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(format.name()));
    if (resource.typeId() == QMetaType::QImage) return resource.value<QImage>();
    if (resource.typeId() == QMetaType::QPixmap) return resource.value<QPixmap>().toImage();
    return QImage();
}

// The picture's own size in points: its recorded resolution, else 96 dpi.
QSizeF NaturalSize(const QImage& image) {
    const auto points = [](int pixels, int dotsPerMeter) {
        const qreal dpi = dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : kQtReferenceDpi;
        return pixels / dpi * kPointsPerInch;
    };
    return QSizeF(points(image.width(), image.dotsPerMeterX()), points(image.height(), image.dotsPerMeterY()));
}

class PrintedImageHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override {
        const QTextImageFormat image = format.toImageFormat();
        const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth) && image.width() > 0;
        const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight) && image.height() > 0;
        if (hasWidth && hasHeight) return QSizeF(image.width(), image.height());
        const QSizeF natural = NaturalSize(ResourceImage(document, image));
        if (natural.isEmpty()) return QSizeF(hasWidth ? image.width() : 0, hasHeight ? image.height() : 0);
        // One side stated: the other keeps the picture's proportions.
        if (hasWidth) return QSizeF(image.width(), natural.height() * image.width() / natural.width());
        if (hasHeight) return QSizeF(natural.width() * image.height() / natural.height(), image.height());
        return natural;
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                    const QTextFormat& format) override {
        const QImage image = ResourceImage(document, format.toImageFormat());
        if (image.isNull()) return;
        const QString source = image.text(textread::kPictureSourceFormatKey);
        const bool lossy = source == u"jpeg" || source == u"jpg";
        painter->save();
        painter->setRenderHint(QPainter::LosslessImageRendering, !lossy);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(rect, image);
        painter->restore();
    }
};

}  // namespace

namespace {

bool HasScaledLineHeight(const QTextBlockFormat& format) {
    const int type = format.lineHeightType();
    return type == QTextBlockFormat::FixedHeight || type == QTextBlockFormat::MinimumHeight ||
           type == QTextBlockFormat::LineDistanceHeight;
}

// Qt makes a line of single spacing ceil(ascent + descent + leading) device pixels high: on the 72-dpi writer up
// to a point more than the font's own height, which word processors use, so that a page of 11-point lines
// ran a line or two longer than theirs. This measures, for the font a block begins with, what the rounding
// adds; a line whose tallest font is another one comes within a point of that font's height.
class LineHeightRounding {
public:
    explicit LineHeightRounding(QTextDocument& document)
        : m_defaultFont(document.defaultFont()), m_device(document.documentLayout()->paintDevice()) {}

    // Device pixels that Qt adds to a line of the block's first font; 0 for a block that begins with a
    // picture or another object. Measured once per character format of the document (most blocks share a few).
    qreal excess(const QTextBlock& block) {
        const QTextBlock::iterator first = block.begin();
        const int index = first.atEnd() ? block.charFormatIndex() : first.fragment().charFormatIndex();
        auto found = m_excess.constFind(index);
        if (found == m_excess.constEnd()) {
            const QTextCharFormat format = first.atEnd() ? block.charFormat() : first.fragment().charFormat();
            found = m_excess.insert(index, measure(format));
        }
        return *found;
    }

private:
    qreal measure(const QTextCharFormat& format) const {
        if (format.objectType() != QTextFormat::NoObject || format.isImageFormat()) return 0;
        const QFont font = format.font().resolve(m_defaultFont);
        const QFontMetricsF metrics = m_device ? QFontMetricsF(font, m_device) : QFontMetricsF(font);
        const qreal height = metrics.ascent() + metrics.descent() + metrics.leading();
        return height > 0 ? std::ceil(height) - height : 0;
    }

    QFont m_defaultFont;
    QPaintDevice* m_device;
    QHash<int, qreal> m_excess;  // by the document's character format index
};

// Gives every block the spacing Qt needs to lay it out as word processors do, keeping the formats it
// changes in saved: the spacing above and below paragraphs, fixed, minimum and added line heights and tab
// stops are multiplied by factor (Qt scales them by the device's resolution over 96); the space above a
// paragraph becomes the sum of its own and the space below the paragraph before it (Qt uses the larger of the
// two, as Word does: documents of Word's formats keep that; other word processors add them); no space below a
// paragraph crosses a page break after it (Qt would put it at the top of the next page); and a block of single
// spacing gets back what Qt's rounding adds to its lines (LineHeightRounding), as a negative added line height.
void PrepareBlockSpacing(QTextDocument& document, qreal factor,
                         std::vector<std::pair<QTextBlock, QTextBlockFormat>>& saved) {
    LineHeightRounding rounding(document);
    const bool sums = !HasCollapsingParagraphSpacing(document);
    const auto breaks = [](const QTextBlockFormat& format, QTextFormat::PageBreakFlag flag) {
        return (format.pageBreakPolicy() & flag) != 0;
    };
    QTextCursor cursor(&document);
    bool editing = false;
    const QTextFrame* previousFrame = nullptr;
    qreal previousBottom = 0;
    bool previousBreaksAfter = false;  // a page break comes between the block before and this one
    // Each block's format is read once, as the next block's while the one before is prepared (only the block
    // being prepared changes).
    QTextBlockFormat nextFormat = document.begin().blockFormat();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat original = nextFormat;
        const QTextFrame* frame = QTextCursor(block).currentFrame();
        const QTextBlock next = block.next();
        nextFormat = next.isValid() ? next.blockFormat() : QTextBlockFormat();
        const bool breaksAfter = breaks(original, QTextFormat::PageBreak_AlwaysAfter) ||
                                 (next.isValid() && breaks(nextFormat, QTextFormat::PageBreak_AlwaysBefore));
        const bool added = sums && !previousBreaksAfter && frame == previousFrame;
        const qreal above = original.topMargin() + (added ? previousBottom : 0);
        const qreal below = breaksAfter ? 0 : original.bottomMargin();
        previousFrame = frame;
        previousBottom = block.isVisible() ? original.bottomMargin() : previousBottom;
        previousBreaksAfter = breaksAfter;
        const bool spaced = above != 0 || original.bottomMargin() != 0;
        const bool lined = HasScaledLineHeight(original);
        QList<QTextOption::Tab> tabs = original.tabPositions();
        const qreal excess =
            original.lineHeightType() == QTextBlockFormat::SingleHeight ? rounding.excess(block) : 0;
        const bool rounded = excess > 1.0 / 64;
        if (!spaced && !lined && tabs.isEmpty() && !rounded) continue;
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        QTextBlockFormat format = original;
        format.setTopMargin(above * factor);
        format.setBottomMargin(below * factor);
        if (lined) format.setLineHeight(original.lineHeight() * factor, original.lineHeightType());
        if (rounded) format.setLineHeight(-excess * factor, QTextBlockFormat::LineDistanceHeight);
        if (!tabs.isEmpty()) {
            for (QTextOption::Tab& tab : tabs) tab.position *= factor;
            format.setTabPositions(tabs);
        }
        QTextCursor(block).setBlockFormat(format);
        saved.emplace_back(block, original);
    }
    if (editing) cursor.endEditBlock();
}

// Qt adds the space above a paragraph only below another paragraph of its frame, so the document's first
// paragraph would start at the very top; word processors keep its space. (The document frame's top margin
// would not do: Qt repeats it at the top of every page.) A paragraph of no height goes before the first one
// while the document prints, so that the first one's space counts. Answers whether it was put in.
bool InsertFirstParagraphSpacer(QTextDocument& document) {
    const QTextBlock first = document.begin();
    // A hidden first paragraph (one that holds a list number back) is laid out by nobody: splitting it would
    // show its half that comes after the split.
    if (!first.isValid() || !first.isVisible() || QTextCursor(first).currentFrame() != document.rootFrame())
        return false;
    const QTextBlockFormat original = first.blockFormat();
    // A page break before the first paragraph would leave the spacer alone on a page of its own.
    if (!(original.topMargin() > 0) || (original.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) return false;
    // Splitting at the very start leaves the old block empty, before a new one holding the text: the new one
    // takes the paragraph's formats, the old one becomes the spacer, out of any list.
    QTextCursor(&document).insertBlock(original, first.charFormat());
    QTextBlock spacer = document.begin();
    if (QTextList* list = spacer.textList()) list->remove(spacer);
    QTextBlockFormat format;
    format.setLineHeight(0, QTextBlockFormat::FixedHeight);
    QTextCursor(spacer).setBlockFormat(format);
    return true;
}

// Takes the spacer out again: the first paragraph joins it, with its own formats and list.
void RemoveFirstParagraphSpacer(QTextDocument& document) {
    const QTextBlock first = document.begin().next();
    if (!first.isValid()) return;
    const QTextBlockFormat format = first.blockFormat();
    QTextList* list = first.textList();
    QTextCursor cursor(&document);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const QTextBlock joined = document.begin();
    QTextCursor(joined).setBlockFormat(format);
    if (list && joined.textList() != list) list->add(joined);
}

void RestoreBlockFormats(QTextDocument& document, const std::vector<std::pair<QTextBlock, QTextBlockFormat>>& saved) {
    if (saved.empty()) return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const auto& [block, format] : saved) QTextCursor(block).setBlockFormat(format);
    cursor.endEditBlock();
}

// The spacing of a cell's first and last paragraphs, when they lie in the cell itself (not in a table inside
// it): above the first and below the last. Qt leaves both out of the cell's height.
std::pair<qreal, qreal> CellParagraphSpacing(const QTextTable* table, const QTextTableCell& cell) {
    const QTextBlock first = cell.firstCursorPosition().block();
    const QTextBlock last = cell.lastCursorPosition().block();
    const auto own = [&](const QTextBlock& block) {
        return block.isValid() && block.isVisible() && QTextCursor(block).currentFrame() == table;
    };
    return {own(first) ? first.blockFormat().topMargin() : 0, own(last) ? last.blockFormat().bottomMargin() : 0};
}

// Gives a table the lengths Qt needs to lay it out as word processors do, keeping the formats it changes in
// saved: fixed column widths, margins, cell padding and spacing and border widths are multiplied by factor (Qt
// scales them as it scales paragraph spacing); spaceAbove and spaceBelow (the space below the paragraph before
// it and above the one after it) join its margins; and a cell's padding takes in the space above its first
// paragraph and below its last, which Qt leaves out and word processors count in the row's height. Call
// before the blocks' own spacing is changed.
void PrepareTable(QTextTable* table, qreal spaceAbove, qreal spaceBelow, qreal factor, PrintedTableFormats& saved) {
    const QTextTableFormat original = table->format();
    QTextTableFormat format = original;
    QList<QTextLength> widths = format.columnWidthConstraints();
    for (QTextLength& width : widths)
        if (width.type() == QTextLength::FixedLength) width = QTextLength(QTextLength::FixedLength, width.rawValue() * factor);
    format.setColumnWidthConstraints(widths);
    format.setBorder(format.border() * factor);
    format.setCellPadding(format.cellPadding() * factor);
    format.setCellSpacing(format.cellSpacing() * factor);
    // Qt leaves out the space below the paragraph before a table and above the one after it: the table's own
    // margins take them in.
    format.setTopMargin((format.topMargin() + spaceAbove) * factor);
    format.setBottomMargin((format.bottomMargin() + spaceBelow) * factor);
    format.setLeftMargin(format.leftMargin() * factor);
    format.setRightMargin(format.rightMargin() * factor);
    table->setFormat(format);
    saved.tables.emplace_back(table, original);
    static const int cellLengths[] = {
        QTextFormat::TableCellTopBorder,     QTextFormat::TableCellBottomBorder, QTextFormat::TableCellLeftBorder,
        QTextFormat::TableCellRightBorder,   QTextFormat::TableCellTopPadding,   QTextFormat::TableCellBottomPadding,
        QTextFormat::TableCellLeftPadding,   QTextFormat::TableCellRightPadding,
    };
    // A cell's new format is set once every cell is known: setting one makes Qt find the table's cells
    // again for the next cellAt(), row() or column().
    std::vector<std::pair<QTextTableCell, QTextTableCellFormat>> changed;
    for (int row = 0; row < table->rows(); ++row)
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(row, column);
            if (cell.row() != row || cell.column() != column) continue;  // covered by a span
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            bool change = false;
            if (factor != 1)
                for (int property : cellLengths)
                    if (cellFormat.hasProperty(property)) {
                        cellFormat.setProperty(property, cellFormat.doubleProperty(property) * factor);
                        change = true;
                    }
            const auto [above, below] = CellParagraphSpacing(table, cell);
            const auto padding = [&](int property) {
                return cellFormat.hasProperty(property) ? cellFormat.doubleProperty(property)
                                                        : original.cellPadding() * factor;
            };
            if (above > 0) {
                cellFormat.setTopPadding(padding(QTextFormat::TableCellTopPadding) + above * factor);
                change = true;
            }
            if (below > 0) {
                cellFormat.setBottomPadding(padding(QTextFormat::TableCellBottomPadding) + below * factor);
                change = true;
            }
            if (change) changed.emplace_back(cell, cellFormat);
        }
    for (auto& [cell, cellFormat] : changed) {
        saved.cells.emplace_back(cell, cell.format());
        cell.setFormat(cellFormat);
    }
}

// Prepares every table in frame and in the frames within it (PrepareTable), each with the spacing of the
// paragraphs around it in its frame.
void PrepareTables(QTextFrame* frame, qreal factor, PrintedTableFormats& saved) {
    struct Neighbours {
        QTextTable* table;
        qreal above = 0, below = 0;
    };
    std::vector<Neighbours> tables;
    QTextBlock previous;         // the item before is this block (invalid: it was a frame, or none)
    bool tableBefore = false;    // the item before is tables.back().table
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            PrepareTables(child, factor, saved);
            tableBefore = false;
            if (QTextTable* table = qobject_cast<QTextTable*>(child)) {
                tables.push_back({table, previous.isValid() ? previous.blockFormat().bottomMargin() : 0});
                tableBefore = true;
            }
            previous = QTextBlock();
            continue;
        }
        const QTextBlock block = it.currentBlock();
        if (tableBefore) tables.back().below = block.blockFormat().topMargin();
        tableBefore = false;
        previous = block;
    }
    for (const Neighbours& t : tables) PrepareTable(t.table, t.above, t.below, factor, saved);
}

void RestoreTables(const PrintedTableFormats& saved) {
    for (const auto& [cell, format] : saved.cells) QTextTableCell(cell).setFormat(format);
    for (const auto& [table, format] : saved.tables) table->setFormat(format);
}

}  // namespace

PrintedImageHandlerScope::PrintedImageHandlerScope(QTextDocument& document)
    : m_document(document),
      m_indentWidth(document.indentWidth()),
      m_defaultTextOption(document.defaultTextOption()),
      m_handler(new PrintedImageHandler) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // Given in Qt's reference units, so that the device's scaling brings them back to points.
    const qreal dpi = layout->paintDevice() ? layout->paintDevice()->logicalDpiY() : kQtReferenceDpi;
    m_scale = kQtReferenceDpi / dpi;
    document.setIndentWidth(m_indentWidth * m_scale);
    QTextOption option = m_defaultTextOption;
    option.setTabStopDistance(option.tabStopDistance() * m_scale);
    document.setDefaultTextOption(option);
    m_spacer = InsertFirstParagraphSpacer(document);
    PrepareTables(document.rootFrame(), m_scale, m_savedTables);
    PrepareBlockSpacing(document, m_scale, m_savedBlocks);
    m_previous = dynamic_cast<QObject*>(layout->handlerForObject(QTextFormat::ImageObject));
    layout->registerHandler(QTextFormat::ImageObject, m_handler);
}

PrintedImageHandlerScope::~PrintedImageHandlerScope() {
    QAbstractTextDocumentLayout* layout = m_document.documentLayout();
    if (m_previous) layout->registerHandler(QTextFormat::ImageObject, m_previous);
    else layout->unregisterHandler(QTextFormat::ImageObject, m_handler);
    delete m_handler;
    // With a null page size the document is not laid out again for what is put back.
    m_document.setPageSize(QSizeF(0, 0));
    RestoreTables(m_savedTables);
    RestoreBlockFormats(m_document, m_savedBlocks);
    if (m_spacer) RemoveFirstParagraphSpacer(m_document);
    m_document.setIndentWidth(m_indentWidth);
    m_document.setDefaultTextOption(m_defaultTextOption);
}

#include "PrintedImageHandler.moc"
