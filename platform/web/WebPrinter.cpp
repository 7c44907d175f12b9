#include "WebPrinter.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRectF>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <unistd.h>

#include "PropertyList.h"
#include "WebArchive.h"
#include "WebArchiveHandler.h"
#include "WebEngineSetup.h"
#include "WebPrintScripts.h"
#include "WebRequestPolicy.h"

namespace {

// A page that passes its console messages on (they carry the answers of the printer's scripts). The
// receiver is dropped when the page is retired or abandoned, so a page that outlives its printer calls
// nobody.
class ConsolePage : public QWebEnginePage {
public:
    ConsolePage(QWebEngineProfile* profile, std::function<void(const QString&)> onMessage)
        : QWebEnginePage(profile), m_onMessage(std::move(onMessage)) {}
    void detach() { m_onMessage = nullptr; }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
        if (m_onMessage) m_onMessage(message);
    }

private:
    std::function<void(const QString&)> m_onMessage;
};

// A private, off-the-record profile (no storage name). The archive scheme is registered before it: the web
// engine takes new schemes only until it starts, which the first profile does (the request interceptor and
// the scheme handler made before it are plain objects that start nothing).
std::unique_ptr<QWebEngineProfile> MakeProfile() {
    RegisterWebArchiveScheme();
    return std::make_unique<QWebEngineProfile>();
}

// A secret per page, which the page's own scripts cannot know, so they cannot pose as the printer's.
QString NewPageKey() {
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    return QStringLiteral("pagloom-%1%2").arg(words[0], 16, 16, QLatin1Char('0')).arg(words[1], 16, 16, QLatin1Char('0'));
}

// "20 s": a time in whole seconds (at least 1) for the reasons of failures.
QString Seconds(qint64 milliseconds) {
    return QStringLiteral("%1 s").arg(std::max<qint64>((milliseconds + 500) / 1000, 1));
}

// The printable width of a layout in points: the oriented paper less the side margins (0 for no paper).
double PrintableWidthPoints(const QPageLayout& layout) {
    if (!layout.isValid()) return 0;
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    return paper.width() - margins.left() - margins.right();
}

}  // namespace

struct WebPrinter::PrintRun {
    PrintCallback done;
    QPageLayout layout;
    PrintStage stage = PrintStage::Preparing;
};

WebPrinter::WebPrinter(QObject* parent)
    : QObject(parent),
      m_policy(std::make_unique<WebRequestPolicy>()),
      m_archiveHandler(std::make_unique<WebArchiveHandler>()),
      m_profile(MakeProfile()) {
    m_profile->setUrlRequestInterceptor(m_policy.get());
    if (IsWebArchiveSchemeRegistered())
        m_profile->installUrlSchemeHandler(kWebArchiveScheme.toLatin1(), m_archiveHandler.get());
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(m_loadTimeLimitMs);
    connect(&m_loadTimer, &QTimer::timeout, this, [this] {
        endPage(true);
        settleLoad(false, QStringLiteral("the page did not finish loading within %1").arg(Seconds(m_loadTimeLimitMs)));
    });
}

WebPrinter::~WebPrinter() {
    m_loadSettled = nullptr;  // a printer being destroyed reports no load, even one its pages end now
    // A print under way is dropped unreported; a page whose renderer holds its print request is not torn down.
    const std::shared_ptr<PrintRun> print = std::exchange(m_print, nullptr);
    if (print && print->stage == PrintStage::Requested && m_page) {
        static_cast<ConsolePage*>(m_page.get())->detach();
        m_abandonedPages.append(m_page.release());
    }
    // Pages before their profile, or the engine complains and may crash at exit.
    m_page.reset();
    for (const QPointer<QWebEnginePage>& page : std::as_const(m_retiredPages)) delete page.data();
    if (!m_abandonedPages.isEmpty()) {
        // The abandoned pages still use the profile, and it uses the policy and the archive handler.
        (void)m_profile.release();
        (void)m_policy.release();
        (void)m_archiveHandler.release();
        return;
    }
    m_profile.reset();
}

void WebPrinter::setTimeLimits(int loadMilliseconds, int printMilliseconds) {
    m_loadTimeLimitMs = std::max(loadMilliseconds, 1);
    m_printTimeLimitMs = std::max(printMilliseconds, 1);
    m_loadTimer.setInterval(m_loadTimeLimitMs);
}

