#pragma once
// A small read-only wrapper around libzip for the package-based document readers (DOCX, ODT).
//
// Ownership: a ZipArchive owns its libzip handle (and, when opened from memory, a copy of the bytes).
// Sizes are in bytes. Reading an entry is bounded twice: by the entry's declared uncompressed size (refused
// before any allocation when it exceeds the cap) and by the bytes actually produced while inflating, so an
// entry that lies about its size (a zip bomb) stops at the cap instead of filling memory.
// Threads: one archive is used by one thread at a time; separate archives are independent.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct zip;

namespace textread {

class ZipArchive {
public:
    // Default cap for a single entry: 256 MiB.
    static constexpr qint64 kDefaultEntryLimit = qint64(256) * 1024 * 1024;

    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Null (with a reason) when the file is missing, not a zip, or its central directory is damaged.
    static std::unique_ptr<ZipArchive> openFile(const QString& path, QString* error = nullptr);
    static std::unique_ptr<ZipArchive> openBytes(const QByteArray& bytes, QString* error = nullptr);

    bool contains(const QString& name) const;
    // The entry's bytes, or nullopt when it is missing, larger than maxBytes (declared or actual), or corrupt.
    std::optional<QByteArray> read(const QString& name, qint64 maxBytes = kDefaultEntryLimit,
                                   QString* error = nullptr) const;

private:
    ZipArchive() = default;
    zip* m_zip = nullptr;
    QByteArray m_bytes; // backing store when opened from memory
};

} // namespace textread
