#pragma once
// The page-size tables of the options panel: the size units with their exact lengths in points, and the
// built-in paper sizes offered by the page-size popup.
//
// Units: a page length is shown in one of four units, each identified by a code that is also the tag of its
// row in the unit popup. Points are 1/72 inch; the other units use their exact definitions (an inch is 72
// points, a centimetre 72/2.54, a millimetre 72/25.4), so A4 (210 x 297 mm) is 595.28 x 841.89 points.
// The unit popup shows a translated title; the preset file stores the unit's code name ("mm"), which never
// changes with the language. Preset files written before the code names held the English titles
// ("Millimeters"), and those are still read.
//
// Page-size popup rows: 0 custom size, 1 separator, 2..15 the built-in sizes below, 16 separator, 17 and on
// the user's presets. Built-in sizes are in millimetres; every one has left and right margins of 27.2 mm and
// a top margin of 25.4 mm.
//
// Pure data and functions; any thread (the titles are looked up in the installed translations).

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
    int code;                  // a SizeUnit
    const char* storedName;    // the preset file's "InputType": "in", "cm", "mm", "pt"
    const char* englishTitle;  // what older preset files stored as "InputType"
    const char* titleId;       // text id of the row title in the unit popup
    double pointsPerUnit;      // exact
};

// The four units in popup order: inches, centimetres, millimetres, points.
std::span<const SizeUnitRow> SizeUnitRows();
// Points per unit of a unit code; -1 for a code that is no unit.
double PointsPerUnit(int code);
// The unit popup's title of a unit code in the user's language; empty for a code that is no unit.
QString SizeUnitTitle(int code);
// The name a preset stores for a unit code; empty for a code that is no unit.
QString SizeUnitStoredName(int code);
// The unit a preset's stored "InputType" names: a code name, or the English title that older files hold
// (both exact); nullopt for anything else.
std::optional<int> SizeUnitForStoredName(const QString& stored);
// The ratio that turns a length in unit `from` into unit `to`, or nullopt when either code is no unit.
std::optional<double> UnitConversionRatio(int from, int to);
// value x ratio rounded to the nearest hundredth, halves away from zero for positive values (the panel's
// unit conversion).
double ConvertToHundredths(double value, double ratio);

struct BuiltInPageSize {
    const char* titleId;  // text id of the popup row title; null for no size
    double width;         // millimetres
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
// A built-in size's popup title in the user's language.
QString BuiltInPageSizeTitle(const BuiltInPageSize& size);
