/*
 * Builds a QTextDocument from the parsed XML trees and callbacks in WordMLSources, accepting both
 * OOXML names and the older single-file Word XML names (w:listDef, w:ilfo, w:hlink).
 * BuildWordMLDocument runs one Builder, whose build reads the font table, document defaults,
 * styles and numbering definitions, sets the document's default font, and then walks the body,
 * turning w:p into blocks and w:tbl into QTextTables and recursing into any other container. A
 * single cursor and the m_fresh flag, shared by paragraph, beginBlock, flushPageBreak and table,
 * decide whether a paragraph takes over the current empty block or inserts a new one. A page break
 * found in a run waits in m_pendingPageBreak until the next block, visible text, picture or table
 * takes it. Styles are resolved on first use and cached, lists are shared by abstract numbering
 * and level, and limits on rows, columns, cells, style chains and hidden list items bound the work
 * one input can cause.
 */
#include "WordMLBuilder.h"
#include "TableBorders.h"

#include "ReaderImages.h"

#include <QColor>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

namespace textread {

// The prefix this file's element and attribute names are written with, for a namespace URI. The
// transitional, strict and older Word URIs of one vocabulary all give the same prefix, and an
// unknown URI gives an empty string.
QString WordNamespacePrefix(QStringView uri) {
    static const QHash<QString, QString> map = {
        {QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main"), QStringLiteral("w")},
        {QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main"), QStringLiteral("w")},
        {QStringLiteral("http://schemas.microsoft.com/office/word/2003/wordml"), QStringLiteral("w")},
        {QStringLiteral("http://schemas.microsoft.com/office/word/2003/auxHint"), QStringLiteral("wx")},
        {QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"), QStringLiteral("r")},
        {QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships"), QStringLiteral("r")},
        {QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main"), QStringLiteral("a")},
        {QStringLiteral("http://purl.oclc.org/ooxml/drawingml/main"), QStringLiteral("a")},
        {QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"), QStringLiteral("wp")},
        {QStringLiteral("http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing"), QStringLiteral("wp")},
        {QStringLiteral("urn:schemas-microsoft-com:vml"), QStringLiteral("v")},
        {QStringLiteral("urn:schemas-microsoft-com:office:office"), QStringLiteral("o")},
        {QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006"), QStringLiteral("mc")},
        {QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"), QStringLiteral("rel")},
    };
    // The QHash is keyed by QString, so the view is copied for the lookup.
    return map.value(uri.toString());
}

namespace {

// Rows past this count in one w:tbl are dropped before any layout work.
constexpr int kMaxTableRows = 10000;
// Bounds gridBefore and gridSpan, sizes lastStartInColumn in table(), and caps the column count of
// every QTextTable.
constexpr int kMaxTableColumns = 512;
// How many w:basedOn links resolve() and the table style lookup follow before they stop
// inheriting.
constexpr int kMaxStyleChain = 32;
// Becomes the document's indentWidth; addToList gives level n an indent of n + 1, so level 0 sits
// at 36 pt and level 2 at 108 pt.
constexpr qreal kListLevelIndent = 36;  // points per list level
// List numbers a document may start at, and the hidden items that make them, over the whole document.
constexpr int kMaxListStart = 10000;
// Total number of invisible items addToList may insert to reach start numbers; past it the
// numbering simply starts from where the list is.
constexpr int kMaxHiddenListItems = 100000;
// Starting value of m_cellBudget; each table takes rowCount × columns from it, whether or not
// those cells hold anything.
constexpr qint64 kMaxDocumentCells = 1000000; // table cells over the whole document
// Set on a character format by w:vanish; insertText and picture drop anything carrying it, so
// hidden text never enters the document.
const int kHiddenProperty = QTextFormat::UserProperty + 1;

using Children = std::vector<std::unique_ptr<XmlNode>>;

// A toggle property: a null node is off, and any w:val other than 0, false, off or none (compared
// in lower case) is on, an empty value included.
bool isOn(const XmlNode* n) {
    if (!n) return false;
    const QString v = n->attr(QLatin1StringView("w:val")).toLower();
    return !(v == u"0" || v == u"false" || v == u"off" || v == u"none");
}

// Empty for a null node, so callers can pass the result of a child lookup straight in.
QString val(const XmlNode* n) { return n ? n->attr(QLatin1StringView("w:val")) : QString(); }

// Twips (1/20 pt) from an attribute; nullopt when missing or not a number.
std::optional<qreal> twips(const XmlNode* n, QLatin1StringView key) {
    // Example: w:left="720" gives 36 pt.
    if (!n || !n->hasAttr(key)) return std::nullopt;
    bool ok = false;
    const double v = n->attr(key).toDouble(&ok);
    if (!ok) return std::nullopt;
    return v / 20.0;
}

std::optional<QColor> hexColor(const QString& v) {
    // "auto" and an empty value give no colour, so the run or cell keeps what it inherited.
    if (v.isEmpty() || v.compare(u"auto", Qt::CaseInsensitive) == 0) return std::nullopt;
    // A bare hex value gets its '#': "FF0000" is read as "#FF0000"; a name QColor does not know
    // gives nullopt.
    const QColor c(v.startsWith(u'#') ? v : u'#' + v);
    if (!c.isValid()) return std::nullopt;
    return c;
}

// Highlight names in both the camel-case and the hyphenated spelling; an unknown name, "none"
// included, gives nullopt and the caller decides what that means.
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

// Run properties (w:rPr) onto a character format; only what the element sets is touched.
void applyRunProperties(const XmlNode* rPr, QTextCharFormat& f) {
    // Children are applied in document order, so when two children set the same property the later
    // one wins.
    if (!rPr) return;
    for (const auto& c : rPr->children) {
        const QString& n = c->name;
        if (n == u"w:rFonts") {
            QString family;
            // The first non-empty of these attributes names the family; the rest are ignored.
            for (const char* key : {"w:ascii", "w:hAnsi", "w:h-ansi", "w:cs", "w:eastAsia", "w:fareast"}) {
                family = c->attr(QLatin1StringView(key));
                if (!family.isEmpty()) break;
            }
            if (!family.isEmpty()) f.setFontFamilies(QStringList{family});
        } else if (n == u"wx:font") {
            const QString family = c->attr(QLatin1StringView("wx:val"));
            // Only fills in a family when the format has none yet, whether from an earlier
            // w:rFonts or from the defaults and style it was merged from.
            if (!family.isEmpty() && !f.hasProperty(QTextFormat::FontFamilies)) f.setFontFamilies(QStringList{family});
        } else if (n == u"w:sz") {
            bool ok = false;
            // w:sz is in half-points: "24" gives 12 pt; values outside 0 < half ≤ 3276 (up to 1638
            // pt) are ignored.
            const double half = val(c.get()).toDouble(&ok);
            if (ok && half > 0 && half <= 3276) f.setFontPointSize(half / 2.0);
        } else if (n == u"w:b") {
            // An explicit off sets Normal rather than leaving the weight alone, so direct
            // formatting can undo a style's bold.
            f.setFontWeight(isOn(c.get()) ? QFont::Bold : QFont::Normal);
        } else if (n == u"w:i") {
            f.setFontItalic(isOn(c.get()));
        } else if (n == u"w:u") {
            const QString v = val(c.get());
            // Any underline kind but none turns underline on; only the wavy kinds change its
            // style, the others draw the plain line.
            f.setFontUnderline(!v.isEmpty() && v != u"none");
            if (v == u"wave" || v == u"wavyHeavy" || v == u"wavyDouble")
                f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        } else if (n == u"w:strike" || n == u"w:dstrike") {
            // Double strike-through is drawn as a single one.
            f.setFontStrikeOut(isOn(c.get()));
        } else if (n == u"w:color") {
            if (auto color = hexColor(val(c.get()))) f.setForeground(*color);
        } else if (n == u"w:highlight") {
            // "none" clears a background inherited from the style or paragraph; other unknown
            // names leave it.
            if (auto color = highlightColor(val(c.get()))) f.setBackground(*color);
            else if (val(c.get()) == u"none") f.clearBackground();
        } else if (n == u"w:shd") {
            // Run shading and highlight both set the background; whichever child comes later wins.
            if (auto color = hexColor(c->attr(QLatin1StringView("w:fill")))) f.setBackground(*color);
        } else if (n == u"w:vertAlign") {
            const QString v = val(c.get());
            // Any other value, such as "baseline", resets to normal alignment.
            f.setVerticalAlignment(v == u"superscript" ? QTextCharFormat::AlignSuperScript
                                   : v == u"subscript" ? QTextCharFormat::AlignSubScript
                                                       : QTextCharFormat::AlignNormal);
        } else if (n == u"w:caps") {
            // w:caps and w:smallCaps share one property: the later one wins, and an off value
            // resets to mixed case even if the other had turned capitals on.
            f.setFontCapitalization(isOn(c.get()) ? QFont::AllUppercase : QFont::MixedCase);
        } else if (n == u"w:smallCaps") {
            f.setFontCapitalization(isOn(c.get()) ? QFont::SmallCaps : QFont::MixedCase);
        } else if (n == u"w:vanish") {
            // Written as true or false, so an explicit off can show text that a style hid.
            f.setProperty(kHiddenProperty, isOn(c.get()));
        }
    }
}

// A paragraph's reference into the numbering definitions, from w:numPr or w:listPr.
struct NumberingRef {
    QString numId; // empty: none; "0" switches numbering off
    // Numbering level, clamped to 0..8 where it is read.
    int level = 0;
    // True once either the id or the level was given; paragraph still needs a non-empty id other
    // than "0" to number the block.
    bool set = false;
};

// What paragraph properties carry beyond the block format, kept apart because it decides headings
// and lists rather than layout.
struct ParagraphExtras {
    int outlineLevel = -1; // 0-based outline level, -1 none
    NumberingRef numbering;
};

// Paragraph properties (w:pPr) onto a block format.
void applyParagraphProperties(const XmlNode* pPr, QTextBlockFormat& f, ParagraphExtras& extras) {
    // Like applyRunProperties, children apply in order and only the properties a child names are
    // touched.
    if (!pPr) return;
    for (const auto& c : pPr->children) {
        const QString& n = c->name;
        if (n == u"w:jc") {
            const QString v = val(c.get());
            if (v == u"center") f.setAlignment(Qt::AlignHCenter);
            else if (v == u"right" || v == u"end") f.setAlignment(Qt::AlignRight);
            else if (v == u"both" || v == u"distribute" || v.endsWith(u"Kashida") || v == u"thaiDistribute")
                f.setAlignment(Qt::AlignJustify);
            else if (v == u"left" || v == u"start") f.setAlignment(Qt::AlignLeft);
        } else if (n == u"w:ind") {
            // Each side also accepts the start/end and hyphenated attribute spellings, the first
            // spelling taking precedence.
            auto left = twips(c.get(), QLatin1StringView("w:left"));
            if (!left) left = twips(c.get(), QLatin1StringView("w:start"));
            auto right = twips(c.get(), QLatin1StringView("w:right"));
            if (!right) right = twips(c.get(), QLatin1StringView("w:end"));
            auto first = twips(c.get(), QLatin1StringView("w:firstLine"));
            if (!first) first = twips(c.get(), QLatin1StringView("w:first-line"));
            const auto hanging = twips(c.get(), QLatin1StringView("w:hanging"));
            if (left) f.setLeftMargin(*left);
            if (right) f.setRightMargin(*right);
            // A hanging indent wins over a first-line indent and becomes a negative text indent:
            // w:hanging="360" gives -18 pt.
            if (hanging) f.setTextIndent(-*hanging);
            else if (first) f.setTextIndent(*first);
        } else if (n == u"w:spacing") {
            if (auto before = twips(c.get(), QLatin1StringView("w:before"))) f.setTopMargin(*before);
            if (auto after = twips(c.get(), QLatin1StringView("w:after"))) f.setBottomMargin(*after);
            // twips() has already divided by 20, so for the default "auto" rule the raw value is
            // rebuilt and read in 240ths of a line: w:line="360" gives 18, then 18 × 20 / 240 ×
            // 100 = 150 %.
            if (auto line = twips(c.get(), QLatin1StringView("w:line")); line && *line > 0) {
                QString rule = c->attr(QLatin1StringView("w:lineRule"));
                if (rule.isEmpty()) rule = c->attr(QLatin1StringView("w:line-rule"));
                if (rule == u"exact") f.setLineHeight(*line, QTextBlockFormat::FixedHeight);
                else if (rule == u"atLeast" || rule == u"at-least") f.setLineHeight(*line, QTextBlockFormat::MinimumHeight);
                else f.setLineHeight(*line * 20.0 / 240.0 * 100.0, QTextBlockFormat::ProportionalHeight);
            }
        } else if (n == u"w:pageBreakBefore") {
            // An explicit off resets to automatic breaking, overriding a style that asked for a
            // break.
            f.setPageBreakPolicy(isOn(c.get()) ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
        } else if (n == u"w:shd") {
            if (auto color = hexColor(c->attr(QLatin1StringView("w:fill")))) f.setBackground(*color);
        } else if (n == u"w:bidi") {
            f.setLayoutDirection(isOn(c.get()) ? Qt::RightToLeft : Qt::LeftToRight);
        } else if (n == u"w:outlineLvl") {
            bool ok = false;
            const int level = val(c.get()).toInt(&ok);
            // Only 0..8 count; other values, such as 9 for body text, leave the level unset.
            if (ok && level >= 0 && level < 9) extras.outlineLevel = level;
        } else if (n == u"w:numPr" || n == u"w:listPr") {
            // w:numId is the OOXML form, w:ilfo the older one; an empty id still marks the
            // reference as set.
            const XmlNode* id = c->child(QLatin1StringView("w:numId"));
            if (!id) id = c->child(QLatin1StringView("w:ilfo"));
            if (id) {
                extras.numbering.numId = val(id);
                extras.numbering.set = true;
            }
            if (const XmlNode* lvl = c->child(QLatin1StringView("w:ilvl"))) {
                // A non-numeric level reads as 0.
                extras.numbering.level = qBound(0, val(lvl).toInt(), 8);
                extras.numbering.set = true;
            }
        }
    }
}

// Picture size in points from a VML style ("width:120pt;height:80.5pt").
QSizeF vmlSize(const QString& style) {
    // Finds the first declaration of key and converts its length; a missing key or a value the
    // pattern rejects gives 0.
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
            // No unit is taken as pixels at 0.75 pt each: "width:2in" gives 144 pt, "width:200"
            // gives 150 pt.
            return v * 0.75;
        }
        return 0;
    };
    return QSizeF(length(QStringLiteral("width")), length(QStringLiteral("height")));
}

// First descendant element with the given name (iterative, the tree is depth-bounded anyway).
const XmlNode* findDescendant(const XmlNode* root, QLatin1StringView name) {
    // Depth-first in document order: children are pushed in reverse so the first child is popped
    // first.
    std::vector<const XmlNode*> stack{root};
    while (!stack.empty()) {
        const XmlNode* n = stack.back();
        stack.pop_back();
        // The root itself never matches, and text nodes are never entered.
        if (n != root && n->name == name) return n;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            if (!(*it)->isText()) stack.push_back(it->get());
    }
    return nullptr;
}

// One side of a border (w:top, w:insideH, ...): nil and none draw no line; w:sz is in eighths of a point.
CellBorder wordBorder(const XmlNode* side) {
    // Returned as constructed for nil and none, which is what the caller draws as no line.
    CellBorder border;
    const QString kind = side->attr(QLatin1StringView("w:val"));
    if (kind == u"nil" || kind == u"none") return border;
    bool sized = false;
    const int eighths = side->attr(QLatin1StringView("w:sz")).toInt(&sized);
    // Width is bounded to 0..12 pt; a missing or non-numeric w:sz gives 0.5 pt, so w:sz="4" gives
    // 0.5 pt as well.
    border.width = sized ? qBound(0, eighths, 96) / 8.0 : 0.5;
    // A side given with w:sz="0" still draws a hairline of 0.25 pt.
    if (border.width <= 0) border.width = 0.25;
    if (auto color = hexColor(side->attr(QLatin1StringView("w:color")))) border.color = *color;
    return border;
}

// The sides a w:tblBorders or w:tcBorders element gives, by name.
QHash<QString, CellBorder> wordBorders(const XmlNode* borders) {
    // Keys are the side names without the prefix (top, bottom, left, right, insideH, insideV); a
    // side given twice keeps the later one.
    QHash<QString, CellBorder> sides;
    if (!borders) return sides;
    for (const auto& side : borders->children) {
        QString name = side->name.mid(2);  // without "w:"
        if (name == u"start") name = QStringLiteral("left");
        if (name == u"end") name = QStringLiteral("right");
        sides.insert(name, wordBorder(side.get()));
    }
    return sides;
}

// Holds all state for converting one document: the sources, the cursor being written through,
// style and numbering tables and the remaining budgets.
class Builder {
public:
    // The sources are held by reference, and StyleDef keeps pointers into their trees, so they
    // must outlive the builder.
    explicit Builder(const WordMLSources& sources) : m_src(sources) {}

    std::unique_ptr<QTextDocument> build(QString* error);

private:
    // One w:style as read; its property elements are applied only when resolve() needs them.
    struct StyleDef {
        QString type, basedOn, name;
        const XmlNode* pPr = nullptr;
        const XmlNode* rPr = nullptr;
        const XmlNode* tblPr = nullptr;  // table styles: the table's borders
        const XmlNode* tcPr = nullptr;   // and their cells' shading
    };
    // A style with everything inherited through w:basedOn already applied; headingLevel 0 means
    // not a heading.
    struct ResolvedStyle {
        QTextBlockFormat block;
        QTextCharFormat chr;
        ParagraphExtras extras;
        int headingLevel = 0;
    };
    // One level of an abstract numbering. A level whose text holds no %n placeholder keeps an
    // empty prefix and the "." suffix.
    struct ListLevel {
        QTextListFormat::Style style = QTextListFormat::ListDisc;
        bool none = false;
        int start = 1;
        QString prefix, suffix = QStringLiteral(".");  // around the number, from the level text ("%1)")
    };

    void readStyles();
    void readNumbering();
    const ResolvedStyle& resolve(const QString& id, int depth = 0);
    void walkBody(const XmlNode* container);
    void paragraph(const XmlNode* p);
    void inlineContent(const XmlNode* node, const QTextCharFormat& paraChar, QTextCharFormat linkFormat);
    void run(const XmlNode* r, const QTextCharFormat& base);
    void table(const XmlNode* tbl);
    void picture(const XmlNode* container, const QTextCharFormat& fmt);
    void beginBlock(QTextBlockFormat block, const QTextCharFormat& chr);
    void insertText(const QString& text, const QTextCharFormat& fmt);
    void flushPageBreak();
    void addToList(const NumberingRef& ref);

    const WordMLSources& m_src;
    QTextDocument* m_doc = nullptr;
    QTextCursor m_cursor;
    bool m_fresh = true;          // the cursor's block is empty and not yet claimed by a paragraph
    // Set by a w:br of type page; beginBlock, flushPageBreak and table each consume it.
    bool m_pendingPageBreak = false;
    QTextCharFormat m_defaultChar;
    QTextBlockFormat m_defaultBlock;
    // Id of the paragraph style marked default, used for paragraphs with no w:pStyle.
    QString m_defaultParagraphStyle;
    // The first definition of a style id is kept; later duplicates are ignored.
    QHash<QString, StyleDef> m_styles;
    QHash<QString, ResolvedStyle> m_resolved;
    // Ids whose base chain is being resolved, so a cycle of w:basedOn ends instead of recursing.
    QSet<QString> m_resolving;
    // Numbering instance id (w:numId, or w:ilfo in the older form) to its abstract numbering id.
    QHash<QString, QString> m_numToAbstract;
    QHash<QString, QHash<int, ListLevel>> m_abstractLevels;
    QHash<QString, QTextList*> m_lists;     // by abstract numbering and level
    // The key is "numId/level"; each override is applied at most once, as m_overridesUsed records.
    QHash<QString, int> m_startOverrides;   // by numbering instance and level
    QSet<QString> m_overridesUsed;
    // Counted against kMaxHiddenListItems over the whole document.
    int m_hiddenListItems = 0;
    DocumentImageCache m_images;
    // Cells still allowed over the whole document; table() reduces it.
    qint64 m_cellBudget = kMaxDocumentCells;
};

std::unique_ptr<QTextDocument> Builder::build(QString* error) {
    // A document tree without a w:body anywhere, or no tree at all, gives no document and sets the
    // error.
    const XmlNode* body = m_src.document ? findDescendant(m_src.document, QLatin1StringView("w:body")) : nullptr;
    if (!body) {
        if (error) *error = QStringLiteral("no document body");
        return nullptr;
    }
    auto doc = std::make_unique<QTextDocument>();
    m_doc = doc.get();
    // Nothing is undone here, so recording each insertion would only cost memory.
    m_doc->setUndoRedoEnabled(false);
    // A list level is indented half an inch, as word processors indent lists unless told otherwise.
    m_doc->setIndentWidth(kListLevelIndent);
    // The baseline size before the document defaults, which readStyles may replace.
    m_defaultChar.setFontPointSize(10);
    readStyles();
    readNumbering();
    // The default font is set only after readStyles, so it reflects the font table and
    // w:docDefaults.
    QFont font = m_doc->defaultFont();
    if (!m_defaultChar.fontFamilies().toStringList().isEmpty())
        font.setFamilies(m_defaultChar.fontFamilies().toStringList());
    font.setPointSizeF(m_defaultChar.fontPointSize());
    m_doc->setDefaultFont(font);
    // A cursor in the new document's one empty block; m_fresh is still true, so the first
    // paragraph takes that block over.
    m_cursor = QTextCursor(m_doc);
    walkBody(body);
    return doc;
}

void Builder::readStyles() {
    // The font table's default family comes first; a family in w:docDefaults, applied next,
    // replaces it.
    if (m_src.fonts) {
        if (const XmlNode* d = m_src.fonts->child(QLatin1StringView("w:defaultFonts"))) {
            const QString family = d->attr(QLatin1StringView("w:ascii"));
            if (!family.isEmpty()) m_defaultChar.setFontFamilies(QStringList{family});
        }
    }
    if (!m_src.styles) return;
    if (const XmlNode* defaults = m_src.styles->child(QLatin1StringView("w:docDefaults"))) {
        if (const XmlNode* r = defaults->child(QLatin1StringView("w:rPrDefault")))
            applyRunProperties(r->child(QLatin1StringView("w:rPr")), m_defaultChar);
        if (const XmlNode* p = defaults->child(QLatin1StringView("w:pPrDefault"))) {
            // Numbering and outline levels in the paragraph defaults are not used.
            ParagraphExtras ignored;
            applyParagraphProperties(p->child(QLatin1StringView("w:pPr")), m_defaultBlock, ignored);
        }
    }
    for (const auto& c : m_src.styles->children) {
        if (c->name != u"w:style") continue;
        StyleDef def;
        def.type = c->attr(QLatin1StringView("w:type"));
        def.basedOn = val(c->child(QLatin1StringView("w:basedOn")));
        def.name = val(c->child(QLatin1StringView("w:name")));
        def.pPr = c->child(QLatin1StringView("w:pPr"));
        def.rPr = c->child(QLatin1StringView("w:rPr"));
        def.tblPr = c->child(QLatin1StringView("w:tblPr"));
        def.tcPr = c->child(QLatin1StringView("w:tcPr"));
        const QString id = c->attr(QLatin1StringView("w:styleId"));
        const QString isDefault = c->attr(QLatin1StringView("w:default"));
        if (def.type == u"paragraph" && (isDefault == u"1" || isDefault == u"true" || isDefault == u"on"))
            m_defaultParagraphStyle = id;
        // Style properties are not applied here; resolve() does that on first use.
        if (!id.isEmpty() && !m_styles.contains(id)) m_styles.insert(id, def);
    }
}

void Builder::readNumbering() {
    if (!m_src.numbering) return;
    for (const auto& c : m_src.numbering->children) {
        if (c->name == u"w:abstractNum" || c->name == u"w:listDef") {
            // The older form uses w:listDef with w:listDefId and numeric w:nfc codes, mapped
            // below; a missing or unmapped code counts as decimal.
            const bool ooxml = c->name == u"w:abstractNum";
            const QString id = c->attr(QLatin1StringView(ooxml ? "w:abstractNumId" : "w:listDefId"));
            QHash<int, ListLevel> levels;
            for (const auto& l : c->children) {
                if (l->name != u"w:lvl") continue;
                ListLevel level;
                QString fmt;
                if (ooxml) {
                    fmt = val(l->child(QLatin1StringView("w:numFmt")));
                } else {
                    static const QHash<QString, QString> nfc = {{"0", "decimal"},     {"1", "upperRoman"},
                                                                {"2", "lowerRoman"},  {"3", "upperLetter"},
                                                                {"4", "lowerLetter"}, {"23", "bullet"},
                                                                {"255", "none"}};
                    const XmlNode* n = l->child(QLatin1StringView("w:nfc"));
                    fmt = n ? nfc.value(val(n), QStringLiteral("decimal")) : QStringLiteral("decimal");
                }
                const QString text = val(l->child(QLatin1StringView("w:lvlText")));
                // Bullet glyph choice: "o" or U+25E6 gives circles, two further glyphs give
                // squares, and any other text gives discs.
                if (fmt == u"bullet") level.style = (text == u"o" || text == u"\u25E6") ? QTextListFormat::ListCircle
                                                   : (text == u"\uF0A7" || text == u"\u25AA") ? QTextListFormat::ListSquare
                                                                                                : QTextListFormat::ListDisc;
                else if (fmt == u"lowerLetter") level.style = QTextListFormat::ListLowerAlpha;
                else if (fmt == u"upperLetter") level.style = QTextListFormat::ListUpperAlpha;
                else if (fmt == u"lowerRoman") level.style = QTextListFormat::ListLowerRoman;
                else if (fmt == u"upperRoman") level.style = QTextListFormat::ListUpperRoman;
                else if (fmt == u"none") level.none = true;
                else level.style = QTextListFormat::ListDecimal;
                bool numbered = false;
                const int start = val(l->child(QLatin1StringView("w:start"))).toInt(&numbered);
                // A start that is not a number keeps 1; others are clamped to 0..kMaxListStart.
                if (numbered) level.start = qBound(0, start, kMaxListStart);
                // "%1." or "(%1)": the text around this level's number.
                static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
                const qsizetype first = text.indexOf(placeholder);
                const qsizetype last = text.lastIndexOf(placeholder);
                if (first >= 0) {
                    level.prefix = text.left(first);
                    // The prefix is the text before the first placeholder and the suffix the text
                    // after the last, so "(%1)" gives "(" and ")", and "%1.%2)" gives "" and ")",
                    // dropping what lies between.
                    level.suffix = text.mid(last + 2);
                }
                // The level index is clamped to 0..8; a repeated index replaces the earlier level.
                levels.insert(qBound(0, l->attr(QLatin1StringView("w:ilvl")).toInt(), 8), level);
            }
            // A later abstract numbering with the same id replaces the earlier one.
            m_abstractLevels.insert(id, levels);
        } else if (c->name == u"w:num") {
            const QString numId = c->attr(QLatin1StringView("w:numId"));
            // Each instance maps to its abstract numbering; its start overrides are kept per
            // level.
            m_numToAbstract.insert(numId, val(c->child(QLatin1StringView("w:abstractNumId"))));
            for (const auto& o : c->children) {
                if (o->name != u"w:lvlOverride") continue;
                bool numbered = false;
                const int start = val(o->child(QLatin1StringView("w:startOverride"))).toInt(&numbered);
                if (numbered)
                    m_startOverrides.insert(numId + u'/' + QString::number(qBound(0, o->attr(QLatin1StringView("w:ilvl")).toInt(), 8)),
                                            qBound(0, start, kMaxListStart));
            }
        } else if (c->name == u"w:list") {
            // The older form maps a list instance (w:ilfo) to its list definition (w:ilst).
            m_numToAbstract.insert(c->attr(QLatin1StringView("w:ilfo")), val(c->child(QLatin1StringView("w:ilst"))));
        }
    }
}

// Returns a cached entry; an empty id, an unknown id, a chain deeper than kMaxStyleChain or a
// cycle yields the shared empty style, so inheritance stops there.
const Builder::ResolvedStyle& Builder::resolve(const QString& id, int depth) {
    static const ResolvedStyle empty;
    if (id.isEmpty()) return empty;
    if (auto it = m_resolved.constFind(id); it != m_resolved.constEnd()) return *it;
    const auto defIt = m_styles.constFind(id);
    if (defIt == m_styles.constEnd() || depth > kMaxStyleChain || m_resolving.contains(id)) return empty;
    m_resolving.insert(id);
    // The base is resolved first and copied, then this style's own properties are laid over it.
    ResolvedStyle out = resolve(defIt->basedOn, depth + 1);
    m_resolving.remove(id);
    applyParagraphProperties(defIt->pPr, out.block, out.extras);
    applyRunProperties(defIt->rPr, out.chr);
    static const QRegularExpression heading(QStringLiteral("^heading\\s*([1-9])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Heading level comes from the style name ("heading 3" gives 3), else from the id
    // ("Heading3"), else from an outline level, which is 0-based, so level 1 gives heading 2.
    if (const auto m = heading.match(defIt->name); m.hasMatch()) out.headingLevel = m.captured(1).toInt();
    else if (const auto m2 = heading.match(id); m2.hasMatch()) out.headingLevel = m2.captured(1).toInt();
    else if (out.extras.outlineLevel >= 0) out.headingLevel = out.extras.outlineLevel + 1;
    return *m_resolved.insert(id, out);
}

// Walks block-level content. Property elements, the older format's settings and definition parts,
// and o: elements are skipped; any other element is searched for paragraphs and tables.
void Builder::walkBody(const XmlNode* container) {
    for (const auto& c : container->children) {
        const QString& n = c->name;
        if (c->isText() || n == u"w:sectPr" || n == u"w:tblPr" || n == u"w:tcPr" || n.startsWith(u"o:") ||
            n == u"w:docPr" || n == u"w:styles" || n == u"w:lists" || n == u"w:fonts" || n == u"w:sdtPr")
            continue;
        if (n == u"w:p") paragraph(c.get());
        else if (n == u"w:tbl") table(c.get());
        else walkBody(c.get()); // sections, sdt, customXml, inserted content: their paragraphs count
    }
}

// Every paragraph starts here. A waiting page break is added to this block's policy without
// dropping one the paragraph asked for itself.
void Builder::beginBlock(QTextBlockFormat block, const QTextCharFormat& chr) {
    if (m_pendingPageBreak) {
        block.setPageBreakPolicy(block.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        m_pendingPageBreak = false;
    }
    // An untouched block (document start, a new table cell, the block after a table) is reused, so
    // no empty block is left before the paragraph.
    if (m_fresh) {
        m_cursor.setBlockFormat(block);
        // Merged, not set: in a table cell the first block's character format carries the cell's spans.
        m_cursor.mergeBlockCharFormat(chr);
        m_fresh = false;
    } else {
        m_cursor.insertBlock(block, chr);
    }
}

void Builder::flushPageBreak() {
    // Called before any visible text or picture, so a break at the very end of a paragraph is not
    // flushed here and moves on to the next block instead.
    if (!m_pendingPageBreak) return;
    // A page break inside a paragraph: what follows starts a new block on the next page.
    QTextBlockFormat f = m_cursor.blockFormat();
    f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    m_cursor.insertBlock(f, m_cursor.blockCharFormat());
    // The rest of a list item is not a new item.
    if (QTextList* list = m_cursor.block().textList()) {
        // The new block keeps the list's indentation as a plain left margin: a level-1 item, list
        // indent 2, gets 72 pt.
        const qreal indent = list->format().indent() * m_doc->indentWidth();
        list->remove(m_cursor.block());
        QTextBlockFormat rest = m_cursor.blockFormat();
        rest.setIndent(0);
        rest.setLeftMargin(indent);
        m_cursor.setBlockFormat(rest);
    }
    m_pendingPageBreak = false;
}

void Builder::insertText(const QString& text, const QTextCharFormat& fmt) {
    // Empty and hidden text are dropped before the flush, so they never take a waiting page break.
    if (text.isEmpty() || fmt.boolProperty(kHiddenProperty)) return;
    flushPageBreak();
    m_cursor.insertText(text, fmt);
}

void Builder::addToList(const NumberingRef& ref) {
    // Numbering instances of one abstract numbering count together; an instance that overrides a level's
    // start restarts that count where it is first used.
    const QString abstractId = m_numToAbstract.value(ref.numId, ref.numId);
    const QString key = abstractId + u'/' + QString::number(ref.level);
    const QString instanceKey = ref.numId + u'/' + QString::number(ref.level);
    ListLevel level;
    if (const auto abs = m_numToAbstract.constFind(ref.numId); abs != m_numToAbstract.constEnd())
        level = m_abstractLevels.value(*abs).value(ref.level, level);
    // A level whose format is "none" gets no list; the paragraph stays a plain block.
    if (level.none) return;
    QTextList* list = m_lists.value(key);
    // 0 means continue the existing list where it is; a new list aims at the level's start.
    int wanted = list ? 0 : level.start;
    if (const auto override = m_startOverrides.constFind(instanceKey);
        override != m_startOverrides.constEnd() && !m_overridesUsed.contains(instanceKey)) {
        m_overridesUsed.insert(instanceKey);
        wanted = *override;
        // Example: a list with 4 items and an override to 1 gives 5 > 1, so a new list starts; an
        // override to 10 keeps the list, and 5 hidden items (5..9) come before item 10.
        if (list && list->count() + 1 > wanted) list = nullptr;  // numbering starts again below: a new list
    }
    QTextListFormat format;
    format.setStyle(level.style);
    // With indentWidth 36, level 0 sits at 36 pt.
    format.setIndent(ref.level + 1);
    format.setNumberPrefix(level.prefix);
    format.setNumberSuffix(level.suffix);
    // Qt 6.4's lists count from 1: the numbers before the wanted one are held by hidden items.
    const int next = list ? list->count() + 1 : 1;
    // If the hidden items would exceed the document-wide limit none are added, and the item takes
    // the next number instead.
    if (wanted > next && m_hiddenListItems + (wanted - next) <= kMaxHiddenListItems) {
        m_hiddenListItems += wanted - next;
        const QTextBlockFormat blockFormat = m_cursor.blockFormat();
        const QTextCharFormat charFormat = m_cursor.blockCharFormat();
        // Each hidden item is the current block: it joins the list, is hidden, and a new block
        // with the paragraph's formats takes the cursor.
        for (int n = next; n < wanted; ++n) {
            if (list) list->add(m_cursor.block());
            else list = m_cursor.createList(format);
            m_cursor.block().setVisible(false);
            QTextBlockFormat item = blockFormat;
            // Only the first hidden item keeps a page break; the following blocks, including the
            // visible one, break automatically.
            item.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            m_cursor.insertBlock(item, charFormat);
        }
        // A page break the paragraph asked for stays with the first hidden item, which starts the new page.
    }
    // The paragraph's own block, which its text will fill, becomes the visible item.
    if (list) list->add(m_cursor.block());
    else list = m_cursor.createList(format);
    // Stored under the abstract numbering and level, so a later instance of the same abstract
    // numbering continues it, or a restarted list replaces it.
    m_lists.insert(key, list);
}

void Builder::paragraph(const XmlNode* p) {
    const XmlNode* pPr = p->child(QLatin1StringView("w:pPr"));
    QString styleId = val(pPr ? pPr->child(QLatin1StringView("w:pStyle")) : nullptr);
    // The default paragraph style applies only when no w:pStyle is given.
    if (styleId.isEmpty()) styleId = m_defaultParagraphStyle;
    const ResolvedStyle& style = resolve(styleId);
    // Layering: document defaults, then the resolved style, then the paragraph's direct
    // properties.
    QTextBlockFormat block = m_defaultBlock;
    block.merge(style.block);
    ParagraphExtras extras = style.extras;
    // The style's outline level is already in style.headingLevel; clearing it lets only a direct
    // w:outlineLvl override that. Numbering from the style is kept.
    extras.outlineLevel = -1;
    applyParagraphProperties(pPr, block, extras);
    int heading = style.headingLevel;
    if (extras.outlineLevel >= 0) heading = extras.outlineLevel + 1;
    if (heading > 0) block.setHeadingLevel(heading);
    QTextCharFormat chr = m_defaultChar;
    chr.merge(style.chr);
    // Numbering from the style counts as well; a direct w:numId of "0" turns it off.
    const bool numbered = extras.numbering.set && !extras.numbering.numId.isEmpty() && extras.numbering.numId != u"0";
    if (numbered) {
        // The list's own indent places the item; the numbering level's indents would count twice.
        block.setLeftMargin(0);
        block.setTextIndent(0);
    }
    // The block exists before addToList, which puts it into a list and may insert hidden items
    // before it.
    beginBlock(block, chr);
    if (numbered) addToList(extras.numbering);
    // Runs start from the paragraph's character format; properties of the paragraph mark
    // (w:pPr/w:rPr) are not applied to them.
    inlineContent(p, chr, QTextCharFormat());
}

// Walks the inline content of a paragraph, carrying the hyperlink format that encloses it; deleted
// and moved-away content is skipped, inserted content is kept.
void Builder::inlineContent(const XmlNode* node, const QTextCharFormat& paraChar, QTextCharFormat linkFormat) {
    for (const auto& c : node->children) {
        const QString& n = c->name;
        if (c->isText() || n == u"w:pPr" || n == u"w:rPr" || n == u"w:del" || n == u"w:moveFrom" ||
            n == u"w:sdtPr" || n == u"w:fldData" || n.startsWith(u"o:"))
            continue;
        if (n == u"w:r") {
            QTextCharFormat base = paraChar;
            // Runs inside a hyperlink get the anchor properties on top of the paragraph format;
            // the run's own properties come after, in run().
            base.merge(linkFormat);
            run(c.get(), base);
        } else if (n == u"w:hyperlink" || n == u"w:hlink") {
            QString href;
            if (n == u"w:hlink") href = c->attr(QLatin1StringView("w:dest"));
            else href = m_src.hyperlinks.value(c->attr(QLatin1StringView("r:id")));
            const QString anchor = c->attr(QLatin1StringView("w:anchor")).isEmpty()
                                       ? c->attr(QLatin1StringView("w:bookmark"))
                                       : c->attr(QLatin1StringView("w:anchor"));
            // A link to a bookmark in the document becomes "#name" when no external target was
            // found.
            if (href.isEmpty() && !anchor.isEmpty()) href = u'#' + anchor;
            // Copied from the enclosing link, so a link without a target keeps its parent's
            // anchor.
            QTextCharFormat link = linkFormat;
            if (!href.isEmpty()) {
                link.setAnchor(true);
                link.setAnchorHref(href);
            }
            inlineContent(c.get(), paraChar, link);
        } else if (n == u"mc:AlternateContent") {
            // The fallback is preferred to the choice when both are present.
            const XmlNode* pick = c->child(QLatin1StringView("mc:Fallback"));
            if (!pick) pick = c->child(QLatin1StringView("mc:Choice"));
            if (pick) inlineContent(pick, paraChar, linkFormat);
        } else if (n == u"w:p") {
            // Starts a new block; the outer paragraph's later runs continue in the block this
            // leaves the cursor in.
            paragraph(c.get()); // paragraphs inside inline containers (e.g. block-level sdt in a paragraph)
        } else {
            inlineContent(c.get(), paraChar, linkFormat); // fldSimple, smartTag, sdt content, ins, ...
        }
    }
}

void Builder::run(const XmlNode* r, const QTextCharFormat& base) {
    // Layering: the paragraph format (and link), then the character style, then the run's direct
    // properties.
    const XmlNode* rPr = r->child(QLatin1StringView("w:rPr"));
    QTextCharFormat fmt = base;
    if (rPr) {
        if (const XmlNode* rs = rPr->child(QLatin1StringView("w:rStyle"))) fmt.merge(resolve(val(rs)).chr);
        applyRunProperties(rPr, fmt);
    }
    for (const auto& c : r->children) {
        const QString& n = c->name;
        if (n == u"w:t") {
            // The element's whole text, which for w:t holds the run's text characters.
            insertText(c->allText(), fmt);
        } else if (n == u"w:tab" || n == u"w:ptab") {
            insertText(QStringLiteral("\t"), fmt);
        } else if (n == u"w:br") {
            const QString type = c->attr(QLatin1StringView("w:type"));
            // Sets only the flag; the break takes effect at the next visible text, picture, block
            // or table. Other break kinds become a line separator within the block.
            if (type == u"page") m_pendingPageBreak = true;
            else insertText(QString(QChar::LineSeparator), fmt);
        } else if (n == u"w:cr") {
            insertText(QString(QChar::LineSeparator), fmt);
        } else if (n == u"w:noBreakHyphen") {
            // Non-breaking hyphen U+2011 and soft hyphen U+00AD follow.
            insertText(QString(QChar(0x2011)), fmt);
        } else if (n == u"w:softHyphen") {
            insertText(QString(QChar(0x00AD)), fmt);
        } else if (n == u"w:sym") {
            bool ok = false;
            // w:char is hexadecimal: "41" gives U+0041; zero and values past the last code point
            // are ignored.
            const uint code = c->attr(QLatin1StringView("w:char")).toUInt(&ok, 16);
            if (ok && code > 0 && code < 0x110000) {
                QTextCharFormat symbol = fmt;
                const QString font = c->attr(QLatin1StringView("w:font"));
                // The symbol's own font, when named, replaces the run's family for that character
                // alone.
                if (!font.isEmpty()) symbol.setFontFamilies(QStringList{font});
                insertText(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1), symbol);
            }
        } else if (n == u"w:drawing" || n == u"w:pict" || n == u"w:object") {
            picture(c.get(), fmt);
        } else if (n == u"mc:AlternateContent") {
            const XmlNode* pick = c->child(QLatin1StringView("mc:Fallback"));
            if (!pick) pick = c->child(QLatin1StringView("mc:Choice"));
            // Alternate content in a run is read as a run of its own from the run's base format.
            if (pick) run(pick, base);
        }
        // w:instrText, w:delText, w:fldChar and the rest show nothing.
    }
}

void Builder::picture(const XmlNode* container, const QTextCharFormat& fmt) {
    // Hidden pictures, and any picture when the sources have no image loader, are skipped.
    if (fmt.boolProperty(kHiddenProperty) || !m_src.image) return;
    QString reference;
    QSizeF size;
    if (const XmlNode* blip = findDescendant(container, QLatin1StringView("a:blip"))) {
        reference = blip->attr(QLatin1StringView("r:embed"));
        // Extents are in EMU, 12700 to the point: cx="1270000" gives 100 pt. No extent leaves the
        // size empty.
        if (const XmlNode* extent = findDescendant(container, QLatin1StringView("wp:extent")))
            size = QSizeF(extent->attr(QLatin1StringView("cx")).toDouble() / 12700.0,
                          extent->attr(QLatin1StringView("cy")).toDouble() / 12700.0);
    } else if (const XmlNode* data = findDescendant(container, QLatin1StringView("v:imagedata"))) {
        reference = data->attr(QLatin1StringView("r:id"));
        // The reference is looked up in this order: r:id, o:relid, src.
        if (reference.isEmpty()) reference = data->attr(QLatin1StringView("o:relid"));
        if (reference.isEmpty()) reference = data->attr(QLatin1StringView("src"));
        // The first of these shapes found gives the size, from its VML style.
        for (const char* shapeName : {"v:shape", "v:rect", "v:image"}) {
            if (const XmlNode* shape = findDescendant(container, QLatin1StringView(shapeName))) {
                size = vmlSize(shape->attr(QLatin1StringView("style")));
                break;
            }
        }
    }
    if (reference.isEmpty()) return;
    // The cache is given the reference and a loader that asks the sources for the image.
    const auto [name, image] = m_images.get(reference, [&] { return m_src.image(reference); });
    // An image that failed to load adds nothing and leaves a waiting page break waiting.
    if (image.isNull()) return;
    flushPageBreak();
    // The run's format, such as a hyperlink anchor, goes onto the image.
    m_cursor.setCharFormat(fmt);
    InsertDocumentImage(m_cursor, name, image, size.width(), size.height());
}

void Builder::table(const XmlNode* tbl) {
    // A grid position read from a w:tc; continuation marks a cell vertically merged into the start
    // above it, whose content is not written.
    struct Cell {
        const XmlNode* node = nullptr;
        int row = 0, column = 0, columnSpan = 1, rowSpan = 1;
        bool continuation = false;
    };
    std::vector<const XmlNode*> rows;
    for (const auto& c : tbl->children)
        if (c->name == u"w:tr" && int(rows.size()) < kMaxTableRows) rows.push_back(c.get());
    if (rows.empty()) return;
    int gridColumns = 0;
    std::vector<qreal> widths;
    if (const XmlNode* grid = tbl->child(QLatin1StringView("w:tblGrid")))
        for (const auto& g : grid->children)
            if (g->name == u"w:gridCol") {
                ++gridColumns;
                // Grid widths are in twips; a missing or non-numeric width gives 0, read later as
                // no constraint.
                widths.push_back(twips(g.get(), QLatin1StringView("w:w")).value_or(0));
            }
    std::vector<Cell> cells;
    std::vector<int> lastStartInColumn(kMaxTableColumns, -1); // index into cells for vertical merges
    int columns = gridColumns;
    for (int r = 0; r < int(rows.size()); ++r) {
        int column = 0;
        if (const XmlNode* trPr = rows[size_t(r)]->child(QLatin1StringView("w:trPr")))
            column = qBound(0, val(trPr->child(QLatin1StringView("w:gridBefore"))).toInt(), kMaxTableColumns - 1);
        std::vector<const XmlNode*> tcs;
        for (const auto& c : rows[size_t(r)]->children) {
            if (c->name == u"w:tc") tcs.push_back(c.get());
            else if (c->name == u"w:sdt" || c->name == u"w:customXml") {
                const XmlNode* content = c->child(QLatin1StringView("w:sdtContent"));
                for (const auto& cc : (content ? content : c.get())->children)
                    if (cc->name == u"w:tc") tcs.push_back(cc.get());
            }
        }
        for (const XmlNode* tc : tcs) {
            if (column >= kMaxTableColumns) break;
            const XmlNode* tcPr = tc->child(QLatin1StringView("w:tcPr"));
            int span = 1;
            bool continuation = false, restart = false;
            if (tcPr) {
                if (const XmlNode* gs = tcPr->child(QLatin1StringView("w:gridSpan")))
                    span = qBound(1, val(gs).toInt(), kMaxTableColumns - column);
                if (const XmlNode* vm = tcPr->child(QLatin1StringView("w:vMerge"))) {
                    // "restart" starts a merge; any other w:vMerge, including one with no value,
                    // continues the one above.
                    restart = val(vm) == u"restart";
                    continuation = !restart;
                }
            }
            Cell cell{tc, r, column, span, 1, false};
            if (continuation && lastStartInColumn[size_t(column)] >= 0) {
                Cell& start = cells[size_t(lastStartInColumn[size_t(column)])];
                // Joins only if the start's span reaches exactly this row: starts at row 0,
                // continuations in rows 1 and 2 give rowSpan 3; a gap leaves the continuation as a
                // cell of its own.
                if (start.row + start.rowSpan == r) {
                    start.rowSpan++;
                    cell.continuation = true;
                }
            }
            cells.push_back(cell);
            // A cell that did not join becomes the start later continuations in this column join.
            if (!cell.continuation) lastStartInColumn[size_t(column)] = int(cells.size()) - 1;
            column += span;
        }
        // The column count is the widest of the grid and every row.
        columns = qMax(columns, column);
    }
    if (columns <= 0) return;
    columns = qMin(columns, kMaxTableColumns);
    // Wide spans over many rows can describe far more cells than the file holds: keep within the budget.
    const int rowCount = int(qMin<qint64>(qint64(rows.size()), m_cellBudget / columns));
    if (rowCount == 0) return;
    m_cellBudget -= qint64(rowCount) * columns;
    std::erase_if(cells, [rowCount](const Cell& c) { return c.row >= rowCount; });
    for (Cell& c : cells) c.rowSpan = qMin(c.rowSpan, rowCount - c.row);

    // The table's borders and cell shading: its own, else its style's (and the styles it is based on).
    const XmlNode* tblPr = tbl->child(QLatin1StringView("w:tblPr"));
    // The table's own borders come first; each style up the w:basedOn chain only fills sides still
    // missing.
    QHash<QString, CellBorder> tableBorders = wordBorders(tblPr ? tblPr->child(QLatin1StringView("w:tblBorders")) : nullptr);
    std::optional<QColor> styleShading;
    QString styleId = val(tblPr ? tblPr->child(QLatin1StringView("w:tblStyle")) : nullptr);
    for (int depth = 0; !styleId.isEmpty() && depth < kMaxStyleChain; ++depth) {
        const auto def = m_styles.constFind(styleId);
        if (def == m_styles.constEnd()) break;
        if (def->tblPr) {
            const QHash<QString, CellBorder> inherited = wordBorders(def->tblPr->child(QLatin1StringView("w:tblBorders")));
            for (auto it = inherited.constBegin(); it != inherited.constEnd(); ++it)
                if (!tableBorders.contains(it.key())) tableBorders.insert(it.key(), it.value());
        }
        // Shading comes from the nearest style in the chain that gives one.
        if (def->tcPr && !styleShading)
            if (const XmlNode* shd = def->tcPr->child(QLatin1StringView("w:shd")))
                styleShading = hexColor(shd->attr(QLatin1StringView("w:fill")));
        styleId = def->basedOn;
    }

    // Lines are drawn per cell: the table's outer sides at its edges, its inside lines between cells, and
    // whatever a cell says for itself.
    QTextTableFormat format;
    // No table border: all lines come from each cell's format, via ApplyCellBorders below.
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setBorderCollapse(true);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    // Grid widths are used only when their count matches the final column count.
    if (int(widths.size()) == columns) {
        QList<QTextLength> constraints;
        for (qreal w : widths) constraints << (w > 0 ? QTextLength(QTextLength::FixedLength, w) : QTextLength());
        format.setColumnWidthConstraints(constraints);
    }
    // A waiting page break moves to the table as a whole.
    if (m_pendingPageBreak) {
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_pendingPageBreak = false;
    }
    // At the end of a written block the table goes after it; in a fresh block, Qt keeps that block before it.
    QTextTable* table = m_cursor.insertTable(rowCount, columns, format);
    // Merges are done before cells are filled, so cellAt below returns the merged cell for each
    // start.
    for (const Cell& cell : cells)
        if (!cell.continuation && (cell.rowSpan > 1 || cell.columnSpan > 1))
            table->mergeCells(cell.row, cell.column, cell.rowSpan, qMin(cell.columnSpan, columns - cell.column));
    for (const Cell& cell : cells) {
        if (cell.continuation || cell.column >= columns) continue;
        QTextTableCell tableCell = table->cellAt(cell.row, cell.column);
        const XmlNode* tcPr = cell.node->child(QLatin1StringView("w:tcPr"));
        // A side the table does not give comes back as CellBorder{}, which draws no line.
        const auto fromTable = [&](const char* outer, const char* inside, bool atEdge) -> std::optional<CellBorder> {
            const auto it = tableBorders.constFind(QLatin1StringView(atEdge ? outer : inside));
            if (it == tableBorders.constEnd()) return CellBorder{};
            return *it;
        };
        CellBorders borders;
        // Example: a cell at row 2 spanning 3 rows in a 5-row table ends at row 4 and so gets the
        // table's bottom side.
        const int lastRow = cell.row + qMin(cell.rowSpan, rowCount - cell.row) - 1;
        const int lastColumn = cell.column + qMin(cell.columnSpan, columns - cell.column) - 1;
        borders.top = fromTable("top", "insideH", cell.row == 0);
        borders.bottom = fromTable("bottom", "insideH", lastRow == rowCount - 1);
        borders.left = fromTable("left", "insideV", cell.column == 0);
        borders.right = fromTable("right", "insideV", lastColumn == columns - 1);
        // Sides the cell gives for itself replace those from the table.
        const QHash<QString, CellBorder> own = wordBorders(tcPr ? tcPr->child(QLatin1StringView("w:tcBorders")) : nullptr);
        if (own.contains(QStringLiteral("top"))) borders.top = own.value(QStringLiteral("top"));
        if (own.contains(QStringLiteral("bottom"))) borders.bottom = own.value(QStringLiteral("bottom"));
        if (own.contains(QStringLiteral("left"))) borders.left = own.value(QStringLiteral("left"));
        if (own.contains(QStringLiteral("right"))) borders.right = own.value(QStringLiteral("right"));
        QTextTableCellFormat cf = tableCell.format().toTableCellFormat();
        ApplyCellBorders(cf, borders);
        const XmlNode* shd = tcPr ? tcPr->child(QLatin1StringView("w:shd")) : nullptr;
        // A cell's own w:shd wins even when its fill is auto or missing, which leaves the cell
        // without the style's shading.
        if (auto color = shd ? hexColor(shd->attr(QLatin1StringView("w:fill"))) : styleShading) cf.setBackground(*color);
        tableCell.setFormat(cf);
        // Cell content is written through the builder's own cursor; m_fresh lets its first
        // paragraph take the cell's initial block, and nested tables go through walkBody.
        m_cursor = tableCell.firstCursorPosition();
        m_fresh = true;
        walkBody(cell.node);
    }
    m_cursor = table->lastCursorPosition();
    // The block after the table, which the next paragraph reuses because m_fresh is set.
    m_cursor.movePosition(QTextCursor::NextBlock);
    m_fresh = true;
    // A break left over from the last cell is not carried past the table.
    m_pendingPageBreak = false;
}

} // namespace

// Returns null, with the error set, when the sources have no document body.
std::unique_ptr<QTextDocument> BuildWordMLDocument(const WordMLSources& sources, QString* error) {
    Builder builder(sources);
    return builder.build(error);
}

} // namespace textread
