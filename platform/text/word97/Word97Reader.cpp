// ReadWord97Document: Word 97-2004 binary documents (.doc, .dot) into QTextDocument.
//
// The main document text is gathered through the piece table (the Clx in the table stream), character
// properties from the CHPX pages over the paragraph style's properties, and paragraph properties from the
// PAPX page of each paragraph mark. Fields keep their displayed result; pictures, footnote and annotation
// marks are dropped; tables become QTextTables (cells and rows in order; widths and borders are not read).
// Headers, footers, footnotes and text boxes (the other stories) are not read.

#include <QFont>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "ByteReading.h"
#include "CompoundFile.h"
#include "DocumentBuilding.h"
#include "DocumentReaders.h"
#include "Word97Format.h"

using namespace textread;
using namespace textread::word97;

namespace {

// The first word of the WordDocument stream.
constexpr quint16 kWordIdent = 0xA5EC;
// nFib values below this belong to older formats and are refused.
constexpr quint16 kFirstWord97Fib = 0x00C0;
// Zero-based, so the pair count must exceed 33 for the Clx pair to exist.
constexpr int kClxIndex = 33;  // FibRgFcLcb97 pairs: fcClx is the 34th
// Tables wider than this, or with more cells than kMaxTableCells, are written as paragraphs by
// flushTable.
constexpr size_t kMaxTableColumns = 63;  // Word's own limit
constexpr size_t kMaxTableCells = 200000;

// The FIB fields this reader uses. table1 chooses the 1Table or the 0Table stream.
struct Fib {
    bool table1 = false;
    quint32 ccpText = 0;
    quint32 fcStsh = 0, lcbStsh = 0;
    quint32 fcChpx = 0, lcbChpx = 0;
    quint32 fcPapx = 0, lcbPapx = 0;
    quint32 fcFfn = 0, lcbFfn = 0;
    quint32 fcClx = 0, lcbClx = 0;
};

// Walks the variable-length FIB: a 0x20-byte base, a word count csw with its words, a long count
// cslw with its longs, then a pair count with its fc/lcb pairs. Each count is checked before the
// next skip. With csw 14, the longs' count sits at 0x22 + 28 = 0x3E.
std::optional<Fib> ReadFib(const QByteArray& doc, QString& error) {
    if (doc.size() < 0x22 || U16(doc, 0) != kWordIdent) {
        error = QStringLiteral("not a Word 97-2004 document");
        return std::nullopt;
    }
    if (U16(doc, 2) < kFirstWord97Fib) {
        error = QStringLiteral("Word 6/95 and older documents are not supported");
        return std::nullopt;
    }
    // Flag 0x0100 marks an encrypted document, and 0x0200 says the table stream is 1Table.
    const quint16 flags = U16(doc, 0x0A);
    if (flags & 0x0100) {
        error = QStringLiteral("the document is encrypted");
        return std::nullopt;
    }
    Fib fib;
    fib.table1 = flags & 0x0200;
    const qsizetype lwAt = 0x22 + 2 * qsizetype(U16(doc, 0x20));  // after csw and fibRgW
    if (lwAt + 2 > doc.size()) {
        error = QStringLiteral("truncated document header");
        return std::nullopt;
    }
    const int cslw = U16(doc, lwAt);
    const qsizetype fcLcbAt = lwAt + 2 + 4 * qsizetype(cslw);
    if (cslw < 4 || fcLcbAt + 2 > doc.size()) {
        error = QStringLiteral("truncated document header");
        return std::nullopt;
    }
    // ccpText is the fourth long of fibRgLw (byte 12), which is why cslw must be at least 4.
    fib.ccpText = U32(doc, lwAt + 2 + 12);
    const int pairs = U16(doc, fcLcbAt);
    const qsizetype pairsAt = fcLcbAt + 2;
    if (pairs <= kClxIndex || pairsAt + 8 * qsizetype(pairs) > doc.size()) {
        error = QStringLiteral("truncated document header");
        return std::nullopt;
    }
    auto pair = [&](int i, quint32& fc, quint32& lcb) {
        fc = U32(doc, pairsAt + 8 * i);
        lcb = U32(doc, pairsAt + 8 * i + 4);
    };
    // Only offsets and lengths are taken here. Each parser checks its range against the table
    // stream itself.
    pair(1, fib.fcStsh, fib.lcbStsh);
    pair(12, fib.fcChpx, fib.lcbChpx);
    pair(13, fib.fcPapx, fib.lcbPapx);
    pair(15, fib.fcFfn, fib.lcbFfn);
    pair(kClxIndex, fib.fcClx, fib.lcbClx);
    return fib;
}

// One piece covers character positions [cpStart, cpEnd) of the text.
struct Piece {
    quint32 cpStart = 0;
    quint32 cpEnd = 0;
    quint32 offset = 0;  // byte offset of the first character in the WordDocument stream
    bool compressed = false;
    int modifier = -1;  // index into the Clx's property modifiers (fast-saved edits), -1 for none
};

// A property-modifier grpprl of the Clx: [at, at + size) in the table stream.
struct Modifier {
    qsizetype at = 0;
    qsizetype size = 0;
};

struct PieceTable {
    std::vector<Piece> pieces;
    std::vector<Modifier> modifiers;
};

std::optional<PieceTable> ReadPieces(const QByteArray& doc, const QByteArray& table, const Fib& fib,
                                     QString& error) {
    // Set up front so that every early nullopt carries a reason; it is cleared on success.
    error = QStringLiteral("piece table out of range");
    if (quint64(fib.fcClx) + fib.lcbClx > quint64(table.size()) || fib.lcbClx < 5) return std::nullopt;
    qsizetype p = fib.fcClx;
    const qsizetype end = p + fib.lcbClx;
    // Skip the property-modifier blocks (clxt 1) up to the piece table (clxt 2).
    PieceTable result;
    // Each modifier block is a 0x01 byte, a 2-byte size, and a grpprl. The stored size is clipped
    // to the Clx, but p moves by the full size, so an oversized block ends the loop and fails the
    // check below.
    while (p < end && quint8(table[p]) == 0x01) {
        if (p + 3 > end) return std::nullopt;
        const qsizetype size = U16(table, p + 1);
        result.modifiers.push_back(Modifier{p + 3, qMin(size, end - p - 3)});
        p += 3 + size;
    }
    // The piece table is a 0x02 byte, a 4-byte lcb, then the PlcPcd.
    if (p + 5 > end || quint8(table[p]) != 0x02) return std::nullopt;
    const quint32 lcb = U32(table, p + 1);
    p += 5;
    // PlcPcd: n+1 character positions, then n 8-byte piece descriptors, so lcb = 12n + 4. For lcb
    // 28, n = 2.
    if (quint64(p) + lcb > quint64(end) || lcb < 16 || (lcb - 4) % 12 != 0) return std::nullopt;
    const qsizetype n = (lcb - 4) / 12;
    std::vector<Piece>& pieces = result.pieces;
    pieces.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        Piece piece;
        piece.cpStart = U32(table, p + 4 * i);
        piece.cpEnd = U32(table, p + 4 * (i + 1));
        if (piece.cpEnd < piece.cpStart) return std::nullopt;
        // Within each 8-byte descriptor, the fc is at byte 2 and the prm at byte 6.
        const quint32 fc = U32(table, p + 4 * (n + 1) + 8 * i + 2);
        piece.compressed = fc & 0x40000000;
        // Bit 30 marks 8-bit text stored at half the remaining value: fc 0x40000800 gives byte
        // offset 0x400.
        piece.offset = piece.compressed ? (fc & 0x3FFFFFFF) / 2 : (fc & 0x3FFFFFFF);
        // Only complex modifiers (a grpprl of the Clx) are applied; single-sprm ones are left out.
        const quint16 prm = U16(table, p + 4 * (n + 1) + 8 * i + 6);
        // A prm with bit 0 set names a modifier block by prm >> 1; an index past the blocks read
        // leaves the piece without one.
        if ((prm & 1) && size_t(prm >> 1) < result.modifiers.size()) piece.modifier = prm >> 1;
        // Only the part inside the main text is read, so only that part has to lie inside the stream.
        const quint32 used = piece.cpStart >= fib.ccpText ? 0 : qMin(piece.cpEnd, fib.ccpText) - piece.cpStart;
        const quint64 bytes = quint64(used) * (piece.compressed ? 1 : 2);
        if (quint64(piece.offset) + bytes > quint64(doc.size())) return std::nullopt;
        pieces.push_back(piece);
    }
    error.clear();
    return result;
}

