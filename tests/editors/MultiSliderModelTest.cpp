/*
 * Tests MultiSliderModel, the widget-free geometry and behaviour of a slider with several thumbs.
 * A click moves the nearest thumb, a drag holds it to the scale, and each change goes to the
 * dragging delegate with the thumb's index, while a release reports -1. The tests also cover held
 * positions, degenerate sizes and ranges, the background colour strips of each mode, thumb
 * placement, and the hue scale. A last test compares the LCh colours against a conversion worked
 * independently. setBounds must come before Init, as in make, because positions are mapped through
 * the track length.
 */
#include "editors/MultiSliderModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::test {
namespace {

// One delegate call: a copy of all positions and the index that moved, or -1.
struct Report {
    std::vector<int> positions;
    int index;
};

// A horizontal slider 105 x 25: thumbs 20 wide, so the track's usable length is 85 pixels and
// scale position p of 0 ... 200 sits at x = 10 + 85 * p / 200.
class SliderFixture : public ::testing::Test {
protected:
    // make reinstalls the delegate on each call but leaves reports as it is, so looping tests
    // clear it themselves.
    void make(std::vector<int> thumbs, int min, int max, bool vert = false, int mode = 1,
              double w = 105, double h = 25) {
        model.setBounds(w, h);
        model.Init(&thumbs, min, max, vert, mode);
        model.setEnableSlider(true);
        model.setDraggingDelegate(
            [this](std::vector<int>* pos, int index) { reports.push_back({*pos, index}); });
    }
    MultiSliderModel model;
    std::vector<Report> reports;
};

TEST_F(SliderFixture, AClickMovesTheNearestThumbWithTiesToTheLowerIndex) {
    struct Case {
        double x;
        int movedIndex;
        std::vector<int> after;
    };
    // x = 52.5 is 10 + 85 × 100 / 200, halfway between the thumbs at x = 10 and x = 95. x = 73.75
    // maps to (73.75 - 10) / 85 × 200 = 150, and x = 31.25 maps to 50.
    const Case cases[] = {
        {52.5, 0, {100, 200}},  // equal distances: the lower index wins
        {73.75, 1, {0, 150}},   // nearer the thumb at 200
        {0.0, 0, {0, 200}},     // left of the track: the minimum
        {104.0, 1, {0, 200}},   // right of the track: the maximum
        {31.25, 0, {50, 200}},
    };
    for (const Case& c : cases) {
        reports.clear();
        make({0, 200}, 0, 200);
        // A click on an enabled slider returns true, reports once, and leaves the moved thumb as
        // the dragged one.
        EXPECT_TRUE(model.mouseDown(c.x, 12));
        ASSERT_EQ(reports.size(), 1u) << c.x;
        EXPECT_EQ(reports[0].index, c.movedIndex) << c.x;
        EXPECT_EQ(reports[0].positions, c.after) << c.x;
        EXPECT_EQ(model.dragIndex(), c.movedIndex);
    }
}

TEST_F(SliderFixture, AVerticalSliderCountsFromTheBottom) {
    make({0}, 0, 100, true, 1, 25, 105);
    model.mouseDown(12, 52.5);
    EXPECT_EQ(model.GetPos(0), 50);
    // The vertical y grows from the bottom: y = 10 + 85 × 0.25 gives position 25 of 100.
    model.mouseDragged(12, 10.0 + 85.0 * 0.25);
    EXPECT_EQ(model.GetPos(0), 25);
}

TEST_F(SliderFixture, DraggingPastTheEndHoldsTheThumbAndKeepsReporting) {
    make({100}, 0, 200);
    model.mouseDown(52.5, 12);
    model.mouseDragged(500, 12);
    model.mouseDragged(900, 12);
    model.mouseDragged(-50, 12);
    model.mouseUp();
    // Five reports: the press, each of the three drags, even while held at the end, and the
    // release.
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[1].positions[0], 200);
    EXPECT_EQ(reports[2].positions[0], 200);
    EXPECT_EQ(reports[2].index, 0);
    EXPECT_EQ(reports[3].positions[0], 0);
    EXPECT_EQ(reports[4].index, -1);
    EXPECT_EQ(model.dragIndex(), -1);
    // After the release a drag moves nothing.
    EXPECT_FALSE(model.mouseDragged(80, 12));
    EXPECT_EQ(model.GetPos(0), 0);
}

