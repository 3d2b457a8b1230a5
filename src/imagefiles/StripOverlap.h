#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// The pixel bytes of an image's strips as they lie in the file: strip k starts at offsets[k]
// and its rows take `length` bytes, the last strip's `lastLength` (fewer rows, or as many).
struct StripRuns {
    const uint32_t* offsets = nullptr;
    size_t count = 0;
    uint32_t length = 0;
    uint32_t lastLength = 0;

    uint32_t lengthOf(size_t k) const { return k + 1 == count ? lastLength : length; }
};

// Where the strips lie, gathered a strip at a time in table order, so that strips that share a
// byte are found without sorting what writers lay out in order or last first.
class StripSpread {
public:
    // fileSize bounds every offset: the file is cut into 1,024 stretches (or fewer) by which
    // strips out of order are counted.
    explicit StripSpread(uint64_t fileSize);

    // The next strip of the table; runs.offsets[0 .. k] must be the strips added so far. Inline:
    // it runs once for each of millions of strips.
    void add(const StripRuns& runs, size_t k) {
        const uint64_t from = runs.offsets[k];
        const uint64_t length = runs.lengthOf(k);
        if (length == 0) {
            return;
        }
        m_inOrder = m_inOrder && from >= m_end;
        m_lastFirst = m_lastFirst && from + length <= m_begin;
        m_end = from + length;
        m_begin = from;
        m_lowest = from < m_lowest ? from : m_lowest;
        m_highest = from > m_highest ? from : m_highest;
        m_furthest = from + length > m_furthest ? from + length : m_furthest;
        m_shortest = length < m_shortest ? length : m_shortest;
        m_bytes += length;
        ++m_spans;
        // The stretches are counted as the table goes by once the strips are found out of
        // order, so that the check of shared bytes needs no pass of its own to count them.
        if (!m_buckets.empty()) {
            ++m_buckets[(from >> m_bucketShift) + 1];
        } else if (!m_inOrder && !m_lastFirst) {
            startCounting(runs, k);
        }
    }

    bool inOrder() const { return m_inOrder; }
    bool lastFirst() const { return m_lastFirst; }

    // Whether two of the strips added share a byte.
    bool overlap(const StripRuns& runs) const;

private:
    // Counts the strips up to k by stretch, the first time they are found out of order.
    void startCounting(const StripRuns& runs, size_t k);

    bool m_inOrder = true;   // each after the one before
    bool m_lastFirst = true; // each before the one before
    uint64_t m_end = 0;      // the end of the strip before
    uint64_t m_begin = UINT64_MAX;
    uint64_t m_lowest = UINT64_MAX;
    uint64_t m_highest = 0;  // the last start
    uint64_t m_furthest = 0; // the last end
    uint64_t m_shortest = UINT64_MAX;
    uint64_t m_bytes = 0;
    size_t m_spans = 0;
    uint64_t m_fileSize = 0;
    // Once the strips are out of order: how many start in each stretch of 2^m_bucketShift bytes
    // of the file (a stretch's count at its index + 1).
    int m_bucketShift = 0;
    std::vector<uint32_t> m_buckets;
};

// Sorts spans packed as (offset << 32 | low word) by their offsets, lowest first; the low word
// rides along. A radix sort on the offset, 11 bits a pass from the lowest, the counts of every
// pass taken in one read.
void sortSpansByOffset(std::vector<uint64_t>& spans, uint64_t largestOffset);

} // namespace qv
