#pragma once
// ExportProgressReceiver: the receiver an export hands to the engine for its progress reports and its cancel
// question.
//
// Threads: the object lives on the main thread. The engine's reports arrive there and the export thread waits
// until the window has shown each status (see ReportProgress). isConversionCancelled is asked directly on the
// export thread and only reads an atomic flag.
//
// Ownership: a child of the ExportController, whose state the callbacks refer to.

#include "ConversionOptions.h"

#include <atomic>
#include <functional>

class ExportProgressReceiver : public ProgressReceiver {
    Q_OBJECT
public:
    ExportProgressReceiver(std::function<void(int)> report, const std::atomic<bool>* cancelled, QObject* parent)
        : ProgressReceiver(parent), m_report(std::move(report)), m_cancelled(cancelled) {}

    // The status report of a running export (main thread).
    void reportProgress(int status) override { m_report(status); }
    // Whether the user cancelled the export (any thread).
    bool isConversionCancelled() override { return m_cancelled->load(); }

private:
    std::function<void(int)> m_report;
    const std::atomic<bool>* m_cancelled;
};
