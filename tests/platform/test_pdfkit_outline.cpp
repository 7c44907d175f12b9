// Bookmarks: reading (explicit and named destinations), writing, and pointing at pages of other documents.
#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <map>
#include <set>

#include "PDFDocument.h"
#include "PDFKitFixtures.h"
#include "TestSupport.h"

using namespace pdfkit_fixtures;

namespace {

// Writes the bytes into the scratch folder under name, then opens that file. It returns null
// whenever initWithURL does.
std::unique_ptr<PDFDocument> Open(const Scratch& scratch, const QString& name, const QByteArray& bytes) {
    scratch.write(name, bytes);
    return PDFDocument::initWithURL(scratch.url(name));
}

// Walks a written outline with qpdf, checking every link (/Parent, /Prev, /Next, /First, /Last) and every
// /Count, and describes it as "Title(page)" items, children in [] when closed and +[] when open; "-" stands
// for no destination. Failures are reported through gtest.
class OutlineDescriber {
public:
    // Maps each page's object and generation number to its position counted from 1. A destination
    // array, whose first item is a page reference, can then be turned back into a page number.
    // Parser warnings are suppressed so damaged fixtures do not add noise.
    explicit OutlineDescriber(const QString& path) {
        m_qpdf.setSuppressWarnings(true);
        m_qpdf.processFile(QFile::encodeName(path).constData());
        const std::vector<QPDFObjectHandle> pages = m_qpdf.getAllPages();
        for (size_t i = 0; i < pages.size(); ++i) m_pages[pages[i].getObjGen()] = static_cast<int>(i) + 1;
    }

    // Returns "none" when the catalog has no /Outlines dictionary. Otherwise the root's /Count
    // must equal the number of items shown with the root open, which children adds up.
    std::string describe() {
        QPDFObjectHandle root = m_qpdf.getRoot().getKey("/Outlines");
        if (!root.isDictionary()) return "none";
        int visible = 0;
        const std::string text = children(root, visible);
        EXPECT_EQ(root.getKey("/Count").getIntValue(), visible) << "root /Count";
        return text;
    }

private:
    // Describes node's children; visible is how many items below node are shown when node is open.
    std::string children(QPDFObjectHandle node, int& visible) {
        std::string text;
        visible = 0;
        // previous stays uninitialized until the first item is handled, which is how the /Prev and
        // /Last checks tell a first item from the others.
        QPDFObjectHandle item = node.getKey("/First"), previous;
        // seen stops a /Next chain that comes back to an earlier item, which would otherwise loop
        // forever.
        std::set<QPDFObjGen> seen;
        while (item.isDictionary()) {
            if (!seen.insert(item.getObjGen()).second) {
                ADD_FAILURE() << "loop in /Next";
                break;
            }
            // Each item's /Parent must be the node being walked. /Prev must be the item before it,
            // and a first item must have no /Prev.
            EXPECT_EQ(item.getKey("/Parent").getObjGen(), node.getObjGen()) << "/Parent";
            if (previous.isInitialized())
                EXPECT_EQ(item.getKey("/Prev").getObjGen(), previous.getObjGen()) << "/Prev";
            else
                EXPECT_FALSE(item.hasKey("/Prev")) << "/Prev on a first item";
            if (!text.empty()) text += ' ';
            text += item.getKey("/Title").getUTF8Value() + "(" + page(item) + ")";
            int below = 0;
            const std::string kids = children(item, below);
            // A missing or non-integer /Count is taken as 0.
            const long long count = item.getKey("/Count").isInteger() ? item.getKey("/Count").getIntValue() : 0;
            // With children, the absolute /Count must equal the items shown below, and its sign
            // marks the item open ("+[") or closed ("["). Without children, /Count must be 0 or
            // absent.
            if (below > 0) {
                EXPECT_EQ(std::llabs(count), below) << "/Count of " << item.getKey("/Title").getUTF8Value();
                text += (count > 0 ? "+[" : "[") + kids + "]";
            } else {
                EXPECT_EQ(count, 0);
            }
            // An item adds itself, plus what is shown below it when it is open. In the book
            // fixture, Deep adds 1 to Section A.1, which is open, so Section A.1 adds 2 and
            // Chapter A adds 1 + 2 = 3.
            visible += 1 + (count > 0 ? below : 0);
            previous = item;
            item = item.getKey("/Next");
        }
        // The parent's /Last must be the final item reached. A node with no children must have
        // neither /First nor /Last.
        if (previous.isInitialized())
            EXPECT_EQ(node.getKey("/Last").getObjGen(), previous.getObjGen()) << "/Last";
        else
            EXPECT_FALSE(node.hasKey("/First") || node.hasKey("/Last"));
        return text;
    }

