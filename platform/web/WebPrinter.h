#pragma once
// The web module's printer (WebPrinterInterface.h says what it does): a QtWebEngine page with a private
// profile, a request policy (WebRequestPolicy.h) and the web archive scheme handler (WebArchiveHandler.h).
// Made by the module's entry point (WebLayerModule.cpp); the web tests use it directly.
//
// How printing is made safe: the print is requested only once the renderer has shown that it is responsive
// (a script logs a token to the console), because the web engine (Qt 6.4) aborts the process when a page is
// torn down, or its renderer ended, while a request to a renderer stuck in a script is still open. A renderer
// that hangs between that token and the print request cannot be helped: the print fails at its time limit
// and the page, with its profile, is left undeleted until the process ends.
//
// Threads: main thread only, as the interface says.

#include <QByteArray>
#include <QObject>
#include <QList>
#include <QPageLayout>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "WebPrinterInterface.h"

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineLoadingInfo;
class WebRequestPolicy;
class WebArchiveHandler;
struct WebArchive;

class WebPrinter : public QObject, public WebPrinterInterface {
public:
    explicit WebPrinter(QObject* parent = nullptr);
    ~WebPrinter() override;

    void setLoadCallback(LoadCallback settled) override { m_loadSettled = std::move(settled); }
    void setTimeLimits(int loadMilliseconds, int printMilliseconds) override;
    void loadURL(const QUrl& url) override;
    void loadHTML(const QByteArray& html, const QUrl& baseURL) override;
    void stopLoading() override;
    bool isLoading() const override { return m_loadPending; }
    void printToPDF(const QPageLayout& layout, PrintCallback done) override;

private:
    void beginLoad();
    void failSoon(const QString& message);
    void settleLoad(bool ok, const QString& message);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void loadLocalFile(const QString& path);
    void onConsoleMessage(const QString& message);
    void abandonPage();

    std::unique_ptr<WebRequestPolicy> m_policy;
    std::unique_ptr<WebArchiveHandler> m_archiveHandler;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    QList<QPointer<QWebEnginePage>> m_retiredPages;  // replaced pages awaiting deletion
    QList<QWebEnginePage*> m_abandonedPages;         // pages whose renderer hung on a print request
    LoadCallback m_loadSettled;
    QTimer m_loadTimer;
    bool m_loadPending = false;
    quint64 m_loadSerial = 0;
    int m_printTimeLimitMs = kDefaultWebPrintTimeLimitMs;
    quint64 m_probeSerial = 0;
    QString m_pendingProbe;                  // the console token that shows the renderer is responsive
    std::function<void()> m_probeAnswered;   // requests the print once the token arrives
};
