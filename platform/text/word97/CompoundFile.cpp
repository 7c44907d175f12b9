/*
 * Parses a compound file held in memory and reads its top-level streams by name. open copies the
 * bytes and runs load, which checks the header, builds the FAT from the header's sector list and
 * the DIFAT chain, reads the directory entries and, when present, the mini FAT and mini stream.
 * read then finds a stream among the root's children and follows its sector chain through
 * readChain. Small streams come from the mini stream, larger ones from file sectors. Each chain
 * walk records visited sectors, so a looping chain ends in an error.
 */
#include "CompoundFile.h"

#include <vector>

#include "ByteReading.h"

namespace textread {

namespace {

// Sector numbers above kMaxRegSect are markers, not sectors: kEndOfChain ends a chain and
// kFreeSect marks an unused FAT slot.
constexpr quint32 kMaxRegSect = 0xFFFFFFFA;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifatCount = 109;
constexpr int kEntrySize = 128;
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

// Returns false so load can return it directly; the optional-returning methods call it only to set
// the message.
bool Fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}

}  // namespace

bool CompoundFile::hasSignature(const QByteArray& bytes) {
    return bytes.size() >= 8 && memcmp(bytes.constData(), kSignature, 8) == 0;
}

std::unique_ptr<CompoundFile> CompoundFile::open(const QByteArray& bytes, QString* error) {
    std::unique_ptr<CompoundFile> file(new CompoundFile);
    file->bytes_ = bytes;
    if (!file->load(error)) return nullptr;
    return file;
}

