/*
 * Builds rotations, maps points, and composes and inverts transforms directly on the six
 * coefficients. Their layout matches QTransform's, so converting either way is a field-for-field
 * copy.
 */
#include "AffineTransform.h"

#include <cmath>

AffineTransform AffineTransform::rotation(double radians) {
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    // For pi/2 this gives (0, 1, -1, 0): the point (1, 0) maps to (0, 1), a counter-clockwise
    // quarter turn in y-up coordinates.
    return {cosine, sine, -sine, cosine, 0.0, 0.0};
}

QPointF AffineTransform::apply(const QPointF& point) const {
    return QPointF(a * point.x() + c * point.y() + tx, b * point.x() + d * point.y() + ty);
}

AffineTransform AffineTransform::concat(const AffineTransform& next) const {
    // Row-vector convention: [x y 1] · this · next.
    return {a * next.a + b * next.c,
            a * next.b + b * next.d,
            c * next.a + d * next.c,
            c * next.b + d * next.d,
            tx * next.a + ty * next.c + next.tx,
            tx * next.b + ty * next.d + next.ty};
}

std::optional<AffineTransform> AffineTransform::inverted() const {
    const double determinant = a * d - b * c;
    // A NaN or infinite coefficient makes the determinant non-finite, and it is refused like a
    // singular one.
    if (determinant == 0.0 || !std::isfinite(determinant)) return std::nullopt;
    const double ia = d / determinant;
    const double ib = -b / determinant;
    const double ic = -c / determinant;
    const double id = a / determinant;
    // The new translation is the old one sent through the inverted linear part and negated;
    // translation(3, 5) has determinant 1 and inverts to translation(-3, -5).
    return AffineTransform{ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

AffineTransform AffineTransform::fromQTransform(const QTransform& t) {
    // Only the affine part is taken: m13, m23 and m33 are ignored.
    return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}
