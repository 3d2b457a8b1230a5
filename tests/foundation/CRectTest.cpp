/*
 * Checks CRect's zero-extent emptiness and its per-axis intersection, including with itself as an
 * argument. It also checks the conversions between CRect (edges) and qv::RectD (origin and size in
 * doubles): truncation toward zero, NaN and saturation to the int32 range, negative sizes from
 * inverted rectangles, and null pointers.
 */
#include "foundation/CRect.h"

#include "support/GeometryPrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(CRectTest, EmptyOnlyForZeroExtent) {
    struct Case {
        CRect rect;
        bool empty;
    };
    // An inverted rectangle is not empty by this test: only a zero extent counts.
    const Case cases[] = {
        {{0, 0, 0, 0}, true},  {{5, 0, 5, 10}, true},   {{0, 5, 10, 5}, true},
        {{0, 0, 1, 1}, false}, {{10, 0, 5, 10}, false}, {{-3, -3, -2, -2}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rect.IsRectEmpty(), c.empty) << c.rect;
    }
}

TEST(CRectTest, IntersectRectCollapsesEachAxisOnItsOwn) {
    struct Case {
        CRect a;
        CRect b;
        CRect out;
        bool result;
    };
    // When the rectangles are apart on one axis, only that axis collapses to zero extent at the
    // first rectangle's left or top. The result is false whenever the intersection is empty.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 0, 0, 10}, false}, // apart in x only
        {{0, 0, 10, 10}, {0, 20, 10, 30}, {0, 0, 10, 0}, false}, // apart in y only
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 10}, false}, // touching edges
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true},      // inside
        {{-5, -5, 5, 5}, {-10, -1, 0, 1}, {-5, -1, 0, 1}, true},
        {{0, 0, 0, 0}, {0, 0, 10, 10}, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // Presetting 99 shows that every field is written, even when the result is false.
        CRect r{99, 99, 99, 99};
        EXPECT_EQ(r.IntersectRect(c.a, c.b), c.result) << c.a << " & " << c.b;
        EXPECT_EQ(r, c.out) << c.a << " & " << c.b;
    }
}

TEST(CRectTest, IntersectRectWithItselfAsArgument) {
    CRect r{0, 0, 10, 10};
    EXPECT_TRUE(r.IntersectRect(r, CRect{5, 2, 15, 8}));
    EXPECT_EQ(r, (CRect{5, 2, 10, 8}));
}

TEST(CRectTest, FloatRectangleTruncatesEachPartThenAdds) {
    const double nan = std::nan("");
    const double big = 1e12;
    const int32_t maxI = std::numeric_limits<int32_t>::max();
    const int32_t minI = std::numeric_limits<int32_t>::min();
    struct Case {
        qv::RectD in;
        CRect out;
    };
    // First case: 1.7 and 2.2 give the origin (1, 2); the sizes 3.6 and 4.9 truncate to 3 and 4,
    // so right = 4 and bottom = 6. NaN becomes 0, and 2e9 + 2e9 saturates at the int32 maximum.
    const Case cases[] = {
        {{1.7, 2.2, 3.6, 4.9}, {1, 2, 4, 6}},
        {{-1.7, -2.2, 3.6, 4.9}, {-1, -2, 2, 2}}, // toward zero, not down
        {{0.0, 0.0, 640.0, 480.0}, {0, 0, 640, 480}},
        {{nan, 3.0, nan, 2.0}, {0, 3, 0, 5}},
        {{big, -big, big, -big}, {maxI, minI, maxI, minI}},
        {{2e9, 0.0, 2e9, 1.0}, {2000000000, 0, maxI, 1}}, // the sum stays in range
    };
    for (const Case& c : cases) {
        CRect r;
        NSRectToCRect(&c.in, &r);
        EXPECT_EQ(r, c.out) << c.in;
    }
}

TEST(CRectTest, IntegerRectangleGivesOriginAndSize) {
    struct Case {
        CRect in;
        qv::RectD out;
    };
    const int32_t maxI = std::numeric_limits<int32_t>::max();
    const int32_t minI = std::numeric_limits<int32_t>::min();
    // An inverted rectangle yields a negative size, and the full int32 span yields 4294967295
    // without overflowing.
    const Case cases[] = {
        {{1, 2, 4, 6}, {1.0, 2.0, 3.0, 4.0}},
        {{10, 10, 5, 5}, {10.0, 10.0, -5.0, -5.0}},
        {{minI, minI, maxI, maxI}, {double(minI), double(minI), 4294967295.0, 4294967295.0}},
    };
    for (const Case& c : cases) {
        qv::RectD r;
        CRectToNSRect(&c.in, &r);
        EXPECT_EQ(r, c.out) << c.in;
        CRect back;
        NSRectToCRect(&r, &back);
        // The round trip is checked only when the width is non-negative and fits in int32; the
        // full-span case saturates on the way back.
        if (c.in.right >= c.in.left && c.in.right - static_cast<int64_t>(c.in.left) <= maxI) {
            EXPECT_EQ(back, c.in) << "round trip of " << c.in;
        }
    }
}

TEST(CRectTest, NullPointersAreIgnored) {
    CRect r{1, 2, 3, 4};
    // A null source or destination leaves the other argument unchanged.
    NSRectToCRect(nullptr, &r);
    EXPECT_EQ(r, (CRect{1, 2, 3, 4}));
    CRectToNSRect(&r, nullptr);
    NSRectToCRect(nullptr, nullptr);
}

} // namespace
