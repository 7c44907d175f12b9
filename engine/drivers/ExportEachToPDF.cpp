#include "ExportEachToPDF.h"

#include <QFileInfo>
#include <memory>

#include "EntryFailures.h"
#include "Failure.h"
#include "HTMLToPDF.h"
#include "ImagePageComposer.h"
#include "ImagePageComposerQueue.h"
#include "OutputFiles.h"
#include "PageTurning.h"
#include "PDFDocument.h"
#include "QNWUtil.h"
#include "TextPrintJob.h"

namespace {

void TurnPages(PDFDocument& document, int angle) {
    for (int i = 0; i < document.pageCount(); ++i) {
        PDFPage page = document.pageAtIndex(i);
        TurnPage(page, angle);
    }
}

// A PDF whose rewrite failed is copied unchanged under its output name. That copy carries none of the run's
// protection, so when the run asks for a password the entry fails instead: a file the user asked to protect
// is never written unprotected. why is the reason the document could not be rewritten: it is the entry's
// reason when the copy is refused.
bool CopyUnchanged(const QUrl& source, const QUrl& output, const PDFWriteOptions* writeOptions, const QString& why) {
    if (writeOptions && writeOptions->asksForPassword()) return Fail(why);
    return CopyFileToURL(source, output);
}

// Whether the output of a PDF entry would differ from its source: a turn, metadata or protection asked.
bool AsksForChange(const SourceEntryMap& entry, const PDFWriteOptions* writeOptions) {
    if (QuarterTurnFromEntry(entry) != 0) return true;
    if (!writeOptions) return false;
    return writeOptions->asksForPassword() || !writeOptions->Title.isEmpty() || !writeOptions->Author.isEmpty() ||
           !writeOptions->Subject.isEmpty() || !writeOptions->Keywords.isEmpty();
}

bool ExportPDFEntry(const SourceEntryMap& entry, const QUrl& source, const QUrl& output,
                    const PDFWriteOptions* writeOptions) {
    std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(source);
    if (!document) return false;

    if (document->isEncrypted()) {
        const QString password = entry.value(kSourcePasswordKey).toString();
        // A locked document (or one whose owner forbids printing) can only be copied as it is: when the
        // entry asks for any change, a copy would silently ignore it.
        QString why;
        if (!document->unlockWithPassword(password))
            why = PDFUnlockFailureReason(password);
        else if (!document->allowsPrinting())
            why = QStringLiteral("the document does not permit printing");
        if (!why.isEmpty()) {
            if (AsksForChange(entry, writeOptions)) return Fail(why);
            return CopyFileToURL(source, output);
        }
    }
    // A document without pages would give an output that readers refuse.
    if (document->pageCount() == 0) return Fail(QStringLiteral("the document has no pages"));

    if (const int angle = QuarterTurnFromEntry(entry)) TurnPages(*document, angle);

    QString reason;
    {
        FailureScope scope;
        if (WritePDFDocumentToURL(*document, output, writeOptions)) return true;
        reason = scope.reason();
    }
    return CopyUnchanged(source, output, writeOptions, reason);
}

// A text document is printed by the text print job, which drops blank pages and writes the output itself.
bool ExportDocumentEntry(const AllToPDFConversionOptions& options, const QUrl& source, const QUrl& output) {
    TextPrintJob job;
    job.Configure(options);
    job.saveAsSinglePDF = 0;
    return job.PrintDocument(source, output);
}

// An HTML document is loaded and printed by the web view on the main thread, which writes the output with
// the run's write options while this thread waits.
bool ExportHTMLEntry(const AllToPDFConversionOptions& options, const QUrl& source, const QUrl& output) {
    // A missing file fails before the web engine is started for it.
    if (!QFileInfo::exists(source.toLocalFile())) return Fail(QStringLiteral("no such file"));
    HTMLToPDF converter;
    converter.Init(options, options.pdfWriteOptions);
    converter.SetTempDestinationURL(output);
    return converter.SaveAsPDF(source);
}

// An image entry: one page per representation, placed by the image page composer; no page, no file.
bool ExportImageEntry(const AllToPDFConversionOptions& options, ImagePageRenderQueue& images, int index,
                      const QUrl& output) {
    ImagePageComposer composer;
    composer.SetConversionSettings(options);
    composer.SetProgressCallback(options.progressCallback);
    // The entry's file is written right below: its page images need not wait on disk.
    composer.spoolPageImages = false;
    PDFDocument document;
    int page = 0;
    QString lostPages;
    if (!composer.InsertPageImages(images.take(index, &lostPages), &document, &page)) return false;
    if (!WritePDFDocumentToURL(document, output, options.pdfWriteOptions)) return false;
    // The pages that could be made are written; the entry still fails for the page it lost.
    return lostPages.isEmpty() || Fail(lostPages);
}

}  // namespace

bool ExportEachToPDF(const AllToPDFConversionOptions& options) {
    bool result = true;
    const QList<SourceEntryMap>& entries = *options.sourceURLs;
    const std::unique_ptr<ImagePageRenderQueue> images = RenderImageEntriesAhead(options);
    for (int i = 0; i < entries.size(); ++i) {
        const SourceEntryMap& entry = entries[i];
        const int fileType = entry.value(kSourceFileTypeKey).toInt();
        const QUrl source = entry.value(kSourceFilePathKey).toUrl();
        const QUrl output = GetUniqueFileURLForSource(options.destinationURL, source, QStringLiteral("pdf"), false);

        ReportProgress(options.progressCallback, ProgressStatusNextFile);

        FailureScope scope;
        bool converted = false;
        switch (fileType) {
        case SourceFileTypePDF:
            converted = ExportPDFEntry(entry, source, output, options.pdfWriteOptions);
            break;
        case SourceFileTypeDocument:
            converted = ExportDocumentEntry(options, source, output);
            break;
        case SourceFileTypeHTML:
            converted = ExportHTMLEntry(options, source, output);
            break;
        case SourceFileTypeImage:
            converted = ExportImageEntry(options, *images, i, output);
            break;
        default:
            // No converter for this kind of entry: it counts as not converted.
            converted = Fail(UnknownFileTypeReason(fileType));
            break;
        }
        if (!converted) {
            result = false;
            AddFailure(options.failures, i, source.toLocalFile(), scope);
        }

        if (IsConversionCancelled(options.progressCallback)) {
            result = false;
            break;
        }
    }
    return result;
}
