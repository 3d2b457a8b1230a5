/*
 * Keeps a histogram that is smoothed once at radius 1. Each GetRange call smooths a further copy
 * at radius 5, splits it into peak ranges with a three-state walk, and returns the range that
 * holds the queried bin. AverageData is the box filter used by both passes. GetHistogramAreaData
 * searches the ranges that MakeHistogramAreaData produces, and GetTotalCount sums one range's bins
 * in any histogram. Ranges are rebuilt on every query and never stored.
 */
#include "foundation/CHistogramData.h"

#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>

namespace {

// The smoothing radius of the peak split; the constructor smooths with radius 1 before.
constexpr int kPeakSmoothingRadius = 5;
constexpr int kHeldSmoothingRadius = 1;

} // namespace

CHistogramData::CHistogramData(const std::vector<unsigned long>& hist) : m_Hist(hist) {
    // The held copy is smoothed here, so a range query effectively sees two passes, first radius 1
    // and then radius 5.
    AverageData(m_Hist, kHeldSmoothingRadius);
}

CHistogramData::~CHistogramData() = default;

void CHistogramData::AverageData(std::vector<unsigned long>& hist, int radius) {
    if (radius < 1 || hist.empty()) {
        return;
    }
    // Every mean reads this untouched copy; averaging in place would feed already-smoothed bins
    // into their neighbours' windows.
    const std::vector<unsigned long> before = hist;
    const long n = static_cast<long>(before.size());
    for (long i = 0; i < n; ++i) {
        const long lo = std::max(0L, i - radius);
        const long hi = std::min(n - 1, i + static_cast<long>(radius));
        unsigned __int128 sum = 0;
        for (long k = lo; k <= hi; ++k) {
            sum += before[k];
        }
        // Edge windows are shorter, so they divide by fewer bins. For {3, 4, 10} at radius 1: bin
        // 0 = 7/2 = 3, bin 1 = 17/3 = 5, bin 2 = 14/2 = 7.
        hist[i] = static_cast<unsigned long>(sum / static_cast<unsigned>(hi - lo + 1));
    }
}

void CHistogramData::MakeHistogramAreaData(const std::vector<unsigned long>& hist,
                                           std::vector<tagRangeData>& ranges) {
    std::vector<unsigned long> h = hist;
    AverageData(h, kPeakSmoothingRadius);
    ranges.clear();
    enum class State { Idle, Rising, Falling } state = State::Idle;
    tagRangeData range{0.0, 0.0, 0.0};
    for (size_t i = 0; i < h.size(); ++i) {
        switch (state) {
        case State::Idle:
            if (h[i] != 0) {
                range.start = static_cast<double>(i);
                state = State::Rising;
            }
            break;
        case State::Rising:
            if (h[i] == 0) {
                state = State::Idle;
            } else if (h[i - 1] > h[i]) {
                range.peak = static_cast<double>(i);
                state = State::Falling;
            }
            break;
        case State::Falling:
            // The bin that ends a range belongs to it; when it is a rise, the next non-zero bin
            // starts a new range, so ranges can touch but not overlap.
            if (h[i] == 0 || h[i - 1] < h[i]) {
                range.end = static_cast<double>(i);
                ranges.push_back(range);
                state = State::Idle;
            }
            break;
        }
    }
}

bool CHistogramData::GetHistogramAreaData(long x, const std::vector<tagRangeData>& ranges,
                                          tagRangeData& out) {
    const double v = static_cast<double>(x);
    for (const tagRangeData& r : ranges) {
        if (r.start <= v && v <= r.end) {
            out = r;
            return true;
        }
    }
    return false;
}

bool CHistogramData::GetRange(double x, double& low, double& high) const {
    std::vector<tagRangeData> ranges;
    MakeHistogramAreaData(m_Hist, ranges);
    tagRangeData r;
    // NaN is refused before clampToInt converts x to a bin number.
    if (std::isnan(x) || !GetHistogramAreaData(qv::clampToInt<long>(x), ranges, r)) {
        return false;
    }
    low = r.start;
    high = r.end;
    return true;
}

unsigned long CHistogramData::GetTotalCount(const std::vector<unsigned long>& hist,
                                            const tagRangeData& range) {
    const double n = static_cast<double>(hist.size());
    // The negated tests also send NaN bounds to 0. For 256 bins with start -3 and end 10, the sum
    // covers bins 0 through 10.
    if (!(range.start < n) || !(range.end < n) || !(range.end >= 0.0)) {
        return 0;
    }
    const size_t first = range.start > 0.0 ? static_cast<size_t>(range.start) : 0;
    const size_t last = static_cast<size_t>(range.end);
    unsigned long sum = 0;
    for (size_t i = first; i <= last; ++i) {
        sum += hist[i];
    }
    return sum;
}
