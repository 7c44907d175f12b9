#pragma once
// Shared by the options, presets, preferences and fonts tests: a private configuration folder per test
// (where the window reads and writes its preference files), preset entries, an alert recorder, and a
// window built after the fixture files are in place.

#include "AlertControl.h"
#include "AppDelegate.h"
#include "PreferenceFiles.h"
#include "PropertyList.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// $XDG_CONFIG_HOME points at a folder that does not exist yet, inside a new temporary folder, for the
// lifetime of the object; the previous value comes back afterwards.
class ScopedConfigHome {
public:
    ScopedConfigHome() : had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), old_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", folder().toUtf8());
    }
    ~ScopedConfigHome() {
        if (had_)
            qputenv("XDG_CONFIG_HOME", old_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

    QString folder() const { return dir_.path() + QStringLiteral("/config"); }
    static QString generalPath() { return PreferenceFilePath(QLatin1String(kGeneralPrefFileFormat)); }
    static QString presetPath() { return PreferenceFilePath(QLatin1String(kPresetPrefFileFormat)); }

    void writeGeneral(const QVariantMap& prefs) const { write(generalPath(), prefs); }
    void writePresets(const QVariantMap& presets) const { write(presetPath(), presets); }
    static QVariantMap read(const QString& path) {
        const std::optional<QVariant> root = ReadPropertyListFile(path);
        return root ? root->toMap() : QVariantMap();
    }

private:
    void write(const QString& path, const QVariantMap& map) const {
        QDir().mkpath(folder());
        ASSERT_TRUE(WritePropertyListFile(path, map));
    }

    QTemporaryDir dir_;
    bool had_;
    QByteArray old_;
};

// One preset entry as the application writes it.
inline QVariantMap PresetEntry(const QString& unit, const QStringList& six, qint64 index) {
    QVariantMap entry{{QStringLiteral("InputType"), unit}, {QStringLiteral("PresetIndex"), index}};
    const char* keys[] = {"Width", "Height", "Left", "Top", "Right", "Bottom"};
    for (int i = 0; i < 6 && i < six.size(); ++i) entry.insert(QLatin1String(keys[i]), six.at(i));
    return entry;
}

// Records every alert and answers it with the next scripted answer (1 when the script has run out).
struct AlertRecorder {
    QList<AlertRequest> asked;
    QList<qint64> answers;
    ScopedAlertHook hook{[this](const AlertRequest& request) {
        asked.append(request);
        return answers.isEmpty() ? qint64(1) : answers.takeFirst();
    }};
};

// A window in a private configuration folder; files written before open() are what it starts with.
class OptionsWindowTest : public ::testing::Test {
protected:
    AppDelegate& open() {
        window = std::make_unique<AppDelegate>();
        return *window;
    }
    Ui::MainWindow* ui() const { return window->ui(); }
    // The six page fields' texts, width to bottom.
    QStringList pageTexts() const {
        return {ui()->widthEditFieldOutlet->text(), ui()->heightEditFieldOutlet->text(),
                ui()->leftEditFieldOutlet->text(),  ui()->topEditFieldOutlet->text(),
                ui()->rightEditFieldOutlet->text(), ui()->bottomEditFieldOutlet->text()};
    }
    QStringList popupTitles(int fromRow = 0) const {
        QStringList titles;
        for (int row = fromRow; row < ui()->PageSizePopupOutlet->count(); ++row)
            titles << ui()->PageSizePopupOutlet->itemText(row);
        return titles;
    }
    // Chooses a row as the user does: select it and send the popup's action.
    void choosePageSizeRow(int row) {
        ui()->PageSizePopupOutlet->setCurrentIndex(row);
        window->ChangePageSizePresetPopup();
    }
    void chooseUnit(int code) {
        ui()->inSizeTypePopupOutlet->setCurrentIndex(ui()->inSizeTypePopupOutlet->findData(code));
        window->ChangeSizeInTypePopup();
    }

    ScopedConfigHome config;
    std::unique_ptr<AppDelegate> window;
};