// Windows-1252 code points that compressed pieces map to other characters.
char16_t MapCompressed(quint8 c) {
    static const char16_t high[32] = {
        0x0080, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,
    };
    // Bytes outside 0x80..0x9F are taken as the same code point.
    return c >= 0x80 && c <= 0x9F ? high[c - 0x80] : char16_t(c);
}

// Takes the main text's characters in order through add(). It groups them into segments by CHPX
// run and modifier, and into lines by page breaks. At each paragraph mark it resolves the lines;
// paragraphs marked in-table collect into cell_, row_ and rows_ until a non-table paragraph or
// finish writes the table. It keeps references to its inputs, which must outlive it. finish is
// called once, last.
class Builder {
public:
    Builder(const QByteArray& doc, const QByteArray& table, const std::vector<Modifier>& modifiers,
            const std::vector<FkpRun>& chpx, const std::vector<FkpRun>& papx, const StyleSheet& styles,
            const QStringList& fonts)
        : doc_(doc), table_(table), modifiers_(modifiers), chpx_(chpx), papx_(papx), styles_(styles),
          fonts_(fonts),
          document_(std::make_unique<QTextDocument>()), cursor_(document_.get()) {
        // lines_ always holds at least one line; append, hasPendingText and the page-break case
        // rely on back().
        textread::SetDefaultTabStops(*document_, textread::kDefaultTabStop);
        textread::MarkCollapsingParagraphSpacing(*document_);
        lines_.emplace_back();
    }

