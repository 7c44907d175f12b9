// Property modifiers, style sheet, font table and FKP pages of Word 97-2004 documents.

#include <algorithm>

#include "ByteReading.h"
#include "Word97Format.h"

namespace textread::word97 {

namespace {

// FKP pages are 512 bytes. A bin-table page number times this gives the page's byte offset in the
// WordDocument stream, and the page's last byte (offset 511) holds its entry count.
constexpr int kPageSize = 512;
// Caps how deep resolve follows base styles. At depth 17 it returns the defaults, so a chain of
// base styles that loops still ends.
constexpr int kMaxStyleDepth = 16;
// 65536 bin entries times 512-byte pages is 32 MiB. Larger bin tables are refused before any page
// is read.
constexpr qsizetype kMaxBinEntries = 1 << 16;  // 32 MiB of text per kind of property page

// The sum is taken in 64 bits so it cannot wrap. For example, fc 0xFFFFFFF0 with lcb 0x20 gives
// 0x100000010 and is refused rather than wrapping to 0x10.
bool RangeInside(const QByteArray& b, quint32 fc, quint32 lcb) {
    return quint64(fc) + quint64(lcb) <= quint64(b.size());
}

// Toggle operands: 0 turns the property off, 0x80 copies the style's value, 0x81 inverts it, and
// any other value (1 included) turns it on.
bool Toggle(int operand, bool styleValue) {
    switch (operand) {
    case 0:
        return false;
    case 0x80:
        return styleValue;
    case 0x81:
        return !styleValue;
    default:
        return true;
    }
}

// Limits how many stops a paragraph can collect, however many change sprms its style chain and
// exceptions apply.
constexpr size_t kMaxTabStops = 64;

// sprmPChgTabsPapx: the stops it takes away (a count, then their positions), then the stops it sets (a count,
// their positions, then a descriptor byte each whose low three bits are the kind; 4, a bar, stops nothing).
void ChangeTabStops(std::vector<std::pair<int, int>>& tabs, const QByteArray& b, qsizetype p, qsizetype stop) {
    // Drops every stop at exactly this position; a stop a single twip away is kept.
    const auto removeAt = [&](int position) {
        tabs.erase(std::remove_if(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab.first == position; }),
                   tabs.end());
    };
    // Each count is checked against stop before its array is read. If the deletion list does not
    // fit, nothing changes; if only the addition list is cut short, the deletions stay applied.
    if (p >= stop) return;
    const int deleted = U8(b, p++);
    if (p + 2 * qsizetype(deleted) > stop) return;
    for (int i = 0; i < deleted; ++i, p += 2) removeAt(S16(b, p));
    if (p >= stop) return;
    const int added = U8(b, p++);
    if (p + 3 * qsizetype(added) > stop) return;
    for (int i = 0; i < added; ++i) {
        const int position = S16(b, p + 2 * i);
        // Descriptors follow all the positions. With added = 3, the positions take bytes p..p+5
        // and descriptor i is at p+6+i.
        const int kind = U8(b, p + 2 * qsizetype(added) + i) & 7;
        removeAt(position);
        // Removing first means that setting an existing position replaces its kind rather than
        // duplicating it. Kinds 4 to 7 (bars and the rest) only clear the position.
        if (kind < 4 && tabs.size() < kMaxTabStops) tabs.emplace_back(position, kind);
    }
}

}  // namespace

// Ico 0 means automatic and, like anything above 16, gives nullopt; 1..16 index the table as
// colors[ico - 1].
std::optional<QRgb> IcoColor(int ico) {
    static const QRgb colors[] = {
        qRgb(0, 0, 0),       qRgb(0, 0, 255),     qRgb(0, 255, 255),   qRgb(0, 255, 0),
        qRgb(255, 0, 255),   qRgb(255, 0, 0),     qRgb(255, 255, 0),   qRgb(255, 255, 255),
        qRgb(0, 0, 128),     qRgb(0, 128, 128),   qRgb(0, 128, 0),     qRgb(128, 0, 128),
        qRgb(128, 0, 0),     qRgb(128, 128, 0),   qRgb(128, 128, 128), qRgb(192, 192, 192),
    };
    if (ico < 1 || ico > 16) return std::nullopt;
    return colors[ico - 1];
}

