// Printing a QTextDocument through QPdfWriter with a page loop of our own. QTextDocument::print() is not
// used: without a page size it adds a page number and extra margins, and with one it paints a line that
// touches a page boundary on both pages. Here the layout is paginated at the text area's height, held in the
// layout's own fixed-point units (1/64 point) so that the page boundaries we slice at are exactly the ones
// the layout moved its lines past, and each page paints only the lines that lie inside its slice.
//
// QPdfWriter writes whole-point page sizes (A4 becomes 595 x 842). The pages are painted onto that sheet
// placed so that the text area sits at its margins from the top of the exact sheet, and the media boxes are
// then set to the exact size (two decimals) with qpdf.
#include "TextDocumentPrinter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <vector>

#include "CheckedFile.h"
#include "Failure.h"
#include "ReproducibleOutput.h"
#include "PrintedImageHandler.h"
#include "PrintedListBullets.h"

namespace {

// The slice a page paints is narrowed by this much at top and bottom. Every line the layout places lies
// wholly inside one page's slice and is taller than twice this, so it meets exactly one narrowed slice;
// lines of the neighbouring pages only touch its edges and are left out.
constexpr double kBoundaryInset = 0.25;

bool IsPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

// Sheet sizes are written with two decimals (A4: 595.28 x 841.89); the layout uses the same numbers.
double TwoDecimals(double value) { return std::round(value * 100) / 100; }

// The largest height not above value that the layout's fixed-point arithmetic (1/64) holds exactly, so that
// page k starts at exactly k times it both in the layout and here, however many pages there are.
double LayoutUnits(double value) { return std::floor(value * 64) / 64; }

struct Sheet {
    double width = 0;   // the sheet as printed (turned in landscape), points, two decimals
    double height = 0;
    double textWidth = 0;
    double pageHeight = 0;  // the text area's height in layout units
};

Sheet SheetFor(const PageSetup& setup) {
    Sheet sheet;
    const double paperWidth = TwoDecimals(setup.paperWidth);
    const double paperHeight = TwoDecimals(setup.paperHeight);
    sheet.width = setup.landscape ? paperHeight : paperWidth;
    sheet.height = setup.landscape ? paperWidth : paperHeight;
    sheet.textWidth = sheet.width - setup.leftMargin - setup.rightMargin;
    sheet.pageHeight = LayoutUnits(sheet.height - setup.topMargin - setup.bottomMargin);
    return sheet;
}

bool IsUsable(const PageSetup& setup) {
    for (double margin : {setup.leftMargin, setup.rightMargin, setup.topMargin, setup.bottomMargin})
        if (!std::isfinite(margin) || margin < 0) return false;
    if (!IsPositiveFinite(setup.paperWidth) || !IsPositiveFinite(setup.paperHeight)) return false;
    const Sheet sheet = SheetFor(setup);
    // Text narrower or lower than a point cannot hold a line.
    return sheet.textWidth >= 1 && sheet.pageHeight >= 1;
}

// The writer's sheet, whole points as QPdfWriter keeps them, with no margins: the page loop places the text.
QPageLayout PageLayoutFor(const PageSetup& setup) {
    // The sheet goes in as described (portrait) together with the orientation; QPageLayout turns it.
    const QPageSize sheet(QSizeF(TwoDecimals(setup.paperWidth), TwoDecimals(setup.paperHeight)), QPageSize::Point,
                          QString(), QPageSize::ExactMatch);
    return QPageLayout(sheet, setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Point);
}

// The layout must measure in the writer's units while it is printed, and must not keep a pointer to the
// writer afterwards.
class PaintDeviceScope {
public:
    PaintDeviceScope(QTextDocument& document, QPaintDevice* device) : m_layout(document.documentLayout()) {
        m_layout->setPaintDevice(device);
    }
    ~PaintDeviceScope() { m_layout->setPaintDevice(nullptr); }
    PaintDeviceScope(const PaintDeviceScope&) = delete;
    PaintDeviceScope& operator=(const PaintDeviceScope&) = delete;

private:
    QAbstractTextDocumentLayout* m_layout;
};

// True when a line of the document's own flow (not of a table or frame) reaches across a page boundary;
// lines taller than a page cannot help it and are left out.
bool HasLineAcrossPageBoundary(QTextDocument& document, double pageHeight) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const QTextFrame* root = document.rootFrame();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (QTextCursor(block).currentFrame() != root) continue;
        const QTextLayout* lines = block.layout();
        if (lines == nullptr) continue;
        const double blockTop = layout->blockBoundingRect(block).top();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const double top = blockTop + line.y();
            if (line.height() > pageHeight) continue;
            const double pageBottom = (std::floor(top / pageHeight) + 1) * pageHeight;
            if (top + line.height() > pageBottom) return true;
        }
    }
    return false;
}

