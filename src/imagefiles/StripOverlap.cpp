#include "imagefiles/StripOverlap.h"

#include <algorithm>
#include <bit>

#include <sys/mman.h>

namespace qv {

namespace {

// The stretches of the file by which strips out of order are checked: 2^10, so that a
// stretch's table of cells stays in the processor's cache and the strips are written to few
// places at once.
constexpr int kSpreadBucketBits = 10;

// Room for spans that are all written before they are read: mapped anew, in huge pages where
// the system gives them, so that millions of strips cost a few page faults instead of thousands
// and no clearing. Empty when the system has no memory for it.
class SpanBuffer {
public:
    explicit SpanBuffer(size_t n) {
        m_bytes =
            (std::max<size_t>(n, 1) * sizeof(uint64_t) + kHugePage - 1) / kHugePage * kHugePage;
        // One huge page more, to start on a huge page's boundary.
        void* mapped = ::mmap(nullptr, m_bytes + kHugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            m_bytes = 0;
            return;
        }
        m_mapped = static_cast<uint8_t*>(mapped);
        const uintptr_t at =
            (reinterpret_cast<uintptr_t>(m_mapped) + kHugePage - 1) & ~(kHugePage - 1);
        m_data = reinterpret_cast<uint64_t*>(at);
        ::madvise(m_data, m_bytes, MADV_HUGEPAGE);
    }
    ~SpanBuffer() {
        if (m_mapped) {
            ::munmap(m_mapped, m_bytes + kHugePage);
        }
    }
    SpanBuffer(const SpanBuffer&) = delete;
    SpanBuffer& operator=(const SpanBuffer&) = delete;
    explicit operator bool() const { return m_data != nullptr; }
    uint64_t& operator[](size_t i) { return m_data[i]; }
    uint64_t* get() { return m_data; }

private:
    static constexpr size_t kHugePage = size_t(2) << 20;
    uint8_t* m_mapped = nullptr;
    uint64_t* m_data = nullptr;
    size_t m_bytes = 0;
};

// Whether spans sorted by their offsets (packed as (offset << 32 | length)) share a byte: each
// is held against the furthest end before it.
bool sortedSpansOverlap(const uint64_t* spans, size_t n, uint64_t& end) {
    for (size_t i = 0; i < n; ++i) {
        const uint64_t from = spans[i] >> 32;
        if (from < end) {
            return true;
        }
        end = std::max(end, from + (spans[i] & 0xFFFFFFFFu));
    }
    return false;
}

} // namespace

void sortSpansByOffset(std::vector<uint64_t>& spans, uint64_t largestOffset) {
    constexpr int kDigitBits = 11;
    constexpr size_t kDigits = size_t(1) << kDigitBits;
    int passes = 0;
    while (passes < 3 && (largestOffset >> (passes * kDigitBits)) != 0) {
        ++passes;
    }
    std::vector<uint32_t> counts(kDigits * passes, 0);
    for (uint64_t span : spans) {
        for (int p = 0; p < passes; ++p) {
            ++counts[p * kDigits + ((span >> (32 + p * kDigitBits)) & (kDigits - 1))];
        }
    }
    std::vector<uint64_t> moved(spans.size());
    for (int p = 0; p < passes; ++p) {
        uint32_t* next = counts.data() + p * kDigits;
        uint32_t sum = 0;
        for (size_t d = 0; d < kDigits; ++d) {
            const uint32_t here = next[d];
            next[d] = sum;
            sum += here;
        }
        const int shift = 32 + p * kDigitBits;
        for (uint64_t span : spans) {
            moved[next[(span >> shift) & (kDigits - 1)]++] = span;
        }
        spans.swap(moved);
    }
}

StripSpread::StripSpread(uint64_t fileSize)
    : m_fileSize(fileSize),
      m_bucketShift(std::max(0, int(std::bit_width(fileSize)) - kSpreadBucketBits)) {}

void StripSpread::startCounting(const StripRuns& runs, size_t k) {
    m_buckets.assign(static_cast<size_t>(m_fileSize >> m_bucketShift) + 2, 0);
    for (size_t j = 0; j <= k; ++j) {
        if (runs.lengthOf(j) > 0) {
            ++m_buckets[(uint64_t(runs.offsets[j]) >> m_bucketShift) + 1];
        }
    }
}

bool StripSpread::overlap(const StripRuns& runs) const {
    // Writers lay strips out in order, or now and then last first, which the pass that found
    // the spread confirms without a copy.
    if (m_inOrder || m_lastFirst) {
        return false;
    }
    // More bytes than the stretch of the file they lie in cannot all be apart.
    if (m_bytes > m_furthest - m_lowest) {
        return true;
    }
    const uint64_t lowest = m_lowest;
    const size_t n = runs.count;
    auto packed = [&](size_t k) { return uint64_t(runs.offsets[k]) << 32 | runs.lengthOf(k); };
    auto sortAll = [&]() {
        std::vector<uint64_t> spans;
        spans.reserve(m_spans);
        for (size_t k = 0; k < n; ++k) {
            if (runs.lengthOf(k) > 0) {
                spans.push_back(packed(k) - (lowest << 32));
            }
        }
        sortSpansByOffset(spans, m_highest - lowest);
        uint64_t furthest = 0;
        return sortedSpansOverlap(spans.data(), spans.size(), furthest);
    };
    // Spans that are apart start at least `shortest` bytes from each other, so in cells of
    // 2^fine <= shortest bytes each cell holds one start at most. The spans go to their stretch
    // of the file in one pass, and each stretch is laid out by cell in a small table that stays
    // in the processor's cache. Where the cells are many more than the spans (small strips far
    // apart) the spans are sorted instead.
    const int fine = std::bit_width(m_shortest) - 1;
    const int shift = m_bucketShift;
    const size_t buckets = m_buckets.size() - 1;
    const size_t cellsInBucket = shift > fine ? size_t(1) << (shift - fine) : 1;
    if (uint64_t(cellsInBucket) * buckets > 4 * uint64_t(m_spans) + 65536) {
        return sortAll();
    }
    std::vector<uint32_t> bucketStart(m_buckets);
    for (size_t b = 0; b < buckets; ++b) {
        bucketStart[b + 1] += bucketStart[b];
        // More starts than cells in a stretch: two share a cell.
        if (bucketStart[b + 1] - bucketStart[b] > cellsInBucket) {
            return true;
        }
    }
    SpanBuffer spans(m_spans);
    if (!spans) {
        return sortAll();
    }
    {
        std::vector<uint32_t> next(bucketStart.begin(), bucketStart.end() - 1);
        for (size_t k = 0; k < n; ++k) {
            if (runs.lengthOf(k) > 0) {
                spans[next[runs.offsets[k] >> shift]++] = packed(k);
            }
        }
    }
    const uint64_t cellMask = cellsInBucket - 1;
    // 0 marks an empty cell (a span's length is never 0); the cells are emptied as they are
    // read.
    std::vector<uint64_t> cells(cellsInBucket, 0);
    uint64_t end = 0;
    for (size_t b = 0; b < buckets; ++b) {
        const uint32_t first = bucketStart[b];
        const uint32_t last = bucketStart[b + 1];
        if (last - first <= 1) {
            if (sortedSpansOverlap(spans.get() + first, last - first, end)) {
                return true;
            }
            continue;
        }
        bool shared = false;
        for (uint32_t i = first; i < last; ++i) {
            uint64_t& cell = cells[(spans[i] >> 32 >> fine) & cellMask];
            shared = shared || cell != 0;
            cell = spans[i];
        }
        bool overlap = shared;
        for (uint64_t& cell : cells) {
            if (cell != 0) {
                overlap = overlap || sortedSpansOverlap(&cell, 1, end);
                cell = 0;
            }
        }
        if (overlap) {
            return true;
        }
    }
    return false;
}

} // namespace qv
