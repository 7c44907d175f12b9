// A PDF document redrawn page by page: each page becomes a form XObject placed upright on a new page the
// size of its visible area, so vectors and text stay as they are (nothing is rasterised).
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QRectF>
#include <exception>
#include <string>
#include <vector>

#include "PDFDocument.h"
#include "PDFPage.h"
#include "QNWUtil.h"

namespace {

QPDFObjectHandle NumberArray(const std::vector<double>& numbers) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (const double number : numbers) array.appendItem(QPDFObjectHandle::newReal(number, 4, true));
    return array;
}

// The matrix that takes the crop box (in the page's default user space) to [0 0 width height] of a page
// that shows it turned clockwise by rotation degrees, as a viewer would display it.
std::vector<double> UprightMatrix(const QRectF& crop, int rotation) {
    const double x0 = crop.left();
    const double y0 = crop.top();  // QRectF's top is the smaller y: the box's lower edge in PDF space
    const double w = crop.width();
    const double h = crop.height();
    switch (rotation) {
    case 90:
        return {0, -1, 1, 0, -y0, w + x0};
    case 180:
        return {-1, 0, 0, -1, w + x0, h + y0};
    case 270:
        return {0, 1, -1, 0, h + y0, -x0};
    default:
        return {1, 0, 0, 1, -x0, -y0};
    }
}

// Adds one page that shows the source page upright; false when the source page cannot be read.
bool AddRedrawnPage(QPDF& output, QPDFPageObjectHelper source, const PDFPage& page) {
    const QRectF crop = page.boundsForBox(kPDFDisplayBoxCropBox);
    if (crop.width() <= 0 || crop.height() <= 0) return false;
    const int rotation = page.rotation();
    const bool turned = rotation == 90 || rotation == 270;
    const double width = turned ? crop.height() : crop.width();
    const double height = turned ? crop.width() : crop.height();

    // The form's bounding box clips to the visible area; its matrix turns and moves that area into place.
    QPDFObjectHandle form = source.getFormXObjectForPage(false);
    QPDFObjectHandle formDictionary = form.getDict();
    formDictionary.replaceKey("/BBox", NumberArray({crop.left(), crop.top(), crop.right(), crop.bottom()}));
    formDictionary.replaceKey("/Matrix", NumberArray(UprightMatrix(crop, rotation)));
    QPDFObjectHandle copied = output.copyForeignObject(form);

    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    resources.getKey("/XObject").replaceKey("/Fx0", copied);
    QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
    dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    dictionary.replaceKey("/MediaBox", NumberArray({0, 0, width, height}));
    dictionary.replaceKey("/Resources", resources);
    dictionary.replaceKey("/Contents", QPDFObjectHandle::newStream(&output, "q /Fx0 Do Q\n"));
    QPDFPageDocumentHelper(output).addPage(QPDFPageObjectHelper(output.makeIndirectObject(dictionary)), false);
    return true;
}

}  // namespace

QByteArray CreateRedrawnPDFData(const PDFDocument& document) {
    const int pageCount = document.pageCount();
    if (pageCount <= 0) return QByteArray();
    // The document's current state (edits and unlocking included) as plain PDF bytes for a reader of our
    // own; the bytes must outlive both documents, whose streams are read only when writing.
    const QByteArray bytes = document.dataRepresentation();
    if (bytes.isEmpty()) return QByteArray();
    try {
        QPDF source;
        source.setSuppressWarnings(true);
        source.processMemoryFile("document", bytes.constData(), size_t(bytes.size()));
        const std::vector<QPDFPageObjectHelper> sourcePages = QPDFPageDocumentHelper(source).getAllPages();
        if (sourcePages.size() != size_t(pageCount)) return QByteArray();

        QPDF output;
        output.emptyPDF();
        output.setSuppressWarnings(true);
        int added = 0;
        for (int i = 0; i < pageCount; ++i) {
            try {
                if (AddRedrawnPage(output, sourcePages[size_t(i)], document.pageAtIndex(i))) ++added;
            } catch (const std::exception&) {
                // A page whose contents cannot be read is left out, like a page that cannot be had.
            }
        }
        if (added == 0) return QByteArray();

        QPDFWriter writer(output);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        if (!buffer || buffer->getSize() == 0) return QByteArray();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception&) {
        return QByteArray();
    }
}
