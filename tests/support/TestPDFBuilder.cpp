/*
 * Builds test PDFs in memory with qpdf. A builder starts from an empty document and makes fonts
 * (cached by name), streams, images and forms as objects of that document, then appends pages and
 * text fields that refer to them; bytes() writes the whole document with streams left exactly as
 * given. Outlines are added separately, once the pages exist, as a linked tree of item
 * dictionaries whose /Count entries sum the visible items beneath. MakeSimplePDF puts these
 * together into numbered text pages with a document information dictionary.
 */
#include "TestPDFBuilder.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "TestSupport.h"

namespace testsupport {

namespace {

// A rectangle as a PDF array [x0 y0 x1 y1].
QPDFObjectHandle PDFRect(const QRectF& rect) {
    // Qt's left, top, right and bottom become x0 y0 x1 y1, so QRectF(72, 700, 200, 20) gives [72
    // 700 272 720]; top is the smaller PDF y.
    return QPDFObjectHandle::newFromRectangle(
        QPDFObjectHandle::Rectangle(rect.left(), rect.top(), rect.right(), rect.bottom()));
}

// Adds the items beneath parent, every item with children open; answers how many items are visible below it.
long long AddOutlineItems(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages, QPDFObjectHandle parent,
                          const std::vector<TestPDFOutlineItem>& items) {
    // An uninitialized handle marks the first sibling, which the parent names as /First instead of
    // linking it through /Prev.
    QPDFObjectHandle previous;
    long long visible = 0;
    for (const TestPDFOutlineItem& spec : items) {
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(spec.title.toStdString()));
        item.replaceKey("/Parent", parent);
        // The destination function is called once per item, and its result goes either into a GoTo
        // action or directly into /Dest; with no function the item has no destination.
        if (spec.dest && spec.goToAction) {
            item.replaceKey("/A", QPDFObjectHandle::newDictionary(
                                      {{"/S", QPDFObjectHandle::newName("/GoTo")}, {"/D", spec.dest(pdf, pages)}}));
        } else if (spec.dest) {
            item.replaceKey("/Dest", spec.dest(pdf, pages));
        }
        if (previous.isInitialized()) {
            previous.replaceKey("/Next", item);
            item.replaceKey("/Prev", previous);
        } else {
            parent.replaceKey("/First", item);
        }
        // Rewritten on every pass, so after the loop /Last names the final sibling.
        parent.replaceKey("/Last", item);
        previous = item;
        ++visible;
        // Items with children get a positive /Count, meaning open, and their visible children add
        // to the parent's total: two top items, the first with three children, give /Count 3 on
        // that item and 5 for the whole outline.
        if (!spec.kids.empty()) {
            const long long below = AddOutlineItems(pdf, pages, item, spec.kids);
            item.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
            visible += below;
        }
    }
    return visible;
}

}  // namespace

// The page list is read once here, so every page a destination refers to must already be added.
void AddOutline(QPDF& pdf, const std::vector<TestPDFOutlineItem>& items) {
    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    const long long visible = AddOutlineItems(pdf, pdf.getAllPages(), outlines, items);
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(visible));
    pdf.getRoot().replaceKey("/Outlines", outlines);
}

std::function<QPDFObjectHandle(QPDF&, const std::vector<QPDFObjectHandle>&)> DestOnPage(int index) {
    return [index](QPDF&, const std::vector<QPDFObjectHandle>& pages) {
        // The page slot is parsed as null and then replaced with the page object; 0 792 is the
        // top-left corner of a letter page, and the null zoom keeps the reader's zoom.
        QPDFObjectHandle dest = QPDFObjectHandle::parse("[null /XYZ 0 792 null]");
        // vector::at throws std::out_of_range when index is beyond the pages, when the outline is
        // built rather than when this function is made.
        dest.setArrayItem(0, pages.at(static_cast<size_t>(index)));
        return dest;
    };
}


TestPDFBuilder::TestPDFBuilder() { m_pdf.emptyPDF(); }

// The cache means every call with the same name, including those from addTextPage and
// addTextField, answers one shared font object.
QPDFObjectHandle TestPDFBuilder::font(const std::string& baseFont) {
    auto found = m_fonts.find(baseFont);
    if (found != m_fonts.end()) return found->second;
    QPDFObjectHandle font = m_pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " >>"));
    m_fonts.emplace(baseFont, font);
    return font;
}

QPDFObjectHandle TestPDFBuilder::stream(const std::string& dictionary, const std::string& data) {
    QPDFObjectHandle stream = m_pdf.newStream(data);
    // The parsed dictionary replaces the stream's whole dictionary; it is parsed in the document
    // so that it may refer to the document's objects.
    if (!dictionary.empty()) stream.replaceDict(QPDFObjectHandle::parse(&m_pdf, dictionary));
    return stream;
}

QPDFObjectHandle TestPDFBuilder::image(const std::string& dictionary, const std::string& data) {
    QPDFObjectHandle image = stream(dictionary, data);
    // Set after the caller's dictionary, so these two entries override any /Type or /Subtype it
    // held.
    image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    return image;
}

QPDFObjectHandle TestPDFBuilder::form(const std::string& content, const QRectF& bbox, QPDFObjectHandle resources) {
    QPDFObjectHandle form = stream("<< /Type /XObject /Subtype /Form >>", content);
    form.getDict().replaceKey("/BBox", PDFRect(bbox));
    // The default argument is an uninitialized handle, so a form given no resources has no
    // /Resources key at all.
    if (resources.isInitialized() && !resources.isNull()) form.getDict().replaceKey("/Resources", resources);
    return form;
}

