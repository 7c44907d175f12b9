/*
 * Numbers each new entry from one atomic counter and turns entries into the maps the engine's
 * export takes, one map per entry in list order, leaving out every key whose value is unset.
 */
#include "SourceFileEntry.h"

#include <atomic>

namespace {
// Starts at 1, so an entry made by the constructor never has the member's default id 0.
std::atomic<quint64> g_nextEntryId{1};
}  // namespace

SourceFileEntry::SourceFileEntry() : entryId(g_nextEntryId.fetch_add(1, std::memory_order_relaxed)) {}

QVariantMap SourceFileEntry::toVariantMap() const {
    QVariantMap map;
    map.insert(SourceEntryKey::FileType, int(fileType));
    map.insert(SourceEntryKey::Kind, kind);
    map.insert(SourceEntryKey::FilePath, filePath);
    if (!icon.isNull()) map.insert(SourceEntryKey::Icon, icon);
    // Tests whether a value is present, not the value itself, so an angle of 0 is still written.
    if (angle) map.insert(SourceEntryKey::Angle, *angle);
    if (width) map.insert(SourceEntryKey::Width, *width);
    if (height) map.insert(SourceEntryKey::Height, *height);
    if (password) map.insert(SourceEntryKey::Password, *password);
    if (pageCount) map.insert(SourceEntryKey::PageCount, *pageCount);
    return map;
}

QList<QVariantMap> SourceEntryMaps(const QList<SourceFileEntry>& entries) {
    QList<QVariantMap> maps;
    maps.reserve(entries.size());
    for (const SourceFileEntry& entry : entries) maps.append(entry.toVariantMap());
    return maps;
}
