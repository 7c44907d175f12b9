#include "TextPrintJob.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QStringList>
#include <QTextDocument>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

#include "DocumentReaders.h"
#include "Failure.h"
#include "GraphicsUtilities.h"
#include "OutputFiles.h"
#include "PDFDocument.h"
#include "QNWUtil.h"
#include "TextDocumentPrinter.h"
#include "TypeIdentifiers.h"

namespace {

// Scratch files of the job, removed when it leaves the call that made them, on every path.
class ScratchFiles {
public:
    ScratchFiles() = default;
    ~ScratchFiles() {
        for (const QString& path : m_paths) QFile::remove(path);
    }
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    void add(const QUrl& url) { m_paths.append(url.toLocalFile()); }

private:
    QStringList m_paths;
};

// A document is rich when its type is one of the readers' rich formats; plain text, source code, logs,
// plain XML and files of no known type are not.
bool IsRichDocument(const QString& path) {
    const QString type = DocumentTypeIdentifierForFile(path);
    if (type.isEmpty()) return false;
    const QString plainText = QStringLiteral("public.plain-text");
    for (const QString& readerType : DocumentReaderTypeIdentifiers()) {
        if (readerType == plainText) continue;
        if (TypeConformsTo(type, readerType)) return true;
    }
    return false;
}

// Drops the blank pages; when every page is blank the first one stays, so the document keeps a page.
// Pages that the layout shows to carry enough text are not blank and need no look at the PDF.
void DropBlankPages(PDFDocument& document, const std::vector<int>& visibleCharacters) {
    const int pages = document.pageCount();
    std::vector<bool> blank(pages);
    bool allBlank = true;
    for (int i = 0; i < pages; ++i) {
        blank[i] = !PageHasText(visibleCharacters, i) && IsBlankPDFPage(document.pageAtIndex(i));
        allBlank = allBlank && blank[i];
    }
    if (allBlank) blank[0] = false;
    // From the back, so the indices of the pages still to look at do not move.
    for (int i = pages - 1; i >= 0; --i)
        if (blank[i]) document.removePageAtIndex(i);
}

QUrl FileURLOfEntry(const SourceEntryMap& entry) { return entry.value(kSourceFilePathKey).toUrl(); }

// Runs work on a thread that has a Qt event dispatcher. QTextDocument's layout starts timers while it lays
// out in steps; on a thread Qt did not start (the export thread, a harness worker) each start warns and does
// nothing. The work then runs on a QThread of its own, which the caller waits for; its failure reason comes
// back with it. The documents it makes belong to that thread and end there.
bool RunWhereTimersWork(const std::function<bool()>& work) {
    if (QAbstractEventDispatcher::instance() != nullptr) return work();
    bool result = false;
    QString reason;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        FailureScope scope;
        result = work();
        if (!result) reason = scope.reason();
    }));
    thread->start();
    thread->wait();
    return result || Fail(reason);
}

}  // namespace

TextPrintJob::TextPrintJob() = default;

TextPrintJob::~TextPrintJob() { destinationURL.clear(); }

void TextPrintJob::Configure(double paperWidth, double paperHeight, double leftMargin, double rightMargin,
                             double topMargin, double bottomMargin, quint64 orientation,
                             const PDFWriteOptions* pdfWriteOptions_, const TextAttributes* textAttributes_,
                             bool overrideRichText_) {
    configure(PageSetup{paperWidth, paperHeight, leftMargin, rightMargin, topMargin, bottomMargin, orientation == 1},
              pdfWriteOptions_, textAttributes_, overrideRichText_);
}

void TextPrintJob::configure(const PageSetup& page_, const PDFWriteOptions* pdfWriteOptions_,
                             const TextAttributes* textAttributes_, bool overrideRichText_) {
    sourceURLs = nullptr;
    destinationURL.clear();
    page = page_;
    pdfWriteOptions = pdfWriteOptions_;
    textAttributes = textAttributes_;
    overrideRichText = overrideRichText_ ? 1 : 0;
}

void TextPrintJob::SetOptions(const OrvinetConversionOptions& options) {
    configure(PageSetupOf(options), options.pdfWriteOptions, options.textAttributes, options.overrideRichText != 0);
    sourceURLs = options.sourceURLs;
    destinationURL = options.destinationURL;
}

void TextPrintJob::Configure(const AllToPDFConversionOptions& options) {
    configure(PageSetupOf(options), options.pdfWriteOptions, options.textAttributes, options.overrideRichText != 0);
    SetProgressCallback(options.progressCallback);
}

void TextPrintJob::SetProgressCallback(const ProgressCallbackInfo& callback) { progressCallback = callback; }