    // The property modifier of the piece whose characters follow (-1 for none).
    void setModifier(int modifier) { modifier_ = modifier; }

    // Field marks are handled first so that nested fields nest correctly. While any open field is
    // in its instruction, every other character, paragraph marks included, is dropped. For 0x13
    // "PAGE" 0x14 "3" 0x15 only "3" is kept.
    void add(char16_t c, quint32 fc) {
        switch (c) {
        case 0x13:  // field begin: the instruction follows
            fields_.push_back(false);
            ++instructions_;
            return;
        case 0x14:  // field separator: the displayed result follows
            // Only the innermost field still in its instruction switches to its result; a second
            // separator is ignored.
            if (!fields_.empty() && !fields_.back()) {
                fields_.back() = true;
                --instructions_;
            }
            return;
        case 0x15:  // field end
            if (!fields_.empty()) {
                // A field that ends without a separator still leaves the instruction count.
                if (!fields_.back()) --instructions_;
                fields_.pop_back();
            }
            return;
        default:
            break;
        }
        if (instructions_ > 0) return;
        switch (c) {
        case 0x0D:
            endParagraph(fc);
            return;
        case 0x07: {
            // A cell's end mark or, with the table-terminating property, a row's end mark.
            const FkpRun* run = FindRun(papx_, fc, papxHint_);
            if (run && paraProps(*run).rowEnd) {
                if (hasPendingText()) endCell(fc);
                endRow();
            } else {
                endCell(fc);
            }
            resetLines();
            return;
        }
        case 0x0C:  // page or section break: what follows starts a new page
            // A new line is opened only when the current one has text, so repeated breaks mark one
            // line. The flag goes on the line that follows the break.
            if (!lines_.back().segments.empty()) lines_.emplace_back();
            lines_.back().pageBreakBefore = true;
            return;
        case 0x0B:
            // A vertical tab breaks the line inside the same paragraph.
            append(QChar::LineSeparator, fc);
            return;
        case 0x1E:
            // Word's non-breaking hyphen becomes U+2011, and its optional hyphen (0x1F) becomes a
            // soft hyphen.
            append(u'\u2011', fc);
            return;
        case 0x1F:
            append(u'\u00AD', fc);
            return;
        case 0x09:
            append(u'\t', fc);
            return;
        default:
            break;
        }
        if (c < 0x20) return;  // pictures, drawn objects, note and annotation references
        append(c, fc);
    }

