/*
 * Draws into a premultiplied QImage through a QPainter whose world transform is the CTM followed
 * by a fixed vertical flip, so user coordinates are y-up while memory stays top row first. The
 * painter keeps transform, clip, opacity and hints. The extra State (interpolation quality and
 * shadow) lives on m_saved, which is pushed and popped together with painter save and restore so
 * the two stacks stay in step. A shadow is drawn by painting the device-space shape into an alpha
 * mask, box-blurring it, tinting it and compositing it before the shape itself.
 */
#include "Canvas.h"

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Downscale.h"

namespace {

int BytesPerSample(SampleType depth) {
    // UInt8 takes 1 byte per sample, UInt16 takes 2, and any other depth (Float32) takes 4.
    return depth == SampleType::UInt8 ? 1 : depth == SampleType::UInt16 ? 2 : 4;
}

// One box pass of half-width r over a line of n alpha samples spaced by stride, with the edges extended.
void BoxPass(uchar* data, int n, qsizetype stride, int r, std::vector<int>& scratch) {
    if (r <= 0 || n <= 0) return;
    scratch.resize(size_t(n));
    // The line is copied out first, because the pass overwrites data in place while later windows
    // still need the original values; out-of-range indices clamp to the edge samples.
    for (int i = 0; i < n; ++i) scratch[size_t(i)] = data[i * stride];
    auto at = [&](int i) { return scratch[size_t(std::clamp(i, 0, n - 1))]; };
    int sum = 0;
    for (int i = -r; i <= r; ++i) sum += at(i);
    const int size = 2 * r + 1;
    // A running window sum adds the entering sample and drops the leaving one. With r = 1 and
    // samples 0, 0, 255, the outputs are 0, 85 and 170.
    for (int i = 0; i < n; ++i) {
        // Adding size / 2 rounds to the nearest value instead of truncating.
        data[i * stride] = uchar((sum + size / 2) / size);
        sum += at(i + r + 1) - at(i - r);
    }
}

// An approximate Gaussian blur of an alpha mask: three box passes per axis, whose widths give the standard
// deviation sigma.
void BlurAlpha(QImage& mask, double sigma) {
    if (sigma <= 0.0) return;
    // Three box passes of width w have a variance of 3(w² − 1)/12, so w = sqrt(4σ² + 1). For σ =
    // 2, w ≈ 4.12, which gives r = 2 (width 5).
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    const int r = std::max(1, int(std::lround((ideal - 1.0) / 2.0)));
    std::vector<int> scratch;
    const qsizetype stride = mask.bytesPerLine();
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < mask.height(); ++y) BoxPass(mask.scanLine(y), mask.width(), 1, r, scratch);
        // Columns are walked with a stride of bytesPerLine, since Alpha8 stores one byte per pixel
        // but rows may be padded.
        for (int x = 0; x < mask.width(); ++x) BoxPass(mask.bits() + x, mask.height(), stride, r, scratch);
    }
}

}  // namespace

std::unique_ptr<Canvas> Canvas::create(int width, int height, SampleType depth) {
    // The size check uses four samples per pixel at the depth's sample size, for example 16 bytes
    // per pixel for Float32.
    if (!RasterImage::SizeIsAllowed(width, height, 4 * BytesPerSample(depth))) return nullptr;
    QImage image(width, height, PremultipliedFormat(depth));
    if (image.isNull()) return nullptr;
    // A new QImage's memory is uninitialised, so the canvas must be cleared to transparent
    // explicitly.
    image.fill(Qt::transparent);
    return std::unique_ptr<Canvas>(new Canvas(std::move(image), depth));
}

Canvas::Canvas(QImage image, SampleType depth) : m_image(std::move(image)), m_depth(depth) {
    m_painter = std::make_unique<QPainter>(&m_image);
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    // With the flip installed, an identity CTM already means y-up pixel coordinates.
    m_painter->setWorldTransform(baseTransform());
}

Canvas::~Canvas() = default;

QTransform Canvas::baseTransform() const {
    // Maps y to height − y: on a 100-pixel canvas, user y 0 lands on device row 100 (the bottom
    // edge) and y 100 lands on row 0.
    return QTransform(1, 0, 0, -1, 0, m_image.height());
}

