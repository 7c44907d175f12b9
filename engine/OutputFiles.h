#pragma once
// Writing finished outputs into place: always through a scratch file beside the output, renamed over it,
// so a reader never sees a partial file and an existing file is replaced only by a complete one. The scratch
// file and its private folder are gone when these functions return, whatever happened. A failure records its
// reason (see Failure.h) against the output's path: "cannot write /x/y.pdf: Permission denied".

#include <QUrl>

class PDFDocument;
struct PDFWriteOptions;
struct ProgressCallbackInfo;

// Writes the document (with the options, when given) to the output. False when the scratch file cannot be
// had, the write fails or the rename fails; the output is then as it was.
bool WritePDFDocumentToURL(const PDFDocument& document, const QUrl& output, const PDFWriteOptions* options);

// WritePDFDocumentToURL for the merged document of a tool loop, reporting ProgressStatusSaving before the
// write and ProgressStatusSaved after it (whatever its outcome) to progress.
bool WriteMergedDocumentToURL(const PDFDocument& merged, const QUrl& output, const PDFWriteOptions* options,
                              const ProgressCallbackInfo& progress);

// Copies the source file byte for byte to the output. False on failure; the output is then as it was.
bool CopyFileToURL(const QUrl& source, const QUrl& output);