    std::unique_ptr<QTextDocument> finish(quint32 lastFc) {
        // Text after the last mark is ended as a paragraph with the properties at the last
        // character read.
        if (hasPendingText()) endParagraph(lastFc);
        flushTable();
        return std::move(document_);
    }

private:
    struct Segment {
        QString text;
        int run = -1;       // index in chpx_, -1 for none
        int modifier = -1;  // index in modifiers_, -1 for none
    };
    struct Line {
        std::vector<Segment> segments;
        bool pageBreakBefore = false;
    };
    // A paragraph line resolved against its paragraph mark: ready to go into the document.
    struct OutLine {
        QTextBlockFormat block;
        QTextCharFormat mark;
        std::vector<std::pair<QString, QTextCharFormat>> spans;
    };
    using Cell = std::vector<OutLine>;
    using Row = std::vector<Cell>;

    // More than one line means a page break was seen, so this is true even when every segment list
    // is empty.
    bool hasPendingText() const { return lines_.size() > 1 || !lines_.back().segments.empty(); }
    void resetLines() {
        lines_.clear();
        lines_.emplace_back();
    }

    // An index rather than a pointer is stored, with -1 for text outside every CHPX run.
    int chpxIndex(quint32 fc) {
        const FkpRun* run = FindRun(chpx_, fc, chpxHint_);
        return run ? int(run - chpx_.data()) : -1;
    }

    // A segment ends when the run or the piece modifier changes: "ab" in run 3 then "c" in run 4
    // make two segments.
    void append(char16_t c, quint32 fc) {
        const int run = chpxIndex(fc);
        auto& segs = lines_.back().segments;
        if (segs.empty() || segs.back().run != run || segs.back().modifier != modifier_)
            segs.push_back(Segment{QString(), run, modifier_});
        segs.back().text.append(QChar(c));
    }

    // Style properties, then the PAPX grpprl; unlike resolve, no piece modifier is applied.
    ParaProps paraProps(const FkpRun& run) const {
        ParaProps props = styles_.paraProps(run.istd);
        ApplyParaSprms(props, doc_, run.at, qsizetype(run.at) + run.size);
        return props;
    }

