/*
 * Builds compound files with the fixture writer, reads them back through CompoundFile, then
 * damages chosen header, FAT and directory bytes and checks that opening or reading fails with an
 * error text. The offsets come from the layout the writer returns: fatOffset plus four bytes per
 * sector index reaches a FAT entry, and a directory entry's offset plus a field's place in the
 * 128-byte entry reaches that field. Every damage case starts from a fresh copy of the same
 * sample, so no case affects another.
 */
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

#include "CompoundFile.h"
#include "Word97FixtureWriter.h"

using textread::CompoundFile;
using word97fixture::CompoundLayout;
using word97fixture::WriteCompoundFile;

namespace {

// Deterministic bytes that differ by seed and by position; the i / 251 term shifts the value every
// 251 bytes, so the sequence does not simply repeat every 256. For seed 1, bytes 0 and 1 are 7 and
// 38.
QByteArray Pattern(int size, int seed) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = char((i * 31 + seed * 7 + i / 251) & 0xFF);
    return b;
}

// The sizes straddle the writer's 4096-byte threshold: Edge (4095) lands in the mini stream and
// Cutoff (4096) in regular sectors, while Empty checks a zero-length stream.
CompoundLayout SampleLayout() {
    return WriteCompoundFile({{QStringLiteral("Big"), Pattern(10000, 1)},
                              {QStringLiteral("Small"), Pattern(100, 2)},
                              {QStringLiteral("Edge"), Pattern(4095, 3)},
                              {QStringLiteral("Cutoff"), Pattern(4096, 4)},
                              {QStringLiteral("Empty"), QByteArray()}});
}

// Writes v little-endian at byte at; the caller keeps at + 4 within b.
void Put32(QByteArray& b, qint64 at, quint32 v) {
    qToLittleEndian<quint32>(v, b.data() + at);
}

}  // namespace

