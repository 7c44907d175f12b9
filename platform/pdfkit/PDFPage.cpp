/*
 * Implements the page handle's box, rotation and index operations on the qpdf page object that the
 * shared document data finds by object number and generation. Each call looks the page up afresh,
 * so a handle whose page has left the document answers empty, 0 or false. Edits replace a key in
 * the page dictionary and then mark the document edited. qpdf exceptions are caught and recorded
 * as the thread's failure, never passed on to the caller.
 */
#include "PDFPage.h"

#include <cmath>

#include "PDFDocumentData.h"
#include "PDFFailure.h"
#include "PDFPageBoxes.h"

PDFPage::PDFPage() = default;
PDFPage::~PDFPage() = default;
PDFPage::PDFPage(const PDFPage&) = default;
PDFPage& PDFPage::operator=(const PDFPage&) = default;

PDFPage::PDFPage(std::shared_ptr<PDFDocumentData> doc, int objectId, int generation)
    : m_doc(std::move(doc)), m_objectId(objectId), m_generation(generation) {}

QRectF PDFPage::boundsForBox(PDFDisplayBox box) const {
    if (!m_doc) return {};
    try {
        QPDFObjectHandle page = m_doc->pageObject(QPDFObjGen(m_objectId, m_generation));
        if (page.isNull()) return {};
        return box == kPDFDisplayBoxCropBox ? PageCropBox(page) : PageMediaBox(page);
    } catch (const std::exception& error) {
        FailFromPDFException(error);
        return {};
    }
}

void PDFPage::setBounds(const QRectF& bounds, PDFDisplayBox box) {
    if (!m_doc) return;
    // Normalising first accepts a rectangle with negative width or height; NaN, infinite or
    // zero-area boxes are refused without touching the page.
    const QRectF normal = bounds.normalized();
    if (!std::isfinite(normal.x()) || !std::isfinite(normal.y()) || !std::isfinite(normal.width()) ||
        !std::isfinite(normal.height()) || normal.isEmpty())
        return;
    if (box != kPDFDisplayBoxMediaBox && box != kPDFDisplayBoxCropBox) return;
    try {
        QPDFObjectHandle page = m_doc->pageObject(QPDFObjGen(m_objectId, m_generation));
        if (page.isNull()) return;
        // Qt's left and top are the smaller coordinates after normalising, so this passes the
        // lower-left then the upper-right corner in PDF space.
        const QPDFObjectHandle::Rectangle rect(normal.left(), normal.top(), normal.right(), normal.bottom());
        page.replaceKey(box == kPDFDisplayBoxCropBox ? "/CropBox" : "/MediaBox",
                        QPDFObjectHandle::newFromRectangle(rect));
        m_doc->markEdited();
    } catch (const std::exception& error) {
        FailFromPDFException(error);
    }
}

int PDFPage::rotation() const {
    if (!m_doc) return 0;
    try {
        QPDFObjectHandle page = m_doc->pageObject(QPDFObjGen(m_objectId, m_generation));
        if (page.isNull()) return 0;
        return PageRotation(page);
    } catch (const std::exception& error) {
        FailFromPDFException(error);
        return 0;
    }
}

bool PDFPage::setRotation(int degrees) {
    if (!m_doc || degrees % 90 != 0) return false;
    try {
        QPDFObjectHandle page = m_doc->pageObject(QPDFObjGen(m_objectId, m_generation));
        if (page.isNull()) return false;
        // Stored in 0..359: -90 gives ((-90 % 360) + 360) % 360 = 270, and 450 gives 90.
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(((degrees % 360) + 360) % 360));
        m_doc->markEdited();
        return true;
    } catch (const std::exception& error) {
        return FailFromPDFException(error);
    }
}

int PDFPage::index() const {
    if (!m_doc) return -1;
    return m_doc->indexOf(QPDFObjGen(m_objectId, m_generation));
}
