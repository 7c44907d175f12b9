#pragma once
// The text of PDF pages as poppler's text device reads it, straight from poppler's core: plain text in
// poppler's reading order, or the words with their boxes, fonts and sizes.
//
// Plain text is read as poppler-qt6's Page::text reads it, words as poppler-cpp's page::text_list does,
// but without their cost of copying the document's cross-reference table for every page (which is what
// lets those APIs share one document between threads; here each thread opens its own). Every page is read
// under a PageDeadline passed to poppler's abort callback.
//
// Threads: a document is used by one thread at a time; any number of documents of one file may be read at
// once on different threads. Ownership: the document owns poppler's objects; a document opened on bytes
// reads them in place, so they must outlive it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "PDFTextLines.h"

class PageDeadline;

class PopplerTextDocument {
public:
    // The document in the file at path, unlocked by the first of passwords that opens it (an empty list:
    // no password); nullptr when poppler cannot read it or no password opens it.
    static std::unique_ptr<PopplerTextDocument> OpenFile(const QString& path, const QList<QByteArray>& passwords);
    // The unencrypted document in bytes, read in place; nullptr when poppler cannot read it.
    static std::unique_ptr<PopplerTextDocument> OpenBytes(const QByteArray& bytes);
    ~PopplerTextDocument();
    PopplerTextDocument(const PopplerTextDocument&) = delete;
    PopplerTextDocument& operator=(const PopplerTextDocument&) = delete;

    int pageCount() const;

    enum class Read { Done, NoPage, TimedOut };
    // The text of page index (0-based), lines ended by "\n". On TimedOut, text is left empty: poppler stopped
    // part-way and what it had read is not the page's text.
    Read ReadPlain(int index, const PageDeadline& deadline, QString& text) const;
    // The words of page index (0-based) in reading order; words is left empty unless Done.
    Read ReadWords(int index, const PageDeadline& deadline, std::vector<PDFTextWord>& words) const;

private:
    struct Private;
    explicit PopplerTextDocument(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
