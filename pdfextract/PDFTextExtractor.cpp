#include "PDFTextExtractor.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <exception>
#include <new>

#include "Failure.h"
#include "EntryFailures.h"
#include "PDFDocument.h"
#include "QNWUtil.h"
#include "TextFileWriters.h"

namespace {

// The integer thrown by the constructor when the source is no readable PDF.
constexpr int kUnreadableDocument = 301;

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
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Later pages start a paragraph of their own, so that the last word of one page and the first word of the
// next do not run together.
void AppendPage(QTextDocument& gathered, const QTextDocument& page) {
    QTextCursor cursor(&gathered);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertFragment(QTextDocumentFragment(&page));
}

}  // namespace

bool ExtractPDFText(PDFTextExtractionOptions* options) {
    if (!options) return Fail(QStringLiteral("no options were given"));
    const QString missing = MissingFileReason(options->sourceURL, options->destinationURL);
    if (!missing.isEmpty()) return Fail(missing);
    if (!IsSupportedFormat(options->textFormat))
        return Fail(QStringLiteral("text format %1 is not one text can be written in").arg(options->textFormat));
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
    m_document = PDFDocument::initWithURL(options.sourceURL);
    if (!m_document) throw kUnreadableDocument;
    // The outcome is not checked: a document that stays locked has no pages and so yields no text.
    if (m_document->isEncrypted() && m_document->isLocked()) m_document->unlockWithPassword(options.password);
}

PDFTextExtractor::~PDFTextExtractor() = default;

bool PDFTextExtractor::HasContent(const QString& plainText) {
    if (plainText.size() > 19) return true;
    for (const QChar c : plainText)
        if (!c.isSpace() && c != QChar(0xFFFC)) return true;
    return false;
}

QString PDFTextExtractor::PageFileName(const QString& baseName, std::int64_t pageNumber, std::int64_t pageCount) {
    const qsizetype digits = QString::number(pageCount).size();
    return baseName + QLatin1Char('-') + QStringLiteral("%1").arg(pageNumber, int(digits), 10, QLatin1Char('0'));
}

bool PDFTextExtractor::WriteText(const QUrl& url, const QTextDocument& text) const {
    const QString path = url.toLocalFile();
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

bool PDFTextExtractor::Extract() {
    if (m_document->isLocked()) return Fail(PDFUnlockFailureReason(m_options.password));
    const std::int64_t pageCount = m_document->pageCount();
    const std::int64_t first = m_options.firstPage;
    std::int64_t start = 0;
    std::int64_t end = pageCount;
    if (m_options.pageRangeMode == PageRangeSingle || m_options.pageRangeMode == PageRangeSpan) {
        // Unlike the page rasterizer, a first page outside the document is refused rather than clamped.
        if (first < 1 || first > pageCount)
            return Fail(QStringLiteral("page %1 is not in the document (it has %2)").arg(first).arg(pageCount));
        start = first - 1;
        end = first;
        if (m_options.pageRangeMode == PageRangeSpan) {
            const std::int64_t last = m_options.lastPage;
            end = last >= 1 && last <= pageCount ? last : pageCount;
        }
    }
    if (start >= end) return Fail(QStringLiteral("the document has no pages"));

    const QString baseName =
        m_options.outputBaseName.isEmpty() ? NameWithoutExtension(m_options.sourceURL) : m_options.outputBaseName;
    const bool onePerPage = m_options.onePerPage != 0;
    bool hadContent = false;
    bool writeFailed = false;
    std::unique_ptr<QTextDocument> gathered;

    for (std::int64_t index = start; index < end; ++index) {
        const std::int64_t pageNumber = index + 1;
        if (IsConversionCancelled(m_options.progressCallback)) break;
        ReportProgress(m_options.progressCallback, int(pageNumber));

        const PDFPage page = m_document->pageAtIndex(int(index));
        if (page.isNull()) continue;
        std::unique_ptr<QTextDocument> text = page.attributedString();
        if (!text || !HasContent(text->toPlainText())) continue;
        hadContent = true;
        if (onePerPage) {
            // A range that ends at page 1 holds only that page, which then needs no number.
            const QString name = end == 1 ? baseName : PageFileName(baseName, pageNumber, pageCount);
            const QUrl url = GetUniqueFileURLInDirectory(m_options.destinationURL, name, m_options.fileExtension, false);
            if (!WriteText(url, *text)) writeFailed = true;
        } else if (!gathered) {
            gathered = std::move(text);
        } else {
            AppendPage(*gathered, *text);
        }
    }

    // Also after a cancel: what was gathered so far is written.
    if (gathered) {
        const QUrl url = GetUniqueFileURLInDirectory(m_options.destinationURL, baseName, m_options.fileExtension, false);
        if (!WriteText(url, *gathered)) writeFailed = true;
    }
    if (!hadContent && !writeFailed) return Fail(QStringLiteral("the document has no text"));
    return hadContent && !writeFailed;
}
