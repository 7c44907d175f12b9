#pragma once
// The application's two preference files: the general preference file (the state of the option controls
// between runs) and the preset file (the user's named page-size presets).
//
// Location: the folder $XDG_CONFIG_HOME (a relative or empty value means ~/.config), created with mode 0700
// when missing. Names: "<bundle id>-Pref.plist" and "<bundle id>-PresetPref.plist". Format: an XML property
// list whose root is a dictionary; reading also accepts binary property lists. Files are written atomically
// (a temporary file renamed over the old one) with mode 0600, because they hold the PDF passwords in plain
// text. Before a file that exists but cannot be read as a dictionary is replaced, its bytes are kept in a
// backup next to it ("<name>.bak", or "<name>.bak.<n>" when that exists), so a damaged file is never lost.
//
// Values: dictionaries read as QVariantMap; the typed readers below turn a stored value into the type a
// control needs and treat a value of another kind as missing (numbers accept integers, reals and booleans
// alike, as number objects do).
//
// Threads: the functions touch only the file system; the application calls them on the main thread. Neither
// file is locked: the last writer wins.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantMap>

#include <optional>

inline constexpr char kBundleIdentifier[] = "org.pagloom.Pagloom";
// File-name formats; %1 is the bundle identifier.
inline constexpr char kGeneralPrefFileFormat[] = "%1-Pref.plist";
inline constexpr char kPresetPrefFileFormat[] = "%1-PresetPref.plist";

// Keys of the general preference file.
namespace PrefKey {
inline const QString ColorSpaceModel = QStringLiteral("ColorSpaceModel");
inline const QString JPEGQuality = QStringLiteral("JPEGQuality");
inline const QString ImagePageSizeOption = QStringLiteral("ImagePageSizeOption");
inline const QString CenterAlignHorizontally = QStringLiteral("PageSetupCenterAlignHorizontally");
inline const QString CenterAlignVertically = QStringLiteral("PageSetupCenterAlignVertically");
inline const QString DownSampleState = QStringLiteral("DownSampleState");
inline const QString DownSampleValue = QStringLiteral("DownSampleValue");
inline const QString MergeFlag = QStringLiteral("MergeFlag");
// The general file's "PresetIndex" is the selected page-size popup row; a preset entry's "PresetIndex" is the
// preset's position among the presets (its popup row minus 17).
inline const QString PageSizeRow = QStringLiteral("PresetIndex");
inline const QString Orientation = QStringLiteral("PageSetupOrientationOption");
inline const QString TextFont = QStringLiteral("TextFont");
inline const QString TextFontColor = QStringLiteral("TextFontColor");
inline const QString OverrideRichText = QStringLiteral("OverrideRichText");
// The PDF write-option keys (the same names as PDFWriteOptions and the export's write options).
inline const QString Title = QStringLiteral("Title");
inline const QString Author = QStringLiteral("Author");
inline const QString Subject = QStringLiteral("Subject");
inline const QString Keywords = QStringLiteral("Keywords");
inline const QString UserPassword = QStringLiteral("UserPassword");
inline const QString OwnerPassword = QStringLiteral("OwnerPassword");
inline const QString AllowsPrinting = QStringLiteral("AllowsPrinting");
inline const QString AllowsCopying = QStringLiteral("AllowsCopying");
// The window's place and size (QWidget::saveGeometry) and the split between the list and the options
// (QSplitter::saveState), as data.
inline const QString WindowGeometry = QStringLiteral("WindowGeometry");
inline const QString SplitterState = QStringLiteral("SplitterState");
}  // namespace PrefKey

// Keys of one preset entry in the preset file.
namespace PresetKey {
inline const QString InputType = QStringLiteral("InputType");  // the unit's code name (PageSizes.h)
inline const QString Width = QStringLiteral("Width");
inline const QString Height = QStringLiteral("Height");
inline const QString Left = QStringLiteral("Left");
inline const QString Top = QStringLiteral("Top");
inline const QString Right = QStringLiteral("Right");
inline const QString Bottom = QStringLiteral("Bottom");
inline const QString PresetIndex = QStringLiteral("PresetIndex");
}  // namespace PresetKey

// The folder that holds both files (not created here).
QString PreferenceFolderPath();
// The path of the file named by a format ("%1-Pref.plist" or "%1-PresetPref.plist").
QString PreferenceFilePath(const QString& format);

enum class PreferenceFileState {
    Read,       // a dictionary was read
    Missing,    // no file
    Malformed,  // a file that is no property list, or whose root is no dictionary (or is too large)
    NoFolder,   // the folder is missing and could not be created
};

// Reads the file named by format. The folder is created when missing. On Read, *dictionary receives the
// root dictionary; otherwise it is left untouched.
PreferenceFileState ReadPreferenceFile(const QString& format, QVariantMap* dictionary);
// True when a dictionary was read into *dictionary (left untouched otherwise).
bool ReadPreferencePlist(QVariantMap* dictionary, const QString& format);
// Writes the dictionary to the file named by format (folder created when missing, backup of a malformed
// file kept first). True when the file was written; on failure the old file is left as it was.
bool WritePreferencePlist(const QVariantMap& dictionary, const QString& format);

// Typed readers: nullopt when the key is missing or holds a value of the wrong kind.
std::optional<bool> PrefBool(const QVariantMap& map, const QString& key);
// Integers: whole numbers as stored; reals truncated toward zero and saturated (NaN counts as missing).
std::optional<qint64> PrefInteger(const QVariantMap& map, const QString& key);
// The same, saturated to the 32-bit range.
std::optional<qint32> PrefInt32(const QVariantMap& map, const QString& key);
std::optional<double> PrefReal(const QVariantMap& map, const QString& key);
std::optional<QString> PrefString(const QVariantMap& map, const QString& key);
std::optional<QByteArray> PrefData(const QVariantMap& map, const QString& key);
std::optional<QVariantMap> PrefDictionary(const QVariantMap& map, const QString& key);

// The stored forms of the text font and colour: UTF-8 JSON objects inside a data value,
//     {"family": "DejaVu Sans Mono", "style": "Book", "pointSize": 12}
//     {"r": 0, "g": 0, "b": 0, "a": 1}      (sRGB components 0..1)
// Decoding answers nullopt for anything else (not JSON, a missing or empty family, a size that is not a
// finite number above 0 and at most 10000, components outside 0..1).
QByteArray EncodeTextFont(const QFont& font);
std::optional<QFont> DecodeTextFont(const QByteArray& data);
QByteArray EncodeTextColor(const QColor& color);
std::optional<QColor> DecodeTextColor(const QByteArray& data);
