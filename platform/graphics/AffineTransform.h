#pragma once
// A two-dimensional affine transform in the drawing layer's y-up coordinates (the origin at the lower-left
// corner, y growing upwards, angles counter-clockwise).
//
// A point (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty). The numbers are the same as a QTransform's
// (m11 = a, m12 = b, m21 = c, m22 = d, dx = tx, dy = ty), so toQTransform() gives the same mapping for a
// painter whose coordinate system has already been turned y-up; it does not flip anything itself.
//
// A plain value type: copy freely, use from any thread.

#include <QPointF>
#include <QTransform>
#include <optional>

struct AffineTransform {
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double tx = 0.0;
    double ty = 0.0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }
    // A turn by the angle in radians, counter-clockwise in y-up coordinates.
    static AffineTransform rotation(double radians);

    QPointF apply(const QPointF& point) const;
    // This transform followed by next: concat(next).apply(p) == next.apply(apply(p)).
    AffineTransform concat(const AffineTransform& next) const;
    // The inverse, or nullopt when the transform is singular (its determinant is 0 or not finite).
    std::optional<AffineTransform> inverted() const;
    bool isIdentity() const { return *this == identity(); }

    QTransform toQTransform() const { return QTransform(a, b, c, d, tx, ty); }
    // The affine part of t (a projective QTransform loses its perspective terms).
    static AffineTransform fromQTransform(const QTransform& t);

    bool operator==(const AffineTransform&) const = default;
};
