#pragma once
// The web module's printer (WebPrinterInterface.h says what it does): a QtWebEngine page with a private
// profile, a request policy (WebRequestPolicy.h) and the web archive scheme handler (WebArchiveHandler.h).
// Made by the module's entry point (WebLayerModule.cpp); the web tests use it directly.
//
// How a hanging page is ended safely: the web engine (Qt 6.4) aborts the process when a page is torn down,
// or its renderer ended, while the renderer has taken a print request and not yet begun printing. So the
// print is requested only once the preparation script (WebPrintScripts.h) has run the page's "beforeprint"
// handlers and answered; the hold script then reports when the renderer has begun printing. A page whose
// time is up before the print was requested, or after printing began, has its renderer killed and is
// deleted. One stuck in between (a script of the page that starts hanging in that instant) is left
// undeleted, with its profile, and leftPagesHanging() says so, for the program to end without tearing the
// web engine down (WebLayer.h).
//
// Threads: main thread only, as the interface says.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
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
    bool leftPagesHanging() const override { return !m_abandonedPages.isEmpty(); }

private:
    struct PrintRun;
    // Where the current print stands, which decides whether its page may be ended.
    enum class PrintStage { Preparing, Requested, Printing };

    void beginLoad();
    void failSoon(const QString& reason);
    void settleLoad(bool ok, const QString& reason);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void loadLocalFile(const QString& path);
    void onConsoleMessage(const QString& message);
    void onRendererEnded();
    void finishPrint(bool ok, const QByteArray& pdf, const QString& reason);
    // Ends the current page: its renderer is killed (when asked) and the page deleted, unless the renderer
    // may hold a print request that it has not begun, when the page is left alone (see above).
    void endPage(bool killRenderer);
    void retirePage();

    std::unique_ptr<WebRequestPolicy> m_policy;
    std::unique_ptr<WebArchiveHandler> m_archiveHandler;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    QString m_pageKey;                               // the secret of the current page's scripts
    QList<QPointer<QWebEnginePage>> m_retiredPages;  // replaced or ended pages awaiting deletion
    QList<QWebEnginePage*> m_abandonedPages;         // pages whose renderer hung on a print request
    LoadCallback m_loadSettled;
    QTimer m_loadTimer;
    QElapsedTimer m_pageClock;  // since the current page's load began: its load and print share one budget
    bool m_loadPending = false;
    quint64 m_loadSerial = 0;
    int m_loadTimeLimitMs = kDefaultWebLoadTimeLimitMs;
    int m_printTimeLimitMs = kDefaultWebPrintTimeLimitMs;
    std::shared_ptr<PrintRun> m_print;  // the print under way, if any
};
