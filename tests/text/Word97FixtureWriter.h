#pragma once
// Test-side writer of small Word 97 binary documents: a Compound File Binary container (version 3, 512-byte
// sectors, small streams in the mini stream) and, inside it, a WordDocument stream (FIB, text in a
// compressed and a Unicode piece, one CHPX page, one PAPX page) and a table stream (style sheet with
// "Normal" and a bold "Heading" based on it, font table, piece table, bin tables).
//
// The layout is reported back so that tests can damage a file at a known place (FAT entries, directory
// entries, FIB fields). Sizes and offsets are bytes.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace word97fixture {

// ---- Compound file ----

struct Stream {
    QString name;
    QByteArray data;
};

struct CompoundLayout {
    QByteArray bytes;
    qint64 fatOffset = 0;              // file offset of the first FAT sector
    QMap<QString, qint64> entryOffset;  // file offset of each stream's directory entry
    QMap<QString, quint32> firstSector;  // first (mini) sector of each stream
    QMap<QString, bool> inMiniStream;
};

// Streams of 4096 bytes or more go to regular sectors, smaller ones to the mini stream.
CompoundLayout WriteCompoundFile(const std::vector<Stream>& streams);

// ---- Word document ----

struct Run {
    QString text;       // may hold Word's special characters (0x07, 0x0B, 0x0C, 0x13-0x15, ...)
    QByteArray chpx;    // character grpprl, empty for none
};

struct Paragraph {
    std::vector<Run> runs;
    QByteArray papx;     // paragraph grpprl (after the istd)
    quint16 istd = 0;    // 0 Normal, 1 Heading
    char16_t mark = 0x0D;  // 0x07 for table cell and row ends
};

struct Document {
    std::vector<Paragraph> paragraphs;
    // The first compressedChars characters go into a compressed (Windows-1252) piece, the rest into a
    // UTF-16 piece; -1 puts everything into the compressed piece.
    int compressedChars = -1;
    QStringList fonts{QStringLiteral("Times New Roman"), QStringLiteral("Arial")};
    int normalHalfPoints = 24;  // the Normal style's size
    quint16 nFib = 0x00C1;
    bool encrypted = false;
    bool table1 = true;
    quint32 secondPieceFcOffset = 0;  // added to the second piece's file offset (to damage the piece table)
    QByteArray secondPieceModifier;   // a grpprl the piece table applies to the second piece (fast save)
};

struct WordStreams {
    QByteArray wordDocument;
    QByteArray table;
};

WordStreams WriteWordStreams(const Document& document);
CompoundLayout WriteWordFile(const Document& document);

// The sample kept as tests/data/text/word97-formatted-text-with-table.doc.
Document SampleDocument();

// grpprl helpers
QByteArray Sprm8(quint16 code, quint8 value);
QByteArray Sprm16(quint16 code, quint16 value);
QByteArray Sprm32(quint16 code, quint32 value);

// Offsets of FIB fields in the WordDocument stream written here.
constexpr int kFibFlagsOffset = 0x0A;
constexpr int kFibCcpTextOffset = 0x22 + 28 + 2 + 12;
constexpr int kFibPairsOffset = 0x9A;  // fcStshfOrig; pair i at kFibPairsOffset + 8 * i

}  // namespace word97fixture
