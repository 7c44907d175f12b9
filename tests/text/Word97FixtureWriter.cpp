/*
 * Builds small Word 97 binary documents for the reader tests. WriteWordStreams turns a Document
 * into the WordDocument and table streams, WriteCompoundFile packs named streams into a compound
 * file, and WriteWordFile runs one after the other. Text is stored as a Windows-1252 prefix of
 * compressedChars characters followed by UTF-16, and is described by a piece table, one
 * character-property page and one paragraph-property page. Runs with identical chpx bytes share
 * one property entry, and each Paragraph's istd and papx become one paragraph entry. The returned
 * CompoundLayout records where each stream and its directory entry sit in the file.
 */
#include "Word97FixtureWriter.h"

#include <QStringConverter>
#include <QtEndian>
#include <algorithm>
#include <cassert>

namespace word97fixture {

namespace {

// Chain-end, free and FAT-sector markers for the allocation tables; 512 and 64 are the regular and
// mini sector sizes used throughout.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr int kSector = 512;
constexpr int kMini = 64;

// Put16 and Put32 overwrite bytes in place with no bounds check, so the caller must have sized the
// array first; Put16 keeps only the low 16 bits. Add16 and Add32 grow the array and then write.
void Put16(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian<quint16>(quint16(v), b.data() + at);
}
void Put32(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian<quint32>(v, b.data() + at);
}
void Add16(QByteArray& b, quint32 v) {
    b.append(2, '\0');
    Put16(b, b.size() - 2, v);
}
void Add32(QByteArray& b, quint32 v) {
    b.append(4, '\0');
    Put32(b, b.size() - 4, v);
}
// Rounds up for positive b: Ceil(100, 64) is 2 and Ceil(0, 64) is 0, so an empty stream takes no
// mini sector.
int Ceil(qint64 a, qint64 b) {
    return int((a + b - 1) / b);
}
void PadTo(QByteArray& b, qsizetype size) {
    if (b.size() < size) b.append(size - b.size(), '\0');
}

// Directory order: shorter names first, then by upper-case name.
bool NameLess(const QString& a, const QString& b) {
    // Length is compared in UTF-16 units, so "1Table" (6) sorts before "WordDocument" (12).
    if (a.size() != b.size()) return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

}  // namespace

// Each sprm is its 16-bit code followed by a little-endian operand, which makes Sprm8 3 bytes,
// Sprm16 4 and Sprm32 6.
QByteArray Sprm8(quint16 code, quint8 value) {
    QByteArray b;
    Add16(b, code);
    b.append(char(value));
    return b;
}
QByteArray Sprm16(quint16 code, quint16 value) {
    QByteArray b;
    Add16(b, code);
    Add16(b, value);
    return b;
}
QByteArray Sprm32(quint16 code, quint32 value) {
    QByteArray b;
    Add16(b, code);
    Add32(b, value);
    return b;
}

CompoundLayout WriteCompoundFile(const std::vector<Stream>& input) {
    std::vector<Stream> streams = input;
    // Sorts a copy so that the right-sibling chain built later follows the directory order.
    std::sort(streams.begin(), streams.end(), [](const Stream& a, const Stream& b) { return NameLess(a.name, b.name); });

    int miniSectors = 0;
    int bigSectors = 0;
    for (const Stream& s : streams) {
        // Streams of 4096 bytes or more take regular sectors; smaller ones, including empty ones,
        // are counted in 64-byte mini sectors.
        if (s.data.size() >= 4096)
            bigSectors += Ceil(s.data.size(), kSector);
        else
            miniSectors += Ceil(s.data.size(), kMini);
    }
    // Example: 10 mini sectors hold 640 bytes, which needs 2 regular sectors of mini stream, and
    // their 40 bytes of mini FAT fit in 1 sector.
    const int miniStreamSectors = Ceil(qint64(miniSectors) * kMini, kSector);
    const int miniFatSectors = Ceil(qint64(miniSectors) * 4, kSector);
    // The root plus one 128-byte entry per stream: with two streams that is 384 bytes, so 1 sector
    // holding 4 entries.
    const int dirSectors = Ceil(qint64(streams.size() + 1) * 128, kSector);
    const int rest = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;
    // A FAT sector has 128 entries and must also cover the FAT sectors themselves. With rest =
    // 130, one sector gives 128 < 131, so two are used (256 >= 132), making the total 132.
    int fatSectors = 1;
    while (fatSectors * (kSector / 4) < fatSectors + rest) ++fatSectors;
    // The header lists at most 109 FAT sector numbers, and no further list is written.
    assert(fatSectors <= 109);
    const int total = fatSectors + rest;

    std::vector<quint32> fat(size_t(fatSectors) * (kSector / 4), kFree);
    std::vector<quint32> miniFat(size_t(miniFatSectors) * (kSector / 4), kFree);
    auto chain = [](std::vector<quint32>& table, int first, int count) {
        for (int i = 0; i < count; ++i) table[size_t(first + i)] = i + 1 < count ? quint32(first + i + 1) : kEndOfChain;
    };
    // Body sectors are laid out in this order: FAT, directory, mini FAT, mini stream, then the
    // large streams. The FAT's own sectors are marked kFatSect.
    for (int i = 0; i < fatSectors; ++i) fat[size_t(i)] = kFatSect;
    const int dirStart = fatSectors;
    chain(fat, dirStart, dirSectors);
    const int miniFatStart = dirStart + dirSectors;
    chain(fat, miniFatStart, miniFatSectors);
    const int miniStreamStart = miniFatStart + miniFatSectors;
    chain(fat, miniStreamStart, miniStreamSectors);

    CompoundLayout layout;
    // Sector numbers index the body. Once the 512-byte header is prepended, sector n starts at
    // file offset (n + 1) * 512.
    QByteArray body(qsizetype(total) * kSector, '\0');
    QByteArray miniStream(qsizetype(miniStreamSectors) * kSector, '\0');
    int nextBig = miniStreamStart + miniStreamSectors;
    int nextMini = 0;
    std::vector<quint32> starts;
    for (const Stream& s : streams) {
        // An empty stream gets no chain: its start is kEndOfChain and its size 0.
        if (s.data.isEmpty()) {
            starts.push_back(kEndOfChain);
            layout.inMiniStream[s.name] = false;
        } else if (s.data.size() >= 4096) {
            const int count = Ceil(s.data.size(), kSector);
            chain(fat, nextBig, count);
            memcpy(body.data() + qsizetype(nextBig) * kSector, s.data.constData(), size_t(s.data.size()));
            starts.push_back(quint32(nextBig));
            layout.inMiniStream[s.name] = false;
            nextBig += count;
        } else {
            const int count = Ceil(s.data.size(), kMini);
            chain(miniFat, nextMini, count);
            memcpy(miniStream.data() + qsizetype(nextMini) * kMini, s.data.constData(), size_t(s.data.size()));
            starts.push_back(quint32(nextMini));
            layout.inMiniStream[s.name] = true;
            nextMini += count;
        }
        layout.firstSector[s.name] = starts.back();
    }
    // The FAT occupies the first sectors of the body.
    for (size_t i = 0; i < fat.size() && i < size_t(fatSectors) * (kSector / 4); ++i)
        Put32(body, qsizetype(i) * 4, fat[i]);
    for (size_t i = 0; i < miniFat.size(); ++i) Put32(body, qsizetype(miniFatStart) * kSector + qsizetype(i) * 4, miniFat[i]);
    memcpy(body.data() + qsizetype(miniStreamStart) * kSector, miniStream.constData(), size_t(miniStream.size()));

    // Directory: the root, then the streams as a chain of right siblings in name order.
    auto entry = [&](int index, const QString& name, quint8 type, quint32 right, quint32 child, quint32 start,
                     quint32 size) {
        // Entry fields: UTF-16 name at 0, name byte length at 64, type at 66, left/right/child
        // links at 68/72/76, start sector at 116 and size at 120.
        const qsizetype at = qsizetype(dirStart) * kSector + qsizetype(index) * 128;
        for (int c = 0; c < name.size(); ++c) Put16(body, at + 2 * c, name[c].unicode());
        // The byte length counts the terminator, so "Root Entry" (10 characters) gives 22.
        Put16(body, at + 64, quint32(2 * (name.size() + 1)));
        body[at + 66] = char(type);
        body[at + 67] = 1;  // black
        Put32(body, at + 68, kFree);
        Put32(body, at + 72, right);
        Put32(body, at + 76, child);
        if (type == 5) {  // the Word document class
            static const char clsid[16] = {6, 9, 2, 0, 0, 0, 0, 0, '\xC0', 0, 0, 0, 0, 0, 0, 0x46};
            memcpy(body.data() + at + 80, clsid, 16);
        }
        Put32(body, at + 116, start);
        Put32(body, at + 120, size);
        return at;
    };
    const int entries = dirSectors * kSector / 128;
    // The root's child is entry 1, the first stream. Its start and size describe the mini stream,
    // which is miniSectors * 64 bytes.
    entry(0, QStringLiteral("Root Entry"), 5, kFree, streams.empty() ? kFree : 1,
          miniSectors ? quint32(miniStreamStart) : kEndOfChain, quint32(miniSectors * kMini));
    for (size_t i = 0; i < streams.size(); ++i) {
        // Entry i + 1 points right to entry i + 2, and the last one points to kFree, so the
        // streams form one chain in sorted order.
        const quint32 right = i + 1 < streams.size() ? quint32(i + 2) : kFree;
        const qint64 at = entry(int(i + 1), streams[i].name, 2, right, kFree, starts[i], quint32(streams[i].data.size()));
        // The header length is added so the offset is into the whole file rather than the body.
        layout.entryOffset[streams[i].name] = kSector + at;
    }
    // Unused entries in the last directory sector get kFree in all three link fields and zeros
    // elsewhere.
    for (int i = int(streams.size()) + 1; i < entries; ++i) {
        const qsizetype at = qsizetype(dirStart) * kSector + qsizetype(i) * 128;
        Put32(body, at + 68, kFree);
        Put32(body, at + 72, kFree);
        Put32(body, at + 76, kFree);
    }

    QByteArray header(kSector, '\0');
    const char signature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    memcpy(header.data(), signature, 8);
    Put16(header, 0x18, 0x3E);
    Put16(header, 0x1A, 3);
    Put16(header, 0x1C, 0xFFFE);
    Put16(header, 0x1E, 9);
    Put16(header, 0x20, 6);
    Put32(header, 0x2C, quint32(fatSectors));
    Put32(header, 0x30, quint32(dirStart));
    // Matches the 4096-byte cutoff used above to choose between regular and mini sectors.
    Put32(header, 0x38, 4096);
    Put32(header, 0x3C, miniFatSectors ? quint32(miniFatStart) : kEndOfChain);
    Put32(header, 0x40, quint32(miniFatSectors));
    Put32(header, 0x44, kEndOfChain);
    // FAT sectors are numbered 0 to fatSectors - 1, and the remaining slots are kFree.
    for (int i = 0; i < 109; ++i) Put32(header, 0x4C + 4 * i, i < fatSectors ? quint32(i) : kFree);

    layout.bytes = header + body;
    layout.fatOffset = kSector;
    return layout;
}

namespace {

// One character of the text, with the index of its run's grpprl (or -1) and the index of its
// paragraph.
struct CharInfo {
    char16_t c;
    int chpx;  // index into the grpprl list, -1 none
    int para;
};

// A byte range [start, end) in WordDocument with a grpprl or paragraph index; -1 means no
// properties.
struct Entry {
    quint32 start, end;
    int key;
};

// Groups characters with the same key and contiguous offsets; gaps between pieces get key -1.
std::vector<Entry> Group(const std::vector<quint32>& fcs, const std::vector<quint32>& sizes, const std::vector<int>& keys) {
    std::vector<Entry> out;
    for (size_t i = 0; i < fcs.size(); ++i) {
        // A hole between consecutive characters becomes a key -1 range. With 99 one-byte
        // characters from 1024, the next character is at 1124, which leaves {1123, 1124, -1}.
        if (!out.empty() && out.back().end != fcs[i]) out.push_back({out.back().end, fcs[i], -1});
        if (!out.empty() && out.back().key == keys[i] && out.back().end == fcs[i])
            out.back().end += sizes[i];
        else
            out.push_back({fcs[i], fcs[i] + sizes[i], keys[i]});
    }
    return out;
}

// Builds one character-property page: n + 1 range bounds from offset 0, then one byte per run.
// Each grpprl is packed downward from the end with a length byte in front, and the run's byte is
// the grpprl's offset divided by 2. The last byte holds n.
QByteArray ChpxPage(const std::vector<Entry>& runs, const std::vector<QByteArray>& grpprls) {
    QByteArray page(kSector, '\0');
    const int n = int(runs.size());
    for (int k = 0; k < n; ++k) Put32(page, 4 * k, runs[size_t(k)].start);
    Put32(page, 4 * n, runs.back().end);
    int pos = kSector - 1;
    std::vector<int> offsets(grpprls.size(), 0);
    for (size_t g = 0; g < grpprls.size(); ++g) {
        // Each grpprl starts on an even offset so that half the offset fits the run's byte.
        pos -= 1 + int(grpprls[g].size());
        pos &= ~1;
        page[pos] = char(grpprls[g].size());
        memcpy(page.data() + pos + 1, grpprls[g].constData(), size_t(grpprls[g].size()));
        offsets[g] = pos / 2;
    }
    // The packed grpprls must not reach down into the bounds and offset bytes.
    assert(pos > 4 * (n + 1) + n);
    // A run with key -1 gets offset 0, meaning no properties.
    for (int k = 0; k < n; ++k) page[4 * (n + 1) + k] = char(runs[size_t(k)].key >= 0 ? offsets[size_t(runs[size_t(k)].key)] : 0);
    page[kSector - 1] = char(n);
    return page;
}

// Builds the paragraph-property page in the same way, but with 13 bytes per run after the bounds.
// Only the first byte is set, to half the offset of that paragraph's istd followed by its papx.
QByteArray PapxPage(const std::vector<Entry>& runs, const std::vector<Paragraph>& paragraphs) {
    QByteArray page(kSector, '\0');
    const int n = int(runs.size());
    for (int k = 0; k < n; ++k) Put32(page, 4 * k, runs[size_t(k)].start);
    Put32(page, 4 * n, runs.back().end);
    int pos = kSector - 1;
    std::vector<int> offsets(paragraphs.size(), 0);
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        QByteArray grpprl;
        Add16(grpprl, paragraphs[p].istd);
        grpprl += paragraphs[p].papx;
        QByteArray papx;
        // An odd grpprl size is stored as one byte of (size + 1) / 2: istd plus a Sprm8 is 5
        // bytes, giving 3. An even size is stored as a zero byte followed by size / 2.
        if (grpprl.size() % 2) {
            papx.append(char((grpprl.size() + 1) / 2));
        } else {
            papx.append('\0');
            papx.append(char(grpprl.size() / 2));
        }
        papx += grpprl;
        pos -= int(papx.size());
        pos &= ~1;
        memcpy(page.data() + pos, papx.constData(), size_t(papx.size()));
        offsets[p] = pos / 2;
    }
    assert(pos > 4 * (n + 1) + 13 * n);
    for (int k = 0; k < n; ++k)
        page[4 * (n + 1) + 13 * k] = char(runs[size_t(k)].key >= 0 ? offsets[size_t(runs[size_t(k)].key)] : 0);
    page[kSector - 1] = char(n);
    return page;
}

// Characters in the table become their single-byte codes. Every other character must be below
// 0x100 (checked by assert only) and is written as that byte.
QByteArray Encode1252(const QString& text) {
    static const QMap<char16_t, char> special{
        {0x201A, '\x82'}, {0x0192, '\x83'}, {0x201E, '\x84'}, {0x2026, '\x85'}, {0x2020, '\x86'}, {0x2021, '\x87'},
        {0x02C6, '\x88'}, {0x2030, '\x89'}, {0x0160, '\x8A'}, {0x2039, '\x8B'}, {0x0152, '\x8C'}, {0x2018, '\x91'},
        {0x2019, '\x92'}, {0x201C, '\x93'}, {0x201D, '\x94'}, {0x2022, '\x95'}, {0x2013, '\x96'}, {0x2014, '\x97'},
        {0x02DC, '\x98'}, {0x2122, '\x99'}, {0x0161, '\x9A'}, {0x203A, '\x9B'}, {0x0153, '\x9C'}, {0x0178, '\x9F'}};
    QByteArray out;
    for (QChar c : text) {
        if (special.contains(c.unicode()))
            out.append(special[c.unicode()]);
        else {
            assert(c.unicode() < 0x100);
            out.append(char(c.unicode()));
        }
    }
    return out;
}

// Builds one length-prefixed style entry: fixed fields, the UTF-16 name with a terminator, then
// property blocks.
QByteArray Style(int stk, int base, const QString& name, const QByteArray& papx, const QByteArray& chpx) {
    QByteArray s;
    Add16(s, 0);                                  // sti and flags
    Add16(s, quint32(stk | (base << 4)));         // stk, istdBase
    Add16(s, quint32((stk == 1 ? 2 : 1)));        // cupx, istdNext 0
    Add16(s, 0);                                  // bchUpe (filled below)
    Add16(s, 0);                                  // grfstd
    Add16(s, quint32(name.size()));
    for (QChar c : name) Add16(s, c.unicode());
    Add16(s, 0);
    // Each block is a 16-bit length followed by its data, padded to an even size.
    auto upx = [&](const QByteArray& data) {
        Add16(s, quint32(data.size()));
        s += data;
        if (s.size() % 2) s.append('\0');
    };
    // A style with stk 1 carries a paragraph block, led by an istd, before its character block;
    // any other style carries only the character block.
    if (stk == 1) {
        QByteArray p;
        Add16(p, 0);  // istd (ignored)
        upx(p + papx);
    }
    upx(chpx);
    // Offset 6 receives the full size of the entry once all blocks are appended.
    Put16(s, 6, quint32(s.size()));
    QByteArray out;
    Add16(out, quint32(s.size()));
    return out + s;
}

}  // namespace

// Characters are gathered paragraph by paragraph, each paragraph ending with its mark. The text,
// the two property pages, the table stream and the FIB are then written, and the FIB is filled
// last because it points into everything else.
WordStreams WriteWordStreams(const Document& doc) {
    std::vector<QByteArray> grpprls;
    std::vector<CharInfo> chars;
    for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
        for (const Run& run : doc.paragraphs[p].runs) {
            int key = -1;
            if (!run.chpx.isEmpty()) {
                // Identical chpx bytes share one index: cellB2's bold is the same Sprm8(0x0835, 1)
                // as the styled paragraph's bold.
                auto it = std::find(grpprls.begin(), grpprls.end(), run.chpx);
                key = int(it - grpprls.begin());
                if (it == grpprls.end()) grpprls.push_back(run.chpx);
            }
            for (QChar c : run.text) chars.push_back({c.unicode(), key, int(p)});
        }
        chars.push_back({doc.paragraphs[p].mark, -1, int(p)});
    }
    const int total = int(chars.size());
    // A negative compressedChars stores every character as one byte; a larger value is capped at
    // the character count.
    const int compressed = doc.compressedChars < 0 ? total : qMin(doc.compressedChars, total);