void WebPrinter::beginLoad() {
    if (m_loadPending) settleLoad(false, QStringLiteral("another load was started"));
    if (m_print) {
        endPage(true);
        finishPrint(false, {}, QStringLiteral("another document was loaded before printing finished"));
    }
    ++m_loadSerial;
    m_loadPending = true;
    m_policy->allowNothing();
    m_archiveHandler->setArchive(nullptr);

    // A fresh page per load: late events of an earlier load (one stopped after its time limit, say) cannot be
    // taken for this one, and a page whose scripts hang is not reused.
    if (m_page) retirePage();
    m_pageKey = NewPageKey();
    m_page = std::make_unique<ConsolePage>(m_profile.get(), [this](const QString& message) { onConsoleMessage(message); });
    m_page->setBackgroundColor(QColor(Qt::transparent));  // the page draws no background of its own
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);

    QWebEngineScript hold;
    hold.setName(QStringLiteral("pagloom-print-hold"));
    hold.setInjectionPoint(QWebEngineScript::DocumentCreation);
    hold.setWorldId(QWebEngineScript::ApplicationWorld);
    hold.setRunsOnSubFrames(true);
    hold.setSourceCode(PrintHoldScript(m_pageKey));
    m_page->scripts().insert(hold);

    connect(m_page.get(), &QWebEnginePage::loadingChanged, this, &WebPrinter::onLoadingChanged);
    connect(m_page.get(), &QWebEnginePage::renderProcessTerminated, this, &WebPrinter::onRendererEnded);
    m_pageClock.start();
    m_loadTimer.start();
}

void WebPrinter::failSoon(const QString& reason) {
    const quint64 serial = m_loadSerial;
    QTimer::singleShot(0, this, [this, serial, reason] {
        if (serial == m_loadSerial) settleLoad(false, reason);
    });
}

void WebPrinter::settleLoad(bool ok, const QString& reason) {
    if (!m_loadPending) return;
    m_loadPending = false;
    m_loadTimer.stop();
    // A copy: the receiver may replace the callback while it runs.
    if (LoadCallback settled = m_loadSettled) settled(ok, reason);
}

void WebPrinter::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        settleLoad(true, QString());
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        settleLoad(false, info.errorString().isEmpty()
                              ? QStringLiteral("the page could not be loaded")
                              : QStringLiteral("the page could not be loaded: %1").arg(info.errorString()));
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        settleLoad(false, QStringLiteral("the page's loading was stopped"));
        break;
    }
}

void WebPrinter::onRendererEnded() {
    // The renderer ended by itself (a crash, or memory ran out); the printer's own ending disconnects first.
    const QString reason = QStringLiteral("the page's renderer stopped unexpectedly");
    endPage(false);
    settleLoad(false, reason);
    finishPrint(false, {}, reason);
}

void WebPrinter::loadURL(const QUrl& url) {
    beginLoad();
    if (url.isLocalFile()) {
        loadLocalFile(url.toLocalFile());
    } else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        m_policy->allowRemote();
        m_page->load(url);
    } else {
        failSoon(QStringLiteral("only local files and http(s) pages can be printed"));
    }
}

void WebPrinter::loadLocalFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        failSoon(QStringLiteral("the file does not exist or cannot be read"));
        return;
    }
    if (!IsWebArchivePath(path)) {
        m_policy->allowLocalFolder(info.absolutePath());
        m_page->load(QUrl::fromLocalFile(info.absoluteFilePath()));
        return;
    }

    if (!IsWebArchiveSchemeRegistered()) {
        failSoon(QStringLiteral("web archives cannot be opened: their URL scheme could not be registered"));
        return;
    }
    QFile file(path);
    std::optional<WebArchive> archive;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxPropertyListFileSize)
        archive = ParseWebArchive(file.read(kMaxPropertyListFileSize + 1));
    if (!archive) {
        failSoon(QStringLiteral("the web archive cannot be read"));
        return;
    }
    auto shared = std::make_shared<const WebArchive>(std::move(*archive));
    m_archiveHandler->setArchive(shared);
    m_policy->allowArchive(shared.get());
    m_page->load(WebArchiveServedURL(shared->mainResource.url));
}

void WebPrinter::loadHTML(const QByteArray& html, const QUrl& baseURL) {
    beginLoad();
    if (html.size() > kMaxWebHTMLDataSize) {
        failSoon(QStringLiteral("the HTML data is too large"));
        return;
    }
    if (baseURL.isLocalFile()) {
        const QString path = baseURL.toLocalFile();
        m_policy->allowLocalFolder(path.endsWith(u'/') ? path : QFileInfo(path).absolutePath());
    } else if (baseURL.scheme() == QLatin1String("http") || baseURL.scheme() == QLatin1String("https")) {
        m_policy->allowRemote();
    }
    m_page->setContent(html, QStringLiteral("text/html;charset=UTF-8"), baseURL);
}

