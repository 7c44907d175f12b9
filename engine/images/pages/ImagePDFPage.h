#pragma once
// Images as PDF pages: the PDF output of the image tools (a one-page PDF per image, or the pages of one
// document for a multi-page source).
//
// The page is the image at its printed size: pixels × 72 / DPI points on each axis (a DPI that is not a
// positive finite number counts as 72). Pixels are embedded losslessly (Flate, alpha as a soft mask), except
// CMYK pixels, which go in as a CMYK JPEG at full quality. The image is drawn as given: callers turn it
// upright first.
//
// Threads: any thread; no shared state. Units: points (1/72 inch).

#include <QByteArray>
#include <QString>

#include "PDFPage.h"
#include "RasterImage.h"

// A one-page document showing the image; a null page when the image is empty or cannot be encoded.
PDFPage PDFPageForImage(const RasterImage& image, double horizontalDPI, double verticalDPI);

// The bytes of a one-page PDF of the image whose document information carries title and creator (empty
// strings are left out); empty on failure.
QByteArray PDFDataForImage(const RasterImage& image, double horizontalDPI, double verticalDPI, const QString& title,
                           const QString& creator);
