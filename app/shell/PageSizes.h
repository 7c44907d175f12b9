#pragma once
// The page-size tables of the options panel: the size units with their exact lengths in points, and the
// built-in paper sizes offered by the page-size popup.
//
// Units: a page length is shown in one of four units, each identified by a code that is also the tag of its
// row in the unit popup. Points are 1/72 inch; the other units use their exact definitions (an inch is 72
// points, a centimetre 72/2.54, a millimetre 72/25.4), so A4 (210 x 297 mm) is 595.28 x 841.89 points.
// The unit titles are part of the preset file (a preset stores its unit by title), so they are fixed English
// texts and never translated.
//
// Page-size popup rows: 0 custom size, 1 separator, 2..15 the built-in sizes below, 16 separator, 17 and on
// the user's presets. Built-in sizes are in millimetres; every one has left and right margins of 27.2 mm and
// a top margin of 25.4 mm.
//
// Pure data and functions; any thread.

#include <QString>

#include <optional>
#include <span>

enum SizeUnit : int {
    SizeUnitInch = 3,
    SizeUnitCentimeter = 4,
    SizeUnitMillimeter = 5,
    SizeUnitPoint = 6,
};

struct SizeUnitRow {
    int code;              // a SizeUnit
    const char* title;     // row title in the unit popup and the preset file's "InputType"
    double pointsPerUnit;  // exact
};

// The four units in popup order: inches, centimetres, millimetres, points.
std::span<const SizeUnitRow> SizeUnitRows();
// Points per unit of a unit code; -1 for a code that is no unit.
double PointsPerUnit(int code);
// The unit whose title equals title exactly, or nullopt.
std::optional<int> SizeUnitForTitle(const QString& title);
// The ratio that turns a length in unit `from` into unit `to`, or nullopt when either code is no unit.
std::optional<double> UnitConversionRatio(int from, int to);
// value x ratio rounded to the nearest hundredth, halves away from zero for positive values (the panel's
// unit conversion).
double ConvertToHundredths(double value, double ratio);

struct BuiltInPageSize {
    const char* title;  // popup row title
    double width;       // millimetres
    double height;
    double bottomMargin;
};

inline constexpr int kCustomPageSizeRow = 0;
inline constexpr int kFirstSeparatorRow = 1;
inline constexpr int kFirstBuiltInPageSizeRow = 2;
inline constexpr int kLastBuiltInPageSizeRow = 15;
inline constexpr int kSecondSeparatorRow = 16;
inline constexpr int kFirstPresetRow = 17;
inline constexpr int kDefaultPageSizeRow = 3;  // 210 x 297 mm
inline constexpr double kBuiltInSideMargin = 27.2;
inline constexpr double kBuiltInTopMargin = 25.4;
inline constexpr double kPageLengthLimit = 32000;  // largest number a page field accepts, in any unit

// The fourteen built-in sizes, for popup rows 2 to 15 in order.
std::span<const BuiltInPageSize> BuiltInPageSizes();
// The built-in size shown in a popup row, or nullptr for any other row.
const BuiltInPageSize* BuiltInPageSizeForRow(int row);
