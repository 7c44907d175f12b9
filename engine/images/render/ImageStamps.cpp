#include "ImageStamps.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "Canvas.h"
#include "GraphicsUtilities.h"

namespace {

// A canvas whose longer side is this many pixels draws stamps at their stated sizes.
constexpr float kReferenceSide = 550.0f;
// The overlay's longer side is capped at this many pixels before its own scale applies.
constexpr float kOverlayCap = 550.0f;

// A drawing colour from an interface colour; black (the context's default) when none can be made.
QColor DrawingColor(const Color& color) {
    const std::optional<Color> made = CreateCGColorFromNSColor(color);
    return made ? made->toQColor() : QColor(Qt::black);
}

bool FamilyIsInstalled(const QString& family) {
    if (family.isEmpty()) return false;
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(),
                       [&](const QString& f) { return f.compare(family, Qt::CaseInsensitive) == 0; });
}

// The stamp's font at a pixel size, or the system's general font when its family is not installed; an
// invalid raw font when neither can be had.
QRawFont StampFont(const QFont& requested, double pixelSize) {
    QRawFont raw;
    if (FamilyIsInstalled(requested.family())) raw = QRawFont::fromFont(requested);
    if (!raw.isValid()) raw = QRawFont::fromFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    if (raw.isValid()) raw.setPixelSize(pixelSize);
    return raw;
}

// The outlines of the text's glyphs in glyph space (pixels, y down, the baseline start at the origin): each
// character mapped to one glyph of the font (no shaping), advanced by its width plus the spacing.
QPainterPath GlyphOutlines(const QRawFont& font, const QString& text, double spacing) {
    QPainterPath path;
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    double pen = 0.0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        path.addPath(font.pathForGlyph(glyphs[i]).translated(pen, 0.0));
        pen += (i < advances.size() ? advances[i].x() : 0.0) + spacing;
    }
    return path;
}

// Where an overlay bitmap lands: at the anchor, its pixel size capped and scaled.
QRectF OverlayRect(const ImageStampStyle& stamp, const BitmapImageRep& rep, double referenceWidth,
                   double referenceHeight, unsigned canvasWidth, unsigned canvasHeight) {
    double s = 0.0;
    const QPointF at = GetStampAnchor(referenceWidth, referenceHeight, canvasWidth, canvasHeight, &s, stamp.x,
                                      stamp.y, stamp.endX, stamp.endY);
    float pw = float(rep.pixelsWide());
    float ph = float(rep.pixelsHigh());
    if (pw > ph && pw > kOverlayCap) {
        ph = ph / (pw / kOverlayCap);
        pw = kOverlayCap;
    } else if (ph >= pw && ph > kOverlayCap) {
        pw = pw / (ph / kOverlayCap);
        ph = kOverlayCap;
    }
    return QRectF(at.x(), at.y(), pw * stamp.scale * s, ph * stamp.scale * s);
}

}  // namespace

void SetStamp(const StampPair* pair, bool isText, bool& hasTextStamp, TextStampStyle& textStamp,
              bool& hasImageStamp, ImageStampStyle& imageStamp) {
    if (!pair) return;
    if (isText) {
        hasTextStamp = true;
        textStamp = pair->textStamp;
    } else {
        hasImageStamp = true;
        imageStamp = pair->imageStamp;
        textStamp.referenceWidth = pair->textStamp.referenceWidth;
        textStamp.referenceHeight = pair->textStamp.referenceHeight;
    }
}

double StampCanvasScale(unsigned canvasWidth, unsigned canvasHeight) {
    return double(float(std::max(canvasWidth, canvasHeight)) / kReferenceSide);
}

QPointF GetStampAnchor(double referenceWidth, double referenceHeight, unsigned canvasWidth, unsigned canvasHeight,
                       double* scale, double left, double bottom, double right, double top) {
    const double s = StampCanvasScale(canvasWidth, canvasHeight);
    if (scale) *scale = s;
    return AnchoredPosition(left, bottom, right, top, canvasWidth, canvasHeight, referenceWidth, referenceHeight, s,
                            s);
}

