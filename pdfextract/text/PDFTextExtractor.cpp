/*
 * ExtractPDFText checks the options record and builds a PDFTextExtractor, whose constructor
 * prepares the poppler input or throws an int. Extract then turns the page range into 0-based
 * start and end and reads the pages through ReadPageTexts, in rich mode for every format except
 * plain text. Each page with content is either written to its own file at once or added to one of
 * three gatherers, chosen by format: a plain string, a list of run paragraphs, or a QTextDocument
 * with a cursor at its end. The gathered file is written after the read. Page timeouts, write
 * failures and empty ranges are recorded with Fail and combined into the answer.
 */
#include "PDFTextExtractor.h"

#include <QTextCursor>
#include <QTextDocument>
#include <optional>
#include <exception>
#include <new>

#include "Failure.h"
#include "EntryFailures.h"
#include "PDFPageTextReader.h"
#include "PopplerInput.h"
#include "QNWUtil.h"
#include "StatedOutcome.h"
#include "TextFileWriters.h"

namespace {

// The integer thrown by the constructor when the source is no readable PDF.
constexpr int kUnreadableDocument = 301;

// TextOutputWord97 and any value outside the enum fall to the default and are refused.
bool IsSupportedFormat(std::int32_t format) {
    switch (format) {
    case TextOutputPlainUTF8:
    case TextOutputPlainUTF16:
    case TextOutputRTF:
    case TextOutputRTFD:
    case TextOutputOfficeOpenXML:
    case TextOutputOpenDocument:
        return true;
    default:
        return false;
    }
}

// The file name without its last extension; a leading dot belongs to the name (".notes.pdf" → ".notes").
QString NameWithoutExtension(const QUrl& url) {
    const QString name = url.fileName();
    // lastIndexOf returns -1 when there is no dot and 0 for a leading dot, so only dot > 0 cuts.
    // For example, "archive.tar.pdf" becomes "archive.tar", and "notes" stays "notes".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool IsPlainFormat(std::int32_t format) { return format == TextOutputPlainUTF8 || format == TextOutputPlainUTF16; }

// poppler ends every line with a line break; a page's text ends without one, as a document's plain text does.
void ChopLineBreaks(QString& text) {
    // Both '\n' and '\r' are stripped from the end, so "a\nb\r\n" becomes "a\nb". Breaks inside
    // the text stay.
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == QLatin1Char('\n') || text.at(end - 1) == QLatin1Char('\r'))) --end;
    text.truncate(end);
}

// Formats whose writers take paragraphs of runs directly; OpenDocument goes through a QTextDocument.
bool IsRunsFormat(std::int32_t format) {
    return format == TextOutputRTF || format == TextOutputRTFD || format == TextOutputOfficeOpenXML;
}

// One PDFTextLine becomes one paragraph. An empty family falls back to kDefaultFamily, and a point
// size of 0 or less falls back to kDefaultPointSize. An empty lines vector appends nothing.
void AppendParagraphs(QList<textfiles::TextParagraph>& paragraphs, const std::vector<PDFTextLine>& lines) {
    for (const PDFTextLine& line : lines) {
        textfiles::TextParagraph paragraph;
        paragraph.reserve(qsizetype(line.size()));
        for (const PDFTextRun& run : line) {
            textfiles::TextRun out;
            out.text = run.text;
            out.family = run.family.isEmpty() ? textfiles::kDefaultFamily : run.family;
            out.pointSize = run.pointSize > 0 ? run.pointSize : textfiles::kDefaultPointSize;
            out.bold = run.bold;
            out.italic = run.italic;
            out.color = run.color;
            paragraph.append(std::move(out));
        }
        paragraphs.append(std::move(paragraph));
    }
}

// Extract uses this only for OpenDocument per-page files. The document is built with a fresh
// cursor at its start.
std::unique_ptr<QTextDocument> DocumentOfLines(const std::vector<PDFTextLine>& lines) {
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    InsertTextLines(cursor, lines);
    return document;
}

}  // namespace

// The checks run in order: a null record, missing files, then the format. So a record with both a
// missing source and Word 97 reports the missing file.
bool ExtractPDFText(PDFTextExtractionOptions* options) {
    if (!options) return Fail(QStringLiteral("no options were given"));
    const QString missing = MissingFileReason(options->sourceURL, options->destinationURL);
    if (!missing.isEmpty()) return Fail(missing);
    if (!IsSupportedFormat(options->textFormat))
        return Fail(QStringLiteral("text format %1 is not one text can be written in").arg(options->textFormat));
    // The constructor throws kUnreadableDocument as an int, which the first handler catches.
    // bad_alloc is caught before the general std::exception handler, so it gets its own message.
    try {
        PDFTextExtractor extractor(*options);
        return extractor.Extract();
    } catch (int) {
        // The document could not be opened; opening recorded why.
        return Fail(QStringLiteral("the PDF cannot be read"));
    } catch (const std::bad_alloc&) {
        return Fail(QStringLiteral("out of memory"));
    } catch (const std::exception& error) {
        return Fail(QString::fromLocal8Bit(error.what()));
    }
}