TEST_F(SliderFixture, AReleaseAlwaysReportsMinusOne) {
    make({100}, 0, 200);
    // A release with no press still reports -1, and a release on a disabled slider does too.
    model.mouseUp();
    model.setEnableSlider(false);
    EXPECT_FALSE(model.mouseDown(80, 12)) << "a disabled slider ignores clicks";
    EXPECT_FALSE(model.mouseDragged(80, 12));
    model.mouseUp();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].index, -1);
    EXPECT_EQ(reports[1].index, -1);
    EXPECT_EQ(model.GetPos(0), 100);
}

TEST_F(SliderFixture, PositionsOutsideTheThumbsOrTheScale) {
    make({10, 20}, 0, 100);
    // SetPos ignores indexes that name no thumb and holds values to the scale. SetPosV replaces
    // the thumb count and holds each value.
    model.SetPos(2, 50);
    model.SetPos(-1, 50);
    EXPECT_EQ(model.positions(), (std::vector<int>{10, 20})) << "no thumb there: nothing set";
    EXPECT_EQ(model.GetPos(5), 0) << "no thumb there: the minimum";
    EXPECT_EQ(model.GetPos(-1), 0);
    model.SetPos(0, -40);
    model.SetPos(1, 400);
    EXPECT_EQ(model.positions(), (std::vector<int>{0, 100}));
    const std::vector<int> three{-5, 50, 101};
    model.SetPosV(&three);
    EXPECT_EQ(model.positions(), (std::vector<int>{0, 50, 100}));
}

TEST_F(SliderFixture, ReplacingThePositionsEndsADragWhoseThumbIsGone) {
    make({0, 100, 200}, 0, 200);
    // A click at the right edge, past the track, picks the last thumb and moves it to the maximum.
    model.mouseDown(104, 12);
    ASSERT_EQ(model.dragIndex(), 2);
    const std::vector<int> one{40};
    // Replacing the positions with a single value ends the drag of thumb 2, which no longer
    // exists.
    model.SetPosV(&one);
    EXPECT_EQ(model.dragIndex(), -1);
    EXPECT_FALSE(model.mouseDragged(60, 12));
    EXPECT_EQ(model.positions(), one);
}

TEST_F(SliderFixture, DegenerateGeometryGivesTheMinimum) {
    struct Case {
        const char* what;
        double w, h;
        int min, max;
    };
    // A width of 20 leaves no track beside the 20-pixel thumb. The other two cases have a range of
    // zero or negative size. In each, a click must give the minimum and all geometry and colours
    // must stay finite.
    const Case cases[] = {
        {"track of no length", 20, 25, 10, 90},
        {"min equals max", 105, 25, 30, 30},
        {"max below min", 105, 25, 30, 10},
    };
    for (const Case& c : cases) {
        reports.clear();
        make({50}, c.min, c.max, false, 1, c.w, c.h);
        model.mouseDown(7, 12);
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].positions[0], c.min) << c.what;
        const SliderPoint o = model.thumbOrigin(0);
        EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y)) << c.what;
        for (int i = 0; i < model.stripCount(); ++i) {
            const SliderRGB s = model.stripColor(i);
            ASSERT_TRUE(std::isfinite(s.r) && std::isfinite(s.g) && std::isfinite(s.b)) << c.what;
        }
    }
}

