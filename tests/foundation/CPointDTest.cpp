/*
 * Tests CPointD, a point of two doubles. It covers construction, including from _POINTD and from
 * an integer fraction, arithmetic with scalars, exact equality, and Mult, which scales into a
 * qv::Point16.
 */
#include "foundation/CPointD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

TEST(CPointDTest, ConstructionAndArithmetic) {
    EXPECT_EQ(CPointD(), CPointD(0.0, 0.0));
    // The third argument divides the other two in double: 1/4 and 2/4. Integer division would give
    // (0, 0).
    EXPECT_EQ(CPointD(1, 2, 4), CPointD(0.25, 0.5)) << "integer fraction computed in double";
    EXPECT_EQ(CPointD(-1, 3, 2), CPointD(-0.5, 1.5));

    const _POINTD record(3.0, -4.0);
    CPointD p(record);
    EXPECT_EQ(p, record);
    p = CPointD(9.0, 9.0);
    p = record;
    EXPECT_EQ(p, CPointD(3.0, -4.0));

    EXPECT_EQ(CPointD(1.0, 2.0) + CPointD(0.5, -3.0), CPointD(1.5, -1.0));
    EXPECT_EQ(CPointD(1.5, -2.0) * 3, CPointD(4.5, -6.0));
    EXPECT_EQ(CPointD(3.0, 1.0) / 2, CPointD(1.5, 0.5));
    CPointD q(3.0, 1.0);
    q /= 4;
    EXPECT_EQ(q, CPointD(0.75, 0.25));
}

// Equality is exact: 0.1 + 0.2 is not 0.3 in double.
TEST(CPointDTest, ComparisonIsExact) {
    const CPointD p(0.1 + 0.2, 1.0);
    EXPECT_TRUE(p != CPointD(0.3, 1.0));
    EXPECT_FALSE(p == CPointD(0.3, 1.0));
    EXPECT_TRUE(p == CPointD(0.1 + 0.2, 1.0));
    EXPECT_TRUE(CPointD(1.0, 2.0) != CPointD(1.0, 2.5)) << "y alone differs";
}

TEST(CPointDTest, MultScalesToPixelsTruncatingToSixteenBits) {
    struct Case {
        double x;
        double y;
        uint32_t width;
        uint32_t height;
        int16_t h;
        int16_t v;
    };
    // Mult multiplies x by width and y by height, truncates toward zero and keeps the low 16 bits.
    // So 40000 becomes 40000 − 65536 = −25536, and 35000 becomes −30536. A NaN coordinate is
    // expected to give 0.
    const Case cases[] = {
        {0.5, 0.25, 640, 480, 320, 120},
        {0.999, 0.999, 100, 100, 99, 99},
        {1.0, 1.0, 640, 480, 640, 480},
        {-0.015, 0.0, 100, 100, -1, 0},           // toward zero, not down
        {1.0, 0.5, 40000, 70000, -25536, -30536}, // cut to the low 16 bits
        {std::nan(""), 0.5, 100, 100, 0, 50},
    };
    for (const Case& c : cases) {
        const qv::Point16 p = CPointD(c.x, c.y).Mult(c.width, c.height);
        EXPECT_EQ(p.h, c.h) << c.x << " of " << c.width;
        EXPECT_EQ(p.v, c.v) << c.y << " of " << c.height;
    }
}

} // namespace
