#pragma once
// An application image and its representations.
//
// An Image is a list of representations of one picture (the pages of a multi-page file, the entries of an
// icon file, ...) plus an optional size of its own. A representation knows its size in points (1/72 inch),
// its pixel dimensions and whether it has transparency, and can draw itself. A BitmapImageRep holds decoded
// pixels (a QImage); other representations, such as a vector drawing, have no pixels of their own and are
// turned into a bitmap by drawing them (BitmapImageRep::drawnFrom).
//
// Ownership: representations are held by std::shared_ptr, so an image and its callers share them; a
// representation lives as long as its last holder. Threads: an Image and its representations are used by
// one thread at a time; a representation that is no longer changed may be shared between threads.
//
// Coordinates: draw() paints into a QPainter in the painter's own coordinates, upright as the picture is
// seen (Qt's y-down sense); a y-up canvas turns its painter before handing it over.

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

class ImageRep {
public:
    virtual ~ImageRep();
    ImageRep(const ImageRep&) = delete;
    ImageRep& operator=(const ImageRep&) = delete;

    // The size in points at which the representation is drawn by default.
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size) { m_size = size; }
    // Pixel dimensions; 0 for a representation without pixels of its own.
    int pixelsWide() const { return m_pixelsWide; }
    int pixelsHigh() const { return m_pixelsHigh; }
    bool hasAlpha() const { return m_hasAlpha; }
    void setAlpha(bool hasAlpha) { m_hasAlpha = hasAlpha; }

    // Draws the whole representation scaled into rect. False when nothing could be drawn.
    virtual bool draw(QPainter& painter, const QRectF& rect) const = 0;

protected:
    ImageRep(const QSizeF& size, int pixelsWide, int pixelsHigh, bool hasAlpha);

private:
    QSizeF m_size;
    int m_pixelsWide = 0;
    int m_pixelsHigh = 0;
    bool m_hasAlpha = false;
};

// Decoded pixels. The size in points follows the resolution: points = pixels × 72 / DPI.
class BitmapImageRep : public ImageRep {
public:
    // The largest bitmap drawnFrom() makes: 2^28 pixels and 2 GiB.
    static constexpr qint64 kMaxPixels = qint64(1) << 28;
    static constexpr qint64 kMaxBytes = qint64(1) << 31;

    // A bitmap of image shown at sizeInPoints; an empty size means 72 dpi (one point per pixel). hasAlpha is
    // taken from the image's format.
    explicit BitmapImageRep(const QImage& image, const QSizeF& sizeInPoints = QSizeF());

    // A new bitmap of rep: drawn at rep's pixel size, or for a representation without pixels at its size in
    // points rounded up to whole pixels (72 dpi), on a transparent background, keeping rep's size in points
    // and alpha flag. nullptr when that size is empty, the bitmap would exceed the limits above or cannot be
    // allocated, or rep draws nothing.
    static std::shared_ptr<BitmapImageRep> drawnFrom(const ImageRep& rep);

    const QImage& image() const { return m_image; }
    // Pixels per inch along each axis; 72 when the size in points is 0 along that axis.
    double horizontalDPI() const;
    double verticalDPI() const;

    bool draw(QPainter& painter, const QRectF& rect) const override;

private:
    QImage m_image;
};

// A picture drawn by code at any size (a vector drawing): the drawer paints it into the rectangle it is given
// and answers whether it could (a PDF page that cannot be drawn in time, say); draw() answers the same.
class DrawingImageRep : public ImageRep {
public:
    using Drawer = std::function<bool(QPainter& painter, const QRectF& rect)>;
    DrawingImageRep(const QSizeF& sizeInPoints, Drawer drawer, bool hasAlpha = true);

    bool draw(QPainter& painter, const QRectF& rect) const override;

private:
    Drawer m_drawer;
};

class Image {
public:
    Image() = default;
    explicit Image(const QSizeF& size) : m_size(size) {}

    // The image's own size in points when one was set, else its first representation's, else empty.
    QSizeF size() const;
    void setSize(const QSizeF& size) { m_size = size; }

    // Appends a representation (a null pointer is ignored).
    void addRepresentation(std::shared_ptr<ImageRep> rep);
    const std::vector<std::shared_ptr<ImageRep>>& representations() const { return m_reps; }

private:
    QSizeF m_size;
    std::vector<std::shared_ptr<ImageRep>> m_reps;
};
