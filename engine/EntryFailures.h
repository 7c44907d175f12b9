#pragma once
// Reasons the export drivers give for an entry that fails for a reason of their own (not one a lower layer
// recorded): see Failure.h for how reasons travel.

#include <QString>
#include <QUrl>

// "a password is needed" when no password was given, "wrong password" otherwise.
QString PDFUnlockFailureReason(const QString& password);
// The reason of an entry whose FileType no converter takes.
QString UnknownFileTypeReason(int fileType);
// The reason of a tool record that names no source, or no destination where one is needed; an empty string
// when it names what it needs.
QString MissingFileReason(const QUrl& source, const QUrl& destination, bool needsDestination = true);
