/*
 * Tests the CIE XYZ colour vector. It checks the standard illuminant whites it can be built from
 * and conversion to Lab on both sides of the 0.008856 threshold and back. It also checks
 * conversion to and from Yxy, and arithmetic that keeps the colour class instead of returning a
 * plain vector. expectComponents asserts a three-component vector against expected values within a
 * tolerance.
 */
#include "foundation/CCIEXYZ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The dimension check uses ASSERT, so a wrong size stops before the index reads below. The what
// argument labels each failure.
void expectComponents(const CStdVector& v, double c0, double c1, double c2, double tol,
                      const char* what = "") {
    ASSERT_EQ(v.GetDim(), 3u) << what;
    EXPECT_NEAR(v[0], c0, tol) << what;
    EXPECT_NEAR(v[1], c1, tol) << what;
    EXPECT_NEAR(v[2], c2, tol) << what;
}

TEST(CCIEXYZTest, IlluminantWhites) {
    struct Case {
        int illuminant;
        double X, Y, Z;
    };
    // The whites are compared with tolerance 0. Ids 0 and 8 are not named illuminants and give all
    // zeros.
    const Case cases[] = {
        {ILLUMINANT_A, 109.851, 100, 35.582},
        {ILLUMINANT_D65, 95.043, 100, 108.879},
        {ILLUMINANT_C, 98.072, 100, 118.225},
        {ILLUMINANT_D50, 96.42, 100, 82.49},
        {ILLUMINANT_D55, 95.68, 100, 92.14},
        {ILLUMINANT_D75, 94.96, 100, 122.61},
        {ILLUMINANT_B, 99.09, 100, 85.31},
        {0, 0, 0, 0},
        {8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const CCIEXYZ white(static_cast<STANDARD_ILLUMINANT>(c.illuminant));
        expectComponents(white, c.X, c.Y, c.Z, 0.0);
    }
}

TEST(CCIEXYZTest, LabOnBothSidesOfTheThreshold) {
    const CCIEXYZ d65(ILLUMINANT_D65);
    // Measured against itself, the white must give L 100 with a and b both 0.
    expectComponents(d65.GetCIELab(), 100, 0, 0, 1e-12, "white");
    expectComponents(CCIEXYZ().GetCIELab(), 0, 0, 0, 0.0, "black");
    // sRGB red primary.
    expectComponents(CCIEXYZ(41.2456, 21.2673, 1.9334).GetCIELab(), 53.2408, 80.0976, 67.2025, 1e-4,
                     "red");

    // tY exactly at the threshold takes the linear branch; just above, the cube root. The two
    // branches nearly meet there.
    const double t = 0.008856;
    // Each channel is t times the white, so all three ratios are exactly t. On the linear branch L
    // is then 903.29 t.
    const CCIELab at = CCIEXYZ(t * 95.043, t * 100, t * 108.879).GetCIELab();
    EXPECT_DOUBLE_EQ(at[0], 903.29 * t);
    // nextafter steps to the next double, the smallest move onto the cube-root branch.
    const double above = std::nextafter(t, 1.0);
    const CCIELab over = CCIEXYZ(above * 95.043, above * 100, above * 108.879).GetCIELab();
    EXPECT_NEAR(over[0], 116.0 * std::cbrt(above) - 16.0, 1e-12);
    // Both branches give about 7.9995 here, so they differ by well under 1e-4.
    EXPECT_NEAR(over[0], at[0], 1e-4);

    // The overloads that name a white agree; D65 is the default.
    const CCIEXYZ sample(30, 40, 20);
    const CCIEXYZ d50(ILLUMINANT_D50);
    // Naming the white by id and passing it as a vector must agree. The out-parameter overload
    // must agree as well.
    EXPECT_EQ(sample.GetCIELab(ILLUMINANT_D50), sample.GetCIELab(d50));
    EXPECT_EQ(sample.GetCIELab(), sample.GetCIELab(CCIEXYZ(ILLUMINANT_D65)));
    CCIELab out(1, 2, 3);
    sample.GetCIELab(out, d50);
    EXPECT_EQ(out, sample.GetCIELab(d50));
    // The D50 result differs from the default one, which shows the white argument really changes
    // the output.
    EXPECT_NE(out, sample.GetCIELab());
}

// The linear branch's constants (903.29 against 116 * 7.787) leave a relative error of about
// 2.2e-6 for dark values; bright values come back to rounding.
TEST(CCIEXYZTest, LabRoundTripHoldsToARelativeTolerance) {
    const double whites[][3] = {{95.043, 100, 108.879}, {96.42, 100, 82.49}};
    // The shares straddle 0.008856, so the round trip crosses both branches. 1e-4 lies deep in the
    // linear part and 1.0 is the white itself.
    const double shares[] = {1e-4, 0.008856 * 0.999, 0.008856, 0.008856 * 1.001, 0.2, 0.5, 1.0};
    for (const auto& w : whites) {
        const CCIEXYZ white(w[0], w[1], w[2]);
        for (double t : shares) {
            const CCIEXYZ xyz(t * w[0], t * w[1], t * w[2]);
            const CCIEXYZ back = xyz.GetCIELab(white).GetCIEXYZ(white);
            for (unsigned long k = 0; k < 3; ++k) {
                EXPECT_NEAR(back[k], xyz[k], 3e-6 * xyz[k]) << "share " << t << " component " << k;
            }
        }
    }
    // Coloured values whose channels fall on different sides of the threshold.
    const CCIEXYZ mixed(0.5, 0.9, 30.0);
    // Against D65 the ratios are about 0.0053, 0.009 and 0.28, so X takes the linear branch while
    // Y and Z take the cube root.
    const CCIEXYZ back = mixed.GetCIELab().GetCIEXYZ();
    for (unsigned long k = 0; k < 3; ++k) {
        EXPECT_NEAR(back[k], mixed[k], 3e-6 * mixed[k]) << "component " << k;
    }
}

TEST(CCIEXYZTest, Yxy) {
    // Black's components sum to zero, and the result must still be zeros.
    expectComponents(CCIEXYZ().GetCIEYxy(), 0, 0, 0, 0.0, "black");
    const CCIEYxy white = CCIEXYZ(ILLUMINANT_D65).GetCIEYxy();
    // The D65 sum is 95.043 + 100 + 108.879 = 303.922. Y is carried first, then x = X / sum and y
    // = Y / sum.
    expectComponents(white, 100, 95.043 / 303.922, 100 / 303.922, 1e-15, "D65");
    expectComponents(CCIEYxy(CCIEXYZ(ILLUMINANT_D65)), white[0], white[1], white[2], 0.0);
    expectComponents(white.GetCIEXYZ(), 95.043, 100, 108.879, 1e-12, "back");
    // With y = 0, X and Z come back as 0 and Y keeps its 20.
    expectComponents(CCIEYxy(20, 0.3, 0).GetCIEXYZ(), 0, 20, 0, 0.0, "y = 0");
}

TEST(CCIEXYZTest, ArithmeticKeepsTheColourClass) {
    const CCIEXYZ v(1, 2, 3);
    // With a scalar on the left, the operation applies to each component and the result is still a
    // CCIEXYZ.
    const CCIEXYZ diff = 10.0 - v;
    expectComponents(diff, 9, 8, 7, 0.0, "10 - v");
    const CCIEXYZ quot = 6.0 / v;
    expectComponents(quot, 6, 3, 2, 0.0, "6 / v");
    const CCIEXYZ sum = v + CCIEXYZ(1, 1, 1);
    expectComponents(sum, 2, 3, 4, 0.0, "v + w");
    const CCIEXYZ scaled = v * 2.0 / 4.0;
    expectComponents(scaled, 0.5, 1, 1.5, 0.0, "v * 2 / 4");
    // Multiplying two vectors is componentwise, not a dot product.
    expectComponents(v * CCIEXYZ(2, 2, 2), 2, 4, 6, 0.0, "elementwise");
    // The same scalar operators keep the Lab, LCh and Yxy classes.
    expectComponents(2.0 + CCIELab(1, 2, 3), 3, 4, 5, 0.0, "2 + Lab");
    expectComponents(2.0 * CCIELCh(1, 2, 3), 2, 4, 6, 0.0, "2 * LCh");
    expectComponents(1.0 - CCIEYxy(1, 2, 3), 0, -1, -2, 0.0, "1 - Yxy");

    // Construction from longer or shorter arrays takes the first three components.
    expectComponents(CCIEXYZ(std::vector<double>{1, 2, 3, 4}), 1, 2, 3, 0.0, "long");
    // A one-component source fills only the first component and leaves the others 0.
    expectComponents(CCIEXYZ(CStdVector(std::vector<double>{5})), 5, 0, 0, 0.0, "short");
    CCIEXYZ set;
    set.SetData({7, 8, 9, 10});
    expectComponents(set, 7, 8, 9, 0.0, "SetData");
    // Even after a four-value SetData trimmed to three, the storage reports isInline.
    EXPECT_TRUE(set.GetData().isInline());
}

} // namespace
