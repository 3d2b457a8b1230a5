/*
 * Tests colour temperature work built on the blackbody table, whose rows hold u, v and the
 * isotemperature slope t, each row 10 mired apart. It covers daylight chromaticity from a
 * temperature, and temperature with signed distance from a chromaticity. It also covers points
 * moved along an isotemperature line, and the CColorTemperature value, which is built from either
 * a temperature or a chromaticity. xyOf and uvOf convert XYZ to xy and xy to CIE 1960 uv, so the
 * results can be checked independently.
 */
#include "foundation/CColorTemperature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// x and y are X and Y each divided by X + Y + Z.
_CIExy xyOf(const CCIEXYZ& xyz) {
    const double s = xyz[0] + xyz[1] + xyz[2];
    return {xyz[0] / s, xyz[1] / s};
}

struct UV {
    double u, v;
};

// This maps to CIE 1960 uv, the plane in which the blackbody rows and their distances are given.
UV uvOf(double x, double y) {
    const double d = -2.0 * x + 12.0 * y + 3.0;
    return {4.0 * x / d, 6.0 * y / d};
}

// The table entries are spot-checked exactly, so any change to the shared tables is caught.
TEST(CColorTemperatureTest, BlackbodyTableEnds) {
    EXPECT_EQ(blackbody[0][0], 0.180046);
    EXPECT_EQ(blackbody[0][2], -4.09562);
    EXPECT_EQ(blackbody[20][1], 0.323126);
    EXPECT_EQ(blackbody[61][2], -0.002787);
    EXPECT_EQ(blackbody[64][0], 0.349746);
    EXPECT_EQ(blackbody[64][2], 0.012722);
    EXPECT_STREQ(gDaylightIlluminant_tbl[2].caption, "D65");
    EXPECT_EQ(gDaylightIlluminant_tbl[3].x, 0.2990);
}

TEST(CColorTemperatureTest, DaylightFromTemperature) {
    struct Case {
        int T;
        double x, y;
    };
    // 7000 and 7001 bracket a boundary of the daylight formula, so both sides are pinned.
    const Case cases[] = {
        {3000, 0.436226, 0.406089}, {6500, 0.312779, 0.329183},  {7000, 0.305357, 0.321646},
        {7001, 0.305343, 0.321632}, {10000, 0.278800, 0.291967}, {25000, 0.249854, 0.254799},
    };
    for (const Case& c : cases) {
        const CCIEXYZ xyz = CCIEXYZ::GetXYZFromTemp(c.T);
        // Each daylight white is normalised to Y = 1.
        EXPECT_EQ(xyz[1], 1.0);
        const _CIExy xy = xyOf(xyz);
        EXPECT_NEAR(xy.x, c.x, 1e-6) << c.T;
        EXPECT_NEAR(xy.y, c.y, 1e-6) << c.T;
        _CIExy same{};
        // GetBlackbodyCIExy at these temperatures must give the same x as the XYZ path.
        EXPECT_TRUE(CCIEXYZ::GetBlackbodyCIExy(c.T, same));
        EXPECT_NEAR(same.x, xy.x, 1e-15);
    }

    // Four temperatures are the tabulated whites, not the formula.
    const CCIEXYZ d65 = CCIEXYZ::GetXYZFromTemp(6504);
    EXPECT_DOUBLE_EQ(d65[0], 0.95043);
    EXPECT_DOUBLE_EQ(d65[2], 1.08879);
    EXPECT_DOUBLE_EQ(CCIEXYZ::GetXYZFromTemp(5003)[2], 0.8249);
    EXPECT_DOUBLE_EQ(CCIEXYZ::GetXYZFromTemp(5503)[0], 0.9568);
    EXPECT_DOUBLE_EQ(CCIEXYZ::GetXYZFromTemp(7504)[2], 1.2261);

    // Outside 1 ... 25000 K the nearer end holds.
    EXPECT_EQ(CCIEXYZ::GetXYZFromTemp(40000), CCIEXYZ::GetXYZFromTemp(25000));
    EXPECT_EQ(CCIEXYZ::GetXYZFromTemp(0), CCIEXYZ::GetXYZFromTemp(1));
    EXPECT_EQ(CCIEXYZ::GetXYZFromTemp(-273), CCIEXYZ::GetXYZFromTemp(1));
    for (int k = 0; k < 3; ++k) {
        // Temperatures at or below 0 K are treated as 1 K, so the components stay finite.
        EXPECT_TRUE(std::isfinite(CCIEXYZ::GetXYZFromTemp(0)[k]));
    }

    // Against the D65 white of Y = 100 the Y = 1 daylight is always dark.
    EXPECT_NEAR(CCIELab::GetLabFromTemp(6504)[0], 116.0 * std::cbrt(0.01) - 16.0, 1e-12);
    EXPECT_NEAR(CCIELab::GetLabFromTemp(3000)[0], 8.99, 0.01);
}