    QString text;
    for (const CharInfo& c : chars) text.append(QChar(c.c));
    const QByteArray first = Encode1252(text.left(compressed));
    const QString second = text.mid(compressed);

    // The first 1024 bytes are left for the FIB, and the text starts right after it at fc1.
    QByteArray wd(1024, '\0');
    const quint32 fc1 = 1024;
    wd += first;
    // The UTF-16 part must start on an even offset. For SampleDocument, 99 one-byte characters end
    // at 1123, so fc2 is 1124.
    if (wd.size() % 2) wd.append('\0');
    const quint32 fc2 = quint32(wd.size());
    for (QChar c : second) Add16(wd, c.unicode());
    const quint32 textEnd = quint32(wd.size());
    // Padding to a whole sector lets each property page start on a page boundary, so size / 512 is
    // its page number exactly.
    PadTo(wd, (wd.size() + kSector - 1) / kSector * kSector);

    std::vector<quint32> fcs, sizes;
    std::vector<int> chpxKeys, paraKeys;
    for (int i = 0; i < total; ++i) {
        // Character i sits at fc1 + i in the one-byte part and at fc2 + 2 * (i - compressed) in
        // the UTF-16 part.
        fcs.push_back(i < compressed ? fc1 + quint32(i) : fc2 + 2 * quint32(i - compressed));
        sizes.push_back(i < compressed ? 1 : 2);
        chpxKeys.push_back(chars[size_t(i)].chpx);
        paraKeys.push_back(chars[size_t(i)].para);
    }
    const quint32 pnChpx = quint32(wd.size() / kSector);
    wd += ChpxPage(Group(fcs, sizes, chpxKeys), grpprls);
    const quint32 pnPapx = quint32(wd.size() / kSector);
    wd += PapxPage(Group(fcs, sizes, paraKeys), doc.paragraphs);
    PadTo(wd, 4608);  // keeps the stream out of the mini stream, as Word's always is

