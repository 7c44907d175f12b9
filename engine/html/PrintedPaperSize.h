#pragma once
// The paper size of pages printed by the web engine. The engine rounds the paper to its own units on the way
// (A4, 595.28 × 841.89 points, comes out 594.96 × 841.92), so the printed PDF is given the size that was
// asked for: every page's media box becomes exactly the paper, anchored at the origin, and each of its other
// boxes that covered the whole printed page does too. The content stays where the engine drew it (the
// difference is a fraction of a point). Any thread; nothing shared.

#include <QByteArray>
#include <QSizeF>

// The printed PDF bytes with every page at paper (points, as oriented on the page), and dated and identified
// reproducibly when SOURCE_DATE_EPOCH asks for it (ReproducibleOutput.h); the bytes unchanged when they cannot be
// read as a PDF (opening them later reports why) or paper is empty.
QByteArray WithExactPaperSize(const QByteArray& pdf, const QSizeF& paper);