bool CompoundFile::load(QString* error) {
    const QByteArray& b = bytes_;
    // The header fills the first 512 bytes, so anything shorter cannot be parsed.
    if (b.size() < 512 || !hasSignature(b)) return Fail(error, QStringLiteral("not a compound file"));
    if (U16(b, 0x1C) != 0xFFFE) return Fail(error, QStringLiteral("compound file: bad byte order mark"));
    const quint16 major = U16(b, 0x1A);
    sectorShift_ = U16(b, 0x1E);
    miniShift_ = U16(b, 0x20);
    // Only version 3 with 512-byte sectors and version 4 with 4096-byte sectors are accepted, and
    // mini sectors must be 64 bytes.
    if (!((major == 3 && sectorShift_ == 9) || (major == 4 && sectorShift_ == 12)))
        return Fail(error, QStringLiteral("compound file: unsupported version or sector size"));
    if (miniShift_ != 6) return Fail(error, QStringLiteral("compound file: unsupported mini sector size"));
    miniCutoff_ = U32(b, 0x38);
    if (miniCutoff_ != 4096) miniCutoff_ = 4096;  // the only value writers use; others are damage

    // Sector n starts at (n + 1) * sectorSize, after the header sector, and the count rounds up: a
    // 1500-byte file with 512-byte sectors has (1500 - 512 + 511) >> 9 = 2 sectors, the last one
    // partial.
    const qint64 sectorSize = qint64(1) << sectorShift_;
    if (b.size() <= sectorSize) return Fail(error, QStringLiteral("compound file: truncated"));
    sectorCount_ = quint32((b.size() - sectorSize + sectorSize - 1) >> sectorShift_);

    // FAT sector list: the first 109 from the header, the rest from the DIFAT chain.
    const quint32 fatSectorCount = U32(b, 0x2C);
    // Bounding the count by the file's sectors keeps a damaged header from demanding a huge
    // reservation.
    if (fatSectorCount == 0 || fatSectorCount > sectorCount_)
        return Fail(error, QStringLiteral("compound file: FAT size out of range"));
    std::vector<quint32> fatSectors;
    fatSectors.reserve(fatSectorCount);
    for (int i = 0; i < kHeaderDifatCount && fatSectors.size() < fatSectorCount; ++i)
        fatSectors.push_back(U32(b, 0x4C + 4 * i));
    quint32 difat = U32(b, 0x44);
    // Each DIFAT sector holds sectorSize / 4 - 1 FAT sector numbers, 127 for 512-byte sectors, and
    // ends with the number of the next DIFAT sector.
    const quint32 perDifat = quint32(sectorSize / 4 - 1);
    std::vector<bool> seenDifat(sectorCount_, false);
    while (fatSectors.size() < fatSectorCount) {
        if (difat >= sectorCount_ || seenDifat[difat])
            return Fail(error, QStringLiteral("compound file: broken DIFAT chain"));
        seenDifat[difat] = true;
        const qint64 at = (qint64(difat) + 1) << sectorShift_;
        if (at + sectorSize > b.size()) return Fail(error, QStringLiteral("compound file: truncated DIFAT"));
        for (quint32 i = 0; i < perDifat && fatSectors.size() < fatSectorCount; ++i)
            fatSectors.push_back(U32(b, at + 4 * i));
        difat = U32(b, at + 4 * perDifat);
    }

    const qint64 perFat = sectorSize / 4;
    fat_.reserve(qsizetype(fatSectorCount * perFat));
    for (quint32 s : fatSectors) {
        if (s >= sectorCount_) return Fail(error, QStringLiteral("compound file: FAT sector out of range"));
        const qint64 at = (qint64(s) + 1) << sectorShift_;
        // Entries past a truncated end are filled with kFreeSect, so the table keeps
        // fatSectorCount * perFat entries.
        for (qint64 i = 0; i < perFat; ++i)
            fat_.push_back(at + 4 * i + 4 <= b.size() ? U32(b, at + 4 * i) : kFreeSect);
    }

    // Directory: a chain of unknown length, 128-byte entries.
    QString reason;
    // The FAT must be complete before this, since the directory chain is followed through it to
    // its end.
    auto dir = readChain(U32(b, 0x30), 0, false, &reason);
    if (!dir) return Fail(error, QStringLiteral("compound file: directory: ") + reason);
    const qsizetype entryCount = dir->size() / kEntrySize;
    if (entryCount < 1) return Fail(error, QStringLiteral("compound file: empty directory"));
    entries_.reserve(entryCount);
    for (qsizetype i = 0; i < entryCount; ++i) {
        const qint64 at = i * kEntrySize;
        Entry e;
        const int nameBytes = U16(*dir, at + 64);
        // The length field counts bytes including the terminating null, so 12 bytes gives 5
        // characters; the bound keeps reads inside the 64-byte name field.
        const int chars = qBound(0, nameBytes / 2 - 1, 31);
        for (int c = 0; c < chars; ++c) e.name.append(QChar(U16(*dir, at + 2 * c)));
        e.type = quint8(dir->at(at + 66));
        e.left = U32(*dir, at + 68);
        e.right = U32(*dir, at + 72);
        e.child = U32(*dir, at + 76);
        e.start = U32(*dir, at + 116);
        e.size = major == 3 ? U32(*dir, at + 120) : U64(*dir, at + 120);
        entries_.push_back(e);
    }
    // Type 5 marks the root entry, whose start and size locate the mini stream.
    if (entries_[0].type != 5) return Fail(error, QStringLiteral("compound file: no root entry"));

    // Mini FAT and mini stream (the root entry's data), needed only for streams under the cutoff.
    const quint32 miniFatStart = U32(b, 0x3C);
    // When there is no mini FAT, miniFat_ and miniStream_ stay empty, and any later mini read
    // fails as out of range.
    if (miniFatStart != kEndOfChain && miniFatStart != kFreeSect && U32(b, 0x40) != 0) {
        auto mf = readChain(miniFatStart, 0, false, &reason);
        if (!mf) return Fail(error, QStringLiteral("compound file: mini FAT: ") + reason);
        miniFat_.reserve(mf->size() / 4);
        for (qsizetype i = 0; i + 4 <= mf->size(); i += 4) miniFat_.push_back(U32(*mf, i));
        if (entries_[0].size > quint64(b.size()))
            return Fail(error, QStringLiteral("compound file: mini stream larger than the file"));
        // The mini stream is read through the regular FAT (mini false), since it lives in ordinary
        // sectors.
        auto ms = readChain(entries_[0].start, entries_[0].size, false, &reason);
        if (!ms) return Fail(error, QStringLiteral("compound file: mini stream: ") + reason);
        miniStream_ = *ms;
    }
    return true;
}

