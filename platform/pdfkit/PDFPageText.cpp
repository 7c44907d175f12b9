// Page text and rendering through poppler: plain text and bitmaps from poppler-qt6, text with its font runs
// from poppler-cpp.
#include <poppler-qt6.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <cmath>

#include "PDFDocumentData.h"
#include "PDFPage.h"
#include "PDFPageBoxes.h"
#include "PDFTextLines.h"

namespace {

// The largest bitmap a page is rendered into.
constexpr double kMaxRenderPixels = double(1 << 28);

// Covers any page: poppler's text(QRectF()) misses the text of turned pages.
const QRectF kWholePage(-1e6, -1e6, 2e6, 2e6);

}  // namespace

QString PDFPage::string() const {
    if (!m_doc) return {};
    const int pageIndex = index();
    if (pageIndex < 0) return {};
    Poppler::Document* document = m_doc->popplerDocument();
    if (!document) return {};
    const std::unique_ptr<Poppler::Page> page = document->page(pageIndex);
    if (!page) return {};
    return page->text(kWholePage);
}

std::unique_ptr<QTextDocument> PDFPage::attributedString() const {
    if (!m_doc) return nullptr;
    const int pageIndex = index();
    if (pageIndex < 0) return nullptr;
    poppler::document* document = m_doc->popplerCppDocument();
    if (!document) return nullptr;
    const std::unique_ptr<poppler::page> page(document->create_page(pageIndex));
    if (!page) return nullptr;
    const std::vector<PDFTextLine> lines = JoinTextBoxes(page->text_list(poppler::page::text_list_include_font));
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
    return page->renderToImage(xdpi, ydpi);
}
