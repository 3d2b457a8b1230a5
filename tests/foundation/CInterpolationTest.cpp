/*
 * Tests CInterpolation, a table of (x, y) points kept sorted by x. It answers natural cubic spline
 * lookups once MakeSplineTable has run, and piecewise linear lookups clamped or unclamped at the
 * ends. AddTableData fills m_Table, MakeSplineTable solves the second derivatives into m_vSpline,
 * and DoSpline or DoSplineMany evaluate the result. The tests read m_Table, m_vTable, m_vSpline,
 * m_MinX and m_MaxX directly to check that state.
 */
#include "foundation/CInterpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Adds the points in the order given, then builds the spline. The caller gets a copy of the built
// object.
CInterpolation spline(std::initializer_list<std::pair<double, double>> points) {
    CInterpolation s;
    for (const auto& [x, y] : points) {
        s.AddTableData(x, y);
    }
    s.MakeSplineTable();
    return s;
}

// A repeated x keeps its first y, and a NaN x is dropped, so the four calls leave two points.
TEST(CInterpolationTest, FirstPointForAnXStays) {
    CInterpolation s;
    s.AddTableData(1.0, 5.0);
    s.AddTableData(1.0, 7.0);
    s.AddTableData(0.0, 1.0);
    s.AddTableData(std::nan(""), 3.0);
    ASSERT_EQ(s.m_Table.size(), 2u);
    EXPECT_EQ(s.m_Table.rbegin()->y, 5.0);
    EXPECT_EQ(s.m_Table.begin()->x, 0.0) << "kept in ascending x whatever the order added";
}

TEST(CInterpolationTest, SplineThroughKnownPoints) {
    struct Case {
        CInterpolation s;
        double x;
        double y;
    };
    // The spline through a straight line is that line, also beyond the ends: 2.0 gives 4.0 and
    // -1.0 gives -2.0.
    const CInterpolation line = spline({{0, 0}, {1, 2}});
    // Worked point for arch at 0.5: with h=1 and A=B=0.5, the chord gives 0.5. Curvature adds
    // (B³−B)·M1/6 = (−0.375)(−3)/6 = 0.1875, so the result is 0.6875.
    const CInterpolation arch = spline({{0, 0}, {1, 1}, {2, 0}});
    const CInterpolation wave = spline({{3, 1}, {0, 0}, {2, 0}, {1, 1}});
    const CInterpolation uneven = spline({{0, 0}, {1, 1}, {3, 0}});
    // Hand-solved natural splines: arch has second derivatives (0, -3, 0), wave (0, -4, 4, 0),
    // uneven (0, -1.5, 0).
    const Case cases[] = {
        {line, 0.25, 0.5},   {line, 2.0, 4.0},   {line, -1.0, -2.0},   {arch, 0.5, 0.6875},
        {arch, 1.5, 0.6875}, {arch, -1.0, -1.0}, {arch, 3.0, -1.0},    {wave, 0.5, 0.75},
        {wave, 1.5, 0.5},    {wave, 2.5, 0.25},  {uneven, 2.0, 0.875},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.s.DoSpline(c.x), c.y) << "at " << c.x;
    }

    ASSERT_EQ(arch.m_vSpline.size(), 3u);
    EXPECT_DOUBLE_EQ(arch.m_vSpline[0], 0.0);
    EXPECT_DOUBLE_EQ(arch.m_vSpline[1], -3.0);
    EXPECT_DOUBLE_EQ(arch.m_vSpline[2], 0.0);
    // m_MinX and m_MaxX are the smallest and largest x, whatever order the points were added in.
    EXPECT_EQ(wave.m_MinX, 0.0);
    EXPECT_EQ(wave.m_MaxX, 3.0);
}

// The spline must give each knot's y bit for bit. A straight line has zero second derivatives, so
// it must follow 3x−1 within 1e-12 across and beyond the knots.
TEST(CInterpolationTest, SplineHitsEveryKnotAndFollowsAStraightLine) {
    // Uneven spacing exercises the weights of the tridiagonal solve.
    const double xs[] = {-2.0, -1.5, 0.0, 0.25, 1.0, 4.0, 4.5, 9.0};
    CInterpolation curved;
    CInterpolation straight;
    for (double x : xs) {
        curved.AddTableData(x, std::sin(x));
        straight.AddTableData(x, 3.0 * x - 1.0);
    }
    curved.MakeSplineTable();
    straight.MakeSplineTable();
    for (double x : xs) {
        EXPECT_EQ(curved.DoSpline(x), std::sin(x)) << "knot " << x;
    }
    for (double x = -3.0; x <= 10.0; x += 0.37) {
        EXPECT_NEAR(straight.DoSpline(x), 3.0 * x - 1.0, 1e-12) << "at " << x;
    }
}