PDFTextExtractor::PDFTextExtractor(const PDFTextExtractionOptions& options) : m_options(options) {
    // A nullopt from Prepare means the file could not be opened or unlocked. Throwing keeps a
    // half-built extractor from existing.
    std::optional<PopplerInput> input = PopplerInput::Prepare(options.sourceURL.toLocalFile(), options.password);
    if (!input) throw kUnreadableDocument;
    m_input = std::make_unique<PopplerInput>(std::move(*input));
}

PDFTextExtractor::~PDFTextExtractor() = default;

bool PDFTextExtractor::HasContent(const QString& plainText) {
    // Anything longer than 19 units counts without a scan. A page of 20 spaces therefore counts as
    // content, while 19 spaces does not.
    if (plainText.size() > 19) return true;
    for (const QChar c : plainText)
        if (!c.isSpace() && c != QChar(0xFFFC)) return true;
    return false;
}

QString PDFTextExtractor::PageFileName(const QString& baseName, std::int64_t pageNumber, std::int64_t pageCount) {
    // The width is the digit count of pageCount, and the page number is zero-padded to it. For
    // example, pageCount 12 and page 3 give "base-03".
    const qsizetype digits = QString::number(pageCount).size();
    return baseName + QLatin1Char('-') + QStringLiteral("%1").arg(pageNumber, int(digits), 10, QLatin1Char('0'));
}

bool PDFTextExtractor::WriteText(const QUrl& url, const QTextDocument& text) const {
    const QString path = url.toLocalFile();
    // Extract reaches this only for OpenDocument, because plain and run formats take the other two
    // writers. The remaining cases serve other callers.
    switch (m_options.textFormat) {
    case TextOutputPlainUTF8: return textfiles::WritePlainUTF8(path, text);
    case TextOutputPlainUTF16: return textfiles::WritePlainUTF16(path, text);
    case TextOutputRTF: return textfiles::WriteRTF(path, text);
    case TextOutputRTFD: return textfiles::WriteRTFD(path, text);
    case TextOutputOfficeOpenXML: return textfiles::WriteOfficeOpenXML(path, text);
    case TextOutputOpenDocument: return textfiles::WriteOpenDocument(path, text);
    default: return false;
    }
}

bool PDFTextExtractor::WritePlainText(const QUrl& url, const QString& text) const {
    const QString path = url.toLocalFile();
    switch (m_options.textFormat) {
    case TextOutputPlainUTF8: return textfiles::WritePlainUTF8(path, text);
    case TextOutputPlainUTF16: return textfiles::WritePlainUTF16(path, text);
    default: return false;
    }
}

bool PDFTextExtractor::WriteParagraphs(const QUrl& url, const QList<textfiles::TextParagraph>& paragraphs) const {
    const QString path = url.toLocalFile();
    switch (m_options.textFormat) {
    case TextOutputRTF: return textfiles::WriteRTF(path, paragraphs);
    case TextOutputRTFD: return textfiles::WriteRTFD(path, paragraphs);
    case TextOutputOfficeOpenXML: return textfiles::WriteOfficeOpenXML(path, paragraphs);
    default: return false;
    }
}

