#include "OutputFiles.h"

#include <QFile>

#include "PDFDocument.h"
#include "ScratchFile.h"

bool WritePDFDocumentToURL(const PDFDocument& document, const QUrl& output, const PDFWriteOptions* options) {
    ScratchFile scratch(output);
    if (scratch.isNull()) return false;
    if (!document.writeToURL(scratch.url(), options)) return false;
    return scratch.moveOnto(output);
}

bool CopyFileToURL(const QUrl& source, const QUrl& output) {
    ScratchFile scratch(output);
    if (scratch.isNull()) return false;
    if (!QFile::copy(source.toLocalFile(), scratch.url().toLocalFile())) return false;
    return scratch.moveOnto(output);
}
