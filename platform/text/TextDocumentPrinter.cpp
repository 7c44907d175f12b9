// Printing a QTextDocument through QPdfWriter with a page loop of our own. QTextDocument::print() is not
// used: without a page size it adds a page number and extra margins, and with one it paints a line that
// touches a page boundary on both pages. Here the layout is paginated at exactly the text area's height and
// each page paints only the lines that lie inside its slice.
#include "TextDocumentPrinter.h"

#include <QTextLayout>

#include <QTextFrame>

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
#include <cmath>
#include <vector>

#include "CheckedFile.h"

namespace {

// The slice a page paints is narrowed by this much at top and bottom, so that a line whose edge lies on the
// boundary between two pages (within rounding) is painted on one page only.
constexpr double kBoundaryInset = 0.01;

bool IsPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

bool IsUsable(const TextPageSetup& setup) {
    for (double margin : {setup.leftMargin, setup.rightMargin, setup.topMargin, setup.bottomMargin})
        if (!std::isfinite(margin) || margin < 0) return false;
    return IsPositiveFinite(setup.paperWidth) && IsPositiveFinite(setup.paperHeight) &&
           IsPositiveFinite(setup.textWidth()) && IsPositiveFinite(setup.textHeight());
}

QPageLayout PageLayoutFor(const TextPageSetup& setup) {
    // The sheet goes in as described (portrait) together with the orientation; QPageLayout turns it.
    const QPageSize sheet(QSizeF(setup.paperWidth, setup.paperHeight), QPageSize::Point, QString(),
                          QPageSize::ExactMatch);
    return QPageLayout(sheet, setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(setup.leftMargin, setup.topMargin, setup.rightMargin, setup.bottomMargin),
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

bool PaintPages(QTextDocument& document, const TextPageSetup& setup, QPdfWriter& writer) {
    const double width = setup.textWidth();
    const double height = setup.textHeight();
    document.setDocumentMargin(0);
    document.setPageSize(QSizeF(width, height));
    const int pages = std::max(document.pageCount(), 1);

    QPainter painter;
    if (!painter.begin(&writer)) return false;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !writer.newPage()) return false;
        const double top = page * height;
        painter.save();
        // The painter's origin is the top-left corner of the text area; move the page's slice there.
        painter.translate(0, -top);
        // Glyphs may reach a little into the side margins (italic overhang), never into the next slice.
        painter.setClipRect(QRectF(-setup.leftMargin, top, setup.sheetWidth(), height));
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, top + kBoundaryInset, width, height - 2 * kBoundaryInset);
        context.palette.setColor(QPalette::Text, Qt::black);
        layout->draw(&painter, context);
        painter.restore();
    }
    return painter.end();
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

bool PrintTextDocumentToPDF(QTextDocument& document, const TextPageSetup& setup, QIODevice& device,
                            std::vector<int>* visibleCharactersPerPage) {
    if (!IsUsable(setup) || !device.isWritable()) return false;
    QPdfWriter writer(&device);
    writer.setResolution(72);
    writer.setCreator(QString());
    writer.setTitle(QString());
    if (!writer.setPageLayout(PageLayoutFor(setup))) return false;
    const PaintDeviceScope scope(document, &writer);
    if (!PaintPages(document, setup, writer)) return false;
    if (visibleCharactersPerPage) *visibleCharactersPerPage = CountVisibleCharacters(document, setup.textHeight());
    return true;
}

bool PrintTextDocumentToPDFFile(QTextDocument& document, const TextPageSetup& setup, const QString& path,
                                std::vector<int>* visibleCharactersPerPage) {
    if (!IsUsable(setup)) return false;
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

QByteArray PrintTextDocumentToPDFData(QTextDocument& document, const TextPageSetup& setup) {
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
