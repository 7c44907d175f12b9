/*
 * Converts between a document's outline dictionaries as qpdf holds them and PDFOutline trees.
 * OutlineReader walks each /First and /Next sibling chain depth-first and makes one PDFOutline per
 * item. It resolves each item's target (an explicit array, a GoTo action or a named destination)
 * to a position in the document's page list, and turns the view parameters into a corner in page
 * space. OutlineWriter does the reverse: it makes a new indirect dictionary per node, links
 * siblings with /Prev and /Next, and derives each /Count bottom-up from the open states. The
 * reader's visited set and item budget last for one whole read, so loops and oversized files stop.
 */
#include "PDFOutlineIO.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <cmath>
#include <map>
#include <set>

#include "Logging.h"
#include "PDFDocumentData.h"
#include "PDFOutline.h"

namespace {

// Real outlines are a few levels deep; these bounds only stop hostile files.
constexpr int kMaxOutlineDepth = 64;
// The budget is shared by the whole read, not counted per level, so a very wide tree and a very
// deep one are bounded alike; items beyond it are silently dropped.
constexpr int kMaxOutlineItems = 100000;
// Named destinations may point at dictionaries that name further destinations.
constexpr int kMaxDestinationHops = 8;

// Reads one numeric operand of a destination array. A missing entry, a null (which /XYZ uses for
// "leave unchanged"), a non-number or a non-finite value gives fallback: for [p /XYZ null 700 0],
// index 2 gives fallback and index 3 gives 700.
double NumberAt(QPDFObjectHandle array, int index, double fallback) {
    if (index >= array.getArrayNItems()) return fallback;
    QPDFObjectHandle item = array.getArrayItem(index);
    if (!item.isNumber()) return fallback;
    const double value = item.getNumericValue();
    return std::isfinite(value) ? value : fallback;
}

class OutlineReader {
public:
    explicit OutlineReader(PDFDocumentData& data) : m_data(data), m_qpdf(*data.qpdf), m_pages(data.pages()) {
        // Maps each page object's id to its position once, so pageIndexOf finds a referenced page
        // without scanning the page list.
        for (size_t i = 0; i < m_pages.size(); ++i) m_pageIndex.emplace(m_pages[i].getObjGen(), static_cast<int>(i));
    }

    void readChildren(QPDFObjectHandle node, PDFOutline& parent, int depth) {
        // Items at this depth and below are dropped with their subtrees; the parent item itself is
        // kept.
        if (depth >= kMaxOutlineDepth) return;
        QPDFObjectHandle item = node.getKey("/First");
        while (item.isDictionary() && m_budget > 0) {
            // An indirect item met before (a /Next loop, or an item reachable from two parents)
            // ends this sibling chain. Direct dictionaries are not tracked, as they cannot form a
            // loop.
            if (item.isIndirect() && !m_seen.insert(item.getObjGen()).second) break;
            --m_budget;
            auto entry = PDFOutline::init();
            QPDFObjectHandle title = item.getKey("/Title");
            if (title.isString()) entry->setLabel(QString::fromStdString(title.getUTF8Value()));
            QPDFObjectHandle count = item.getKey("/Count");
            // Only a positive /Count counts as open; a negative one (closed) or a missing one (no
            // children) gives closed.
            entry->setIsOpen(count.isInteger() && count.getIntValue() > 0);
            entry->setDestination(destinationOf(item));
            // Appending at the end keeps the file's sibling order. The item is inserted before its
            // own children are read, so it still appears if the budget runs out inside them.
            parent.insertChild(entry, parent.numberOfChildren());
            readChildren(item, *entry, depth + 1);
            item = item.getKey("/Next");
        }
    }

private:
    PDFDestination destinationOf(QPDFObjectHandle item) {
        try {
            // /Dest wins; the /A action is consulted only when /Dest is absent.
            QPDFObjectHandle target = item.getKey("/Dest");
            if (target.isNull()) {
                QPDFObjectHandle action = item.getKey("/A");
                if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
                    target = action.getKey("/D");
            }
            target = resolveNamed(target);
            // After resolution only an array counts, and only when its first element names a page
            // of this document; anything else gives a null destination.
            if (!target.isArray() || target.getArrayNItems() < 1) return {};
            const int pageIndex = pageIndexOf(target.getArrayItem(0));
            if (pageIndex < 0) return {};
            const PDFPage page = m_data.pageHandle(m_pages[static_cast<size_t>(pageIndex)].getObjGen());
            // Example: [page /FitH 500] on a crop box from (0,0) to (612,792) gives the corner (0,
            // 500).
            return PDFDestination(page, viewCorner(target, page.boundsForBox(kPDFDisplayBoxCropBox)));
        } catch (const std::exception& error) {
            // A bookmark whose target cannot be read keeps its title and leads nowhere.
            qCDebug(lcPdf) << "bookmark destination unreadable:" << error.what();
            return {};
        }
    }

