#include <QTextDocument>

#include "DocumentReaders.h"

// Placeholder until the readers land: nothing is read yet.
std::unique_ptr<QTextDocument> ReadDocumentFile(const QString& path, QString* error) {
    (void)path;
    if (error) *error = QStringLiteral("cannot open");
    return nullptr;
}