bool TextPrintJob::PrintDocument(const QUrl& fileURL, const QUrl& targetURL) {
    // Margins that leave no text area (possible in landscape, where they are checked against the other
    // side) would give no pages or endless ones.
    if (!(page.textWidth() > 0 && page.textHeight() > 0))
        return Fail(QStringLiteral("the margins leave no room for text on the page"));
    if (!fileURL.isLocalFile()) return Fail(QStringLiteral("not a local file"));
    if (!targetURL.isLocalFile()) return Fail(QStringLiteral("the destination is not a local file"));

    const QString path = fileURL.toLocalFile();
    const QUrl scratchURL = GetTemporaryFileURL();
    if (scratchURL.isEmpty()) return Fail(QStringLiteral("no scratch file can be made in the temporary folder"));
    ScratchFiles scratch;
    scratch.add(scratchURL);
    visibleCharactersPerPage.clear();
    const bool printedToScratch = RunWhereTimersWork([&] {
        QString readError;
        std::unique_ptr<QTextDocument> document = ReadDocumentFile(path, &readError);
        if (!document)
            return Fail(readError.isEmpty() ? QStringLiteral("the document cannot be read") : readError);
        if (textAttributes && (overrideRichText || !IsRichDocument(path)))
            ApplyTextAttributes(*document, textAttributes->font, textAttributes->color);
        if (!PrintTextDocumentToPDFFile(*document, page, scratchURL.toLocalFile(), &visibleCharactersPerPage))
            return Fail(QStringLiteral("the document cannot be printed"));
        return true;
    });
    if (!printedToScratch) return false;

    std::unique_ptr<PDFDocument> printed;
    {
        FailureScope scope;
        printed = PDFDocument::initWithURL(scratchURL);
    }
    if (!printed) return Fail(QStringLiteral("the printed pages cannot be read back"));
    if (printed->pageCount() == 0) return Fail(QStringLiteral("printing gave no pages"));
    // The counts describe the printed pages only when the page counts agree.
    if (visibleCharactersPerPage.size() != static_cast<size_t>(printed->pageCount()))
        visibleCharactersPerPage.clear();

    // Hand-over: the caller merges the pages, and writes the merged document with the run's options.
    if (saveAsSinglePDF) return printed->writeToURL(targetURL);

    DropBlankPages(*printed, visibleCharactersPerPage);
    // No second attempt without the write options: the write already falls back to the temporary folder
    // when no scratch file can be made beside the target, and a direct write would fail where it failed.
    return WritePDFDocumentToURL(*printed, targetURL, pdfWriteOptions);
}

bool TextPrintJob::ExportEachDocument() {
    saveAsSinglePDF = 0;
    if (!sourceURLs) return true;
    bool result = true;
    for (const SourceEntryMap& entry : *sourceURLs) {
        const QUrl file = FileURLOfEntry(entry);
        if (file.isEmpty()) continue;
        const QUrl target = GetUniqueFileURLForSource(destinationURL, file, QStringLiteral("pdf"), false);
        ReportProgress(progressCallback, ProgressStatusNextFile);
        if (!PrintDocument(file, target)) result = false;
        if (IsConversionCancelled(progressCallback)) return false;
    }
    return result;
}

bool TextPrintJob::CombineAllDocuments() {
    saveAsSinglePDF = 1;
    if (!sourceURLs) return Fail(QStringLiteral("no source files were given"));

    PDFDocument merged;
    int insertIndex = 0;
    // Pages are copied into the merged document as it is written; their documents and files stay until then.
    std::vector<std::unique_ptr<PDFDocument>> printedDocuments;
    ScratchFiles scratch;
    bool everyEntryAdded = true;
    bool cancelled = false;

    for (const SourceEntryMap& entry : *sourceURLs) {
        const QUrl file = FileURLOfEntry(entry);
        if (file.isEmpty()) continue;
        const QUrl scratchURL = GetTemporaryFileURL();
        if (scratchURL.isEmpty()) {
            everyEntryAdded = false;
            continue;
        }
        scratch.add(scratchURL);
        ReportProgress(progressCallback, ProgressStatusNextFile);

        bool added = false;
        if (PrintDocument(file, scratchURL)) {
            std::unique_ptr<PDFDocument> printed = PDFDocument::initWithURL(scratchURL);
            added = printed && printed->pageCount() > 0;
            for (int pageIndex = 0; added && pageIndex < printed->pageCount(); ++pageIndex) {
                added = !merged.insertPage(printed->pageAtIndex(pageIndex), insertIndex).isNull();
                if (added) ++insertIndex;
            }
            if (printed) printedDocuments.push_back(std::move(printed));
        }
        if (!added) everyEntryAdded = false;

        cancelled = IsConversionCancelled(progressCallback);
        if (cancelled) break;
    }
    if (cancelled || merged.pageCount() == 0) return false;

    const bool written = WriteMergedDocumentToURL(merged, destinationURL, pdfWriteOptions, progressCallback);
    return written && everyEntryAdded;
}
