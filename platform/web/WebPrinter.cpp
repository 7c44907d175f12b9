#include "WebPrinter.h"

#include <QDir>
#include <QFile>
#include <QColor>
#include <QFileInfo>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <algorithm>

#include "PropertyList.h"
#include "WebArchive.h"
#include "WebArchiveHandler.h"
#include "WebEngineSetup.h"
#include "WebRequestPolicy.h"

namespace {

// A page that passes its console messages on (they carry the printer's responsiveness probe).
class ConsolePage : public QWebEnginePage {
public:
    ConsolePage(QWebEngineProfile* profile, std::function<void(const QString&)> onMessage)
        : QWebEnginePage(profile), m_onMessage(std::move(onMessage)) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
        m_onMessage(message);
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

}  // namespace

WebPrinter::WebPrinter(QObject* parent)
    : QObject(parent),
      m_policy(std::make_unique<WebRequestPolicy>()),
      m_archiveHandler(std::make_unique<WebArchiveHandler>()),
      m_profile(MakeProfile()) {
    m_profile->setUrlRequestInterceptor(m_policy.get());
    if (IsWebArchiveSchemeRegistered())
        m_profile->installUrlSchemeHandler(kWebArchiveScheme.toLatin1(), m_archiveHandler.get());
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(kDefaultWebLoadTimeLimitMs);
    connect(&m_loadTimer, &QTimer::timeout, this, [this] {
        stopLoading();
        settleLoad(false, QStringLiteral("The page did not finish loading in time."));
    });
}

WebPrinter::~WebPrinter() {
    m_loadSettled = nullptr;  // a printer being destroyed reports no load, even one its pages end now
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
    m_loadTimer.setInterval(std::max(loadMilliseconds, 1));
    m_printTimeLimitMs = std::max(printMilliseconds, 1);
}

void WebPrinter::beginLoad() {
    if (m_loadPending) settleLoad(false, QStringLiteral("Another load was started."));
    ++m_loadSerial;
    m_loadPending = true;
    m_policy->allowNothing();
    m_archiveHandler->setArchive(nullptr);

    // A fresh page per load: late events of an earlier load (one stopped after its time limit, say) cannot be
    // taken for this one, and a page whose scripts hang is not reused.
    if (m_page) {
        disconnect(m_page.get(), nullptr, this, nullptr);
        QWebEnginePage* old = m_page.release();
        m_retiredPages.append(old);
        old->deleteLater();
    }
    m_retiredPages.removeAll(nullptr);
    m_pendingProbe.clear();
    m_probeAnswered = nullptr;
    m_page = std::make_unique<ConsolePage>(m_profile.get(), [this](const QString& message) { onConsoleMessage(message); });
    m_page->setBackgroundColor(QColor(Qt::transparent));  // the page draws no background of its own
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    connect(m_page.get(), &QWebEnginePage::loadingChanged, this, &WebPrinter::onLoadingChanged);
    m_loadTimer.start();
}

void WebPrinter::failSoon(const QString& message) {
    const quint64 serial = m_loadSerial;
    QTimer::singleShot(0, this, [this, serial, message] {
        if (serial == m_loadSerial) settleLoad(false, message);
    });
}

void WebPrinter::settleLoad(bool ok, const QString& message) {
    if (!m_loadPending) return;
    m_loadPending = false;
    m_loadTimer.stop();
    // A copy: the receiver may replace the callback while it runs.
    if (LoadCallback settled = m_loadSettled) settled(ok, message);
}

void WebPrinter::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        settleLoad(true, QString());
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        settleLoad(false, info.errorString().isEmpty() ? QStringLiteral("The page could not be loaded.")
                                                        : info.errorString());
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        settleLoad(false, QStringLiteral("The page's loading was stopped."));
        break;
    }
}

void WebPrinter::loadURL(const QUrl& url) {
    beginLoad();
    if (url.isLocalFile()) {
        loadLocalFile(url.toLocalFile());
    } else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        m_policy->allowRemote();
        m_page->load(url);
    } else {
        failSoon(QStringLiteral("Only local files and http(s) pages can be printed."));
    }
}

void WebPrinter::loadLocalFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        failSoon(QStringLiteral("The file does not exist or cannot be read."));
        return;
    }
    if (!IsWebArchivePath(path)) {
        m_policy->allowLocalFolder(info.absolutePath());
        m_page->load(QUrl::fromLocalFile(info.absoluteFilePath()));
        return;
    }

    if (!IsWebArchiveSchemeRegistered()) {
        failSoon(QStringLiteral("Web archives cannot be opened: their URL scheme could not be registered."));
        return;
    }
    QFile file(path);
    std::optional<WebArchive> archive;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxPropertyListFileSize)
        archive = ParseWebArchive(file.read(kMaxPropertyListFileSize + 1));
    if (!archive) {
        failSoon(QStringLiteral("The web archive cannot be read."));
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
        failSoon(QStringLiteral("The HTML data is too large."));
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
    struct PrintState {
        PrintCallback done;
        bool settled = false;
        bool requested = false;  // the print request has gone to the renderer
    };
    auto state = std::make_shared<PrintState>();
    state->done = std::move(done);
    auto finish = [state](bool ok, const QByteArray& pdf) {
        if (state->settled) return;
        state->settled = true;
        state->done(ok, ok ? pdf : QByteArray());
    };
    if (!m_page || m_loadPending) {
        QTimer::singleShot(0, this, [finish] { finish(false, {}); });
        return;
    }
    QTimer::singleShot(m_printTimeLimitMs, this, [this, state, finish] {
        if (state->settled) return;
        if (state->requested) abandonPage();
        finish(false, {});
    });
    // A renderer that is stuck in a script never answers a print request, and the engine aborts the process
    // when a page is torn down while a request to such a renderer is still open. So the renderer first shows
    // that it is responsive by logging a token to the console (a script run without a result callback leaves
    // nothing open); only then is the print requested.
    const QString token = QStringLiteral("pagloom-print-%1").arg(++m_probeSerial);
    m_pendingProbe = token;
    m_probeAnswered = [this, layout, state, finish] {
        if (state->settled || !m_page) return;
        state->requested = true;
        m_page->printToPdf([finish](const QByteArray& pdf) { finish(!pdf.isEmpty(), pdf); }, layout);
    };
    m_page->runJavaScript(QStringLiteral("console.log(%1)").arg(QLatin1Char('"') + token + QLatin1Char('"')));
}

void WebPrinter::abandonPage() {
    // The renderer took the print request and then stopped answering (a script that runs for ever). The
    // engine aborts the process when such a page is deleted or its renderer ended while the request is open,
    // so the page, and with it the profile, is left alone until the process ends.
    if (!m_page) return;
    disconnect(m_page.get(), nullptr, this, nullptr);
    m_abandonedPages.append(m_page.release());
}

void WebPrinter::onConsoleMessage(const QString& message) {
    if (m_pendingProbe.isEmpty() || message != m_pendingProbe) return;
    m_pendingProbe.clear();
    if (auto answered = std::exchange(m_probeAnswered, nullptr)) answered();
}