    // Table stream: style sheet, fonts, piece table, bin tables.
    QByteArray t;
    // The style sheet starts at offset 0 of the table stream and holds two styles.
    const quint32 fcStsh = 0;
    Add16(t, 18);  // cbStshi
    Add16(t, 2);   // cstd
    Add16(t, 10);  // cbSTDBaseInFile
    Add16(t, 1);   // fStdStylenamesWritten
    Add16(t, 2);   // stiMaxWhenSaved
    Add16(t, 0);   // istdMaxFixedWhenSaved
    Add16(t, 0);   // nVerBuiltInNamesWhenSaved
    Add16(t, 0);   // default fonts: ASCII, East Asian, other
    Add16(t, 0);
    Add16(t, 0);
    // Normal's base is 0x0FFF, while Heading's base is 0, the index of Normal, which is written
    // first. Normal's character block uses sprm 0x4A43 with doc.normalHalfPoints.
    t += Style(1, 0x0FFF, QStringLiteral("Normal"), QByteArray(), Sprm16(0x4A43, quint16(doc.normalHalfPoints)));
    t += Style(1, 0, QStringLiteral("Heading"), Sprm16(0xA413, 240), Sprm8(0x0835, 1));
    const quint32 lcbStsh = quint32(t.size()) - fcStsh;

