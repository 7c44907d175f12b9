#include "OutputFiles.h"

#include <QFile>
#include <cerrno>

#include "CheckedFile.h"
#include "ConversionOptions.h"
#include "Failure.h"
#include "PDFDocument.h"
#include "QNWUtil.h"
#include "ScratchFile.h"

bool WritePDFDocumentToURL(const PDFDocument& document, const QUrl& output, const PDFWriteOptions* options) {
    errno = 0;
    ScratchFile scratch(output);
    if (scratch.isNull()) return FailWrite(output.toLocalFile(), errno ? errno : EACCES);
    if (!document.writeToURL(scratch.url(), options)) {
        // The document names the scratch file it failed to write; the user asked for the output.
        if (!CurrentFailureReason().isEmpty())
            scratch.blameDestination();
        else
            FailWrite(output.toLocalFile(), EIO);
        return false;
    }
    return scratch.moveOnto(output);
}

bool CopyFileToURL(const QUrl& source, const QUrl& output) {
    errno = 0;
    ScratchFile scratch(output);
    if (scratch.isNull()) return FailWrite(output.toLocalFile(), errno ? errno : EACCES);
    QFile in(source.toLocalFile());
    errno = 0;
    if (!in.open(QIODevice::ReadOnly)) return Fail(ReadFailureReason(source.toLocalFile(), errno ? errno : ENOENT));
    // Copied in chunks through the checked writer (QFile::copy reports success for a copy that did not reach
    // the disk): a copy that is not whole is never renamed into place.
    CheckedFile copy(scratch.url().toLocalFile(), CheckedFile::Mode::Overwrite, output.toLocalFile());
    if (!copy.open()) return false;
    constexpr qint64 kChunk = qint64(4) << 20;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kChunk);
        if (n < 0) return Fail(QStringLiteral("cannot read %1: %2").arg(source.toLocalFile(), in.errorString()));
        if (n == 0) break;
        if (!copy.write(buffer.constData(), size_t(n))) break;
    }
    return copy.commit() && scratch.moveOnto(output);
}

bool WriteMergedDocumentToURL(const PDFDocument& merged, const QUrl& output, const PDFWriteOptions* options,
                              const ProgressCallbackInfo& progress) {
    ReportProgress(progress, ProgressStatusSaving);
    const bool written = WritePDFDocumentToURL(merged, output, options);
    ReportProgress(progress, ProgressStatusSaved);
    return written;
}
