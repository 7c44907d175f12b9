/*
 * Translates WordprocessingML property elements into Qt text formats, with every length in points.
 * applyRunProperties fills a QTextCharFormat from w:rPr, and applyParagraphProperties fills a
 * QTextBlockFormat from w:pPr. Paragraph outline level and list membership go into
 * ParagraphExtras, because the block format has no place for them. Each apply function walks the
 * children in document order and only sets properties for the elements it recognises, so calling
 * it again with another element layers the new values over the old ones. The small helpers turn
 * twips, hex colours, highlight names, border sides and VML style lengths into Qt values, and
 * findDescendant searches a subtree.
 */
#include "WordMLProperties.h"

#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace textread::wordml {

namespace {

// A null element means off; otherwise every value except 0, false, off or none (compared in lower
// case) counts as on.
bool isOn(const XmlNode* n) {
    if (!n) return false;
    const QString v = n->attr(QLatin1StringView("w:val")).toLower();
    return !(v == u"0" || v == u"false" || v == u"off" || v == u"none");
}

// Holds the OOXML camelCase names and the hyphenated Word 2003 spellings. The lookup is
// case-sensitive, and an unknown name gives no colour.
std::optional<QColor> highlightColor(const QString& name) {
    static const QHash<QString, QString> map = {
        {"yellow", "#ffff00"},    {"green", "#00ff00"},     {"cyan", "#00ffff"},     {"magenta", "#ff00ff"},
        {"blue", "#0000ff"},      {"red", "#ff0000"},       {"darkBlue", "#000080"}, {"darkCyan", "#008080"},
        {"darkGreen", "#008000"}, {"darkMagenta", "#800080"}, {"darkRed", "#800000"}, {"darkYellow", "#808000"},
        {"darkGray", "#808080"},  {"lightGray", "#c0c0c0"}, {"black", "#000000"},    {"white", "#ffffff"},
        {"dark-blue", "#000080"}, {"dark-cyan", "#008080"}, {"dark-green", "#008000"}, {"dark-magenta", "#800080"},
        {"dark-red", "#800000"},  {"dark-yellow", "#808000"}, {"dark-gray", "#808080"}, {"light-gray", "#c0c0c0"},
    };
    const auto it = map.constFind(name);
    if (it == map.constEnd()) return std::nullopt;
    return QColor(*it);
}

// One side of a border (w:top, w:insideH, ...): nil and none draw no line; w:sz is in eighths of a point.
CellBorder wordBorder(const XmlNode* side) {
    // A default-constructed border draws no line. For example, w:sz 12 gives 1.5 pt, and the size
    // is clamped to 96 eighths (12 pt). A missing or non-numeric size gives 0.5 pt, and a size of
    // zero becomes a 0.25 pt hairline.
    CellBorder border;
    const QString kind = side->attr(QLatin1StringView("w:val"));
    if (kind == u"nil" || kind == u"none") return border;
    bool sized = false;
    const int eighths = side->attr(QLatin1StringView("w:sz")).toInt(&sized);
    border.width = sized ? qBound(0, eighths, 96) / 8.0 : 0.5;
    if (border.width <= 0) border.width = 0.25;
    if (auto color = hexColor(side->attr(QLatin1StringView("w:color")))) border.color = *color;
    return border;
}

}  // namespace

QString val(const XmlNode* n) { return n ? n->attr(QLatin1StringView("w:val")) : QString(); }

// Returns points, so 1440 twips gives 72. A null node, a missing attribute or an unparsable number
// gives nullopt, which lets callers leave the format unchanged.
std::optional<qreal> twips(const XmlNode* n, QLatin1StringView key) {
    if (!n || !n->hasAttr(key)) return std::nullopt;
    bool ok = false;
    const double v = n->attr(key).toDouble(&ok);
    if (!ok) return std::nullopt;
    return v / 20.0;
}

// Accepts the value with or without '#', so "FF0000" is read as "#FF0000". Empty, "auto" and
// invalid values give no colour.
std::optional<QColor> hexColor(const QString& v) {
    if (v.isEmpty() || v.compare(u"auto", Qt::CaseInsensitive) == 0) return std::nullopt;
    const QColor c(v.startsWith(u'#') ? v : u'#' + v);
    if (!c.isValid()) return std::nullopt;
    return c;
}

