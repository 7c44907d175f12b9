/*
 * Builds a QTextDocument from parsed WordprocessingML trees: a document body plus optional styles,
 * numbering, fonts, hyperlink targets and an image callback, all handed in through WordMLSources.
 * Builder reads defaults and style definitions, then numbering, and sets the default font before
 * walking the body, because paragraphs and runs look up styles and lists as they are met. walkBody
 * dispatches paragraphs and tables; paragraph merges the layered formats and joins lists, and run
 * writes text through the shared BlockCursor. A page break waits in m_pendingPageBreak for the
 * next block, table or visible content, and m_cellChar/m_cellBlock carry table-style formats into
 * the current cell's paragraphs.
 */
#include "WordMLBuilder.h"

#include "DocumentBuilding.h"
#include "DocumentReaders.h"
#include "ReaderImages.h"
#include "TableBorders.h"
#include "WordMLProperties.h"
#include "WordTableLook.h"

#include <QColor>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

namespace textread {

// Maps namespace URIs to the fixed prefixes that the element-name tests use ("w:p",
// "rel:Relationship"), so strict, transitional and 2003 WordML URIs for the same vocabulary
// compare alike; any other URI gives an empty string.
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
    return map.value(uri.toString());
}

namespace {

using namespace wordml;

// Holds all conversion state for one document. It keeps a reference to the sources, which must
// outlive it, and build is called once per instance.
class Builder {
public:
    explicit Builder(const WordMLSources& sources) : m_src(sources) {}

    std::unique_ptr<QTextDocument> build(QString* error);

private:
    // One w:style entry as read, before its basedOn chain is applied; the node pointers point into
    // the styles tree and are null when the style lacks that element.
    struct StyleDef {
        QString type, basedOn, name;
        const XmlNode* pPr = nullptr;
        const XmlNode* rPr = nullptr;
        const XmlNode* tblPr = nullptr;  // table styles: the table's borders
        const XmlNode* tcPr = nullptr;   // and their cells' shading
        QHash<QString, const XmlNode*> conditional;  // table styles: w:tblStylePr by w:type
    };
    // A style with its basedOn chain applied, cached in m_resolved by style id; a headingLevel of
    // 0 means it is not a heading.
    struct ResolvedStyle {
        QTextBlockFormat block;
        QTextCharFormat chr;
        ParagraphExtras extras;
        int headingLevel = 0;
    };
    // One level of an abstract numbering; none marks a "none" format, which addToList leaves out
    // of any list.
    struct ListLevel {
        QTextListFormat::Style style = QTextListFormat::ListDisc;
        bool none = false;
        int start = 1;
        // When the level text holds no %1-%9 placeholder these defaults stay: no prefix and "."
        // after the number.
        QString prefix, suffix = QStringLiteral(".");  // around the number, from the level text ("%1)")
        qreal hanging = 0;  // points the label starts before the text (w:ind w:hanging)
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

