#pragma once
// Fixtures and probes shared by the engine tests: PDFs made on the fly, the qpdf and poppler command-line
// tools as independent readers, and a progress receiver that records what the engine reports.

#include <QList>
#include <ostream>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>

#include "ConversionOptions.h"

namespace enginetest {

// A source entry of the given type for a file; angle and password only when given.
SourceEntryMap MakeEntry(int type, const QString& path, const QVariant& angle = {}, const QString& password = {});

// A PDF of `pages` pages (see testsupport::MakeSimplePDF) written to path, with each page's own /Rotate
// set from pageRotations (missing entries: none) and an optional /Rotate on the page tree, which pages
// without their own inherit.
bool WritePDF(const QString& path, int pages, const QList<int>& pageRotations = {}, int inheritedRotation = 0);
// A PDF of `pages` pages (at least 3) with its own outline: "Chapter A" -> page 1 with the child
// "Section A.1" -> page 2, and "Chapter B" -> page 3. With namedDestinations the items point at their pages
// through named destinations (a /Dests name tree, and a GoTo action for the child) instead of explicit ones.
bool WritePDFWithOutline(const QString& path, int pages, bool namedDestinations = false);
// A one-page PDF with a fillable text field fieldName holding value (with its appearance), and a file
// attached as attachmentName holding attachmentText.
bool WriteFormPDF(const QString& path, const QString& fieldName, const QString& value, const QString& attachmentName,
                  const QByteArray& attachmentText);
// A form field as `qpdf --json` reports it: fully qualified name, value and 1-based page.
struct FormField {
    QString name;
    QString value;
    int page = 0;
    bool operator==(const FormField& o) const { return name == o.name && value == o.value && page == o.page; }
};
QList<FormField> ReadFormFields(const QString& path, const QString& password = QString());
// The text of an attached file, through `qpdf --show-attachment`; a null array when there is none.
QByteArray ReadAttachment(const QString& path, const QString& name, const QString& password = QString());
// `qpdf --check` exit status (0 when sound).
int QpdfCheck(const QString& path, const QString& password = QString());
void PrintTo(const FormField& field, std::ostream* os);
// One outline item as `qpdf --json` reports it.
struct OutlineItem {
    QString title;
    int page = 0;  // 1-based, 0 when the item points nowhere
    QList<OutlineItem> kids;
    bool operator==(const OutlineItem& o) const { return title == o.title && page == o.page && kids == o.kids; }
};
// The outline of a PDF as qpdf reads it.
QList<OutlineItem> ReadOutline(const QString& path, const QString& password = QString());
// Encrypts an existing PDF with the qpdf tool; extraArgs go before "--" (e.g. "--print=none").
bool EncryptPDF(const QString& in, const QString& out, const QString& user, const QString& owner, int bits,
                const QStringList& extraArgs = {});
// Page rotations as pdfinfo reports them (normalised 0..270); empty when the file cannot be read.
QList<int> PageRotations(const QString& path, const QString& password = QString());
// Exit status of `qpdf --is-encrypted` (0 encrypted, 2 not).
int IsEncryptedStatus(const QString& path);
// The value of a "Key:" line of pdfinfo, or a null string.
QString PdfInfoField(const QString& path, const QString& field, const QString& password = QString());

void PrintTo(const OutlineItem& item, std::ostream* os);

// Records reports (on the thread the receiver lives in) and cancels from the N-th query on.
class RecordingReceiver : public ProgressReceiver {
    Q_OBJECT
public:
    explicit RecordingReceiver(int cancelAfter = 0) : m_cancelAfter(cancelAfter) {}
    void reportProgress(int status) override;
    bool isConversionCancelled() override;
    QList<int> reports() const;
    int cancelQueries() const { return m_queries; }

private:
    const int m_cancelAfter;
    std::atomic<int> m_queries{0};
    mutable QMutex m_mutex;
    QList<int> m_reports;
};

// One run of pagloom-engine: its exit code (-1 when it crashed or hung) and what it printed.
struct HarnessRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the harness on a job with tmpdir as its temporary folder (which the caller may check is left empty);
// extraEnv holds further environment variables by name (an empty value removes the variable); harness is the
// build's own unless another copy is named.
HarnessRun RunHarness(const QString& jobPath, const QString& tmpdir, const QMap<QString, QString>& extraEnv = {},
                      const QString& harness = QString());

}  // namespace enginetest
