#include "HTMLToPDF.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QSizeF>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "CheckedFile.h"
#include "Failure.h"
#include "ImageTypeCodes.h"
#include "MainThread.h"
#include "OutputFiles.h"
#include "PDFDocument.h"
#include "PrintedPaperSize.h"
#include "QNWUtil.h"
#include "TypeIdentifiers.h"
#include "WebLayer.h"
#include "WebPrinterInterface.h"

// One SaveAsPDF(url) call: its condition lock (0 while the load runs, 1 once the outcome is settled), the
// outcome, and what the main thread needs to finish the load without touching the converter.
struct HTMLLoad {
    std::mutex mutex;
    std::condition_variable condition;
    int value = 0;
    bool result = false;
    bool abandoned = false;  // the waiting thread gave up; nothing may be written any more
    QString reason;          // why the load failed, for the waiting thread to record

    QUrl source;
    QUrl destination;
    const PDFWriteOptions* writeOptions = nullptr;
    bool handOver = false;
    QPageLayout layout;
    QSizeF paper;  // the paper as oriented on the printed page, points
    int loadTimeLimitMs = kDefaultWebLoadTimeLimitMs;
    int printTimeLimitMs = kDefaultWebPrintTimeLimitMs;
};

namespace {

// A web page's message as a failure reason: a phrase without its capital and final period.
QString ReasonFromPageMessage(const QString& message, const QString& fallback) {
    QString reason = message.trimmed();
    while (reason.endsWith(u'.')) reason.chop(1);
    if (reason.isEmpty()) return fallback;
    if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower()) reason[0] = reason[0].toLower();
    return reason;
}

// Sets the condition to 1 with the outcome, once; a load that was settled or abandoned is left alone.
void UnlockWithCondition(HTMLLoad& load, bool outcome, const QString& reason = {}) {
    {
        std::lock_guard<std::mutex> lock(load.mutex);
        if (load.value == 1 || load.abandoned) return;
        load.result = outcome;
        if (!outcome) load.reason = reason;
        load.value = 1;
    }
    load.condition.notify_all();
}

// Opens the printed bytes, at the paper size asked for, as a PDF document and writes the output: with the
// run's write options in per-file mode, plain in hand-over mode. The printed bytes pass through a scratch
// file in the temporary folder, removed before this returns. Failures are recorded on this thread.
bool WritePrintedPDF(const HTMLLoad& load, const QByteArray& pdf) {
    if (pdf.isEmpty()) return Fail(QStringLiteral("printing gave no pages"));
    if (load.destination.isEmpty()) return Fail(QStringLiteral("no destination was given"));
    const QUrl scratch = GetTemporaryFileURL();
    if (scratch.isEmpty()) return Fail(QStringLiteral("no scratch file can be made in the temporary folder"));
    const QString scratchPath = scratch.toLocalFile();
    const QByteArray sized = WithExactPaperSize(pdf, load.paper);
    bool written = false;
    if (WriteWholeFile(scratchPath, sized, CheckedFile::Mode::Create)) {
        std::unique_ptr<PDFDocument> document;
        {
            FailureScope scope;  // the scratch file's own reason would name a file the user never saw
            document = PDFDocument::initWithURL(scratch);
        }
        if (document)
            written = WritePDFDocumentToURL(*document, load.destination, load.handOver ? nullptr : load.writeOptions);
        else
            Fail(QStringLiteral("the printed pages cannot be read back"));
    }
    QFile::remove(scratchPath);
    return written;
}

// Settles a printed load on the main thread: writes the output while holding the lock, so a waiting
// thread that gives up at the same moment either sees the outcome or makes sure nothing is written.
void FinishPrintedLoad(HTMLLoad& load, bool printed, const QByteArray& pdf, const QString& reason) {
    {
        std::lock_guard<std::mutex> lock(load.mutex);
        if (load.value == 1 || load.abandoned) return;
        if (printed) {
            FailureScope scope;  // the write's reason, carried back to the waiting thread
            load.result = WritePrintedPDF(load, pdf);
            if (!load.result)
                load.reason = scope.reason(QStringLiteral("cannot write %1").arg(load.destination.toLocalFile()));
        } else {
            load.result = false;
            load.reason = reason.isEmpty() ? QStringLiteral("the page cannot be printed") : reason;
        }
        load.value = 1;
    }
    load.condition.notify_all();
}

}  // namespace

// The web page and its load delegate, on the main thread. Only the main frame's load counts (the printer
// reports nothing else); the first settling event of a load ends it and later ones find no current load.
class HTMLPrintDelegate : public QObject {
public:
    explicit HTMLPrintDelegate(std::unique_ptr<WebPrinterInterface> printer) : m_printer(std::move(printer)) {
        m_printer->setLoadCallback([this](bool ok, const QString& reason) {
            if (ok)
                webViewDidFinishLoad();
            else
                webViewDidFailLoad(ReasonFromPageMessage(reason, QStringLiteral("the page cannot be loaded")));
        });
    }
    // A page left hanging must not meet the web engine's teardown at exit (WebLayer.h).
    ~HTMLPrintDelegate() override {
        if (m_printer->leftPagesHanging()) NoteWebPageLeftHanging();
    }