void LayOut(QTextDocument& document, const Sheet& sheet) {
    document.setPageSize(QSizeF(sheet.textWidth, sheet.pageHeight));
    // Qt lays a long document out in steps, and a line where one step ended can be left reaching across a
    // page boundary. Laid out again in one pass, once the first layout is complete, it moves to the next page.
    document.pageCount();
    if (HasLineAcrossPageBoundary(document, sheet.pageHeight))
        document.markContentsDirty(0, document.characterCount());
}

// A block of the document's own flow (not of a table or frame) where the layout placed it, in document
// coordinates; in flow order, so also in order of top.
struct FlowBlock {
    double top;
    double bottom;
    QTextBlock block;
};

std::vector<FlowBlock> FlowBlocks(QTextDocument& document) {
    std::vector<FlowBlock> blocks;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const QTextFrame* root = document.rootFrame();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (QTextCursor(block).currentFrame() != root || block.layout() == nullptr) continue;
        const QRectF rect = layout->blockBoundingRect(block);
        blocks.push_back({rect.top(), rect.bottom(), block});
    }
    return blocks;
}

// The block of the flow that begins above y and goes on below it, or null.
const FlowBlock* BlockAcross(const std::vector<FlowBlock>& blocks, double y) {
    const auto below = std::upper_bound(blocks.begin(), blocks.end(), y,
                                        [](double at, const FlowBlock& block) { return at < block.bottom; });
    if (below == blocks.end() || !(below->top < y - kBoundaryInset)) return nullptr;
    return &*below;
}

// Draws the lines of the block that begin within [top, bottom), in the painter's document coordinates.
void DrawLinesWithin(QPainter& painter, const QTextBlock& block, double top, double bottom) {
    const QTextLayout* lines = block.layout();
    const QPointF position = lines->position();
    painter.save();
    painter.setPen(Qt::black);
    for (int i = 0; i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        const double lineTop = position.y() + line.y();
        if (lineTop >= top - kBoundaryInset && lineTop < bottom - kBoundaryInset) line.draw(&painter, position);
    }
    painter.restore();
}

bool PaintPages(QTextDocument& document, const PageSetup& setup, const Sheet& sheet, QPdfWriter& writer,
                const PrintedListBullets& bullets) {
    const int pages = std::max(document.pageCount(), 1);
    // QPdfWriter turns y upwards against its own whole-point height; the exact sheet's top lies this much
    // below the writer's top.
    const double sheetTop = writer.pageLayout().fullRectPoints().height() - sheet.height;
    const double height = sheet.pageHeight;
    const std::vector<FlowBlock> flow = FlowBlocks(document);

    QPainter painter;
    if (!painter.begin(&writer)) return Fail(QStringLiteral("cannot start the PDF writer"));
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !writer.newPage()) return Fail(QStringLiteral("cannot add a page to the PDF"));
        const double top = page * height;
        const double bottom = top + height;
        painter.save();
        // The painter's origin becomes the top-left corner of the text area, showing the page's slice.
        painter.translate(setup.leftMargin, sheetTop + setup.topMargin - top);
        // Glyphs may reach a little into the side margins (italic overhang), never into the next slice.
        painter.setClipRect(QRectF(-setup.leftMargin, top, sheet.width, height));
        // Qt draws a paragraph from the last of its lines above the clip, so a paragraph that comes over from
        // the previous page would show that page's last line again, outside the text area but in the PDF's
        // text. Its lines on this page are drawn here one by one, and the layout draws what follows it.
        double drawFrom = top + kBoundaryInset;
        if (const FlowBlock* across = BlockAcross(flow, top)) {
            DrawLinesWithin(painter, across->block, top, bottom);
            drawFrom = std::max(drawFrom, across->bottom + kBoundaryInset);
        }
        if (drawFrom < bottom - kBoundaryInset) {
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(-setup.leftMargin, drawFrom, sheet.width, bottom - kBoundaryInset - drawFrom);
            context.palette.setColor(QPalette::Text, Qt::black);
            layout->draw(&painter, context);
        }
        bullets.draw(painter, top - kBoundaryInset, bottom - kBoundaryInset);
        painter.restore();
    }
    if (!painter.end()) return Fail(QStringLiteral("cannot finish the PDF"));
    return true;
}