void ApplyCharSprms(CharProps& props, const CharProps& style, const QByteArray& b, qsizetype begin,
                    qsizetype end) {
    // Set once a full COLORREF (0x6870) has been seen in this grpprl. A later Ico colour (0x2A42)
    // then leaves it alone, while an earlier one is overwritten, so within one grpprl the full
    // colour wins in either order.
    bool haveCv = false;
    ForEachSprm(b, begin, end, [&](quint16 code, qsizetype at, int size) {
        // Every case reads at least one operand byte; wider cases check size again themselves.
        if (size < 1) return;
        switch (code) {
        case 0x0835:
            props.bold = Toggle(U8(b, at), style.bold);
            break;
        case 0x0836:
            props.italic = Toggle(U8(b, at), style.italic);
            break;
        case 0x0837:
            props.strike = Toggle(U8(b, at), style.strike);
            break;
        case 0x083A:
            props.smallCaps = Toggle(U8(b, at), style.smallCaps);
            break;
        case 0x083B:
            props.caps = Toggle(U8(b, at), style.caps);
            break;
        case 0x083C:
            props.vanish = Toggle(U8(b, at), style.vanish);
            break;
        case 0x2A3E:
            props.underline = U8(b, at);
            break;
        case 0x2A48:
            props.iss = U8(b, at);
            break;
        case 0x2A42:
            if (!haveCv) props.color = IcoColor(U8(b, at));
            break;
        case 0x2A0C:
            props.highlight = IcoColor(U8(b, at));
            break;
        case 0x4A43:
            // Clamped to 2..3276 half-points, that is 1 to 1638 points.
            if (size >= 2) props.halfPoints = qBound(2, int(U16(b, at)), 3276);
            break;
        case 0x4A4F:
            // Not bounded here: charFormat checks the index against the font table before using
            // it.
            if (size >= 2) props.fontIndex = U16(b, at);
            break;
        case 0x6870:
            // COLORREF: red, green, blue, then 0xFF for "automatic".
            if (size >= 4) {
                haveCv = true;
                // A fourth byte of 0xFF means automatic colour, which clears any colour from the
                // style or an earlier sprm.
                if (U8(b, at + 3) == 0xFF)
                    props.color.reset();
                else
                    props.color = qRgb(U8(b, at), U8(b, at + 1), U8(b, at + 2));
            }
            break;
        default:
            break;
        }
    });
}

// Sprms apply in grpprl order, so a later one overrides an earlier one. Each pair of codes in a
// case writes the same field.
void ApplyParaSprms(ParaProps& props, const QByteArray& b, qsizetype begin, qsizetype end) {
    ForEachSprm(b, begin, end, [&](quint16 code, qsizetype at, int size) {
        if (size < 1) return;
        switch (code) {
        case 0x2403:
        case 0x2461:
            // The raw byte is kept; blockFormat treats anything outside 1..4 as left alignment.
            props.justification = U8(b, at);
            break;
        case 0x2407:
            props.pageBreakBefore = U8(b, at) != 0;
            break;
        case 0x2416:
            props.inTable = U8(b, at) != 0;
            break;
        case 0x2417:
            props.rowEnd = U8(b, at) != 0;
            break;
        case 0x840F:
        case 0x845E:
            if (size >= 2) props.leftTwips = S16(b, at);
            break;
        case 0x840E:
        case 0x845D:
            if (size >= 2) props.rightTwips = S16(b, at);
            break;
        case 0x8411:
        case 0x8460:
            if (size >= 2) props.firstLineTwips = S16(b, at);
            break;
        case 0xA413:
            // Spacing before and after is read unsigned, unlike the indents, which may be
            // negative.
            if (size >= 2) props.beforeTwips = U16(b, at);
            break;
        case 0xA414:
            if (size >= 2) props.afterTwips = U16(b, at);
            break;
        case 0xC60D:
            // The end passed is the operand's own end, so a malformed tab change cannot read into
            // the next sprm.
            ChangeTabStops(props.tabs, b, at, at + size);
            break;
        default:
            break;
        }
    });
}

