#pragma once
// A colour as the drawing code sees it: component values tagged with the colour space they are meant in.
//
// Components are doubles, nominally 0..1 (values outside are kept as given; conversions clamp). The list
// returned by components() holds the colour components in the space's order followed by alpha:
//   DeviceRGB, CalibratedRGB, SRGB: red, green, blue, alpha      (4)
//   DeviceGray:                     white, alpha                 (2)
//   DeviceCMYK:                     cyan, magenta, yellow, black, alpha (5)
// A named colour (a colour known by name, such as a system colour) has no components of its own: it
// carries the RGB value it stands for and must be converted before its components can be read.
// A default-constructed Color is null ("no colour").
//
// Conversions between spaces use fixed device formulas, so results are reproducible:
//   RGB spaces among themselves: the same numbers (no colour management between these tags);
//   gray -> RGB: r = g = b = white; CMYK -> RGB: r = (1 - c)(1 - k) and likewise;
//   RGB -> gray: Rec. 601 luma 0.299 r + 0.587 g + 0.114 b;
//   RGB -> CMYK: k = 1 - max(r, g, b), c = (1 - r - k) / (1 - k) and likewise (0 when k = 1);
//   gray -> CMYK: black ink only, k = 1 - white.
//
// A Color is a small value type: copy it freely, use it from any thread.

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

enum class ColorSpaceModel {
    DeviceRGB,
    CalibratedRGB,
    SRGB,
    DeviceGray,
    DeviceCMYK,
    Named,
};

class Color {
public:
    Color() = default;

    static Color deviceRGB(double red, double green, double blue, double alpha = 1.0);
    static Color calibratedRGB(double red, double green, double blue, double alpha = 1.0);
    static Color sRGB(double red, double green, double blue, double alpha = 1.0);
    static Color deviceGray(double white, double alpha = 1.0);
    static Color deviceCMYK(double cyan, double magenta, double yellow, double black, double alpha = 1.0);
    // A colour known by name standing for the given RGB value (an invalid value makes a named colour that
    // cannot be converted to any space).
    static Color named(const QString& name, const QColor& value);
    // A QColor: a CMYK QColor becomes DeviceCMYK, any other valid one SRGB; an invalid one gives null.
    static Color fromQColor(const QColor& color);
    // A colour in any component space from a full component list (colour components then alpha); null
    // when the count does not fit the space or the space is Named.
    static Color withComponents(ColorSpaceModel space, const std::vector<double>& components);

    bool isNull() const { return m_null; }
    ColorSpaceModel colorSpace() const { return m_space; }
    // The number of entries of components(): 0 for null and named colours.
    int numberOfComponents() const { return static_cast<int>(m_components.size()); }
    const std::vector<double>& components() const { return m_components; }
    // Alpha, 0..1; 0 for a null colour.
    double alpha() const;
    QString name() const { return m_name; }

    // The colour expressed in another space, or nullopt for a null colour, for a named colour without a
    // valid value, and for the Named target space.
    std::optional<Color> usingColorSpace(ColorSpaceModel space) const;
    // For painting with Qt: an RGB or CMYK QColor (components clamped to 0..1); invalid for null.
    QColor toQColor() const;

    bool operator==(const Color& other) const;

private:
    Color(ColorSpaceModel space, std::vector<double> components);

    bool m_null = true;
    ColorSpaceModel m_space = ColorSpaceModel::DeviceRGB;
    std::vector<double> m_components;
    QString m_name;      // named colours only
    QColor m_namedValue; // named colours only
};

// The number of colour components of a space, alpha not counted (0 for Named).
int ColorSpaceComponentCount(ColorSpaceModel space);