// Follows a chain in the FAT (or mini FAT). size 0 means "to the end of the chain". Each sector is visited
// at most once, so a looping chain ends with an error instead of running forever.
std::optional<QByteArray> CompoundFile::readChain(quint32 start, quint64 size, bool mini, QString* error) const {
    const QVector<quint32>& table = mini ? miniFat_ : fat_;
    const quint32 shift = mini ? miniShift_ : sectorShift_;
    const qint64 unit = qint64(1) << shift;
    const QByteArray& source = mini ? miniStream_ : bytes_;
    // For mini chains the usable sectors are the mini stream's size in 64-byte units, rounded up.
    const quint32 available = mini ? quint32((miniStream_.size() + unit - 1) >> shift) : sectorCount_;
    const bool toEnd = size == 0;
    if (!toEnd && size > quint64(source.size())) {
        Fail(error, QStringLiteral("stream larger than its container"));
        return std::nullopt;
    }
    QByteArray out;
    if (!toEnd) out.reserve(qsizetype(size));
    std::vector<bool> seen(available, false);
    quint32 sector = start;
    quint64 remaining = size;
    while (toEnd || remaining > 0) {
        // Only a walk to the end stops here normally; with a known size, meeting kEndOfChain early
        // fails the range check below as a short chain.
        if (sector == kEndOfChain && toEnd) break;
        if (sector > kMaxRegSect || sector >= available || sector >= quint32(table.size())) {
            Fail(error, sector == kEndOfChain ? QStringLiteral("chain shorter than the stream")
                                              : QStringLiteral("sector index out of range"));
            return std::nullopt;
        }
        if (seen[sector]) {
            Fail(error, QStringLiteral("loop in sector chain"));
            return std::nullopt;
        }
        seen[sector] = true;
        // Mini sectors are offsets into the mini stream from zero; file sectors skip the header
        // sector.
        const qint64 at = mini ? (qint64(sector) << shift) : ((qint64(sector) + 1) << shift);
        const qint64 want = toEnd ? unit : qint64(qMin<quint64>(remaining, quint64(unit)));
        // A walk to the end may append a final sector cut short by the file's end, while a sized
        // read that comes up short fails; a 700-byte stream over 512-byte sectors takes 512 bytes,
        // then 188.
        const qint64 have = qMin<qint64>(want, source.size() - at);
        if (have < want && !toEnd) {
            Fail(error, QStringLiteral("truncated stream"));
            return std::nullopt;
        }
        if (have > 0) out.append(source.constData() + at, qsizetype(have));
        if (!toEnd) remaining -= quint64(want);
        sector = table[sector];
    }
    return out;
}

// Walks the root's directory tree from its child through each entry's left and right links with an
// explicit stack. seen skips cycles, so each entry index appears at most once, in walk order.
QVector<int> CompoundFile::rootChildren() const {
    QVector<int> out;
    std::vector<bool> seen(size_t(entries_.size()), false);
    std::vector<quint32> stack{entries_[0].child};
    while (!stack.empty()) {
        const quint32 i = stack.back();
        stack.pop_back();
        if (i == kNoStream || i >= quint32(entries_.size()) || seen[i]) continue;
        seen[i] = true;
        out.push_back(int(i));
        stack.push_back(entries_[i].left);
        stack.push_back(entries_[i].right);
    }
    return out;
}

const CompoundFile::Entry* CompoundFile::findRootChild(const QString& name) const {
    for (int i : rootChildren()) {
        const Entry& e = entries_[i];
        // Type 2 is a stream, so storages are skipped; names match case-insensitively and the
        // first match in walk order wins.
        if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0) return &e;
    }
    return nullptr;
}

QStringList CompoundFile::streamNames() const {
    QStringList names;
    for (int i : rootChildren())
        if (entries_[i].type == 2) names << entries_[i].name;
    return names;
}

bool CompoundFile::contains(const QString& name) const {
    return findRootChild(name) != nullptr;
}

std::optional<QByteArray> CompoundFile::read(const QString& name, qint64 maxBytes, QString* error) const {
    const Entry* e = findRootChild(name);
    if (!e) {
        Fail(error, QStringLiteral("no stream named %1").arg(name));
        return std::nullopt;
    }
    // A negative maxBytes counts as 0, so only empty streams pass.
    if (e->size > quint64(qMax<qint64>(0, maxBytes))) {
        Fail(error, QStringLiteral("stream %1 is too large").arg(name));
        return std::nullopt;
    }
    if (e->size == 0) return QByteArray();
    QString reason;
    // Streams smaller than the 4096-byte cutoff are read in 64-byte mini sectors from the mini
    // stream; streams at or above it come from file sectors.
    auto data = readChain(e->start, e->size, e->size < miniCutoff_, &reason);
    if (!data) Fail(error, QStringLiteral("stream %1: %2").arg(name, reason));
    return data;
}

}  // namespace textread