    const quint32 fcFfn = quint32(t.size());
    // The font count and a zero word come first. Each font is a length byte followed by 39 fixed
    // bytes and its UTF-16 name with a terminator.
    Add16(t, quint32(doc.fonts.size()));
    Add16(t, 0);
    for (const QString& name : doc.fonts) {
        QByteArray ffn(39, '\0');
        ffn[0] = char(0x26);  // TrueType, variable pitch, roman
        Put16(ffn, 1, 400);
        for (QChar c : name) Add16(ffn, c.unicode());
        Add16(ffn, 0);
        t.append(char(ffn.size()));
        t += ffn;
    }
    const quint32 lcbFfn = quint32(t.size()) - fcFfn;

    const quint32 fcClx = quint32(t.size());
    // Character positions 0, compressed and total bound at most two pieces; a part with no
    // characters gets no piece.
    std::vector<quint32> cps{0};
    std::vector<quint32> pieceFcs;
    if (compressed > 0) {
        cps.push_back(quint32(compressed));
        // The one-byte piece stores twice its byte offset with bit 0x40000000 set.
        pieceFcs.push_back((fc1 * 2) | 0x40000000);
    }
    if (compressed < total) {
        cps.push_back(quint32(total));
        // secondPieceFcOffset is added only when a one-byte piece comes first.
        pieceFcs.push_back(fc2 + (pieceFcs.empty() ? 0 : doc.secondPieceFcOffset));
    }
    // An optional type-1 block carrying secondPieceModifier goes before the type-2 piece table.
    if (!doc.secondPieceModifier.isEmpty()) {
        t.append(char(1));
        Add16(t, quint32(doc.secondPieceModifier.size()));
        t += doc.secondPieceModifier;
    }
    t.append(char(2));
    Add32(t, quint32(cps.size() * 4 + pieceFcs.size() * 8));
    for (quint32 cp : cps) Add32(t, cp);
    for (size_t i = 0; i < pieceFcs.size(); ++i) {
        Add16(t, 0);
        Add32(t, pieceFcs[i]);
        // Each piece descriptor is a zero word, the fc and a 16-bit field. That field is 1 for the
        // piece at index 1 when a modifier was written, and 0 otherwise.
        Add16(t, i == 1 && !doc.secondPieceModifier.isEmpty() ? 1 : 0);  // fComplex, grpprl 0
    }
    const quint32 lcbClx = quint32(t.size()) - fcClx;

