/*
 * Stores a colour as a space tag plus a component list that ends in alpha, with a null flag for
 * "no colour" and, for named colours, a name and a QColor instead of components. The factories
 * fill the list in each space's order, and withComponents checks its length against
 * ColorSpaceComponentCount. usingColorSpace reduces the source to one RGBA quadruple and builds
 * the target from it, except on the direct gray-to-CMYK path. toQColor clamps each component
 * before handing it to Qt.
 */
#include "Color.h"

#include <algorithm>

namespace {

double Clamp01(double value) {
    if (!(value > 0.0)) return 0.0;  // also NaN
    return value < 1.0 ? value : 1.0;
}

// A component for QColor, which keeps single precision: clamped first, so only precision is given up.
float QColorComponent(double value) { return static_cast<float>(Clamp01(value)); }

// The three RGB tags hold the same numbers, so a conversion between them copies components
// unchanged.
bool IsRGBSpace(ColorSpaceModel space) {
    return space == ColorSpaceModel::DeviceRGB || space == ColorSpaceModel::CalibratedRGB ||
           space == ColorSpaceModel::SRGB;
}

struct RGBA {
    double r, g, b, a;
};

}  // namespace

int ColorSpaceComponentCount(ColorSpaceModel space) {
    switch (space) {
    case ColorSpaceModel::DeviceRGB:
    case ColorSpaceModel::CalibratedRGB:
    case ColorSpaceModel::SRGB:
        return 3;
    case ColorSpaceModel::DeviceGray:
        return 1;
    case ColorSpaceModel::DeviceCMYK:
        return 4;
    case ColorSpaceModel::Named:
        return 0;
    }
    return 0;
}

// The only constructor that makes a colour non-null; callers pass the list already in the space's
// order, alpha last.
Color::Color(ColorSpaceModel space, std::vector<double> components)
    : m_null(false), m_space(space), m_components(std::move(components)) {}

Color Color::deviceRGB(double red, double green, double blue, double alpha) {
    return Color(ColorSpaceModel::DeviceRGB, {red, green, blue, alpha});
}

Color Color::calibratedRGB(double red, double green, double blue, double alpha) {
    return Color(ColorSpaceModel::CalibratedRGB, {red, green, blue, alpha});
}

Color Color::sRGB(double red, double green, double blue, double alpha) {
    return Color(ColorSpaceModel::SRGB, {red, green, blue, alpha});
}

Color Color::deviceGray(double white, double alpha) {
    return Color(ColorSpaceModel::DeviceGray, {white, alpha});
}

Color Color::deviceCMYK(double cyan, double magenta, double yellow, double black, double alpha) {
    return Color(ColorSpaceModel::DeviceCMYK, {cyan, magenta, yellow, black, alpha});
}

Color Color::named(const QString& name, const QColor& value) {
    // No components, so numberOfComponents is 0 and alpha comes from the stored QColor.
    Color color(ColorSpaceModel::Named, {});
    color.m_name = name;
    color.m_namedValue = value;
    return color;
}

