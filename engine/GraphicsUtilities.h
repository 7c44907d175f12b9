#pragma once
// Small drawing helpers that several converters share: the blank-page test, colour conversion for drawing,
// the transform that turns and mirrors an image, the bitmap of an image, and the placement of an element
// laid out on a reference canvas onto a canvas of another size.
//
// None keeps state. Every function may run on any thread that may use what it is given (a PDF page is used
// by one thread at a time). Coordinates are y-up (origin at the lower-left corner); PDF sizes are points.

#include <QPointF>
#include <cstdint>
#include <memory>
#include <optional>

#include "AffineTransform.h"
#include "Color.h"
#include "ImageRep.h"

class PDFPage;

// True when the page has fewer than 6 characters of text and its visible box renders entirely white.
// The page is rendered at half its size in points (36 dpi), and a page that looks white is confirmed at its
// full size (72 dpi); both are scaled down further so that the longer side stays within 2000 pixels.
// Answers false for a null page, for a box whose half size truncates to 0 pixels on a side, and when the
// page cannot be rendered (including a bitmap that cannot be allocated): a page that cannot be judged is
// kept. A crop box of zero width or height is replaced by the media box.
bool IsBlankPDFPage(const PDFPage& page);
// The number of text characters from which a page is never blank.
constexpr int kBlankPageTextLimit = 6;

// A colour for drawing made from a colour of the interface: the same components in the same colour space.
// A colour that has no components of its own (a named colour) is converted to calibrated RGB instead.
// nullopt for a null colour and for a named colour that cannot be converted.
std::optional<Color> CreateCGColorFromNSColor(const Color& color);

// The transform that draws a width × height pixel image turned by angle degrees and mirrored by
// flipFlags (1 horizontally, 2 vertically; other bits are ignored). Quarter turns map the image onto a
// height × width canvas. Both mirrors together count as a half turn. Only 90, 180, 270 and -90, -180, -270
// turn the image; any other angle (0, 360, 45, ...) leaves it unturned.
AffineTransform OrientationTransform(std::uint64_t width, std::uint64_t height, std::int32_t flipFlags,
                                     std::int64_t angle);

// The image's first bitmap representation (shared with the image), or when it has none a new bitmap drawn
// from its first representation that can be drawn; nullptr when the image has no representation or none
// can be drawn.
std::shared_ptr<BitmapImageRep> BitmapRepForImage(const Image& image);

// The new lower-left corner of an element (left, bottom, right, top on a reference canvas) carried onto an
// output canvas: along each axis it keeps the gap to its nearest edge, or the offset of its centre from the
// middle, scaled with the canvas, while its own size scales by scaleX and scaleY. When two distances tie
// for the smallest, that coordinate is 0. A reference size that is not positive is taken to equal the
// output size (no scaling along that axis) rather than divided by.
QPointF AnchoredPosition(double left, double bottom, double right, double top, double outputWidth,
                         double outputHeight, double referenceWidth, double referenceHeight, double scaleX,
                         double scaleY);
