#pragma once
// PixelMemoryBudget: a bound on the pixel memory that image renders running at the same time may hold.
//
// A render asks for the bytes it expects to hold (decoded source, canvas, converted copy) before it decodes a
// representation and gives them back once the representation is encoded. A request waits while it does not
// fit in what is left; a request larger than the whole budget runs when nothing else holds any, alone.
// Waiting requests are served lowest order first, so the render that the inserting thread needs next is never
// starved by renders further ahead.
//
// Units: bytes. Threads: any; every member is safe to call from several threads at once. A render must not
// wait for anything else while it holds a grant (it would block the others).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

class PixelMemoryBudget {
public:
    explicit PixelMemoryBudget(std::int64_t bytes);
    PixelMemoryBudget(const PixelMemoryBudget&) = delete;
    PixelMemoryBudget& operator=(const PixelMemoryBudget&) = delete;

    std::int64_t capacity() const { return m_capacity; }
    // Blocks until bytes (at least 0) are granted; order ranks waiting requests (lower first).
    void acquire(std::int64_t bytes, std::int64_t order);
    void release(std::int64_t bytes);
    // Bytes granted and not yet given back, and the number of requests waiting.
    std::int64_t held() const;
    std::size_t waiting() const;

private:
    const std::int64_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_held = 0;
    std::multiset<std::pair<std::int64_t, std::int64_t>> m_waiting;  // (order, bytes)
};

// A grant held for a scope (nothing when the budget is null).
class PixelMemoryGrant {
public:
    PixelMemoryGrant(PixelMemoryBudget* budget, std::int64_t bytes, std::int64_t order);
    ~PixelMemoryGrant();
    PixelMemoryGrant(const PixelMemoryGrant&) = delete;
    PixelMemoryGrant& operator=(const PixelMemoryGrant&) = delete;

private:
    PixelMemoryBudget* m_budget;
    std::int64_t m_bytes;
};