TEST_F(SliderFixture, RampBackgroundsLeaveTheThumbHalvesFlat) {
    // 100 x 20: l = 7, so strips 0-6 are the start colour, 93-99 the end colour and the 86
    // strips between carry the ramp.
    struct Case {
        int mode;
        int strip;
        SliderRGB color;
    };
    // Mode 1 ramps from black to white and mode 2 from white to black; modes 3 and 4 ramp between
    // two colours. Strip 50 gives (50 - 7) / 86 = 0.5, and strip 92 gives 85 / 86.
    const Case cases[] = {
        {1, 0, {0, 0, 0}},
        {1, 6, {0, 0, 0}},
        {1, 7, {0, 0, 0}},
        {1, 50, {0.5, 0.5, 0.5}},
        {1, 92, {85.0 / 86, 85.0 / 86, 85.0 / 86}},
        {1, 93, {1, 1, 1}},
        {1, 99, {1, 1, 1}},
        {2, 0, {1, 1, 1}},
        {2, 99, {0, 0, 0}},
        {3, 0, {0.25, 0.75, 1.0}},
        {3, 99, {1.0, 0.5, 0.25}},
        {3, 50, {0.625, 0.625, 0.625}},
        {4, 0, {0.25, 1.0, 0.25}},
        {4, 99, {1.0, 0.25, 1.0}},
    };
    for (const Case& c : cases) {
        make({0}, 0, 100, false, c.mode, 100, 20);
        EXPECT_TRUE(model.drawsStrips());
        // Strip modes draw one strip per pixel of the 100-pixel width.
        ASSERT_EQ(model.stripCount(), 100);
        const SliderRGB got = model.stripColor(c.strip);
        EXPECT_NEAR(got.r, c.color.r, 1e-12) << c.mode << " strip " << c.strip;
        EXPECT_NEAR(got.g, c.color.g, 1e-12) << c.mode << " strip " << c.strip;
        EXPECT_NEAR(got.b, c.color.b, 1e-12) << c.mode << " strip " << c.strip;
    }
    // Mode 5 draws a flat mid grey and mode 9 a flat black instead of strips.
    make({0}, 0, 100, false, 5, 100, 20);
    EXPECT_FALSE(model.drawsStrips());
    EXPECT_EQ(model.fillColor(), (SliderRGB{0.5, 0.5, 0.5}));
    make({0}, 0, 100, false, 9, 100, 20);
    EXPECT_FALSE(model.drawsStrips());
    EXPECT_EQ(model.fillColor(), (SliderRGB{0, 0, 0}));
}

TEST_F(SliderFixture, ThumbsAreCentredOnTheirPosition) {
    make({0, 100, 200}, 0, 200);
    EXPECT_EQ(model.thumbWidth(), 20);
    EXPECT_EQ(model.thumbHeight(), 25);
    // The origin is the centre 10 + 85 × p / 200 less half the thumb's width: 0, 42.5 and 85.
    const double expectX[] = {0.0, 42.5, 85.0};
    for (int i = 0; i < 3; ++i) {
        const SliderPoint o = model.thumbOrigin(i);
        EXPECT_NEAR(o.x, expectX[i], 1e-4) << i;
        EXPECT_EQ(o.y, 0.0);
        // A click on the thumb's centre picks its own position.
        reports.clear();
        make({0, 100, 200}, 0, 200);
        model.mouseDown(o.x + 10, 12);
        EXPECT_EQ(reports.at(0).index, i);
        EXPECT_EQ(reports.at(0).positions[static_cast<size_t>(i)], i * 100);
    }
    make({50}, 0, 100, true, 1, 25, 105);
    const SliderPoint v = model.thumbOrigin(0);
    EXPECT_EQ(v.x, 0.0);
    // On the vertical slider, position 50 of 100 puts the origin at 85 × 0.5 = 42.5.
    EXPECT_NEAR(v.y, 42.5, 1e-4);
}

