#pragma once
// Running work on the application's main (GUI) thread.
//
// RunOnMainThread calls fn directly when the caller is already on the main thread, or when no
// QCoreApplication exists (a headless program without an event loop); otherwise it queues fn to the main
// thread and blocks until it has run. The main thread must be running its event loop for a queued call to
// complete, and must not itself be waiting for the caller. An exception thrown by fn reaches the caller in
// both cases.

#include <functional>

void RunOnMainThread(const std::function<void()>& fn);

// True when called on the thread of the QCoreApplication (false when there is none).
bool IsMainThread();
