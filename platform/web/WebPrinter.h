#pragma once
// A web page that loads one document at a time and prints it to PDF bytes (QtWebEngine).
//
// Threads: create, use and destroy a WebPrinter on the main thread only, with a QGuiApplication (or
// QApplication) running its event loop; PrepareWebEngineBeforeApplication() (WebEngineSetup.h) must have run
// before that application object was made. Every signal and callback arrives on the main thread.
//
// Each printer has its own private, off-the-record profile: no cookies, cache or storage outlive it, and a
// request policy (WebRequestPolicy.h) keeps a local document from reaching the network or files outside its
// folder. CSS backgrounds are not printed.
//
// Loading: loadURL()/loadHTML() start a load that ends with exactly one of mainFrameLoadFinished() or
// mainFrameLoadFailed(), always after the call has returned. Only the main frame counts; a subframe that
// fails does not fail the page. A load that has not settled within the load time limit is stopped and fails.
// Starting a load while another is under way fails the earlier one first.
//
// Printing: printToPDF() calls its callback exactly once, after it has returned: with the PDF bytes, or with
// ok false (and empty bytes) when printing failed or did not finish within the print time limit (unless the
// printer is destroyed first). The print is requested only once the renderer has shown that it is
// responsive (a script logs a token to the console), because the web engine (Qt 6.4) aborts the process when
// a page is torn down, or its renderer ended, while a request to a renderer stuck in a script is still open.
// A renderer that hangs between that token and the print request cannot be helped: the print fails at its
// time limit and the page, with its profile, is left undeleted until the process ends.

#include <QByteArray>
#include <QObject>
#include <QList>
#include <QPageLayout>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineLoadingInfo;
class WebRequestPolicy;
class WebArchiveHandler;
struct WebArchive;

inline constexpr int kDefaultWebLoadTimeLimitMs = 120 * 1000;
inline constexpr int kDefaultWebPrintTimeLimitMs = 60 * 1000;
// setContent() in the web engine carries at most this much HTML.
inline constexpr qsizetype kMaxWebHTMLDataSize = 2 * 1024 * 1024 - 1024;

// A page layout in points: paper size given portrait (width, height), margins of the oriented page.
// Negative margins count as 0.
QPageLayout WebPageLayout(double paperWidth, double paperHeight, double leftMargin, double rightMargin,
                          double topMargin, double bottomMargin, bool landscape);

class WebPrinter : public QObject {
    Q_OBJECT
public:
    explicit WebPrinter(QObject* parent = nullptr);
    ~WebPrinter() override;

    void setTimeLimits(int loadMilliseconds, int printMilliseconds);

    // A local file URL (an HTML, XHTML or SVG document, or a .webarchive, which is unpacked and served from
    // memory), or an http(s) URL. A local file that is missing, not a regular file or unreadable, a web
    // archive that cannot be read, and any other kind of URL fail.
    void loadURL(const QUrl& url);
    // HTML bytes (UTF-8 unless they say otherwise) with the URL that relative references resolve against; a
    // local base grants its folder (a base ending in "/" is itself the folder). At most kMaxWebHTMLDataSize.
    void loadHTML(const QByteArray& html, const QUrl& baseURL);
    // Stops the page's loading (scripts and subresources still under way); does not end a pending load.
    void stopLoading();
    bool isLoading() const { return m_loadPending; }

    using PrintCallback = std::function<void(bool ok, const QByteArray& pdf)>;
    void printToPDF(const QPageLayout& layout, PrintCallback done);

signals:
    void mainFrameLoadFinished();
    void mainFrameLoadFailed(const QString& message);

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
    QTimer m_loadTimer;
    bool m_loadPending = false;
    quint64 m_loadSerial = 0;
    int m_printTimeLimitMs = kDefaultWebPrintTimeLimitMs;
    quint64 m_probeSerial = 0;
    QString m_pendingProbe;                  // the console token that shows the renderer is responsive
    std::function<void()> m_probeAnswered;   // requests the print once the token arrives
};
