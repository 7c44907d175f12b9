#pragma once
// Why something failed, carried from where the failure is found to the driver that reports it.
//
// Each thread has one current reason. Code that finds a failure calls Fail(reason), which records the reason
// unless one is already recorded and answers false, so `return Fail("no such file");` both reports and
// returns. The first reason recorded wins: the innermost, most specific cause is kept, and outer layers that
// fail only because an inner call failed add nothing. A driver opens a FailureScope around one unit of work
// (an entry, a page, a write); the scope starts with no reason and restores the outer reason when it ends, so
// a failure that was handled (a fallback that succeeded) never leaks into the next unit.
//
// Reasons are short English phrases without a trailing period, as the user reads them after a path:
// "no such file", "JPEG with 12-bit samples is not supported", "disk full while writing /x/y.pdf".
//
// Threads: the reason is thread-local; work handed to another thread opens its own scope there and carries
// the reason back with its result. Nothing here allocates unless a reason is recorded.

#include <QString>
#include <vector>

// One failed piece of a run: the entry (index into the caller's list, -1 for a failure of the run itself,
// such as writing the merged file) and the file the failure is about, with its reason.
struct ConversionFailure {
    int index = -1;
    QString path;    // local path of the source, or of the destination when writing failed
    QString reason;  // never empty: "could not be converted" when no layer said more
};

using ConversionFailures = std::vector<ConversionFailure>;

// Records reason as the thread's current failure unless one is already recorded; always answers false.
bool Fail(const QString& reason);
// Records reason even when another is recorded (a caller that knows better, e.g. the page of a multi-page
// source: "page 2 of 3 cannot be decoded: ..." built from the inner reason).
bool FailReplacing(const QString& reason);
// The thread's current reason, empty when none is recorded.
QString CurrentFailureReason();

// Reasons for a failed write of path with errno err: "disk full while writing PATH" for ENOSPC, EFBIG and
// EDQUOT, "cannot write PATH: <strerror>" otherwise. FailWrite records it and answers false.
QString WriteFailureReason(const QString& path, int err);
bool FailWrite(const QString& path, int err);
// "cannot read PATH: <strerror>", with "no such file" for ENOENT.
QString ReadFailureReason(const QString& path, int err);

class FailureScope {
public:
    FailureScope();
    ~FailureScope();
    FailureScope(const FailureScope&) = delete;
    FailureScope& operator=(const FailureScope&) = delete;

    // The reason recorded inside this scope, or fallback when none was.
    QString reason(const QString& fallback = QStringLiteral("could not be converted")) const;
    bool hasReason() const;
    // Forgets the reason recorded so far (a failure that was handled).
    void clear();

private:
    QString m_outer;
};

// Appends a failure for entry index about path, with the reason of scope.
void AddFailure(ConversionFailures* failures, int index, const QString& path, const FailureScope& scope);
