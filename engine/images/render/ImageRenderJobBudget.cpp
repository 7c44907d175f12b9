// PixelMemoryBudget: grants of pixel memory to renders running at the same time, lowest order first.
#include "ImageRenderJobBudget.h"

#include <algorithm>

PixelMemoryBudget::PixelMemoryBudget(std::int64_t bytes) : m_capacity(std::max<std::int64_t>(bytes, 0)) {}

void PixelMemoryBudget::acquire(std::int64_t bytes, std::int64_t order) {
    bytes = std::max<std::int64_t>(bytes, 0);
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto waiting = m_waiting.emplace(order, bytes);
    // Only a request of the lowest waiting order may go, so a large request is not overtaken for ever by
    // small ones further ahead.
    m_changed.wait(lock, [&] {
        return m_waiting.begin()->first == order && (m_held == 0 || m_held + bytes <= m_capacity);
    });
    m_waiting.erase(waiting);
    m_held += bytes;
    // The next waiter may fit as well.
    m_changed.notify_all();
}

void PixelMemoryBudget::release(std::int64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = std::max<std::int64_t>(m_held - std::max<std::int64_t>(bytes, 0), 0);
    }
    m_changed.notify_all();
}

std::int64_t PixelMemoryBudget::held() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

std::size_t PixelMemoryBudget::waiting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting.size();
}

PixelMemoryGrant::PixelMemoryGrant(PixelMemoryBudget* budget, std::int64_t bytes, std::int64_t order)
    : m_budget(budget), m_bytes(std::max<std::int64_t>(bytes, 0)) {
    if (m_budget) m_budget->acquire(m_bytes, order);
}

PixelMemoryGrant::~PixelMemoryGrant() {
    if (m_budget) m_budget->release(m_bytes);
}