// DoSplineMany must match DoSpline element by element. This covers ascending x, x out of order, x
// beyond both ends, NaN, and tables of one point and of none.
TEST(CInterpolationTest, ManyPointsAtOnceMatchOneByOne) {
    CInterpolation s;
    for (double x : {0.0, 0.1, 0.15, 0.5, 0.55, 0.9, 1.0}) {
        s.AddTableData(x, std::cos(7.0 * x));
    }
    s.MakeSplineTable();
    const CInterpolation one = spline({{0.3, 0.7}});
    const CInterpolation none = spline({});
    const double nan = std::nan("");
    // Ascending through every interval and its knots, then out of order, beyond both ends, NaN.
    std::vector<double> xs;
    for (int i = -20; i <= 120; ++i) {
        xs.push_back(i / 100.0);
    }
    for (double x : {0.15, 0.55, 1.0, 0.0, 0.9, -0.5, 2.0, 0.12, nan, 0.5, 0.1}) {
        xs.push_back(x);
    }
    const CInterpolation* tables[] = {&s, &one, &none};
    for (const CInterpolation* table : tables) {
        // out is prefilled with -99, so any slot left unwritten shows as a mismatch.
        std::vector<double> out(xs.size(), -99.0);
        table->DoSplineMany(xs.data(), xs.size(), out.data());
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const double expected = table->DoSpline(xs[k]);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(out[k])) << "at " << xs[k];
            } else {
                EXPECT_EQ(out[k], expected) << "at " << xs[k];
            }
        }
    }
}

// DoLinear clamps to the end y outside [0, 2]: -1 and 3 both give 0. DoLinearWithouLimits extends
// the end segments instead: slope 1 gives -1 at -1, and slope -1 gives -1 at 3. Inside, 1.25 lies
// between (1,1) and (2,0), giving 0.75.
TEST(CInterpolationTest, PiecewiseLinearWithAndWithoutLimits) {
    CInterpolation s;
    s.AddTableData(2.0, 0.0);
    s.AddTableData(0.0, 0.0);
    s.AddTableData(1.0, 1.0);
    struct Case {
        double x;
        double limited;
        double unlimited;
    };
    const Case cases[] = {
        {-1.0, 0.0, -1.0},  {0.0, 0.0, 0.0}, {0.5, 0.5, 0.5},  {1.0, 1.0, 1.0},
        {1.25, 0.75, 0.75}, {2.0, 0.0, 0.0}, {3.0, 0.0, -1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(s.DoLinear(c.x), c.limited) << "at " << c.x;
        EXPECT_DOUBLE_EQ(s.DoLinearWithouLimits(c.x), c.unlimited) << "at " << c.x;
    }
}

// An empty table gives 0 from every lookup. A single point gives its y for any x, on either side.
TEST(CInterpolationTest, SmallTablesGiveDefinedValues) {
    CInterpolation empty;
    empty.MakeSplineTable();
    EXPECT_EQ(empty.DoSpline(0.5), 0.0);
    EXPECT_EQ(empty.DoLinear(0.5), 0.0);
    EXPECT_EQ(empty.DoLinearWithouLimits(0.5), 0.0);

    const CInterpolation one = spline({{0.5, 0.25}});
    EXPECT_EQ(one.DoSpline(3.0), 0.25);
    EXPECT_EQ(one.DoLinear(-3.0), 0.25);
    EXPECT_EQ(one.DoLinearWithouLimits(3.0), 0.25);
}

// The copy keeps its own table, so clearing s leaves the copy able to evaluate. ClearTableData
// empties all three vectors and resets m_MaxX to 0.
TEST(CInterpolationTest, ClearAndCopy) {
    CInterpolation s = spline({{0, 0}, {1, 1}, {2, 0}});
    CInterpolation copy(s);
    s.ClearTableData();
    EXPECT_TRUE(s.m_Table.empty());
    EXPECT_TRUE(s.m_vTable.empty());
    EXPECT_TRUE(s.m_vSpline.empty());
    EXPECT_EQ(s.m_MaxX, 0.0);
    EXPECT_DOUBLE_EQ(copy.DoSpline(0.5), 0.6875);

    CInterpolation assigned;
    assigned = copy;
    EXPECT_DOUBLE_EQ(assigned.DoSpline(1.5), 0.6875);
    EXPECT_EQ(assigned.m_MaxX, 2.0);
}

} // namespace