    // One bin-table entry covers the whole text, fc1 to textEnd, and points to the single page;
    // its 12 bytes are the lcb recorded below.
    auto bin = [&](quint32 pn) {
        Add32(t, fc1);
        Add32(t, textEnd);
        Add32(t, pn);
    };
    const quint32 fcBteChpx = quint32(t.size());
    bin(pnChpx);
    const quint32 fcBtePapx = quint32(t.size());
    bin(pnPapx);

    // FIB.
    Put16(wd, 0x00, 0xA5EC);
    Put16(wd, 0x02, doc.nFib);
    Put16(wd, 0x06, 0x0409);
    // Bit 0x0200 marks the 1Table stream and 0x0100 the encrypted flag; 0x1000 is always set.
    Put16(wd, 0x0A, (doc.table1 ? 0x0200 : 0) | (doc.encrypted ? 0x0100 : 0) | 0x1000);
    Put16(wd, 0x0C, 0x00BF);
    Put16(wd, 0x20, 14);  // csw
    Put16(wd, 0x3E, 22);  // cslw
    // Records the stream's final size, which includes the earlier padding to 4608 bytes.
    Put32(wd, 0x40, quint32(wd.size()));
    Put32(wd, kFibCcpTextOffset, quint32(total));
    Put16(wd, 0x98, 0x5D);  // cbRgFcLcb
    auto pair = [&](int i, quint32 fc, quint32 lcb) {
        Put32(wd, kFibPairsOffset + 8 * i, fc);
        Put32(wd, kFibPairsOffset + 8 * i + 4, lcb);
    };
    pair(1, fcStsh, lcbStsh);
    pair(12, fcBteChpx, 12);
    pair(13, fcBtePapx, 12);
    pair(15, fcFfn, lcbFfn);
    pair(33, fcClx, lcbClx);
    return {wd, t};
}

