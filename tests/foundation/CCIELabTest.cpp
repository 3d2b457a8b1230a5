/*
 * Tests the CIE Lab colour value against hand-computed and published figures. It covers conversion
 * to XYZ relative to a white given as an illuminant or as a vector, and the LCh form with hue kept
 * in [0, 360). It also covers the DeltaE, DeltaE94, DeltaE94CMC and DeltaE2000 differences. The
 * symmetric metrics are run in both argument orders. DeltaE94CMC is shown to depend on which
 * colour it is called on.
 */
#include "foundation/CCIELab.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CCIELabTest, ToXYZOnBothSidesOfTheThreshold) {
    const CCIEXYZ grey = CCIELab(50, 0, 0).GetCIEXYZ();
    // L = 50 gives f = 66 / 116, about 0.569, which is above the threshold. So Y = 100 f^3 against
    // the default white, and X scales the same f^3 by 95.043.
    EXPECT_NEAR(grey[1], 100.0 * std::pow(66.0 / 116.0, 3.0), 1e-12);
    EXPECT_NEAR(grey[0], 95.043 * std::pow(66.0 / 116.0, 3.0), 1e-12);

    // f just above 0.206893 cubes, at or below it takes the line back to 0.
    const double fAbove = 0.2069;
    // L = 116 * 0.2069 - 16 is about 8.0004, which puts f just over the threshold, so Y = 100 f^3.
    const CCIEXYZ cube = CCIELab(116.0 * fAbove - 16.0, 0, 0).GetCIEXYZ();
    EXPECT_NEAR(cube[1], 100.0 * fAbove * fAbove * fAbove, 1e-12);
    const double fBelow = 0.2068;
    const CCIEXYZ line = CCIELab(116.0 * fBelow - 16.0, 0, 0).GetCIEXYZ();
    // Below the threshold the linear inverse (f - 16/116) / 7.787 is used, so L = 0, which gives f
    // = 16/116, yields exactly 0.
    EXPECT_NEAR(line[1], 100.0 * (fBelow - 16.0 / 116.0) / 7.787, 1e-12);
    const CCIEXYZ black = CCIELab(0, 0, 0).GetCIEXYZ();
    EXPECT_NEAR(black[1], 0.0, 1e-15);

    // The named and given whites agree; an unknown illuminant's white gives zeros.
    const CCIELab sample(60, 20, -30);
    // The illuminant-id overload must give the same result as passing that white as a CCIEXYZ; the
    // default white equals D65.
    EXPECT_EQ(sample.GetCIEXYZ(ILLUMINANT_D50), sample.GetCIEXYZ(CCIEXYZ(ILLUMINANT_D50)));
    EXPECT_EQ(sample.GetCIEXYZ(), sample.GetCIEXYZ(CCIEXYZ(ILLUMINANT_D65)));
    CCIEXYZ out;
    // The out-parameter overload must fill in what the returning overload gives.
    sample.GetCIEXYZ(out, CCIEXYZ(ILLUMINANT_A));
    EXPECT_EQ(out, sample.GetCIEXYZ(ILLUMINANT_A));
    EXPECT_EQ(sample.GetCIEXYZ(static_cast<STANDARD_ILLUMINANT>(0)), CCIEXYZ(0, 0, 0));
}

TEST(CCIELabTest, LChHueQuadrants) {
    struct Case {
        double a, b;
        double C, h;
    };
    // Hue is atan2(b, a) in degrees, moved into [0, 360). So (0,-10) gives 270, (-10,0) gives 180
    // and (3,4) gives C = 5 and h about 53.13. Negative zeros must still come out as 0.
    const Case cases[] = {
        {0, -10, 10, 270},
        {-10, 0, 10, 180},
        {0, 0, 0, 0},
        {-0.0, -0.0, 0, 0},
        {3, 4, 5, 53.13010235415598},
        {1, -1e-300, 1, 0}, // a hue just below 360 wraps to 0
    };
    for (const Case& c : cases) {
        const CCIELCh lch = CCIELab(50, c.a, c.b).GetCIELCh();
        EXPECT_EQ(lch[0], 50.0);
        EXPECT_NEAR(lch[1], c.C, 1e-12) << c.a << ", " << c.b;
        EXPECT_NEAR(lch[2], c.h, 1e-7) << c.a << ", " << c.b;
        EXPECT_GE(lch[2], 0.0);
        EXPECT_LT(lch[2], 360.0);
    }
    // The circle constant's last digits move hues past 180 degrees by about 1e-9 on the way
    // back.
    const CCIELab back = CCIELCh(40, 25, 300).GetCIELab();
    const CCIELCh again = back.GetCIELCh();
    EXPECT_NEAR(again[1], 25.0, 1e-12);
    EXPECT_NEAR(again[2], 300.0, 1e-8);
    // Equality is exact, so a hue off by 1e-7 compares unequal.
    EXPECT_TRUE(CCIELCh(1, 2, 3) == CCIELCh(1, 2, 3));
    EXPECT_TRUE(CCIELCh(1, 2, 3) != CCIELCh(1, 2, 3.0000001));
}

