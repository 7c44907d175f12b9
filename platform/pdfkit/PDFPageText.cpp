// Page text and rendering through poppler: text from poppler's text device (PopplerTextDocument), bitmaps
// from poppler-qt6. Every page is read and drawn under a PageDeadline: a page that runs out gives no text
// and no bitmap, as one that cannot be read.
#include <poppler-qt6.h>

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <cmath>

#include "PDFDocumentData.h"
#include "PDFPage.h"
#include "PDFPageBoxes.h"
#include "PDFTextLines.h"
#include "PageDeadline.h"
#include "PopplerTextDocument.h"

namespace {

// The largest bitmap a page is rendered into.
constexpr double kMaxRenderPixels = double(1 << 28);

}  // namespace

QString PDFPage::string() const {
    if (!m_doc) return {};
    const int pageIndex = index();
    if (pageIndex < 0) return {};
    const PopplerTextDocument* document = m_doc->popplerTextDocument();
    if (!document) return {};
    QString text;
    document->ReadPlain(pageIndex, PageDeadline(), text);
    return text;
}

std::unique_ptr<QTextDocument> PDFPage::attributedString() const {
    if (!m_doc) return nullptr;
    const int pageIndex = index();
    if (pageIndex < 0) return nullptr;
    const PopplerTextDocument* document = m_doc->popplerTextDocument();
    if (!document) return nullptr;
    std::vector<PDFTextWord> words;
    if (document->ReadWords(pageIndex, PageDeadline(), words) != PopplerTextDocument::Read::Done) return nullptr;
    const std::vector<PDFTextLine> lines = JoinTextWords(words);
    if (lines.empty()) return nullptr;
    auto text = std::make_unique<QTextDocument>();
    QTextCursor cursor(text.get());
    InsertTextLines(cursor, lines);
    return text;
}

QImage PDFPage::renderToImage(double xdpi, double ydpi) const {
    if (!m_doc || !std::isfinite(xdpi) || !std::isfinite(ydpi) || xdpi <= 0 || ydpi <= 0) return {};
    const int pageIndex = index();
    if (pageIndex < 0) return {};
    const QRectF crop = boundsForBox(kPDFDisplayBoxCropBox);
    const double width = crop.width() * xdpi / 72.0;
    const double height = crop.height() * ydpi / 72.0;
    if (!(width * height <= kMaxRenderPixels) || width > INT_MAX / 4 || height > INT_MAX / 4) return {};
    Poppler::Document* document = m_doc->popplerDocument();
    if (!document) return {};
    const std::unique_ptr<Poppler::Page> page = document->page(pageIndex);
    if (!page) return {};
    const PageDeadline deadline;
    QImage drawn = page->renderToImage(xdpi, ydpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
                                       PageDeadline::ShouldAbort, deadline.payload());
    // poppler hands back what it drew before it stopped: part of a page is no page.
    return deadline.expired() ? QImage() : drawn;
}