// Layout: a 2-byte cbStshi, the STSHI of that size, then for each style a 2-byte cbStd followed by
// its STD. On damage the sheet built so far is returned, and any style not reached reads as the
// defaults.
StyleSheet StyleSheet::parse(const QByteArray& t, quint32 fc, quint32 lcb) {
    StyleSheet sheet;
    if (lcb < 2 || !RangeInside(t, fc, lcb)) return sheet;
    const qsizetype end = qsizetype(fc) + lcb;
    const qsizetype cbStshi = U16(t, fc);
    const qsizetype stshi = qsizetype(fc) + 2;
    // The STSHI must hold at least cstd and cbStdBase and must lie inside the range.
    if (cbStshi < 4 || stshi + cbStshi > end) return sheet;
    const int cstd = U16(t, stshi);
    const int cbStdBase = U16(t, stshi + 2);
    // The default font is taken only when the STSHI is long enough to hold the word at offset 12.
    if (cbStshi >= 14) sheet.defaultFont_ = U16(t, stshi + 12);  // rgftcStandardChpStsh[0]
    // A fixed STD part shorter than 10 bytes leaves the sheet without styles.
    if (cbStdBase < 10) return sheet;

    qsizetype p = stshi + cbStshi;
    // Stops after cstd styles, or earlier when no length word remains before the end.
    for (int istd = 0; istd < cstd && p + 2 <= end; ++istd) {
        const qsizetype cbStd = U16(t, p);
        p += 2;
        Raw raw;
        // A style that is empty, runs past the range, or is shorter than the fixed part is still
        // pushed as a default Raw, so each style's vector index stays equal to its istd.
        if (cbStd > 0 && p + cbStd <= end && cbStd >= cbStdBase) {
            const qsizetype stdEnd = p + cbStd;
            // The word at offset 2 packs the style kind in its low 4 bits and the base istd in the
            // high 12; 0x0FFF means no base.
            raw.stk = U16(t, p + 2) & 0x000F;
            raw.base = U16(t, p + 2) >> 4;
            const int cupx = U16(t, p + 4) & 0x000F;
            // Name: a character count, the UTF-16 characters and a terminating null.
            qsizetype q = p + cbStdBase;
            // Skips the name: count word, 2 bytes per character, and a 2-byte null. For "Normal"
            // that is 2 + 12 + 2 = 16 bytes.
            if (q + 2 <= stdEnd) q += 2 + 2 * qsizetype(U16(t, q)) + 2;
            auto readUpx = [&](QByteArray& out, int skip) {
                // Alignment is measured from the start of this STD (p), not from the start of the
                // table stream.
                if ((q - p) & 1) ++q;  // UPXs are 2-byte aligned within the style
                if (q + 2 > stdEnd) return;
                const qsizetype cb = U16(t, q);
                q += 2;
                // An oversized UPX moves q to the STD's end, so any UPX after it reads nothing.
                if (q + cb > stdEnd) {
                    q = stdEnd;
                    return;
                }
                // A paragraph UPX begins with a 2-byte istd, which skip = 2 drops so papx holds
                // only the grpprl.
                if (cb >= skip) out = t.mid(q + skip, cb - skip);
                q += cb;
            };
            // Paragraph styles (stk 1) carry a PAPX then a CHPX; character styles (stk 2) carry
            // only a CHPX; other kinds keep no exceptions.
            if (raw.stk == 1 && cupx >= 2) {
                readUpx(raw.papx, 2);
                readUpx(raw.chpx, 0);
            } else if (raw.stk == 2 && cupx >= 1) {
                readUpx(raw.chpx, 0);
            }
        }
        // Advancing by cbStd even for a rejected STD keeps the walk aligned on the next length
        // word.
        if (cbStd > 0) p += cbStd;
        sheet.styles_.push_back(std::move(raw));
    }
    sheet.resolved_.reserve(sheet.styles_.size());
    // Every style is resolved now, after styles_ is complete, so that charProps and paraProps are
    // plain look-ups.
    for (size_t i = 0; i < sheet.styles_.size(); ++i) sheet.resolved_.push_back(sheet.resolve(int(i), 0));
    return sheet;
}