std::optional<QRectF> ImageStampRect(const ImageStampStyle& stamp, double referenceWidth, double referenceHeight,
                                     unsigned canvasWidth, unsigned canvasHeight) {
    if (!stamp.image) return std::nullopt;
    const std::shared_ptr<BitmapImageRep> rep = BitmapRepForImage(*stamp.image);
    if (!rep || rep->image().isNull()) return std::nullopt;
    return OverlayRect(stamp, *rep, referenceWidth, referenceHeight, canvasWidth, canvasHeight);
}

TextStampPlacement PlaceTextStamp(const TextStampStyle& stamp, double referenceWidth, double referenceHeight,
                                  unsigned canvasWidth, unsigned canvasHeight) {
    TextStampPlacement placement;
    double s = 0.0;
    placement.origin = GetStampAnchor(referenceWidth, referenceHeight, canvasWidth, canvasHeight, &s, stamp.x,
                                      stamp.y, stamp.endX, stamp.endY);
    placement.fontSize = float(double(stamp.fontSize) * s);
    placement.lineWidth = float(double(stamp.lineWidth) * s);
    placement.shadowBlur = float(double(stamp.shadowBlur) * s);
    placement.characterSpacing = float(stamp.characterSpacing * s);
    placement.shadowOffsetX = std::int64_t(std::trunc(double(stamp.shadowOffsetX) * s));
    placement.shadowOffsetY = std::int64_t(std::trunc(double(stamp.shadowOffsetY) * s));
    return placement;
}

void DrawImageStamp(Canvas& canvas, const ImageStampStyle& stamp, double referenceWidth, double referenceHeight,
                    unsigned canvasWidth, unsigned canvasHeight) {
    if (!stamp.image) return;
    const std::shared_ptr<BitmapImageRep> rep = BitmapRepForImage(*stamp.image);
    if (!rep || rep->image().isNull()) return;
    const QRectF rect = OverlayRect(stamp, *rep, referenceWidth, referenceHeight, canvasWidth, canvasHeight);
    canvas.saveState();
    canvas.setAlpha(stamp.alpha);
    canvas.drawImage(rep->image(), rect);
    canvas.setAlpha(1.0);
    canvas.restoreState();
}

void DrawTextStamp(Canvas& canvas, const TextStampStyle& stamp, double referenceWidth, double referenceHeight,
                   unsigned canvasWidth, unsigned canvasHeight) {
    const TextStampPlacement placement =
        PlaceTextStamp(stamp, referenceWidth, referenceHeight, canvasWidth, canvasHeight);
    canvas.saveState();
    canvas.setAlpha(stamp.alpha);
    const QColor color = DrawingColor(stamp.color);
    if (stamp.hasShadow) {
        const std::optional<Color> shadow = CreateCGColorFromNSColor(stamp.shadowColor);
        canvas.setShadow(QPointF(double(placement.shadowOffsetX), double(placement.shadowOffsetY)),
                         placement.shadowBlur, shadow ? shadow->toQColor() : QColor());
    }
    const QRawFont font = StampFont(stamp.font, placement.fontSize);
    if (font.isValid() && !stamp.text.isEmpty()) {
        // Glyph space is y-down; the text turns about its baseline start, counter-clockwise in y-up.
        const float radians = float(stamp.angle) * 0.017453292f;
        const QTransform toCanvas = QTransform::fromScale(1.0, -1.0) *
                                    AffineTransform::rotation(double(radians)).toQTransform() *
                                    QTransform::fromTranslate(placement.origin.x(), placement.origin.y());
        const QPainterPath outlines =
            toCanvas.map(GlyphOutlines(font, stamp.text, placement.characterSpacing));
        if (stamp.drawingMode == 0) {
            canvas.fillPath(outlines, color);
        } else {
            canvas.strokePath(outlines, color, placement.lineWidth);
        }
    }
    canvas.restoreState();
}
