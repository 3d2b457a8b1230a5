#include "platform/LargeBuffer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sys/mman.h>
#include <unordered_map>
#include <vector>

namespace qv {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Below this the ordinary allocator serves better: small buffers share pages.
constexpr size_t kLargeThreshold = size_t(4) << 20;
// Blocks kept for reuse at most: a batch image needs its decoded bitmap and two decoded ahead,
// the working image, its source, the bitmap it is encoded from and the encoder's output.
constexpr size_t kMaxKept = 8;

struct Reuse {
    std::mutex mutex;
    int scopes = 0;
    // Blocks handed out while a scope was alive, with their sizes, so that their release can
    // keep them; and the released blocks kept.
    std::unordered_map<void*, size_t> sizes;
    std::vector<std::pair<void*, size_t>> kept;
    std::atomic<bool> tracking{false};
};

Reuse& reuse() {
    static Reuse* r = new Reuse; // outlives every static buffer freed at exit
    return *r;
}

void* allocateAligned(size_t rounded) {
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p) {
        // Only advice: without huge pages the memory works the same, page by page.
        ::madvise(p, rounded, MADV_HUGEPAGE);
    }
    return p;
}

} // namespace

void* allocateLarge(size_t bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    if (bytes < kLargeThreshold) {
        return std::malloc(bytes);
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < bytes) {
        return nullptr;
    }
    Reuse& r = reuse();
    if (!r.tracking.load(std::memory_order_acquire)) {
        return allocateAligned(rounded);
    }
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.scopes == 0) {
        return allocateAligned(rounded);
    }
    auto same = std::find_if(r.kept.begin(), r.kept.end(),
                             [rounded](const auto& k) { return k.second == rounded; });
    if (same != r.kept.end()) {
        void* p = same->first;
        r.kept.erase(same);
        return p;
    }
    void* p = allocateAligned(rounded);
    if (p) {
        try {
            r.sizes.emplace(p, rounded);
        } catch (...) {
            // Not tracked: it is freed as any other block.
        }
    }
    return p;
}

void releaseLarge(void* p) {
    if (!p) {
        return;
    }
    Reuse& r = reuse();
    if (r.tracking.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.sizes.find(p);
        if (it != r.sizes.end()) {
            if (r.scopes > 0 && r.kept.size() < kMaxKept) {
                try {
                    r.kept.emplace_back(p, it->second);
                    return;
                } catch (...) {
                }
            }
            r.sizes.erase(it);
            if (r.scopes == 0 && r.sizes.empty()) {
                r.tracking.store(false, std::memory_order_release);
            }
        }
    }
    std::free(p);
}

LargeBufferReuse::LargeBufferReuse() {
    Reuse& r = reuse();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.scopes;
    r.tracking.store(true, std::memory_order_release);
}

LargeBufferReuse::~LargeBufferReuse() {
    Reuse& r = reuse();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (--r.scopes > 0) {
        return;
    }
    for (const auto& k : r.kept) {
        r.sizes.erase(k.first);
        std::free(k.first);
    }
    r.kept.clear();
    // Blocks still in use stay tracked until they are freed.
    if (r.sizes.empty()) {
        r.tracking.store(false, std::memory_order_release);
    }
}

} // namespace qv
