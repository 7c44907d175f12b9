#pragma once
// Stamps: a text (TextStampStyle) or an overlay image (ImageStampStyle) drawn over a rendered image, the
// overlay first and the text above it.
//
// Both are laid out on a reference canvas (the text stamp's referenceWidth × referenceHeight; the overlay has
// no reference size of its own and uses the text stamp's) and carried over to the output canvas: the box keeps
// its relation to the nearest edge or to the middle (AnchoredPosition), and every size (font size, line width,
// shadow blur and offset, character spacing, overlay size) scales with the output canvas's longer side, a
// longer side of 550 pixels meaning scale 1. Coordinates are y-up pixels of the canvas.
//
// Drawing never changes a stamp: the position on the output canvas and the scaled shadow offsets are working
// values of one draw. A job that draws the same stamp on every page of a multi-page source therefore places
// it at the same spot on pages of the same size.
//
// Ownership: the overlay image is borrowed and must outlive every draw. Threads: the records are plain values;
// drawing uses the canvas's thread and needs a QGuiApplication for text (the font database).

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>

#include "Color.h"
#include "ImageRep.h"

class Canvas;

struct TextStampStyle {
    QString text;                       // the text drawn; empty draws nothing
    double x = 0.0;                     // left of the text's box on the reference canvas
    double y = 0.0;                     // bottom of that box (the baseline starts at (x, y))
    double referenceWidth = 0.0;        // size of the reference canvas of both stamps
    double referenceHeight = 0.0;
    QFont font;                         // its family selects the typeface (the user font when not installed)
    std::int64_t fontSize = 0;          // font size in pixels at scale 1
    std::int32_t drawingMode = 0;       // 0 fills the glyphs; any other value strokes their outlines
    Color color;                        // fill colour (mode 0) or stroke colour (other modes)
    std::int64_t lineWidth = 0;         // stroke width at scale 1
    double alpha = 1.0;                 // opacity 0..1 of the text
    double characterSpacing = 0.0;      // extra advance after each glyph at scale 1
    std::int64_t angle = 0;             // degrees, counter-clockwise about the baseline start
    bool hasShadow = false;
    Color shadowColor;
    std::int64_t shadowBlur = 0;        // blur radius at scale 1
    std::int64_t shadowOffsetX = 0;     // shadow offset at scale 1 (a positive y goes up)
    std::int64_t shadowOffsetY = 0;
    double endX = 0.0;                  // right of the text's box on the reference canvas
    double endY = 0.0;                  // top of that box
};

struct ImageStampStyle {
    double x = 0.0;                     // left, bottom, right and top of the overlay's box on the reference canvas
    double y = 0.0;
    double endX = 0.0;
    double endY = 0.0;
    const Image* image = nullptr;       // the overlay; borrowed. Null draws nothing
    double alpha = 1.0;                 // opacity 0..1 of the overlay
    double scale = 1.0;                 // factor on the overlay's pixel size (its longer side capped at 550)
};

// The two stamps as option records hold them: the text stamp immediately followed by the image stamp.
struct StampPair {
    TextStampStyle textStamp;
    ImageStampStyle imageStamp;
};

// Takes a stamp from a pair into a job's stamp fields. isText: hasTextStamp = true and the whole text stamp is
// copied. Otherwise hasImageStamp = true, the image stamp is copied, and the text stamp's reference size is
// copied into textStamp, so the overlay can be placed without a text stamp. A null pair changes nothing.
void SetStamp(const StampPair* pair, bool isText, bool& hasTextStamp, TextStampStyle& textStamp,
              bool& hasImageStamp, ImageStampStyle& imageStamp);

// The scale of a canvas: its longer side (in single precision) divided by 550.
double StampCanvasScale(unsigned canvasWidth, unsigned canvasHeight);

// The scale of the canvas (into *scale when given) and the lower-left corner on it of a box laid out on the
// reference canvas.
QPointF GetStampAnchor(double referenceWidth, double referenceHeight, unsigned canvasWidth, unsigned canvasHeight,
                       double* scale, double left, double bottom, double right, double top);

// Where the overlay lands on a canvas: its position from the anchor and its size from the overlay's pixel size
// (longer side capped at 550) × scale × canvas scale. nullopt when there is no overlay or it has no pixels.
std::optional<QRectF> ImageStampRect(const ImageStampStyle& stamp, double referenceWidth, double referenceHeight,
                                     unsigned canvasWidth, unsigned canvasHeight);

// The working values of one text stamp draw on a canvas.
struct TextStampPlacement {
    QPointF origin;            // baseline start on the canvas
    double fontSize = 0.0;     // pixels
    double lineWidth = 0.0;
    double shadowBlur = 0.0;
    double characterSpacing = 0.0;
    std::int64_t shadowOffsetX = 0;  // scaled and cut towards zero
    std::int64_t shadowOffsetY = 0;
};
TextStampPlacement PlaceTextStamp(const TextStampStyle& stamp, double referenceWidth, double referenceHeight,
                                  unsigned canvasWidth, unsigned canvasHeight);

// Draws the overlay at its opacity. Nothing happens without an overlay bitmap. The canvas's state is restored.
void DrawImageStamp(Canvas& canvas, const ImageStampStyle& stamp, double referenceWidth, double referenceHeight,
                    unsigned canvasWidth, unsigned canvasHeight);

// Draws the text stamp: the characters of the text mapped one by one to the font's glyphs (no shaping), each
// advanced by its own width plus the spacing, turned by the angle about the baseline start, filled or stroked
// in its colour at its opacity, with its shadow. A font that is not installed is replaced by the system's
// general font; without any usable font nothing is drawn. The canvas's state is restored.
void DrawTextStamp(Canvas& canvas, const TextStampStyle& stamp, double referenceWidth, double referenceHeight,
                   unsigned canvasWidth, unsigned canvasHeight);
