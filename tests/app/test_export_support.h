#pragma once
// Shared pieces of the export, progress, help and rating tests: a recorder of the URLs the window asks the
// desktop to open, and a wait that serves events until a condition holds.

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <QFileDialog>
#include <QWidget>

#include <functional>

// While alive, records every URL of the given schemes that QDesktopServices::openUrl is asked to open
// (nothing is opened).
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList& schemes = {QStringLiteral("file"), QStringLiteral("https"),
                                                       QStringLiteral("http")})
        : m_schemes(schemes) {
        for (const QString& scheme : m_schemes) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override {
        for (const QString& scheme : m_schemes) QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }

private:
    QStringList m_schemes;
};

// Serves events until done() is true or the limit (a safety net against hangs, not a measured time)
// has passed; answers done().
inline bool ServeEventsUntil(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// The export panel the window has open (a save or folder panel), or null.
inline QFileDialog* OpenExportPanel(QWidget& window) {
    for (QFileDialog* panel : window.findChildren<QFileDialog*>(QStringLiteral("exportPanel")))
        if (panel->isVisible()) return panel;
    return nullptr;
}

// Answers the open export panel with a path (a file for the save panel, a folder for the folder panel), or
// cancels it when path is empty. Answers false when no panel is open.
inline bool AnswerExportPanel(QWidget& window, const QString& path) {
    QFileDialog* panel = OpenExportPanel(window);
    if (!panel) return false;
    if (path.isEmpty()) {
        panel->reject();
        return true;
    }
    if (panel->fileMode() == QFileDialog::Directory) panel->setDirectory(path);
    panel->selectFile(path);
    static_cast<QDialog*>(panel)->accept();  // QFileDialog::accept, through the public base
    return true;
}

// ---- a window ready to export ------------------------------------------------------------------------
#include "AlertControl.h"
#include "AppDelegate.h"
#include "ConversionOptions.h"
#include "SourceListModel.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

// A shown window with valid options (A4 in millimetres, 10 mm margins, nothing ticked), its own preference
// folder, and an alert hook that records every alert and answers it through `answer` (1 by default).
class ExportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        m_previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        window = std::make_unique<AppDelegate>();
        ui = window->ui();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->setUserNotificationFunction([this](const QString& title, const QString& text) {
            std::lock_guard lock(mutex);
            notifications << (title + QLatin1Char('|') + text);
        });
        SetValidOptions();
    }
    void TearDown() override {
        window->close();
        window.reset();
        qputenv("XDG_CONFIG_HOME", m_previousConfig);
    }

    void SetValidOptions() {
        ui->inSizeTypePopupOutlet->setCurrentIndex(2);
        window->ChangeSizeInTypePopup();
        ui->widthEditFieldOutlet->setText(QStringLiteral("210"));
        ui->heightEditFieldOutlet->setText(QStringLiteral("297"));
        for (QLineEdit* margin : {ui->leftEditFieldOutlet, ui->topEditFieldOutlet, ui->rightEditFieldOutlet,
                                  ui->bottomEditFieldOutlet})
            margin->setText(QStringLiteral("10"));
        Tick(ui->openPasswordCheckBox, false);
        Tick(ui->restrictPasswordCheckBox, false);
        Tick(ui->downsampleImageCheckBoxOutlet, false);
        ui->fontSizeComboBoxOutlet->setCurrentText(QStringLiteral("12"));
        ui->mergeFilesToSinglePDF->setChecked(false);
    }

    // Sets a check box as the user does, so the controls that depend on it follow.
    static void Tick(QAbstractButton* box, bool on) {
        if (box->isChecked() != on) box->click();
    }

    // Lists a file (it need not exist for a fake engine) as an entry of the given type.
    void AddEntry(const QString& path, quint32 fileType) {
        SourceFileEntry entry;
        entry.fileType = fileType;
        entry.filePath = QUrl::fromLocalFile(path);
        window->listModel()->insertEntry(window->listModel()->entries().size(), entry);
    }

    QString Path(const QString& name) const { return m_config.filePath(name); }
    QString Folder() const { return m_config.path(); }

    QList<AlertRequest> Alerts() {
        std::lock_guard lock(mutex);
        return alerts;
    }
    QStringList Notifications() {
        std::lock_guard lock(mutex);
        return notifications;
    }
    bool WaitForRunEnd() { return ServeEventsUntil([this] { return !window->isExportRunning(); }); }

    std::unique_ptr<AppDelegate> window;
    Ui::MainWindow* ui = nullptr;
    std::mutex mutex;
    QList<AlertRequest> alerts;  // guarded by mutex
    QStringList notifications;   // guarded by mutex
    // Answers each alert; called on the asking thread.
    std::function<qint64(const AlertRequest&)> answer = [](const AlertRequest&) { return qint64(1); };
    ScopedAlertHook hook{[this](const AlertRequest& request) {
        {
            std::lock_guard lock(mutex);
            alerts << request;
        }
        return answer(request);
    }};

private:
    QTemporaryDir m_config;
    QByteArray m_previousConfig;
};
