#pragma once
// Writes one PDF from the pages of many documents, streaming: each document's pages are written out, with
// every object they use renumbered, as soon as they are appended, so the caller can close that document
// before opening the next. Memory stays flat in the number of documents and only one source file is open at
// a time. Compressed streams are copied as they are, never decoded.
//
// What is kept of each document: its pages (with their rotation and inherited boxes), their annotations,
// the form fields behind them (a top-level field whose name another document already used is renamed
// "name_2", "name_3", ... so that both stay fillable), the form's default resources, and its attached files.
// The outline is given by the caller, one item per document with that document's bookmarks beneath.
//
// The output goes to a scratch file beside the destination that replaces it only in finish(); a writer
// destroyed before finish() leaves the destination as it was. Protection follows PDFWriteOptions as for
// PDFDocument::writeToURL.
//
// Failures answer false with the reason recorded (Failure.h). Used by one thread at a time.

#include <QString>
#include <memory>
#include <vector>

class PDFDocument;
class PDFOutline;
struct PDFWriteOptions;

class PDFMergeWriter {
public:
    PDFMergeWriter();
    ~PDFMergeWriter();
    PDFMergeWriter(const PDFMergeWriter&) = delete;
    PDFMergeWriter& operator=(const PDFMergeWriter&) = delete;

    // Starts the output at path with options (may be null). False when the scratch file cannot be made.
    bool open(const QString& path, const PDFWriteOptions* options);

    // Appends the pages of document at the given indices, in that order. bookmark, when not null, becomes a
    // top-level outline item; its destination and its children's refer to pages of document (items whose page
    // is not appended keep their label without a destination). False when nothing of document was added;
    // objects already written for it are then left unreferenced.
    bool appendPages(const PDFDocument& document, const std::vector<int>& pages, const PDFOutline* bookmark);

    // Pages appended so far.
    int pageCount() const;

    // Writes the page tree, outline, form, attached files, information dictionary and cross-reference table,
    // and puts the file in place. False (nothing replaced) on a write failure or when no page was appended.
    bool finish();

private:
    struct State;
    std::unique_ptr<State> m;
};