// Gives every page of the PDF in bytes the exact sheet as its media box, and writes the result to device.
bool WriteWithExactSheet(const QByteArray& bytes, const Sheet& sheet, QIODevice& device) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("printed text", bytes.constData(), static_cast<size_t>(bytes.size()));
        const QPDFObjectHandle box = QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
            QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
            QPDFObjectHandle::newReal(sheet.width, 2, true), QPDFObjectHandle::newReal(sheet.height, 2, true)});
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            page.getObjectHandle().replaceKey("/MediaBox", box);
            page.getObjectHandle().removeKey("/CropBox");
        }
        // Dated by the writers' own time (ReproducibleOutput.h), not QPdfWriter's clock; QPdfWriter writes no
        // ID, and in reproducible runs qpdf makes one from the content.
        QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
        if (info.isDictionary()) info.replaceKey("/CreationDate", QPDFObjectHandle::newString(PDFDateNow()));
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // The streams are QPdfWriter's, compressed already: copied as they are, not decoded and made again.
        writer.setDecodeLevel(qpdf_dl_none);
        if (OutputIsReproducible()) writer.setDeterministicID(true);
        writer.write();
        const auto buffer = writer.getBufferSharedPointer();
        const qint64 size = static_cast<qint64>(buffer->getSize());
        if (device.write(reinterpret_cast<const char*>(buffer->getBuffer()), size) != size)
            return Fail(QStringLiteral("cannot write the printed PDF"));
        return true;
    } catch (const std::exception& error) {
        return Fail(QStringLiteral("cannot write the printed PDF: %1").arg(QString::fromUtf8(error.what())));
    }
}

bool IsVisibleCharacter(QChar c) {
    return !c.isSpace() && c != QChar::ObjectReplacementCharacter && c != QChar::LineSeparator &&
           c != QChar::ParagraphSeparator && c.category() != QChar::Other_Control;
}

// The properties of a character format that a replacing font leaves as they were: they are decorations
// and spacing, not part of the face.
const std::vector<int>& KeptCharacterProperties() {
    static const std::vector<int> properties = {
        QTextFormat::TextUnderlineStyle, QTextFormat::FontUnderline,    QTextFormat::FontOverline,
        QTextFormat::FontStrikeOut,      QTextFormat::FontLetterSpacing, QTextFormat::FontLetterSpacingType,
        QTextFormat::FontWordSpacing,    QTextFormat::FontCapitalization, QTextFormat::FontKerning,
    };
    return properties;
}

QTextCharFormat Overlaid(QTextCharFormat format, const std::optional<QFont>& font,
                         const std::optional<QColor>& color) {
    if (font) {
        std::vector<std::pair<int, QVariant>> kept;
        for (int property : KeptCharacterProperties())
            if (format.hasProperty(property)) kept.emplace_back(property, format.property(property));
        format.setFont(*font, QTextCharFormat::FontPropertiesAll);
        for (int property : KeptCharacterProperties()) format.clearProperty(property);
        for (const auto& [property, value] : kept) format.setProperty(property, value);
    }
    if (color) format.setForeground(QBrush(*color));
    return format;
}