    // The builder only reads these trees and never owns them.
    const WordMLSources& m_src;
    QTextDocument* m_doc = nullptr;
    BlockCursor m_out;
    // Set by a w:br of type page; cleared by the next beginBlock, flushPageBreak or table,
    // whichever comes first.
    bool m_pendingPageBreak = false;
    QTextCharFormat m_defaultChar;
    QTextBlockFormat m_defaultBlock;
    // Id of the paragraph style marked w:default, used for paragraphs that name no w:pStyle.
    QString m_defaultParagraphStyle;
    QHash<QString, StyleDef> m_styles;
    // m_resolving holds the ids whose chain is being built, so a basedOn cycle ends with the empty
    // style instead of recursing forever.
    QHash<QString, ResolvedStyle> m_resolved;
    QSet<QString> m_resolving;
    // Numbering instance id (w:numId, or w:ilfo for 2003 lists) to its abstract numbering id.
    QHash<QString, QString> m_numToAbstract;
    QHash<QString, QHash<int, ListLevel>> m_abstractLevels;
    QHash<QString, QTextList*> m_lists;     // by abstract numbering and level
    QHash<QString, int> m_startOverrides;   // by numbering instance and level
    // Instance/level keys whose start override has been applied, so each override restarts
    // numbering only at its first use.
    QSet<QString> m_overridesUsed;
    // Running count of hidden placeholder list items across the whole document, held under
    // kMaxHiddenListItems.
    int m_hiddenListItems = 0;
    DocumentImageCache m_images;
    // Cells still allowed for the whole document; each table subtracts rows times columns.
    qint64 m_cellBudget = kMaxDocumentCells;
    // What the table style's conditional formats give the paragraphs of the cell being read.
    QTextCharFormat m_cellChar;
    QTextBlockFormat m_cellBlock;
};

std::unique_ptr<QTextDocument> Builder::build(QString* error) {
    // The body is searched for at any depth below the document tree; without one no document is
    // produced.
    const XmlNode* body = m_src.document ? findDescendant(m_src.document, QLatin1StringView("w:body")) : nullptr;
    if (!body) return NoDocument(error, QStringLiteral("no document body"));
    auto doc = NewBuiltDocument();
    MarkCollapsingParagraphSpacing(*doc);
    m_doc = doc.get();
    // A base size, set before readStyles so the document defaults can replace it.
    m_defaultChar.setFontPointSize(10);
    readStyles();
    readNumbering();
    // Runs after readStyles so the document font includes the w:defaultFonts family and the
    // docDefaults run properties.
    SetDefaultFont(*m_doc, m_defaultChar);
    m_out.cursor = QTextCursor(m_doc);
    walkBody(body);
    return doc;
}

// The w:defaultFonts family is applied first, so run defaults read afterwards can replace it.
// Paragraph defaults go to m_defaultBlock, and their extras (numbering, outline level) are
// dropped.
void Builder::readStyles() {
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
        for (const auto& part : c->children)
            if (part->name == u"w:tblStylePr") def.conditional.insert(part->attr(QLatin1StringView("w:type")), part.get());
        const QString id = c->attr(QLatin1StringView("w:styleId"));
        const QString isDefault = c->attr(QLatin1StringView("w:default"));
        // Accepts "1", "true" or "on"; when several paragraph styles are marked default, the last
        // one read wins.
        if (def.type == u"paragraph" && (isDefault == u"1" || isDefault == u"true" || isDefault == u"on"))
            m_defaultParagraphStyle = id;
        // Only the first definition of an id is kept, and styles with no w:styleId are dropped.
        if (!id.isEmpty() && !m_styles.contains(id)) m_styles.insert(id, def);
    }
}

// Reads both OOXML (w:abstractNum, w:num) and 2003 WordML (w:listDef, w:list) numbering into
// m_abstractLevels, m_numToAbstract and m_startOverrides. Definitions and instances may appear in
// any order, because they are only looked up later while paragraphs are walked.
void Builder::readNumbering() {
    if (!m_src.numbering) return;
    for (const auto& c : m_src.numbering->children) {
        if (c->name == u"w:abstractNum" || c->name == u"w:listDef") {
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
                    // 2003 lists give the format as a number in w:nfc; numbers not in this table,
                    // and a missing w:nfc, count as decimal.
                    static const QHash<QString, QString> nfc = {{"0", "decimal"},     {"1", "upperRoman"},
                                                                {"2", "lowerRoman"},  {"3", "upperLetter"},
                                                                {"4", "lowerLetter"}, {"23", "bullet"},
                                                                {"255", "none"}};
                    const XmlNode* n = l->child(QLatin1StringView("w:nfc"));
                    fmt = n ? nfc.value(val(n), QStringLiteral("decimal")) : QStringLiteral("decimal");
                }
                const QString text = val(l->child(QLatin1StringView("w:lvlText")));
                // The bullet shape follows the level text: the listed characters pick circle or
                // square, and any other text gives a disc.
                if (fmt == u"bullet") level.style = (text == u"o" || text == u"\u25E6") ? QTextListFormat::ListCircle
                                                   : (text == u"\uF0A7" || text == u"\u25AA") ? QTextListFormat::ListSquare
                                                                                                : QTextListFormat::ListDisc;
                else if (fmt == u"lowerLetter") level.style = QTextListFormat::ListLowerAlpha;
                else if (fmt == u"upperLetter") level.style = QTextListFormat::ListUpperAlpha;
                else if (fmt == u"lowerRoman") level.style = QTextListFormat::ListLowerRoman;
                else if (fmt == u"upperRoman") level.style = QTextListFormat::ListUpperRoman;
                else if (fmt == u"none") level.none = true;
                else level.style = QTextListFormat::ListDecimal;
                // The level's own w:ind sets the label's hanging distance; without w:hanging it
                // stays 0.
                if (const XmlNode* pPr = l->child(QLatin1StringView("w:pPr")))
                    if (const auto hanging = twips(pPr->child(QLatin1StringView("w:ind")), QLatin1StringView("w:hanging")))
                        level.hanging = *hanging;
                bool numbered = false;
                // A missing or non-numeric w:start leaves the start at 1; other values are clamped
                // to 0..kMaxListStart.
                const int start = val(l->child(QLatin1StringView("w:start"))).toInt(&numbered);
                if (numbered) level.start = qBound(0, start, kMaxListStart);
                // "%1." or "(%1)": the text around this level's number.
                static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
                // For "(%1)" both indexes are 1, giving prefix "(" and suffix ")". For "%1.%2."
                // first is 0 and last is 3, giving prefix "" and suffix mid(5) ".", so a
                // multi-level text keeps only what comes before the first placeholder and after
                // the last one.
                const qsizetype first = text.indexOf(placeholder);
                const qsizetype last = text.lastIndexOf(placeholder);
                if (first >= 0) {
                    level.prefix = text.left(first);
                    level.suffix = text.mid(last + 2);
                }
                // Levels are keyed by w:ilvl clamped to 0..8; a missing or non-numeric w:ilvl
                // lands on 0, and a repeated level replaces the earlier one.
                levels.insert(qBound(0, l->attr(QLatin1StringView("w:ilvl")).toInt(), 8), level);
            }
            m_abstractLevels.insert(id, levels);
        } else if (c->name == u"w:num") {
            const QString numId = c->attr(QLatin1StringView("w:numId"));
            // Start overrides are keyed "numId/level" (for example "3/0"), matching the
            // instanceKey built in addToList.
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
            // A 2003 w:list maps its w:ilfo to the w:ilst list definition; such lists carry no
            // start overrides.
            m_numToAbstract.insert(c->attr(QLatin1StringView("w:ilfo")), val(c->child(QLatin1StringView("w:ilst"))));
        }
    }
}

