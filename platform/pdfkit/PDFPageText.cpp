// Page text and rendering through poppler: plain text and bitmaps from poppler-qt6, text with its font runs
// from poppler-cpp.
#include <poppler-qt6.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <cmath>

#include "PDFDocumentData.h"
#include "PDFPage.h"
#include "PDFPageBoxes.h"

namespace {

// The largest bitmap a page is rendered into.
constexpr double kMaxRenderPixels = double(1 << 28);

// Covers any page: poppler's text(QRectF()) misses the text of turned pages.
const QRectF kWholePage(-1e6, -1e6, 2e6, 2e6);

// "ABCDEF+Helvetica-Bold" → "Helvetica-Bold": embedded subsets carry a random six-letter tag.
QString FontNameWithoutSubsetTag(const std::string& raw) {
    QString name = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    if (name.size() > 7 && name.at(6) == QLatin1Char('+') &&
        std::all_of(name.cbegin(), name.cbegin() + 6, [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }))
        name.remove(0, 7);
    return name;
}

QTextCharFormat FormatForRun(const poppler::text_box& box) {
    QTextCharFormat format;
    const QString name = box.has_font_info() ? FontNameWithoutSubsetTag(box.get_font_name()) : QString();
    if (!name.isEmpty()) {
        // PostScript names put the style after a hyphen or comma: "Times-BoldItalic", "Arial,Bold".
        const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[-,]")));
        const QString family = cut > 0 ? name.left(cut) : name;
        const QString lower = name.toLower();
        format.setFontFamilies({family});
        const bool bold = lower.contains(QLatin1String("bold")) || lower.contains(QLatin1String("black")) ||
                          lower.contains(QLatin1String("heavy")) || lower.contains(QLatin1String("demi"));
        format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(lower.contains(QLatin1String("italic")) || lower.contains(QLatin1String("oblique")));
    }
    const double size = box.get_font_size();
    if (std::isfinite(size) && size > 0) format.setFontPointSize(size);
    return format;
}

// Whether two words in reading order lie on different lines: their extents across the writing direction
// overlap by less than half of the smaller one.
bool StartsNewLine(const poppler::rectf& previous, const poppler::rectf& next, int rotation) {
    const bool vertical = rotation == 1 || rotation == 3;
    const double a0 = vertical ? previous.left() : previous.top();
    const double a1 = vertical ? previous.right() : previous.bottom();
    const double b0 = vertical ? next.left() : next.top();
    const double b1 = vertical ? next.right() : next.bottom();
    const double overlap = std::min(a1, b1) - std::max(a0, b0);
    const double smaller = std::min(a1 - a0, b1 - b0);
    return overlap < 0.5 * smaller;
}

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
    const std::vector<poppler::text_box> boxes = page->text_list(poppler::page::text_list_include_font);

    auto text = std::make_unique<QTextDocument>();
    QTextCursor cursor(text.get());
    const poppler::text_box* previous = nullptr;
    QTextCharFormat previousFormat;
    bool any = false;
    for (const poppler::text_box& box : boxes) {
        const poppler::byte_array utf8 = box.text().to_utf8();
        const QString word = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        if (word.isEmpty()) continue;
        const QTextCharFormat format = FormatForRun(box);
        if (previous) {
            if (StartsNewLine(previous->bbox(), box.bbox(), box.rotation()))
                cursor.insertBlock();
            else if (previous->has_space_after())
                cursor.insertText(QStringLiteral(" "), previousFormat);
        }
        cursor.insertText(word, format);
        previous = &box;
        previousFormat = format;
        any = true;
    }
    if (!any) return nullptr;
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