void applyRunProperties(const XmlNode* rPr, QTextCharFormat& f) {
    if (!rPr) return;
    for (const auto& c : rPr->children) {
        const QString& n = c->name;
        if (n == u"w:rFonts") {
            QString family;
            // The first non-empty attribute wins, in this order, so the ASCII font takes priority
            // over the complex-script and East Asian ones.
            for (const char* key : {"w:ascii", "w:hAnsi", "w:h-ansi", "w:cs", "w:eastAsia", "w:fareast"}) {
                family = c->attr(QLatin1StringView(key));
                if (!family.isEmpty()) break;
            }
            if (!family.isEmpty()) f.setFontFamilies(QStringList{family});
        } else if (n == u"wx:font") {
            const QString family = c->attr(QLatin1StringView("wx:val"));
            // Only fills in when no family is set yet, whether by an earlier w:rFonts or by an
            // earlier call on the same format.
            if (!family.isEmpty() && !f.hasProperty(QTextFormat::FontFamilies)) f.setFontFamilies(QStringList{family});
        } else if (n == u"w:sz") {
            bool ok = false;
            // The value is in half-points, so 24 gives 12 pt. Non-positive values and values above
            // 3276 (1638 pt) are ignored.
            const double half = val(c.get()).toDouble(&ok);
            if (ok && half > 0 && half <= 3276) f.setFontPointSize(half / 2.0);
        } else if (n == u"w:b") {
            f.setFontWeight(isOn(c.get()) ? QFont::Bold : QFont::Normal);
        } else if (n == u"w:i") {
            f.setFontItalic(isOn(c.get()));
        } else if (n == u"w:u") {
            const QString v = val(c.get());
            f.setFontUnderline(!v.isEmpty() && v != u"none");
            if (v == u"wave" || v == u"wavyHeavy" || v == u"wavyDouble")
                f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        } else if (n == u"w:strike" || n == u"w:dstrike") {
            f.setFontStrikeOut(isOn(c.get()));
        } else if (n == u"w:color") {
            if (auto color = hexColor(val(c.get()))) f.setForeground(*color);
        } else if (n == u"w:highlight") {
            // "none" clears any background, including one set by a style or by an earlier w:shd.
            // Because children are read in order, whichever of w:highlight and w:shd comes later
            // wins.
            if (auto color = highlightColor(val(c.get()))) f.setBackground(*color);
            else if (val(c.get()) == u"none") f.clearBackground();
        } else if (n == u"w:shd") {
            if (auto color = hexColor(c->attr(QLatin1StringView("w:fill")))) f.setBackground(*color);
        } else if (n == u"w:vertAlign") {
            const QString v = val(c.get());
            // Any other value, such as "baseline", resets the alignment to normal.
            f.setVerticalAlignment(v == u"superscript" ? QTextCharFormat::AlignSuperScript
                                   : v == u"subscript" ? QTextCharFormat::AlignSubScript
                                                       : QTextCharFormat::AlignNormal);
        } else if (n == u"w:caps") {
            // w:caps and w:smallCaps share one capitalization property. The later one in w:rPr
            // wins, and switching either off resets to mixed case.
            f.setFontCapitalization(isOn(c.get()) ? QFont::AllUppercase : QFont::MixedCase);
        } else if (n == u"w:smallCaps") {
            f.setFontCapitalization(isOn(c.get()) ? QFont::SmallCaps : QFont::MixedCase);
        } else if (n == u"w:vanish") {
            // Stored as a property for both true and false, so a direct "off" can override a
            // hidden style.
            f.setProperty(kHiddenProperty, isOn(c.get()));
        }
    }
}

