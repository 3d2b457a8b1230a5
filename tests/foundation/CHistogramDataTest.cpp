/*
 * Tests CHistogramData. AverageData smooths a histogram with a box over the neighbours that exist.
 * Peaks are found as start, peak and end ranges over the smoothed data, and GetRange picks the
 * range around a chosen value. GetTotalCount sums the bins between two positions. Inputs outside
 * the histogram, NaN and empty data give no range or a sum of 0.
 */
#include "foundation/CHistogramData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Hist = std::vector<unsigned long>;

TEST(CHistogramDataTest, AverageDataUsesOnlyExistingNeighbours) {
    struct Case {
        Hist in;
        int radius;
        Hist out;
    };
    // Division is integer and counts only neighbours that exist. For {3, 6, 9} with radius 1, bin
    // 0 is (3 + 6) / 2 = 4, bin 1 is 18 / 3 = 6 and bin 2 is 15 / 2 = 7. A lone 110 spreads as 110
    // / 3 = 36.
    const Case cases[] = {
        {{3, 6, 9}, 1, {4, 6, 7}},
        {{0, 0, 110, 0, 0}, 1, {0, 36, 36, 36, 0}},
        {{5}, 3, {5}},
        {{1, 2, 3}, 0, {1, 2, 3}},
        {{}, 2, {}},
    };
    for (const Case& c : cases) {
        Hist h = c.in;
        CHistogramData::AverageData(h, c.radius);
        EXPECT_EQ(h, c.out);
    }
}

TEST(CHistogramDataTest, PeakAroundAPickedValue) {
    Hist h(40, 0);
    const unsigned long hump[] = {10, 20, 30, 40, 50, 60, 70, 60, 50, 40, 30, 20, 10};
    for (int i = 0; i < 13; ++i) {
        h[14 + i] = hump[i];
    }
    CHistogramData data(h);
    double low = -1, high = -1;
    // 20.9 falls in bin 20, inside the hump at 14 … 26. The range reported, 9 … 32, is wider than
    // the raw hump.
    ASSERT_TRUE(data.GetRange(20.9, low, high));
    EXPECT_EQ(low, 9.0);
    EXPECT_EQ(high, 32.0);
    low = high = -1;
    // On failure low and high keep their old values, as the check that low is still -1 shows.
    EXPECT_FALSE(data.GetRange(5, low, high));
    EXPECT_FALSE(data.GetRange(std::nan(""), low, high));
    EXPECT_FALSE(data.GetRange(1e300, low, high));
    EXPECT_EQ(low, -1.0);
}

TEST(CHistogramDataTest, PeakSplitRules) {
    std::vector<CHistogramData::tagRangeData> ranges;
    // A single bin smooths to a plateau that drops straight to 0: no range.
    Hist single(40, 0);
    single[20] = 110;
    CHistogramData::MakeHistogramAreaData(single, ranges);
    EXPECT_TRUE(ranges.empty());

    // Two humps: the first range ends where the histogram rises again, and the second can
    // start only after that bin.
    Hist two(80, 0);
    for (int i = 0; i < 10; ++i) {
        // The first hump covers bins 10 … 19 and peaks at 100 in bin 15. The second covers 22 … 31
        // and peaks at 300 in bin 27, with only two empty bins between them.
        two[10 + i] = 100 - std::abs(i - 5) * 15;
        two[22 + i] = 300 - std::abs(i - 5) * 40;
    }
    CHistogramData::MakeHistogramAreaData(two, ranges);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_LT(ranges[0].start, ranges[0].peak);
    EXPECT_LT(ranges[0].peak, ranges[0].end);
    EXPECT_GT(ranges[1].start, ranges[0].end);
    CHistogramData::tagRangeData found{};
    EXPECT_TRUE(
        CHistogramData::GetHistogramAreaData(static_cast<long>(ranges[1].end), ranges, found));
    EXPECT_EQ(found.start, ranges[1].start);
}

TEST(CHistogramDataTest, TotalCountStaysInsideTheHistogram) {
    const Hist h = {1, 2, 3, 4};
    struct Case {
        double start, end;
        unsigned long sum;
    };
    // Positions are truncated and both ends count: 1.9 … 2.9 becomes bins 1 … 2, giving 2 + 3 = 5.
    // A negative start is clamped to 0 (-2 … 1 gives 3). An end past the last bin, a start past
    // the end, a negative end or NaN gives 0.
    const Case cases[] = {
        {1, 3, 9}, {0, 0, 1},  {1.9, 2.9, 5}, {1, 4, 0},
        {4, 3, 0}, {-2, 1, 3}, {0, -1, 0},    {std::nan(""), 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CHistogramData::GetTotalCount(h, {c.start, 0, c.end}), c.sum)
            << c.start << " ... " << c.end;
    }
}

} // namespace