void WebPrinter::stopLoading() {
    if (m_page) m_page->triggerAction(QWebEnginePage::Stop);
}

void WebPrinter::printToPDF(const QPageLayout& layout, PrintCallback done) {
    if (m_print) finishPrint(false, {}, QStringLiteral("another print was started"));
    auto run = std::make_shared<PrintRun>();
    run->done = std::move(done);
    run->layout = layout;
    m_print = run;
    const std::weak_ptr<PrintRun> weak = run;
    const double printableWidth = PrintableWidthPoints(layout);
    if (!m_page || m_loadPending || printableWidth < 1) {
        const QString reason = printableWidth < 1 ? QStringLiteral("the paper size or its margins leave no room to print")
                                                  : QStringLiteral("no page has been loaded");
        QTimer::singleShot(0, this, [this, weak, reason] {
            if (!weak.expired() && weak.lock() == m_print) finishPrint(false, {}, reason);
        });
        return;
    }

    // The print has what the load left of the page's time, and at least its own limit.
    const qint64 elapsed = m_pageClock.isValid() ? m_pageClock.elapsed() : 0;
    const qint64 limit = std::max<qint64>(m_printTimeLimitMs, qint64(m_loadTimeLimitMs) + m_printTimeLimitMs - elapsed);
    const qint64 pageTime = elapsed + limit;  // what the page had in all, for the reason
    QTimer::singleShot(std::chrono::milliseconds(limit), this, [this, weak, pageTime] {
        const std::shared_ptr<PrintRun> current = weak.lock();
        if (!current || current != m_print) return;
        const QString reason = current->stage == PrintStage::Preparing
                                   ? QStringLiteral("the page's scripts did not finish within %1")
                                   : QStringLiteral("the page did not finish printing within %1");
        endPage(true);
        finishPrint(false, {}, reason.arg(Seconds(pageTime)));
    });
    // The preparation script runs the page's "beforeprint" handlers and fits the content to the printable
    // width; its answer (onConsoleMessage) requests the print.
    m_page->runJavaScript(PrintPreparationScript(m_pageKey, printableWidth * kCSSPixelsPerPoint),
                          QWebEngineScript::ApplicationWorld);
}

void WebPrinter::onConsoleMessage(const QString& message) {
    if (!m_print || !m_page || m_pageKey.isEmpty() || !message.startsWith(m_pageKey)) return;
    if (m_print->stage == PrintStage::Preparing && message == PrintPreparedMessage(m_pageKey)) {
        m_print->stage = PrintStage::Requested;
        const std::weak_ptr<PrintRun> weak = m_print;
        const QPointer<WebPrinter> self(this);
        m_page->printToPdf(
            [self, weak](const QByteArray& pdf) {
                // A page that outlived its printer, or a print that has already ended, finds nobody.
                if (!self || weak.expired() || weak.lock() != self->m_print) return;
                self->finishPrint(!pdf.isEmpty(), pdf, QStringLiteral("the web engine printed nothing"));
            },
            m_print->layout);
    } else if (m_print->stage == PrintStage::Requested && message == PrintStartedMessage(m_pageKey)) {
        m_print->stage = PrintStage::Printing;
    }
}

void WebPrinter::finishPrint(bool ok, const QByteArray& pdf, const QString& reason) {
    const std::shared_ptr<PrintRun> run = std::exchange(m_print, nullptr);
    if (run) run->done(ok, ok ? pdf : QByteArray(), ok ? QString() : reason);
}

void WebPrinter::endPage(bool killRenderer) {
    if (!m_page) return;
    disconnect(m_page.get(), nullptr, this, nullptr);
    if (m_print && m_print->stage == PrintStage::Requested) {
        // The renderer may hold the print request without having begun it: ending it, or deleting the page,
        // would take the process down. The page, and with it the profile, is left alone until the process ends.
        static_cast<ConsolePage*>(m_page.get())->detach();
        m_abandonedPages.append(m_page.release());
        return;
    }
    // A renderer stuck in a script would otherwise run on until the process ends.
    const qint64 pid = killRenderer ? m_page->renderProcessPid() : 0;
    if (pid > 0 && pid != ::getpid()) ::kill(static_cast<pid_t>(pid), SIGKILL);
    retirePage();
}

void WebPrinter::retirePage() {
    if (!m_page) return;
    disconnect(m_page.get(), nullptr, this, nullptr);
    static_cast<ConsolePage*>(m_page.get())->detach();
    QWebEnginePage* old = m_page.release();
    m_retiredPages.append(old);
    old->deleteLater();
    m_retiredPages.removeAll(nullptr);
}
