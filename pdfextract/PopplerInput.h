#pragma once
// What poppler reads for a PDF file: the file itself, or a copy written by qpdf when the file's structure
// would mislead or stall poppler.
//
// PDFStructureChecks.h names the structures; a document with a hostile form is read without it. The copy
// is kept in memory, without encryption (it was opened with the password).
//
// Threads: Prepare runs on one thread; the result is read-only afterwards and any number of threads may load
// their own poppler documents from it at once.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace Poppler {
class Document;
}
class PopplerTextDocument;

struct PopplerInput {
    QString path;        // the file
    QString password;    // opens the file (not needed for the copy)
    QByteArray copy;     // when not empty, poppler reads these bytes instead of the file
    bool formDropped = false;
    int pageCount = 0;   // pages qpdf finds

    // Scans the file at path with qpdf; nullopt (with the failure reason recorded) when qpdf cannot read it
    // or the password does not open it.
    static std::optional<PopplerInput> Prepare(const QString& path, const QString& password);

    // A poppler-qt6 document of the input, unlocked; nullptr when poppler cannot read it.
    std::unique_ptr<Poppler::Document> LoadQt() const;
    // A document of the input for poppler's text device, unlocked; nullptr when poppler cannot read it. It
    // reads the copy in place: the input must outlive it.
    std::unique_ptr<PopplerTextDocument> LoadText() const;
};