    // Layers the paragraph style, the CHPX run, then the piece modifier, the later winning.
    // Toggles in both resolve against the paragraph style. Hidden text is reported through hidden
    // so the caller can drop it.
    QTextCharFormat charFormat(const CharProps& style, int run, int modifier, bool* hidden) const {
        CharProps props = style;
        if (run >= 0) {
            const FkpRun& r = chpx_[size_t(run)];
            ApplyCharSprms(props, style, doc_, r.at, qsizetype(r.at) + r.size);
        }
        if (modifier >= 0) {
            const Modifier& m = modifiers_[size_t(modifier)];
            ApplyCharSprms(props, style, table_, m.at, m.at + m.size);
        }
        if (hidden) *hidden = props.vanish;
        QTextCharFormat f;
        f.setFontWeight(props.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(props.italic);
        f.setFontStrikeOut(props.strike);
        // All capitals take precedence over small capitals.
        if (props.caps) f.setFontCapitalization(QFont::AllUppercase);
        else if (props.smallCaps) f.setFontCapitalization(QFont::SmallCaps);
        // Half-points to points: 24 gives 12 pt.
        f.setFontPointSize(props.halfPoints / 2.0);
        if (props.fontIndex >= 0 && props.fontIndex < fonts_.size() && !fonts_[props.fontIndex].isEmpty())
            f.setFontFamilies({fonts_[props.fontIndex]});
        // Codes not listed, such as 3 (double), are drawn as a single underline.
        switch (props.underline) {
        case 0:
            break;
        case 4:
        case 20:
            f.setUnderlineStyle(QTextCharFormat::DotLine);
            break;
        case 7:
        case 23:
        case 39:
        case 55:
            f.setUnderlineStyle(QTextCharFormat::DashUnderline);
            break;
        case 11:
        case 27:
        case 43:
            f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            break;
        default:
            f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
            break;
        }
        if (props.color) f.setForeground(QColor(*props.color));
        if (props.highlight) f.setBackground(QColor(*props.highlight));
        if (props.iss == 1) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        if (props.iss == 2) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        return f;
    }

    static QTextBlockFormat blockFormat(const ParaProps& p) {
        QTextBlockFormat f;
        // Values outside 1..4 fall to left alignment.
        switch (p.justification) {
        case 1:
            f.setAlignment(Qt::AlignHCenter);
            break;
        case 2:
            f.setAlignment(Qt::AlignRight);
            break;
        case 3:
        case 4:
            f.setAlignment(Qt::AlignJustify);
            break;
        default:
            f.setAlignment(Qt::AlignLeft);
            break;
        }
        // Twips to points.
        f.setLeftMargin(p.leftTwips / 20.0);
        f.setRightMargin(p.rightTwips / 20.0);
        f.setTextIndent(p.firstLineTwips / 20.0);
        f.setTopMargin(p.beforeTwips / 20.0);
        f.setBottomMargin(p.afterTwips / 20.0);
        // Tab positions are set only when the paragraph has stops of its own or a negative
        // first-line indent.
        if (!p.tabs.empty() || p.firstLineTwips < 0) {
            QList<QTextOption::Tab> tabs;
            for (const auto& [position, kind] : p.tabs) {
                const QTextOption::TabType type = kind == 1   ? QTextOption::CenterTab
                                                  : kind == 2 ? QTextOption::RightTab
                                                  : kind == 3 ? QTextOption::DelimiterTab
                                                              : QTextOption::LeftTab;
                // Twips to points, 1440 giving 72 pt. Decimal stops align on '.'.
                tabs.append(QTextOption::Tab(position / 20.0, type, kind == 3 ? QChar(u'.') : QChar()));
            }
            f.setTabPositions(FirstLineTabStops(tabs, p.leftTwips / 20.0, p.firstLineTwips / 20.0));
        }
        return f;
    }

    // Resolves the pending lines against the paragraph mark at markFc.
    std::vector<OutLine> resolve(quint32 markFc, ParaProps& props) {
        // The mark's PAPX run supplies the paragraph properties; with no run, style 0 is used.
        const FkpRun* papx = FindRun(papx_, markFc, papxHint_);
        const int istd = papx ? papx->istd : 0;
        props = styles_.paraProps(istd);
        if (papx) ApplyParaSprms(props, doc_, papx->at, qsizetype(papx->at) + papx->size);
        // The current piece's modifier, the piece holding the mark, also applies to paragraph
        // properties.
        if (modifier_ >= 0) {
            const Modifier& m = modifiers_[size_t(modifier_)];
            ApplyParaSprms(props, table_, m.at, m.at + m.size);
        }
        const CharProps style = styles_.charProps(istd);
        // The mark's own CHPX run formats the paragraph mark.
        const QTextCharFormat markFormat = charFormat(style, chpxIndex(markFc), modifier_, nullptr);
        std::vector<OutLine> out;
        for (size_t i = 0; i < lines_.size(); ++i) {
            OutLine line;
            line.block = blockFormat(props);
            // All lines share the block format, but the paragraph's own page break applies only to
            // its first line.
            if (lines_[i].pageBreakBefore || (i == 0 && props.pageBreakBefore))
                line.block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            line.mark = markFormat;
            for (const Segment& seg : lines_[i].segments) {
                bool hidden = false;
                const QTextCharFormat format = charFormat(style, seg.run, seg.modifier, &hidden);
                if (!hidden) line.spans.emplace_back(seg.text, format);
            }
            out.push_back(std::move(line));
        }
        resetLines();
        return out;
    }

    void endParagraph(quint32 markFc) {
        ParaProps props;
        std::vector<OutLine> lines = resolve(markFc, props);
        // Paragraphs inside a table join the open cell and are not written yet.
        if (props.inTable) {
            for (OutLine& line : lines) cell_.push_back(std::move(line));
            return;
        }
        // Any open table is written first, so the paragraph lands after it.
        flushTable();
        emitLines(cursor_, lines, first_);
    }

    void endCell(quint32 markFc) {
        ParaProps props;
        // The cell is pushed even when it has no lines, so empty cells keep their place in the
        // row.
        for (OutLine& line : resolve(markFc, props)) cell_.push_back(std::move(line));
        row_.push_back(std::move(cell_));
        cell_.clear();
    }

    void endRow() {
        // In-table paragraphs left without a cell mark become a last cell.
        if (!cell_.empty()) {
            row_.push_back(std::move(cell_));
            cell_.clear();
        }
        if (!row_.empty()) rows_.push_back(std::move(row_));
        row_.clear();
    }

    static void emitLines(QTextCursor& cursor, const std::vector<OutLine>& lines, bool& first) {
        for (const OutLine& line : lines) {
            // The first line fills the existing empty block of the document or cell instead of
            // inserting a new one, so no blank paragraph leads.
            if (first) {
                cursor.setBlockFormat(line.block);
                cursor.setBlockCharFormat(line.mark);
                first = false;
            } else {
                cursor.insertBlock(line.block, line.mark);
            }
            for (const auto& span : line.spans) cursor.insertText(span.first, span.second);
        }
    }

    // Writes the collected rows as a table (ragged rows get empty cells). A table too large to lay out
    // sensibly is written as plain paragraphs instead.
    void flushTable() {
        // Closes any pending cell and row so that they count.
        endRow();
        if (rows_.empty()) return;
        size_t columns = 1;
        // The widest row decides the column count: rows of 3 and 5 cells give 5 columns, and the
        // shorter row leaves 2 cells empty.
        for (const Row& row : rows_) columns = qMax(columns, row.size());
        // 4000 rows of 60 columns make 240000 cells, more than the limit, so they go out as
        // paragraphs.
        if (columns > kMaxTableColumns || rows_.size() * columns > kMaxTableCells) {
            for (const Row& row : rows_)
                for (const Cell& cell : row) emitLines(cursor_, cell, first_);
            rows_.clear();
            return;
        }
        QTextTableFormat format;
        format.setBorder(0.5);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(2);
        format.setCellSpacing(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable* table = cursor_.insertTable(int(rows_.size()), int(columns), format);
        for (size_t r = 0; r < rows_.size(); ++r) {
            for (size_t c = 0; c < rows_[r].size(); ++c) {
                QTextCursor cell = table->cellAt(int(r), int(c)).firstCursorPosition();
                bool firstInCell = true;
                emitLines(cell, rows_[r][c], firstInCell);
            }
        }
        rows_.clear();
        // Carry on in the block that follows the table.
        cursor_ = table->lastCursorPosition();
        cursor_.movePosition(QTextCursor::NextBlock);
        first_ = true;
    }

    const QByteArray& doc_;
    const QByteArray& table_;
    const std::vector<Modifier>& modifiers_;
    const std::vector<FkpRun>& chpx_;
    const std::vector<FkpRun>& papx_;
    const StyleSheet& styles_;
    const QStringList& fonts_;
    std::unique_ptr<QTextDocument> document_;
    QTextCursor cursor_;
    std::vector<Line> lines_;
    Cell cell_;                // finished paragraphs of the open table cell
    Row row_;                  // finished cells of the open table row
    std::vector<Row> rows_;    // finished rows of the open table
    // One entry per open field, innermost last.
    std::vector<bool> fields_;  // open fields: true once past the separator
    int instructions_ = 0;      // open fields still in their instruction
    int modifier_ = -1;
    size_t chpxHint_ = 0;
    size_t papxHint_ = 0;
    bool first_ = true;
};

std::unique_ptr<QTextDocument> Fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    return nullptr;
}

}  // namespace

