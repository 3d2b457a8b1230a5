/*
 * Checks that CExponential fits an exponent g to its points. It first rescales x and y to 0 … 1 in
 * place, then tries candidate exponents from start in steps of step, below end, and keeps the best
 * one. When no candidate is tried, or only one point is held, the result is 1.0.
 */
#include "foundation/CExponential.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Points on y = 5 + 3 * ((x - 10) / 10)^g, which normalise to y = x^g.
CExponential powerCurve(double g) {
    // The eleven points run x 10 … 20 and y 5 … 8, so normalising gives t and t^g. For example, k
    // = 5 with g = 2 gives (15, 5.75), which becomes (0.5, 0.25).
    CExponential e;
    for (int k = 0; k <= 10; ++k) {
        const double t = k / 10.0;
        e.AddData(10.0 + 10.0 * t, 5.0 + 3.0 * std::pow(t, g));
    }
    return e;
}

TEST(CExponentialTest, FindsTheExponentOfNormalisedPoints) {
    struct Case {
        double g;
        double start;
        double end;
        double step;
        double expected;
    };
    // With end 2.0, only 0.5, 1.0 and 1.5 are tried, so 1.5 is the nearest to 2 that can win.
    const Case cases[] = {
        {2.0, 0.5, 3.0, 0.5, 2.0},
        {2.0, 0.5, 2.0, 0.5, 1.5}, // the end itself is not tried
        {0.5, 0.25, 3.0, 0.25, 0.5},
        {2.0, 3.0, 0.5, 0.5, 1.0}, // start past end: nothing tried
        {2.0, 2.0, 2.0, 0.5, 1.0},
        {2.0, 2.5, 3.0, 0.0, 2.5}, // a step of 0 tries the start once and ends
        {2.0, 2.5, 3.0, -1.0, 2.5},
    };
    for (const Case& c : cases) {
        CExponential e = powerCurve(c.g);
        EXPECT_DOUBLE_EQ(e.GetExponential(c.start, c.end, c.step), c.expected)
            << "g " << c.g << " over " << c.start << " .. " << c.end << " by " << c.step;
    }
}

TEST(CExponentialTest, PointsStayNormalised) {
    CExponential e;
    e.AddData(std::make_pair(10.0, 5.0));
    e.AddData(15.0, 6.5);
    e.AddData(20.0, 8.0);
    // The three points lie on a straight line, so after normalising they land exactly on 0, 0.5
    // and 1, and the fitted exponent is 1.
    e.GetExponential(0.5, 3.0, 0.5);
    ASSERT_EQ(e.m_vPoints.size(), 3u);
    EXPECT_EQ(e.m_vPoints[0], std::make_pair(0.0, 0.0));
    EXPECT_EQ(e.m_vPoints[1], std::make_pair(0.5, 0.5));
    EXPECT_EQ(e.m_vPoints[2], std::make_pair(1.0, 1.0));
    EXPECT_DOUBLE_EQ(e.GetExponential(0.5, 3.0, 0.5), 1.0) << "normalising again changes nothing";

    e.RemoveAll();
    EXPECT_TRUE(e.m_vPoints.empty());
    e.AddData(1.0, 1.0);
    EXPECT_EQ(e.GetExponential(0.5, 3.0, 0.5), 1.0) << "one point is not a curve";
}

} // namespace
