#pragma once
// Property lists (XML and binary) read into and written from Qt values, over libplist.
//
// Mapping: dict <-> QVariantMap, array <-> QVariantList, string <-> QString, integer <-> qint64 (signed),
// real <-> double, bool <-> bool, data <-> QByteArray, date <-> QDateTime (UTC, 1933 to 2069; binary lists
// keep milliseconds, XML lists, and so everything written here, whole seconds only). A UID (keyed archives) reads as the dictionary {"CF$UID": number}. Writing also accepts
// the other integer types, float, QVariantHash and QStringList; it refuses anything else, unsigned numbers
// above 2^63-1, and strings or keys holding control characters other than tab and line breaks (XML cannot
// carry them). Nesting deeper than 256 levels is refused both ways.
// Reading accepts XML and binary lists; files larger than kMaxPropertyListFileSize are refused.
// Writing produces an XML property list, atomically (temporary file + rename) with the given permissions.

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QVariant>
#include <optional>

inline constexpr qint64 kMaxPropertyListFileSize = 16 * 1024 * 1024;

// The root value of a property list, or nullopt when the bytes are no property list.
std::optional<QVariant> ParsePropertyList(const QByteArray& bytes);
std::optional<QVariant> ReadPropertyListFile(const QString& path);

// XML bytes of a value; empty when the value holds a type that property lists cannot carry.
QByteArray SerializePropertyListXML(const QVariant& value);
// Writes the XML form of value to path atomically with the given permissions. False on failure (the old
// file, if any, is then left as it was).
bool WritePropertyListFile(const QString& path, const QVariant& value,
                           QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);

// The application's user-defaults store: a property list of key-value pairs in the user's configuration
// folder ($XDG_CONFIG_HOME, default ~/.config), "org.pagloom.Pagloom.plist". Every change is written through
// at once. Safe to call from any thread (calls are serialised). Setting an invalid QVariant removes the key;
// a value that a property list cannot carry is not stored. A store file that cannot be read counts as empty.
QVariant UserDefaultsValue(const QString& key);
void UserDefaultsSetValue(const QString& key, const QVariant& value);
void UserDefaultsRemoveValue(const QString& key);