    // Names belong in the catalog's /Dests dictionary and strings in the /Names /Dests tree, but writers mix
    // them up, so each is looked up in the other place too. Either may give a dictionary whose /D is the
    // destination.
    QPDFObjectHandle resolveNamed(QPDFObjectHandle target) {
        // Each hop moves one step (name or string to its entry, dictionary to its /D). The bound
        // ends a name that resolves to itself or an endless chain. Whatever is left after the last
        // hop is returned and then rejected unless it is an array.
        for (int hop = 0; hop < kMaxDestinationHops; ++hop) {
            if (target.isName()) {
                const std::string name = target.getName();
                QPDFObjectHandle found = lookUpInDictionary(name);
                // The name tree is keyed by strings without the leading slash, so /Chap1 is looked
                // up there as "Chap1".
                if (found.isNull()) found = lookUpInNameTree(name.substr(1));
                target = found;
            } else if (target.isString()) {
                const std::string name = target.getUTF8Value();
                // Tried first with the raw bytes and then with the UTF-8 decoding only when that
                // differs, as it does for a UTF-16 string; finally it is tried as a dictionary key
                // with a slash added.
                QPDFObjectHandle found = lookUpInNameTree(target.getStringValue());
                if (found.isNull() && name != target.getStringValue()) found = lookUpInNameTree(name);
                if (found.isNull()) found = lookUpInDictionary("/" + name);
                target = found;
            } else if (target.isDictionary()) {
                // The /D value is the next hop and may itself be a name, a string or an array.
                target = target.getKey("/D");
            } else {
                // An array, or any other value, ends the loop unchanged.
                break;
            }
        }
        return target;
    }

    QPDFObjectHandle lookUpInDictionary(const std::string& name) {
        QPDFObjectHandle dests = m_qpdf.getRoot().getKey("/Dests");
        return dests.isDictionary() ? dests.getKey(name) : QPDFObjectHandle::newNull();
    }

    QPDFObjectHandle lookUpInNameTree(const std::string& name) {
        QPDFObjectHandle names = m_qpdf.getRoot().getKey("/Names");
        QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
        QPDFObjectHandle found = QPDFObjectHandle::newNull();
        if (!tree.isDictionary()) return found;
        QPDFNameTreeObjectHelper helper(tree, m_qpdf, false);
        if (!helper.findObject(name, found)) return QPDFObjectHandle::newNull();
        return found;
    }

    // A page reference, or (in files written for remote use) a page number from 0.
    int pageIndexOf(QPDFObjectHandle reference) const {
        if (reference.isIndirect()) {
            const auto it = m_pageIndex.find(reference.getObjGen());
            // A reference to an object that is not a page of this document gives -1.
            return it == m_pageIndex.end() ? -1 : it->second;
        }
        if (reference.isInteger()) {
            const long long index = reference.getIntValue();
            // In a 10-page document, 3 gives index 3, while -1 or 10 gives -1.
            return index >= 0 && index < static_cast<long long>(m_pages.size()) ? static_cast<int>(index) : -1;
        }
        return -1;
    }

    // The upper-left corner of the view that a destination asks for, in page space; coordinates it leaves
    // open are the crop box's.
    static QPointF viewCorner(QPDFObjectHandle target, const QRectF& crop) {
        const std::string kind =
            target.getArrayNItems() > 1 && target.getArrayItem(1).isName() ? target.getArrayItem(1).getName() : "/XYZ";
        const double left = crop.left();
        const double top = crop.bottom();  // page space is y-up: the top edge is the larger y
        if (kind == "/XYZ") return {NumberAt(target, 2, left), NumberAt(target, 3, top)};
        if (kind == "/FitH" || kind == "/FitBH") return {left, NumberAt(target, 2, top)};
        if (kind == "/FitV" || kind == "/FitBV") return {NumberAt(target, 2, left), top};
        // /FitR is [page /FitR left bottom right top]; its left (index 2) and its top (index 5)
        // form the corner.
        if (kind == "/FitR") return {NumberAt(target, 2, left), NumberAt(target, 5, top)};
        // /Fit, /FitB and unknown kinds show the page from its top-left corner.
        return {left, top};
    }

    PDFDocumentData& m_data;
    QPDF& m_qpdf;
    std::vector<QPDFObjectHandle> m_pages;
    std::map<QPDFObjGen, int> m_pageIndex;
    std::set<QPDFObjGen> m_seen;
    int m_budget = kMaxOutlineItems;
};

class OutlineWriter {
public:
    explicit OutlineWriter(PDFDocumentData& data) : m_data(data), m_qpdf(*data.qpdf) {}