void Canvas::saveState() {
    m_painter->save();
    // The State is pushed alongside the painter's own save, so restoreState pops both together.
    m_saved.push_back(m_state);
}

void Canvas::restoreState() {
    // The empty check keeps painter restores from outrunning the saves.
    if (m_saved.empty()) return;
    m_painter->restore();
    m_state = m_saved.back();
    m_saved.pop_back();
}

void Canvas::concat(const AffineTransform& transform) {
    // QTransform multiplies row-vector style, so the new transform acts on user coordinates before
    // the existing world transform, as CGContextConcatCTM does.
    m_painter->setWorldTransform(transform.toQTransform() * m_painter->worldTransform());
}

AffineTransform Canvas::currentTransform() const {
    // Multiplying by the inverse flip strips the flip again, leaving only the CTM.
    return AffineTransform::fromQTransform(m_painter->worldTransform() * baseTransform().inverted());
}

void Canvas::setAlpha(double alpha) {
    m_painter->setOpacity(std::clamp(alpha, 0.0, 1.0));
}

double Canvas::alpha() const {
    return m_painter->opacity();
}

void Canvas::setAntialiasing(bool on) {
    m_painter->setRenderHint(QPainter::Antialiasing, on);
    m_painter->setRenderHint(QPainter::TextAntialiasing, on);
}

void Canvas::clipToRect(const QRectF& rect) {
    // With no clip yet, the rectangle replaces the unclipped state; otherwise it narrows the
    // existing clip, so the clip only shrinks until restoreState.
    if (m_painter->hasClipping()) {
        m_painter->setClipRect(rect, Qt::IntersectClip);
    } else {
        m_painter->setClipRect(rect, Qt::ReplaceClip);
    }
}

void Canvas::setShadow(const QPointF& offset, double blur, const QColor& color) {
    m_state.shadowOffset = offset;
    m_state.shadowBlur = std::max(0.0, blur);
    // An invalid or transparent colour is stored as an invalid QColor, which drawShadowOf and
    // strokePath read as no shadow.
    m_state.shadowColor = color.isValid() && color.alpha() > 0 ? color : QColor();
}

void Canvas::fill(const QColor& color) {
    m_painter->save();
    m_painter->resetTransform();
    m_painter->setClipping(false);
    m_painter->setOpacity(1.0);
    // Source mode writes the colour, alpha included, instead of blending, so a translucent fill
    // replaces the pixels.
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
    m_painter->fillRect(m_image.rect(), color);
    m_painter->restore();
}

