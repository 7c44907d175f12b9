/*
 * Implements the picture representations and the image that lists them. BitmapImageRep draws its
 * QImage scaled into the given rectangle and derives its DPI from pixels against points.
 * DrawingImageRep hands the painter to its drawer with the painter's state saved around the call.
 * drawnFrom rasterises any representation by calling its draw() into a new transparent ARGB32
 * premultiplied image.
 */
#include "ImageRep.h"

#include <QPainter>
#include <cmath>

ImageRep::ImageRep(const QSizeF& size, int pixelsWide, int pixelsHigh, bool hasAlpha)
    : m_size(size), m_pixelsWide(pixelsWide), m_pixelsHigh(pixelsHigh), m_hasAlpha(hasAlpha) {}

ImageRep::~ImageRep() = default;

BitmapImageRep::BitmapImageRep(const QImage& image, const QSizeF& sizeInPoints)
    : ImageRep(sizeInPoints.isEmpty() ? QSizeF(image.size()) : sizeInPoints, image.width(), image.height(),
               image.hasAlphaChannel()),
      m_image(image) {}

std::shared_ptr<BitmapImageRep> BitmapImageRep::drawnFrom(const ImageRep& rep) {
    qint64 width = rep.pixelsWide();
    qint64 height = rep.pixelsHigh();
    if (width <= 0 || height <= 0) {
        const QSizeF points = rep.size();
        // Checked before rounding: a huge or non-finite size must not reach the integer conversion.
        if (!(points.width() > 0.0 && points.height() > 0.0) || points.width() > double(kMaxPixels) ||
            points.height() > double(kMaxPixels))
            return nullptr;
        // Example: 100.2 × 50 points become 101 × 50 pixels. The negated test above also rejects
        // NaN sizes.
        width = static_cast<qint64>(std::ceil(points.width()));
        height = static_cast<qint64>(std::ceil(points.height()));
    }
    // Because the pixel count is checked first, the byte product is evaluated only for at most
    // 2^28 pixels and stays small.
    if (width * height > kMaxPixels || width * height * 4 > kMaxBytes) return nullptr;

    QImage pixels(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull()) return nullptr;
    pixels.fill(Qt::transparent);
    bool drawn = false;
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        drawn = rep.draw(painter, QRectF(0, 0, double(width), double(height)));
    }
    if (!drawn) return nullptr;

    auto bitmap = std::make_shared<BitmapImageRep>(pixels, rep.size());
    // ARGB32 always reports an alpha channel, so the flag is taken from rep instead.
    bitmap->setAlpha(rep.hasAlpha());
    return bitmap;
}

double BitmapImageRep::horizontalDPI() const {
    // Example: 144 pixels across 72 points give 144 dpi.
    return size().width() > 0.0 ? pixelsWide() * 72.0 / size().width() : 72.0;
}

double BitmapImageRep::verticalDPI() const {
    return size().height() > 0.0 ? pixelsHigh() * 72.0 / size().height() : 72.0;
}

bool BitmapImageRep::draw(QPainter& painter, const QRectF& rect) const {
    if (m_image.isNull()) return false;
    painter.drawImage(rect, m_image);
    return true;
}

DrawingImageRep::DrawingImageRep(const QSizeF& sizeInPoints, Drawer drawer, bool hasAlpha)
    : ImageRep(sizeInPoints, 0, 0, hasAlpha), m_drawer(std::move(drawer)) {}

bool DrawingImageRep::draw(QPainter& painter, const QRectF& rect) const {
    if (!m_drawer) return false;
    // Saving and restoring keeps the drawer's transforms, pens or clips from leaking into the
    // caller's painter.
    painter.save();
    const bool drawn = m_drawer(painter, rect);
    painter.restore();
    return drawn;
}

QSizeF Image::size() const {
    if (!m_size.isEmpty()) return m_size;
    return m_reps.empty() ? QSizeF() : m_reps.front()->size();
}

void Image::addRepresentation(std::shared_ptr<ImageRep> rep) {
    if (rep) m_reps.push_back(std::move(rep));
}
