#pragma once
// A web page that loads one document at a time and prints it to PDF bytes, as the engine sees it: an abstract
// printer that the web module (WebLayer.h) makes. This header and its users need no QtWebEngine.
//
// Threads: create, use and destroy a printer on the main thread only, with a QGuiApplication (or QApplication)
// running its event loop; PrepareWebEngineBeforeApplication() (WebEngineSetup.h) must have run before that
// application object was made. Every callback arrives on the main thread.
//
// Each printer has its own private, off-the-record profile: no cookies, cache or storage outlive it. A request
// policy (WebRequestPolicy.h) keeps a local document off the network and keeps its frames, navigations and
// data requests inside its own folder tree. CSS backgrounds are not printed.
//
// Loading: loadURL()/loadHTML() start a load that settles exactly once, always after the call has returned:
// the load callback is called with ok true, or with ok false and the reason. Only the main frame counts; a
// subframe that fails does not fail the page. A load that has not settled within the load time limit is
// stopped and fails. Starting a load while another is under way fails the earlier one first; a printer
// destroyed while a load is under way reports nothing.
//
// Printing: printToPDF() calls its callback exactly once, after it has returned: with the PDF bytes, or with
// ok false, empty bytes and the reason when printing failed or did not finish in time (unless the printer is
// destroyed first). Content wider than the printable width is scaled down to fit it; content that fits is
// printed at 100 %. The page's "beforeprint" handlers run before the print is asked of the renderer.
//
// Time: a page's load and its print share one budget, the sum of the two limits (about 30 s by default): the
// print may use what the load left over. A page whose scripts hang (while loading, in a "beforeprint"
// handler, or while printing) fails when its time is up, and its renderer is ended, so the next document
// starts afresh. Only a renderer that hangs in the instant between the page's last script and its taking up
// the print request cannot be ended (the web engine, Qt 6.4, aborts the process when such a renderer ends or
// its page is torn down): its page is then left undeleted, and the program ends without tearing the web
// engine down (EndProcessAfterWebLayer(), WebLayer.h).

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QUrl>
#include <functional>

inline constexpr int kDefaultWebLoadTimeLimitMs = 20 * 1000;
inline constexpr int kDefaultWebPrintTimeLimitMs = 10 * 1000;
// setContent() in the web engine carries at most this much HTML.
inline constexpr qsizetype kMaxWebHTMLDataSize = 2 * 1024 * 1024 - 1024;

// A page layout in points: paper size given portrait (width, height), margins of the oriented page.
// Negative margins count as 0.
QPageLayout WebPageLayout(double paperWidth, double paperHeight, double leftMargin, double rightMargin,
                          double topMargin, double bottomMargin, bool landscape);

// A plain abstract class (no QObject): the module and the program each keep their own copy of its type
// information, which Qt's meta-object system would not take for the same class.
class WebPrinterInterface {
public:
    virtual ~WebPrinterInterface() = default;

    // Called once per load when it settles: ok, or not ok with the reason.
    using LoadCallback = std::function<void(bool ok, const QString& message)>;
    // The printed bytes, or not ok with empty bytes and the reason.
    using PrintCallback = std::function<void(bool ok, const QByteArray& pdf, const QString& reason)>;

    // The receiver of every later load's outcome (replaces the previous one; null: nobody).
    virtual void setLoadCallback(LoadCallback settled) = 0;
    // The load's limit, and the print's own share of the page's time (see Time above).
    virtual void setTimeLimits(int loadMilliseconds, int printMilliseconds) = 0;

    // A local file URL (an HTML, XHTML or SVG document, or a .webarchive, which is unpacked and served from
    // memory), or an http(s) URL. A local file that is missing, not a regular file or unreadable, a web
    // archive that cannot be read, and any other kind of URL fail.
    virtual void loadURL(const QUrl& url) = 0;
    // HTML bytes (UTF-8 unless they say otherwise) with the URL that relative references resolve against; a
    // local base grants its folder (a base ending in "/" is itself the folder). At most kMaxWebHTMLDataSize.
    virtual void loadHTML(const QByteArray& html, const QUrl& baseURL) = 0;
    // Stops the page's loading (scripts and subresources still under way); does not end a pending load.
    virtual void stopLoading() = 0;
    virtual bool isLoading() const = 0;

    virtual void printToPDF(const QPageLayout& layout, PrintCallback done) = 0;

    // True once a page whose renderer hung holding a print request was left undeleted (see Time above).
    virtual bool leftPagesHanging() const = 0;
};
