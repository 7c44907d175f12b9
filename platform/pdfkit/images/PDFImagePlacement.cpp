// PlacePageContent: moving a page's drawing inside a new media box.
#include "PDFImagePlacement.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <charconv>
#include <cmath>
#include <string>

#include "PDFDocumentData.h"
#include "PDFFailure.h"
#include "PDFPage.h"
#include "PDFPageBoxes.h"

namespace {

bool Usable(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height()) && rect.width() > 0 && rect.height() > 0;
}

// A number for a content stream: fixed notation (PDF has no exponents), whatever the locale, trailing
// zeros dropped.
std::string Number(double value) {
    char buffer[64];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (end.ec != std::errc()) return "0";
    std::string text(buffer, end.ptr);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text == "-0" ? std::string("0") : text;
}

}  // namespace

bool PlacePageContent(PDFPage& page, const QRectF& contentRect, const QRectF& mediaBox) {
    const QRectF target = contentRect.normalized();
    const QRectF media = mediaBox.normalized();
    if (page.isNull() || !Usable(target) || !Usable(media)) return false;
    const PDFDocumentData* data = PDFDocumentData::dataOf(page);
    if (!data || !data->qpdf) return false;
    try {
        QPDFObjectHandle object = data->pageObject(PDFDocumentData::objectOf(page));
        if (object.isNull()) return false;
        const QRectF current = PageMediaBox(object);
        if (!Usable(current)) return false;

        // PDF rectangles are y-up, so QRectF's top() is the lower edge here.
        const double sx = target.width() / current.width();
        const double sy = target.height() / current.height();
        const double tx = target.left() - current.left() * sx;
        const double ty = target.top() - current.top() * sy;
        const std::string matrix =
            "q " + Number(sx) + " 0 0 " + Number(sy) + " " + Number(tx) + " " + Number(ty) + " cm\n";
        QPDF* qpdf = data->qpdf.get();
        QPDFPageObjectHelper helper(object);
        helper.addPageContents(QPDFObjectHandle::newStream(qpdf, matrix), true);
        helper.addPageContents(QPDFObjectHandle::newStream(qpdf, "\nQ\n"), false);
        object.removeKey("/CropBox");
    } catch (const std::exception& error) {
        return FailFromPDFException(error);
    }
    // Setting the box through the page also tells the document that it changed.
    page.setBounds(media, kPDFDisplayBoxMediaBox);
    return true;
}
