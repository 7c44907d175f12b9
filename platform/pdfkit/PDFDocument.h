#pragma once
// PDF documents: open, unlock, inspect, edit pages and outlines, write with metadata and protection.
//
// Built on qpdf (structure, writing, encryption) and poppler (text and rendering, through PDFPage).
// No exception leaves this class: failures answer false, 0, null or an empty result.
//
// Threads: a document and its pages are used by one thread at a time; different documents may be used on
// different threads at once.
//
// Ownership: the document owns its data jointly with the PDFPage handles taken from it. Pages of other
// documents that were inserted keep their source data alive until this document is destroyed.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>

#include "PDFOutline.h"
#include "PDFPage.h"
#include "PDFWriteOptions.h"

class PDFDocument {
public:
    // An empty document (no pages) to insert pages into.
    PDFDocument();
    ~PDFDocument();
    PDFDocument(const PDFDocument&) = delete;
    PDFDocument& operator=(const PDFDocument&) = delete;

    // The document at a file URL, or nullptr when the file is missing or no readable PDF (the reason is
    // recorded as the thread's failure reason, see Failure.h: "no such file", "not a PDF document", qpdf's
    // message for a damaged file). A document that
    // needs a password opens locked: isEncrypted() and isLocked() are true and it has no pages until
    // unlockWithPassword() succeeds.
    static std::unique_ptr<PDFDocument> initWithURL(const QUrl& url);

    bool isEncrypted() const;
    bool isLocked() const;
    // True when the password opens the document (user or owner password); permissions then follow it.
    // Also true for a document that is not locked when the password is empty or correct.
    bool unlockWithPassword(const QString& password);
    // Printing, and copying text and graphics, are permitted in the current unlock state.
    bool allowsPrinting() const;
    bool allowsCopying() const;

    int pageCount() const;
    // Null outside 0..pageCount()-1.
    PDFPage pageAtIndex(int index) const;
    // Inserts a page at index (0..pageCount()); a page of another document is copied in, with its
    // rotation and boxes as they are at this moment. Answers the page as it stands in this document
    // (null on failure).
    PDFPage insertPage(const PDFPage& page, int index);
    bool removePageAtIndex(int index);

    // The invisible root of the document's bookmarks, nullptr when it has none. Named destinations are
    // resolved, so every item points at a page of this document (or has no destination).
    std::shared_ptr<PDFOutline> outlineRoot() const;
    // Replaces the bookmarks written with the document; nullptr writes none.
    void setOutlineRoot(const std::shared_ptr<PDFOutline>& root);

    // Writes the document to a local file URL. Any earlier encryption of the source is dropped; with
    // options, the information entries and protection of PDFWriteOptions are applied. The file is written
    // beside the destination and renamed over it when complete, so on failure (answer false) an existing
    // file is left as it was and nothing else stays behind, and the reason is recorded ("cannot write PATH:
    // ...", "disk full while writing PATH"). A document may write over its own file.
    bool writeToURL(const QUrl& url) const;
    bool writeToURL(const QUrl& url, const PDFWriteOptions* options) const;
    // The document's PDF bytes, without protection; empty on failure.
    QByteArray dataRepresentation() const;

    // The URL the document was opened from; empty for a new document.
    QUrl documentURL() const;

private:
    explicit PDFDocument(std::shared_ptr<PDFDocumentData> data);
    std::shared_ptr<PDFDocumentData> d;
};