TEST(CColorTemperatureTest, TemperatureFromChromaticity) {
    struct Case {
        double x, y;
        unsigned short T;
        double dist;
    };
    // The first three points are the D65, D50 and D75 chromaticities. dist is the signed uv
    // distance from the locus.
    const Case cases[] = {
        {0.3127, 0.3290, 6502, -6.341779e-5},
        {0.3457, 0.3585, 4991, -1.613668e-4},
        {0.2990, 0.3149, 7512, 2.783727e-5},
        {0.4476, 0.4074, 2843, -1.625876e-3},
    };
    for (const Case& c : cases) {
        // T and dist are preset to non-results so the call has to write both.
        unsigned short T = 1;
        double dist = 1.0;
        EXPECT_TRUE(CCIEXYZ::GetTempFromXY(c.x, c.y, T, dist));
        EXPECT_EQ(T, c.T) << c.x << ", " << c.y;
        EXPECT_NEAR(dist, c.dist, 1e-9) << c.x << ", " << c.y;
    }
}

TEST(CColorTemperatureTest, TemperatureFromChromaticityWithoutOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // (0.255, y) has v = 0.245 exactly, the horizontal through the polynomial's centre.
    const double onCentreLine = 0.19936274509803925;
    // Each point fails and resets T and dist to 0. They cover a point off the diagram, NaN and
    // infinite inputs, and a point on the centre line.
    const double noTemperature[][2] = {
        {1.5, 0.0}, {nan, 0.3}, {0.3, nan}, {inf, 0.3}, {0.255, onCentreLine}};
    for (const auto& p : noTemperature) {
        unsigned short T = 1234;
        double dist = 1.0;
        EXPECT_FALSE(CCIEXYZ::GetTempFromXY(p[0], p[1], T, dist)) << p[0] << ", " << p[1];
        EXPECT_EQ(T, 0);
        EXPECT_EQ(dist, 0.0);
    }

    // Next to that line the temperature runs past 16 bits and is held at 65535.
    unsigned short T = 0;
    double dist = 0.0;
    // One step off that line, the result is clamped to 65535, but the distance must stay finite.
    EXPECT_TRUE(CCIEXYZ::GetTempFromXY(0.255, std::nextafter(onCentreLine, 1.0), T, dist));
    EXPECT_EQ(T, 65535);
    EXPECT_TRUE(std::isfinite(dist));
}