TEST(CCIELabTest, DeltaEAndDeltaE94) {
    const CCIELab p(50, 20, 30);
    const CCIELab q(55, 18, 33);
    // The differences are (5, -2, 3), so DeltaE is sqrt(25 + 4 + 9) = sqrt(38).
    EXPECT_DOUBLE_EQ(p.DeltaE(q), std::sqrt(38.0));
    EXPECT_DOUBLE_EQ(p.DeltaE(q), q.DeltaE(p));
    // Identical colours must give exactly 0, not a small rounding residue.
    EXPECT_EQ(p.DeltaE2000(p, 1, 1, 1), 0.0);

    struct Case {
        CCIELab p, q;
        double de94;
    };
    const Case cases[] = {
        {p, q, 5.454538418},
        {CCIELab(60, -30, -10), CCIELab(58, -25, -12), 3.664119184},
        // Hues 357 and 3 degrees: the difference is taken across 0.
        {CCIELab(50, 10, -0.5), CCIELab(50, 10, 0.5), 0.869423552},
    };
    for (const Case& c : cases) {
        // Each pair is checked in both orders, which also pins DeltaE94's symmetry.
        EXPECT_NEAR(c.p.DeltaE94(c.q), c.de94, 1e-8);
        EXPECT_NEAR(c.q.DeltaE94(c.p), c.de94, 1e-8);
    }
}

TEST(CCIELabTest, DeltaE94CMCWeighsByTheReference) {
    struct Case {
        CCIELab reference, sample;
        int l, c;
        double expected;
    };
    // In the first two rows only the roles are swapped, and the result moves from 4.676 to 4.259,
    // so the weights come from the object called on. Lowering l from 2 to 1 raises the first case
    // to 6.140.
    const Case cases[] = {
        {CCIELab(50, 20, 30), CCIELab(55, 18, 33), 2, 1, 4.676291220}, // hue 56
        {CCIELab(55, 18, 33), CCIELab(50, 20, 30), 2, 1, 4.258835522}, // swapped
        {CCIELab(50, 20, 30), CCIELab(55, 18, 33), 1, 1, 6.139882029},
        {CCIELab(10, 5, -3), CCIELab(12, 4, -1), 2, 1, 3.170394174},       // L < 16, hue 329
        {CCIELab(60, -30, -10), CCIELab(58, -25, -12), 2, 1, 3.145960242}, // hue 198
        {CCIELab(50, 10, -0.5), CCIELab(50, 10, 0.5), 2, 1, 1.148884881},  // hue 357
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.reference.DeltaE94CMC(c.sample, c.l, c.c), c.expected, 1e-8);
    }
}

// The published CIEDE2000 test data (Sharma, Wu and Dalal, 2005), to its four decimals.
TEST(CCIELabTest, DeltaE2000PublishedPairs) {
    struct Case {
        double L1, a1, b1, L2, a2, b2, dE;
    };
    // In the rows where b changes by 0.0001 the result jumps from 7.1792 to 7.2195 and from 4.8045
    // to 4.7461. This pins the hue handling for colours nearly opposite on the circle.
    const Case cases[] = {
        {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
        {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
        {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
        {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
        {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
        {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
        {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
        {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
        {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
        {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
        {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
        {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
        {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
        {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
        {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
        {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
        {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
        {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
        {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
        {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
    };
    for (const Case& c : cases) {
        const CCIELab p(c.L1, c.a1, c.b1);
        const CCIELab q(c.L2, c.a2, c.b2);
        // The tolerance of 5e-5 is half a unit in the fourth decimal of the expected values. Both
        // orders must match the same figure.
        EXPECT_NEAR(p.DeltaE2000(q, 1, 1, 1), c.dE, 5e-5) << c.L1 << " " << c.a1 << " " << c.b1;
        EXPECT_NEAR(q.DeltaE2000(p, 1, 1, 1), c.dE, 5e-5) << c.L1 << " " << c.a1 << " " << c.b1;
    }
}

// The mean hue wraps only for hues more than 180 degrees apart: 200/190 has the mean 195,
// not (390 - 360) / 2.
TEST(CCIELabTest, DeltaE2000MeanHueAcrossTheCircle) {
    struct Case {
        double h1, h2, dE;
    };
    // 350 and 10 are 20 degrees apart across 0. 90 and 280 are 190 degrees apart, so their mean
    // wraps.
    const Case cases[] = {
        {200, 190, 2.603141}, {190, 200, 2.603141}, {350, 10, 4.604385}, {90, 280, 29.279181}};
    for (const Case& c : cases) {
        // Both colours share L 50 and C 20, so only hue differs.
        const CCIELab p = CCIELCh(50, 20, c.h1).GetCIELab();
        const CCIELab q = CCIELCh(50, 20, c.h2).GetCIELab();
        EXPECT_NEAR(p.DeltaE2000(q, 1, 1, 1), c.dE, 1e-6) << c.h1 << "/" << c.h2;
    }

    // The parametric factors divide their own terms.
    const CCIELab dark(40, 0, 0), light(60, 0, 0);
    // The two greys differ only in lightness, so the chroma and hue terms are zero. kL = 2 then
    // exactly halves the result, and kC and kH change nothing.
    EXPECT_NEAR(dark.DeltaE2000(light, 2, 1, 1), dark.DeltaE2000(light, 1, 1, 1) / 2.0, 1e-12);
    EXPECT_EQ(dark.DeltaE2000(light, 1, 3, 3), dark.DeltaE2000(light, 1, 1, 1));
}

} // namespace