// Resolves a style by applying its exceptions on top of its base, at most kMaxStyleDepth deep so that a
// loop of base styles ends.
StyleSheet::Resolved StyleSheet::resolve(int istd, int depth) const {
    // The default font is set before the base is applied, so a chain that sets no font keeps the
    // document default.
    Resolved r;
    r.chp.fontIndex = defaultFont_;
    if (istd < 0 || size_t(istd) >= styles_.size() || depth > kMaxStyleDepth) return r;
    const Raw& raw = styles_[size_t(istd)];
    // A style naming itself as its base is treated as having none. Longer loops such as 1→2→1 end
    // through the depth limit.
    if (raw.base != 0x0FFF && raw.base != istd) r = resolve(raw.base, depth + 1);
    // A copy of the base's character properties is what 0x80/0x81 toggles in this style resolve
    // against.
    const CharProps base = r.chp;
    ApplyCharSprms(r.chp, base, raw.chpx, 0, raw.chpx.size());
    ApplyParaSprms(r.pap, raw.papx, 0, raw.papx.size());
    return r;
}

// An unknown istd gets the same defaults resolve starts from, including the document's default
// font.
CharProps StyleSheet::charProps(int istd) const {
    if (istd >= 0 && size_t(istd) < resolved_.size()) return resolved_[size_t(istd)].chp;
    CharProps props;
    props.fontIndex = defaultFont_;
    return props;
}

ParaProps StyleSheet::paraProps(int istd) const {
    if (istd >= 0 && size_t(istd) < resolved_.size()) return resolved_[size_t(istd)].pap;
    return ParaProps();
}

// Layout: a count word and an extra-data word (4 bytes), then each FFN as a length byte cb and cb
// bytes. The name is UTF-16 from byte 39 of the FFN, ending at a null or at the FFN's end, which
// is clipped to the range.
QStringList ParseFontTable(const QByteArray& t, quint32 fc, quint32 lcb) {
    QStringList names;
    if (lcb < 4 || !RangeInside(t, fc, lcb)) return names;
    const qsizetype end = qsizetype(fc) + lcb;
    const int count = U16(t, fc);
    qsizetype p = qsizetype(fc) + 4;  // cData, cbExtra
    constexpr int kNameOffset = 39;     // after flags, weight, charset, alt index, PANOSE and signature
    // Stops at the end of the range even when count entries have not all been read, so the list
    // can hold fewer names than the header claims.
    for (int i = 0; i < count && p < end; ++i) {
        const qsizetype cb = U8(t, p);
        const qsizetype ffn = p + 1;
        const qsizetype ffnEnd = qMin(ffn + cb, end);
        QString name;
        for (qsizetype q = ffn + kNameOffset; q + 2 <= ffnEnd; q += 2) {
            const int c = U16(t, q);
            if (c == 0) break;
            name.append(QChar(c));
        }
        names << name;
        // The next entry starts cb bytes on, however much of the name was read.
        p = ffn + cb;
    }
    return names;
}

