#include "CombineAllIntoPDF.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "GraphicsUtilities.h"
#include "EntryFailures.h"
#include "HTMLToPDF.h"
#include "ImagePageComposer.h"
#include "ImagePageComposerQueue.h"
#include "OutputFiles.h"
#include "PageTurning.h"
#include "PDFDocument.h"
#include "PDFMergeWriter.h"
#include "QNWUtil.h"
#include "TextPrintJob.h"

namespace {

// The state of one merge run: the streaming writer of the merged file and the run's options. Each entry's
// pages are written out as soon as the entry is converted, so only one source is open at a time.
struct MergeRun {
    const AllToPDFConversionOptions& options;
    PDFMergeWriter writer;
};

// The bookmark label of a source: its file name without its last extension.
QString OutlineLabelForSource(const QUrl& source) {
    const QString name = QFileInfo(source.toLocalFile()).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// A destination showing the top of a page: the upper-left corner of its crop box.
PDFDestination TopOfPage(const PDFPage& page) {
    if (page.isNull()) return PDFDestination(page, QPointF(0, 0));
    const QRectF crop = page.boundsForBox(kPDFDisplayBoxCropBox);
    return PDFDestination(page, QPointF(crop.left(), crop.top() + crop.height()));
}

// Writes the given pages of a document, with the file's bookmark (when the run asks for bookmarks) on the
// first of them and entryOutline's items beneath it.
bool AppendPages(MergeRun& run, const PDFDocument& document, const std::vector<int>& pages, const QUrl& source,
                 std::shared_ptr<PDFOutline> entryOutline = nullptr) {
    if (pages.empty()) return true;
    if (!run.options.addFileBookmarks) return run.writer.appendPages(document, pages, nullptr);
    if (!entryOutline) entryOutline = PDFOutline::init();
    entryOutline->setLabel(OutlineLabelForSource(source));
    entryOutline->setDestination(TopOfPage(document.pageAtIndex(pages.front())));
    return run.writer.appendPages(document, pages, entryOutline.get());
}

std::vector<int> AllPages(const PDFDocument& document) {
    std::vector<int> pages(static_cast<size_t>(document.pageCount()));
    for (size_t p = 0; p < pages.size(); ++p) pages[p] = static_cast<int>(p);
    return pages;
}

// The pages of a PDF entry, unlocked and turned; false when it adds nothing.
bool AddPDFEntry(MergeRun& run, const SourceEntryMap& entry, const QUrl& source) {
    const std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(source);
    if (!document) return Fail(QStringLiteral("the PDF cannot be read"));
    if (document->isEncrypted()) {
        const QString password = entry.value(kSourcePasswordKey).toString();
        if (!document->unlockWithPassword(password)) return Fail(PDFUnlockFailureReason(password));
        if (!document->allowsPrinting()) return Fail(QStringLiteral("the document does not permit printing"));
    }
    const int pages = document->pageCount();
    if (pages == 0) return Fail(QStringLiteral("the document has no pages"));

    // The writer copies the pages as they are, so they are turned first.
    const int angle = QuarterTurnFromEntry(entry);
    for (int p = 0; angle && p < pages; ++p) {
        PDFPage page = document->pageAtIndex(p);
        TurnPage(page, angle);
    }
    // The document's own bookmarks follow beneath the bookmark of its file.
    return AppendPages(run, *document, AllPages(*document), source,
                       run.options.addFileBookmarks ? document->outlineRoot() : nullptr);
}

// Removes a scratch file in the temporary folder when it goes out of scope, on every path.
class ScratchFileRemover {
public:
    explicit ScratchFileRemover(const QUrl& url) : m_path(url.toLocalFile()) {}
    ~ScratchFileRemover() {
        if (!m_path.isEmpty()) QFile::remove(m_path);
    }
    ScratchFileRemover(const ScratchFileRemover&) = delete;
    ScratchFileRemover& operator=(const ScratchFileRemover&) = delete;

private:
    QString m_path;
};

// Writes the pages of a printed scratch PDF that are not blank, with an outline entry on the first of them.
// False when the scratch file cannot be opened or has no pages; a document whose every page is blank adds
// nothing and is not a failure.
bool AddPrintedPages(MergeRun& run, const QUrl& scratch, const QUrl& source,
                     const std::vector<int>& visibleCharacters = {}) {
    std::unique_ptr<PDFDocument> printed;
    {
        // A printed file that cannot be read back is the printer's failure, not the source's.
        FailureScope scope;
        printed = PDFDocument::initWithURL(scratch);
    }
    if (!printed) return Fail(QStringLiteral("the printed pages cannot be read back"));
    if (printed->pageCount() == 0) return Fail(QStringLiteral("printing gave no pages"));
    std::vector<int> pages;
    for (int p = 0; p < printed->pageCount(); ++p) {
        if (!PageHasText(visibleCharacters, p) && IsBlankPDFPage(printed->pageAtIndex(p))) continue;
        pages.push_back(p);
    }
    return AppendPages(run, *printed, pages, source);
}

// A text document printed into a scratch PDF by the text print job (without write options: protection is
// applied once, to the merged file).
bool AddDocumentEntry(MergeRun& run, const QUrl& source) {
    const QUrl scratch = GetTemporaryFileURL();
    if (scratch.isEmpty()) return Fail(QStringLiteral("no scratch file can be made in the temporary folder"));
    ScratchFileRemover remover(scratch);
    TextPrintJob job;
    job.Configure(run.options);
    job.saveAsSinglePDF = 1;
    if (!job.PrintDocument(source, scratch)) return false;
    return AddPrintedPages(run, scratch, source, job.visibleCharactersPerPage);
}

// An HTML document printed by the web view into a scratch PDF, without write options.
bool AddHTMLEntry(MergeRun& run, const QUrl& source) {
    // A missing file fails before the web engine is started for it.
    if (!QFileInfo::exists(source.toLocalFile())) return Fail(QStringLiteral("no such file"));
    const QUrl scratch = GetTemporaryFileURL();
    if (scratch.isEmpty()) return Fail(QStringLiteral("no scratch file can be made in the temporary folder"));
    ScratchFileRemover remover(scratch);
    HTMLToPDF converter;
    converter.Init(run.options, nullptr);
    converter.SetTempDestinationURL(scratch);
    if (!converter.SaveAsPDF(source)) return false;
    return AddPrintedPages(run, scratch, source);
}

// An image entry: the pages rendered for it are composed into a document of their own, then written.
bool AddImageEntry(MergeRun& run, const QUrl& source, ImagePageRenderQueue& images, int index) {
    ImagePageComposer composer;
    composer.SetConversionSettings(run.options);
    composer.SetProgressCallback(run.options.progressCallback);
    // The entry's pages are written out right below: their images need not wait on disk.
    composer.spoolPageImages = false;
    PDFDocument document;
    int insertIndex = 0;
    QString lostPages;
    if (!composer.InsertPageImages(images.take(index, &lostPages), &document, &insertIndex)) return false;
    if (!AppendPages(run, document, AllPages(document), source)) return false;
    // The pages that could be made are in the merged file; the entry still fails for the page it lost.
    return lostPages.isEmpty() || Fail(lostPages);
}

}  // namespace

bool CombineAllIntoPDF(const AllToPDFConversionOptions& options) {
    MergeRun run{options, {}};
    // A destination that cannot be written is reported once the entries are read, at saving time.
    {
        FailureScope scope;
        run.writer.open(options.destinationURL.toLocalFile(), options.pdfWriteOptions);
    }
    bool everyEntryAdded = true;
    bool cancelled = false;

    const QList<SourceEntryMap>& entries = *options.sourceURLs;
    const std::unique_ptr<ImagePageRenderQueue> images = RenderImageEntriesAhead(options);
    for (int i = 0; i < entries.size() && !cancelled; ++i) {
        const SourceEntryMap& entry = entries[i];
        const QUrl source = entry.value(kSourceFilePathKey).toUrl();
        ReportProgress(options.progressCallback, ProgressStatusNextFile);

        FailureScope scope;
        bool added = false;
        switch (entry.value(kSourceFileTypeKey).toInt()) {
        case SourceFileTypePDF:
            added = AddPDFEntry(run, entry, source);
            break;
        case SourceFileTypeDocument:
            added = AddDocumentEntry(run, source);
            break;
        case SourceFileTypeHTML:
            added = AddHTMLEntry(run, source);
            break;
        case SourceFileTypeImage:
            added = AddImageEntry(run, source, *images, i);
            break;
        default:
            // No converter for this kind of entry: it adds nothing.
            added = Fail(UnknownFileTypeReason(entry.value(kSourceFileTypeKey).toInt()));
            break;
        }
        if (!added) {
            everyEntryAdded = false;
            AddFailure(options.failures, i, source.toLocalFile(), scope);
        }
        cancelled = IsConversionCancelled(options.progressCallback);
    }

    // Without finish() the writer leaves the destination as it was.
    if (cancelled || run.writer.pageCount() == 0) return false;

    ReportProgress(options.progressCallback, ProgressStatusSaving);
    FailureScope scope;
    const bool written = run.writer.finish();
    if (!written) {
        const QString path = options.destinationURL.toLocalFile();
        AddFailure(options.failures, -1, path, scope);
    }
    ReportProgress(options.progressCallback, ProgressStatusSaved);
    return written && everyEntryAdded;
}
