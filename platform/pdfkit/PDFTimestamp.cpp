/*
 * Derives the output dates and the document ID policy from SOURCE_DATE_EPOCH, which each function
 * here reads afresh through SourceDateEpoch. The timestamp and every reproducibility check depend
 * on that one parse of the environment.
 */
#include "PDFTimestamp.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHashSeed>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include "Logging.h"

namespace {

// The last second of year 9999: a PDF date has four digits for the year.
constexpr qint64 kLastEpoch = 253402300799;

}  // namespace

std::optional<qint64> SourceDateEpoch() {
    const QByteArray value = qgetenv("SOURCE_DATE_EPOCH");
    if (value.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    // Digits only: toLongLong() would take a sign or surrounding blanks.
    const bool digits = std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    // A value past the last second of year 9999 is refused, as is one that overflows, has a sign
    // or has blanks.
    if (ok && digits && seconds <= kLastEpoch) return seconds;
    static std::atomic<bool> warned{false};
    // The exchange lets only the first failing call in the process warn, whichever thread makes
    // it.
    if (!warned.exchange(true))
        qCWarning(lcPdf) << "SOURCE_DATE_EPOCH is not a number of seconds since 1970; the current time is used:"
                         << value;
    return std::nullopt;
}

void PrepareReproducibleOutput() {
    if (PDFOutputIsReproducible()) QHashSeed::setDeterministicGlobalSeed();
}

std::string PDFTimestampNow() {
    const std::optional<qint64> epoch = SourceDateEpoch();
    if (!epoch) return QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time());
    // The time is read as UTC and passed with offset 0, so no local time zone enters the string.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(*epoch, Qt::UTC);
    const QDate date = time.date();
    const QTime clock = time.time();
    return QUtil::qpdf_time_to_pdf_time(
        QUtil::QPDFTime(date.year(), date.month(), date.day(), clock.hour(), clock.minute(), clock.second(), 0));
}

bool PDFOutputIsReproducible() { return SourceDateEpoch().has_value(); }

void RestampPrintedDocument(QPDF& pdf) {
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (info.isDictionary()) {
        const QPDFObjectHandle now = QPDFObjectHandle::newString(PDFTimestampNow());
        info.replaceKey("/CreationDate", now);
        // ModDate is only replaced, never added, so a document without one stays without it.
        if (info.hasKey("/ModDate")) info.replaceKey("/ModDate", now);
    }
    // With /ID gone, the writer has no earlier ID to keep as the first half of the new one.
    if (PDFOutputIsReproducible()) trailer.removeKey("/ID");
}

void UseReproducibleID(QPDFWriter& writer) {
    if (PDFOutputIsReproducible()) writer.setDeterministicID(true);
}
