#pragma once

#include <vector>

// Smooths a histogram and splits it into peaks, so that a value picked in it can be widened to
// the peak around it.
class CHistogramData {
public:
    // One peak, as bin numbers.
    struct tagRangeData {
        double start;
        double peak;
        double end;
    };

    // Keeps a copy of the histogram, smoothed with AverageData(copy, 1).
    explicit CHistogramData(const std::vector<unsigned long>& hist);
    virtual ~CHistogramData();

    // Each bin becomes the truncated mean of the bins i - radius ... i + radius that exist, all
    // taken from before the call. A radius below 1 changes nothing.
    static void AverageData(std::vector<unsigned long>& hist, int radius);

    // Smooths a copy with radius 5 and walks it: a run starts at a non-zero bin, its peak is
    // the first bin below its predecessor, and it ends at the first bin that is 0 or above its
    // predecessor after the peak. Runs that fall to 0 before peaking, or are still open at the
    // last bin, give no range.
    static void MakeHistogramAreaData(const std::vector<unsigned long>& hist,
                                      std::vector<tagRangeData>& ranges);

    // The first range with start <= x <= end; false when none.
    static bool GetHistogramAreaData(long x, const std::vector<tagRangeData>& ranges,
                                     tagRangeData& out);

    // The range around x (truncated toward zero) in the held histogram: low = start and
    // high = end. False, leaving both alone, when no range holds x.
    bool GetRange(double x, double& low, double& high) const;

    // The sum of hist[start ... end] (both truncated); 0 when end is not inside the histogram or
    // start lies beyond it. A negative start counts from bin 0.
    static unsigned long GetTotalCount(const std::vector<unsigned long>& hist,
                                       const tagRangeData& range);

private:
    std::vector<unsigned long> m_Hist;
};