namespace {

constexpr int kMaxTabStops = 64;
constexpr qreal kMaxTabPosition = 1584;  // points: 22 inches, the widest page Word makes

// w:tabs onto the stops the format has (a style's, a based-on style's), measured from the paragraph's left edge:
// each w:tab sets the stop at its position, or takes it away (w:val "clear"). Bar tabs draw a line and stop
// nothing; "num" stops belong to list labels, which the list places.
void applyTabStops(const XmlNode* tabsNode, QTextBlockFormat& f) {
    // Starts from the stops already on the format, so inherited stops survive unless a w:tab
    // replaces or clears them.
    QList<QTextOption::Tab> tabs = f.tabPositions();
    for (const auto& t : tabsNode->children) {
        if (t->name != u"w:tab") continue;
        const auto position = twips(t.get(), QLatin1StringView("w:pos"));
        // Unparsable or out-of-range positions are skipped entirely: they neither set nor clear a
        // stop.
        if (!position || std::abs(*position) > kMaxTabPosition) continue;
        // Any stop within half a point of this position is removed first. Redefining a position
        // therefore replaces the old stop, and "clear" works through this removal alone.
        tabs.removeIf([&](const QTextOption::Tab& tab) { return std::abs(tab.position - *position) < 0.5; });
        const QString kind = val(t.get());
        // Once 64 stops exist, new stops are dropped, but the removal above still applies.
        if (kind == u"clear" || kind == u"bar" || kind == u"num" || tabs.size() >= kMaxTabStops) continue;
        // For example, "end" becomes a right tab and "decimal" aligns on '.'. "start", "left" and
        // unknown kinds become left tabs.
        const QTextOption::TabType type = kind == u"right" || kind == u"end" ? QTextOption::RightTab
                                          : kind == u"center"                ? QTextOption::CenterTab
                                          : kind == u"decimal"               ? QTextOption::DelimiterTab
                                                                             : QTextOption::LeftTab;
        tabs.append(QTextOption::Tab(*position, type, type == QTextOption::DelimiterTab ? QChar(u'.') : QChar()));
    }
    f.setTabPositions(tabs);
}

}  // namespace

