/*
 * Reads page boxes and rotation from a page dictionary, taking each value from the page itself or
 * from the nearest /Parent that has it, through InheritedPageAttribute. Malformed values fall back
 * to defaults rather than failing.
 */
#include "PDFPageBoxes.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Deeper page trees than this are not met in real files.
constexpr int kMaxPageTreeDepth = 64;

// The rectangle of a four-number array, normalised; an empty rectangle when the value is no such array.
QRectF RectFromArray(QPDFObjectHandle value) {
    if (!value.isArray() || value.getArrayNItems() != 4) return {};
    double n[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = value.getArrayItem(i);
        if (!item.isNumber()) return {};
        n[i] = item.getNumericValue();
        if (!std::isfinite(n[i])) return {};
    }
    // Corners may come in either order: [612 792 0 0] gives the rectangle at 0,0 of 612 x 792.
    const double x0 = std::min(n[0], n[2]), x1 = std::max(n[0], n[2]);
    const double y0 = std::min(n[1], n[3]), y1 = std::max(n[1], n[3]);
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

QPDFObjectHandle InheritedPageAttribute(QPDFObjectHandle page, const std::string& key) {
    std::set<QPDFObjGen> seen;
    for (int depth = 0; depth < kMaxPageTreeDepth && page.isDictionary(); ++depth) {
        QPDFObjectHandle value = page.getKey(key);
        if (!value.isNull()) return value;
        // Stops once an indirect node repeats, so a /Parent cycle ends after one lap even below
        // the depth bound.
        if (page.isIndirect() && !seen.insert(page.getObjGen()).second) break;
        page = page.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

QRectF PageMediaBox(QPDFObjectHandle page) {
    const QRectF media = RectFromArray(InheritedPageAttribute(page, "/MediaBox"));
    if (media.isEmpty()) return QRectF(0, 0, 612, 792);
    return media;
}

QRectF PageCropBox(QPDFObjectHandle page) {
    const QRectF media = PageMediaBox(page);
    // A missing crop box reads as an empty rectangle and stays empty after clipping; [0 0 700 900]
    // on a 612 x 792 media box becomes 0,0 612 x 792.
    const QRectF crop = RectFromArray(InheritedPageAttribute(page, "/CropBox")).intersected(media);
    return crop.isEmpty() ? media : crop;
}

int PageRotation(QPDFObjectHandle page) {
    QPDFObjectHandle value = InheritedPageAttribute(page, "/Rotate");
    if (!value.isNumber()) return 0;
    const double raw = value.getNumericValue();
    // The bound keeps llround within range; a rotation of -90 ends as 270 below.
    if (!std::isfinite(raw) || std::fabs(raw) > 1e9) return 0;
    const long long degrees = std::llround(raw);
    if (degrees % 90 != 0) return 0;
    return static_cast<int>(((degrees % 360) + 360) % 360);
}
