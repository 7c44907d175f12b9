#pragma once
// A bounds-checked reader of Compound File Binary files (the OLE2 container of Word 97-2004 documents).
//
// It reads the header, the FAT (through the DIFAT), the mini FAT and mini stream, and the directory, and
// answers the bytes of a stream stored directly under the root storage, found by name (case-insensitive, as
// the format compares names). Hostile input is expected: every sector index is checked against the file,
// every chain is followed at most once per sector (a loop or a chain shorter than the stream's size is an
// error), and a stream larger than the file (or than the cap) is refused before anything is allocated.
//
// Ownership: a CompoundFile keeps its own (implicitly shared) copy of the bytes. Sizes are in bytes.
// Threads: a CompoundFile is immutable after open and may be read from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <optional>

namespace textread {

class CompoundFile {
public:
    // Largest stream answered: 256 MiB.
    static constexpr qint64 kDefaultStreamLimit = qint64(256) * 1024 * 1024;

    // Null (with a reason) when the bytes are not a compound file or its header, FAT or directory is damaged.
    static std::unique_ptr<CompoundFile> open(const QByteArray& bytes, QString* error = nullptr);

    // True when the first bytes carry the compound file signature.
    static bool hasSignature(const QByteArray& bytes);

    // Names of the streams directly under the root storage.
    QStringList streamNames() const;
    bool contains(const QString& name) const;
    // The stream's bytes, or nullopt (with a reason) when it is missing, larger than maxBytes, or its sector
    // chain is broken (out of range, looping, or too short for its size).
    std::optional<QByteArray> read(const QString& name, qint64 maxBytes = kDefaultStreamLimit,
                                   QString* error = nullptr) const;

private:
    struct Entry {
        QString name;
        quint8 type = 0;  // 1 storage, 2 stream, 5 root
        quint32 left = 0, right = 0, child = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    CompoundFile() = default;
    bool load(QString* error);
    std::optional<QByteArray> readChain(quint32 start, quint64 size, bool mini, QString* error) const;
    const Entry* findRootChild(const QString& name) const;
    QVector<int> rootChildren() const;

    QByteArray bytes_;
    quint32 sectorShift_ = 9;
    quint32 miniShift_ = 6;
    quint32 miniCutoff_ = 4096;
    quint32 sectorCount_ = 0;  // whole or partial sectors present in the file after the header
    QVector<quint32> fat_;
    QVector<quint32> miniFat_;
    QByteArray miniStream_;
    QVector<Entry> entries_;
};

}  // namespace textread