Color Color::fromQColor(const QColor& color) {
    if (!color.isValid()) return Color();
    if (color.spec() == QColor::Cmyk)
        return deviceCMYK(color.cyanF(), color.magentaF(), color.yellowF(), color.blackF(), color.alphaF());
    // An extended-RGB QColor is kept as it is so that components outside 0..1 survive; any other
    // spec goes through toRgb.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return sRGB(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

Color Color::withComponents(ColorSpaceModel space, const std::vector<double>& components) {
    if (space == ColorSpaceModel::Named) return Color();
    // The list must hold the colour components plus alpha: DeviceCMYK needs 4 + 1 = 5 entries,
    // DeviceGray 1 + 1 = 2; any other length gives a null colour.
    if (components.size() != static_cast<size_t>(ColorSpaceComponentCount(space) + 1)) return Color();
    return Color(space, components);
}

double Color::alpha() const {
    if (m_null) return 0.0;
    if (m_space == ColorSpaceModel::Named) return m_namedValue.isValid() ? m_namedValue.alphaF() : 0.0;
    // A non-null, non-named colour is built only with its full list, so back() reads alpha from a
    // list that is never empty.
    return m_components.back();
}

std::optional<Color> Color::usingColorSpace(ColorSpaceModel space) const {
    if (m_null || space == ColorSpaceModel::Named) return std::nullopt;
    // The same space returns an exact copy, without clamping.
    if (space == m_space) return *this;

    // Every conversion passes through RGB, except gray to CMYK, which keeps a single ink.
    const std::vector<double>& c = m_components;
    // Example: white 0.25 gives k = 0.75 and no cyan, magenta or yellow; alpha is copied
    // unclamped.
    if (m_space == ColorSpaceModel::DeviceGray && space == ColorSpaceModel::DeviceCMYK)
        return deviceCMYK(0.0, 0.0, 0.0, 1.0 - Clamp01(c[0]), c[1]);

    RGBA rgba{};
    switch (m_space) {
    case ColorSpaceModel::DeviceRGB:
    case ColorSpaceModel::CalibratedRGB:
    case ColorSpaceModel::SRGB:
        rgba = {c[0], c[1], c[2], c[3]};
        break;
    case ColorSpaceModel::DeviceGray:
        rgba = {c[0], c[0], c[0], c[1]};
        break;
    case ColorSpaceModel::DeviceCMYK: {
        // k here is the share of light the black ink lets through: c = 0 and k = 0.5 give red (1 -
        // 0) * 0.5 = 0.5.
        const double k = 1.0 - Clamp01(c[3]);
        rgba = {(1.0 - Clamp01(c[0])) * k, (1.0 - Clamp01(c[1])) * k, (1.0 - Clamp01(c[2])) * k, c[4]};
        break;
    }
    case ColorSpaceModel::Named: {
        if (!m_namedValue.isValid()) return std::nullopt;
        const QColor rgb = m_namedValue.toRgb();
        rgba = {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
        break;
    }
    }

    if (IsRGBSpace(space)) return Color(space, {rgba.r, rgba.g, rgba.b, rgba.a});
    // Gray and CMYK targets clamp first; RGB targets above take the quadruple unclamped.
    const double r = Clamp01(rgba.r), g = Clamp01(rgba.g), b = Clamp01(rgba.b);
    if (space == ColorSpaceModel::DeviceGray) return deviceGray(0.299 * r + 0.587 * g + 0.114 * b, rgba.a);
    // Example: r = 1, g = 0.5, b = 0 gives k = 0, cyan 0, magenta 0.5, yellow 1.
    const double k = 1.0 - std::max({r, g, b});
    // Black (all zero after clamping) would divide by zero below, so it becomes black ink only.
    if (k >= 1.0) return deviceCMYK(0.0, 0.0, 0.0, 1.0, rgba.a);
    return deviceCMYK((1.0 - r - k) / (1.0 - k), (1.0 - g - k) / (1.0 - k), (1.0 - b - k) / (1.0 - k), k, rgba.a);
}

QColor Color::toQColor() const {
    if (m_null) return QColor();
    const std::vector<double>& c = m_components;
    switch (m_space) {
    case ColorSpaceModel::DeviceRGB:
    case ColorSpaceModel::CalibratedRGB:
    case ColorSpaceModel::SRGB:
        return QColor::fromRgbF(QColorComponent(c[0]), QColorComponent(c[1]), QColorComponent(c[2]),
                                QColorComponent(c[3]));
    case ColorSpaceModel::DeviceGray: {
        const float gray = QColorComponent(c[0]);
        return QColor::fromRgbF(gray, gray, gray, QColorComponent(c[1]));
    }
    case ColorSpaceModel::DeviceCMYK:
        return QColor::fromCmykF(QColorComponent(c[0]), QColorComponent(c[1]), QColorComponent(c[2]),
                                 QColorComponent(c[3]), QColorComponent(c[4]));
    case ColorSpaceModel::Named:
        // Returned as stored, so an invalid value gives an invalid QColor.
        return m_namedValue;
    }
    return QColor();
}

bool Color::operator==(const Color& other) const {
    // A null colour equals only another null colour.
    if (m_null || other.m_null) return m_null == other.m_null;
    // Components compare as exact doubles, so a colour converted away and back may not equal the
    // original.
    return m_space == other.m_space && m_components == other.m_components && m_name == other.m_name &&
           m_namedValue == other.m_namedValue;
}
