// The general preference file and the preset file: location, reading, writing, typed values, and the
// stored forms of the text font and colour.
#include "PreferenceFiles.h"

#include "PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// Files written here and their backups get read and write for the owner only.
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit to be entered, so the private folder mode adds ExeOwner.
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// DecodeTextFont rejects sizes above this and any size at or below zero.
constexpr double kMaxStoredPointSize = 10000;

// Creates the folder when missing; a folder created here is private to the user.
bool EnsureFolder(const QString& path) {
    QFileInfo info(path);
    if (info.isDir()) return true;
    // A file or other non-folder at this path makes the caller fail; nothing is removed.
    if (info.exists()) return false;
    // mkpath also creates missing parents, but only the final folder gets the owner-only mode
    // below.
    if (!QDir().mkpath(path)) return false;
    QFile::setPermissions(path, kOwnerOnlyFolder);
    return true;
}

// Keeps the bytes of a damaged file next to it under the first free backup name.
bool BackUpDamagedFile(const QString& path) {
    // Names are tried in order: "x.bak", then "x.bak.1" up to "x.bak.999". When all 1000 exist, no
    // backup is made and the write that asked for it is refused.
    QString backup = path + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(backup); ++n) {
        if (n > 999) return false;
        backup = path + QStringLiteral(".bak.") + QString::number(n);
    }
    if (!QFile::copy(path, backup)) return false;
    QFile::setPermissions(backup, kOwnerOnlyFile);
    return true;
}

// Any numeric QVariant becomes a double, with bools as 1 or 0. Strings and other types give
// nullopt, so a "1" stored as text is no number. 64-bit integers above 2^53 are rounded by the
// conversion.
std::optional<double> NumberOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool: return value.toBool() ? 1.0 : 0.0;
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Long: return static_cast<double>(value.toLongLong());
        case QMetaType::ULongLong:
        case QMetaType::UInt:
        case QMetaType::ULong: return static_cast<double>(value.toULongLong());
        case QMetaType::Double:
        case QMetaType::Float: return value.toDouble();
        default: return std::nullopt;
    }
}

// isDouble is true for every JSON number, integers included; non-finite values are rejected as
// well.
std::optional<double> JsonNumber(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// A parse error, or a top-level array instead of an object, gives nullopt.
std::optional<QJsonObject> JsonObject(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

}  // namespace

QString PreferenceFolderPath() {
    // The XDG base-directory rules ignore a relative $XDG_CONFIG_HOME.
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    // cleanPath removes doubled and trailing slashes, so "/x//cfg/" becomes "/x/cfg".
    if (folder.isEmpty() || QDir::isRelativePath(folder)) return QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(folder);
}

QString PreferenceFilePath(const QString& format) {
    // The format's %1 is filled with the bundle identifier; a format such as "%1.plist" names a
    // file directly in the preference folder.
    return PreferenceFolderPath() + QLatin1Char('/') + QString(format).arg(QLatin1String(kBundleIdentifier));
}

PreferenceFileState ReadPreferenceFile(const QString& format, QVariantMap* dictionary) {
    // The checks run in order: the folder cannot be made, the file is absent, the file is
    // unreadable or its root is no dictionary, and finally read. The dictionary is written only in
    // the Read case, and a null pointer lets callers ask for the state alone.
    if (!EnsureFolder(PreferenceFolderPath())) return PreferenceFileState::NoFolder;
    const QString path = PreferenceFilePath(format);
    if (!QFileInfo::exists(path)) return PreferenceFileState::Missing;
    const std::optional<QVariant> root = ReadPropertyListFile(path);
    if (!root || root->typeId() != QMetaType::QVariantMap) return PreferenceFileState::Malformed;
    if (dictionary != nullptr) *dictionary = root->toMap();
    return PreferenceFileState::Read;
}

bool ReadPreferencePlist(QVariantMap* dictionary, const QString& format) {
    // Every state other than Read becomes false, so a missing file and a damaged one look alike to
    // this caller.
    return ReadPreferenceFile(format, dictionary) == PreferenceFileState::Read;
}

bool WritePreferencePlist(const QVariantMap& dictionary, const QString& format) {
    if (!EnsureFolder(PreferenceFolderPath())) return false;
    const QString path = PreferenceFilePath(format);
    // An existing file that does not read as a dictionary is copied aside before being
    // overwritten. If no copy can be made, the write is refused, so the damaged bytes are kept. A
    // readable file is replaced without a backup.
    if (QFileInfo::exists(path)) {
        const std::optional<QVariant> root = ReadPropertyListFile(path);
        const bool readable = root && root->typeId() == QMetaType::QVariantMap;
        if (!readable && !BackUpDamagedFile(path)) return false;
    }
    return WritePropertyListFile(path, dictionary, kOwnerOnlyFile);
}

std::optional<bool> PrefBool(const QVariantMap& map, const QString& key) {
    const std::optional<double> number = NumberOf(map.value(key));
    if (!number || std::isnan(*number)) return std::nullopt;
    // Zero is false and any other number is true, including negative or fractional ones such as
    // 0.5. NaN and non-numbers give nullopt.
    return *number != 0;
}

std::optional<qint64> PrefInteger(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    // Integer types are returned exactly, avoiding the double conversion that would round values
    // above 2^53.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
        value.typeId() == QMetaType::Long)
        return value.toLongLong();
    const std::optional<double> number = NumberOf(value);
    if (!number || std::isnan(*number)) return std::nullopt;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    // Unsigned values of 2^63 or more saturate to the maximum. Other values truncate toward zero,
    // so -2.7 gives -2.
    if (*number >= limit) return std::numeric_limits<qint64>::max();
    if (*number <= -limit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(*number));
}

