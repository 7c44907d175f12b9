#pragma once
// The state shared by a PDFDocument and the PDFPage handles taken from it (private to platform/pdfkit).
//
// qpdf holds the structure; poppler views of the same bytes are made on demand for text and rendering and
// dropped whenever qpdf's copy changes. Every member function catches what the libraries throw.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PDFPage.h"

class PDFOutline;
struct PDFWriteOptions;

namespace Poppler {
class Document;
}
class PopplerTextDocument;

struct PDFDocumentData : std::enable_shared_from_this<PDFDocumentData> {
    PDFDocumentData();
    ~PDFDocumentData();
    PDFDocumentData(const PDFDocumentData&) = delete;
    PDFDocumentData& operator=(const PDFDocumentData&) = delete;

    // A new document with no pages.
    static std::shared_ptr<PDFDocumentData> makeEmpty();

    // The current page objects in order; empty when locked or when the page tree cannot be read.
    // The list is qpdf's own and changes with the page tree: copy it before changing pages when it is
    // still needed afterwards.
    const std::vector<QPDFObjectHandle>& pages() const;
    // Index of a page object among pages(), -1 when it is not one of them.
    int indexOf(const QPDFObjGen& page) const;
    // The object of a page handle, or a null handle when it is gone or no page.
    QPDFObjectHandle pageObject(const QPDFObjGen& page) const;
    // A handle on one of this document's objects.
    PDFPage pageHandle(const QPDFObjGen& page);
    // Which document and object a handle refers to.
    static const PDFDocumentData* dataOf(const PDFPage& page);
    static QPDFObjGen objectOf(const PDFPage& page);
    // The page of this document that stands for a handle: the page itself when it belongs here and is still
    // in the page tree, else the oldest copy made here by insertPage that is; an empty QPDFObjGen otherwise.
    QPDFObjGen pageFor(const PDFPage& page) const;

    // Called after every change of the structure: poppler views are stale from now on.
    void markEdited();
    // Drops the poppler views (the structure or the password changed).
    void dropViews();

    // Writes the document (with the outline set on it, Info entries and, with options, protection) to a file
    // (destination non-empty) or into memory (destination empty, bytes returned in *memory).
    bool write(const QString& destination, const PDFWriteOptions* options, QByteArray* memory);

    // Poppler views of the document as qpdf holds it now (poppler-qt6 for drawing, poppler's text device
    // for text); null when they cannot be made.
    Poppler::Document* popplerDocument();
    PopplerTextDocument* popplerTextDocument();

    // qpdf's document; null while locked.
    std::shared_ptr<QPDF> qpdf;
    // Earlier qpdf instances replaced by an unlock: objects copied from them into other documents may
    // still read their streams lazily, so they live as long as this data.
    std::vector<std::shared_ptr<QPDF>> retired;

    QString path;                 // file opened from; empty for a new document
    std::string password;         // the password bytes that opened it (as qpdf took them)
    bool locked = false;          // the file needs a password that has not been given yet
    bool encrypted = false;
    bool ownerMatched = false;
    bool allowPrint = true;
    bool allowCopy = true;
    bool isNew = false;           // made here rather than opened: gets a CreationDate
    bool edited = false;          // qpdf's copy differs from the file

    // Bookmarks set with setOutlineRoot(); without a call the file's own outline is written as it is.
    bool outlineReplaced = false;
    std::shared_ptr<PDFOutline> outline;

    // Pages inserted from other documents: (source data, source page) → the copies made in this document,
    // oldest first. The sources are kept alive here because their streams are read when writing.
    std::map<std::pair<const PDFDocumentData*, QPDFObjGen>, std::vector<QPDFObjGen>> copies;
    std::vector<std::shared_ptr<PDFDocumentData>> sources;

private:
    // Poppler may read the file itself: it holds what qpdf holds.
    bool viewFromFile() const;
    // ... and holds no structure poppler reads wrongly or without end (see PDFStructureChecks.h); checked
    // once.
    bool popplerMayReadFile();
    // The document in memory for poppler: without its form when the field tree is hostile.
    bool writeForPoppler(QByteArray* bytes);

    std::unique_ptr<Poppler::Document> m_poppler;
    QByteArray m_popplerBytes;    // the bytes the text view reads; declared first so that it outlives m_popplerText
    std::unique_ptr<PopplerTextDocument> m_popplerText;
    bool m_popplerTried = false;
    bool m_popplerTextTried = false;
    bool m_fileChecked = false;
    bool m_fileSafe = false;
};

// Reads permissions and encryption state from an opened qpdf instance into data.
void ReadPermissions(PDFDocumentData& data);
