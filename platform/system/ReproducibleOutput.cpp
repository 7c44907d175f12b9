/*
 * Reads SOURCE_DATE_EPOCH afresh on each call and derives from it the PDF date string and whether
 * Qt's hash seed is fixed. An unusable value counts as unset, and the clock is used instead. Its
 * warning appears at most once per process, however many calls see it.
 */
#include "ReproducibleOutput.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashSeed>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdlib>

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
    // ok rejects overflow; the upper bound keeps the year at four digits.
    if (ok && digits && seconds <= kLastEpoch) return seconds;
    // exchange lets only the first caller, across threads, print the warning.
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
        qCWarning(lcEngine) << "SOURCE_DATE_EPOCH is not a number of seconds since 1970; the current time is used:"
                            << value;
    return std::nullopt;
}

bool OutputIsReproducible() { return SourceDateEpoch().has_value(); }

std::string PDFDateNow() {
    const std::optional<qint64> epoch = SourceDateEpoch();
    const QDateTime time = epoch ? QDateTime::fromSecsSinceEpoch(*epoch, Qt::UTC) : QDateTime::currentDateTime();
    QString date = time.toString(QStringLiteral("'D:'yyyyMMddHHmmss"));
    // An epoch time is built in UTC, so its offset is 0 and the string ends in Z; local time
    // carries its zone's offset.
    const int offset = time.offsetFromUtc() / 60;  // minutes east of UTC
    if (offset == 0) {
        date += QLatin1Char('Z');
    } else {
        const int minutes = std::abs(offset);
        // Example: an offset of -330 minutes gives minutes 330, written -05'30'.
        date += QStringLiteral("%1%2'%3'")
                    .arg(offset > 0 ? QLatin1Char('+') : QLatin1Char('-'))
                    .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                    .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return date.toStdString();
}

void PrepareReproducibleOutput() {
    if (OutputIsReproducible()) QHashSeed::setDeterministicGlobalSeed();
}
