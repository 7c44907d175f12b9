#pragma once
// Tasks run on a few threads of their own while the adding thread goes on with its work, with at most
// `capacity` tasks waiting or running at once: Add waits for room, which bounds what the tasks hold (a drawn
// page, a decoded image).
//
// Threads: Add and FinishAndWait are called by one thread, the owner. Tasks run on the queue's threads, in
// the order added when there is one thread; each task must be safe beside the others and the owner's work.
// The destructor waits for every task added.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BoundedTaskQueue {
public:
    BoundedTaskQueue(int threads, int capacity) : m_capacity(capacity < 1 ? 1 : capacity) {
        for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Loop(); });
    }
    ~BoundedTaskQueue() { FinishAndWait(); }
    BoundedTaskQueue(const BoundedTaskQueue&) = delete;
    BoundedTaskQueue& operator=(const BoundedTaskQueue&) = delete;

    void Add(std::function<void()> task) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held < m_capacity; });
        ++m_held;
        m_pending.push_back(std::move(task));
        m_changed.notify_all();
    }

    // Runs what was added and ends the threads.
    void FinishAndWait() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads)
            if (thread.joinable()) thread.join();
        m_threads.clear();
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_closed || !m_pending.empty(); });
                if (m_pending.empty()) return;
                task = std::move(m_pending.front());
                m_pending.pop_front();
            }
            task();
            task = nullptr;  // what the task held goes before its room is given back
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_held;
            m_changed.notify_all();
        }
    }

    const int m_capacity;
    int m_held = 0;
    bool m_closed = false;
    std::deque<std::function<void()>> m_pending;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};
