#pragma once
// SourceFileEntry: one listed source file, as a value.
//
// Every entry has its type, kind text and file URL; images and PDFs add an angle and (when known) a size in
// points; PDFs add the password that unlocked them and their page count. The icon is the file manager's
// icon for the file, set on the main thread (a pixmap may only be made there); it may stay null.
//
// Each entry made by the constructor gets a new id, unique for the life of the process; copies keep the id,
// so that a row can be found again by id after the list was rearranged (never compare entries by value).
// toVariantMap() gives the map with the keys below that the engine's export record takes and that the
// list model shows under Qt::UserRole.
//
// A plain value: copy it freely; a copy may be read on any thread.

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace SourceEntryKey {
inline const QString FileType = QStringLiteral("FileType");    // int, SourceFileType (1 image .. 4 HTML)
inline const QString Kind = QStringLiteral("Kind");            // QString, the kind text
inline const QString FilePath = QStringLiteral("FilePath");    // QUrl of the file
inline const QString Icon = QStringLiteral("Icon");            // QIcon
inline const QString Angle = QStringLiteral("Angle");          // int, degrees (-270 .. 270, steps of 90)
inline const QString Width = QStringLiteral("Width");          // float, points
inline const QString Height = QStringLiteral("Height");        // float, points
inline const QString Password = QStringLiteral("Password");    // QString, empty when none was needed
inline const QString PageCount = QStringLiteral("Page Count"); // int
}  // namespace SourceEntryKey

struct SourceFileEntry {
    // A new entry with a fresh id and no values.
    SourceFileEntry();

    quint64 entryId = 0;
    quint32 fileType = 0;  // kSourceFileType* of FileKinds.h
    QString kind;
    QUrl filePath;
    QIcon icon;            // null: no "Icon" key
    std::optional<int> angle;
    std::optional<float> width;
    std::optional<float> height;
    std::optional<QString> password;
    std::optional<int> pageCount;

    // The keys that have a value: always FileType, Kind and FilePath; Icon when not null; the others when set.
    QVariantMap toVariantMap() const;
};

// The maps of a list of entries, in list order: the engine's sourceURLs for an export.
QList<QVariantMap> SourceEntryMaps(const QList<SourceFileEntry>& entries);
