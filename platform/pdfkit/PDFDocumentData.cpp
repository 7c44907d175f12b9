/*
 * Builds and looks up the state shared by a document and its pages. Every lookup goes through
 * pages(), which answers an empty list when there is no qpdf instance or the page tree cannot be
 * read, so callers find no page rather than an exception. pageFor turns a handle from another
 * document into one of its copies here, through copies.
 */
#include "PDFDocumentData.h"

#include "PDFFailure.h"

std::shared_ptr<PDFDocumentData> PDFDocumentData::makeEmpty() {
    auto data = std::make_shared<PDFDocumentData>();
    try {
        auto qpdf = std::make_shared<QPDF>();
        qpdf->setSuppressWarnings(true);
        qpdf->emptyPDF();
        data->qpdf = std::move(qpdf);
    } catch (const std::exception& error) {
        // Without a qpdf instance the document behaves as one that cannot take pages.
        FailFromPDFException(error);
        data->qpdf.reset();
    }
    // isNew makes each write add a CreationDate; edited is set because there is no file behind
    // this qpdf copy.
    data->isNew = true;
    data->edited = true;
    return data;
}

const std::vector<QPDFObjectHandle>& PDFDocumentData::pages() const {
    // Static, so the reference returned stays valid after the call.
    static const std::vector<QPDFObjectHandle> none;
    if (!qpdf) return none;
    try {
        // qpdf keeps this list and updates it as pages are added and removed.
        return qpdf->getAllPages();
    } catch (const std::exception& error) {
        FailFromPDFException(error);
        return none;
    }
}

int PDFDocumentData::indexOf(const QPDFObjGen& page) const {
    // Object number 0 names no object (a default QPDFObjGen is 0, 0), so it is rejected before
    // scanning.
    if (!qpdf || page.getObj() == 0) return -1;
    const std::vector<QPDFObjectHandle>& all = pages();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].getObjGen() == page) return static_cast<int>(i);
    }
    return -1;
}

QPDFObjectHandle PDFDocumentData::pageObject(const QPDFObjGen& page) const {
    if (!qpdf || page.getObj() == 0) return QPDFObjectHandle::newNull();
    try {
        QPDFObjectHandle object = qpdf->getObject(page);
        // Anything other than a dictionary, such as a removed object that now reads as null,
        // answers a null handle.
        if (object.isDictionary()) return object;
    } catch (const std::exception& error) {
        FailFromPDFException(error);
    }
    return QPDFObjectHandle::newNull();
}

PDFPage PDFDocumentData::pageHandle(const QPDFObjGen& page) {
    return PDFPage(shared_from_this(), page.getObj(), page.getGen());
}

const PDFDocumentData* PDFDocumentData::dataOf(const PDFPage& page) { return page.m_doc.get(); }

QPDFObjGen PDFDocumentData::objectOf(const PDFPage& page) { return QPDFObjGen(page.m_objectId, page.m_generation); }

QPDFObjGen PDFDocumentData::pageFor(const PDFPage& page) const {
    if (page.isNull()) return {};
    const QPDFObjGen object = objectOf(page);
    // A page of this document that has since been removed answers empty.
    if (dataOf(page) == this) return indexOf(object) >= 0 ? object : QPDFObjGen();
    const auto it = copies.find(std::make_pair(dataOf(page), object));
    if (it == copies.end()) return {};
    // Copies are oldest first: a page inserted twice whose first copy was removed answers the
    // second copy.
    for (const QPDFObjGen& copy : it->second) {
        if (indexOf(copy) >= 0) return copy;
    }
    return {};
}

void PDFDocumentData::markEdited() {
    edited = true;
    // The poppler views are made again from the changed qpdf copy when next asked for.
    dropViews();
}