    // Writes node's children beneath parent and answers how many of them are visible when node is open.
    int writeChildren(const PDFOutline& node, QPDFObjectHandle parent, int depth) {
        // Returning 0 here gives the node no /Count, and its children are not written.
        if (depth >= kMaxOutlineDepth) return 0;
        QPDFObjectHandle first, previous;
        int visible = 0;
        for (int i = 0; i < node.numberOfChildren(); ++i) {
            const std::shared_ptr<PDFOutline> child = node.childAtIndex(i);
            // Every written item is a new indirect object; dictionaries of an earlier outline are
            // not reused.
            QPDFObjectHandle item = m_qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(child->label().toStdString()));
            item.replaceKey("/Parent", parent);
            writeDestination(*child, item);
            if (previous.isInitialized()) {
                previous.replaceKey("/Next", item);
                item.replaceKey("/Prev", previous);
            } else {
                first = item;
            }
            previous = item;
            const int below = writeChildren(*child, item, depth + 1);
            // /Count appears only when the child has written children. Example: a child with two
            // kids, one of them open with three kids, has below = 2 + 3 = 5, written as /Count 5
            // when open or -5 when closed.
            if (below > 0) item.replaceKey("/Count", QPDFObjectHandle::newInteger(child->isOpen() ? below : -below));
            // A closed child adds only itself to what its parent shows.
            visible += 1 + (child->isOpen() ? below : 0);
        }
        if (first.isInitialized()) {
            // /First and /Last are set only when at least one child was written.
            parent.replaceKey("/First", first);
            parent.replaceKey("/Last", previous);
        }
        return visible;
    }

private:
    void writeDestination(const PDFOutline& entry, QPDFObjectHandle item) {
        const PDFDestination& destination = entry.destination();
        if (destination.isNull()) return;
        // Maps the handle onto the page object in this document. Object number 0 means the page is
        // not in it, and the item keeps its title but gets no /Dest.
        const QPDFObjGen page = m_data.pageFor(destination.page());
        if (page.getObj() == 0) return;
        const QPointF point = destination.point();
        // Non-finite coordinates are written as 0 so the array stays valid.
        const double x = std::isfinite(point.x()) ? point.x() : 0;
        const double y = std::isfinite(point.y()) ? point.y() : 0;
        QPDFObjectHandle array = QPDFObjectHandle::newArray();
        array.appendItem(m_qpdf.getObject(page));
        array.appendItem(QPDFObjectHandle::newName("/XYZ"));
        array.appendItem(QPDFObjectHandle::newReal(x, 2));
        array.appendItem(QPDFObjectHandle::newReal(y, 2));
        // A null zoom asks viewers to keep their current zoom.
        array.appendItem(QPDFObjectHandle::newNull());
        item.replaceKey("/Dest", array);
    }

    PDFDocumentData& m_data;
    QPDF& m_qpdf;
};

}  // namespace

std::shared_ptr<PDFOutline> ReadOutline(PDFDocumentData& data) {
    if (!data.qpdf) return nullptr;
    try {
        QPDFObjectHandle outlines = data.qpdf->getRoot().getKey("/Outlines");
        if (!outlines.isDictionary()) return nullptr;
        auto root = PDFOutline::init();
        // The root is invisible; marking it open matches the top level always being shown.
        root->setIsOpen(true);
        OutlineReader(data).readChildren(outlines, *root, 0);
        // An /Outlines dictionary whose chains yield no items is reported like a file without
        // bookmarks.
        if (root->numberOfChildren() == 0) return nullptr;
        return root;
    } catch (const std::exception& error) {
        // The document's own bookmarks are dropped; its pages are still usable.
        qCDebug(lcPdf) << "outline unreadable:" << error.what();
        return nullptr;
    }
}

void InstallOutline(PDFDocumentData& data) {
    QPDF& qpdf = *data.qpdf;
    QPDFObjectHandle catalog = qpdf.getRoot();
    const std::shared_ptr<PDFOutline>& tree = data.outline;
    // An absent or childless tree removes the outline, and removes /PageMode only when it asked
    // viewers to show the outline; other page modes stay.
    if (!tree || tree->numberOfChildren() == 0) {
        catalog.removeKey("/Outlines");
        if (catalog.getKey("/PageMode").isNameAndEquals("/UseOutlines")) catalog.removeKey("/PageMode");
        return;
    }
    QPDFObjectHandle outlines = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    const int visible = OutlineWriter(data).writeChildren(*tree, outlines, 0);
    // The top-level /Count is the number of items visible when all open states are applied, as
    // summed by writeChildren.
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(visible));
    catalog.replaceKey("/Outlines", outlines);
    catalog.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}
