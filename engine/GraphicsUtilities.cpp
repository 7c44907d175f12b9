#include "GraphicsUtilities.h"

#include <QImage>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "PDFDocument.h"
#include "PDFPage.h"

namespace {

// The blank test renders at half size; a malformed box (say 10^7 points) must not turn into a bitmap that
// overflows or cannot be allocated, so the longer side is capped and the resolution lowered to match.
constexpr double kBlankTestDPI = 36.0;
constexpr double kBlankConfirmDPI = 72.0;
constexpr double kBlankTestMaxSide = 2000.0;

// The resolution at which a w x h point box is drawn at nominalDPI, lowered so that no side exceeds the cap.
double CappedDPI(double nominalDPI, double w, double h) {
    const double longerSide = std::max(w, h) * nominalDPI / 72.0;
    return nominalDPI * std::min(1.0, kBlankTestMaxSide / longerSide);
}

// Draws a page showing exactly the measured box. The renderer shows the page's own crop box, which differs
// from the measured one when it is degenerate (the measured box is then the media box): such a page is drawn
// from a copy in a scratch document whose crop box is the measured box, leaving the caller's page untouched.
class BoxRenderer {
public:
    BoxRenderer(const PDFPage& page, const QRectF& box) : m_page(page), m_box(box) {
        m_quarterTurned = (page.rotation() / 90) % 2 == 1;
    }

    QImage render(double dpi) {
        if (!m_useCopy) {
            QImage image = m_page.renderToImage(dpi, dpi);
            if (image.isNull() || showsTheBox(image, dpi)) return image;
            m_useCopy = true;
        }
        if (m_copy.isNull()) {
            m_scratch = std::make_unique<PDFDocument>();
            m_copy = m_scratch->insertPage(m_page, 0);
            if (m_copy.isNull()) return QImage();
            m_copy.setBounds(m_box, kPDFDisplayBoxCropBox);
        }
        return m_copy.renderToImage(dpi, dpi);
    }

private:
    // Whether a rendered image has the size of the measured box (within a pixel of rounding).
    bool showsTheBox(const QImage& image, double dpi) const {
        double width = m_box.width() * dpi / 72.0;
        double height = m_box.height() * dpi / 72.0;
        if (m_quarterTurned) std::swap(width, height);
        return std::fabs(image.width() - width) <= 1.0 && std::fabs(image.height() - height) <= 1.0;
    }

    const PDFPage& m_page;
    const QRectF m_box;
    bool m_quarterTurned = false;
    bool m_useCopy = false;
    std::unique_ptr<PDFDocument> m_scratch;  // made only when a copy is needed
    PDFPage m_copy;
};

bool IsAllWhite(const QImage& rendered) {
    QImage image = rendered;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return false;
    const size_t rowBytes = static_cast<size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        if (!std::all_of(row, row + rowBytes, [](uchar byte) { return byte == 0xFF; })) return false;
    }
    return true;
}

struct AxisPlacement {
    double low, high, outputSize, referenceSize, scale;
};

// One axis of AnchoredPosition: low and high are the element's edges on the reference canvas.
double PlaceOnAxis(const AxisPlacement& axis) {
    // A reference size of 0 (or less, or not a number) would divide by zero: such a canvas is taken to be the
    // output canvas itself.
    const bool referenceUsable = axis.referenceSize > 0.0;
    const double reference = referenceUsable ? axis.referenceSize : axis.outputSize;
    const double k = referenceUsable ? axis.outputSize / axis.referenceSize : 1.0;

    const double size = axis.high - axis.low;
    const double half = size * 0.5;
    const double offset = axis.low + half - reference * 0.5;

    // The distances are compared in single precision, so near-ties count as ties.
    const float toLow = std::fabs(static_cast<float>(axis.low));
    const float toMiddle = std::fabs(static_cast<float>(offset));
    const float toHigh = std::fabs(static_cast<float>(reference - axis.high));

    if (toLow < toMiddle && toLow < toHigh) return axis.low * k;
    if (toMiddle < toLow && toMiddle < toHigh) return axis.outputSize * 0.5 + offset * k - half * axis.scale;
    if (toHigh < toLow && toHigh < toMiddle)
        return axis.outputSize - (reference - axis.high) * k - size * axis.scale;
    return 0.0;
}

}  // namespace

