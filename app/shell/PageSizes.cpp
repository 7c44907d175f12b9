// The size units and built-in paper sizes of the page-size options.
#include "PageSizes.h"

#include <QtGlobal>

#include <array>
#include <cmath>

namespace {

// Rows are in popup order. For centimetres, pointsPerUnit is 72/2.54, about 28.35 points per
// centimetre; PointsPerUnit returns this value and UnitConversionRatio divides two of them.
constexpr std::array<SizeUnitRow, 4> kSizeUnits{{
    //% "Inches"
    {SizeUnitInch, "in", "Inches", QT_TRID_NOOP("SizeUnitInchesTitle"), 72.0},
    //% "Centimeters"
    {SizeUnitCentimeter, "cm", "Centimeters", QT_TRID_NOOP("SizeUnitCentimetersTitle"), 72.0 / 2.54},
    //% "Millimeters"
    {SizeUnitMillimeter, "mm", "Millimeters", QT_TRID_NOOP("SizeUnitMillimetersTitle"), 72.0 / 25.4},
    //% "Points"
    {SizeUnitPoint, "pt", "Points", QT_TRID_NOOP("SizeUnitPointsTitle"), 1.0},
}};

// The order fixes the popup: entry i is row i + 2 through BuiltInPageSizeForRow. Inserting or
// reordering an entry therefore shifts every later row and changes what kDefaultPageSizeRow (3,
// the second entry) points at. Widths and heights are millimetres, and the last field is the
// bottom margin.
constexpr std::array<BuiltInPageSize, 14> kBuiltInPageSizes{{
    //% "A3 (297 × 420 mm)"
    {QT_TRID_NOOP("PageSizeA3Title"), 297, 420, 25.4},
    //% "A4 (210 × 297 mm)"
    {QT_TRID_NOOP("PageSizeA4Title"), 210, 297, 31.7},
    //% "A5 (148 × 210 mm)"
    {QT_TRID_NOOP("PageSizeA5Title"), 148, 210, 25.4},
    //% "B5 (176 × 250 mm)"
    {QT_TRID_NOOP("PageSizeB5Title"), 176, 250, 25.4},
    //% "Envelope #10 (105 × 241 mm)"
    {QT_TRID_NOOP("PageSizeEnvelope10Title"), 105, 241, 31.7},
    //% "Envelope Choukei 3 (120 × 235 mm)"
    {QT_TRID_NOOP("PageSizeEnvelopeChoukei3Title"), 120, 235, 25.4},
    //% "Envelope DL (110 × 220 mm)"
    {QT_TRID_NOOP("PageSizeEnvelopeDLTitle"), 110, 220, 25.4},
    //% "JIS B5 (182 × 257 mm)"
    {QT_TRID_NOOP("PageSizeJISB5Title"), 182, 257, 25.4},
    //% "16K (197 × 273 mm)"
    {QT_TRID_NOOP("PageSize16KTitle"), 197, 273, 25.4},
    //% "Super B (330 × 483 mm)"
    {QT_TRID_NOOP("PageSizeSuperBTitle"), 330, 483, 25.4},
    //% "Tabloid (279 × 432 mm)"
    {QT_TRID_NOOP("PageSizeTabloidTitle"), 279, 432, 25.4},
    //% "Arch B (305 × 457 mm)"
    {QT_TRID_NOOP("PageSizeArchBTitle"), 305, 457, 25.4},
    //% "US Legal (216 × 356 mm)"
    {QT_TRID_NOOP("PageSizeUSLegalTitle"), 216, 356, 31.7},
    //% "US Letter (216 × 279 mm)"
    {QT_TRID_NOOP("PageSizeUSLetterTitle"), 216, 279, 31.7},
}};

// This is a linear search over the four rows that returns nullptr for any other code. The public
// lookups turn that into -1 or an empty string.
const SizeUnitRow* SizeUnitRowForCode(int code) {
    for (const SizeUnitRow& row : kSizeUnits)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace

std::span<const SizeUnitRow> SizeUnitRows() { return kSizeUnits; }

double PointsPerUnit(int code) {
    const SizeUnitRow* row = SizeUnitRowForCode(code);
    return row != nullptr ? row->pointsPerUnit : -1;
}

QString SizeUnitTitle(int code) {
    const SizeUnitRow* row = SizeUnitRowForCode(code);
    return row != nullptr ? qtTrId(row->titleId) : QString();
}

QString SizeUnitStoredName(int code) {
    const SizeUnitRow* row = SizeUnitRowForCode(code);
    return row != nullptr ? QLatin1String(row->storedName) : QString();
}

// Both names are compared exactly, letter case included: "mm" and "Millimeters" give
// SizeUnitMillimeter, while "MM" gives nullopt.
std::optional<int> SizeUnitForStoredName(const QString& stored) {
    for (const SizeUnitRow& row : kSizeUnits)
        if (stored == QLatin1String(row.storedName) || stored == QLatin1String(row.englishTitle)) return row.code;
    return std::nullopt;
}

// Both units are expressed in points, so millimetres to inches is (72/25.4)/72 = 1/25.4, about
// 0.03937.
std::optional<double> UnitConversionRatio(int from, int to) {
    const double fromPoints = PointsPerUnit(from);
    const double toPoints = PointsPerUnit(to);
    if (fromPoints <= 0 || toPoints <= 0) return std::nullopt;
    return fromPoints / toPoints;
}

// For 210 mm to points with ratio 72/25.4: 210 × 2.83465 × 100 = 59527.56, adding 0.5 and flooring
// gives 59528, and dividing by 100 gives 595.28.
double ConvertToHundredths(double value, double ratio) { return std::floor(value * ratio * 100 + 0.5) / 100; }

std::span<const BuiltInPageSize> BuiltInPageSizes() { return kBuiltInPageSizes; }

// Rows outside 2..15 give nullptr. The index is row - 2, so row 3 gives the 210 x 297 mm entry.
const BuiltInPageSize* BuiltInPageSizeForRow(int row) {
    if (row < kFirstBuiltInPageSizeRow || row > kLastBuiltInPageSizeRow) return nullptr;
    return &kBuiltInPageSizes[static_cast<size_t>(row - kFirstBuiltInPageSizeRow)];
}

// A null title id gives an empty string instead of a translation lookup.
QString BuiltInPageSizeTitle(const BuiltInPageSize& size) {
    return size.titleId != nullptr ? qtTrId(size.titleId) : QString();
}
