/*
 * Builds the fixed failure reasons that the export drivers attach to entries, by choosing or
 * formatting string literals.
 */
#include "EntryFailures.h"

QString PDFUnlockFailureReason(const QString& password) {
    return password.isEmpty() ? QStringLiteral("a password is needed") : QStringLiteral("wrong password");
}

QString UnknownFileTypeReason(int fileType) {
    return QStringLiteral("no converter takes files of type %1").arg(fileType);
}

QString MissingFileReason(const QUrl& source, const QUrl& destination, bool needsDestination) {
    // This is checked first, so a record that lacks both files reports only the missing source.
    if (source.isEmpty()) return QStringLiteral("no source file was given");
    if (needsDestination && destination.isEmpty()) return QStringLiteral("no destination was given");
    return {};
}
