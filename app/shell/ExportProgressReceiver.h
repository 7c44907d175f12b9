#pragma once
// ExportProgressReceiver: the object an export hands to the engine as the receiver of its progress reports
// and of its cancel question (the engine finds both methods by name).
//
// Threads: the object lives on the main thread. The engine's reports arrive there through blocking queued
// calls, so the export thread waits until the window has shown each status. isConversionCancelled is asked
// directly on the export thread and only reads an atomic flag.
//
// Ownership: a child of the window; the callbacks refer to the window and must not outlive it.

#include <QObject>

#include <atomic>
#include <functional>

class ExportProgressReceiver : public QObject {
    Q_OBJECT
public:
    ExportProgressReceiver(std::function<void(int)> report, const std::atomic<bool>* cancelled, QObject* parent)
        : QObject(parent), m_report(std::move(report)), m_cancelled(cancelled) {}

    // The status report of a running export (main thread).
    Q_INVOKABLE void ChangeProgressStatus(int status) { m_report(status); }
    // Whether the user cancelled the export (any thread).
    Q_INVOKABLE bool isConversionCancelled() const { return m_cancelled->load(); }

private:
    std::function<void(int)> m_report;
    const std::atomic<bool>* m_cancelled;
};