TEST(CompoundFile, ReadsRegularAndMiniStreamsByName) {
    const CompoundLayout layout = SampleLayout();
    ASSERT_TRUE(layout.inMiniStream["Small"]);
    ASSERT_FALSE(layout.inMiniStream["Cutoff"]);
    QString error;
    auto file = CompoundFile::open(layout.bytes, &error);
    ASSERT_TRUE(file) << error.toStdString();
    QStringList names = file->streamNames();
    names.sort();
    EXPECT_EQ(names, QStringList({"Big", "Cutoff", "Edge", "Empty", "Small"}));

    // The lowercase "small" and uppercase "CUTOFF" names expect stream look-up to ignore case.
    const struct {
        const char* name;
        int size;
        int seed;
    } cases[] = {{"Big", 10000, 1}, {"small", 100, 2}, {"Edge", 4095, 3}, {"CUTOFF", 4096, 4}, {"Empty", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = file->read(QString::fromLatin1(c.name), CompoundFile::kDefaultStreamLimit, &error);
        ASSERT_TRUE(data) << error.toStdString();
        EXPECT_EQ(*data, Pattern(c.size, c.seed));
    }
    EXPECT_FALSE(file->read(QStringLiteral("Missing")));
    // A limit of 9999, one byte below Big's 10000, must refuse the read rather than return part of
    // the stream.
    EXPECT_FALSE(file->read(QStringLiteral("Big"), 9999)) << "larger than the caller's cap";
}

// Each case damages the sample file; the stream named must then fail to read (or the file to open), cleanly.
TEST(CompoundFile, DamagedFilesFailCleanly) {
    const CompoundLayout base = SampleLayout();
    const qint64 fat = base.fatOffset;
    // Header offsets follow the compound file layout: 0x1E sector shift, 0x2C FAT sector count,
    // 0x30 first directory sector, 0x4C the header's first DIFAT slot, which names the first FAT
    // sector. In a directory entry, 116 is the start sector and 120 the stream size. 0xFFFFFFFE
    // ends a chain and 0xFFFFFFFD marks a FAT sector, so neither can start a stream.
    const struct {
        const char* what;
        const char* stream;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"not a compound file", "Big", [](QByteArray& b) { b[0] = 'X'; }},
        {"header only", "Big", [](QByteArray& b) { b.truncate(512); }},
        {"truncated inside a stream", "Cutoff", [](QByteArray& b) { b.truncate(b.size() - 1000); }},
        {"FAT sector count too large", "Big", [](QByteArray& b) { Put32(b, 0x2C, 0x7FFFFFFF); }},
        {"FAT sector index out of range", "Big", [](QByteArray& b) { Put32(b, 0x4C, 0x00FFFFFF); }},
        {"loop in a stream's chain", "Big",
         [&](QByteArray& b) {
             // The FAT entry of the sector after Big's first is pointed back at the first, so a
             // chain that runs on through consecutive sectors returns to where it began.
             const quint32 first = base.firstSector["Big"];
             Put32(b, fat + 4 * (first + 1), first);
         }},
        {"chain ends early", "Big",
         [&](QByteArray& b) { Put32(b, fat + 4 * base.firstSector["Big"], 0xFFFFFFFE); }},
        {"start sector out of range", "Big",
         [&](QByteArray& b) { Put32(b, base.entryOffset["Big"] + 116, 0x00FFFFFF); }},
        {"special value as start sector", "Cutoff",
         [&](QByteArray& b) { Put32(b, base.entryOffset["Cutoff"] + 116, 0xFFFFFFFD); }},
        {"mini sector out of range", "Small",
         [&](QByteArray& b) { Put32(b, base.entryOffset["Small"] + 116, 5000); }},
        {"huge declared size", "Big",
         [&](QByteArray& b) { Put32(b, base.entryOffset["Big"] + 120, 0xFFFFFFF0); }},
        {"loop in the directory chain", "Big",
         [&](QByteArray& b) {
             // The directory's first sector, read from the header, gets a FAT entry that points at
             // itself.
             const quint32 dir = qFromLittleEndian<quint32>(b.constData() + 0x30);
             Put32(b, fat + 4 * dir, dir);
         }},
        {"bad sector size", "Big", [](QByteArray& b) { b[0x1E] = 20; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = base.bytes;
        c.damage(bytes);
        QString error;
        auto file = CompoundFile::open(bytes, &error);
        // Some damage is caught by open and some only by read; either way an error text must be
        // set.
        if (!file) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_FALSE(file->read(QString::fromLatin1(c.stream), CompoundFile::kDefaultStreamLimit, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(CompoundFile, SiblingLoopsInTheDirectoryEnd) {
    CompoundLayout layout = SampleLayout();
    // Point the last stream's right sibling back at the first stream.
    qint64 last = 0;
    // The entry at the highest offset is the last one written; both its siblings, left at +68 and
    // right at +72, are set to entry 1.
    for (qint64 at : layout.entryOffset) last = qMax(last, at);
    Put32(layout.bytes, last + 72, 1);
    Put32(layout.bytes, last + 68, 1);
    auto file = CompoundFile::open(layout.bytes);
    ASSERT_TRUE(file);
    // Five names are still listed and a stream still reads, so the walk has to stop on a revisited
    // entry rather than loop or give up.
    EXPECT_EQ(file->streamNames().size(), 5);
    EXPECT_TRUE(file->read(QStringLiteral("Small")));
}

// A file large enough for several FAT sectors reads; claiming more FAT sectors than the header holds sends
// the reader into the DIFAT chain, where a loop must end it.
TEST(CompoundFile, LargeFilesAndDifatLoops) {
    // 130000 bytes need 254 sectors, more than the 128 entries one 512-byte FAT sector maps, so
    // the file needs more than one FAT sector.
    CompoundLayout layout = WriteCompoundFile({{QStringLiteral("Large"), Pattern(130000, 5)},
                                               {QStringLiteral("Small"), Pattern(300, 6)}});
    auto file = CompoundFile::open(layout.bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->read(QStringLiteral("Large")), Pattern(130000, 5));
    EXPECT_EQ(file->read(QStringLiteral("Small")), Pattern(300, 6));

    const quint32 k = layout.firstSector["Large"];
    // The header holds 109 FAT sector numbers, so a count of 240 sends the reader to DIFAT
    // sectors. Large's first sector k is named as the DIFAT sector; it sits at file offset (k + 1)
    // * 512 because the header fills the first 512 bytes, and its last four bytes, the next-DIFAT
    // pointer, are set to k itself.
    Put32(layout.bytes, 0x2C, 240);                   // FAT sectors: more than the header's 109
    Put32(layout.bytes, 0x44, k);                     // first DIFAT sector
    Put32(layout.bytes, 0x48, 2);                     // DIFAT sector count
    Put32(layout.bytes, (qint64(k) + 1) * 512 + 508, k);  // ... whose next pointer is itself
    QString error;
    EXPECT_FALSE(CompoundFile::open(layout.bytes, &error));
    EXPECT_FALSE(error.isEmpty());
}
