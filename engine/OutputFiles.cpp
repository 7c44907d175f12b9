#include "OutputFiles.h"

#include <QFile>
#include <cerrno>

#include "CheckedFile.h"
#include "Failure.h"
#include "PDFDocument.h"
#include "QNWUtil.h"
#include "ScratchFile.h"

bool WritePDFDocumentToURL(const PDFDocument& document, const QUrl& output, const PDFWriteOptions* options) {
    ScratchFile scratch(output);
    if (scratch.isNull()) return FailWrite(output.toLocalFile(), ENOENT);
    if (!document.writeToURL(scratch.url(), options)) {
        scratch.blameDestination();
        return false;
    }
    return scratch.moveOnto(output);
}

bool CopyFileToURL(const QUrl& source, const QUrl& output) {
    ScratchFile scratch(output);
    if (scratch.isNull()) return FailWrite(output.toLocalFile(), ENOENT);
    QFile in(source.toLocalFile());
    if (!in.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1: %2").arg(in.fileName(), in.errorString()));
    // Copied in chunks through the checked writer: a copy that did not reach the disk whole is never renamed
    // into place.
    CheckedFile copy(scratch.url().toLocalFile(), CheckedFile::Mode::Overwrite, output.toLocalFile());
    if (!copy.open()) return false;
    constexpr qint64 kChunk = qint64(4) << 20;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kChunk);
        if (n < 0) return Fail(QStringLiteral("cannot read %1: %2").arg(in.fileName(), in.errorString()));
        if (n == 0) break;
        if (!copy.write(buffer.constData(), size_t(n))) break;
    }
    return copy.commit() && scratch.moveOnto(output);
}
