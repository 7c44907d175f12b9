// The size units and built-in paper sizes of the page-size options.
#include "PageSizes.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<SizeUnitRow, 4> kSizeUnits{{
    {SizeUnitInch, "Inches", 72.0},
    {SizeUnitCentimeter, "Centimeters", 72.0 / 2.54},
    {SizeUnitMillimeter, "Millimeters", 72.0 / 25.4},
    {SizeUnitPoint, "Points", 1.0},
}};

constexpr std::array<BuiltInPageSize, 14> kBuiltInPageSizes{{
    {"A3 (297 \u00d7 420 mm)", 297, 420, 25.4},
    {"A4 (210 \u00d7 297 mm)", 210, 297, 31.7},
    {"A5 (148 \u00d7 210 mm)", 148, 210, 25.4},
    {"B5 (176 \u00d7 250 mm)", 176, 250, 25.4},
    {"Envelope #10 (105 \u00d7 241 mm)", 105, 241, 31.7},
    {"Envelope Choukei 3 (120 \u00d7 235 mm)", 120, 235, 25.4},
    {"Envelope DL (110 \u00d7 220 mm)", 110, 220, 25.4},
    {"JIS B5 (182 \u00d7 257 mm)", 182, 257, 25.4},
    {"16K (197 \u00d7 273 mm)", 197, 273, 25.4},
    {"Super B (330 \u00d7 483 mm)", 330, 483, 25.4},
    {"Tabloid (279 \u00d7 432 mm)", 279, 432, 25.4},
    {"Arch B (305 \u00d7 457 mm)", 305, 457, 25.4},
    {"US Legal (216 \u00d7 356 mm)", 216, 356, 31.7},
    {"US Letter (216 \u00d7 279 mm)", 216, 279, 31.7},
}};

}  // namespace

std::span<const SizeUnitRow> SizeUnitRows() { return kSizeUnits; }

double PointsPerUnit(int code) {
    for (const SizeUnitRow& row : kSizeUnits)
        if (row.code == code) return row.pointsPerUnit;
    return -1;
}

std::optional<int> SizeUnitForTitle(const QString& title) {
    for (const SizeUnitRow& row : kSizeUnits)
        if (title == QLatin1String(row.title)) return row.code;
    return std::nullopt;
}

std::optional<double> UnitConversionRatio(int from, int to) {
    const double fromPoints = PointsPerUnit(from);
    const double toPoints = PointsPerUnit(to);
    if (fromPoints <= 0 || toPoints <= 0) return std::nullopt;
    return fromPoints / toPoints;
}

double ConvertToHundredths(double value, double ratio) { return std::floor(value * ratio * 100 + 0.5) / 100; }

std::span<const BuiltInPageSize> BuiltInPageSizes() { return kBuiltInPageSizes; }

const BuiltInPageSize* BuiltInPageSizeForRow(int row) {
    if (row < kFirstBuiltInPageSizeRow || row > kLastBuiltInPageSizeRow) return nullptr;
    return &kBuiltInPageSizes[static_cast<size_t>(row - kFirstBuiltInPageSizeRow)];
}
