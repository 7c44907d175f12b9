/*
 * Keeps one failure reason per thread: Fail keeps the first recorded reason, FailReplacing
 * overwrites it, and FailureScope saves the outer reason on entry and restores it on exit, so each
 * scope sees only its own failures.
 */
#include "Failure.h"

#include <cerrno>
#include <cstring>

namespace {
thread_local QString t_reason;
}

bool Fail(const QString& reason) {
    if (t_reason.isEmpty()) t_reason = reason;
    return false;
}

bool FailReplacing(const QString& reason) {
    t_reason = reason;
    return false;
}

QString CurrentFailureReason() { return t_reason; }

QString WriteFailureReason(const QString& path, int err) {
    // Running out of space gets one wording, whichever of the three codes the system reported.
    if (err == ENOSPC || err == EFBIG || err == EDQUOT)
        return QStringLiteral("disk full while writing %1").arg(path);
    return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
}

bool FailWrite(const QString& path, int err) { return Fail(WriteFailureReason(path, err)); }

QString ReadFailureReason(const QString& path, int err) {
    if (err == ENOENT) return QStringLiteral("no such file");
    return QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
}

// The clear makes the scope start empty whatever the moved-from string holds; the destructor puts
// the outer reason back, discarding anything recorded inside.
FailureScope::FailureScope() : m_outer(std::move(t_reason)) { t_reason.clear(); }

FailureScope::~FailureScope() { t_reason = std::move(m_outer); }

QString FailureScope::reason(const QString& fallback) const {
    return t_reason.isEmpty() ? fallback : t_reason;
}

bool FailureScope::hasReason() const { return !t_reason.isEmpty(); }

void FailureScope::clear() { t_reason.clear(); }

void AddFailure(ConversionFailures* failures, int index, const QString& path, const FailureScope& scope) {
    if (failures) failures->push_back({index, path, scope.reason()});
}
