/*
 * Checks the colour search model without widgets. Patch events move the L, C and h offsets by the
 * step, and CalcXYZ applies offsets in LCh. Typed fields are clamped per unit and become a new
 * base with zero offsets, and view() turns the state into slider positions and texts. Most tests
 * run without a colour converter, where typed RGB gives black and patches are white. The last
 * fixture attaches a project, so RGB input and the gamut test go through its working space.
 */
#include "editors/ColorSearchModel.h"

#include "engine/ProjectFixture.h"
#include "foundation/CCIELab.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::test {
namespace {

// Uses the model's white point, so Lab values compare with what the model computes.
CCIELab labOf(const CCIEXYZ& xyz, const ColorSearchModel& m) {
    return xyz.GetCIELab(m.GetWhitePoint());
}

void expectXYZNear(const CCIEXYZ& a, const CCIEXYZ& b, const std::string& what = {},
                   double tol = 1e-9) {
    for (unsigned long i = 0; i < 3; ++i) {
        EXPECT_NEAR(a[i], b[i], tol) << what << " component " << i;
    }
}

TEST(ColorSearchModel, StepsMoveTheOffsetsAndResetReturnsToTheStart) {
    ColorSearchModel m;
    const CCIEXYZ start = CCIELab(50, 20, -10).GetCIEXYZ(m.GetWhitePoint());
    m.setXYZ(start);
    m.setStep(5);
    m.patchEvent(kLighter, 0);
    m.patchEvent(kLighter, 0);
    m.patchEvent(kHueDown, 0);
    m.patchEvent(kMoreChroma, 1); // only cause 0 steps
    EXPECT_EQ(m.offsets(), (std::array<int, 3>{10, 0, -5}));
    expectXYZNear(m.getXYZ(), m.CalcXYZ(start, 10, 0, -5));
    // reset drops the offsets and returns getXYZ to the base given by setXYZ.
    m.reset();
    EXPECT_EQ(m.offsets(), (std::array<int, 3>{0, 0, 0}));
    expectXYZNear(m.getXYZ(), start);
}

TEST(ColorSearchModel, OffsetsWorkInLCh) {
    ColorSearchModel m;
    struct Case {
        CCIELab base;
        long dL, dC, dh;
        CCIELab expect;
    };
    // Offsets are in L, C and hue degrees. For example, Lab 50, 20, 0 has C 20 at 0°; +10 chroma
    // and +90° give C 30 at 90°, so a 0, b 30 and L 55. The fourth case has C 5, and -9 stops
    // chroma at 0.
    const Case cases[] = {
        {{50, 20, 0}, 5, 10, 90, {55, 0, 30}},
        {{50, 0, 20}, -10, -5, -90, {40, 15, 0}},
        {{60, 0.0, 0.0}, 0, -5, 0, {60, 0, 0}}, // chroma stops at 0: grey stays grey
        {{30, 3, 4}, 0, -9, 45, {30, 0, 0}},
        {{20, 10, 0}, -40, 0, 0, {-20, 10, 0}}, // lightness is not bounded
    };
    for (const Case& c : cases) {
        const CCIEXYZ xyz = c.base.GetCIEXYZ(m.GetWhitePoint());
        const CCIELab got = labOf(m.CalcXYZ(xyz, c.dL, c.dC, c.dh), m);
        for (unsigned long i = 0; i < 3; ++i) {
            // CIELAB's rounded linear-segment constants cost a little below L* 8.
            EXPECT_NEAR(got[i], c.expect[i], 1e-4) << c.base[0] << " component " << i;
        }
    }
}

TEST(ColorSearchModel, TypedValuesAreHeldToTheirUnitsBounds) {
    struct Case {
        int unit;
        std::array<double, 3> typed;
        std::array<double, 3> bounded;
    };
    const Case cases[] = {
        {kUnitXYZ, {300, -4, 50}, {200, 0, 50}},
        {kUnitYxy, {250, 1.5, -0.2}, {200, 1.0, 0.0}},
        {kUnitLab, {-3, -10, 250}, {0, -10, 200}},
        {kUnitRGB, {300, -5, 12.7}, {255, 0, 12}},
        {7, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Each case starts from a moved model, and offsets must read zero once the fields set a
        // base. XYZ 300 stops at 200, Yxy chromaticities are held to 0 through 1, RGB is held to 0
        // through 255 with 12.7 cut to 12, and unit 7 passes values unchanged.
        ColorSearchModel m;
        m.setXYZ(CCIEXYZ(20, 30, 40));
        m.MoveTo(1, 2, 3);
        EXPECT_EQ(m.setBaseFromFields(c.unit, c.typed), c.bounded) << c.unit;
        EXPECT_EQ(m.offsets(), (std::array<int, 3>{0, 0, 0})) << c.unit;
    }
    ColorSearchModel m;
    m.setBaseFromFields(kUnitXYZ, {300, 20, 10});
    expectXYZNear(m.baseXYZ(), CCIEXYZ(200, 20, 10));
    m.setBaseFromFields(kUnitYxy, {50, 0.3, 0.5});
    // Yxy 50, 0.3, 0.5 gives X = x·Y/y = 30 and Z = (1 − x − y)·Y/y = 20.
    expectXYZNear(m.baseXYZ(), CCIEXYZ(30, 50, 20));
    m.setBaseFromFields(kUnitRGB, {10, 20, 30});
    expectXYZNear(m.baseXYZ(), CCIEXYZ(0, 0, 0), "RGB without a converter gives black");
    m.setXYZ(CCIEXYZ(5, 6, 7));
    m.setBaseFromFields(9, {1, 2, 3});
    expectXYZNear(m.baseXYZ(), CCIEXYZ(5, 6, 7), "an unknown unit keeps the base");
}

TEST(ColorSearchModel, SlidersKeepWholeUnits) {
    ColorSearchModel m;
    // Lab 50.6, 10, 17.3: L shows 50, chroma hypot(10, 17.3) ≈ 19.98 shows 19, and hue atan2 ≈
    // 59.97° shows 59. The sliders truncate rather than round.
    m.setBaseFromFields(kUnitLab, {50.6, 10, 17.3});
    ColorSearchView v = m.view(kUnitLab);
    EXPECT_EQ(v.lum, 50);
    EXPECT_EQ(v.chroma, 19);
    EXPECT_EQ(v.hue, 59);
    // Writing those whole values back gives a base whose Lab has exactly that L, C and h.
    m.setBaseFromSliders(v.lum, v.chroma, v.hue);
    const CCIELab lab = labOf(m.baseXYZ(), m);
    EXPECT_NEAR(lab[0], 50.0, 1e-9);
    EXPECT_NEAR(std::hypot(lab[1], lab[2]), 19.0, 1e-9);
    EXPECT_NEAR(std::atan2(lab[2], lab[1]) * 180.0 / M_PI, 59.0, 1e-9);

    struct HueCase {
        double a, b;
        int hue;
    };
    const HueCase hues[] = {
        {40, -1e-14, 360}, // a hue that computes to exactly 360 degrees stays 360
        {40, 0, 0},   {0, 40, 90},   {-40, 0, 180},
        {0, -40, 270}, {1, -1, 315}, {0, 0, 0},
    };
    for (const HueCase& c : hues) {
        EXPECT_EQ(ColorSearchModel::sliderHue(c.a, c.b), c.hue) << c.a << ", " << c.b;
    }
    // Beyond a slider's range the slider stops at its end.
    m.setBaseFromFields(kUnitLab, {200, 200, 200});
    // The base chroma hypot(200, 200) ≈ 283 plus 50, and L 200 plus 30, both pass the slider
    // maxima.
    m.MoveOff(30, 50, 0);
    v = m.view(kUnitLab);
    EXPECT_EQ(v.lum, kSearchLumMax);
    EXPECT_EQ(v.chroma, kSearchChromaMax);
}

TEST(ColorSearchModel, TextsByUnitWithoutAConverter) {
    ColorSearchModel m;
    // Texts use one decimal, so 21.26 shows 21.3. Yxy gives x ≈ 0.640 and y ≈ 0.330, shown as 0.6
    // and 0.3.
    m.setXYZ(CCIEXYZ(41.24, 21.26, 1.93));
    ColorSearchView v = m.view(kUnitXYZ);
    EXPECT_EQ(v.deltaE, "  0.00");
    EXPECT_EQ(v.labels, (std::array<std::string, 3>{"X :", "Y :", "Z :"}));
    EXPECT_EQ(v.fields, (std::array<std::string, 3>{"41.2", "21.3", "1.9"}));
    EXPECT_EQ(v.beforeTexts[0], "X :41.2");
    EXPECT_FALSE(v.outOfGamut) << "no gamut test without a converter";
    EXPECT_EQ(v.after.red, 65535) << "patches are white without a converter";

    v = m.view(kUnitYxy);
    EXPECT_EQ(v.fields, (std::array<std::string, 3>{"21.3", "0.6", "0.3"}));
    EXPECT_EQ(v.beforeTexts[1], "x :0.6");
    v = m.view(kUnitRGB);
    EXPECT_EQ(v.fields, (std::array<std::string, 3>{"255", "255", "255"}));
    EXPECT_EQ(v.beforeTexts[2], "B :255");
    v = m.view(kUnitLab);
    EXPECT_EQ(v.labels[0], "L :");
    // Unit 5 matches no unit, so view fills no unit texts.
    v = m.view(5);
    EXPECT_FALSE(v.unitTexts);

    m.setStep(5);
    // One Lighter step of 5 changes only L, so delta E is 5.00, padded to six characters.
    m.patchEvent(kLighter, 0);
    v = m.view(kUnitLab);
    EXPECT_EQ(v.deltaE, "  5.00");
}

class ColorSearchWithConverter : public ProjectTest {};

TEST_F(ColorSearchWithConverter, RGBUnitFillsTheLowByteAndTestsTheGamut) {
    ColorSearchModel m;
    m.setColorConverter(project.get());
    struct Case {
        double typed;
        uint16_t wide;
    };
    // A typed 8-bit value widens to 16 bits as value·256 + 255: 0 → 255, 128 → 33023, 255 → 65535.
    const Case cases[] = {{0, 255}, {128, 128 * 256 + 255}, {255, 65535}};
    for (const Case& c : cases) {
        m.setBaseFromFields(kUnitRGB, {c.typed, c.typed, c.typed});
        const RGBColor rgb{c.wide, c.wide, c.wide};
        CCIEXYZ expect;
        project->ConvertWSRGBtoXYZ(&rgb, &expect, 1);
        expectXYZNear(m.baseXYZ(), expect, std::to_string(c.typed));
    }
    expectXYZNear(m.GetWhitePoint(), project->GetWhitePoint());

    // A chroma far beyond the working space is out of gamut; its own white is inside.
    m.setXYZ(m.GetWhitePoint() * 0.5);
    EXPECT_FALSE(m.view(kUnitXYZ).outOfGamut);
    m.setBaseFromSliders(50, 150, 140);
    EXPECT_TRUE(m.view(kUnitXYZ).outOfGamut);
    // Out of gamut, the RGB fields still get text.
    EXPECT_EQ(m.view(kUnitRGB).fields[0].empty(), false);
}

} // namespace
} // namespace qv::test