TEST(CColorTemperatureTest, PointsBesideThePlanckianLocus) {
    double x = 0, y = 0;
    // Row i sits at 10 i mired, so row 64 at 640 mired is the last. At 640.2 mired, 1562 K falls
    // past it and fails, while 1563 K lies between rows 63 and 64.
    EXPECT_FALSE(CCIEXYZ::GetXYFromTemp(1562, 0.0, x, y)); // 640.2 mired
    // 0 K has no mired value, and a NaN distance fails as well.
    EXPECT_FALSE(CCIEXYZ::GetXYFromTemp(0, 0.0, x, y));
    EXPECT_FALSE(CCIEXYZ::GetXYFromTemp(6500, std::nan(""), x, y));
    EXPECT_TRUE(CCIEXYZ::GetXYFromTemp(1563, 0.0, x, y)); // 639.8 mired, rows 63 and 64
    EXPECT_NEAR(x, 0.5778298, 1e-7);
    EXPECT_NEAR(y, 0.3971187, 1e-7);

    // 5000 K is exactly row 20 (200 mired).
    EXPECT_TRUE(CCIEXYZ::GetXYFromTemp(5000, 0.0, x, y));
    const UV locus = uvOf(x, y);
    EXPECT_NEAR(locus.u, blackbody[20][0], 1e-15);
    EXPECT_NEAR(locus.v, blackbody[20][1], 1e-15);
    // DLTU is zero for a point on the isotemperature line through row 20.
    EXPECT_NEAR(CCIEXYZ::DLTU(locus.u, locus.v, 20), 0.0, 1e-15);

    // A step of dist moves along the isotemperature line, towards larger v when positive.
    for (double dist : {0.01, -0.01}) {
        // Moving dist along the 5000 K line must land |dist| away in uv and stay on that line.
        EXPECT_TRUE(CCIEXYZ::GetXYFromTemp(5000, dist, x, y));
        const UV p = uvOf(x, y);
        EXPECT_NEAR(std::hypot(p.u - locus.u, p.v - locus.v), std::fabs(dist), 1e-12);
        EXPECT_EQ(p.v > locus.v, dist > 0);
        EXPECT_NEAR(CCIEXYZ::DLTU(p.u, p.v, 20), 0.0, 1e-12);
        unsigned short T = 0;
        double onLine = 0;
        // CalcColorTemperatureOnLine at row 20 must recover 5000 K and the signed distance along
        // the line.
        EXPECT_TRUE(CCIEXYZ::CalcColorTemperatureOnLine(p.u, p.v, 20, T, onLine));
        EXPECT_EQ(T, 5000);
        EXPECT_NEAR(onLine, dist, 1e-12);
    }
}

TEST(CColorTemperatureTest, IsotemperatureLineDistances) {
    const int row = 30;
    const double u = blackbody[row][0], v = blackbody[row][1], t = blackbody[row][2];
    const double norm = std::sqrt(t * t + 1.0);
    // Perpendicular to the line u - u_i = t (v - v_i) by 0.002.
    const double pu = u + 0.002 / norm, pv = v - 0.002 * t / norm;
    EXPECT_NEAR(CCIEXYZ::DIST(pu, pv, row), 0.002, 1e-15);
    EXPECT_NEAR(CCIEXYZ::DLTU(pu, pv, row), 0.002 * norm, 1e-15);

    // Row indices outside 0 to kBlackbodyRows - 1 give NaN.
    EXPECT_TRUE(std::isnan(CCIEXYZ::DLTU(u, v, -1)));
    EXPECT_TRUE(std::isnan(CCIEXYZ::DIST(u, v, kBlackbodyRows)));

    unsigned short T = 7;
    double dist = 7;
    // Rows 0 and kBlackbodyRows are refused and leave T unchanged.
    EXPECT_FALSE(CCIEXYZ::CalcColorTemperatureOnLine(u, v, 0, T, dist));
    EXPECT_FALSE(CCIEXYZ::CalcColorTemperatureOnLine(u, v, kBlackbodyRows, T, dist));
    EXPECT_EQ(T, 7);
    EXPECT_TRUE(CCIEXYZ::CalcColorTemperatureOnLine(u, v, 3, T, dist));
    EXPECT_EQ(T, 33333); // 10^6 / 30, truncated
    EXPECT_TRUE(CCIEXYZ::CalcColorTemperatureOnLine(u, v, 1, T, dist));
    EXPECT_EQ(T, 65535); // 100000 K does not fit
}

