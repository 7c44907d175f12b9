#include "CombineAllIntoPDF.h"

#include <QFile>
#include <QFileInfo>
#include <future>
#include <memory>

#include "GraphicsUtilities.h"
#include "EntryFailures.h"
#include "HTMLToPDF.h"
#include "ImagePageComposer.h"
#include "ImagePageComposerQueue.h"
#include "OutputFiles.h"
#include "PageTurning.h"
#include "PDFDocument.h"
#include "QNWUtil.h"
#include "TextPrintJob.h"

namespace {

// The state of one merge run: the merged document, where its next page goes, and the run's outline.
struct MergeRun {
    const AllToPDFConversionOptions& options;
    PDFDocument merged;
    int insertIndex = 0;
    std::shared_ptr<PDFOutline> outline = PDFOutline::init();
    int outlineIndex = 0;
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

void AddOutlineEntry(MergeRun& run, const std::shared_ptr<PDFOutline>& entry, const QUrl& source,
                     const PDFPage& firstPage) {
    entry->setLabel(OutlineLabelForSource(source));
    entry->setDestination(TopOfPage(firstPage));
    run.outline->insertChild(entry, run.outlineIndex++);
}

// A PDF entry's file opened, or why it could not be (opening may run on another thread, so the reason
// travels with the result).
struct OpenedDocument {
    std::unique_ptr<PDFDocument> document;
    QString reason;
};

OpenedDocument OpenPDFEntry(const QUrl& source) {
    FailureScope scope;
    OpenedDocument opened{PDFDocument::initWithURL(source), {}};
    if (!opened.document) opened.reason = scope.reason(QStringLiteral("the PDF cannot be read"));
    return opened;
}

// Opens the PDF of entry index on another thread while the current entry is merged, so that reading the
// next file's structure overlaps copying the current one. An entry that is not a PDF gets no future.
std::future<OpenedDocument> OpenAhead(const QList<SourceEntryMap>& entries, int index) {
    if (index >= entries.size() || entries[index].value(kSourceFileTypeKey).toInt() != SourceFileTypePDF)
        return {};
    const QUrl source = entries[index].value(kSourceFilePathKey).toUrl();
    return std::async(std::launch::async, [source] { return OpenPDFEntry(source); });
}

// The pages of a PDF entry, unlocked and turned; false when it adds nothing.
bool AddPDFEntry(MergeRun& run, const SourceEntryMap& entry, const QUrl& source, OpenedDocument opened) {
    if (!opened.document) return Fail(opened.reason);
    const std::unique_ptr<PDFDocument>& document = opened.document;
    if (document->isEncrypted()) {
        const QString password = entry.value(kSourcePasswordKey).toString();
        if (!document->unlockWithPassword(password)) return Fail(PDFUnlockFailureReason(password));
        if (!document->allowsPrinting()) return Fail(QStringLiteral("the document does not permit printing"));
    }
    const int pages = document->pageCount();
    if (pages == 0) return Fail(QStringLiteral("the document has no pages"));

    if (run.options.addFileBookmarks) {
        // The document's own bookmarks follow beneath the bookmark of its file.
        std::shared_ptr<PDFOutline> entryOutline = document->outlineRoot();
        if (!entryOutline) entryOutline = PDFOutline::init();
        AddOutlineEntry(run, entryOutline, source, document->pageAtIndex(0));
    }

    // Pages are copied into the merged document, so they are turned before they are inserted.
    const int angle = QuarterTurnFromEntry(entry);
    for (int p = 0; p < pages; ++p) {
        PDFPage page = document->pageAtIndex(p);
        TurnPage(page, angle);
        if (run.merged.insertPage(page, run.insertIndex).isNull())
            return Fail(QStringLiteral("page %1 of %2 cannot be copied").arg(p + 1).arg(pages));
        ++run.insertIndex;
    }
    return true;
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

// Moves the pages of a printed scratch PDF that are not blank into the merged document, with an outline
// entry on the first of them. False when the scratch file cannot be opened or has no pages; a document whose
// every page is blank adds nothing and is not a failure.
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
    int first = -1;
    for (int p = 0; p < printed->pageCount(); ++p) {
        const PDFPage page = printed->pageAtIndex(p);
        if (!PageHasText(visibleCharacters, p) && IsBlankPDFPage(page)) continue;
        if (run.merged.insertPage(page, run.insertIndex).isNull())
            return Fail(QStringLiteral("printed page %1 cannot be copied").arg(p + 1));
        if (first < 0) first = run.insertIndex;
        ++run.insertIndex;
    }
    if (run.options.addFileBookmarks && first >= 0)
        AddOutlineEntry(run, PDFOutline::init(), source, run.merged.pageAtIndex(first));
    return true;
}

// A text document printed into a scratch PDF by the text print job (without write options: protection is
// applied once, to the merged file).
bool AddDocumentEntry(MergeRun& run, const QUrl& source) {
    const QUrl scratch = GetTemporaryFileURL();
    if (scratch.isEmpty()) return Fail(QStringLiteral("no scratch file can be made in the temporary folder"));
    ScratchFileRemover remover(scratch);
    const AllToPDFConversionOptions& options = run.options;
    TextPrintJob job;
    job.Configure(options.pageWidth, options.pageHeight, options.leftMargin, options.rightMargin,
                  options.topMargin, options.bottomMargin, options.orientation, options.pdfWriteOptions,
                  options.textAttributes, options.overrideRichText != 0);
    job.SetProgressCallback(options.progressCallback);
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
    const AllToPDFConversionOptions& options = run.options;
    HTMLToPDF converter;
    converter.Init(options.pageWidth, options.pageHeight, options.leftMargin, options.rightMargin,
                   options.topMargin, options.bottomMargin, options.orientation, nullptr);
    converter.SetProgressCallbackInfo(options.progressCallback);
    converter.SetTempDestinationURL(scratch);
    if (!converter.SaveAsPDF(source)) return false;
    return AddPrintedPages(run, scratch, source);
}

// An image entry: the pages rendered for it go into the merged document at the running index.
bool AddImageEntry(MergeRun& run, const QUrl& source, ImagePageRenderQueue& images, int index) {
    ImagePageComposer composer;
    composer.SetConversionSettings(run.options);
    composer.SetProgressCallback(run.options.progressCallback);
    const int first = run.insertIndex;
    QString lostPages;
    if (!composer.InsertPageImages(images.take(index, &lostPages), &run.merged, &run.insertIndex)) return false;
    if (run.options.addFileBookmarks)
        AddOutlineEntry(run, PDFOutline::init(), source, run.merged.pageAtIndex(first));
    // The pages that could be made stay in the merged file; the entry still fails for the page it lost.
    return lostPages.isEmpty() || Fail(lostPages);
}

}  // namespace

bool CombineAllIntoPDF(const AllToPDFConversionOptions& options) {
    MergeRun run{options, {}, 0, PDFOutline::init(), 0};
    bool everyEntryAdded = true;
    bool cancelled = false;

    const QList<SourceEntryMap>& entries = *options.sourceURLs;
    const std::unique_ptr<ImagePageRenderQueue> images = RenderImageEntriesAhead(options);
    std::future<OpenedDocument> opening = OpenAhead(entries, 0);
    for (int i = 0; i < entries.size() && !cancelled; ++i) {
        const SourceEntryMap& entry = entries[i];
        const QUrl source = entry.value(kSourceFilePathKey).toUrl();
        ReportProgress(options.progressCallback, ProgressStatusNextFile);

        FailureScope scope;
        bool added = false;
        switch (entry.value(kSourceFileTypeKey).toInt()) {
        case SourceFileTypePDF: {
            OpenedDocument document = opening.valid() ? opening.get() : OpenPDFEntry(source);
            opening = OpenAhead(entries, i + 1);
            added = AddPDFEntry(run, entry, source, std::move(document));
            break;
        }
        case SourceFileTypeDocument:
            opening = OpenAhead(entries, i + 1);
            added = AddDocumentEntry(run, source);
            break;
        case SourceFileTypeHTML:
            opening = OpenAhead(entries, i + 1);
            added = AddHTMLEntry(run, source);
            break;
        case SourceFileTypeImage:
            opening = OpenAhead(entries, i + 1);
            added = AddImageEntry(run, source, *images, i);
            break;
        default:
            // No converter for this kind of entry: it adds nothing.
            added = Fail(UnknownFileTypeReason(entry.value(kSourceFileTypeKey).toInt()));
            opening = OpenAhead(entries, i + 1);
            break;
        }
        if (!added) {
            everyEntryAdded = false;
            AddFailure(options.failures, i, source.toLocalFile(), scope);
        }
        cancelled = IsConversionCancelled(options.progressCallback);
    }

    if (cancelled || run.merged.pageCount() == 0) return false;

    ReportProgress(options.progressCallback, ProgressStatusSaving);
    if (run.outline->numberOfChildren() > 0) run.merged.setOutlineRoot(run.outline);
    FailureScope scope;
    const bool written = WritePDFDocumentToURL(run.merged, options.destinationURL, options.pdfWriteOptions);
    if (!written) {
        const QString path = options.destinationURL.toLocalFile();
        AddFailure(options.failures, -1, path, scope);
    }
    ReportProgress(options.progressCallback, ProgressStatusSaved);
    return written && everyEntryAdded;
}