bool PDFTextExtractor::Extract() {
    const std::int64_t pageCount = m_input->pageCount;
    const std::int64_t first = m_options.firstPage;
    std::int64_t start = 0;
    std::int64_t end = pageCount;
    // Mode 0 keeps the whole document, 0..pageCount. For example, mode 1 with firstPage 5 gives
    // start 4 and end 5.
    if (m_options.pageRangeMode == PageRangeSingle || m_options.pageRangeMode == PageRangeSpan) {
        // Unlike the page rasterizer, a first page outside the document is refused rather than clamped.
        if (first < 1 || first > pageCount)
            return Fail(QStringLiteral("page %1 is not in the document (it has %2)").arg(first).arg(pageCount));
        start = first - 1;
        end = first;
        if (m_options.pageRangeMode == PageRangeSpan) {
            const std::int64_t last = m_options.lastPage;
            // A lastPage of 0, below 1 or beyond the document reads to the last page. A lastPage
            // below firstPage leaves end at or before start.
            end = last >= 1 && last <= pageCount ? last : pageCount;
        }
    }
    // This catches an empty document in mode 0 and a span whose last page precedes its first.
    if (start >= end) return Fail(QStringLiteral("the document has no pages"));

    const QString baseName =
        m_options.outputBaseName.isEmpty() ? NameWithoutExtension(m_options.sourceURL) : m_options.outputBaseName;
    const bool onePerPage = m_options.onePerPage != 0;
    const bool plain = IsPlainFormat(m_options.textFormat);
    const bool runs = IsRunsFormat(m_options.textFormat);
    bool hadContent = false;
    bool writeFailed = false;
    bool pageFailed = false;
    // Only one of these gatherers is filled in a run, chosen by plain and runs. gatheredEnd stays
    // at the end of gathered so each page appends after the previous one.
    QString gatheredPlain;
    QList<textfiles::TextParagraph> gatheredRuns;
    std::unique_ptr<QTextDocument> gathered;
    std::unique_ptr<QTextCursor> gatheredEnd;

    // Writes one page's file; the reason of a failed write is kept for the entry.
    const auto writePage = [&](std::int64_t pageNumber, const PageText& text) {
        // A range that ends at page 1 holds only that page, which then needs no number.
        const QString name = end == 1 ? baseName : PageFileName(baseName, pageNumber, pageCount);
        // Passing false means an existing file is never replaced; a new unique name is chosen
        // instead.
        const QUrl url = GetUniqueFileURLInDirectory(m_options.destinationURL, name, m_options.fileExtension, false);
        bool written;
        if (plain) {
            written = WritePlainText(url, text.plain);
        } else if (runs) {
            QList<textfiles::TextParagraph> paragraphs;
            AppendParagraphs(paragraphs, text.lines);
            written = WriteParagraphs(url, paragraphs);
        } else {
            written = WriteText(url, *DocumentOfLines(text.lines));
        }
        if (!written) {
            Fail(QStringLiteral("cannot write %1").arg(url.toLocalFile()));
            writeFailed = true;
        }
    };

    // Rich reading is requested for every non-plain format, because those formats need the runs'
    // fonts and colours. start and end are narrowed to int for the reader.
    const bool read = ReadPageTexts(*m_input, !plain, int(start), int(end), [&](int index, PageText& text) {
        const std::int64_t pageNumber = index + 1;
        // Returning false stops ReadPageTexts, which still answers true, so the gathered text
        // below is written after a cancel.
        if (IsConversionCancelled(m_options.progressCallback)) return false;
        ReportProgress(m_options.progressCallback, int(pageNumber));
        if (!text.failure.isEmpty()) {
            // A page stopped part-way gets no text (what poppler had read is not the page's text); the other
            // pages still do, and the entry answers NO with the page named.
            Fail(text.failure);
            pageFailed = true;
            return true;
        }
        // A page poppler could not read, and that carries no timeout reason, is skipped without a
        // failure.
        if (!text.read) return true;
        if (plain) ChopLineBreaks(text.plain);
        // Rich pages are judged by the plain text of their lines, so both modes use the same
        // HasContent rule.
        if (!HasContent(plain ? text.plain : PlainTextOfLines(text.lines))) return true;
        hadContent = true;
        if (onePerPage) {
            writePage(pageNumber, text);
        } else if (plain) {
            // Later pages start a line of their own, so that the last word of one page and the first word of
            // the next do not run together.
            if (!gatheredPlain.isEmpty()) gatheredPlain += QLatin1Char('\n');
            gatheredPlain += text.plain;
        } else if (runs) {
            AppendParagraphs(gatheredRuns, text.lines);
        } else {
            // The first page creates the document. Each later page first inserts a block so that
            // it starts a new paragraph.
            if (!gathered) {
                gathered = std::make_unique<QTextDocument>();
                gatheredEnd = std::make_unique<QTextCursor>(gathered.get());
            } else {
                gatheredEnd->insertBlock();
            }
            InsertTextLines(*gatheredEnd, text.lines);
        }
        return true;
    });
    // read is false only when poppler could not open the document, and its reason is already
    // recorded. Nothing is written in that case.
    if (!read) return false;

    // Also after a cancel: what was gathered so far is written.
    if (hadContent && !onePerPage) {
        const QUrl url = GetUniqueFileURLInDirectory(m_options.destinationURL, baseName, m_options.fileExtension, false);
        // The cursor is released here while the document it points into is still alive.
        gatheredEnd.reset();
        const bool written = plain  ? WritePlainText(url, gatheredPlain)
                             : runs ? WriteParagraphs(url, gatheredRuns)
                                    : WriteText(url, *gathered);
        if (!written) {
            Fail(QStringLiteral("cannot write %1").arg(url.toLocalFile()));
            writeFailed = true;
        }
    }
    if (!hadContent) {
        // When a page timed out, its reason is already the recorded failure, so "no text" is not
        // stated over it.
        if (pageFailed) return false;
        StateOutcome(QStringLiteral("the document has no text"));
        return Fail(QStringLiteral("the document has no text"));
    }
    // A write failure or a timed-out page makes the answer NO even though other files were
    // written.
    return !writeFailed && !pageFailed;
}