    void webViewLoadRequestOnMainThread(const std::shared_ptr<HTMLLoad>& load) {
        if (m_current) UnlockWithCondition(*m_current, false, QStringLiteral("another page was loaded"));
        m_current = load;
        m_printer->setTimeLimits(load->loadTimeLimitMs, load->printTimeLimitMs);
        m_printer->loadURL(load->source);
    }

private:
    void webViewDidFailLoad(const QString& reason) {
        std::shared_ptr<HTMLLoad> load = std::exchange(m_current, nullptr);
        if (!load) return;
        m_printer->stopLoading();
        UnlockWithCondition(*load, false, reason);
    }

    void webViewDidFinishLoad() {
        std::shared_ptr<HTMLLoad> load = std::exchange(m_current, nullptr);
        if (!load) return;
        m_printer->stopLoading();
        m_printer->printToPDF(load->layout, [this, load](bool ok, const QByteArray& pdf, const QString& reason) {
            if (!ok && m_printer->leftPagesHanging()) NoteWebPageLeftHanging();
            FinishPrintedLoad(*load, ok, pdf, reason);
        });
    }

    std::unique_ptr<WebPrinterInterface> m_printer;
    std::shared_ptr<HTMLLoad> m_current;
};

HTMLToPDF::HTMLToPDF() : m_LoadTimeLimitMs(kDefaultWebLoadTimeLimitMs), m_PrintTimeLimitMs(kDefaultWebPrintTimeLimitMs) {}

HTMLToPDF::~HTMLToPDF() {
    m_DestinationURL = QUrl();
    if (HTMLPrintDelegate* view = std::exchange(webView, nullptr)) RunOnMainThread([view] { delete view; });
}

void HTMLToPDF::Init(const OrvinetConversionOptions* options) {
    if (!options) return;
    init(PageSetupOf(*options), options->pdfWriteOptions);
    m_SourceURLs = options->sourceURLs;
    m_DestinationURL = options->destinationURL;
}

void HTMLToPDF::Init(double paperWidth, double paperHeight, double leftMargin, double rightMargin, double topMargin,
                     double bottomMargin, quint64 orientation, const PDFWriteOptions* writeOptions) {
    init(PageSetup{paperWidth, paperHeight, leftMargin, rightMargin, topMargin, bottomMargin, orientation == 1},
         writeOptions);
}

void HTMLToPDF::Init(const AllToPDFConversionOptions& options, const PDFWriteOptions* writeOptions) {
    init(PageSetupOf(options), writeOptions);
    SetProgressCallbackInfo(options.progressCallback);
}

void HTMLToPDF::init(const PageSetup& page, const PDFWriteOptions* writeOptions) {
    m_SourceURLs = nullptr;
    m_DestinationURL = QUrl();
    m_Page = page;
    m_PDFDocumentAttributes = writeOptions;
    initWebView();
}

void HTMLToPDF::SetProgressCallbackInfo(const ProgressCallbackInfo& callback) { m_ProgressCallback = callback; }

void HTMLToPDF::SetTempDestinationURL(const QUrl& url) { m_TempDestinationURL = url; }

void HTMLToPDF::SetSaveAsSinglePDF(unsigned char saveAsSinglePDF) { m_IsSaveAsSinglePDF = saveAsSinglePDF; }

void HTMLToPDF::SetTimeLimits(int loadMilliseconds, int printMilliseconds) {
    m_LoadTimeLimitMs = loadMilliseconds;
    m_PrintTimeLimitMs = printMilliseconds;
}

void HTMLToPDF::initWebView() {
    if (webView) return;
    RunOnMainThread([this] {
        // The web engine needs a GUI application on this thread, and the web module, loaded here on first
        // use; without either there is no page and every conversion answers false (a module that cannot be
        // loaded has said why on stderr).
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !IsMainThread()) return;
        if (std::unique_ptr<WebPrinterInterface> printer = CreateWebPrinter())
            webView = new HTMLPrintDelegate(std::move(printer));
    });
}

void HTMLToPDF::initConditionalLock() {
    condLock = std::make_shared<HTMLLoad>();
    condLock->destination = m_TempDestinationURL;
    condLock->writeOptions = m_PDFDocumentAttributes;
    condLock->handOver = m_IsSaveAsSinglePDF != 0;
    condLock->layout = WebPageLayout(m_Page.paperWidth, m_Page.paperHeight, m_Page.leftMargin, m_Page.rightMargin,
                                     m_Page.topMargin, m_Page.bottomMargin, m_Page.landscape);
    condLock->paper = QSizeF(m_Page.sheetWidth(), m_Page.sheetHeight());
    condLock->loadTimeLimitMs = m_LoadTimeLimitMs;
    condLock->printTimeLimitMs = m_PrintTimeLimitMs;
}