// Every level is one new form whose ten names point to the same form below, so the object count
// grows by one per level while the drawing count multiplies: depth 2 with drawsAll draws the leaf
// 100 times, and without it the content of each level is only "/X0 Do".
QPDFObjectHandle TestPDFBuilder::nestedForms(int depth, const std::string& leaf, QPDFObjectHandle leafResources,
                                             const QRectF& bbox, bool drawsAll) {
    QPDFObjectHandle current = form(leaf, bbox, leafResources);
    for (int level = 0; level < depth; ++level) {
        QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
        std::string content;
        for (int i = 0; i < 10; ++i) {
            const std::string name = "/X" + std::to_string(i);
            names.replaceKey(name, current);
            if (drawsAll || i == 0) content += name + " Do\n";
        }
        current = form(content, bbox, QPDFObjectHandle::newDictionary({{"/XObject", names}}));
    }
    return current;
}

// /Resources is always written, empty when the page lists no fonts, XObjects or color spaces.
QPDFObjectHandle TestPDFBuilder::addPage(const TestPDFPage& spec) {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", PDFRect(spec.media));
    if (spec.crop) page.replaceKey("/CropBox", PDFRect(*spec.crop));
    if (spec.rotate) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(*spec.rotate));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    if (!spec.fonts.empty()) resources.replaceKey("/Font", QPDFObjectHandle::newDictionary(spec.fonts));
    if (!spec.xobjects.empty()) resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary(spec.xobjects));
    if (!spec.colorSpaces.empty()) resources.replaceKey("/ColorSpace", QPDFObjectHandle::newDictionary(spec.colorSpaces));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", m_pdf.newStream(spec.content));
    // The page becomes indirect before it enters the page tree; false appends it after the
    // existing pages.
    page = m_pdf.makeIndirectObject(page);
    QPDFPageDocumentHelper(m_pdf).addPage(QPDFPageObjectHelper(page), false);
    return page;
}

QPDFObjectHandle TestPDFBuilder::addTextPage(const std::string& text) {
    TestPDFPage page;
    // An empty text leaves the content stream empty, but /F1 is still listed in the page's
    // resources.
    if (!text.empty()) page.content = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
    page.fonts = {{"/F1", font("Helvetica")}};
    return addPage(page);
}

QPDFObjectHandle TestPDFBuilder::addTextField(QPDFObjectHandle page, const std::string& name,
                                              const std::string& value, const QRectF& rect) {
    QPDFObjectHandle helvetica = font("Helvetica");
    // The appearance box starts at the origin with the field's size, so its text sits 2 and 6
    // units in from the field's lower-left corner.
    QPDFObjectHandle appearance = form("/Tx BMC BT /Helv 12 Tf 0 g 2 6 Td (" + value + ") Tj ET EMC",
                                       QRectF(0, 0, rect.width(), rect.height()),
                                       QPDFObjectHandle::newDictionary(
                                           {{"/Font", QPDFObjectHandle::newDictionary({{"/Helv", helvetica}})}}));
    // One dictionary serves as both widget annotation and field; /F 4 is the print flag.
    QPDFObjectHandle field = m_pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /DA (/Helv 12 Tf 0 g) >>"));
    field.replaceKey("/Rect", PDFRect(rect));
    field.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name));
    field.replaceKey("/V", QPDFObjectHandle::newUnicodeString(value));
    field.replaceKey("/P", page);
    field.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", appearance}}));
    if (!page.hasKey("/Annots")) page.replaceKey("/Annots", QPDFObjectHandle::newArray());
    page.getKey("/Annots").appendItem(field);

    QPDFObjectHandle root = m_pdf.getRoot();
    // The form dictionary is made by the first field only, with default resources naming the same
    // Helvetica object; later fields are just appended to its /Fields.
    if (!root.hasKey("/AcroForm")) {
        QPDFObjectHandle acroForm = m_pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) >>"));
        acroForm.replaceKey("/Fields", QPDFObjectHandle::newArray());
        acroForm.replaceKey("/DR", QPDFObjectHandle::newDictionary(
                                       {{"/Font", QPDFObjectHandle::newDictionary({{"/Helv", helvetica}})}}));
        root.replaceKey("/AcroForm", acroForm);
    }
    root.getKey("/AcroForm").getKey("/Fields").appendItem(field);
    return field;
}

QByteArray TestPDFBuilder::bytes() {
    QPDFWriter writer(m_pdf);
    writer.setOutputMemory();
    // No compression and no decoding keep each stream's data and filters as the test gave them.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    if (!m_minimumVersion.empty()) writer.setMinimumPDFVersion(m_minimumVersion);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    // The bytes are copied out of qpdf's buffer, whose owner goes away with the writer.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

bool TestPDFBuilder::write(const QString& path) { return WriteFile(path, bytes()); }

QByteArray MakeSimplePDF(int pages, const QString& title) {
    TestPDFBuilder builder;
    // Pages are numbered from 1; a count of zero or less gives a document with no pages.
    for (int n = 1; n <= pages; ++n) builder.addTextPage("Page " + std::to_string(n));
    QPDFObjectHandle info = builder.pdf().makeIndirectObject(QPDFObjectHandle::newDictionary(
        {{"/Title", QPDFObjectHandle::newUnicodeString(title.toStdString())},
         {"/Producer", QPDFObjectHandle::newString("tests")}}));
    // The information dictionary is attached to the trailer; an empty title is written as an empty
    // /Title string.
    builder.pdf().getTrailer().replaceKey("/Info", info);
    return builder.bytes();
}

}  // namespace testsupport
