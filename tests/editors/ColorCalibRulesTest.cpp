/*
 * Checks the pure rules of the colour calibration editor through static ColorCalibRules functions
 * called with plain values, with no widget involved. The rules covered are clamping of typed field
 * values, the limits on colour count and number, the hue ordering between neighbouring marks,
 * taking fixed-mode saturation and hue from a mark, and copying chart colour pairs into document
 * data.
 */
#include "editors/ColorCalibRules.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using R = ColorCalibRules;

// An empty want means the input is accepted as typed; a value means the field is corrected to it.
// For example, hue 400 becomes 359.9, offset 150 becomes 99, and offset 99.5 is accepted.
TEST(ColorCalibRules, FieldBounds) {
    using Bound = std::optional<double> (*)(double);
    struct Case {
        const char* name;
        Bound bound;
        double in;
        std::optional<double> want;
    } cases[] = {
        {"direction 400", R::boundHue, 400, 359.9},   {"direction -5", R::boundHue, -5, 0.0},
        {"direction 359.9", R::boundHue, 359.9, {}},  {"offset 150", R::boundOffset, 150, 99.0},
        {"offset 99.5 (integer test)", R::boundOffset, 99.5, {}},
        {"offset -0.5 (integer test)", R::boundOffset, -0.5, {}},
        {"offset -1", R::boundOffset, -1, 0.0},      {"sat-all 0.05", R::boundSatAll, 0.05, 0.1},
        {"sat-all 0.5", R::boundSatAll, 0.5, 0.1},   {"sat-all 101", R::boundSatAll, 101, 100.0},
        {"sat-all 100.5", R::boundSatAll, 100.5, {}}, {"sat 0.05", R::boundSat, 0.05, 0.1},
        {"sat 100.5", R::boundSat, 100.5, 100.0},     {"sat 42", R::boundSat, 42, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bound(c.in), c.want) << c.name;
    }
    // Counts are held to 3 ... 24, so 2 and 0 give 3, 30 gives 24, and 7 is accepted. A number is
    // held to 1 ... count, so 0 gives 1 and 5 with a count of 3 gives 3.
    EXPECT_EQ(R::boundCount(2), 3);
    EXPECT_EQ(R::boundCount(0), 3);
    EXPECT_EQ(R::boundCount(30), 24);
    EXPECT_EQ(R::boundCount(7), std::nullopt);
    EXPECT_EQ(R::boundNumber(0, 6), 1);
    EXPECT_EQ(R::boundNumber(5, 3), 3);
}

TEST(ColorCalibRules, HueStaysBetweenItsNeighbours) {
    struct Case {
        double v;
        bool taken;
    } cases[] = {{20, false}, {160, false}, {89.95, true}, {150.0, false}, {30.05, false},
                 {30.2, true}};
    for (const Case& c : cases) {
        // With neighbours 30 and 150, only hues inside the pair are taken: 20 and 160 lie outside,
        // 150.0 equals the upper neighbour, and 30.05 is refused although 30.2 is taken.
        EXPECT_EQ(R::hueBetween(c.v, 30, 150), c.taken) << c.v;
    }
    // When the lower neighbour is greater than the upper one, the interval runs through 0, so 5
    // lies between 300 and 60.
    EXPECT_TRUE(R::hueBetween(5, 300, 60)) << "across 0";
}

TEST(ColorCalibRules, FixedModeFromTheFirstMark) {
    double sat = 0, hue = 0;
    // Chroma 37.46 becomes 37.4 and hue 30.07 becomes 30.0, both cut to one decimal; hue 360.04
    // comes back as 0.0.
    R::fixedFromMark(CCIELCh(50, 37.46, 30.07), sat, hue);
    EXPECT_DOUBLE_EQ(sat, 37.4);
    EXPECT_DOUBLE_EQ(hue, 30.0);
    R::fixedFromMark(CCIELCh(50, 50, 360.04), sat, hue);
    EXPECT_DOUBLE_EQ(hue, 0.0);
}

TEST(ColorCalibRules, ChartLinkNeedsThreePairsAndTakesAtMost24) {
    _ColorCalibDocData d;
    CColorCalibDoc::GetDeaultDocData(d);
    const _ColorCalibDocData before = d;
    int number = 5;
    std::vector<_TwoCIELCh> pairs(2);
    // With only two pairs the link is refused, and both the data and the number are left
    // untouched.
    EXPECT_FALSE(R::linkColorChart(d, pairs, number));
    EXPECT_EQ(d.ColorCount, before.ColorCount);
    EXPECT_EQ(number, 5);
    EXPECT_FALSE(R::linkOffered(true, 2));
    EXPECT_TRUE(R::linkOffered(true, 3));
    EXPECT_FALSE(R::linkOffered(false, 30));

    pairs.resize(30);
    for (size_t i = 0; i < pairs.size(); ++i) {
        pairs[i].first = CCIELCh(50, 20, 10.0 * i + 5.07);
        pairs[i].second = CCIELCh(55, 30, 10.0 * i);
    }
    // The 30 pairs are cut to 24. After colours come from each pair's first colour and chart
    // references from its second. StartPos 5.0 is the first pair's hue of 5.07 cut to one decimal.
    ASSERT_TRUE(R::linkColorChart(d, pairs, number));
    EXPECT_EQ(d.ColorCount, 24);
    EXPECT_EQ(d.LchAfter[23], pairs[23].first);
    EXPECT_EQ(d.ChartLchRef[0], pairs[0].second);
    EXPECT_DOUBLE_EQ(d.StartPos, 5.0);

    pairs.resize(4);
    number = 9;
    ASSERT_TRUE(R::linkColorChart(d, pairs, number));
    // With 4 pairs, number 9 is pulled down to the new count of 4, and slot 4, just past the
    // count, is zeroed.
    EXPECT_EQ(number, 4);
    EXPECT_EQ(d.LchBefore[4], CCIELCh(0, 0, 0));
    // holdOffset clamps 120 to the offset maximum of 99.
    EXPECT_DOUBLE_EQ(R::holdOffset(120), 99.0);
}

} // namespace
} // namespace qv