std::optional<qint32> PrefInt32(const QVariantMap& map, const QString& key) {
    const std::optional<qint64> value = PrefInteger(map, key);
    if (!value) return std::nullopt;
    // Out-of-range values clamp instead of wrapping: 3000000000 gives 2147483647.
    if (*value > std::numeric_limits<qint32>::max()) return std::numeric_limits<qint32>::max();
    if (*value < std::numeric_limits<qint32>::min()) return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(*value);
}

std::optional<double> PrefReal(const QVariantMap& map, const QString& key) {
    const std::optional<double> number = NumberOf(map.value(key));
    // Only NaN is rejected; infinities pass through.
    if (!number || std::isnan(*number)) return std::nullopt;
    return number;
}

std::optional<QString> PrefString(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    // Unlike the numeric readers, the string, data and dictionary readers accept only their exact
    // type. A number under a string key gives nullopt, and so does a missing key, because its
    // QVariant is invalid.
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> PrefData(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
    return value.toByteArray();
}

std::optional<QVariantMap> PrefDictionary(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return value.toMap();
}

// A font with no explicit style name stores the style that QFontInfo resolves, so decoding selects
// the same face. The output is compact JSON such as
// {"family":"Serif","style":"Bold","pointSize":12}.
QByteArray EncodeTextFont(const QFont& font) {
    QString style = font.styleName();
    if (style.isEmpty()) style = QFontInfo(font).styleName();
    QJsonObject object;
    object.insert(QStringLiteral("family"), font.family());
    object.insert(QStringLiteral("style"), style);
    object.insert(QStringLiteral("pointSize"), font.pointSizeF());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QFont> DecodeTextFont(const QByteArray& data) {
    const std::optional<QJsonObject> object = JsonObject(data);
    if (!object) return std::nullopt;
    const QJsonValue family = object->value(QLatin1String("family"));
    const QJsonValue style = object->value(QLatin1String("style"));
    const std::optional<double> size = JsonNumber(*object, "pointSize");
    // The family must be a non-empty string, the style absent or a string, and the size in (0,
    // 10000]; any other value rejects the whole font.
    if (!family.isString() || family.toString().isEmpty()) return std::nullopt;
    if (!style.isUndefined() && !style.isString()) return std::nullopt;
    if (!size || *size <= 0 || *size > kMaxStoredPointSize) return std::nullopt;
    QFont font(family.toString());
    // An empty or absent style leaves the family's default face.
    if (!style.toString().isEmpty()) font.setStyleName(style.toString());
    font.setPointSizeF(*size);
    return font;
}

QByteArray EncodeTextColor(const QColor& color) {
    // Converting to RGB first makes colours from other specs store as four fractions in 0..1.
    const QColor rgb = color.toRgb();
    QJsonObject object;
    object.insert(QStringLiteral("r"), rgb.redF());
    object.insert(QStringLiteral("g"), rgb.greenF());
    object.insert(QStringLiteral("b"), rgb.blueF());
    object.insert(QStringLiteral("a"), rgb.alphaF());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QColor> DecodeTextColor(const QByteArray& data) {
    const std::optional<QJsonObject> object = JsonObject(data);
    if (!object) return std::nullopt;
    // Alpha defaults to 1, fully opaque, when "a" is absent. r, g and b are required, and every
    // component present must be a number in 0..1. So {"r":1,"g":0,"b":0} decodes as opaque red,
    // while a component of 2 fails.
    double components[4] = {0, 0, 0, 1};
    const char* names[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
        const bool optional = i == 3;
        if (optional && !object->contains(QLatin1String(names[i]))) continue;
        const std::optional<double> value = JsonNumber(*object, names[i]);
        if (!value || *value < 0 || *value > 1) return std::nullopt;
        components[i] = *value;
    }
    return QColor::fromRgbF(static_cast<float>(components[0]), static_cast<float>(components[1]),
                            static_cast<float>(components[2]), static_cast<float>(components[3]));
}
