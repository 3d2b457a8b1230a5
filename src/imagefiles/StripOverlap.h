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

    // The next strip of the table; runs.offsets[0 .. k] must be the strips added so far.
    void add(const StripRuns& runs, size_t k);

    bool inOrder() const { return m_inOrder; }
    bool lastFirst() const { return m_lastFirst; }

    // Whether two of the strips added share a byte.
    bool overlap(const StripRuns& runs) const;

private:
    void countSpan(const StripRuns& runs, size_t k);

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