// The table stream is named 1Table or 0Table to match doc.table1, the same choice that sets the
// FIB flag.
CompoundLayout WriteWordFile(const Document& document) {
    const WordStreams s = WriteWordStreams(document);
    return WriteCompoundFile({{QStringLiteral("WordDocument"), s.wordDocument},
                              {document.table1 ? QStringLiteral("1Table") : QStringLiteral("0Table"), s.table}});
}

// Paragraphs in order: title, styled runs, UTF-16 text, a run of control characters, a two-by-two
// set of cell paragraphs with row ends (mark 0x07), and a final paragraph with mark 0x0D.
Document SampleDocument() {
    const QByteArray bold = Sprm8(0x0835, 1);
    const QByteArray italic = Sprm8(0x0836, 1);
    Document d;
    Paragraph title;
    title.istd = 1;
    title.papx = Sprm8(0x2403, 1) + Sprm16(0x840F, 720);
    title.runs = {{QStringLiteral("Pagloom sample"), Sprm16(0x4A43, 36)}};
    Paragraph styled;
    styled.runs = {{QStringLiteral("Plain, "), {}},
                   {QStringLiteral("bold"), bold},
                   {QStringLiteral(", "), {}},
                   {QStringLiteral("italic"), italic},
                   {QStringLiteral(", "), {}},
                   {QStringLiteral("large"), Sprm16(0x4A43, 32)},
                   {QStringLiteral(", "), {}},
                   {QStringLiteral("red"), Sprm32(0x6870, 0x000000FF)},
                   {QStringLiteral(", "), {}},
                   {QStringLiteral("blue"), Sprm8(0x2A42, 2)},
                   {QStringLiteral(", "), {}},
                   {QStringLiteral("underlined"), Sprm8(0x2A3E, 1)},
                   {QStringLiteral(", "), {}},
                   {QStringLiteral("struck"), Sprm8(0x0837, 1)},
                   {QStringLiteral(" in "), {}},
                   {QStringLiteral("Arial"), Sprm16(0x4A4F, 1)},
                   {QStringLiteral(" \u201Cquoted\u201D \u2014 done\u2026"), {}}};
    Paragraph unicode;
    unicode.papx = Sprm8(0x2461, 2) + Sprm16(0x845D, 360) + Sprm16(0x8460, 0xFFFF - 359) +
                   Sprm16(0xA413, 120) + Sprm16(0xA414, 240);
    unicode.runs = {{QStringLiteral("\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u20AC "), bold + italic},
                    {QStringLiteral("Page \x13 PAGE \x14"), {}},
                    {QStringLiteral("7"), {}},
                    {QStringLiteral("\x15 of text"), {}}};
    Paragraph specials;
    specials.runs = {{QStringLiteral("one\x0Btwo\tthree co\x1Eop\x1F"
                                     "er\x01"
                                     "ate \x13 HYPERLINK \x13 X \x14y\x15 \x14link\x15"),
                      {}}};
    // The aggregate order here is runs, papx, istd, mark.
    Paragraph cellA{{{QStringLiteral("A1"), {}}}, Sprm8(0x2416, 1), 0, 0x07};
    Paragraph cellB{{{QStringLiteral("B1"), {}}}, Sprm8(0x2416, 1), 0, 0x07};
    Paragraph cellA2{{{QStringLiteral("A2"), {}}}, Sprm8(0x2416, 1), 0, 0x07};
    Paragraph cellB2{{{QStringLiteral("B2"), Sprm8(0x0835, 1)}}, Sprm8(0x2416, 1), 0, 0x07};
    Paragraph rowEnd{{}, Sprm8(0x2416, 1) + Sprm8(0x2417, 1), 0, 0x07};
    Paragraph afterBreak{{{QStringLiteral("\x0CSecond page"), {}}}, {}, 0, 0x0D};
    d.paragraphs = {title, styled, unicode, specials, cellA, cellB, rowEnd, cellA2, cellB2, rowEnd, afterBreak};
    // Title and the styled paragraph are Windows-1252; from the Greek text on, UTF-16.
    int chars = 0;
    // The title has 14 characters plus its mark, making 15, and the styled paragraph 83 plus its
    // mark, making 84, so 99 characters are one-byte. Its quotes, dash and ellipsis are all in
    // Encode1252's table.
    for (int p = 0; p < 2; ++p) {
        for (const Run& r : d.paragraphs[size_t(p)].runs) chars += int(r.text.size());
        ++chars;
    }
    d.compressedChars = chars;
    return d;
}

}  // namespace word97fixture
