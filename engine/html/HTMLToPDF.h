#pragma once
// HTMLToPDF: converts HTML documents (HTML, XHTML, SVG, web archives) to PDF with a web page on the main
// thread, while the calling (export) thread waits.
//
// Threads: construct, configure, call SaveAsPDF(url) and destroy on a worker thread while the main thread
// runs its event loop (a QGuiApplication made after PrepareWebEngineBeforeApplication(), WebEngineSetup.h).
// Init...() creates the web page on the main thread and waits for it, loading the web module (WebLayer.h)
// on first use, so a process that converts no HTML never loads the web engine; without the module there is
// no page and every conversion answers false. SaveAsPDF(url) hands the load to the main thread and blocks
// on a condition lock until the page's load delegate has printed, written the output and released the
// lock, exactly once per load. Called on the main thread, SaveAsPDF(url) answers false at once (it would
// wait for itself). One load at a time per converter.
//
// Every load is bounded: a page that does not finish loading within the load time limit, or printing within
// the rest of its time (WebPrinterInterface.h), is stopped and the call answers false with the reason
// recorded (Failure.h) on the calling thread. Pages come out at exactly the paper size asked for
// (PrintedPaperSize.h).
//
// Ownership: the converter borrows the source list, the write options and the progress receiver; the caller
// keeps them alive for the converter's lifetime. Lengths are points (1/72 inch), paper given portrait.
//
// Outputs: SaveAsPDF(url) writes m_TempDestinationURL (SetTempDestinationURL) itself, through a scratch file
// beside it that is renamed into place. Per-file mode (the default) applies the write options; hand-over mode
// (SetSaveAsSinglePDF(1)) writes the plain printed document for a caller that merges it. Blank pages stay.

#include <QUrl>
#include <memory>

#include "ConversionOptions.h"

class HTMLPrintDelegate;
struct HTMLLoad;

class HTMLToPDF {
public:
    HTMLToPDF();
    ~HTMLToPDF();
    HTMLToPDF(const HTMLToPDF&) = delete;
    HTMLToPDF& operator=(const HTMLToPDF&) = delete;

    // Tool loops' settings: the list, the output folder (SaveAsPDF()) or file (SaveAsTextToSinglePDF()), the
    // page lengths, orientation and write options of the record. Creates the web page.
    void Init(const OrvinetConversionOptions* options);
    // The drivers' settings: paper, margins, orientation (1 landscape, anything else portrait) and the write
    // options of a written output (null: none). Creates the web page.
    void Init(double paperWidth, double paperHeight, double leftMargin, double rightMargin, double topMargin,
              double bottomMargin, quint64 orientation, const PDFWriteOptions* writeOptions);
    // The drivers' settings from an export record: its paper, margins and orientation with writeOptions
    // (null: none), and SetProgressCallbackInfo with its receiver. Creates the web page.
    void Init(const AllToPDFConversionOptions& options, const PDFWriteOptions* writeOptions);
    void SetProgressCallbackInfo(const ProgressCallbackInfo& callback);
    void SetTempDestinationURL(const QUrl& url);
    void SetSaveAsSinglePDF(unsigned char saveAsSinglePDF);
    // Time limits of one load and of the print's own share of the page's time, in milliseconds (defaults:
    // 20 s and 10 s, about 30 s for a page in all; WebPrinterInterface.h).
    void SetTimeLimits(int loadMilliseconds, int printMilliseconds);

    // Loads, prints and writes one document (a local file URL); true when the output was written.
    bool SaveAsPDF(const QUrl& url);
    // One PDF per list entry in the output folder, named after the source; stops at the first failure.
    bool SaveAsPDF();
    // All list entries into the one output file; answers false and writes nothing when an entry failed or
    // no page was printed.
    bool SaveAsTextToSinglePDF();

private:
    // The sheet and write options of every Init, with no list or output; creates the web page.
    void init(const PageSetup& page, const PDFWriteOptions* writeOptions);
    // The condition lock of the current SaveAsPDF(url) call.
    void initConditionalLock();
    void lockWhenCondition();
    void releaseLock();

    void initWebView();

    const QList<SourceEntryMap>* m_SourceURLs = nullptr;
    QUrl m_DestinationURL;
    ProgressCallbackInfo m_ProgressCallback;
    PageSetup m_Page;  // paper (portrait), margins, landscape for an orientation of exactly 1
    const PDFWriteOptions* m_PDFDocumentAttributes = nullptr;
    HTMLPrintDelegate* webView = nullptr;  // lives on the main thread; owned
    QUrl m_TempDestinationURL;
    bool m_IsSaveAsPDF = false;
    std::shared_ptr<HTMLLoad> condLock;  // the current load's lock and outcome
    unsigned char m_IsSaveAsSinglePDF = 0;
    int m_LoadTimeLimitMs;
    int m_PrintTimeLimitMs;
};

// True for a file whose type identifier is HTML, or whose extension is one of "html", "HTML", "htm", "HTM",
// "svg", "asp", "aspx", "jsp", "xhtml" (exactly as written).
bool IsHTMLFile(const QUrl& url);
