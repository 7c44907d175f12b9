#pragma once
// One way for the tests to make PDF files: a small builder over qpdf's object API. Pages take their content
// streams, boxes, rotation and resources; images, forms and other streams keep their data and filters exactly
// as given (the writer neither decodes nor compresses them), so a test states the bytes a reader will meet.
// Structures the builder does not cover are made on pdf() with qpdf's own calls.
// The cross-reference table, offsets and /Length are qpdf's. A test that needs a broken file writes the
// builder's bytes and damages them itself, in the open.
//
// Not thread-safe: one builder per thread. Objects answered belong to the builder's document.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One page. Resource names carry their slash ("/F1", "/Im1").
struct TestPDFPage {
    std::string content;
    QRectF media = QRectF(0, 0, 612, 792);
    std::optional<QRectF> crop;
    std::optional<long long> rotate;  // the page's own /Rotate
    std::map<std::string, QPDFObjectHandle> fonts;
    std::map<std::string, QPDFObjectHandle> xobjects;
    std::map<std::string, QPDFObjectHandle> colorSpaces;
};

class TestPDFBuilder {
public:
    TestPDFBuilder();
    TestPDFBuilder(const TestPDFBuilder&) = delete;
    TestPDFBuilder& operator=(const TestPDFBuilder&) = delete;

    // The document, for what the builder does not cover (outlines, name trees, page tree keys).
    QPDF& pdf() { return m_pdf; }

    // A standard Type 1 font ("Helvetica", "Times-Italic"), one indirect object per name.
    QPDFObjectHandle font(const std::string& baseFont);
    // An indirect stream holding data as given under a dictionary in PDF syntax ("<< /Filter /DCTDecode >>").
    QPDFObjectHandle stream(const std::string& dictionary, const std::string& data);
    // An image XObject: dictionary holds its own entries (/Width, /Height, /BitsPerComponent, /ColorSpace,
    // /Filter, /Decode, /SMask, /Mask ...); /Type and /Subtype are added.
    QPDFObjectHandle image(const std::string& dictionary, const std::string& data);
    // A form XObject drawing content within bbox, with its own resources when given.
    QPDFObjectHandle form(const std::string& content, const QRectF& bbox,
                          QPDFObjectHandle resources = QPDFObjectHandle());
    // Forms nested depth deep, each naming the one below ten times (/X0 to /X9) and drawing all ten
    // (drawsAll: 10^depth drawings of leaf from a file of a few KB) or only the first (10^depth names to walk,
    // one drawing). The bottom form holds leaf with leafResources; every form's box is bbox.
    QPDFObjectHandle nestedForms(int depth, const std::string& leaf, QPDFObjectHandle leafResources,
                                 const QRectF& bbox, bool drawsAll);

    // Appends a page and answers its (indirect) page object.
    QPDFObjectHandle addPage(const TestPDFPage& page);
    // Appends a page showing text in Helvetica 24 at (72, 700) on a letter page (no text: an empty page).
    QPDFObjectHandle addTextPage(const std::string& text);
    // A text field on page with its value shown in Helvetica 12 in its appearance; the form's /Fields lists it.
    QPDFObjectHandle addTextField(QPDFObjectHandle page, const std::string& name, const std::string& value,
                                  const QRectF& rect);

    // The lowest version the header declares ("1.6"); qpdf raises it further when the document needs it.
    void setMinimumVersion(const std::string& version) { m_minimumVersion = version; }

    // The document as written by qpdf, streams as given.
    QByteArray bytes();
    // Writes bytes() to path; false when the file could not be written.
    bool write(const QString& path);

private:
    QPDF m_pdf;
    std::map<std::string, QPDFObjectHandle> m_fonts;
    std::string m_minimumVersion;
};

// One outline item and the items beneath it (shown open).
struct TestPDFOutlineItem {
    QString title;
    // Its destination, built from the document's pages (none when empty): an explicit destination array or
    // the name of a named destination.
    std::function<QPDFObjectHandle(QPDF&, const std::vector<QPDFObjectHandle>& pages)> dest;
    std::vector<TestPDFOutlineItem> kids;
    bool goToAction = false;  // the destination reached through a GoTo action (/A) instead of /Dest
};
// Installs an outline in a document that has its pages.
void AddOutline(QPDF& pdf, const std::vector<TestPDFOutlineItem>& items);
// A destination [page /XYZ 0 792 null] on the page at index.
std::function<QPDFObjectHandle(QPDF&, const std::vector<QPDFObjectHandle>&)> DestOnPage(int index);

// A PDF with the given number of letter pages, page n showing "Page n" in Helvetica, and the title in its
// document information.
QByteArray MakeSimplePDF(int pages, const QString& title = QString());

}  // namespace testsupport