// The basedOn chain is resolved first and the style's own paragraph and run properties are applied
// over it, so a derived style's settings win. An empty, unknown or cyclic id, or one past
// kMaxStyleChain, gives a shared empty style that is not cached. Inserting into the QHash can
// invalidate references already returned, so callers read the result before resolving another
// style.
const Builder::ResolvedStyle& Builder::resolve(const QString& id, int depth) {
    static const ResolvedStyle empty;
    if (id.isEmpty()) return empty;
    if (auto it = m_resolved.constFind(id); it != m_resolved.constEnd()) return *it;
    const auto defIt = m_styles.constFind(id);
    // With A based on B and B based on A, resolving A reaches A again while it is still in
    // m_resolving and gets the empty style as its base.
    if (defIt == m_styles.constEnd() || depth > kMaxStyleChain || m_resolving.contains(id)) return empty;
    m_resolving.insert(id);
    ResolvedStyle out = resolve(defIt->basedOn, depth + 1);
    m_resolving.remove(id);
    applyParagraphProperties(defIt->pPr, out.block, out.extras);
    applyRunProperties(defIt->rPr, out.chr);
    static const QRegularExpression heading(QStringLiteral("^heading\\s*([1-9])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The heading level comes from the style name ("heading 2" gives 2, case ignored, spaces
    // optional), else from the id ("Heading2"), else from w:outlineLvl plus one, so outline level
    // 0 gives heading 1.
    if (const auto m = heading.match(defIt->name); m.hasMatch()) out.headingLevel = m.captured(1).toInt();
    else if (const auto m2 = heading.match(id); m2.hasMatch()) out.headingLevel = m2.captured(1).toInt();
    else if (out.extras.outlineLevel >= 0) out.headingLevel = out.extras.outlineLevel + 1;
    return *m_resolved.insert(id, out);
}

// Text nodes and property or header elements (sectPr, docPr, 2003 styles, lists and fonts, o:
// elements) are skipped. Every other element that is not a paragraph or table is descended into,
// so content wrapped in sections or content controls is still read. Table cells are walked through
// here as well.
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

// The block format is taken by value so that a pending page break can be added to this paragraph's
// format, which consumes the break.
void Builder::beginBlock(QTextBlockFormat block, const QTextCharFormat& chr) {
    if (m_pendingPageBreak) {
        block.setPageBreakPolicy(block.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        m_pendingPageBreak = false;
    }
    m_out.beginBlock(block, chr);
}

// Called before text or an image goes into the current paragraph: the break then splits the
// paragraph by inserting a new block with the current format.
void Builder::flushPageBreak() {
    if (!m_pendingPageBreak) return;
    // A page break inside a paragraph: what follows starts a new block on the next page.
    QTextBlockFormat f = m_out.cursor.blockFormat();
    f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    m_out.cursor.insertBlock(f, m_out.cursor.blockCharFormat());
    // The rest of a list item is not a new item.
    if (QTextList* list = m_out.cursor.block().textList()) {
        // With a list indent of 2 and an indentWidth of 40, the left margin becomes 80, so the
        // rest lines up where the list placed the item.
        const qreal indent = list->format().indent() * m_doc->indentWidth();
        list->remove(m_out.cursor.block());
        QTextBlockFormat rest = m_out.cursor.blockFormat();
        rest.setIndent(0);
        rest.setLeftMargin(indent);
        m_out.cursor.setBlockFormat(rest);
    }
    m_pendingPageBreak = false;
}

void Builder::insertText(const QString& text, const QTextCharFormat& fmt) {
    // Empty text and text marked hidden are dropped before the page-break flush, so a pending
    // break waits for visible content.
    if (text.isEmpty() || fmt.boolProperty(kHiddenProperty)) return;
    flushPageBreak();
    m_out.cursor.insertText(text, fmt);
}

void Builder::addToList(const NumberingRef& ref) {
    // Numbering instances of one abstract numbering count together; an instance that overrides a level's
    // start restarts that count where it is first used.
    const QString abstractId = m_numToAbstract.value(ref.numId, ref.numId);
    const QString key = abstractId + u'/' + QString::number(ref.level);
    const QString instanceKey = ref.numId + u'/' + QString::number(ref.level);
    ListLevel level;
    // An unknown instance or level keeps the default ListLevel: disc style, start 1, and "." after
    // the number.
    if (const auto abs = m_numToAbstract.constFind(ref.numId); abs != m_numToAbstract.constEnd())
        level = m_abstractLevels.value(*abs).value(ref.level, level);
    // A "none" level gets no list, and the paragraph stays a plain block.
    if (level.none) return;
    QTextList* list = m_lists.value(key);
    // wanted is the number this item should show; 0 means an existing list simply continues.
    int wanted = list ? 0 : level.start;
    if (const auto override = m_startOverrides.constFind(instanceKey);
        override != m_startOverrides.constEnd() && !m_overridesUsed.contains(instanceKey)) {
        m_overridesUsed.insert(instanceKey);
        wanted = *override;
        // With a list of 3 items, an override of 1 gives 4 > 1, so a new list starts over. An
        // override of 5 keeps the list (4 > 5 is false), and hidden items then fill the gap up to
        // 5.
        if (list && list->count() + 1 > wanted) list = nullptr;  // numbering starts again below: a new list
    }
    QTextListFormat format;
    format.setStyle(level.style);
    // The indent is level + 1, so level-0 items already sit one indent step in.
    format.setIndent(ref.level + 1);
    format.setNumberPrefix(level.prefix);
    format.setNumberSuffix(level.suffix);
    SetListLabelHanging(format, level.hanging);
    // Qt 6.4's lists count from 1: the numbers before the wanted one are held by hidden items.
    const int next = list ? list->count() + 1 : 1;
    // Starting a new list at 4, next is 1, so three hidden items numbered 1-3 come before this
    // paragraph, which shows 4. When the document-wide cap would be passed, no padding is added
    // and the count simply continues.
    if (wanted > next && m_hiddenListItems + (wanted - next) <= kMaxHiddenListItems) {
        m_hiddenListItems += wanted - next;
        const QTextBlockFormat blockFormat = m_out.cursor.blockFormat();
        const QTextCharFormat charFormat = m_out.cursor.blockCharFormat();
        for (int n = next; n < wanted; ++n) {
            if (list) list->add(m_out.cursor.block());
            else list = m_out.cursor.createList(format);
            m_out.cursor.block().setVisible(false);
            QTextBlockFormat item = blockFormat;
            item.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            // The inserted block becomes the cursor's block: it holds either the next hidden item
            // or the paragraph itself.
            m_out.cursor.insertBlock(item, charFormat);
        }
        // A page break the paragraph asked for stays with the first hidden item, which starts the new page.
    }
    if (list) list->add(m_out.cursor.block());
    else list = m_out.cursor.createList(format);
    // The key is stored even when a restart has made a new list, so later items of the same
    // abstract numbering continue from the restarted count.
    m_lists.insert(key, list);
}

// Formats stack from lowest to highest priority: document defaults, the current cell's table-style
// formats, the paragraph style, then the paragraph's own w:pPr. Character formats follow the same
// order, and runs add their own direct properties later.
void Builder::paragraph(const XmlNode* p) {
    const XmlNode* pPr = p->child(QLatin1StringView("w:pPr"));
    QString styleId = val(pPr ? pPr->child(QLatin1StringView("w:pStyle")) : nullptr);
    if (styleId.isEmpty()) styleId = m_defaultParagraphStyle;
    const ResolvedStyle& style = resolve(styleId);
    QTextBlockFormat block = m_defaultBlock;
    block.merge(m_cellBlock);
    block.merge(style.block);
    ParagraphExtras extras = style.extras;
    // Resetting the outline level lets only a w:outlineLvl in the paragraph's own pPr override the
    // style's heading level.
    extras.outlineLevel = -1;
    applyParagraphProperties(pPr, block, extras);
    int heading = style.headingLevel;
    // For example, outlineLvl 1 on the paragraph gives heading 2 even under a non-heading style.
    if (extras.outlineLevel >= 0) heading = extras.outlineLevel + 1;
    if (heading > 0) block.setHeadingLevel(heading);
    QTextCharFormat chr = m_defaultChar;
    chr.merge(m_cellChar);
    chr.merge(style.chr);
    // Numbering may come from the style's extras or from the paragraph itself; an empty numId or
    // "0" means no list.
    const bool numbered = extras.numbering.set && !extras.numbering.numId.isEmpty() && extras.numbering.numId != u"0";
    if (numbered) {
        // The list's own indent places the item; the numbering level's indents would count twice.
        block.setLeftMargin(0);
        block.setTextIndent(0);
    }
    // Tab stops are recomputed when the paragraph has tabs or a hanging first line. The left edge
    // passed in includes the list indent; for example, level 1 with an indentWidth of 40 adds 80.
    if (block.hasProperty(QTextFormat::TabPositions) || block.textIndent() < 0) {
        const qreal listIndent = numbered ? (extras.numbering.level + 1) * m_doc->indentWidth() : 0;
        block.setTabPositions(FirstLineTabStops(block.tabPositions(), block.leftMargin() + listIndent, block.textIndent()));
    }
    // The block must exist before addToList, because the list takes the cursor's current block.
    beginBlock(block, chr);
    if (numbered) addToList(extras.numbering);
    // Runs start from an empty link format; an enclosing hyperlink passes its own format down.
    inlineContent(p, chr, QTextCharFormat());
}

// Walks paragraph content recursively. linkFormat carries an enclosing hyperlink's anchor into the
// runs below it, where it is merged over the paragraph's character format. Deleted and moved-from
// content is skipped, and any other wrapper is descended into.
void Builder::inlineContent(const XmlNode* node, const QTextCharFormat& paraChar, QTextCharFormat linkFormat) {
    for (const auto& c : node->children) {
        const QString& n = c->name;
        if (c->isText() || n == u"w:pPr" || n == u"w:rPr" || n == u"w:del" || n == u"w:moveFrom" ||
            n == u"w:sdtPr" || n == u"w:fldData" || n.startsWith(u"o:"))
            continue;
        if (n == u"w:r") {
            QTextCharFormat base = paraChar;
            base.merge(linkFormat);
            run(c.get(), base);
        } else if (n == u"w:hyperlink" || n == u"w:hlink") {
            QString href;
            // A 2003 w:hlink holds its URL in w:dest, while w:hyperlink names a relationship id
            // that is looked up in the sources' hyperlinks.
            if (n == u"w:hlink") href = c->attr(QLatin1StringView("w:dest"));
            else href = m_src.hyperlinks.value(c->attr(QLatin1StringView("r:id")));
            const QString anchor = c->attr(QLatin1StringView("w:anchor")).isEmpty()
                                       ? c->attr(QLatin1StringView("w:bookmark"))
                                       : c->attr(QLatin1StringView("w:anchor"));
            // Without a target, an anchor or bookmark becomes an in-document link: anchor "intro"
            // gives "#intro".
            if (href.isEmpty() && !anchor.isEmpty()) href = u'#' + anchor;
            QTextCharFormat link = linkFormat;
            // A hyperlink with neither a target nor an anchor keeps the outer link format
            // unchanged.
            if (!href.isEmpty()) {
                link.setAnchor(true);
                link.setAnchorHref(href);
            }
            inlineContent(c.get(), paraChar, link);
        } else if (n == u"mc:AlternateContent") {
            // Fallback is preferred over Choice, and only one branch is read, so the content never
            // appears twice.
            const XmlNode* pick = c->child(QLatin1StringView("mc:Fallback"));
            if (!pick) pick = c->child(QLatin1StringView("mc:Choice"));
            if (pick) inlineContent(pick, paraChar, linkFormat);
        } else if (n == u"w:p") {
            paragraph(c.get()); // paragraphs inside inline containers (e.g. block-level sdt in a paragraph)
        } else {
            inlineContent(c.get(), paraChar, linkFormat); // fldSimple, smartTag, sdt content, ins, ...
        }
    }
}

// The run format is built from base (paragraph format plus link), then the character style named
// by w:rStyle, then the direct rPr. The style is merged before applyRunProperties so direct
// settings win.
void Builder::run(const XmlNode* r, const QTextCharFormat& base) {
    const XmlNode* rPr = r->child(QLatin1StringView("w:rPr"));
    QTextCharFormat fmt = base;
    if (rPr) {
        if (const XmlNode* rs = rPr->child(QLatin1StringView("w:rStyle"))) fmt.merge(resolve(val(rs)).chr);
        applyRunProperties(rPr, fmt);
    }
    for (const auto& c : r->children) {
        const QString& n = c->name;
        if (n == u"w:t") {
            insertText(c->allText(), fmt);
        } else if (n == u"w:tab" || n == u"w:ptab") {
            insertText(QStringLiteral("\t"), fmt);
        } else if (n == u"w:br") {
            const QString type = c->attr(QLatin1StringView("w:type"));
            // A page break is held back rather than inserted, so it lands on the next block, table
            // or visible text.
            if (type == u"page") m_pendingPageBreak = true;
            else insertText(QString(QChar::LineSeparator), fmt);
        } else if (n == u"w:cr") {
            insertText(QString(QChar::LineSeparator), fmt);
        } else if (n == u"w:noBreakHyphen") {
            insertText(QString(QChar(0x2011)), fmt);
        } else if (n == u"w:softHyphen") {
            insertText(QString(QChar(0x00AD)), fmt);
        } else if (n == u"w:sym") {
            bool ok = false;
            // w:char is hexadecimal: "41" gives 65. A value of 0, or one past the Unicode range,
            // inserts nothing.
            const uint code = c->attr(QLatin1StringView("w:char")).toUInt(&ok, 16);
            if (ok && code > 0 && code < 0x110000) {
                QTextCharFormat symbol = fmt;
                const QString font = c->attr(QLatin1StringView("w:font"));
                if (!font.isEmpty()) symbol.setFontFamilies(QStringList{font});
                insertText(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1), symbol);
            }
        } else if (n == u"w:drawing" || n == u"w:pict" || n == u"w:object") {
            picture(c.get(), fmt);
        } else if (n == u"mc:AlternateContent") {
            const XmlNode* pick = c->child(QLatin1StringView("mc:Fallback"));
            if (!pick) pick = c->child(QLatin1StringView("mc:Choice"));
            // The chosen branch is read like a run that starts from base, so the enclosing run's
            // rPr is not carried into it.
            if (pick) run(pick, base);
        }
        // w:instrText, w:delText, w:fldChar and the rest show nothing.
    }
}

// DrawingML (an a:blip with r:embed, size from wp:extent) is tried before VML (v:imagedata with
// r:id, o:relid or src, size from the first v:shape, v:rect or v:image style). Extent values are
// divided by 12700: a cx of 1270000 gives a width of 100. Without a size element, QSizeF keeps its
// default of (-1, -1).
void Builder::picture(const XmlNode* container, const QTextCharFormat& fmt) {
    if (fmt.boolProperty(kHiddenProperty) || !m_src.image) return;
    QString reference;
    QSizeF size;
    if (const XmlNode* blip = findDescendant(container, QLatin1StringView("a:blip"))) {
        reference = blip->attr(QLatin1StringView("r:embed"));
        if (const XmlNode* extent = findDescendant(container, QLatin1StringView("wp:extent")))
            size = QSizeF(extent->attr(QLatin1StringView("cx")).toDouble() / 12700.0,
                          extent->attr(QLatin1StringView("cy")).toDouble() / 12700.0);
    } else if (const XmlNode* data = findDescendant(container, QLatin1StringView("v:imagedata"))) {
        reference = data->attr(QLatin1StringView("r:id"));
        if (reference.isEmpty()) reference = data->attr(QLatin1StringView("o:relid"));
        if (reference.isEmpty()) reference = data->attr(QLatin1StringView("src"));
        for (const char* shapeName : {"v:shape", "v:rect", "v:image"}) {
            if (const XmlNode* shape = findDescendant(container, QLatin1StringView(shapeName))) {
                size = vmlSize(shape->attr(QLatin1StringView("style")));
                break;
            }
        }
    }
    // A picture with no reference, or one that gives a null image, inserts nothing and leaves any
    // page break pending.
    if (reference.isEmpty()) return;
    const auto [name, image] = m_images.get(reference, [&] { return m_src.image(reference); });
    if (image.isNull()) return;
    flushPageBreak();
    // The run's format is set on the cursor so the image is inserted with it.
    m_out.cursor.setCharFormat(fmt);
    InsertDocumentImage(m_out.cursor, name, image, size.width(), size.height());
}

// Works in three passes. First the cells are laid out on the grid (w:gridBefore, w:gridSpan,
// w:vMerge), and the table is then capped to the remaining cell budget. Last, the QTextTable is
// created, spans are merged, and each cell gets borders, shading and conditional formats before
// its content is walked.
void Builder::table(const XmlNode* tbl) {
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
                // A grid column with no w:w gets width 0, which later means no fixed width.
                widths.push_back(twips(g.get(), QLatin1StringView("w:w")).value_or(0));
            }
    std::vector<Cell> cells;
    // For each column, the index in cells of the latest non-continuation cell starting there; -1
    // means none yet.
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
                    // Any w:vMerge whose val is not "restart" continues the merge from above.
                    restart = val(vm) == u"restart";
                    continuation = !restart;
                }
            }
            Cell cell{tc, r, column, span, 1, false};
            if (continuation && lastStartInColumn[size_t(column)] >= 0) {
                Cell& start = cells[size_t(lastStartInColumn[size_t(column)])];
                // A restart at row 2 followed by a continuation at row 3 gives 2 + 1 == 3, so the
                // start grows to 2 rows and row 3's cell becomes a continuation. A continuation
                // with no adjacent start above stays an ordinary cell.
                if (start.row + start.rowSpan == r) {
                    start.rowSpan++;
                    cell.continuation = true;
                }
            }
            cells.push_back(cell);
            // A continuation does not replace the column's start cell, so a chain of continuations
            // keeps extending the same cell.
            if (!cell.continuation) lastStartInColumn[size_t(column)] = int(cells.size()) - 1;
            column += span;
        }
        // The table is as wide as its widest row or its grid, whichever is larger.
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
    // The table's own borders come first; its styles add only the sides the table leaves unset.
    QHash<QString, CellBorder> tableBorders = wordBorders(tblPr ? tblPr->child(QLatin1StringView("w:tblBorders")) : nullptr);
    std::optional<QColor> styleShading;
    std::vector<const StyleDef*> styleChain;  // the table's style first, then the styles it is based on
    QString styleId = val(tblPr ? tblPr->child(QLatin1StringView("w:tblStyle")) : nullptr);
    for (int depth = 0; !styleId.isEmpty() && depth < kMaxStyleChain; ++depth) {
        const auto def = m_styles.constFind(styleId);
        if (def == m_styles.constEnd()) break;
        styleChain.push_back(&*def);
        if (def->tblPr) {
            const QHash<QString, CellBorder> inherited = wordBorders(def->tblPr->child(QLatin1StringView("w:tblBorders")));
            for (auto it = inherited.constBegin(); it != inherited.constEnd(); ++it)
                if (!tableBorders.contains(it.key())) tableBorders.insert(it.key(), it.value());
        }
        // Shading comes from the first w:shd found while walking from the table's style towards
        // its bases, so the nearest style wins.
        if (def->tcPr && !styleShading)
            if (const XmlNode* shd = def->tcPr->child(QLatin1StringView("w:shd")))
                styleShading = hexColor(shd->attr(QLatin1StringView("w:fill")));
        styleId = def->basedOn;
    }

    // Conditional formats of the style (header row, bands...), as far as the table's look takes them.
    const TableLook look = ReadTableLook(tblPr ? tblPr->child(QLatin1StringView("w:tblLook")) : nullptr);
    TableShape shape{rowCount, columns, 1, 1};
    // Band sizes are read from the base style first, so a derived style's value overrides its
    // base's.
    for (auto it = styleChain.rbegin(); it != styleChain.rend(); ++it) {
        if (!(*it)->tblPr) continue;
        if (const XmlNode* n = (*it)->tblPr->child(QLatin1StringView("w:tblStyleRowBandSize")))
            shape.rowBandSize = qBound(1, val(n).toInt(), kMaxTableRows);
        if (const XmlNode* n = (*it)->tblPr->child(QLatin1StringView("w:tblStyleColBandSize")))
            shape.columnBandSize = qBound(1, val(n).toInt(), kMaxTableColumns);
    }
    // The formats that reach a cell, lowest priority first; within a type, a style's own over its base's.
    const auto conditionalFormats = [&](int row, int column) {
        std::vector<const XmlNode*> found;
        for (const QString& type : ConditionalFormatsForCell(look, shape, row, column))
            for (auto it = styleChain.rbegin(); it != styleChain.rend(); ++it)
                if (const XmlNode* n = (*it)->conditional.value(type)) found.push_back(n);
        return found;
    };
    // Saved because a nested table inside a cell overwrites m_cellChar and m_cellBlock; they are
    // restored before each cell and again at the end.
    const QTextCharFormat outerCellChar = m_cellChar;
    const QTextBlockFormat outerCellBlock = m_cellBlock;

    // Lines are drawn per cell: the table's outer sides at its edges, its inside lines between cells, and
    // whatever a cell says for itself.
    QTextTableFormat format = CellLinedTableFormat();
    if (int(widths.size()) == columns) {
        QList<QTextLength> constraints;
        // Widths are used only when their count equals the final column count; zero widths stay
        // unconstrained.
        for (qreal w : widths) constraints << (w > 0 ? QTextLength(QTextLength::FixedLength, w) : QTextLength());
        format.setColumnWidthConstraints(constraints);
    }
    // A pending page break moves onto the table's own format.
    if (m_pendingPageBreak) {
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_pendingPageBreak = false;
    }
    // At the end of a written block the table goes after it; in a fresh block, Qt keeps that block before it.
    QTextTable* table = m_out.cursor.insertTable(rowCount, columns, format);
    for (const Cell& cell : cells)
        if (!cell.continuation && (cell.rowSpan > 1 || cell.columnSpan > 1))
            table->mergeCells(cell.row, cell.column, cell.rowSpan, qMin(cell.columnSpan, columns - cell.column));
    for (const Cell& cell : cells) {
        // A continuation cell is covered by its merged start cell, and its own content is not
        // read.
        if (cell.continuation || cell.column >= columns) continue;
        QTextTableCell tableCell = table->cellAt(cell.row, cell.column);
        const XmlNode* tcPr = cell.node->child(QLatin1StringView("w:tcPr"));
        // A side missing from the table's borders still gives a default CellBorder{} rather than
        // no value.
        const auto fromTable = [&](const char* outer, const char* inside, bool atEdge) -> std::optional<CellBorder> {
            const auto it = tableBorders.constFind(QLatin1StringView(atEdge ? outer : inside));
            if (it == tableBorders.constEnd()) return CellBorder{};
            return *it;
        };
        CellBorders borders;
        // A cell at row 1 spanning 2 rows of a 3-row table has lastRow 2, so its bottom side uses
        // "bottom" rather than "insideH".
        const int lastRow = cell.row + qMin(cell.rowSpan, rowCount - cell.row) - 1;
        const int lastColumn = cell.column + qMin(cell.columnSpan, columns - cell.column) - 1;
        borders.top = fromTable("top", "insideH", cell.row == 0);
        borders.bottom = fromTable("bottom", "insideH", lastRow == rowCount - 1);
        borders.left = fromTable("left", "insideV", cell.column == 0);
        borders.right = fromTable("right", "insideV", lastColumn == columns - 1);
        std::optional<QColor> shading = styleShading;
        // Reset for every cell so that one cell's conditional formats do not leak into the next.
        m_cellChar = outerCellChar;
        m_cellBlock = outerCellBlock;
        // Later formats override earlier ones: shading and sides are overwritten, and run and
        // paragraph properties are applied on top.
        for (const XmlNode* conditional : conditionalFormats(cell.row, cell.column)) {
            if (const XmlNode* ctcPr = conditional->child(QLatin1StringView("w:tcPr"))) {
                if (const XmlNode* shd = ctcPr->child(QLatin1StringView("w:shd")))
                    shading = hexColor(shd->attr(QLatin1StringView("w:fill")));
                const QHash<QString, CellBorder> sides = wordBorders(ctcPr->child(QLatin1StringView("w:tcBorders")));
                const std::pair<const char*, std::optional<CellBorder>*> targets[] = {
                    {"top", &borders.top}, {"bottom", &borders.bottom}, {"left", &borders.left}, {"right", &borders.right}};
                for (const auto& [side, target] : targets)
                    if (const auto it = sides.constFind(QLatin1StringView(side)); it != sides.constEnd()) *target = *it;
            }
            applyRunProperties(conditional->child(QLatin1StringView("w:rPr")), m_cellChar);
            ParagraphExtras ignored;
            applyParagraphProperties(conditional->child(QLatin1StringView("w:pPr")), m_cellBlock, ignored);
        }
        // For each side, the cell's own w:tcBorders outrank the conditional formats, which outrank
        // the table's and its styles' borders.
        const QHash<QString, CellBorder> own = wordBorders(tcPr ? tcPr->child(QLatin1StringView("w:tcBorders")) : nullptr);
        if (own.contains(QStringLiteral("top"))) borders.top = own.value(QStringLiteral("top"));
        if (own.contains(QStringLiteral("bottom"))) borders.bottom = own.value(QStringLiteral("bottom"));
        if (own.contains(QStringLiteral("left"))) borders.left = own.value(QStringLiteral("left"));
        if (own.contains(QStringLiteral("right"))) borders.right = own.value(QStringLiteral("right"));
        QTextTableCellFormat cf = tableCell.format().toTableCellFormat();
        ApplyCellBorders(cf, borders);
        const XmlNode* shd = tcPr ? tcPr->child(QLatin1StringView("w:shd")) : nullptr;
        // The cell's own fill, else the style's ("auto" is no fill of the cell's own).
        if (const auto fill = shd ? hexColor(shd->attr(QLatin1StringView("w:fill"))) : std::nullopt) shading = fill;
        if (shading) cf.setBackground(*shading);
        tableCell.setFormat(cf);
        // The output moves into the cell, and walkBody writes its paragraphs and nested tables
        // there using the current m_cellChar and m_cellBlock.
        m_out.enterCell(tableCell);
        walkBody(cell.node);
    }
    m_cellChar = outerCellChar;
    m_cellBlock = outerCellBlock;
    m_out.leaveTable(*table);
    // A page break raised inside the last cell is dropped rather than carried past the table.
    m_pendingPageBreak = false;
}

} // namespace

// One Builder per call; error is passed through to build, which fills it when no document body is
// found.
std::unique_ptr<QTextDocument> BuildWordMLDocument(const WordMLSources& sources, QString* error) {
    Builder builder(sources);
    return builder.build(error);
}

} // namespace textread
