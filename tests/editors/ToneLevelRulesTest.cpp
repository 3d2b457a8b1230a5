/*
 * Checks ToneLevelRules, the static rules behind the level knobs, curve point numbers and the link
 * from a chart's grey levels. The knob rules keep black at least 32 below white and keep the gamma
 * within 0.1..4. inputKnob and outputKnob change their int and double arguments in place, and
 * their last int picks the knob: on input 0 is black, 1 the middle and 2 white, on output 0 is
 * black and 1 white. linkGrayScale writes grey levels straight into a document's free curve.
 */
#include "editors/ToneLevelRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace qv {
namespace {

using R = ToneLevelRules;

TEST(ToneLevelRules, FieldBounds) {
    // Each case bounds value against other, the opposite knob: black may be no higher than white -
    // 32 and no lower than 0, white no lower than black + 32 and no higher than 255; so 240
    // against 255 becomes 223, and 0 against 10 becomes 42.
    struct Case {
        const char* name;
        int value, other, want;
        bool black;
    } cases[] = {
        {"black into white", 240, 255, 223, true},  {"black below 0", -4, 255, 0, true},
        {"black fine", 100, 255, 100, true},         {"black under a low white", 5, 20, 0, true},
        {"white into black", 20, 0, 32, false},      {"white above 255", 300, 0, 255, false},
        {"white above a high black", 240, 230, 255, false}, {"unreadable white", 0, 10, 42, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.black ? R::boundBlack(c.value, c.other) : R::boundWhite(c.value, c.other), c.want)
            << c.name;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The gamma is held to 0.1..4; NaN and both infinities fall to 0.1, not to the nearer limit.
    struct GammaCase {
        double in, want;
    } gammas[] = {{0.05, 0.1}, {5, 4}, {1.5, 1.5}, {nan, 0.1}, {inf, 0.1}, {-inf, 0.1}};
    for (const GammaCase& g : gammas) {
        EXPECT_DOUBLE_EQ(R::boundGamma(g.in), g.want) << g.in;
    }
}

TEST(ToneLevelRules, MidKnobShowsTheGamma) {
    // A gamma of 1 puts the middle knob at 128 of 0..255; 4 and 0.1 put it at 240 and 18.
    EXPECT_EQ(R::midKnob(0, 255, 1.0), 128);
    EXPECT_EQ(R::midKnob(0, 255, 4.0), 240);
    EXPECT_EQ(R::midKnob(0, 255, 0.1), 18);
    char text[16];
    // Formatted to two places because 128 is not exactly the middle of 0..255, so the gamma comes
    // out near 1 but not at it.
    std::snprintf(text, sizeof text, "%.2f", R::gammaFromMid(0, 128, 255));
    EXPECT_STREQ(text, "1.01");
}

TEST(ToneLevelRules, InputKnobDrags) {
    // The black knob dragged into the white knob stops 32 below it; the mid knob keeps the gamma.
    int b = 250, m = 128, w = 255;
    double g = 1.0;
    R::inputKnob(b, m, w, 0, g);
    EXPECT_EQ(b, 223);
    EXPECT_EQ(m, R::midKnob(223, 255, 1.0));
    EXPECT_DOUBLE_EQ(g, 1.0);

    // Dragging the middle knob to 250 would need a gamma above 4, so the gamma is held at 4 and
    // the knob moves back to where 4 puts it, 240.
    b = 0, m = 250, w = 255, g = 1.0;
    R::inputKnob(b, m, w, 1, g);
    EXPECT_DOUBLE_EQ(g, 4.0);
    EXPECT_EQ(m, 240);
    b = 0, m = 2, w = 255;
    R::inputKnob(b, m, w, 1, g);
    EXPECT_DOUBLE_EQ(g, 0.1);
    EXPECT_EQ(m, 18);
    // A middle knob dragged onto black is moved above it.
    b = 0, m = 0, w = 255;
    R::inputKnob(b, m, w, 1, g);
    EXPECT_GT(m, b);

    b = 100, m = 128, w = 110, g = 2.0;
    // White at 110 is pushed to black + 32 = 132, and the middle knob is placed between the two.
    R::inputKnob(b, m, w, 2, g);
    EXPECT_EQ(w, 132);
    EXPECT_GT(m, b);
    EXPECT_LT(m, w);
}

TEST(ToneLevelRules, KnobsStayInRangeForANarrowLoadedPair) {
    // A parameter file may hold white - black below 32.
    int b = 10, m = 15, w = 20;
    double g = 1.0;
    // Black would go to 20 - 32 = -12 and stops at 0.
    R::inputKnob(b, m, w, 0, g);
    EXPECT_EQ(b, 0);
    EXPECT_GE(m, 0);
    b = 240, m = 245, w = 250;
    // White would go to 240 + 32 = 272 and stops at 255.
    R::inputKnob(b, m, w, 2, g);
    EXPECT_EQ(w, 255);
    int ob = 10, ow = 20;
    R::outputKnob(ob, ow, 0);
    EXPECT_EQ(ob, 0);
    ob = 240, ow = 250;
    R::outputKnob(ob, ow, 1);
    EXPECT_EQ(ow, 255);
    ob = 240, ow = 250;
    R::outputKnob(ob, ow, 0);
    // The output black is held to 250 - 32 = 218.
    EXPECT_EQ(ob, 218);
}

TEST(ToneLevelRules, PointsNumbersAndMarker) {
    // 0.5 x 255 = 127.5 is cut to 127, while 128 / 255 must come back as 128 despite rounding in
    // the division.
    EXPECT_EQ(R::pointValue(0.5), 127);
    EXPECT_EQ(R::pointValue(128 / 255.0), 128);
    EXPECT_EQ(R::pointValue(1.5), 255);
    EXPECT_EQ(R::pointValue(-1), 0);
    EXPECT_EQ(R::pointValue(std::nan("")), 0);
    // stepNumber wraps past either end of 1..n, holdNumber clamps to that range, and a count of 0
    // still gives 1.
    EXPECT_EQ(R::stepNumber(6, 5), 1);
    EXPECT_EQ(R::stepNumber(0, 5), 5);
    EXPECT_EQ(R::stepNumber(3, 5), 3);
    EXPECT_EQ(R::holdNumber(0, 5), 1);
    EXPECT_EQ(R::holdNumber(9, 5), 5);
    EXPECT_EQ(R::holdNumber(3, 0), 1);
    // The marker maps 0..100 onto 0..255 and clamps; 50 gives 127.5, which is cut to 127.
    EXPECT_EQ(R::markerLevel(50), 127);
    EXPECT_EQ(R::markerLevel(120), 255);
    EXPECT_EQ(R::markerLevel(-3), 0);
}

TEST(ToneLevelRules, ChartLink) {
    _GrayCalibDocData d;
    int number = 4;
    // With no grey levels the call returns false, and the document keeps its default ScaleCount of
    // 1.
    EXPECT_FALSE(R::linkGrayScale(d, {}, number)) << "no grey levels: nothing changes";
    EXPECT_EQ(d.ScaleCount, 1);
    const std::vector<double> six = {0.1, 0.2, 0.35, 0.5, 0.7, 0.9};
    number = 9;
    // Each grey level becomes a point on the diagonal, number is set to the point count, and the
    // table entries past it are zeroed.
    ASSERT_TRUE(R::linkGrayScale(d, six, number));
    EXPECT_EQ(d.ScaleCount, 6);
    EXPECT_EQ(number, 6);
    for (int j = 0; j < 20; ++j) {
        const double want = j < 6 ? six[static_cast<size_t>(j)] : 0.0;
        EXPECT_EQ(d.ScaleTable[j].x, want);
        EXPECT_EQ(d.ScaleTable[j].y, want);
    }
    std::vector<double> many(35, 0.5);
    // 35 levels are cut to the 20 that ScaleTable holds.
    ASSERT_TRUE(R::linkGrayScale(d, many, number));
    EXPECT_EQ(d.ScaleCount, 20);
}

} // namespace
} // namespace qv
