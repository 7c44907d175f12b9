/*
 * Reads a table's w:tblLook into switches, then turns them, with the table's size and band sizes,
 * into the ordered list of w:tblStylePr types for one cell. ReadTableLook starts from TableLook's
 * defaults, applies the hex mask if it parses and lets each explicit attribute override it;
 * ConditionalFormatsForCell only reads the result.
 */
#include "WordTableLook.h"

#include <algorithm>

namespace textread::wordml {

namespace {
// A missing attribute keeps the fallback; a present one is true only for "1", "true" or "on", so
// "0", "off" or any other text reads as false.
bool onOff(const XmlNode* n, QLatin1StringView key, bool fallback) {
    if (!n->hasAttr(key)) return fallback;
    const QString v = n->attr(key);
    return v == u"1" || v == u"true" || v == u"on";
}
}  // namespace

TableLook ReadTableLook(const XmlNode* tblLook) {
    TableLook look;
    if (!tblLook) return look;
    const QString mask = tblLook->attr(QLatin1StringView("w:val"));
    bool hex = false;
    const int bits = mask.toInt(&hex, 16);
    // Example: "04A0" is 0x0400 | 0x0080 | 0x0020, so first row and first column on, row bands on,
    // column bands off. A non-hex value leaves the defaults.
    if (hex) {
        look.firstRow = bits & 0x0020;
        look.lastRow = bits & 0x0040;
        look.firstColumn = bits & 0x0080;
        look.lastColumn = bits & 0x0100;
        look.rowBands = !(bits & 0x0200);
        look.columnBands = !(bits & 0x0400);
    }
    // The attributes, where given, say the same more plainly and win.
    look.firstRow = onOff(tblLook, QLatin1StringView("w:firstRow"), look.firstRow);
    look.lastRow = onOff(tblLook, QLatin1StringView("w:lastRow"), look.lastRow);
    look.firstColumn = onOff(tblLook, QLatin1StringView("w:firstColumn"), look.firstColumn);
    look.lastColumn = onOff(tblLook, QLatin1StringView("w:lastColumn"), look.lastColumn);
    // The fallback is the negated switch and the result is negated again, so w:noHBand="1" turns
    // row bands off and a missing attribute leaves them as they were.
    look.rowBands = !onOff(tblLook, QLatin1StringView("w:noHBand"), !look.rowBands);
    look.columnBands = !onOff(tblLook, QLatin1StringView("w:noVBand"), !look.columnBands);
    return look;
}

QStringList ConditionalFormatsForCell(const TableLook& look, const TableShape& shape, int row, int column) {
    const bool first = look.firstRow && row == 0;
    // With rows > 1, the single row of a one-row table is never both first and last.
    const bool last = look.lastRow && row == shape.rows - 1 && shape.rows > 1;
    const bool firstCol = look.firstColumn && column == 0;
    const bool lastCol = look.lastColumn && column == shape.columns - 1 && shape.columns > 1;
    QStringList types{QStringLiteral("wholeTable")};
    // Bands count from the first row and column that are not a header.
    if (look.columnBands && !firstCol && !lastCol) {
        // Example: with a first column and a band size of 2, column 3 gives index 2, 2 / 2 = 1,
        // odd, so band2Vert; std::max keeps a zero band size from dividing by zero.
        const int index = column - (look.firstColumn ? 1 : 0);
        types << ((index / std::max(shape.columnBandSize, 1)) % 2 == 0 ? QStringLiteral("band1Vert")
                                                                         : QStringLiteral("band2Vert"));
    }
    if (look.rowBands && !first && !last) {
        const int index = row - (look.firstRow ? 1 : 0);
        types << ((index / std::max(shape.rowBandSize, 1)) % 2 == 0 ? QStringLiteral("band1Horz")
                                                                      : QStringLiteral("band2Horz"));
    }
    if (firstCol) types << QStringLiteral("firstCol");
    if (lastCol) types << QStringLiteral("lastCol");
    if (first) types << QStringLiteral("firstRow");
    if (last) types << QStringLiteral("lastRow");
    if (first && firstCol) types << QStringLiteral("nwCell");
    if (first && lastCol) types << QStringLiteral("neCell");
    if (last && firstCol) types << QStringLiteral("swCell");
    if (last && lastCol) types << QStringLiteral("seCell");
    return types;
}

}  // namespace textread::wordml