namespace {

// PlcBte layout: n+1 file offsets, then n 4-byte page numbers, so lcb = 8n + 4. For lcb 20, n = 2
// and the page numbers start at fc + 12.
std::optional<std::vector<FkpRun>> ReadRuns(const QByteArray& doc, const QByteArray& t, quint32 fc,
                                            quint32 lcb, bool paragraphs, QString* error) {
    std::vector<FkpRun> runs;
    // An absent bin table gives no runs rather than an error.
    if (lcb == 0) return runs;
    if (!RangeInside(t, fc, lcb) || lcb < 12 || (lcb - 4) % 8 != 0) {
        if (error) *error = QStringLiteral("property bin table out of range");
        return std::nullopt;
    }
    const qsizetype n = (lcb - 4) / 8;
    if (n > kMaxBinEntries) {
        if (error) *error = QStringLiteral("property bin table too large");
        return std::nullopt;
    }
    for (qsizetype i = 0; i < n; ++i) {
        // Only the low 22 bits hold the page number.
        const quint32 pn = U32(t, fc + 4 * (n + 1) + 4 * i) & 0x003FFFFF;
        const qint64 page = qint64(pn) * kPageSize;
        if (page + kPageSize > doc.size()) {
            if (error) *error = QStringLiteral("property page out of range");
            return std::nullopt;
        }
        // The count sits in the page's last byte. The page's rgfc array of count+1 offsets starts
        // at byte 0.
        const int count = U8(doc, page + kPageSize - 1);
        // CHPX pages store a 1-byte offset per run; PAPX pages store 13 bytes (an offset byte,
        // then 12 more).
        const int entrySize = paragraphs ? 13 : 1;
        // A page whose tables would pass byte 511 is skipped whole. For paragraphs, count 29 needs
        // 4*30 + 13*29 = 497 bytes; count 30 needs 514.
        if (count == 0 || 4 * (count + 1) + entrySize * count > kPageSize - 1) continue;
        for (int k = 0; k < count; ++k) {
            FkpRun run;
            run.fcStart = U32(doc, page + 4 * k);
            run.fcEnd = U32(doc, page + 4 * (k + 1));
            // Empty or reversed runs are dropped.
            if (run.fcEnd <= run.fcStart) continue;
            // The stored offset is in 2-byte words: a byte of 0x40 points to page byte 128.
            const int offset = 2 * U8(doc, page + 4 * (count + 1) + entrySize * k);
            // Offset 0 means the run has no exception: it is kept with size 0, so only style
            // properties apply to it.
            if (offset != 0 && offset < kPageSize - 1) {
                const qint64 at = page + offset;
                const qint64 limit = page + kPageSize - 1;
                int cb = U8(doc, at);
                qint64 data = at + 1;
                if (paragraphs) {
                    // PapxInFkp: cb words less one byte, or 0 then a word count.
                    if (cb == 0) {
                        if (data >= limit) continue;
                        cb = 2 * U8(doc, data);
                        ++data;
                    } else {
                        cb = 2 * cb - 1;
                    }
                    // The PAPX must at least hold the istd and stay before the count byte.
                    if (cb < 2 || data + cb > limit) continue;
                    run.istd = quint16(U16(doc, data));
                    run.at = qint32(data + 2);
                    run.size = cb - 2;
                } else {
                    if (data + cb > limit) continue;
                    run.at = qint32(data);
                    run.size = cb;
                }
            }
            runs.push_back(run);
        }
    }
    // Pages need not come in text order, so runs are sorted. The sort is stable, so runs with
    // equal starts keep page order. FindRun's binary search relies on this order.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const FkpRun& a, const FkpRun& b) { return a.fcStart < b.fcStart; });
    return runs;
}

}  // namespace

std::optional<std::vector<FkpRun>> ReadChpxRuns(const QByteArray& document, const QByteArray& table, quint32 fc,
                                                quint32 lcb, QString* error) {
    return ReadRuns(document, table, fc, lcb, false, error);
}

std::optional<std::vector<FkpRun>> ReadPapxRuns(const QByteArray& document, const QByteArray& table, quint32 fc,
                                                quint32 lcb, QString* error) {
    return ReadRuns(document, table, fc, lcb, true, error);
}

// Tries the hinted run, then the one after it, and only then searches. With runs [0,10) and
// [10,25), hint 0 and fc 12, the second check matches and hint becomes 1. Returns nullptr when fc
// falls before the first run or in a gap.
const FkpRun* FindRun(const std::vector<FkpRun>& runs, quint32 fc, size_t& hint) {
    if (hint < runs.size() && runs[hint].fcStart <= fc && fc < runs[hint].fcEnd) return &runs[hint];
    if (hint + 1 < runs.size() && runs[hint + 1].fcStart <= fc && fc < runs[hint + 1].fcEnd) {
        ++hint;
        return &runs[hint];
    }
    // upper_bound finds the first run starting after fc; the run before it is the only candidate.
    auto it = std::upper_bound(runs.begin(), runs.end(), fc,
                               [](quint32 v, const FkpRun& r) { return v < r.fcStart; });
    if (it == runs.begin()) return nullptr;
    --it;
    if (fc >= it->fcEnd) return nullptr;
    hint = size_t(it - runs.begin());
    return &*it;
}

}  // namespace textread::word97
