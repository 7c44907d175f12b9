/*
 * Turns the page time bound into deadlines: the limit is parsed once from the environment, each
 * PageDeadline fixes its end on the steady clock when made, and both static callbacks cast
 * poppler's opaque closure back to a deadline to ask expired().
 */
#include "PageDeadline.h"

#include <QLocale>
#include <algorithm>

#include "Logging.h"

std::chrono::milliseconds PageTimeLimitFrom(const QByteArray& value) {
    constexpr std::chrono::milliseconds kDefault{60'000};
    if (value.isEmpty())
        return kDefault;
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    // !(seconds > 0) also rejects NaN, and the one-year cap keeps the millisecond product within
    // long long.
    if (!ok || !(seconds > 0) || seconds > 86'400.0 * 365) {
        qCWarning(lcEngine) << "PAGLOOM_PAGE_SECONDS is no positive number of seconds; the bound stays 60 s";
        return kDefault;
    }
    // Truncates toward zero: 0.0001 s gives 0.1 ms, raised to 1 ms.
    return std::chrono::milliseconds{std::max<long long>(1, static_cast<long long>(seconds * 1000.0))};
}

std::chrono::milliseconds PageTimeLimit() {
    // A function-local static, so later changes to the variable have no effect.
    static const std::chrono::milliseconds limit = PageTimeLimitFrom(qgetenv("PAGLOOM_PAGE_SECONDS"));
    return limit;
}

PageDeadline::PageDeadline(std::chrono::milliseconds limit)
    : m_end(std::chrono::steady_clock::now() + limit), m_limit(limit) {}

bool PageDeadline::expired() const { return std::chrono::steady_clock::now() >= m_end; }

bool PageDeadline::AbortCheck(void* data) { return static_cast<const PageDeadline*>(data)->expired(); }

bool PageDeadline::ShouldAbort(const QVariant& payload) {
    return static_cast<const PageDeadline*>(payload.value<const void*>())->expired();
}

QString PageTimeFailure(int pageNumber, std::chrono::milliseconds limit) {
    const double seconds = static_cast<double>(limit.count()) / 1000.0;
    // The C locale keeps a decimal point; 'g' prints 60000 ms as 60 and 1500 ms as 1.5.
    return QStringLiteral("page %1 took longer than %2 s").arg(pageNumber).arg(QLocale::c().toString(seconds, 'g', 6));
}
