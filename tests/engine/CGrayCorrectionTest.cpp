#include "engine/docs/CGrayCorrection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

struct CGrayCorrectionTestAccess {
    static std::vector<CCIEXYZ>& table(CGrayCorrection& c) { return c.m_CorrectData; }
    static const CCIEXYZ& balance(const CGrayCorrection& c) { return c.m_Balance; }
};

namespace {

const CCIEXYZ kD65(95.043, 100.0, 108.879);

// The gains a patch needs to reach the white's chromaticity at its own luminance.
CCIEXYZ gainsFor(const CCIEXYZ& p, const CCIEXYZ& white) {
    return CCIEXYZ(p[1] / p[0] * (white[0] / white[1]), 1.0, p[1] / p[2] * (white[2] / white[1]));
}

void expectGains(const CCIEXYZ& actual, const CCIEXYZ& expected, const char* what) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(actual[k], expected[k], 1e-12) << what << " component " << k;
    }
}

TEST(CGrayCorrectionTest, BuildsGainsFromPatchesAboveTheMinimumTone) {
    const CCIEXYZ dark(4.0, 5.0, 6.0);     // exactly at the minimum tone: ignored
    const CCIEXYZ low(22.0, 20.0, 18.0);   // Y 20
    const CCIEXYZ sameY(40.0, 20.0, 10.0); // also Y 20: the first point of a key stays
    const CCIEXYZ high(50.0, 60.0, 70.0);  // Y 60
    const CCIEXYZ noRed(0.0, 40.0, 30.0);  // no finite gain can neutralise it
    const CCIEXYZ noBlue(30.0, 45.0, 0.0);

    CGrayCorrection c;
    ASSERT_TRUE(c.MakeCorrectData({dark, low, sameY, noRed, high, noBlue}, kD65));
    const std::vector<CCIEXYZ>& t = CGrayCorrectionTestAccess::table(c);
    ASSERT_EQ(t.size(), 2000u);
    expectGains(CGrayCorrectionTestAccess::balance(c),
                CCIEXYZ(95.043 / 100.0, 1.0, 108.879 / 100.0), "balance");

    const CCIEXYZ gLow = gainsFor(low, kD65);
    const CCIEXYZ gHigh = gainsFor(high, kD65);
    struct Case {
        int entry;
        double share; // of the high patch's gains, the rest from the low patch
    };
    const Case cases[] = {{0, 0.0},    {150, 0.0}, {200, 0.0}, {400, 0.5},
                          {500, 0.75}, {600, 1.0}, {1999, 1.0}};
    for (const Case& cs : cases) {
        CCIEXYZ expected;
        for (int k = 0; k < 3; ++k) {
            expected[k] = gLow[k] + (gHigh[k] - gLow[k]) * cs.share;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(t[cs.entry][k], expected[k], 1e-9) << "entry " << cs.entry;
            EXPECT_TRUE(std::isfinite(t[cs.entry][k]));
        }
    }

    // A measured patch comes out neutral at its own luminance.
    CCIEXYZ v = high;
    c.Correct(&v, 1);
    expectGains(v, CCIEXYZ(60.0 * 95.043 / 100.0, 60.0, 60.0 * 108.879 / 100.0), "corrected");
}

TEST(CGrayCorrectionTest, NoUsablePatchKeepsTheTable) {
    const std::vector<CCIEXYZ> unusable[] = {
        {},
        {CCIEXYZ(4.0, 5.0, 6.0), CCIEXYZ(1.0, 2.0, 3.0)},
        {CCIEXYZ(0.0, 50.0, 40.0), CCIEXYZ(30.0, 60.0, 0.0)},
        {CCIEXYZ(NAN, 50.0, 40.0)},
    };
    for (const auto& patches : unusable) {
        CGrayCorrection empty;
        EXPECT_FALSE(empty.MakeCorrectData(patches, kD65));
        CCIEXYZ v(10.0, 20.0, 30.0);
        empty.Correct(v);
        EXPECT_EQ(v[0], 10.0);
        EXPECT_EQ(v[1], 20.0);
        EXPECT_EQ(v[2], 30.0);

        // A table built earlier stays as it was.
        CGrayCorrection built;
        ASSERT_TRUE(built.MakeCorrectData({CCIEXYZ(30.0, 40.0, 50.0)}, kD65));
        const std::vector<CCIEXYZ> before = CGrayCorrectionTestAccess::table(built);
        EXPECT_FALSE(built.MakeCorrectData(patches, CCIEXYZ(96.42, 100.0, 82.49)));
        const std::vector<CCIEXYZ>& after = CGrayCorrectionTestAccess::table(built);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[1000][0], before[1000][0]);
        // The balance follows the white whether or not a patch was used.
        EXPECT_DOUBLE_EQ(CGrayCorrectionTestAccess::balance(built)[2], 0.8249);
    }
}

TEST(CGrayCorrectionTest, OnePatchGivesTheSameGainsAtEveryLuminance) {
    const CCIEXYZ p(30.0, 40.0, 50.0);
    CGrayCorrection c;
    ASSERT_TRUE(c.MakeCorrectData({p}, kD65));
    const CCIEXYZ g = gainsFor(p, kD65);
    for (int entry : {0, 399, 400, 401, 1999}) {
        expectGains(CGrayCorrectionTestAccess::table(c)[entry], g, "entry");
    }
}

TEST(CGrayCorrectionTest, LuminanceSelectsTheTruncatedEntry) {
    CGrayCorrection c;
    ASSERT_TRUE(c.MakeCorrectData({CCIEXYZ(30.0, 40.0, 50.0)}, kD65));
    // Entry i multiplies X by i, so the corrected X names the entry used.
    std::vector<CCIEXYZ>& t = CGrayCorrectionTestAccess::table(c);
    for (int i = 0; i < 2000; ++i) {
        t[i] = CCIEXYZ(i, 1.0, 1.0);
    }
    struct Case {
        double y;
        double entry;
    };
    const Case cases[] = {{0.3, 2},       {0.0, 0},       {-5.0, 0},     {0.1, 1},
                          {199.9, 1999},  {199.95, 1999}, {1e300, 1999}, {NAN, 0},
                          {-INFINITY, 0}, {50.05, 500},   {100.0, 1000}};
    for (const Case& cs : cases) {
        CCIEXYZ v(1.0, cs.y, 1.0);
        c.Correct(&v, 1);
        EXPECT_EQ(v[0], cs.entry) << "Y " << cs.y;
    }
    // Several values at once, each with its own entry.
    CCIEXYZ values[2] = {CCIEXYZ(1.0, 0.3, 1.0), CCIEXYZ(2.0, 10.0, 1.0)};
    c.Correct(values, 2);
    EXPECT_EQ(values[0][0], 2.0);
    EXPECT_EQ(values[1][0], 200.0);
}

TEST(CGrayCorrectionTest, MidValueIsTheMedian) {
    struct Case {
        double a, b, c, mid;
    };
    const Case cases[] = {{1, 2, 3, 2}, {3, 2, 1, 2}, {2, 3, 1, 2}, {1, 3, 2, 2},
                          {5, 5, 1, 5}, {1, 1, 1, 1}, {-1, 4, 0, 0}};
    for (const Case& cs : cases) {
        EXPECT_EQ(CGrayCorrection::GetMidValue(cs.a, cs.b, cs.c), cs.mid)
            << cs.a << " " << cs.b << " " << cs.c;
    }
}

} // namespace
