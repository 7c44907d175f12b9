#pragma once
// Printing text documents (plain text, source code, logs, XML, RTF, RTFD, Word, OpenDocument text) to PDF.
//
// A job reads one document with the platform's document readers, lays it out in the text area of the sheet
// (the paper less its margins, turned when orientation is landscape), prints it to a scratch PDF and then,
// depending on saveAsSinglePDF:
//  - per-file mode (0): drops the blank pages (a document whose pages are all blank keeps its first page,
//    so no PDF without pages is ever written) and writes the target file with pdfWriteOptions, through a
//    scratch file beside it that is renamed over it;
//  - hand-over mode (1): writes the printed document unchanged, without options, to the target (a scratch
//    URL of the caller, who merges its pages and drops the blank ones itself).
// Plain text gets textAttributes' font and colour; rich documents keep their own unless overrideRichText is
// set. A scratch file of the job never outlives the call that made it.
//
// Ownership: the job borrows sourceURLs, pdfWriteOptions, textAttributes and the progress receiver; the
// caller keeps them alive while the job runs. Lengths are points (1/72 inch), describing the portrait sheet.
//
// Threads: runs wholly on the calling thread (normally the export thread; a QGuiApplication must exist for
// fonts). Progress reports of the tool loops wait for the receiver's thread. One job is used by one thread.

#include <QList>
#include <QUrl>
#include <vector>

#include "ConversionOptions.h"
#include "GraphicsUtilities.h"

// True when the counts say page index carries enough text to be kept without a look at its pixels.
inline bool PageHasText(const std::vector<int>& visibleCharacters, int index) {
    return index >= 0 && static_cast<size_t>(index) < visibleCharacters.size() &&
           visibleCharacters[static_cast<size_t>(index)] >= kBlankPageTextLimit;
}

class TextPrintJob {
public:
    TextPrintJob();
    ~TextPrintJob();
    TextPrintJob(const TextPrintJob&) = delete;
    TextPrintJob& operator=(const TextPrintJob&) = delete;

    // The sheet, margins, orientation (exactly 1 = landscape), write options, text attributes and rich-text
    // override for the documents to come; clears sourceURLs and destinationURL.
    void Configure(double paperWidth, double paperHeight, double leftMargin, double rightMargin, double topMargin,
                   double bottomMargin, quint64 orientation, const PDFWriteOptions* pdfWriteOptions,
                   const TextAttributes* textAttributes, bool overrideRichText);
    // Everything Configure sets, plus sourceURLs and destinationURL, from a tool's record (pageWidth and
    // pageHeight become the paper size). The progress receiver is set with SetProgressCallback.
    void SetOptions(const OrvinetConversionOptions& options);
    // Configure with an export record's sheet, write options, text attributes and rich-text override, and
    // SetProgressCallback with its receiver.
    void Configure(const AllToPDFConversionOptions& options);
    void SetProgressCallback(const ProgressCallbackInfo& callback);

    // Prints the document at fileURL and writes the result to targetURL as the mode says. False, with nothing
    // written at the target, when the text area is not positive, no reader opens the file, printing fails,
    // or (per-file mode) the output cannot be written.
    bool PrintDocument(const QUrl& fileURL, const QUrl& targetURL);

    // The tool loops over sourceURLs (entries with "FilePath"; an entry without one is skipped).
    // ExportEachDocument: one PDF per entry in the folder destinationURL, named after the entry's file
    // ("name.pdf", "name 1.pdf", ...); reports ProgressStatusNextFile before each entry and asks for
    // cancellation after each. True when every entry was written and the run was not cancelled (an empty
    // list is true). Outputs written before a failure or a cancel stay.
    bool ExportEachDocument();
    // CombineAllDocuments: every entry's pages (blank pages included), in list order, into one PDF at the
    // file destinationURL, written with pdfWriteOptions. Reports ProgressStatusNextFile before each entry,
    // and ProgressStatusSaving and ProgressStatusSaved around the write. False, with nothing written, after
    // a cancel or when no entry gave a page; false also when the write fails or any entry failed.
    bool CombineAllDocuments();

    // The job's settings, in the order the tools and drivers know them. The drivers set saveAsSinglePDF
    // directly: the per-file driver to 0, the merge driver to 1.
    const QList<SourceEntryMap>* sourceURLs = nullptr;
    QUrl destinationURL;
    ProgressCallbackInfo progressCallback;
    PageSetup page;  // paper (portrait), margins, landscape for an orientation of exactly 1
    const PDFWriteOptions* pdfWriteOptions = nullptr;
    const TextAttributes* textAttributes = nullptr;
    qint8 overrideRichText = 0;
    qint8 saveAsSinglePDF = 0;
    // Filled by PrintDocument: for each printed page, a lower bound of the text characters it carries
    // (empty when unknown). A page with kBlankPageTextLimit or more is not blank.
    std::vector<int> visibleCharactersPerPage;

private:
    void configure(const PageSetup& page, const PDFWriteOptions* pdfWriteOptions,
                   const TextAttributes* textAttributes, bool overrideRichText);
};
