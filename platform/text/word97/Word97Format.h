#pragma once
// Structures of Word 97-2004 binary documents used by ReadWord97Document: property modifiers (sprms) and the
// character and paragraph properties we keep, the style sheet, the font table, and the formatted-property
// pages (FKPs) that map file offsets of the text to character and paragraph properties.
//
// Units: file offsets (FC) are bytes in the WordDocument stream; sizes in half-points; indents and spacing
// in twips (1/20 pt). Every parser here is bounds-checked and never reads outside the buffer it is given.
// Threads: plain values and free functions, safe on any thread.

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace textread::word97 {

// Calls fn(code, operandOffset, operandSize) for each sprm of grpprl[begin, end); stops at a truncated one.
template <typename Fn>
void ForEachSprm(const QByteArray& bytes, qsizetype begin, qsizetype end, Fn fn);

// Character properties kept by the reader.
struct CharProps {
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool vanish = false;  // hidden text
    bool smallCaps = false;
    bool caps = false;    // all capitals
    int underline = 0;    // Kul code: 0 none, 1 single, 3 double, 4 dotted, 7 dash, 11 wave, ...
    int halfPoints = 20;
    int fontIndex = -1;  // into the font table, -1 for the document default
    std::optional<QRgb> color;
    std::optional<QRgb> highlight;
    int iss = 0;  // 1 superscript, 2 subscript
};

// Applies a character grpprl. Toggle operands 0x80/0x81 ("as the style" / "opposite of the style") are
// resolved against style.
void ApplyCharSprms(CharProps& props, const CharProps& style, const QByteArray& bytes, qsizetype begin,
                    qsizetype end);

// Paragraph properties kept by the reader.
struct ParaProps {
    int justification = 0;  // 0 left, 1 centre, 2 right, 3/4 justified
    int leftTwips = 0;
    int rightTwips = 0;
    int firstLineTwips = 0;
    int beforeTwips = 0;
    int afterTwips = 0;
    bool inTable = false;
    bool rowEnd = false;  // the paragraph is a table row's end mark
    bool pageBreakBefore = false;
    // Tab stops: position in twips from the margin, and kind (0 left, 1 centre, 2 right, 3 decimal).
    std::vector<std::pair<int, int>> tabs;
};

void ApplyParaSprms(ParaProps& props, const QByteArray& bytes, qsizetype begin, qsizetype end);

// Colour of an Ico index (1..16), nullopt for auto or out of range.
std::optional<QRgb> IcoColor(int ico);

// The style sheet (STSH): resolved properties of each style, base styles applied.
class StyleSheet {
public:
    // An empty sheet (every style reads as the defaults) when the table range is missing or damaged.
    static StyleSheet parse(const QByteArray& table, quint32 fc, quint32 lcb);

    // The document's default font index (from the sheet's standard fonts), -1 when none.
    int defaultFont() const { return defaultFont_; }
    // Properties of paragraph style istd with its base chain applied; the defaults for unknown styles.
    CharProps charProps(int istd) const;
    ParaProps paraProps(int istd) const;

private:
    struct Raw {
        int stk = 0;
        int base = 0x0FFF;
        QByteArray papx;  // without the istd
        QByteArray chpx;
    };
    struct Resolved {
        CharProps chp;
        ParaProps pap;
    };
    Resolved resolve(int istd, int depth) const;

    std::vector<Raw> styles_;
    std::vector<Resolved> resolved_;
    int defaultFont_ = -1;
};

// Font names of SttbfFfn, in index order (empty strings for damaged entries).
QStringList ParseFontTable(const QByteArray& table, quint32 fc, quint32 lcb);

// A run of text (file offsets [fcStart, fcEnd)) sharing one property exception: the grpprl (for paragraph
// runs, starting after the 2-byte istd) at [at, at + size) in the WordDocument stream.
struct FkpRun {
    quint32 fcStart = 0;
    quint32 fcEnd = 0;
    qint32 at = 0;
    qint32 size = 0;
    quint16 istd = 0;
};

// Reads every FKP named by the bin table (PlcBteChpx / PlcBtePapx) at [fc, fc + lcb) of the table stream.
// Runs come sorted by fcStart. nullopt (with a reason) when the bin table or a page lies outside its stream.
std::optional<std::vector<FkpRun>> ReadChpxRuns(const QByteArray& document, const QByteArray& table, quint32 fc,
                                                quint32 lcb, QString* error);
std::optional<std::vector<FkpRun>> ReadPapxRuns(const QByteArray& document, const QByteArray& table, quint32 fc,
                                                quint32 lcb, QString* error);

// The run holding file offset fc, or nullptr. hint speeds up sequential look-ups (kept between calls).
const FkpRun* FindRun(const std::vector<FkpRun>& runs, quint32 fc, size_t& hint);

// ---- inline template ----

inline int SprmOperandSize(quint16 code, const QByteArray& bytes, qsizetype operand, qsizetype end) {
    switch (code >> 13) {
    case 0:
    case 1:
        return 1;
    case 2:
    case 4:
    case 5:
        return 2;
    case 3:
        return 4;
    case 7:
        return 3;
    default:
        break;
    }
    if (operand >= end) return -1;
    if (code == 0xD608 || code == 0xD606) {  // table definitions: 2-byte length (size - 1)
        if (operand + 2 > end) return -1;
        const int cb = quint8(bytes[operand]) | (quint8(bytes[operand + 1]) << 8);
        return 2 + qMax(0, cb - 1);
    }
    const int cb = quint8(bytes[operand]);
    if (code == 0xC615 && cb == 255) {  // tab changes with close positions
        qsizetype p = operand + 1;
        if (p >= end) return -1;
        const int del = quint8(bytes[p]);
        p += 1 + 4 * del;
        if (p >= end) return -1;
        const int add = quint8(bytes[p]);
        p += 1 + 3 * add;
        return int(p - operand);
    }
    return 1 + cb;
}

template <typename Fn>
void ForEachSprm(const QByteArray& bytes, qsizetype begin, qsizetype end, Fn fn) {
    end = qMin(end, bytes.size());
    qsizetype p = qMax<qsizetype>(0, begin);
    while (p + 2 <= end) {
        const quint16 code = quint16(quint8(bytes[p]) | (quint8(bytes[p + 1]) << 8));
        const int size = SprmOperandSize(code, bytes, p + 2, end);
        if (size < 0 || p + 2 + size > end) return;
        // Variable-size operands start after their length byte.
        if ((code >> 13) == 6 && code != 0xD608 && code != 0xD606 && code != 0xC615)
            fn(code, p + 3, size - 1);
        else
            fn(code, p + 2, size);
        p += 2 + size;
    }
}

}  // namespace textread::word97