TEST(CColorTemperatureTest, ValueBuiltFromTemperatureOrChromaticity) {
    // The default is D65 by chromaticity, with T 6500, and it is not marked as built from a
    // temperature.
    const CColorTemperature byDefault;
    EXPECT_TRUE(byDefault.IsD65());
    EXPECT_EQ(byDefault.m_Temperature, 6500);
    EXPECT_FALSE(byDefault.m_fByTemperature);

    const CColorTemperature fromT(6500);
    EXPECT_TRUE(fromT.IsD65());
    EXPECT_TRUE(fromT.m_fByTemperature);
    // A value built from a temperature sits on the locus, so its distance is 0 and its xy is the
    // blackbody point.
    EXPECT_EQ(fromT.m_Distance, 0.0);
    _CIExy expected{};
    CCIEXYZ::GetBlackbodyCIExy(6500, expected);
    EXPECT_EQ(fromT.m_xy.x, expected.x);
    EXPECT_EQ(fromT.m_xy.y, expected.y);

    const CColorTemperature fromXY(_CIExy{0.3127, 0.329});
    // Built from a chromaticity, T and the distance come from the same lookup as GetTempFromXY.
    EXPECT_EQ(fromXY.m_Temperature, 6502);
    EXPECT_NEAR(fromXY.m_Distance, -6.341779e-5, 1e-9);
    EXPECT_TRUE(fromXY.IsD65()); // by its chromaticity
    EXPECT_FALSE(CColorTemperature(_CIExy{0.3457, 0.3585}).IsD65());
    // A temperature-built value counts as D65 only at 6500 K, while a chromaticity-built one is
    // judged by its xy.
    EXPECT_FALSE(CColorTemperature(static_cast<unsigned short>(6502)).IsD65());

    EXPECT_NE(fromT, fromXY); // built differently
    // These two compare equal although their stored temperatures are 6502 and 6500, so equality is
    // not a plain compare of every field.
    EXPECT_EQ(fromXY, byDefault);
    EXPECT_EQ(fromT, CColorTemperature(static_cast<unsigned short>(6500)));
    EXPECT_NE(fromT, CColorTemperature(static_cast<unsigned short>(6501)));
    CColorTemperature copy(static_cast<unsigned short>(5000));
    // Assignment must carry the chromaticity-built state and its temperature 6502.
    copy = fromXY;
    EXPECT_EQ(copy, fromXY);
    EXPECT_EQ(copy.m_Temperature, 6502);

    const CColorTemperature nowhere(_CIExy{1.5, 0.0});
    EXPECT_EQ(nowhere.m_Temperature, 0);
    unsigned short T = 0;
    double dist = 0;
    // The static calculation fails for the same point, which is why the value above holds T 0.
    EXPECT_FALSE(CColorTemperature::CalcColorTemperature(_CIExy{1.5, 0.0}, T, dist));
}

TEST(CColorTemperatureTest, CaptionOfADaylightIlluminant) {
    const char* caption = "none";
    // GetCaptionStr matches the chromaticity against the daylight table and sets the caption on
    // success.
    EXPECT_TRUE(CColorTemperature(_CIExy{0.3457, 0.3585}).GetCaptionStr(caption));
    EXPECT_STREQ(caption, "D50");
    EXPECT_TRUE(CColorTemperature(_CIExy{0.2990, 0.3149}).GetCaptionStr(caption));
    EXPECT_STREQ(caption, "D75");

    caption = "none";
    // A y off by 0.0001 fails, and a temperature-built value finds no caption even at 6504 K. Both
    // leave caption untouched.
    EXPECT_FALSE(CColorTemperature(_CIExy{0.3457, 0.3586}).GetCaptionStr(caption));
    EXPECT_FALSE(CColorTemperature(static_cast<unsigned short>(6504)).GetCaptionStr(caption));
    EXPECT_STREQ(caption, "none");
}

} // namespace
