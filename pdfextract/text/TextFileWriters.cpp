// Plain-text writers and the scratch-then-rename step every writer ends with.
#include "TextFileWriters.h"

#include <QFile>
#include <QStringEncoder>
#include <QTextDocument>
#include <cerrno>

#include "Failure.h"
#include "ScratchFile.h"

namespace textfiles {

bool WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    const QUrl destination = QUrl::fromLocalFile(path);
    // Cleared first so that a failure which sets no errno is reported as EACCES rather than as a
    // leftover code from an earlier call.
    errno = 0;
    ScratchFile scratch(destination);
    if (scratch.isNull()) return FailWrite(path, errno ? errno : EACCES);
    return scratch.writeAndMoveIntoPlace(bytes);
}

bool WritePlainUTF8(const QString& path, const QString& text) { return WriteFileAtomically(path, text.toUtf8()); }

bool WritePlainUTF16(const QString& path, const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    // The byte-order mark is prepended by hand, because the encoder is built without the WriteBom
    // flag and emits only the text.
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QByteArray(encoder(text));
    return WriteFileAtomically(path, bytes);
}

// The QTextDocument overloads drop all formatting through toPlainText() and share the string path.
bool WritePlainUTF8(const QString& path, const QTextDocument& text) { return WritePlainUTF8(path, text.toPlainText()); }

bool WritePlainUTF16(const QString& path, const QTextDocument& text) {
    return WritePlainUTF16(path, text.toPlainText());
}

}  // namespace textfiles