// Unrecognised children are ignored, and properties not mentioned keep whatever the format already
// holds.
void applyParagraphProperties(const XmlNode* pPr, QTextBlockFormat& f, ParagraphExtras& extras) {
    if (!pPr) return;
    for (const auto& c : pPr->children) {
        const QString& n = c->name;
        if (n == u"w:jc") {
            // An unknown value leaves the alignment unchanged. All Kashida variants justify.
            const QString v = val(c.get());
            if (v == u"center") f.setAlignment(Qt::AlignHCenter);
            else if (v == u"right" || v == u"end") f.setAlignment(Qt::AlignRight);
            else if (v == u"both" || v == u"distribute" || v.endsWith(u"Kashida") || v == u"thaiDistribute")
                f.setAlignment(Qt::AlignJustify);
            else if (v == u"left" || v == u"start") f.setAlignment(Qt::AlignLeft);
        } else if (n == u"w:ind") {
            // Each side tries the OOXML name first, then the logical start/end or the hyphenated
            // Word 2003 spelling.
            auto left = twips(c.get(), QLatin1StringView("w:left"));
            if (!left) left = twips(c.get(), QLatin1StringView("w:start"));
            auto right = twips(c.get(), QLatin1StringView("w:right"));
            if (!right) right = twips(c.get(), QLatin1StringView("w:end"));
            auto first = twips(c.get(), QLatin1StringView("w:firstLine"));
            if (!first) first = twips(c.get(), QLatin1StringView("w:first-line"));
            const auto hanging = twips(c.get(), QLatin1StringView("w:hanging"));
            if (left) f.setLeftMargin(*left);
            if (right) f.setRightMargin(*right);
            // w:hanging wins over w:firstLine. For example, hanging 360 twips gives a text indent
            // of -18 pt, which pulls the first line left.
            if (hanging) f.setTextIndent(-*hanging);
            else if (first) f.setTextIndent(*first);
        } else if (n == u"w:tabs") {
            applyTabStops(c.get(), f);
        } else if (n == u"w:spacing") {
            if (auto before = twips(c.get(), QLatin1StringView("w:before"))) f.setTopMargin(*before);
            if (auto after = twips(c.get(), QLatin1StringView("w:after"))) f.setBottomMargin(*after);
            if (auto line = twips(c.get(), QLatin1StringView("w:line")); line && *line > 0) {
                QString rule = c->attr(QLatin1StringView("w:lineRule"));
                if (rule.isEmpty()) rule = c->attr(QLatin1StringView("w:line-rule"));
                if (rule == u"exact") f.setLineHeight(*line, QTextBlockFormat::FixedHeight);
                else if (rule == u"atLeast" || rule == u"at-least") f.setLineHeight(*line, QTextBlockFormat::MinimumHeight);
                else f.setLineHeight(*line * 20.0 / 240.0 * 100.0, QTextBlockFormat::ProportionalHeight);
            }
        } else if (n == u"w:pageBreakBefore") {
            f.setPageBreakPolicy(isOn(c.get()) ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
        } else if (n == u"w:shd") {
            if (auto color = hexColor(c->attr(QLatin1StringView("w:fill")))) f.setBackground(*color);
        } else if (n == u"w:bidi") {
            f.setLayoutDirection(isOn(c.get()) ? Qt::RightToLeft : Qt::LeftToRight);
        } else if (n == u"w:outlineLvl") {
            bool ok = false;
            const int level = val(c.get()).toInt(&ok);
            // Only levels 0 to 8 are kept; any other value is ignored.
            if (ok && level >= 0 && level < 9) extras.outlineLevel = level;
        } else if (n == u"w:numPr" || n == u"w:listPr") {
            // w:numId (OOXML) or w:ilfo (Word 2003) names the list. Either the id or w:ilvl marks
            // the numbering as set.
            const XmlNode* id = c->child(QLatin1StringView("w:numId"));
            if (!id) id = c->child(QLatin1StringView("w:ilfo"));
            if (id) {
                extras.numbering.numId = val(id);
                extras.numbering.set = true;
            }
            if (const XmlNode* lvl = c->child(QLatin1StringView("w:ilvl"))) {
                // The level is clamped to 0–8, and a non-numeric level becomes 0.
                extras.numbering.level = qBound(0, val(lvl).toInt(), 8);
                extras.numbering.set = true;
            }
        }
    }
}

// Reads VML style text such as "width:2in;height:50" into points, so 2in gives 144. px and
// unitless values count as 96-dpi pixels (× 0.75). Only the first part with the key is used: if
// its value does not match, such as a percentage, the result is 0 without looking further. A
// missing key also gives 0.
QSizeF vmlSize(const QString& style) {
    auto length = [&](const QString& key) -> qreal {
        static const QRegularExpression re(QStringLiteral("^\\s*([0-9.]+)\\s*(pt|in|px|cm|mm|)\\s*$"));
        for (const QString& part : style.split(u';')) {
            const qsizetype colon = part.indexOf(u':');
            if (colon < 0 || part.left(colon).trimmed() != key) continue;
            const auto m = re.match(part.mid(colon + 1));
            if (!m.hasMatch()) return 0;
            const qreal v = m.captured(1).toDouble();
            const QString unit = m.captured(2);
            if (unit == u"in") return v * 72;
            if (unit == u"cm") return v * 72 / 2.54;
            if (unit == u"mm") return v * 72 / 25.4;
            if (unit == u"pt") return v;
            return v * 0.75;
        }
        return 0;
    };
    return QSizeF(length(QStringLiteral("width")), length(QStringLiteral("height")));
}

const XmlNode* findDescendant(const XmlNode* root, QLatin1StringView name) {
    // Runs a depth-first, pre-order search: children are pushed in reverse so the first child is
    // popped first. This returns the first match in document order, skips text nodes, and never
    // returns the root itself.
    std::vector<const XmlNode*> stack{root};
    while (!stack.empty()) {
        const XmlNode* n = stack.back();
        stack.pop_back();
        if (n != root && n->name == name) return n;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            if (!(*it)->isText()) stack.push_back(it->get());
    }
    return nullptr;
}

QHash<QString, CellBorder> wordBorders(const XmlNode* borders) {
    QHash<QString, CellBorder> sides;
    if (!borders) return sides;
    for (const auto& side : borders->children) {
        // Drops the two-character prefix and maps logical start/end to left/right. Every child
        // becomes an entry, and a repeated side replaces the earlier one.
        QString name = side->name.mid(2);  // without "w:"
        if (name == u"start") name = QStringLiteral("left");
        if (name == u"end") name = QStringLiteral("right");
        sides.insert(name, wordBorder(side.get()));
    }
    return sides;
}

}  // namespace textread::wordml