// Opens the container, reads WordDocument and its FIB, then the table stream the FIB names, the
// piece table, the CHPX and PAPX runs, the style sheet, and the fonts. It then feeds each
// main-text character in piece order to the Builder. Any failure before building returns null with
// a reason.
std::unique_ptr<QTextDocument> ReadWord97Document(const QByteArray& bytes, QString* error) {
    QString reason;
    auto cfb = CompoundFile::open(bytes, &reason);
    if (!cfb) return Fail(error, reason);
    if (!cfb->contains(QStringLiteral("WordDocument"))) return Fail(error, QStringLiteral("not a Word document"));
    auto doc = cfb->read(QStringLiteral("WordDocument"), CompoundFile::kDefaultStreamLimit, &reason);
    if (!doc) return Fail(error, reason);
    auto fib = ReadFib(*doc, reason);
    if (!fib) return Fail(error, reason);
    const QString tableName = fib->table1 ? QStringLiteral("1Table") : QStringLiteral("0Table");
    auto table = cfb->read(tableName, CompoundFile::kDefaultStreamLimit, &reason);
    if (!table) return Fail(error, reason);
    // Every character takes at least one byte of the stream, so a larger count is damage.
    if (fib->ccpText > quint32(doc->size())) return Fail(error, QStringLiteral("text length out of range"));
    auto pieces = ReadPieces(*doc, *table, *fib, reason);
    if (!pieces) return Fail(error, reason);
    auto chpx = ReadChpxRuns(*doc, *table, fib->fcChpx, fib->lcbChpx, &reason);
    if (!chpx) return Fail(error, reason);
    auto papx = ReadPapxRuns(*doc, *table, fib->fcPapx, fib->lcbPapx, &reason);
    if (!papx) return Fail(error, reason);
    const StyleSheet styles = StyleSheet::parse(*table, fib->fcStsh, fib->lcbStsh);
    const QStringList fonts = ParseFontTable(*table, fib->fcFfn, fib->lcbFfn);

    Builder builder(*doc, *table, pieces->modifiers, *chpx, *papx, styles, fonts);
    quint32 lastFc = 0;
    for (const Piece& piece : pieces->pieces) {
        // Set before the piece's characters so that their segments carry its modifier.
        builder.setModifier(piece.modifier);
        // Characters past the main text, which belong to other stories, are not fed.
        const quint32 end = qMin(piece.cpEnd, fib->ccpText);
        for (quint32 cp = piece.cpStart; cp < end; ++cp) {
            const quint32 k = cp - piece.cpStart;
            // Compressed text takes one byte per character at offset + k; the rest takes two at
            // offset + 2k.
            if (piece.compressed) {
                lastFc = piece.offset + k;
                builder.add(MapCompressed(quint8((*doc)[lastFc])), lastFc);
            } else {
                lastFc = piece.offset + 2 * k;
                builder.add(char16_t(U16(*doc, lastFc)), lastFc);
            }
        }
    }
    return builder.finish(lastFc);
}