void Canvas::drawShadowOf(const QPainterPath& userShape) {
    if (!m_state.shadowColor.isValid()) return;
    // The shape is mapped to device pixels so that the mask and blur work in pixel units whatever
    // the CTM.
    const QPainterPath devicePath = m_painter->worldTransform().map(userShape);
    // Half the blur radius as the deviation: the blur fades out over about the radius.
    const double sigma = m_state.shadowBlur / 2.0;
    // Three deviations plus one pixel cover the visible blur tail; a blur of 4 gives σ = 2 and a
    // margin of 7.
    const int margin = int(std::ceil(3.0 * sigma)) + 1;
    // Device pixels are y-down: a shadow offset upwards is a negative device y.
    const QPoint shift(int(std::lround(m_state.shadowOffset.x())), int(std::lround(-m_state.shadowOffset.y())));
    // Only pixels that can still reach the canvas after the shift are rendered: the shape bounds
    // grown by the margin are intersected with the canvas shifted back by the offset.
    const QRect area = devicePath.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin) &
                       m_image.rect().translated(-shift).adjusted(-margin, -margin, margin, margin);
    if (area.isEmpty()) return;

    QImage mask(area.size(), QImage::Format_Alpha8);
    if (mask.isNull()) return;
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, m_painter->testRenderHint(QPainter::Antialiasing));
        // Shifts the device path so that mask pixel (0, 0) is area's top-left.
        p.translate(-area.topLeft());
        p.fillPath(devicePath, Qt::black);
    }
    BlurAlpha(mask, sigma);

    QImage tinted(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (tinted.isNull()) return;
    tinted.fill(m_state.shadowColor);
    {
        QPainter p(&tinted);
        // DestinationIn scales the flat tint by the mask's alpha, leaving the colour only where
        // the blurred shape covers.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    m_painter->save();
    m_painter->resetTransform();
    // Drawn in raw device pixels, because area and shift are already device coordinates.
    m_painter->drawImage(area.topLeft() + shift, tinted);
    m_painter->restore();
}

void Canvas::fillPath(const QPainterPath& path, const QColor& color) {
    // The shadow goes down first so the shape is painted over it.
    drawShadowOf(path);
    m_painter->fillPath(path, color);
}

void Canvas::strokePath(const QPainterPath& path, const QColor& color, double lineWidth) {
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (m_state.shadowColor.isValid()) {
        QPainterPathStroker stroker(pen);
        // The shadow follows the outline the same pen would stroke, so caps, joins and width match
        // the real stroke.
        drawShadowOf(stroker.createStroke(path));
    }
    m_painter->strokePath(path, pen);
}

bool Canvas::drawImage(const QImage& image, const QRectF& rect) {
    if (image.isNull() || rect.isEmpty()) return false;
    const QTransform world = m_painter->worldTransform();
    // Image pixels (y-down, top row first) onto the rectangle's y-up user coordinates: the top row at the top.
    auto placement = [&](const QSize& size) {
        // For rect (0, 0, 100, 50) and a 200 × 100 image this is a scale of (0.5, −0.5) and a
        // translation of (0, 50), which puts pixel row 0 at y 50, the rectangle's top.
        return QTransform(rect.width() / size.width(), 0, 0, -rect.height() / size.height(), rect.x(),
                          rect.y() + rect.height());
    };
    QImage source = image;
    const bool smooth = m_state.interpolation != InterpolationQuality::None;
    if (smooth) {
        const QTransform full = placement(image.size()) * world;
        const double su = std::hypot(full.m11(), full.m12());
        // su and sv are the device lengths of one image pixel step along a row and along a column,
        // so rotation does not hide a downscale.
        const double sv = std::hypot(full.m21(), full.m22());
        // A factor of 0.5 or less is a shrink by 2× or more; a 1000-pixel-wide image at su 0.25 is
        // pre-shrunk to 250 pixels.
        if (su <= 0.5 || sv <= 0.5) {
            QImage shrunk = AreaAverageShrink(image, int(std::ceil(image.width() * su)),
                                              int(std::ceil(image.height() * sv)), m_depth);
            // If the shrink fails, the original image is drawn with bilinear sampling alone.
            if (!shrunk.isNull()) source = std::move(shrunk);
        }
    }
    m_painter->save();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // The placement is recomputed from the source's own size, so a shrunk image still fills the
    // same rectangle.
    m_painter->setWorldTransform(placement(source.size()) * world);
    m_painter->drawImage(QPointF(0, 0), source);
    m_painter->restore();
    return true;
}

bool Canvas::drawImage(const RasterImage& image, const QRectF& rect) {
    return drawImage(image.toQImage(), rect);
}

void Canvas::drawText(const QString& text, const QFont& font, const QColor& color, const QPointF& baselineStart) {
    if (text.isEmpty()) return;
    m_painter->save();
    // A local flip at the baseline point lets Qt lay out glyphs y-down, so the text comes out
    // upright with its origin on the baseline.
    m_painter->setWorldTransform(QTransform(1, 0, 0, -1, baselineStart.x(), baselineStart.y()) *
                                 m_painter->worldTransform());
    m_painter->setFont(font);
    m_painter->setPen(color);
    m_painter->drawText(QPointF(0, 0), text);
    m_painter->restore();
}

QImage Canvas::image() {
    // A deep copy, so further drawing does not change the returned pixels.
    return m_image.copy();
}

QImage Canvas::finish(std::unique_ptr<Canvas> canvas) {
    if (!canvas) return {};
    // The painter is ended before the image is moved out; the canvas itself is destroyed when the
    // unique_ptr goes out of scope.
    canvas->m_painter->end();
    return std::move(canvas->m_image);
}

RasterImage Canvas::makeImage() {
    return RasterImage::fromQImage(m_image);
}
