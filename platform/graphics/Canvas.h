#pragma once
// A bitmap drawing context with y-up user coordinates (origin at the lower-left corner, y growing upwards,
// angles counter-clockwise), the stand-in for a Core Graphics bitmap context.
//
// The pixels live in a premultiplied RGBA QImage of the chosen sample depth (8-bit, 16-bit or 32-bit float
// per sample); a new canvas is fully transparent. Memory stays top row first, as in every bitmap of the
// image layer; only the coordinates are y-up. Gray and CMYK results are made from the RGBA pixels after
// drawing, by the colour module (ColorConversion.h).
//
// User space: one unit is one pixel until a transform is concatenated. The current transform (CTM) maps
// user space to the y-up pixel space of the canvas; concat() works as CGContextConcatCTM (the new transform
// is applied to user coordinates first). The graphics state (transform, clip, alpha, shadow, rendering
// hints, interpolation quality) is saved and restored as a stack.
//
// Images are drawn upright into a y-up rectangle: the picture's top row lands at the rectangle's top edge.
// With an interpolation quality other than None (the default is Medium) the draw is smooth (bilinear), and a
// downscale by 2× or more is first pre-shrunk by area averaging (Downscale.h), since bilinear sampling alone
// aliases.
//
// Threads: a canvas is used by one thread at a time; separate canvases may be drawn on separate threads.
// Drawing text needs a QGuiApplication (the font database).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <memory>
#include <vector>

#include "AffineTransform.h"
#include "RasterImage.h"

enum class InterpolationQuality { None, Low, Medium, High };

class Canvas {
public:
    // A transparent width × height canvas with samples of the given depth (UInt8: RGBA8888_Premultiplied,
    // UInt16: RGBA64_Premultiplied, Float32: RGBA32FPx4_Premultiplied). Null when a side is not positive,
    // the size exceeds the image layer's limits (2^28 pixels, 2 GiB) or the memory cannot be had.
    static std::unique_ptr<Canvas> create(int width, int height, SampleType depth = SampleType::UInt8);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    SampleType depth() const { return m_depth; }

    // Graphics state.
    void saveState();
    void restoreState();  // does nothing when nothing is saved
    void concat(const AffineTransform& transform);
    AffineTransform currentTransform() const;
    void setAlpha(double alpha);  // global opacity 0..1 of what is drawn next
    double alpha() const;
    void setAntialiasing(bool on);
    void setInterpolationQuality(InterpolationQuality quality) { m_state.interpolation = quality; }
    InterpolationQuality interpolationQuality() const { return m_state.interpolation; }
    // Intersects the clip with a rectangle in user space.
    void clipToRect(const QRectF& rect);
    // A shadow under every path filled or stroked from now on (until restored): offset in y-up
    // pixels of the canvas (not affected by the transform; a positive y goes up), blur radius in pixels, and
    // colour. A blur of 0 gives a hard shadow; an invalid or fully transparent colour turns it off.
    void setShadow(const QPointF& offset, double blur, const QColor& color);

    // Fills the whole canvas (ignoring transform, clip and alpha), e.g. with white before drawing.
    void fill(const QColor& color);
    // Fills or strokes a path given in user space.
    void fillPath(const QPainterPath& path, const QColor& color);
    void strokePath(const QPainterPath& path, const QColor& color, double lineWidth);
    // Draws an image upright into a rectangle in user space. False for a null image or an empty rectangle.
    bool drawImage(const QImage& image, const QRectF& rect);
    bool drawImage(const RasterImage& image, const QRectF& rect);
    // Draws a line of text in font and colour, its baseline starting at a point in user space, upright.
    void drawText(const QString& text, const QFont& font, const QColor& color, const QPointF& baselineStart);

    // The pixels drawn so far: the canvas's QImage (premultiplied RGBA of the canvas depth), or the same as a
    // RasterImage (RGB, premultiplied alpha). The painter is flushed first.
    QImage image();
    RasterImage makeImage();
    // Ends drawing and hands the canvas's own pixels over without copying them (the canvas is destroyed).
    // A null image for a null canvas.
    static QImage finish(std::unique_ptr<Canvas> canvas);

    // The painter, for drawing not covered above. Its world transform is the CTM followed by the flip to
    // Qt's y-down pixels; what is painted through it in user coordinates comes out mirrored vertically
    // unless the caller flips locally (text and images do).
    QPainter& painter() { return *m_painter; }

private:
    struct State {
        InterpolationQuality interpolation = InterpolationQuality::Medium;
        QPointF shadowOffset;
        double shadowBlur = 0.0;
        QColor shadowColor;  // invalid: no shadow
    };

    Canvas(QImage image, SampleType depth);
    QTransform baseTransform() const;
    // Draws the current shadow of a filled shape given in user space.
    void drawShadowOf(const QPainterPath& userShape);

    QImage m_image;
    SampleType m_depth;
    std::unique_ptr<QPainter> m_painter;
    State m_state;
    std::vector<State> m_saved;
};
