#pragma once
// Placing what a page draws inside a larger sheet: used for image pages (PDFPage::initWithImage), whose
// drawing fills their media box exactly.
//
// Units are PDF points (1/72 inch) in the page's default user space, y up.

#include <QRectF>

class PDFPage;

// Maps the page's current media box onto contentRect (scaling each axis when the sizes differ), so that what
// the page draws lands there, and makes mediaBox the page's new media box. Any crop box is removed (it then
// equals the new media box); set one afterwards when the visible page is to be smaller. False, with the page
// unchanged, for a null page, a page without a usable media box, or an empty or non-finite rectangle.
bool PlacePageContent(PDFPage& page, const QRectF& contentRect, const QRectF& mediaBox);
