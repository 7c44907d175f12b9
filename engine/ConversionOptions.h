#pragma once
// The records that hand one conversion to the engine, and the progress and cancel protocol.
//
// Ownership: a record lives on the caller's stack for one call; the engine borrows every object it points
// to and neither keeps nor frees any of them. Lengths are PDF points (1/72 inch) describing the portrait
// sheet; the engine swaps width and height itself where orientation is landscape.

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>
#include <vector>

#include "Failure.h"
#include "PDFWriteOptions.h"
#include "TextDocumentPrinter.h"

// One listed file: a map with the keys below (the application also keeps "Kind", "Icon", "Width",
// "Height" and "Page Count" in it). The engine reads only FileType, FilePath, Angle and Password, and never
// writes an entry.
using SourceEntryMap = QVariantMap;
inline const QString kSourceFileTypeKey = QStringLiteral("FileType");
inline const QString kSourceFilePathKey = QStringLiteral("FilePath");  // QUrl of the file
inline const QString kSourceAngleKey = QStringLiteral("Angle");        // degrees
inline const QString kSourcePasswordKey = QStringLiteral("Password");  // QString

enum SourceFileType {
    SourceFileTypeImage = 1,
    SourceFileTypeDocument = 2,
    SourceFileTypePDF = 3,
    SourceFileTypeHTML = 4,
};

enum ProgressStatus {
    ProgressStatusStarted = 1,
    ProgressStatusNextFile = 3,
    ProgressStatusFinished = 5,
    ProgressStatusSaving = 6,
    ProgressStatusSaved = 7,
};

// The receiver of progress reports and of the cancel question, bound at compile time: a receiver derives
// from ProgressReceiver and overrides both methods. It is a QObject for its thread: reports are delivered
// there (see ProgressCallbackInfo).
class ProgressReceiver : public QObject {
public:
    using QObject::QObject;
    // A status report (a ProgressStatus; a page number for the PDF tools). Runs on the receiver's thread.
    virtual void reportProgress(int status) = 0;
    // Whether the run should stop. Asked directly on the running thread: it must be thread-safe (e.g. read an
    // atomic flag).
    virtual bool isConversionCancelled() = 0;
};

// The method of a receiver that reports go to: &ProgressReceiver::reportProgress.
using ProgressSelector = void (ProgressReceiver::*)(int);

// Reports: when object and selector are both set, selector is called on the object with the status on the
// object's thread, and the reporting thread waits until it has run (a direct call when that is the calling
// thread).
// Cancel: when object is set, its isConversionCancelled is called directly on the asking thread; true means
// cancelled. With no object there are no reports and a run is never cancelled; with no selector the object
// only answers the cancel question.
struct ProgressCallbackInfo {
    ProgressReceiver* object = nullptr;
    ProgressSelector selector = nullptr;
};

void ReportProgress(const ProgressCallbackInfo& callback, int status);
bool IsConversionCancelled(const ProgressCallbackInfo& callback);

// Font and colour for plain-text documents; unset members keep the defaults of the text printer.
struct TextAttributes {
    std::optional<QFont> font;
    std::optional<QColor> color;
};

struct AllToPDFConversionOptions {
    const QList<SourceEntryMap>* sourceURLs = nullptr;  // in output order; null = none
    QUrl destinationURL;        // per-file mode: the output folder; single-PDF mode: the output file
    ProgressCallbackInfo progressCallback;
    qint8 saveAsSinglePDF = 0;
    qint8 overrideRichText = 0;
    qint8 addFileBookmarks = 0;
    double pageWidth = 0;
    double pageHeight = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    quint64 orientation = 0;    // exactly 1 = landscape, anything else portrait
    double compressionQuality = 0;
    qint32 imageEncodingType = 0;
    qint32 colorModel = 0;
    qint32 pageSizeOption = 0;
    qint64 downsampleDPI = 0;
    qint64 scalePercent = 0;
    qint8 centerHorizontally = 0;
    qint8 centerVertically = 0;
    const PDFWriteOptions* pdfWriteOptions = nullptr;  // null = write without options
    const TextAttributes* textAttributes = nullptr;
    // Out: when set, the engine appends one failure (index into sourceURLs, path, reason) for every entry
    // that failed, and one with index -1 naming the destination when the merged file cannot be written.
    ConversionFailures* failures = nullptr;
};

// The record of the text and HTML tool entry points.
struct OrvinetConversionOptions {
    const QList<SourceEntryMap>* sourceURLs = nullptr;
    QUrl destinationURL;
    ProgressCallbackInfo progressCallback;
    qint8 saveAsSinglePDF = 0;
    qint8 overrideRichText = 0;
    double pageWidth = 0;
    double pageHeight = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    quint64 orientation = 0;
    const PDFWriteOptions* pdfWriteOptions = nullptr;
    const TextAttributes* textAttributes = nullptr;
};

// The sheet of either record: pageWidth × pageHeight (portrait), the four margins, landscape when
// orientation is exactly 1.
template <typename Record>
PageSetup PageSetupOf(const Record& record) {
    return PageSetup{record.pageWidth,  record.pageHeight,   record.leftMargin,         record.rightMargin,
                     record.topMargin,  record.bottomMargin, record.orientation == 1};
}

// Converts every entry into one PDF per entry (saveAsSinglePDF zero) or one merged PDF. Runs on the calling
// thread, which must not be the main thread while a QCoreApplication exists (reports wait for the main
// thread): called there it answers false at once. Answers false when options is null, sourceURLs is null or
// destinationURL is empty (nothing reported, nothing touched), when any entry failed, or when the run was
// cancelled.
bool ConvertAllToPDF(const AllToPDFConversionOptions* options);
