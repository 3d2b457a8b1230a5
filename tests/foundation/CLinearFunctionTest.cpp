/*
 * Tests CLinearFunction, a line held as y = m_a·x + m_b, or as the vertical x = m_c when m_fVert
 * is set. Lines are built from a slope and intercept, a slope and a point, two points, or an x
 * alone, and Make rebuilds one in place. expectLine compares all four fields exactly.
 */
#include "foundation/CLinearFunction.h"

#include <gtest/gtest.h>

namespace {

void expectLine(const CLinearFunction& f, double a, double b, double c, bool vert) {
    EXPECT_EQ(f.m_a, a);
    EXPECT_EQ(f.m_b, b);
    EXPECT_EQ(f.m_c, c);
    EXPECT_EQ(f.m_fVert, vert);
}

TEST(CLinearFunctionTest, BuildsEachKindOfLine) {
    expectLine(CLinearFunction(), 0, 0, 0, false);
    expectLine(CLinearFunction(2.0, -1.0), 2, -1, 0, false);
    // Slope 2 through (3, 4): b = 4 − 2·3 = −2.
    expectLine(CLinearFunction(2.0, CPointD(3.0, 4.0)), 2, -2, 0, false);
    expectLine(CLinearFunction(7.5), 0, 0, 7.5, true);

    struct Case {
        CPointD p1;
        CPointD p2;
        double a;
        double b;
        double c;
        bool vert;
    };
    // The two points give the same line in either order. For (1,1) and (3,−1), slope = −2/2 = −1
    // and b = 1 − (−1)(1) = 2. Equal x gives a vertical line with c = x and a = b = 0.
    const Case cases[] = {
        {{0, 1}, {2, 5}, 2, 1, 0, false},   {{2, 5}, {0, 1}, 2, 1, 0, false},
        {{-1, 3}, {4, 3}, 0, 3, 0, false}, // horizontal
        {{2, 1}, {2, 5}, 0, 0, 2, true},   // vertical
        {{1, 1}, {3, -1}, -1, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.p1.x << ", " << c.p1.y << ") - (" << c.p2.x
                                        << ", " << c.p2.y << ")");
        expectLine(CLinearFunction(c.p1, c.p2), c.a, c.b, c.c, c.vert);
    }
}

// Two equal points define no line, so Make keeps the old fields, vertical flag included. The
// two-point constructor then leaves the all-zero default.
TEST(CLinearFunctionTest, EqualPointsLeaveTheLineAsItWas) {
    CLinearFunction f(3.0, 4.0);
    f.Make(CPointD(1.0, 1.0), CPointD(1.0, 1.0));
    expectLine(f, 3, 4, 0, false);

    CLinearFunction v(2.0);
    v.Make(CPointD(5.0, 5.0), CPointD(5.0, 5.0));
    expectLine(v, 0, 0, 2, true);

    expectLine(CLinearFunction(CPointD(1.0, 1.0), CPointD(1.0, 1.0)), 0, 0, 0, false);
}

TEST(CLinearFunctionTest, MakeReplacesAVerticalLine) {
    CLinearFunction f(2.0);
    f.Make(CPointD(0.0, 1.0), CPointD(1.0, 3.0));
    expectLine(f, 2, 1, 0, false);
    f.Make(1.0, 0.5);
    expectLine(f, 1, 0.5, 0, false);
    f.Make(-4.0);
    expectLine(f, 0, 0, -4, true);
}

// A vertical line has no slope: GetInclination returns false and leaves its output alone.
TEST(CLinearFunctionTest, InclinationAndParallel) {
    double a = 99.0;
    EXPECT_FALSE(CLinearFunction(CPointD(2, 1), CPointD(2, 5)).GetInclination(a));
    EXPECT_EQ(a, 99.0) << "untouched for a vertical line";
    EXPECT_TRUE(CLinearFunction(-0.5, 3.0).GetInclination(a));
    EXPECT_EQ(a, -0.5);

    CLinearFunction out(1.0, 1.0);
    // The parallel through (2, 0) keeps slope 3 and gets b = 0 − 3·2 = −6. The parallel to a
    // vertical line is vertical at the point's x.
    CLinearFunction(3.0, 1.0).GetParallel(CPointD(2.0, 0.0), out);
    expectLine(out, 3, -6, 0, false);
    CLinearFunction(4.0).GetParallel(CPointD(-1.0, 8.0), out);
    expectLine(out, 0, 0, -1, true);
}

TEST(CLinearFunctionTest, Intersections) {
    struct Case {
        CLinearFunction f;
        CLinearFunction g;
        bool crosses;
        CPointD p;
    };
    // Parallel lines fail, the same line included, and so do two verticals. A vertical x=2 meets
    // y=3x+1 at (2, 7), whichever line calls.
    const Case cases[] = {
        {CLinearFunction(1.0, 0.0), CLinearFunction(-1.0, 2.0), true, {1, 1}},
        {CLinearFunction(2.0), CLinearFunction(3.0, 1.0), true, {2, 7}},
        {CLinearFunction(3.0, 1.0), CLinearFunction(2.0), true, {2, 7}},
        {CLinearFunction(1.0, 0.0), CLinearFunction(1.0, 1.0), false, {}},
        {CLinearFunction(1.0, 0.0), CLinearFunction(1.0, 0.0), false, {}}, // the same line
        {CLinearFunction(2.0), CLinearFunction(5.0), false, {}},
        {CLinearFunction(0.0, 4.0), CLinearFunction(2.0, 0.0), true, {2, 4}},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        CPointD p(-99.0, -99.0);
        EXPECT_EQ(c.f.GetIntersection(c.g, p), c.crosses) << "case " << k;
        // On failure p must still hold (-99, -99), untouched.
        EXPECT_EQ(p, c.crosses ? c.p : CPointD(-99.0, -99.0)) << "case " << k;
    }
}

} // namespace
