#pragma once
// RTF reading with attachments held in memory (flat RTFD), shared by the RTF and RTFD readers.
// Same contract as ReadRTFDocument in DocumentReaders.h.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

class QTextDocument;

// Attachments named by \NeXTGraphic are taken from attachments when it is given, else from files in
// baseFolder (names that leave the folder are refused).
std::unique_ptr<QTextDocument> ReadRTFDocumentWithAttachments(const QByteArray& bytes, const QString& baseFolder,
                                                              const QHash<QString, QByteArray>* attachments,
                                                              QString* error);

// Deepest group nesting that a read accepts.
inline constexpr int kRTFMaxGroupDepth = 512;
