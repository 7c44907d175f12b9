/*
 * Translates the reader's group state records into Qt formats: character state becomes a
 * QTextCharFormat, paragraph state a QTextBlockFormat, and a table cell's padding and shading
 * become margins and a colour. Lengths arrive in twips and leave in points, divided by 20. Font
 * and colour lookups use tables passed in by the caller, and an index that misses its table leaves
 * the property unset instead of failing.
 */
#include "RTFReaderState.h"

#include "DocumentBuilding.h"

#include <algorithm>
#include <cstdlib>

QTextCharFormat RTFCharFormat(const RTFCharState& chr, const std::unordered_map<int, RTFFontInfo>& fonts,
                              int defaultFont, const QVector<QColor>& colors) {
    QTextCharFormat format;
    // A font number of -1 falls back to defaultFont; a number missing from the table, or an entry
    // with an empty name, leaves the family unset.
    const auto font = fonts.find(chr.font >= 0 ? chr.font : defaultFont);
    if (font != fonts.end() && !font->second.name.isEmpty()) {
        format.setFontFamilies(QStringList{font->second.name});
        if (font->second.hint != QFont::AnyStyle) format.setFontStyleHint(font->second.hint);
    }
    // halfPoints counts half points, so the default 24 gives 12-point text.
    format.setFontPointSize(chr.halfPoints / 2.0);
    if (chr.bold) format.setFontWeight(QFont::Bold);
    if (chr.italic) format.setFontItalic(true);
    if (chr.underline != QTextCharFormat::NoUnderline) format.setUnderlineStyle(chr.underline);
    if (chr.strike) format.setFontStrikeOut(true);
    if (chr.vertical != QTextCharFormat::AlignNormal) format.setVerticalAlignment(chr.vertical);
    if (chr.caps != QFont::MixedCase) format.setFontCapitalization(chr.caps);
    if (chr.foreground >= 0 && chr.foreground < colors.size() && colors[chr.foreground].isValid())
        format.setForeground(colors[chr.foreground]);
    if (chr.background >= 0 && chr.background < colors.size() && colors[chr.background].isValid())
        format.setBackground(colors[chr.background]);
    return format;
}

QTextBlockFormat RTFBlockFormat(const RTFParaState& para) {
    QTextBlockFormat format;
    format.setAlignment(para.alignment);
    // Zero values are not written, so the format keeps Qt's defaults; 1440 twips becomes a
    // 72-point margin.
    if (para.leftTwips) format.setLeftMargin(para.leftTwips / 20.0);
    if (para.rightTwips) format.setRightMargin(para.rightTwips / 20.0);
    if (para.firstTwips) format.setTextIndent(para.firstTwips / 20.0);
    if (para.beforeTwips) format.setTopMargin(para.beforeTwips / 20.0);
    if (para.afterTwips) format.setBottomMargin(para.afterTwips / 20.0);
    // lineTwips 0 means no spacing was given. With lineMultiple the value is in 240ths of a line,
    // so 360 gives 150% proportional height; otherwise a positive value is an at-least height and
    // a negative one an exact height, so -240 gives a fixed 12 points.
    if (para.lineTwips != 0) {
        if (para.lineMultiple)
            format.setLineHeight(std::abs(para.lineTwips) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (para.lineTwips > 0)
            format.setLineHeight(para.lineTwips / 20.0, QTextBlockFormat::MinimumHeight);
        else
            format.setLineHeight(-para.lineTwips / 20.0, QTextBlockFormat::FixedHeight);
    }
    const QList<QTextOption::Tab> tabs =
        textread::FirstLineTabStops(para.tabs, para.leftTwips / 20.0, para.firstTwips / 20.0);
    if (!tabs.isEmpty()) format.setTabPositions(tabs);
    if (para.pageBreakBefore) format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return format;
}

QMarginsF RTFCellPadding(const RTFPadding& cell, const RTFRowPaddingState& row) {
    const QMarginsF fallback = RTFCellDefinition().padding;
    const auto side = [&](RTFPadding::Side which, double otherwise) {
        if (cell.has(which)) return cell.twips[which] / 20.0;
        if (row.padding.has(which)) return row.padding.twips[which] / 20.0;
        return otherwise;
    };
    // A gap of -1 means \trgaph was absent; a gap of 108 twips pads the left and right by 5.4
    // points when neither the cell nor the row states those sides.
    const double gap = row.gapTwips >= 0 ? row.gapTwips / 20.0 : -1;
    return QMarginsF(side(RTFPadding::Left, gap >= 0 ? gap : fallback.left()), side(RTFPadding::Top, fallback.top()),
                     side(RTFPadding::Right, gap >= 0 ? gap : fallback.right()),
                     side(RTFPadding::Bottom, fallback.bottom()));
}

QColor RTFCellShading(const RTFCellState& cell, const QVector<QColor>& colors) {
    const auto color = [&](int index) { return index >= 0 && index < colors.size() ? colors[index] : QColor(); };
    QColor background = color(cell.background);
    // With no shading, the background index's colour is returned as is, invalid when the index
    // misses the table.
    if (cell.shading <= 0) return background;
    // A shading percentage lays the pattern colour (black by default) over the background (white by default).
    if (!background.isValid()) background = Qt::white;
    QColor pattern = color(cell.pattern);
    if (!pattern.isValid()) pattern = Qt::black;
    // Shading is in hundredths of a percent, so 2500 gives f = 0.25, and a white background under
    // a black pattern blends to 0.75 in each channel.
    const double f = cell.shading / 10000.0;
    return QColor::fromRgbF(float(background.redF() * (1 - f) + pattern.redF() * f),
                            float(background.greenF() * (1 - f) + pattern.greenF() * f),
                            float(background.blueF() * (1 - f) + pattern.blueF() * f));
}
