#pragma once
// What poppler reads for a PDF file: the file itself, or a copy written by qpdf when the file's structure
// would mislead or stall poppler.
//
// Two structures are known to do so, and qpdf looks for them before poppler opens the file:
// - page objects written directly inside /Kids instead of as references: poppler finds no pages and draws
//   1 × 1 blanks, while qpdf reads them (and writes them as references);
// - an interactive form whose field tree repeats a kid (the same field twice in one /Kids, or reachable
//   along two paths), cycles, or nests deeper than kMaxFieldDepth: poppler's field walk visits every path,
//   2^depth of them, and does not end. Such a document is read without its form (/AcroForm dropped); the
//   page content and the widgets' appearances stay.
// The copy is kept in memory, without encryption (it was opened with the password).
//
// Threads: Prepare runs on one thread; the result is read-only afterwards and any number of threads may load
// their own poppler documents from it at once.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class QPDF;

namespace Poppler {
class Document;
}
namespace poppler {
class document;
}

struct PopplerInput {
    static constexpr int kMaxFieldDepth = 32;
    static constexpr int kMaxFieldCount = 100000;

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
    // A poppler-cpp document of the input, unlocked; it reads copy, which must outlive it.
    std::unique_ptr<poppler::document> LoadCpp() const;
};

// The checks behind Prepare, on an opened document whose page list qpdf has not yet been asked for.
bool PageTreeHasDirectKids(QPDF& qpdf);
bool FieldTreeIsHostile(QPDF& qpdf);
