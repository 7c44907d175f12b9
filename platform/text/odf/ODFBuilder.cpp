/*
 * Turns parsed ODF XML (content and, when given, styles) into a QTextDocument. BuildOdfDocument
 * creates a Builder whose build() first collects font declarations, list styles and style
 * definitions from styles.xml and then from content.xml, then walks the body: paragraphs,
 * headings, lists, tables and frames are written through one BlockCursor, with character
 * formatting carried down through spans and links. Styles are resolved on first use through their
 * parent chains and cached per family and name. Document-wide budgets for table cells, repeated
 * spaces and hidden list items, plus clamps on repeat counts, lengths and sizes, bound the output
 * whatever the file declares.
 */
#include "ODFBuilder.h"

#include "DocumentBuilding.h"
#include "DocumentReaders.h"
#include "ReaderImages.h"
#include "TableBorders.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <list>

namespace textread {

// Maps a namespace URI to the fixed prefix the builder's name comparisons expect. The ODF URIs and
// the older OpenOffice.org ones map to the same prefixes, so both formats go through the same
// code. An unknown URI gives an empty string, QHash::value's default.
QString OdfNamespacePrefix(QStringView uri) {
    static const QHash<QString, QString> map = {
        {QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0"), QStringLiteral("office")},
        {QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0"), QStringLiteral("style")},
        {QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0"), QStringLiteral("text")},
        {QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0"), QStringLiteral("table")},
        {QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"), QStringLiteral("draw")},
        {QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"), QStringLiteral("fo")},
        {QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"), QStringLiteral("svg")},
        {QStringLiteral("http://openoffice.org/2000/office"), QStringLiteral("office")},
        {QStringLiteral("http://openoffice.org/2000/style"), QStringLiteral("style")},
        {QStringLiteral("http://openoffice.org/2000/text"), QStringLiteral("text")},
        {QStringLiteral("http://openoffice.org/2000/table"), QStringLiteral("table")},
        {QStringLiteral("http://openoffice.org/2000/drawing"), QStringLiteral("draw")},
        {QStringLiteral("http://www.w3.org/1999/XSL/Format"), QStringLiteral("fo")},
        {QStringLiteral("http://www.w3.org/2000/svg"), QStringLiteral("svg")},
        {QStringLiteral("http://www.w3.org/1999/xlink"), QStringLiteral("xlink")},
    };
    return map.value(uri.toString());
}

namespace {

// Upper bound on the spaces one text:s element may produce; kMaxDocumentSpaces caps their sum
// across the whole document, tracked in m_spaceBudget.
constexpr int kMaxSpaces = 10000;
constexpr qint64 kMaxDocumentSpaces = 1000000; // spaces made by text:s over the whole document

// Wraps a C string literal for the XmlNode attribute lookups without building a QString.
QLatin1StringView L(const char* s) { return QLatin1StringView(s); }

// An ODF length in points; nullopt for percentages, unknown units or junk.
std::optional<qreal> length(const QString& text) {
    // Accepts an optional sign, a decimal number and one of the listed units, with surrounding
    // spaces; percentages, exponents and bare numbers fail the match. In points: 2.54cm gives 72,
    // 25.4mm gives 72, 1in gives 72, 1pc gives 12, 12px gives 9, and pt is returned as is.
    static const QRegularExpression re(QStringLiteral("^\\s*(-?[0-9]*\\.?[0-9]+)\\s*(cm|mm|in|inch|pt|pc|px)\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const qreal v = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    if (unit == u"cm") return v * 72 / 2.54;
    if (unit == u"mm") return v * 72 / 25.4;
    if (unit == u"in" || unit == u"inch") return v * 72;
    if (unit == u"pc") return v * 12;
    if (unit == u"px") return v * 0.75;
    return v;
}

// "0.5pt solid #000000", "none", "0.06pt double #c0c0c0": a line's width and colour (none: width 0).
CellBorder borderValue(const QString& text) {
    // Each space-separated word is tried first as a length, then as a '#' colour; any other word
    // counts as a style keyword. "none" or "hidden" anywhere returns a default border at once,
    // discarding whatever was read before it.
    CellBorder border;
    bool hasStyle = false;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        if (part == u"none" || part == u"hidden") return CellBorder{};
        if (auto width = length(part)) border.width = *width;
        else if (part.startsWith(u'#')) border.color = QColor(part);
        else hasStyle = true;
    }
    // A style keyword without a usable width still draws: "solid #c0c0c0" becomes 0.5pt wide. With
    // no style word, as in "#ff0000" alone, the width is left untouched.
    if (hasStyle && border.width <= 0) border.width = 0.5;
    // A missing or invalid colour falls back to black.
    if (!border.color.isValid()) border.color = Qt::black;
    return border;
}

// Only '#'-prefixed values count as colours; names such as "transparent" yield nullopt, which
// applyProps treats as clearing a paragraph or character background.
std::optional<QColor> color(const QString& text) {
    if (!text.startsWith(u'#')) return std::nullopt;
    const QColor c(text);
    if (!c.isValid()) return std::nullopt;
    return c;
}

// The property child elements a style contributes: style:properties alongside the per-kind ODF
// elements. All other children of a style are ignored.
bool isPropertiesNode(const XmlNode* n) {
    return n->name == u"style:text-properties" || n->name == u"style:paragraph-properties" ||
           n->name == u"style:properties" || n->name == u"style:table-cell-properties" ||
           n->name == u"style:table-column-properties" || n->name == u"style:table-properties";
}

// Holds all state for one build; caches, list maps and budgets are never reset between build
// calls. m_src is held by reference, and the XmlNode pointers in the style tables point into it,
// so the sources must outlive the builder.
class Builder {
public:
    explicit Builder(const OdfSources& sources) : m_src(sources) {}
    std::unique_ptr<QTextDocument> build(QString* error);

private:
    // One style:style or style:default-style as declared: its parent name, list style name and
    // property elements in document order, left unapplied until resolve() needs them.
    struct StyleDef {
        QString parent, listStyle;
        std::vector<const XmlNode*> props;
    };
    // A style's effective formatting once its parent chain and family defaults are applied; the
    // cell and column fields are filled only from the matching table property elements.
    struct Resolved {
        QTextCharFormat chr;
        QTextBlockFormat block;
        QString listStyle;
        std::optional<QColor> cellBackground;
        CellBorders cellBorders;
        std::optional<qreal> cellPadding[4];  // top, left, bottom, right; points
        std::optional<qreal> width;          // tables and columns: points
        std::optional<qreal> relativeWidth;  // columns: a share of the table ("1234*")
    };
    using ListMap = QHash<int, QTextList*>;
    // State for one text:list while its items are walked. lists is shared with nested lists and,
    // through continued numbering, with later top-level lists, so numbering carries across them;
    // itemPending marks that the next paragraph is the item's numbered one.
    struct ListContext {
        QString styleName;
        int level = 1;
        ListMap* lists = nullptr;
        bool itemPending = false;
        int startValue = 0;  // the number the pending item asks for (text:start-value), 0 when none
    };

    void collectStyles(const XmlNode* root, bool withAutomatic);
    void applyProps(const XmlNode* props, Resolved& r) const;
    static QList<QTextOption::Tab> tabStops(const XmlNode* stops);
    const Resolved& resolve(const QString& family, const QString& name, int depth = 0);
    void walkBody(const XmlNode* container, ListContext* list);
    void walkList(const XmlNode* listNode, ListContext* parent);
    // Hidden padding blocks inserted so far in the whole document, checked against
    // kMaxHiddenListItems.
    int m_hiddenListItems = 0;
    int listStartValue(const QString& styleName, int level) const;
    void paragraph(const XmlNode* p, bool heading, ListContext* list);
    void inlineContent(const XmlNode* node, const QTextCharFormat& fmt);
    void insertText(const QString& text, const QTextCharFormat& fmt);
    void emitPendingSpace(const QTextCharFormat& fmt);
    void frame(const XmlNode* node, const QTextCharFormat& fmt);
    void table(const XmlNode* node);
    QList<QTextLength> columnWidths(const std::vector<QString>& columnStyles, int columns);
    void beginBlock(const QTextBlockFormat& block, const QTextCharFormat& chr);
    QTextListFormat listFormat(const QString& styleName, int level) const;

    const OdfSources& m_src;
    QTextDocument* m_doc = nullptr;
    // All output goes through this cursor wrapper: table() enters cells and leaves tables through
    // it, and everything else writes at m_out.cursor.
    BlockCursor m_out;
    // A collapsed space not yet written; it is flushed only once more content follows in the same
    // block.
    bool m_pendingSpace = false;
    bool m_atParagraphStart = true;
    // Starts at 12pt and then takes the paragraph family's default-style properties in build();
    // every paragraph's character format merges over it.
    QTextCharFormat m_defaultChar;
    // Font-face name to family with quotes stripped; applyProps looks style:font-name up here.
    QHash<QString, QString> m_fonts;
    // A later insert replaces an earlier one, which is how content.xml's styles override
    // same-named ones from styles.xml.
    QHash<QString, StyleDef> m_styles;   // "family/name"
    QHash<QString, StyleDef> m_defaults; // family
    QHash<QString, const XmlNode*> m_listStyles;
    // Cache for resolve(), keyed like m_styles and filled on first use of each family/name pair.
    QHash<QString, Resolved> m_resolved;
    // std::list keeps each ListMap at a fixed address while more are appended, so the pointers
    // held in ListContext and m_lastListByStyle stay valid.
    std::list<ListMap> m_listMaps;
    // The ListMap of the most recent top-level list of each style name, which a continuing list
    // reuses.
    QHash<QString, ListMap*> m_lastListByStyle;
    DocumentImageCache m_images;
    // Counts embedded images so that each gets its own key.
    int m_embeddedCount = 0;
    // Table cells still allowed in this document; each table subtracts its rows times columns.
    qint64 m_cellBudget = kMaxDocumentCells;
    qint64 m_spaceBudget = kMaxDocumentSpaces;
};

// Called with styles.xml's root and then the content's root; a null root is ignored. Font
// declarations come from either decl element, and list styles, named styles and default styles
// from office:styles, plus office:automatic-styles when withAutomatic is set.
void Builder::collectStyles(const XmlNode* root, bool withAutomatic) {
    if (!root) return;
    for (const auto& section : root->children) {
        const QString& sn = section->name;
        if (sn == u"office:font-face-decls" || sn == u"office:font-decls") {
            for (const auto& f : section->children) {
                QString family = f->attr(L("svg:font-family"));
                // svg:font-family is preferred and fo:font-family is the fallback; entries left
                // empty after removing quotes are skipped.
                if (family.isEmpty()) family = f->attr(L("fo:font-family"));
                family.remove(u'\'').remove(u'"');
                if (!family.isEmpty()) m_fonts.insert(f->attr(L("style:name")), family);
            }
        } else if (sn == u"office:styles" || (withAutomatic && sn == u"office:automatic-styles")) {
            for (const auto& s : section->children) {
                // List styles are kept as raw nodes; listFormat and listStartValue read their
                // level entries on demand.
                if (s->name == u"text:list-style") {
                    m_listStyles.insert(s->attr(L("style:name")), s.get());
                    continue;
                }
                if (s->name != u"style:style" && s->name != u"style:default-style") continue;
                StyleDef def;
                def.parent = s->attr(L("style:parent-style-name"));
                def.listStyle = s->attr(L("style:list-style-name"));
                for (const auto& p : s->children)
                    if (isPropertiesNode(p.get())) def.props.push_back(p.get());
                const QString family = s->attr(L("style:family"));
                // Default styles are keyed by family only and named styles by "family/name", the
                // same key resolve() builds.
                if (s->name == u"style:default-style") m_defaults.insert(family, def);
                else m_styles.insert(family + u'/' + s->attr(L("style:name")), def);
            }
        }
    }
}

// Applies one property element's attributes onto r, overwriting what parents or defaults set.
// Unknown attributes are ignored, and table-specific ones count only under their own element name.
void Builder::applyProps(const XmlNode* props, Resolved& r) const {
    QTextCharFormat& f = r.chr;
    QTextBlockFormat& b = r.block;
    for (const auto& [key, value] : props->attributes) {
        if (key == u"style:font-name") {
            // A font-face name is looked up among the declarations; an undeclared name is used as
            // the family itself.
            const QString family = m_fonts.value(value, value);
            if (!family.isEmpty()) f.setFontFamilies(QStringList{family});
        } else if (key == u"fo:font-family") {
            QString family = value;
            family.remove(u'\'').remove(u'"');
            // Only the first family of a comma list is kept: "Body, serif" gives "Body".
            if (!family.isEmpty()) f.setFontFamilies(QStringList{family.split(u',').first().trimmed()});
        } else if (key == u"fo:font-size") {
            if (value.endsWith(u'%')) {
                // A percentage scales the size inherited so far through the chain, or 12pt when
                // none is set: with 10pt inherited, "150%" gives 15pt. In both branches results
                // outside 0 to 1639 points, exclusive, are dropped.
                const qreal base = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : 12;
                const qreal size = base * value.chopped(1).toDouble() / 100;
                if (size > 0 && size < 1639) f.setFontPointSize(size);
            } else if (auto size = length(value); size && *size > 0 && *size < 1639) {
                f.setFontPointSize(*size);
            }
        } else if (key == u"fo:font-weight") {
            if (value == u"bold") f.setFontWeight(QFont::Bold);
            else if (value == u"normal") f.setFontWeight(QFont::Normal);
            else if (const int w = value.toInt(); w >= 100 && w <= 900) f.setFontWeight(w);
        } else if (key == u"fo:font-style") {
            // Any other value, "normal" included, turns italics off.
            f.setFontItalic(value == u"italic" || value == u"oblique");
        } else if (key == u"style:text-underline-style" || key == u"style:text-underline") {
            // Any value but "none", such as "solid" or "dotted", counts as underlined; the line's
            // own style is not kept.
            f.setFontUnderline(value != u"none");
        } else if (key == u"style:text-line-through-style" || key == u"style:text-crossing-out") {
            f.setFontStrikeOut(value != u"none");
        } else if (key == u"fo:color") {
            if (auto c = color(value)) f.setForeground(*c);
        } else if (props->name == u"style:table-cell-properties" && key.startsWith(u"fo:padding")) {
            const auto v = length(value);
            if (!v || *v < 0) continue;
            const qreal padding = qMin(*v, qreal(1000));
            if (key == u"fo:padding") std::fill(std::begin(r.cellPadding), std::end(r.cellPadding), padding);
            else if (key == u"fo:padding-top") r.cellPadding[0] = padding;
            else if (key == u"fo:padding-left") r.cellPadding[1] = padding;
            else if (key == u"fo:padding-bottom") r.cellPadding[2] = padding;
            else if (key == u"fo:padding-right") r.cellPadding[3] = padding;
        } else if ((props->name == u"style:table-column-properties" && key == u"style:column-width") ||
                   (props->name == u"style:table-properties" && key == u"style:width")) {
            // Column and table widths are kept only when positive and below 14400pt.
            if (const auto v = length(value); v && *v > 0 && *v < 14400) r.width = *v;
        } else if (props->name == u"style:table-column-properties" && key == u"style:rel-column-width") {
            // A relative width is a number with an optional trailing '*': "1234*" gives a share of
            // 1234. Zero, negative or unparsable shares are dropped.
            const qreal share = QStringView(value).trimmed().chopped(value.endsWith(u'*') ? 1 : 0).toDouble();
            if (share > 0 && share < 1e9) r.relativeWidth = share;
        } else if (props->name == u"style:table-cell-properties" && key.startsWith(u"fo:border")) {
            // Borders count only under table-cell properties; fo:border sets all four sides and a
            // side key overrides one of them.
            const CellBorder border = borderValue(value);
            if (key == u"fo:border") r.cellBorders = {border, border, border, border};
            else if (key == u"fo:border-top") r.cellBorders.top = border;
            else if (key == u"fo:border-left") r.cellBorders.left = border;
            else if (key == u"fo:border-bottom") r.cellBorders.bottom = border;
            else if (key == u"fo:border-right") r.cellBorders.right = border;
        } else if (key == u"fo:background-color" || key == u"style:text-background-color") {
            // One background key, three targets: cell properties fill cellBackground, paragraph
            // properties the block, anything else the characters. A non-'#' value such as
            // "transparent" clears a block or character background but leaves a cell's unset.
            if (props->name == u"style:table-cell-properties") {
                if (auto c = color(value)) r.cellBackground = *c;
            } else if (props->name == u"style:paragraph-properties") {
                if (auto c = color(value)) b.setBackground(*c);
                else b.clearBackground();
            } else if (auto c = color(value)) {
                f.setBackground(*c);
            } else {
                f.clearBackground();
            }
        } else if (key == u"style:text-position") {
            const QString first = value.section(u' ', 0, 0);
            // Only the first word decides: "super 58%" and "33% 58%" give superscript, "sub 58%"
            // and "-33% 58%" subscript, "0% 100%" normal.
            const qreal pos = first == u"super" ? 1 : first == u"sub" ? -1 : first.chopped(1).toDouble();
            f.setVerticalAlignment(pos > 0 ? QTextCharFormat::AlignSuperScript
                                   : pos < 0 ? QTextCharFormat::AlignSubScript
                                             : QTextCharFormat::AlignNormal);
        } else if (key == u"fo:font-variant") {
            // Small caps and text-transform share one capitalization setting, so whichever key is
            // read last wins.
            f.setFontCapitalization(value == u"small-caps" ? QFont::SmallCaps : QFont::MixedCase);
        } else if (key == u"fo:text-transform") {
            f.setFontCapitalization(value == u"uppercase" ? QFont::AllUppercase
                                    : value == u"lowercase" ? QFont::AllLowercase
                                    : value == u"capitalize" ? QFont::Capitalize
                                                             : QFont::MixedCase);
        } else if (key == u"fo:text-align") {
            // "start", "left" and unrecognised values all align left; "end" aligns right whatever
            // the writing direction.
            if (value == u"center") b.setAlignment(Qt::AlignHCenter);
            else if (value == u"end" || value == u"right") b.setAlignment(Qt::AlignRight);
            else if (value == u"justify") b.setAlignment(Qt::AlignJustify);
            else b.setAlignment(Qt::AlignLeft);
        } else if (key == u"fo:margin-left" || key == u"fo:margin-right" || key == u"fo:margin-top" ||
                   key == u"fo:margin-bottom" || key == u"fo:text-indent" || key == u"fo:margin") {
            // Margins and indents take absolute lengths only; a percentage fails length() and is
            // skipped, keeping the inherited value.
            const auto v = length(value);
            if (!v) continue;
            if (key == u"fo:margin-left") b.setLeftMargin(*v);
            else if (key == u"fo:margin-right") b.setRightMargin(*v);
            else if (key == u"fo:margin-top") b.setTopMargin(*v);
            else if (key == u"fo:margin-bottom") b.setBottomMargin(*v);
            else if (key == u"fo:text-indent") b.setTextIndent(*v);
            else {
                // fo:margin sets all four margins; a side key read after it overrides one of them.
                b.setLeftMargin(*v);
                b.setRightMargin(*v);
                b.setTopMargin(*v);
                b.setBottomMargin(*v);
            }
        } else if (key == u"fo:break-before") {
            // Only "page" is honoured, and other values leave the policy unchanged. Break-before
            // and break-after write the same property, so the later one wins.
            if (value == u"page") b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        } else if (key == u"fo:break-after") {
            if (value == u"page") b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
        } else if (key == u"fo:line-height") {
            // "150%" gives proportional height 150 and an absolute length a fixed height;
            // line-height-at-least sets a minimum on the same property.
            if (value.endsWith(u'%')) b.setLineHeight(value.chopped(1).toDouble(), QTextBlockFormat::ProportionalHeight);
            else if (auto v = length(value)) b.setLineHeight(*v, QTextBlockFormat::FixedHeight);
        } else if (key == u"style:line-height-at-least") {
            if (auto v = length(value)) b.setLineHeight(*v, QTextBlockFormat::MinimumHeight);
        } else if (key == u"style:writing-mode") {
            // Right-to-left is set for modes beginning with "rl"; other modes keep the inherited
            // direction.
            if (value.startsWith(u"rl")) b.setLayoutDirection(Qt::RightToLeft);
        }
    }
    // Tab stops come only from paragraph properties and replace any the parent style set, since
    // setTabPositions overwrites the whole list.
    if (props->name == u"style:paragraph-properties")
        if (const XmlNode* stops = props->child(L("style:tab-stops"))) b.setTabPositions(tabStops(stops));
}

// A paragraph style's tab stops (they replace those of the style it is based on), measured from the
// paragraph's left indent as LibreOffice measures them.
QList<QTextOption::Tab> Builder::tabStops(const XmlNode* stops) {
    // At most 64 stops are kept; further stops, other child elements, and positions that are
    // missing, negative or beyond 14400pt are skipped.
    constexpr int kMaxTabStops = 64;
    QList<QTextOption::Tab> tabs;
    for (const auto& stop : stops->children) {
        if (stop->name != u"style:tab-stop" || tabs.size() >= kMaxTabStops) continue;
        const auto position = length(stop->attr(L("style:position")));
        if (!position || *position < 0 || *position > 14400) continue;
        const QString type = stop->attr(L("style:type"));
        const QString character = stop->attr(L("style:char"));
        // Character-aligned stops become delimiter tabs on style:char's first character, '.' when
        // none is given; "right" and "center" map directly and any other type gives a left tab.
        if (type == u"char")
            tabs.append(QTextOption::Tab(*position, QTextOption::DelimiterTab,
                                         character.isEmpty() ? QChar(u'.') : character.front()));
        else
            tabs.append(QTextOption::Tab(*position, type == u"right"    ? QTextOption::RightTab
                                                    : type == u"center" ? QTextOption::CenterTab
                                                                        : QTextOption::LeftTab));
    }
    return tabs;
}

// A cached result is returned for a pair resolved before. An empty name is a valid key and, like a
// name no style declares, resolves to the family's defaults alone.
const Builder::Resolved& Builder::resolve(const QString& family, const QString& name, int depth) {
    const QString key = family + u'/' + name;
    if (auto it = m_resolved.constFind(key); it != m_resolved.constEnd()) return *it;
    Resolved out;
    const StyleDef* def = nullptr;
    if (!name.isEmpty()) {
        auto it = m_styles.constFind(key);
        if (it != m_styles.constEnd()) def = &*it;
    }
    // With a parent, the parent's full result is copied as the base, so family defaults enter only
    // once, at the top of the chain. A style naming itself as parent, or a chain reaching
    // kMaxStyleChain, takes the defaults directly.
    if (def && !def->parent.isEmpty() && def->parent != name && depth < kMaxStyleChain) {
        out = resolve(family, def->parent, depth + 1);
    } else if (auto d = m_defaults.constFind(family); d != m_defaults.constEnd()) {
        for (const XmlNode* p : d->props) applyProps(p, out);
    }
    // The style's own properties go on last and override the parent's: a 12pt bold parent plus a
    // 14pt child gives 14pt bold. The list style name is inherited unless the style names its own.
    if (def) {
        for (const XmlNode* p : def->props) applyProps(p, out);
        if (!def->listStyle.isEmpty()) out.listStyle = def->listStyle;
    }
    // A parent cycle stops at the depth limit and falls back to the family's defaults there.
    return *m_resolved.insert(key, out);
}

std::unique_ptr<QTextDocument> Builder::build(QString* error) {
    // The last top-level child of either root name wins; office:document is the root of a single
    // flat XML document.
    const XmlNode* root = nullptr;
    for (const auto& c : m_src.content->children)
        if (c->name == u"office:document-content" || c->name == u"office:document") root = c.get();
    const XmlNode* body = root ? root->child(L("office:body")) : nullptr;
    if (!body) return NoDocument(error, QStringLiteral("no document body"));
    // office:text is walked when present; for any other body content the body element itself is
    // walked.
    if (const XmlNode* text = body->child(L("office:text"))) body = text;
    if (m_src.styles)
        for (const auto& c : m_src.styles->children)
            // Automatic styles of styles.xml belong to headers and footers; only the named ones apply here.
            if (c->name == u"office:document-styles") collectStyles(c.get(), false);
    // Automatic styles of the content come last: they win over same-named ones from styles.xml.
    collectStyles(root, true);

    // m_doc and the cursor must be set before walking, since every write goes through
    // m_out.cursor.
    auto doc = NewBuiltDocument();
    m_doc = doc.get();
    // The paragraph family's default style is applied over a 12pt base so the document's default
    // font carries its face and size.
    m_defaultChar.setFontPointSize(12);
    Resolved base;
    base.chr = m_defaultChar;
    if (auto d = m_defaults.constFind(QStringLiteral("paragraph")); d != m_defaults.constEnd())
        for (const XmlNode* p : d->props) applyProps(p, base);
    m_defaultChar = base.chr;
    SetDefaultFont(*m_doc, m_defaultChar);
    m_out.cursor = QTextCursor(m_doc);
    walkBody(body, nullptr);
    return doc;
}

// Dispatches each block-level child. Text nodes between elements, declarations, tracked changes,
// forms, annotations and drawing shapes other than frames and images are skipped; any other
// element is descended into, so sections, index bodies and list items' content reach their
// paragraphs. list is passed down unchanged so paragraphs in an item see its state.
void Builder::walkBody(const XmlNode* container, ListContext* list) {
    for (const auto& c : container->children) {
        const QString& n = c->name;
        if (c->isText()) continue;
        if (n == u"text:p") paragraph(c.get(), false, list);
        else if (n == u"text:h") paragraph(c.get(), true, list);
        else if (n == u"text:list" || n == u"text:ordered-list" || n == u"text:unordered-list") walkList(c.get(), list);
        else if (n == u"table:table") table(c.get());
        else if (n == u"draw:frame" || n == u"draw:image" || n == u"draw:a") {
            // A frame directly in the body gets its own default-formatted block before the image
            // is inserted.
            beginBlock(QTextBlockFormat(), m_defaultChar);
            frame(c.get(), m_defaultChar);
        } else if (n.endsWith(u"-decls") || n.endsWith(u"-source") || n == u"text:tracked-changes" ||
                   n == u"office:forms" || n.startsWith(u"draw:") || n == u"office:annotation" || n.startsWith(u"?:") ||
                   n == u"table:table-column" || n == u"text:index-title-template")
            continue;
        else walkBody(c.get(), list); // sections, indexes (index-body), list items' content
    }
}

// The number a list level starts from: the start-value of the level's numbering entry, or 1 when
// the style, the level's numbering entry or a numeric value is missing.
int Builder::listStartValue(const QString& styleName, int level) const {
    const XmlNode* style = m_listStyles.value(styleName);
    if (!style) return 1;
    for (const auto& l : style->children)
        if (l->attr(L("text:level")).toInt() == level && l->name == u"text:list-level-style-number") {
            bool ok = false;
            const int start = l->attr(L("text:start-value")).toInt(&ok);
            return ok ? start : 1;
        }
    return 1;
}

// Builds the Qt list format for one level: a disc indented by level by default, refined by the
// first entry of the list style whose text:level matches. An empty num-format gives undefined and
// any unlisted one decimal; bullet characters map to circle, square or disc.
QTextListFormat Builder::listFormat(const QString& styleName, int level) const {
    QTextListFormat f;
    f.setStyle(QTextListFormat::ListDisc);
    f.setIndent(level);
    const XmlNode* style = m_listStyles.value(styleName);
    if (!style) return f;
    for (const auto& l : style->children) {
        if (l->attr(L("text:level")).toInt() != level) continue;
        if (l->name == u"text:list-level-style-number") {
            const QString fmt = l->attr(L("style:num-format"));
            f.setStyle(fmt == u"a" ? QTextListFormat::ListLowerAlpha
                       : fmt == u"A" ? QTextListFormat::ListUpperAlpha
                       : fmt == u"i" ? QTextListFormat::ListLowerRoman
                       : fmt == u"I" ? QTextListFormat::ListUpperRoman
                       : fmt.isEmpty() ? QTextListFormat::ListStyleUndefined
                                       : QTextListFormat::ListDecimal);
            // Qt writes "." after the number unless told otherwise.
            f.setNumberPrefix(l->attr(L("style:num-prefix")));
            f.setNumberSuffix(l->attr(L("style:num-suffix")));
        } else if (l->name == u"text:list-level-style-bullet") {
            const QString bullet = l->attr(L("text:bullet-char"));
            f.setStyle(bullet == u"\u25E6" || bullet == u"o" ? QTextListFormat::ListCircle
                       : (bullet == u"\u25AA" || bullet == u"\u25A0") ? QTextListFormat::ListSquare
                                                                       : QTextListFormat::ListDisc);
        }
        // Where the label starts: before the text by the first line's negative indent (label alignment), or by
        // the label's minimum width (the older position-and-space mode).
        if (const XmlNode* properties = l->child(L("style:list-level-properties"))) {
            if (properties->attr(L("text:list-level-position-and-space-mode")) == u"label-alignment") {
                const XmlNode* alignment = properties->child(L("style:list-level-label-alignment"));
                if (const auto indent = alignment ? length(alignment->attr(L("fo:text-indent"))) : std::nullopt)
                    SetListLabelHanging(f, -*indent);
            } else if (const auto width = length(properties->attr(L("text:min-label-width")))) {
                SetListLabelHanging(f, *width);
            }
        }
        // Only the first entry for the level is used.
        break;
    }
    return f;
}

// Opens a context for one text:list and walks its items. A nested list takes the parent's style
// name when it has none, one more level capped at 10, and the parent's ListMap, so sibling
// sublists at the same level share one QTextList and keep counting.
void Builder::walkList(const XmlNode* listNode, ListContext* parent) {
    ListContext ctx;
    ctx.styleName = listNode->attr(L("text:style-name"));
    if (ctx.styleName.isEmpty() && parent) ctx.styleName = parent->styleName;
    ctx.level = parent ? qMin(parent->level + 1, 10) : 1;
    if (parent) {
        ctx.lists = parent->lists;
    } else {
        // A top-level list asking to continue, by continue-numbering="true" or any
        // text:continue-list, reuses its style's last ListMap; otherwise, or when that style had
        // none yet, it gets a fresh one. Either way it becomes the style's latest list.
        const bool continues = listNode->attr(L("text:continue-numbering")) == u"true" ||
                               listNode->hasAttr(L("text:continue-list"));
        ctx.lists = continues ? m_lastListByStyle.value(ctx.styleName) : nullptr;
        if (!ctx.lists) {
            m_listMaps.emplace_back();
            ctx.lists = &m_listMaps.back();
        }
        m_lastListByStyle.insert(ctx.styleName, ctx.lists);
    }
    for (const auto& item : listNode->children) {
        if (item->name != u"text:list-item" && item->name != u"text:list-header") continue;
        // A list header's paragraphs are indented like items but never numbered, since itemPending
        // stays false for them.
        ctx.itemPending = item->name == u"text:list-item";
        bool numbered = false;
        const int start = item->attr(L("text:start-value")).toInt(&numbered);
        // An item's own start value is clamped to 1..kMaxListStart; 0 stands for none given,
        // non-numeric values included.
        ctx.startValue = numbered ? qBound(1, start, kMaxListStart) : 0;
        walkBody(item.get(), &ctx);
    }
}

// Each new block resets inline whitespace state, so a space pending from the previous paragraph
// never leads the next one.
void Builder::beginBlock(const QTextBlockFormat& block, const QTextCharFormat& chr) {
    m_out.beginBlock(block, chr);
    m_pendingSpace = false;
    m_atParagraphStart = true;
}

// Writes one text:p or text:h: resolves its paragraph style, merges the style's character format
// over the document default, starts a block, attaches it to a list when it opens an item, then
// writes its inline content.
void Builder::paragraph(const XmlNode* p, bool heading, ListContext* list) {
    const Resolved& style = resolve(QStringLiteral("paragraph"), p->attr(L("text:style-name")));
    QTextBlockFormat block = style.block;
    QTextCharFormat chr = m_defaultChar;
    chr.merge(style.chr);
    if (heading) {
        QString level = p->attr(L("text:outline-level"));
        if (level.isEmpty()) level = p->attr(L("text:level"));
        // The level comes from text:outline-level, then text:level; missing or non-numeric values
        // give 1, and the result is clamped to 1..6.
        block.setHeadingLevel(qBound(1, level.isEmpty() ? 1 : level.toInt(), 6));
    }
    const bool startsItem = list && list->itemPending;
    // Item paragraphs after the first, and list header paragraphs, carry no label, so they are
    // indented by kListLevelIndent per level on top of the style's margin instead.
    if (list && !startsItem) block.setLeftMargin(block.leftMargin() + kListLevelIndent * list->level);
    // Stops count from the left indent, the first line from the indent plus its own.
    if (block.hasProperty(QTextFormat::TabPositions) || block.textIndent() < 0)
        block.setTabPositions(FirstLineTabStops(block.tabPositions(), 0, block.textIndent()));
    beginBlock(block, chr);
    if (startsItem) {
        // Clearing itemPending here makes only the item's first paragraph the numbered one.
        list->itemPending = false;
        // Keyed by level in the shared ListMap: the first item at a level finds a null entry made
        // by operator[], and the list created below is stored back through this reference.
        QTextList*& textList = (*list->lists)[list->level];
        // A list style named on text:list wins; otherwise the paragraph style's list style is
        // used.
        const QString styleName = list->styleName.isEmpty() ? style.listStyle : list->styleName;
        // The number this item asks for: its own start value, or for a list's first item its level's.
        int wanted = list->startValue;
        // Only the first item at a level, before any QTextList exists, takes the style's start
        // value; later items without their own start value just continue.
        if (wanted == 0 && !textList) wanted = qBound(1, listStartValue(styleName, list->level), kMaxListStart);
        // Qt 6.4's lists always count from 1: items before the wanted number are held by hidden blocks.
        const int next = textList ? textList->count() + 1 : 1;
        // Example: a new list whose level starts at 3 gives wanted 3 and next 1, so two hidden
        // items go in and the visible one is numbered 3. When wanted is not above next, or the
        // hidden budget would be exceeded, the item simply takes the next number.
        if (wanted > next && m_hiddenListItems + (wanted - next) <= kMaxHiddenListItems) {
            m_hiddenListItems += wanted - next;
            QTextBlockFormat hidden = block;
            hidden.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            // Each pass makes the current block a list item, hides it and opens a new block; the
            // last block opened becomes the visible item added below.
            for (int n = next; n < wanted; ++n) {
                if (textList) textList->add(m_out.cursor.block());
                else textList = m_out.cursor.createList(listFormat(styleName, list->level));
                m_out.cursor.block().setVisible(false);
                m_out.cursor.insertBlock(hidden, chr);
            }
        }
        if (textList) textList->add(m_out.cursor.block());
        else textList = m_out.cursor.createList(listFormat(styleName, list->level));
    }
    inlineContent(p, chr);
}

// Writes a space held over from earlier text, in the format of what follows, before explicit
// content such as text:s, tabs or images, and ends the paragraph-start state so later whitespace
// is kept.
void Builder::emitPendingSpace(const QTextCharFormat& fmt) {
    if (m_pendingSpace) m_out.cursor.insertText(QStringLiteral(" "), fmt);
    m_pendingSpace = false;
    m_atParagraphStart = false;
}

void Builder::insertText(const QString& text, const QTextCharFormat& fmt) {
    // Whitespace in ODF paragraph text collapses to one space, and none at the start of a paragraph;
    // a trailing space is only written once more text follows it.
    QString out;
    out.reserve(text.size());
    // Trace at a paragraph start with "  a  b ": leading spaces are dropped, the gap collapses to
    // one space before "b", and the trailing space stays pending, so "a b" is written and a
    // following "c" becomes " c".
    for (const QChar ch : text) {
        if (ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r') {
            if (!m_atParagraphStart || !out.isEmpty()) m_pendingSpace = true;
            continue;
        }
        if (m_pendingSpace && (!out.isEmpty() || !m_atParagraphStart)) out += u' ';
        m_pendingSpace = false;
        out += ch;
    }
    // A run of only whitespace writes nothing and keeps m_atParagraphStart, so leading whitespace
    // spread over several text nodes is still dropped.
    if (out.isEmpty()) return;
    m_out.cursor.insertText(out, fmt);
    m_atParagraphStart = false;
}

// Writes a paragraph's inline children with fmt as the inherited character format. Spans and links
// copy fmt and merge their text style over the copy, so nested spans accumulate while a child's
// formatting never leaks to its siblings.
void Builder::inlineContent(const XmlNode* node, const QTextCharFormat& fmt) {
    for (const auto& c : node->children) {
        const QString& n = c->name;
        if (c->isText()) {
            insertText(c->text, fmt);
        } else if (n == u"text:span") {
            QTextCharFormat span = fmt;
            span.merge(resolve(QStringLiteral("text"), c->attr(L("text:style-name"))).chr);
            inlineContent(c.get(), span);
        } else if (n == u"text:a") {
            QTextCharFormat link = fmt;
            const QString href = c->attr(L("xlink:href"));
            // A link without an href still writes its content, just not as an anchor.
            if (!href.isEmpty()) {
                link.setAnchor(true);
                link.setAnchorHref(href);
            }
            if (const QString style = c->attr(L("text:style-name")); !style.isEmpty())
                link.merge(resolve(QStringLiteral("text"), style).chr);
            inlineContent(c.get(), link);
        } else if (n == u"text:s") {
            emitPendingSpace(fmt);
            const QString count = c->attr(L("text:c"));
            // c is clamped to 1..kMaxSpaces, with missing or non-numeric giving 1, and then to the
            // remaining budget: with 3 left, c="5" writes 3, and at 0 nothing more is written.
            const int spaces = int(qMin<qint64>(count.isEmpty() ? 1 : qBound(1, count.toInt(), kMaxSpaces), m_spaceBudget));
            m_spaceBudget -= spaces;
            if (spaces > 0) m_out.cursor.insertText(QString(spaces, u' '), fmt);
        } else if (n == u"text:tab" || n == u"text:tab-stop") {
            emitPendingSpace(fmt);
            m_out.cursor.insertText(QStringLiteral("\t"), fmt);
        } else if (n == u"text:line-break") {
            // A line break discards a pending space and restores the paragraph-start state, so
            // whitespace right after it is dropped as at a paragraph start.
            m_pendingSpace = false;
            m_out.cursor.insertText(QString(QChar::LineSeparator), fmt);
            m_atParagraphStart = true;
        } else if (n == u"draw:frame" || n == u"draw:image" || n == u"draw:a") {
            frame(c.get(), fmt);
        } else if (n == u"text:note" || n == u"text:footnote" || n == u"text:endnote" || n == u"office:annotation" ||
                   n == u"office:annotation-end" || n.startsWith(u"draw:") || n == u"text:p" || n == u"text:h" ||
                   n == u"text:ruby-text" || n.startsWith(u"?:")) {
            // Notes, annotations, ruby text, nested paragraphs and drawing shapes other than
            // frames and images write nothing inline.
            continue;
        } else {
            inlineContent(c.get(), fmt); // fields and other inline wrappers show their current text
        }
    }
}

// Inserts the first image of a frame that yields a picture: an image link is unwrapped to its
// frame or image children, and a frame's draw:image children are tried in order. Width and height
// come from the svg attributes, 0 when absent or not an absolute length.
void Builder::frame(const XmlNode* node, const QTextCharFormat& fmt) {
    if (node->name == u"draw:a") {
        for (const auto& c : node->children)
            if (c->name == u"draw:frame" || c->name == u"draw:image") frame(c.get(), fmt);
        return;
    }
    qreal width = length(node->attr(L("svg:width"))).value_or(0);
    qreal height = length(node->attr(L("svg:height"))).value_or(0);
    std::vector<const XmlNode*> images;
    if (node->name == u"draw:image") images.push_back(node);
    else
        for (const auto& c : node->children)
            if (c->name == u"draw:image") images.push_back(c.get());
    for (const XmlNode* image : images) {
        QString key;
        std::function<QByteArray()> fetch;
        if (const XmlNode* data = image->child(L("office:binary-data"))) {
            // Embedded base64 data has no name, so the running counter gives each one its own key.
            key = QStringLiteral("embedded-%1").arg(++m_embeddedCount);
            fetch = [data] { return QByteArray::fromBase64(data->allText().toLatin1()); };
        } else {
            key = image->attr(L("xlink:href"));
            // A package path loses a leading '#' and then "./"; empty paths, URLs containing
            // "://", and every path when no image source was given are skipped.
            if (key.startsWith(u'#')) key = key.mid(1);
            if (key.startsWith(QLatin1StringView("./"))) key = key.mid(2);
            if (key.isEmpty() || !m_src.image || key.contains(QLatin1StringView("://"))) continue;
            fetch = [this, key] { return m_src.image(key); };
        }
        // The key and fetch function go to m_images, which supplies the name and picture used for
        // insertion.
        const auto [name, picture] = m_images.get(key, fetch);
        if (picture.isNull()) continue; // try the next representation (e.g. a PNG beside an SVG)
        // The pending space goes in first so it stays between the preceding word and the picture.
        emitPendingSpace(fmt);
        m_out.cursor.setCharFormat(fmt);
        InsertDocumentImage(m_out.cursor, name, picture, width, height);
        // Only one image per frame is inserted.
        return;
    }
}

// The columns' widths from their styles: their own widths when every column states one, else their shares of
// the table; nothing (Qt shares the width out) when neither is complete.
QList<QTextLength> Builder::columnWidths(const std::vector<QString>& columnStyles, int columns) {
    // Column definitions must cover exactly as many columns as the table has, or no constraints
    // are returned. Example with shares 1000*, 2000* and 1000*: the total is 4000, giving 25%, 50%
    // and 25%.
    if (int(columnStyles.size()) != columns) return {};
    std::vector<const Resolved*> styles;
    for (const QString& name : columnStyles) styles.push_back(&resolve(QStringLiteral("table-column"), name));
    QList<QTextLength> widths;
    // Fixed widths win when every column style has one, even if shares are given too.
    if (std::all_of(styles.begin(), styles.end(), [](const Resolved* r) { return r->width.has_value(); })) {
        for (const Resolved* r : styles) widths << QTextLength(QTextLength::FixedLength, *r->width);
        return widths;
    }
    if (std::all_of(styles.begin(), styles.end(), [](const Resolved* r) { return r->relativeWidth.has_value(); })) {
        qreal total = 0;
        for (const Resolved* r : styles) total += *r->relativeWidth;
        for (const Resolved* r : styles) widths << QTextLength(QTextLength::PercentageLength, 100 * *r->relativeWidth / total);
    }
    return widths;
}

// Collects a table's cells first, expanding repeats within the row, column and document budgets,
// then inserts one QTextTable, merges spans, formats each cell from its style and writes its
// content. Covered cells take up a column position but are not kept.
void Builder::table(const XmlNode* node) {
    struct Cell {
        const XmlNode* node;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Cell> cells;
    std::vector<QString> columnStyles;  // per column defined
    int columnDefs = 0;
    int rows = 0, columns = 0;
    // For repeat and span counts, missing means 1; otherwise the value is clamped to 1..limit, so
    // zero or non-numeric also gives 1.
    auto clampCount = [](const QString& text, int limit) { return text.isEmpty() ? 1 : qBound(1, text.toInt(), limit); };
    std::function<void(const XmlNode*, int)> collect = [&](const XmlNode* container, int depth) {
        for (const auto& c : container->children) {
            const QString& n = c->name;
            if (n == u"table:table-column") {
                // Each definition is repeated into columnStyles so index i holds column i's style
                // name, up to kMaxTableColumns entries.
                const int repeat = clampCount(c->attr(L("table:number-columns-repeated")), kMaxTableColumns);
                for (int i = 0; i < repeat && columnDefs < kMaxTableColumns; ++i, ++columnDefs)
                    columnStyles.push_back(c->attr(L("table:style-name")));
            } else if (n == u"table:table-row") {
                const int repeat = clampCount(c->attr(L("table:number-rows-repeated")), kMaxTableRows);
                // A repeated row is collected again with the same node, so each copy shows the
                // same content; the loop stops at kMaxTableRows or once the collected cells reach
                // the cell budget.
                for (int r = 0; r < repeat && rows < kMaxTableRows && qint64(cells.size()) < m_cellBudget; ++r, ++rows) {
                    int column = 0;
                    for (const auto& cell : c->children) {
                        if (cell->name != u"table:table-cell" && cell->name != u"table:covered-table-cell") continue;
                        const int times = clampCount(cell->attr(L("table:number-columns-repeated")), kMaxTableColumns);
                        for (int t = 0; t < times && column < kMaxTableColumns; ++t, ++column) {
                            if (cell->name != u"table:table-cell") continue;
                            cells.push_back({cell.get(), rows, column,
                                             clampCount(cell->attr(L("table:number-rows-spanned")), kMaxTableRows),
                                             clampCount(cell->attr(L("table:number-columns-spanned")), kMaxTableColumns)});
                        }
                    }
                    // The table is as wide as its longest row, counting repeated and covered
                    // cells.
                    columns = qMax(columns, column);
                }
            } else if ((n == u"table:table-header-rows" || n == u"table:table-rows" || n == u"table:table-row-group" ||
                        n == u"table:table-columns" || n == u"table:table-header-columns" ||
                        n == u"table:table-column-group") && depth < 8) {
                // Header rows, row groups and column groups are flattened into one row and column
                // sequence, nested at most 8 deep.
                collect(c.get(), depth + 1);
            }
        }
    };
    collect(node, 0);
    // Column definitions can widen the table beyond what any row fills.
    columns = qMax(columns, columnDefs);
    if (rows == 0 || columns == 0) return;
    // Repeated rows and columns can describe far more cells than the file holds: keep within the budget.
    rows = int(qMin<qint64>(rows, m_cellBudget / columns));
    if (rows == 0) return;
    m_cellBudget -= qint64(rows) * columns;
    std::erase_if(cells, [rows](const Cell& c) { return c.row >= rows; });

    // Lines are the cells' own: a cell whose style draws none has none.
    QTextTableFormat format = CellLinedTableFormat();
    // A table style width gives a fixed width; otherwise the table takes the full available width.
    const Resolved& tableStyle = resolve(QStringLiteral("table"), node->attr(L("table:style-name")));
    format.setWidth(tableStyle.width ? QTextLength(QTextLength::FixedLength, *tableStyle.width)
                                     : QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints(columnWidths(columnStyles, columns));
    // At the end of a written block the table goes after it; in a fresh block, Qt keeps that block before it.
    QTextTable* table = m_out.cursor.insertTable(rows, columns, format);
    for (const Cell& cell : cells) {
        // Spans are clipped to the table's edges, so one starting near the last kept row never
        // reaches past it.
        const int rowSpan = qMin(cell.rowSpan, rows - cell.row);
        const int columnSpan = qMin(cell.columnSpan, columns - cell.column);
        // All merges happen before any formatting or content, so cellAt below sees the final
        // layout.
        if (rowSpan > 1 || columnSpan > 1) table->mergeCells(cell.row, cell.column, rowSpan, columnSpan);
    }
    for (const Cell& cell : cells) {
        QTextTableCell tableCell = table->cellAt(cell.row, cell.column);
        if (tableCell.row() != cell.row || tableCell.column() != cell.column) continue; // covered by a span
        const QString styleName = cell.node->attr(L("table:style-name"));
        if (!styleName.isEmpty()) {
            const Resolved& cellStyle = resolve(QStringLiteral("table-cell"), styleName);
            // Background and borders are set only when the style has a background or any border;
            // ApplyCellBorders then receives all four sides.
            if (cellStyle.cellBackground || cellStyle.cellBorders.any()) {
                QTextTableCellFormat cf = tableCell.format().toTableCellFormat();
                if (cellStyle.cellBackground) cf.setBackground(*cellStyle.cellBackground);
                ApplyCellBorders(cf, cellStyle.cellBorders);
                tableCell.setFormat(cf);
            }
            const auto& padding = cellStyle.cellPadding;
            // Each padding optional is tested for presence, not value, so an explicit 0pt padding
            // is applied too.
            if (padding[0] || padding[1] || padding[2] || padding[3]) {
                QTextTableCellFormat cf = tableCell.format().toTableCellFormat();
                if (padding[0]) cf.setTopPadding(*padding[0]);
                if (padding[1]) cf.setLeftPadding(*padding[1]);
                if (padding[2]) cf.setBottomPadding(*padding[2]);
                if (padding[3]) cf.setRightPadding(*padding[3]);
                tableCell.setFormat(cf);
            }
        }
        m_out.enterCell(tableCell);
        // Cell content is walked without a list context, so a list inside a cell starts as a new
        // top-level list.
        walkBody(cell.node, nullptr);
    }
    m_out.leaveTable(*table);
}

} // namespace

// Content is required; sources.styles and sources.image may be absent, in which case only the
// content's styles apply and images that need the package are skipped.
std::unique_ptr<QTextDocument> BuildOdfDocument(const OdfSources& sources, QString* error) {
    if (!sources.content) return NoDocument(error, QStringLiteral("no document content"));
    Builder builder(sources);
    return builder.build(error);
}

} // namespace textread
