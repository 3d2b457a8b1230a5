/*
 * Replaces every global operator new and delete form so that each block is charged at an estimate
 * of what glibc's malloc reserves for it, not at the bytes asked for. The charge goes into a
 * shared live total whose highest value is kept as the peak, and an allocation that would push the
 * total past the limit is refused and flagged. runProbe sets that limit relative to the heap
 * already in use, runs one operation, prints the outcome, the peak growth and the refusal flag,
 * then ends the process at once.
 */
#include "support/probes/CountingHeap.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Sum of chunkBytes over the blocks now out; deallocate subtracts the same figure again.
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
// LLONG_MAX means no cap, which is the state outside runProbe's operation.
std::atomic<long long> g_limit{LLONG_MAX};
std::atomic<bool> g_refused{false};

// glibc's malloc on 64 bits: a request takes its size and a header word, rounded up to 16
// bytes, 32 at least; from 128 KiB on it may be mapped on its own, in whole pages.
long long chunkBytes(size_t n) {
    constexpr size_t kMmapThreshold = size_t{128} << 10;
    constexpr size_t kPage = 4096;
    if (n >= kMmapThreshold) {
        return static_cast<long long>((n + 16 + kPage - 1) / kPage * kPage);
    }
    // For example, n = 100 gives (100 + 8 + 15) & ~15 = 112, and n = 10 gives 32. At the mapped
    // size, n = 200000 gives 49 pages, 200704 bytes.
    return static_cast<long long>(std::max<size_t>(32, (n + 8 + 15) & ~size_t{15}));
}

void notePeak(long long live) {
    long long peak = g_peak.load();
    // On failure compare_exchange_weak reloads peak, so the loop ends once the stored peak is at
    // least live.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}

// The block keeps its size and its offset in the two words before what the caller gets.
void* allocate(size_t n, size_t align) {
    // Two words hold the size and the offset. When over-aligned, the offset equals align so the
    // returned pointer keeps the alignment: align 64 returns raw + 64.
    const size_t offset = std::max(align, 2 * sizeof(size_t));
    const long long cost = chunkBytes(n);
    // The cost is added before the check so that concurrent allocations see each other, and is
    // taken back on refusal.
    const long long live = g_live.fetch_add(cost) + cost;
    if (live > g_limit.load()) {
        g_live.fetch_sub(cost);
        g_refused = true;
        return nullptr;
    }
    notePeak(live);
    void* raw = align <= alignof(std::max_align_t)
                    ? std::malloc(n + offset)
                    : std::aligned_alloc(align, (n + offset + align - 1) / align * align);
    if (!raw) {
        g_live.fetch_sub(cost);
        return nullptr;
    }
    auto* words = reinterpret_cast<size_t*>(static_cast<char*>(raw) + offset);
    words[-1] = n;
    words[-2] = offset;
    return words;
}

void deallocate(void* p) {
    if (!p) {
        return;
    }
    auto* words = static_cast<size_t*>(p);
    const size_t n = words[-1];
    const size_t offset = words[-2];
    // Recomputed from the stored size, so the subtraction matches what allocate added.
    g_live.fetch_sub(chunkBytes(n));
    std::free(static_cast<char*>(p) - offset);
}

void* allocateOrThrow(size_t n, size_t align) {
    if (void* p = allocate(n, align)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

// The throwing forms turn a refusal into std::bad_alloc, and the nothrow forms return null.
void* operator new(size_t n) {
    return allocateOrThrow(n, alignof(std::max_align_t));
}
void* operator new[](size_t n) {
    return allocateOrThrow(n, alignof(std::max_align_t));
}
void* operator new(size_t n, std::align_val_t a) {
    return allocateOrThrow(n, size_t(a));
}
void* operator new[](size_t n, std::align_val_t a) {
    return allocateOrThrow(n, size_t(a));
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, alignof(std::max_align_t));
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, alignof(std::max_align_t));
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, size_t(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, size_t(a));
}
// The sized and aligned forms below ignore their extra arguments, since the block itself records
// its size and offset.
void operator delete(void* p) noexcept {
    deallocate(p);
}
void operator delete[](void* p) noexcept {
    deallocate(p);
}
void operator delete(void* p, size_t) noexcept {
    deallocate(p);
}
void operator delete[](void* p, size_t) noexcept {
    deallocate(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    deallocate(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    deallocate(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    deallocate(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    deallocate(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    deallocate(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    deallocate(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    deallocate(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    deallocate(p);
}

namespace qv::test {

int runProbe(int argc, char** argv, const std::map<std::string, ProbeOperation>& operations) {
    if (argc != 4) {
        return 2;
    }
    const auto operation = operations.find(argv[1]);
    char* end = nullptr;
    const long long cap = std::strtoll(argv[3], &end, 10);
    // Anything after the digits, or a negative cap, gives exit status 2, as does a wrong argument
    // count or an unknown operation.
    if (operation == operations.end() || *end != '\0' || cap < 0) {
        return 2;
    }
    const std::string path = argv[2];
    std::string outcome;
    // The heap already in use (arguments, the operation map) is the base, so the peak and the
    // limit are counted from it.
    const long long base = g_live.load();
    g_peak = base;
    g_limit = base + cap;
    try {
        outcome = operation->second(path);
    } catch (const std::bad_alloc&) {
        outcome = "bad_alloc";
    }
    // The cap is lifted before printing, so the report itself cannot be refused.
    g_limit = LLONG_MAX;
    std::printf("%s %lld %d\n", outcome.c_str(), g_peak.load() - base, g_refused.load() ? 1 : 0);
    std::fflush(stdout);
    // Whatever the operation left for static destructors is no concern of the figure.
    std::_Exit(0);
}

} // namespace qv::test
