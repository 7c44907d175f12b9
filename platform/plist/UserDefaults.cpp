// The user-defaults store declared in PropertyList.h.
#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "PropertyList.h"

namespace {

std::mutex gDefaultsMutex;

QString DefaultsFilePath() {
    // The XDG base-directory rules ignore a relative $XDG_CONFIG_HOME.
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder)) folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/org.pagloom.Pagloom.plist");
}

// The file is read at every call, so changes made by another process are seen; a missing or unreadable
// file counts as an empty store.
QVariantMap ReadDefaults(const QString& path) {
    const std::optional<QVariant> root = ReadPropertyListFile(path);
    if (!root || root->typeId() != QMetaType::QVariantMap) return QVariantMap();
    return root->toMap();
}

void WriteDefaults(const QString& path, const QVariantMap& defaults) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    WritePropertyListFile(path, defaults, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

QVariant UserDefaultsValue(const QString& key) {
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    return ReadDefaults(DefaultsFilePath()).value(key);
}

void UserDefaultsSetValue(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        UserDefaultsRemoveValue(key);
        return;
    }
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    const QString path = DefaultsFilePath();
    QVariantMap defaults = ReadDefaults(path);
    defaults.insert(key, value);
    WriteDefaults(path, defaults);
}

void UserDefaultsRemoveValue(const QString& key) {
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    const QString path = DefaultsFilePath();
    QVariantMap defaults = ReadDefaults(path);
    if (defaults.remove(key) == 0) return;
    WriteDefaults(path, defaults);
}