TEST_F(SliderFixture, TheHueScaleSpansTheTrackLessTenPixels) {
    // A width of 210 gives 200 scale entries. Entry 100, halfway along, matches hue 180, halfway
    // round 360.
    make({0}, 0, 359, false, kBackHue, 210, 20);
    const std::vector<RGBColor>& scale = model.hueScale();
    ASSERT_EQ(scale.size(), 200u);
    RGBColor c0{}, c180{};
    MultiSliderModel::GetLChColor(0.0, &c0);
    MultiSliderModel::GetLChColor(180.0, &c180);
    EXPECT_EQ(scale[0].red, c0.red);
    EXPECT_EQ(scale[0].blue, c0.blue);
    EXPECT_EQ(scale[100].green, c180.green);
    EXPECT_EQ(scale[100].blue, c180.blue);
    // Strips before the track show entry 0, those beyond it the last entry, each channel's high
    // byte.
    EXPECT_NEAR(model.stripColor(0).r, (c0.red >> 8) / 255.0, 1e-12);
    EXPECT_NEAR(model.stripColor(209).g, (scale.back().green >> 8) / 255.0, 1e-12);

    // Vertical: the length is the height.
    make({0}, 0, 99, true, kBackHue, 20, 60);
    // On a vertical slider, a height of 60 gives 60 - 10 = 50 entries.
    EXPECT_EQ(model.hueScale().size(), 50u);
}

TEST_F(SliderFixture, AHueSliderTooShortForAScaleDrawsBlack) {
    // A width of 8 leaves no room for a scale, so the scale is empty and every strip is black.
    make({0}, 0, 359, false, kBackHue, 8, 20);
    EXPECT_TRUE(model.hueScale().empty());
    for (int i = 0; i < model.stripCount(); ++i) {
        EXPECT_EQ(model.stripColor(i), (SliderRGB{0, 0, 0}));
    }
}

TEST(MultiSliderHue, LChColoursMatchAnIndependentConversion) {
    // L 65, C 100 at hue 0 and 180 worked by hand: Lab -> XYZ (D65, Y = 100) -> linear sRGB,
    // then c^(1/2.4) with negatives at 0 and 1 or more at 65535.
    struct Case {
        double hue;
        RGBColor expect;
    };
    // Lab L 65 at chroma 100 is built from the hue, then taken to XYZ with the D65 white (95.043,
    // 100, 108.879) and on to linear sRGB.
    auto reference = [](double hue) {
        const double pi = 3.14159265358;
        const double a = 100.0 * std::cos(hue * pi / 180.0);
        const double b = 100.0 * std::sin(hue * pi / 180.0);
        const double fy = (65.0 + 16.0) / 116.0;
        // inv undoes the Lab f function: it cubes above the threshold and uses the linear segment
        // below it.
        auto inv = [](double f) { return f > 0.206893 ? f * f * f : (f - 16.0 / 116.0) / 7.787; };
        const double X = 95.043 * inv(fy + a / 500.0);
        const double Y = 100.0 * inv(fy);
        const double Z = 108.879 * inv(fy - b / 200.0);
        const double r = (3.2406 * X - 1.5372 * Y - 0.4986 * Z) / 100.0;
        const double g = (-0.9689 * X + 1.8758 * Y + 0.0415 * Z) / 100.0;
        const double bl = (0.0557 * X - 0.2040 * Y + 1.0570 * Z) / 100.0;
        // Encodes with the 1 / 2.4 power: negatives become 0, and 1 or more becomes 65535.
        auto enc = [](double c) {
            if (c < 0) {
                return 0.0;
            }
            const double e = std::pow(c, 1 / 2.4);
            return e >= 1 ? 65535.0 : e * 65535.0;
        };
        return std::vector<double>{enc(r), enc(g), enc(bl)};
    };
    for (double hue : {0.0, 90.0, 180.0, 270.0, 333.0}) {
        RGBColor c{};
        MultiSliderModel::GetLChColor(hue, &c);
        const std::vector<double> ref = reference(hue);
        // The published inverse matrix is rounded to four places, hence the tolerance.
        EXPECT_NEAR(c.red, ref[0], 40.0) << hue;
        EXPECT_NEAR(c.green, ref[1], 40.0) << hue;
        EXPECT_NEAR(c.blue, ref[2], 40.0) << hue;
    }
    RGBColor red{};
    MultiSliderModel::GetLChColor(0.0, &red);
    EXPECT_EQ(red.red, 65535) << "hue 0 at chroma 100 lies outside sRGB in red";
}

} // namespace
} // namespace qv::test