// Visible characters per page of a document laid out in pages of the given height.
std::vector<int> CountVisibleCharacters(QTextDocument& document, double height) {
    std::vector<int> counts(static_cast<size_t>(std::max(document.pageCount(), 1)), 0);
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    QTextFrame* root = document.rootFrame();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Blocks of tables and other frames are laid out relative to their frame: leave them uncounted.
        if (QTextCursor(block).currentFrame() != root) continue;
        const QTextLayout* lines = block.layout();
        if (lines == nullptr) continue;
        const double blockTop = layout->blockBoundingRect(block).top();
        const QString text = block.text();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const double top = blockTop + line.y();
            if (!(top >= 0)) continue;
            const size_t page = static_cast<size_t>(top / height);
            if (page >= counts.size()) continue;
            const int end = std::min<int>(line.textStart() + line.textLength(), int(text.size()));
            for (int c = std::max(line.textStart(), 0); c < end; ++c)
                if (IsVisibleCharacter(text.at(c))) ++counts[page];
        }
    }
    return counts;
}

}  // namespace

bool PrintTextDocumentToPDF(QTextDocument& document, const PageSetup& setup, QIODevice& device,
                            std::vector<int>* visibleCharactersPerPage) {
    if (!IsUsable(setup)) return Fail(QStringLiteral("the margins leave no room for text"));
    if (!device.isWritable()) return Fail(QStringLiteral("cannot write the printed PDF"));
    const Sheet sheet = SheetFor(setup);
    QByteArray printed;
    {
        QBuffer buffer(&printed);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QString());
        writer.setTitle(QString());
        if (!writer.setPageLayout(PageLayoutFor(setup))) return Fail(QStringLiteral("the sheet size is not usable"));
        // Qt lays a document out again after every change of its formats unless its page size is null: the
        // formats are made ready for print without a page size, and the document is laid out once, by LayOut.
        document.setPageSize(QSizeF(0, 0));
        document.setDocumentMargin(0);
        const PaintDeviceScope scope(document, &writer);
        const PrintedImageHandlerScope images(document);
        const PrintedListBullets bullets(document);
        LayOut(document, sheet);
        if (!PaintPages(document, setup, sheet, writer, bullets)) return false;
        if (visibleCharactersPerPage)
            *visibleCharactersPerPage = CountVisibleCharacters(document, sheet.pageHeight);
    }
    return WriteWithExactSheet(printed, sheet, device);
}

bool PrintTextDocumentToPDFFile(QTextDocument& document, const PageSetup& setup, const QString& path,
                                std::vector<int>* visibleCharactersPerPage) {
    if (!IsUsable(setup)) return Fail(QStringLiteral("the margins leave no room for text"));
    // Printed in memory, then written whole through the checked writer: QPdfWriter cannot tell a failed
    // write from a finished one.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!PrintTextDocumentToPDF(document, setup, buffer, visibleCharactersPerPage)) return false;
    buffer.close();
    CheckedFile file(path, CheckedFile::Mode::Create);
    file.setCreationMode(0600);
    if (!file.open()) return false;
    file.write(bytes);
    return file.commit();
}

QByteArray PrintTextDocumentToPDFData(QTextDocument& document, const PageSetup& setup) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!PrintTextDocumentToPDF(document, setup, buffer)) return QByteArray();
    buffer.close();
    return bytes;
}

void ApplyTextAttributes(QTextDocument& document, const std::optional<QFont>& font,
                         const std::optional<QColor>& color) {
    if (!font && !color) return;
    if (font) document.setDefaultFont(*font);

    // Gather first, then change: setting a format may merge fragments under a live iterator.
    struct Run {
        int position;
        int length;
        QTextCharFormat format;
    };
    std::vector<Run> runs;
    std::vector<QTextBlock> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        blocks.push_back(block);
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid()) runs.push_back({fragment.position(), fragment.length(), fragment.charFormat()});
        }
    }

    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // The block's own character format sizes an empty line and styles its list marker.
    for (const QTextBlock& block : blocks) {
        QTextCursor blockCursor(block);
        blockCursor.setBlockCharFormat(Overlaid(block.charFormat(), font, color));
    }
    for (const Run& run : runs) {
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(Overlaid(run.format, font, color));
    }
    cursor.endEditBlock();
}