void HTMLToPDF::lockWhenCondition() {
    // The main thread's time limits settle every load; this wait is bounded as well, so that a main thread
    // that stopped serving its event loop cannot hold the export thread for ever.
    const auto backstop = std::chrono::milliseconds(m_LoadTimeLimitMs) + std::chrono::milliseconds(m_PrintTimeLimitMs) +
                          std::chrono::seconds(60);
    HTMLLoad& load = *condLock;
    std::unique_lock<std::mutex> lock(load.mutex);
    if (!load.condition.wait_for(lock, backstop, [&load] { return load.value == 1; })) {
        load.abandoned = true;
        load.result = false;
        load.reason = QStringLiteral("the page did not finish in time");
    }
}

void HTMLToPDF::releaseLock() { condLock.reset(); }

bool HTMLToPDF::SaveAsPDF(const QUrl& url) {
    m_IsSaveAsPDF = false;
    // On the main thread the wait below would wait for itself.
    if (!webView) return Fail(QStringLiteral("the web module cannot be loaded"));
    if (!QCoreApplication::instance() || IsMainThread())
        return Fail(QStringLiteral("HTML cannot be converted on the main thread"));
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return Fail(QStringLiteral("no such file"));
    initConditionalLock();
    condLock->source = url;
    std::shared_ptr<HTMLLoad> load = condLock;
    HTMLPrintDelegate* view = webView;
    QMetaObject::invokeMethod(view, [view, load] { view->webViewLoadRequestOnMainThread(load); }, Qt::QueuedConnection);
    lockWhenCondition();
    m_IsSaveAsPDF = condLock->result;
    if (!m_IsSaveAsPDF)
        Fail(condLock->reason.isEmpty() ? QStringLiteral("the page cannot be converted") : condLock->reason);
    releaseLock();
    return m_IsSaveAsPDF;
}

bool HTMLToPDF::SaveAsPDF() {
    bool result = true;
    if (!m_SourceURLs) return result;
    for (const SourceEntryMap& entry : *m_SourceURLs) {
        if (!result) break;
        const QUrl file = entry.value(kSourceFilePathKey).toUrl();
        if (file.isEmpty()) continue;
        m_TempDestinationURL = GetUniqueFileURLForSource(m_DestinationURL, file, QStringLiteral("pdf"), false);
        ReportProgress(m_ProgressCallback, ProgressStatusNextFile);
        result = SaveAsPDF(file);
    }
    return result;
}

bool HTMLToPDF::SaveAsTextToSinglePDF() {
    PDFDocument merged;
    bool result = true;
    int index = 0;
    if (m_SourceURLs) {
        for (const SourceEntryMap& entry : *m_SourceURLs) {
            if (!result) break;
            const QUrl file = entry.value(kSourceFilePathKey).toUrl();
            if (file.isEmpty()) continue;
            m_TempDestinationURL = GetTemporaryFileURL();
            if (m_TempDestinationURL.isEmpty()) continue;
            ReportProgress(m_ProgressCallback, ProgressStatusNextFile);
            result = SaveAsPDF(file);
            const QString printed = m_TempDestinationURL.toLocalFile();
            if (!QFileInfo::exists(printed)) continue;
            std::unique_ptr<PDFDocument> document = result ? PDFDocument::initWithURL(m_TempDestinationURL) : nullptr;
            QFile::remove(printed);
            if (!document) continue;
            for (int p = 0; p < document->pageCount(); ++p) {
                if (!merged.insertPage(document->pageAtIndex(p), index).isNull()) ++index;
            }
        }
    }
    // Nothing is written after a failed entry or without a single page: a partial or empty document would
    // pass for a finished one.
    if (!result || merged.pageCount() == 0) return false;
    return WriteMergedDocumentToURL(merged, m_DestinationURL, m_PDFDocumentAttributes, m_ProgressCallback);
}

bool IsHTMLFile(const QUrl& url) {
    const QString identifier = TypeIdentifierForURL(url);
    if (!identifier.isEmpty() && DocumentTypeCodeForUTI(identifier) == DocumentTypeHTML) return true;
    static const QStringList kExtensions = {QStringLiteral("html"), QStringLiteral("HTML"), QStringLiteral("htm"),
                                            QStringLiteral("HTM"),  QStringLiteral("svg"),  QStringLiteral("asp"),
                                            QStringLiteral("aspx"), QStringLiteral("jsp"),  QStringLiteral("xhtml")};
    return kExtensions.contains(PathExtension(url.path()));
}
