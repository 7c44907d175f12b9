#pragma once
// Extraction of the text of PDF pages into text files: one file per page, or one file for a page range.
//
// A page's text comes from poppler's text device: plain text in poppler's reading order, rich text from its
// words with font families, sizes, bold/italic guessed from the font names, and the text's colour (see
// PDFPageTextReader). Words that are separate boxes on a line are kept apart by the gap between them. Files
// are plain text (UTF-8, or UTF-16 little-endian with a byte-order mark), RTF, RTFD, Office Open XML or
// OpenDocument text. Word 97 files are not written: that format is refused (NO) before anything is read.
//
// Ownership: the caller fills PDFTextExtractionOptions and keeps it alive for the call; the extractor reads
// it in place and keeps none of its objects. The extractor owns the opened document.
//
// Threads: the run, its progress reports and its writes happen on the calling thread, page by page; long
// ranges are read ahead on worker threads, one poppler document each. Progress reports go to the
// receiver's thread and are waited for (see ProgressCallbackInfo); on the receiver's own thread they are
// direct calls.
//
// Files: names come from GetUniqueFileURLInDirectory without replacing (an existing "book-001.txt" makes
// the new file "book-001 1.txt"). Every file is written completely beside its final name and then renamed
// into place, so a failed write leaves no partial file.

#include <QString>
#include <QUrl>
#include <cstdint>
#include <memory>

#include "ConversionOptions.h"
#include "ImageRenderJob.h"  // PageRangeMode
#include "TextRuns.h"

class QTextDocument;
struct PopplerInput;

// The format of the written text files (PDFTextExtractionOptions::textFormat).
enum TextOutputFormat : std::int32_t {
    TextOutputPlainUTF8 = 1,
    TextOutputPlainUTF16 = 2,  // little-endian, beginning with the byte-order mark FF FE
    TextOutputRTF = 3,
    TextOutputRTFD = 4,        // a folder holding TXT.rtf
    TextOutputWord97 = 5,      // not supported: the run answers NO
    TextOutputOfficeOpenXML = 6,
    TextOutputOpenDocument = 7,
};

struct PDFTextExtractionOptions {
    QUrl sourceURL;                  // the PDF file
    QUrl destinationURL;             // the folder that receives the files
    QString outputBaseName;          // base of the file names; null or empty = the source's name without
                                     // its last extension
    QString fileExtension;           // extension of every file written; null or empty = none. Not derived
                                     // from textFormat: the caller supplies both
    QString password;                // tried when the document is locked
    std::int32_t textFormat = 0;     // TextOutputFormat
    std::int64_t onePerPage = 0;     // non-zero: one file per page; zero: one file for the whole range
    std::int64_t firstPage = 0;      // from 1
    std::int64_t lastPage = 0;       // from 1
    std::int32_t pageRangeMode = 0;  // PageRangeMode: 0 all pages, 1 firstPage only, 2 firstPage to lastPage
    ProgressCallbackInfo progressCallback;  // cancel question and page number (from 1) before each page
};

// Writes the text of the chosen pages. YES when at least one page had text and every file it meant to write
// was written. NO for a null record, a missing source or destination, an unsupported textFormat, a file
// that is no readable PDF, a first page outside the document (modes 1 and 2), a range that ends before it
// starts, or a failed write. A range without text answers NO with the stated outcome "the document has no
// text" (also recorded as the failure reason). A page without text gets no file. A cancel stops before
// the next page; in one-file mode the text gathered so far is still written.
//
// Each page is bounded in time (PageTimeLimit, PAGLOOM_PAGE_SECONDS). A page that runs out gets no text: in
// per-page mode it gets no file, in one-file mode the file holds the other pages' text without it. The other
// pages are still read and written, and the entry answers NO with the reason of the first such page, "page N
// took longer than S s".
bool ExtractPDFText(PDFTextExtractionOptions* options);

class PDFTextExtractor {
public:
    // Opens the source (with the password when it needs one); throws the int 301, with the failure reason
    // recorded, when it is no readable PDF or stays locked.
    explicit PDFTextExtractor(const PDFTextExtractionOptions& options);
    ~PDFTextExtractor();
    PDFTextExtractor(const PDFTextExtractor&) = delete;
    PDFTextExtractor& operator=(const PDFTextExtractor&) = delete;

    bool Extract();

    // Writes one file in the options' format; false when the format is unsupported or the write failed.
    bool WriteText(const QUrl& url, const QTextDocument& text) const;
    // The same for plain text (the plain formats only), and for paragraphs of runs (RTF, RTFD, Office Open
    // XML only).
    bool WritePlainText(const QUrl& url, const QString& text) const;
    bool WriteParagraphs(const QUrl& url, const QList<textfiles::TextParagraph>& paragraphs) const;

    // Whether a page's plain text counts as content: longer than 19 UTF-16 units, or not empty once
    // whitespace and U+FFFC (object replacement) are trimmed from both ends. poppler drops text made only
    // of spaces and never marks images, so in practice a page counts when it shows a visible character.
    static bool HasContent(const QString& plainText);

    // The base names of per-page files: "base-007" for page 7 of a document of 100 to 999 pages.
    static QString PageFileName(const QString& baseName, std::int64_t pageNumber, std::int64_t pageCount);

private:
    const PDFTextExtractionOptions& m_options;
    std::unique_ptr<PopplerInput> m_input;
};
