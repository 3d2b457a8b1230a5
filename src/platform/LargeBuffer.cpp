#include "platform/LargeBuffer.h"

#include <sys/mman.h>

namespace qv {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Below this the ordinary allocator serves better: small buffers share pages.
constexpr size_t kLargeThreshold = size_t(4) << 20;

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
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p) {
        // Only advice: without huge pages the memory works the same, page by page.
        ::madvise(p, rounded, MADV_HUGEPAGE);
    }
    return p;
}

} // namespace qv