    // Reads /Dest only. It gives "-" when /Dest is not a non-empty array, and "?" when its first
    // item is not one of the document's pages.
    std::string page(QPDFObjectHandle item) {
        QPDFObjectHandle dest = item.getKey("/Dest");
        if (!dest.isArray() || dest.getArrayNItems() < 1) return "-";
        const auto it = m_pages.find(dest.getArrayItem(0).getObjGen());
        return it == m_pages.end() ? "?" : std::to_string(it->second);
    }

    QPDF m_qpdf;
    std::map<QPDFObjGen, int> m_pages;
};

// A page spec with only its text set; every other field keeps its default.
PageSpec Text(const char* text) {
    PageSpec spec;
    spec.text = text;
    return spec;
}

// The describer is temporary, so each call parses the file afresh.
std::string Describe(const QString& path) { return OutlineDescriber(path).describe(); }

// The same description made from a PDFOutline tree, with page indexes from 1 in the given document.
std::string DescribeTree(const PDFOutline& node, const PDFDocument& document) {
    // Uses the same notation as OutlineDescriber, so a tree in memory and a written file can be
    // compared as plain strings.
    std::string text;
    for (int i = 0; i < node.numberOfChildren(); ++i) {
        const auto child = node.childAtIndex(i);
        if (!text.empty()) text += ' ';
        const PDFPage& page = child->destination().page();
        // A destination with no page gets -1, which prints as "-".
        const int index = page.isNull() ? -1 : page.index();
        // A number is shown only when the document has a page at that index whose own index
        // matches; otherwise the item prints "-".
        const bool ours = index >= 0 && document.pageAtIndex(index).index() == index;
        text += child->label().toStdString() + "(" + (ours ? std::to_string(index + 1) : "-") + ")";
        if (child->numberOfChildren() > 0)
            text += (child->isOpen() ? "+[" : "[") + DescribeTree(*child, document) + "]";
    }
    return text;
}

// Three pages with four top-level items: a chapter nested two levels deep, a plain chapter, a
// non-ASCII title and an item with no destination.
QByteArray BookPDF() {
    return BuildPDF({Text("One"), Text("Two"), Text("Three")}, [](QPDF& qpdf) {
        AddOutline(qpdf, {{"Chapter A", DestOnPage(0),
                           {{"Section A.1", DestOnPage(1), {{"Deep", DestOnPage(2), {}}}}}},
                          {"Chapter B", DestOnPage(2), {}},
                          {"Ünïcode Название", DestOnPage(1), {}},
                          {"No destination", {}, {}}});
    });
}

// One description must hold four times: for the tree as read, for a file written without touching
// the outline, for a file written after setOutlineRoot with that tree, and for that file read
// back.
TEST(PDFKitOutline, ReadAndWrittenBack) {
    Scratch scratch;
    auto document = Open(scratch, "book.pdf", BookPDF());
    ASSERT_NE(document, nullptr);
    const auto root = document->outlineRoot();
    ASSERT_NE(root, nullptr);
    // The fixture marks items with children open.
    const std::string expected = "Chapter A(1)+[Section A.1(2)+[Deep(3)]] Chapter B(3) Ünïcode Название(2) "
                                 "No destination(-)";
    EXPECT_EQ(DescribeTree(*root, *document), expected);
    // Children keep a pointer back to their parent, here the root object itself.
    EXPECT_EQ(root->childAtIndex(0)->destination().point(), QPointF(0, 792));
    EXPECT_EQ(root->childAtIndex(0)->parent(), root.get());

    // Written untouched, and written from the tree read.
    ASSERT_TRUE(document->writeToURL(scratch.url("kept.pdf")));
    EXPECT_EQ(Describe(scratch.path("kept.pdf")), expected);
    // Setting the tree that was read as the root makes the writer build the outline from
    // PDFOutline objects rather than keep the file's own.
    document->setOutlineRoot(root);
    ASSERT_TRUE(document->writeToURL(scratch.url("rewritten.pdf")));
    EXPECT_EQ(Describe(scratch.path("rewritten.pdf")), expected);
    EXPECT_EQ(Qpdf({"--check", scratch.path("rewritten.pdf")}), 0);
    // qpdf's JSON gives a second, independent reading. destpageposfrom1 counts pages from 1, so
    // Chapter B on the third page reads 3.
    const QJsonArray outlines = QpdfJson(scratch.path("rewritten.pdf"), "outlines").value("outlines").toArray();
    ASSERT_EQ(outlines.size(), 4);
    EXPECT_EQ(outlines[1].toObject().value("title").toString(), "Chapter B");
    EXPECT_EQ(outlines[1].toObject().value("destpageposfrom1").toInt(), 3);
    EXPECT_EQ(outlines[2].toObject().value("title").toString(), QStringLiteral("Ünïcode Название"));

    auto reread = PDFDocument::initWithURL(scratch.url("rewritten.pdf"));
    ASSERT_NE(reread, nullptr);
    ASSERT_NE(reread->outlineRoot(), nullptr);
    EXPECT_EQ(DescribeTree(*reread->outlineRoot(), *reread), expected);
}

// Items are inserted out of order and at odd positions. Only A is opened, so the expected text
// shows A as "+[" and A2 as "[".
TEST(PDFKitOutline, BuiltTreeWithOpenAndClosedItems) {
    Scratch scratch;
    auto document = Open(scratch, "in.pdf", NumberedPDF(4));
    ASSERT_NE(document, nullptr);
    const auto item = [&document](const char* label, int page) {
        auto outline = PDFOutline::init();
        outline->setLabel(QString::fromUtf8(label));
        outline->setDestination(PDFDestination(document->pageAtIndex(page), QPointF(10, 700)));
        return outline;
    };
    auto root = PDFOutline::init();
    auto a = item("A", 0), a1 = item("A1", 1), a2 = item("A2", 2), a21 = item("A21", 3), b = item("B", 3);
    a2->insertChild(a21, 0);
    a->insertChild(a2, 0);
    a->insertChild(a1, 0);  // before A2
    a->setIsOpen(true);     // A shows A1 and A2; A2 stays closed
    // root has no children yet, so index 5 clamps to 0. A, inserted at 0 afterwards, goes before
    // B.
    root->insertChild(b, 5);  // clamped to the end
    root->insertChild(a, 0);
    document->setOutlineRoot(root);
    ASSERT_TRUE(document->writeToURL(scratch.url("out.pdf")));
    EXPECT_EQ(Describe(scratch.path("out.pdf")), "A(1)+[A1(2) A2(3)[A21(4)]] B(4)");
    auto reread = PDFDocument::initWithURL(scratch.url("out.pdf"));
    ASSERT_NE(reread, nullptr);
    // The point given to PDFDestination survives a write and a reread.
    EXPECT_EQ(reread->outlineRoot()->childAtIndex(0)->destination().point(), QPointF(10, 700));

    // No outline, or an empty one, writes none.
    document->setOutlineRoot(PDFOutline::init());
    // An empty root and a null root both write no /Outlines entry.
    ASSERT_TRUE(document->writeToURL(scratch.url("empty.pdf")));
    EXPECT_EQ(Describe(scratch.path("empty.pdf")), "none");
    document->setOutlineRoot(nullptr);
    EXPECT_EQ(document->outlineRoot(), nullptr);
    ASSERT_TRUE(document->writeToURL(scratch.url("none.pdf")));
    EXPECT_EQ(Describe(scratch.path("none.pdf")), "none");
}

// Makes an outline destination that ignores the pages and parses text as a raw PDF value. Items
// can then carry a string, a name or a bare array, as a real file might.
std::function<QPDFObjectHandle(QPDF&, const std::vector<QPDFObjectHandle>&)> Value(const char* text) {
    return [text](QPDF&, const std::vector<QPDFObjectHandle>&) { return QPDFObjectHandle::parse(text); };
}

// Destinations given by name: strings in the /Names /Dests tree (here with an intermediate node), names in
// the older /Dests dictionary, GoTo actions, and values that are dictionaries holding /D.
QByteArray NamedPDF() {
    return BuildPDF({Text("One"), Text("Two"), Text("Three")}, [](QPDF& qpdf) {
        const std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
        // Builds a destination array from the text in rest, then puts the given page's reference
        // in its first slot.
        const auto dest = [&pages](int page, const char* rest) {
            QPDFObjectHandle array = QPDFObjectHandle::parse(std::string("[null ") + rest + "]");
            array.setArrayItem(0, pages[static_cast<size_t>(page)]);
            return array;
        };
        // A single leaf with /Limits from ch1 to ch3, reached through the /Kids of the tree root,
        // which is the intermediate node.
        QPDFObjectHandle leaf = QPDFObjectHandle::newDictionary();
        leaf.replaceKey("/Limits", QPDFObjectHandle::parse("[(ch1) (ch3)]"));
        QPDFObjectHandle names = QPDFObjectHandle::newArray();
        names.appendItem(QPDFObjectHandle::newString("ch1"));
        names.appendItem(dest(1, "/XYZ 0 500 null"));
        names.appendItem(QPDFObjectHandle::newString("ch3"));
        QPDFObjectHandle wrapped = QPDFObjectHandle::newDictionary();
        wrapped.replaceKey("/D", dest(0, "/Fit"));
        // ch3's value is an indirect dictionary holding /D, not a bare destination array.
        names.appendItem(qpdf.makeIndirectObject(wrapped));
        leaf.replaceKey("/Names", names);
        QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
        tree.replaceKey("/Kids", QPDFObjectHandle::newArray({qpdf.makeIndirectObject(leaf)}));
        QPDFObjectHandle nameDictionary = QPDFObjectHandle::newDictionary();
        nameDictionary.replaceKey("/Dests", tree);
        qpdf.getRoot().replaceKey("/Names", nameDictionary);
        // The older catalog /Dests dictionary is keyed by names. "old" is reached from a string
        // value, so a string lookup must also try this dictionary.
        QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
        dests.replaceKey("/ch2", dest(2, "/FitH 300"));
        dests.replaceKey("/old", dest(2, "/XYZ 50 null null"));
        qpdf.getRoot().replaceKey("/Dests", dests);

        // "Action" has no destination of its own; the loop below gives it a GoTo action naming
        // ch1. "Page number" uses page index 1 in place of a page reference.
        AddOutline(qpdf, {{"String", Value("(ch1)"), {}},
                          {"Name", Value("/ch2"), {}},
                          {"Wrapped", Value("(ch3)"), {}},
                          {"Action", {}, {}},
                          {"String in old dictionary", Value("(old)"), {}},
                          {"Missing", Value("(nowhere)"), {}},
                          {"Page number", Value("[1 /Fit]"), {}}});
        QPDFObjectHandle action = QPDFObjectHandle::parse("<< /S /GoTo /D (ch1) >>");
        // Walks the top-level items through /Next to find the Action item by its title.
        for (QPDFObjectHandle item = qpdf.getRoot().getKey("/Outlines").getKey("/First"); item.isDictionary();
             item = item.getKey("/Next")) {
            if (item.getKey("/Title").getUTF8Value() == "Action") item.replaceKey("/A", action);
        }
    });
}

// /XYZ 0 500 gives (0, 500), and /FitH 300 gives (0, 300). /Fit, and null coordinates, take the
// top of the page, 792, so /XYZ 50 null null gives (50, 792). A name found nowhere gives no page.
TEST(PDFKitOutline, NamedDestinationsAreResolved) {
    Scratch scratch;
    auto document = Open(scratch, "named.pdf", NamedPDF());
    ASSERT_NE(document, nullptr);
    const auto root = document->outlineRoot();
    ASSERT_NE(root, nullptr);
    struct Expected {
        const char* label;
        int page;  // from 0; -1 for none
        QPointF point;
    };
    const Expected expected[] = {
        {"String", 1, QPointF(0, 500)},  {"Name", 2, QPointF(0, 300)},
        {"Wrapped", 0, QPointF(0, 792)}, {"Action", 1, QPointF(0, 500)},
        {"String in old dictionary", 2, QPointF(50, 792)},
        {"Missing", -1, QPointF()},      {"Page number", 1, QPointF(0, 792)},
    };
    ASSERT_EQ(root->numberOfChildren(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < root->numberOfChildren(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.label);
        const auto item = root->childAtIndex(i);
        EXPECT_EQ(item->label(), e.label);
        // For Missing the destination's page is null and its index is -1. The point is checked
        // only when there is a page.
        EXPECT_EQ(item->destination().page().index(), e.page);
        if (e.page >= 0) {
            EXPECT_EQ(item->destination().point(), e.point);
        }
    }
    // Written out, every item points at its page directly.
    document->setOutlineRoot(root);
    ASSERT_TRUE(document->writeToURL(scratch.url("out.pdf")));
    EXPECT_EQ(Describe(scratch.path("out.pdf")),
              "String(2) Name(3) Wrapped(1) Action(2) String in old dictionary(3) Missing(-) Page number(2)");
}

// Pages from three documents go into one. Outline items name pages either in their source document
// or as copied into the merged one, and are matched to the merged pages when the file is written.
TEST(PDFKitOutline, OutlineOverPagesFromOtherDocuments) {
    Scratch scratch;
    PDFDocument merged;
    std::shared_ptr<PDFOutline> root = PDFOutline::init();
    {
        auto book = Open(scratch, "book.pdf", BookPDF());
        auto other = Open(scratch, "other.pdf", NumberedPDF(2));
        auto unused = Open(scratch, "unused.pdf", NumberedPDF(2));
        ASSERT_NE(book, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_NE(unused, nullptr);
        // other's two pages come first, then book's three.
        for (int i = 0; i < other->pageCount(); ++i) merged.insertPage(other->pageAtIndex(i), merged.pageCount());
        for (int i = 0; i < book->pageCount(); ++i) merged.insertPage(book->pageAtIndex(i), merged.pageCount());
        // A page inserted before the others moves every later page on.
        const PDFPage front = merged.insertPage(unused->pageAtIndex(0), 0);
        ASSERT_FALSE(front.isNull());

        // One item per file; destinations name the source pages. The book's own outline root becomes its
        // file's item, so that its bookmarks follow beneath it.
        auto otherItem = PDFOutline::init();
        otherItem->setLabel("other.pdf");
        otherItem->setDestination(PDFDestination(other->pageAtIndex(1), QPointF(0, 792)));
        // The book's outline root is reused as an item, so its chapters come along beneath it.
        const auto bookItem = book->outlineRoot();
        ASSERT_NE(bookItem, nullptr);
        bookItem->setLabel("book.pdf");
        bookItem->setDestination(PDFDestination(book->pageAtIndex(0), QPointF(0, 792)));
        // A destination given by the page as it stands in the merged document works as well.
        auto frontItem = PDFOutline::init();
        frontItem->setLabel("front");
        frontItem->setDestination(PDFDestination(front, QPointF(0, 792)));
        // A page that was never inserted gives no destination.
        auto lost = PDFOutline::init();
        lost->setLabel("lost");
        lost->setDestination(PDFDestination(unused->pageAtIndex(1), QPointF(0, 792)));
        for (const auto& item : {frontItem, otherItem, bookItem, lost}) root->insertChild(item, root->numberOfChildren());
        merged.setOutlineRoot(root);
    }
    // The source documents went out of scope with the block, yet the merged document still holds
    // six pages and writes destinations to them.
    ASSERT_EQ(merged.pageCount(), 6);
    ASSERT_TRUE(merged.writeToURL(scratch.url("merged.pdf")));
    EXPECT_EQ(Describe(scratch.path("merged.pdf")),
              "front(1) other.pdf(3) book.pdf(4)+[Chapter A(4)+[Section A.1(5)+[Deep(6)]] Chapter B(6) "
              "Ünïcode Название(5) No destination(-)] lost(-)");
    EXPECT_EQ(Qpdf({"--check", scratch.path("merged.pdf")}), 0);

    // Once the page is gone from the merged document, items on it lose their destination.
    ASSERT_TRUE(merged.removePageAtIndex(0));
    ASSERT_TRUE(merged.writeToURL(scratch.url("without_front.pdf")));
    EXPECT_EQ(Describe(scratch.path("without_front.pdf")),
              "front(-) other.pdf(2) book.pdf(3)+[Chapter A(3)+[Section A.1(4)+[Deep(5)]] Chapter B(5) "
              "Ünïcode Название(4) No destination(-)] lost(-)");
    EXPECT_EQ(Qpdf({"--check", scratch.path("without_front.pdf")}), 0);
}

// insertChild clamps indexes, moves an item and its subtree away from its old parent, and ignores
// inserts that would make a cycle. Releasing the last reference to root leaves b without a parent.
TEST(PDFKitOutline, TreeEditing) {
    auto root = PDFOutline::init();
    auto a = PDFOutline::init(), b = PDFOutline::init(), c = PDFOutline::init();
    a->setLabel("a");
    b->setLabel("b");
    c->setLabel("c");
    // root is empty, so -3 clamps to 0. b, inserted at 1, then follows a.
    root->insertChild(a, -3);  // clamped to 0
    root->insertChild(b, 1);
    a->insertChild(c, 0);
    EXPECT_EQ(root->numberOfChildren(), 2);
    // Moving an item takes it from its old parent, with its children.
    b->insertChild(a, 0);
    EXPECT_EQ(root->numberOfChildren(), 1);
    EXPECT_EQ(a->parent(), b.get());
    EXPECT_EQ(a->childAtIndex(0), c);
    // Cycles are refused.
    c->insertChild(b, 0);
    c->insertChild(c, 0);
    EXPECT_EQ(c->numberOfChildren(), 0);
    EXPECT_EQ(b->parent(), root.get());
    // An index past the end returns null.
    EXPECT_EQ(root->childAtIndex(5), nullptr);
    a->removeFromParent();
    EXPECT_EQ(b->numberOfChildren(), 0);
    EXPECT_EQ(a->parent(), nullptr);
    // Children outlive a parent that is released.
    root.reset();
    EXPECT_EQ(b->parent(), nullptr);
}

// In this file, second's /Next leads back to first, and the child's /First points back at first.
// Reading stops at each repeat, giving two top items and one child with nothing below it.
TEST(PDFKitOutline, HostileOutlinesAreCutOff) {
    Scratch scratch;
    auto document = Open(scratch, "loop.pdf", BuildPDF({PageSpec{}}, [](QPDF& qpdf) {
        AddOutline(qpdf, {{"first", DestOnPage(0), {{"child", DestOnPage(0), {}}}}, {"second", {}, {}}});
        QPDFObjectHandle first = qpdf.getRoot().getKey("/Outlines").getKey("/First");
        // second → first again, and the child's children are its parent.
        qpdf.getRoot().getKey("/Outlines").getKey("/Last").replaceKey("/Next", first);
        first.getKey("/First").replaceKey("/First", first);
    }));
    ASSERT_NE(document, nullptr);
    const auto root = document->outlineRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->numberOfChildren(), 2);
    EXPECT_EQ(root->childAtIndex(0)->numberOfChildren(), 1);
    EXPECT_EQ(root->childAtIndex(0)->childAtIndex(0)->numberOfChildren(), 0);
}

}  // namespace
