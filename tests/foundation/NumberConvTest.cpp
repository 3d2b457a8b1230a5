/*
 * Checks the saturating conversions from double. toChannel16 clamps to 0..65535, truncates toward
 * zero and maps NaN to 0. clampToInt and roundToInt saturate at the target type's limits, or at a
 * given range.
 */
#include "foundation/NumberConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(NumberConvTest, ToChannel16ClampsAndTruncates) {
    struct Case {
        double in;
        uint16_t out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // -0.5 and 0.999 truncate to 0, and 65535.5 saturates rather than rounding up.
    const Case cases[] = {
        {std::nan(""), 0}, {-inf, 0},      {-1.0, 0},    {-0.5, 0},         {0.0, 0},
        {0.999, 0},        {1.0, 1},       {257.9, 257}, {65534.99, 65534}, {65535.0, 65535},
        {65535.5, 65535},  {1e300, 65535}, {inf, 65535},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::toChannel16(c.in), c.out) << "input " << c.in;
    }
}

TEST(NumberConvTest, ClampToIntHandlesExtremes) {
    EXPECT_EQ(qv::clampToInt<int>(std::nan("")), 0);
    EXPECT_EQ(qv::clampToInt<int>(1e20), std::numeric_limits<int>::max());
    EXPECT_EQ(qv::clampToInt<int>(-1e20), std::numeric_limits<int>::min());
    // clampToInt truncates toward zero (-2.7 gives -2), while roundToInt rounds a half away from
    // zero (-2.5 gives -3).
    EXPECT_EQ(qv::clampToInt<int>(-2.7), -2);
    EXPECT_EQ(qv::clampToInt<int>(5.5, 0, 3), 3);
    EXPECT_EQ(qv::roundToInt<int>(-2.5), -3);
    EXPECT_EQ(qv::roundToInt<int>(2.4), 2);
    EXPECT_EQ(qv::roundToInt<int16_t>(1e9), std::numeric_limits<int16_t>::max());
}

} // namespace
