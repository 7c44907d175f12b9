// The store of idle coefficient mappings (see JPEGCoefficientMemory.h).
#include "JPEGCoefficientMemory.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace {

constexpr size_t kGranule = size_t(2) << 20;  // a huge page: mappings are asked for huge pages

struct IdleStore {
    std::mutex mutex;
    std::vector<CoefficientMapping> idle;
    size_t idleBytes = 0;
};

IdleStore& Store() {
    static IdleStore* store = new IdleStore;  // never destroyed: transcodes may end during the program's exit
    return *store;
}

void Unmap(const CoefficientMapping& mapping) {
    if (mapping.memory) munmap(mapping.memory, mapping.bytes);
}

}  // namespace

CoefficientMapping TakeJPEGCoefficientMemory(size_t bytes) {
    if (bytes == 0 || bytes > size_t(1) << 40) return {};
    const size_t rounded = (bytes + kGranule - 1) / kGranule * kGranule;
    {
        IdleStore& store = Store();
        const std::lock_guard<std::mutex> lock(store.mutex);
        // The smallest idle mapping that holds the bytes, unless it is more than twice what is needed.
        size_t best = store.idle.size();
        for (size_t i = 0; i < store.idle.size(); ++i) {
            const size_t size = store.idle[i].bytes;
            if (size >= rounded && size / 2 <= rounded && (best == store.idle.size() || size < store.idle[best].bytes))
                best = i;
        }
        if (best < store.idle.size()) {
            const CoefficientMapping found = store.idle[best];
            store.idle.erase(store.idle.begin() + std::ptrdiff_t(best));
            store.idleBytes -= found.bytes;
            return found;
        }
    }
    void* memory = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return {};
    madvise(memory, rounded, MADV_HUGEPAGE);  // fewer page faults where the system allows; a hint only
    return {memory, rounded, true};
}

void GiveJPEGCoefficientMemory(const CoefficientMapping& mapping) {
    if (!mapping.memory) return;
    {
        IdleStore& store = Store();
        const std::lock_guard<std::mutex> lock(store.mutex);
        if (store.idleBytes + mapping.bytes <= kMaxIdleCoefficientBytes) {
            store.idle.push_back(mapping);
            store.idleBytes += mapping.bytes;
            return;
        }
    }
    Unmap(mapping);
}

void ReleaseIdleJPEGCoefficientMemory() {
    std::vector<CoefficientMapping> idle;
    {
        IdleStore& store = Store();
        const std::lock_guard<std::mutex> lock(store.mutex);
        idle.swap(store.idle);
        store.idleBytes = 0;
    }
    for (const CoefficientMapping& mapping : idle) Unmap(mapping);
}
