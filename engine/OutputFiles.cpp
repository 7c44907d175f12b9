#include "OutputFiles.h"

#include <QFile>
#include <cerrno>
#include <functional>

#include "Failure.h"
#include "PDFDocument.h"
#include "ScratchFile.h"

namespace {

// Runs a write into the scratch file and records its failure against the output: a reason that names the
// scratch file is told with the output's path, which is the file the user asked for.
bool WriteIntoScratch(const ScratchFile& scratch, const QUrl& output, const std::function<bool()>& write) {
    QString reason;
    {
        FailureScope scope;
        if (write()) return true;
        reason = scope.reason(WriteFailureReason(output.toLocalFile(), EIO));
    }
    return Fail(reason.replace(scratch.url().toLocalFile(), output.toLocalFile()));
}

bool MoveIntoPlace(ScratchFile& scratch, const QUrl& output) {
    errno = 0;
    if (scratch.moveOnto(output)) return true;
    return FailWrite(output.toLocalFile(), errno ? errno : EIO);
}

}  // namespace

bool WritePDFDocumentToURL(const PDFDocument& document, const QUrl& output, const PDFWriteOptions* options) {
    errno = 0;
    ScratchFile scratch(output);
    if (scratch.isNull()) return FailWrite(output.toLocalFile(), errno ? errno : EACCES);
    if (!WriteIntoScratch(scratch, output, [&] { return document.writeToURL(scratch.url(), options); })) return false;
    return MoveIntoPlace(scratch, output);
}

bool CopyFileToURL(const QUrl& source, const QUrl& output) {
    errno = 0;
    ScratchFile scratch(output);
    if (scratch.isNull()) return FailWrite(output.toLocalFile(), errno ? errno : EACCES);
    QFile from(source.toLocalFile());
    errno = 0;
    if (!from.open(QIODevice::ReadOnly)) return Fail(ReadFailureReason(source.toLocalFile(), errno ? errno : ENOENT));
    from.close();
    const bool copied = WriteIntoScratch(scratch, output, [&] {
        errno = 0;
        if (QFile::copy(source.toLocalFile(), scratch.url().toLocalFile())) return true;
        return FailWrite(scratch.url().toLocalFile(), errno ? errno : EIO);
    });
    return copied && MoveIntoPlace(scratch, output);
}