bool IsBlankPDFPage(const PDFPage& page) {
    if (page.isNull()) return false;
    if (page.string().size() >= kBlankPageTextLimit) return false;

    QRectF box = page.boundsForBox(kPDFDisplayBoxCropBox);
    if (box.width() == 0.0 || box.height() == 0.0) box = page.boundsForBox(kPDFDisplayBoxMediaBox);
    const double w = box.width();
    const double h = box.height();
    if (!std::isfinite(w) || !std::isfinite(h)) return false;

    // The bitmap is half the box, truncated; a side of 0 means no bitmap can be made, and the page is kept.
    // (The renderer turns the page by its /Rotate itself, which only exchanges the sides.)
    if (!(std::trunc(w * 0.5) >= 1.0 && std::trunc(h * 0.5) >= 1.0)) return false;

    BoxRenderer renderer(page, box);
    const double dpi = CappedDPI(kBlankTestDPI, w, h);
    const QImage rendered = renderer.render(dpi);
    if (rendered.isNull() || !IsAllWhite(rendered)) return false;

    // The renderer snaps small filled rectangles to whole pixels and loses one that lies in the last half
    // pixel along the right or bottom edge, where coverage-based drawing would leave a grey pixel. A page
    // that looks white at half size is therefore confirmed at full size, which narrows that band to half a
    // point; only pages that look blank pay for the second drawing.
    const double confirmDPI = CappedDPI(kBlankConfirmDPI, w, h);
    if (confirmDPI <= dpi) return true;
    const QImage confirmed = renderer.render(confirmDPI);
    return !confirmed.isNull() && IsAllWhite(confirmed);
}

std::optional<Color> CreateCGColorFromNSColor(const Color& color) {
    if (color.isNull()) return std::nullopt;
    if (color.colorSpace() != ColorSpaceModel::Named) {
        if (color.numberOfComponents() == 0) return std::nullopt;
        return Color::withComponents(color.colorSpace(), color.components());
    }
    // A named colour has no components to copy: take its calibrated RGB value.
    return color.usingColorSpace(ColorSpaceModel::CalibratedRGB);
}

AffineTransform OrientationTransform(std::uint64_t width, std::uint64_t height, std::int32_t flipFlags,
                                     std::int64_t angle) {
    const double W = static_cast<double>(width);
    const double H = static_cast<double>(height);
    const std::array<AffineTransform, 8> transforms{{
        {1, 0, 0, 1, 0, 0},    // unchanged
        {-1, 0, 0, 1, W, 0},   // mirrored left to right
        {-1, 0, 0, -1, W, H},  // turned by 180 degrees
        {1, 0, 0, -1, 0, H},   // mirrored top to bottom
        {0, -1, -1, 0, H, W},  // mirrored across the other diagonal
        {0, -1, 1, 0, 0, W},   // turned a quarter clockwise
        {0, 1, 1, 0, 0, 0},    // mirrored across the diagonal
        {0, 1, -1, 0, H, 0},   // turned a quarter counter-clockwise
    }};
    constexpr int kHorizontal = 1;
    constexpr int kVertical = 2;

    int flags = flipFlags & (kHorizontal | kVertical);
    if (flags == (kHorizontal | kVertical)) {
        // Mirroring both ways is a half turn. (Compared as angle <= 179 so that no addition can overflow.)
        flags = 0;
        angle = angle <= 179 ? angle + 180 : angle - 180;
    }
    const bool halfTurn = angle == 180 || angle == -180;
    if (halfTurn && flags == kHorizontal) return transforms[3];
    if (halfTurn && flags == kVertical) return transforms[1];

    int index;
    if (angle == 90 || angle == -270)
        index = flags == kHorizontal ? 6 : flags == kVertical ? 4 : 7;
    else if (angle == 270 || angle == -90)
        index = flags == kHorizontal ? 4 : flags == kVertical ? 6 : 5;
    else if (halfTurn)
        index = 2;
    else
        index = flags == kHorizontal ? 1 : flags == kVertical ? 3 : 0;
    return transforms[static_cast<size_t>(index)];
}

std::shared_ptr<BitmapImageRep> BitmapRepForImage(const Image& image) {
    for (const std::shared_ptr<ImageRep>& rep : image.representations())
        if (auto bitmap = std::dynamic_pointer_cast<BitmapImageRep>(rep)) return bitmap;
    for (const std::shared_ptr<ImageRep>& rep : image.representations())
        if (auto drawn = BitmapImageRep::drawnFrom(*rep)) return drawn;
    return nullptr;
}

QPointF AnchoredPosition(double left, double bottom, double right, double top, double outputWidth,
                         double outputHeight, double referenceWidth, double referenceHeight, double scaleX,
                         double scaleY) {
    const double x = PlaceOnAxis({left, right, outputWidth, referenceWidth, scaleX});
    const double y = PlaceOnAxis({bottom, top, outputHeight, referenceHeight, scaleY});
    return QPointF(x, y);
}
