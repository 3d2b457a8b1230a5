/*
 * Checks the pure conversions behind the raw development pane. Temperature maps between 2000 and
 * 50000 K on a curve over slider 0 through 255, while tint, shadow and exposure map linearly.
 * Typed values are clamped and report an out-of-range flag, step buttons stop at the limits, and
 * exposure is kept in hundredths of an EV. A second group covers PhenoHistogram, which paints four
 * 256-bin histograms as stacked bands in an RGB byte buffer, maps a pointer x to a bin and places
 * markers.
 */
#include "editors/DNGParamModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::test {
namespace {

using C = DNGParamConvert;

TEST(DNGParamCurves, TemperatureRunsOnThePowerCurve) {
    struct Case {
        int kelvin;
        int position;
    };
    const Case toSlider[] = {{6500, 119}, {2000, 0}, {50000, 255},
                             // values outside the limits take the nearer end, never NaN
                             {1500, 0}, {60000, 255}, {-100000, 0}};
    for (const Case& c : toSlider) {
        EXPECT_EQ(C::temperatureToSlider(c.kelvin), c.position) << c.kelvin;
    }
    // The curve is not linear: position 128, about halfway, gives 7550 K, far below the 26000 K
    // middle of the range.
    const Case toField[] = {{4900, 100}, {7550, 128}, {50000, 255}, {2000, 0}};
    for (const Case& c : toField) {
        EXPECT_EQ(C::sliderToTemperature(c.position), c.kelvin) << c.position;
    }
    // Pins the global g_SliderYOffsert to 0.00243, so a change to it fails here.
    EXPECT_NEAR(g_SliderYOffsert, 0.00243, 1e-12);
    // Every position 0 through 255 must survive the trip to an edit value and back.
    for (long p = 0; p <= 255; ++p) {
        const double v = SliderValueToEditValue1(p, 50000, 2000, 255);
        EXPECT_EQ(EditValueToSliderValue1(v, 50000, 2000, 255), p) << "the pair inverts";
    }
    // The second pair is linear around a centre of 150: value 0 sits at 150, and 999 is held to
    // 300.
    EXPECT_EQ(EditValueToSliderValue2(0, 150, -150, 300), 150);
    EXPECT_EQ(EditValueToSliderValue2(999, 150, -150, 300), 300);
    EXPECT_DOUBLE_EQ(SliderValueToEditValue2(150, 150, -150, 300), 0.0);
    EXPECT_EQ(EditValueToSliderValue1(5, 1, 1, 255), 0) << "no range: no division by zero";
}

TEST(DNGParamCurves, LinearSlidersAndTheirFieldValues) {
    struct Case {
        const char* what;
        int (*toSlider)(int);
        int (*toField)(long);
        int value;
        int position;
    };
    // Tint -150 through 150 maps onto 0 through 300 by adding 150, and shadow maps one to one.
    // Exposure in hundredths, -400 through 400, maps onto 0 through 800.
    const Case cases[] = {
        {"tint", C::tintToSlider, C::sliderToTint, -150, 0},
        {"tint", C::tintToSlider, C::sliderToTint, 0, 150},
        {"tint", C::tintToSlider, C::sliderToTint, 150, 300},
        {"shadow", C::shadowToSlider, C::sliderToShadow, 37, 37},
        {"exposure", C::exposureToSlider, C::sliderToExposure, -400, 0},
        {"exposure", C::exposureToSlider, C::sliderToExposure, 400, 800},
        {"exposure", C::exposureToSlider, C::sliderToExposure, 0, 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.toSlider(c.value), c.position) << c.what << " " << c.value;
        EXPECT_EQ(c.toField(c.position), c.value) << c.what << " " << c.position;
    }
    EXPECT_EQ(C::tintToSlider(400), 300) << "held to the slider";
    EXPECT_EQ(C::shadowToSlider(-5), 0);

    // The exposure slider moves in 0.05 EV.
    const std::pair<long, const char*> texts[] = {
        {3, "-3.95"}, {397, "0.00"}, {0, "-4.00"}, {800, "4.00"}, {403, "0.00"}, {411, "0.10"}};
    for (const auto& [p, t] : texts) {
        EXPECT_EQ(C::exposureText(C::sliderToExposure(p)), t) << p;
    }
}

TEST(DNGParamFields, TypedValuesAreBoundedAndStored) {
    const std::pair<int, int> temperatures[] = {
        {2024, 2000}, {2025, 2050}, {60000, 50000}, {1000, 2000}, {6549, 6550}};
    for (const auto& [typed, shown] : temperatures) {
        EXPECT_EQ(C::temperatureShown(C::boundTemperature(typed, nullptr)), shown) << typed;
    }
    // outside starts true, so the first check shows that boundTint clears the flag for a value in
    // range.
    bool outside = true;
    EXPECT_EQ(C::boundTint(12, &outside), 12);
    EXPECT_FALSE(outside);
    EXPECT_EQ(C::boundTint(-151, &outside), -150);
    EXPECT_TRUE(outside);
    EXPECT_EQ(C::boundShadow(101, &outside), 100);
    EXPECT_TRUE(outside);
    EXPECT_EQ(C::boundExposure(-4.5, &outside), -4.0);
    EXPECT_TRUE(outside);

    const std::pair<double, int> exposures[] = {
        {1.255, 125}, {-1.255, -125}, {0.0, 0}, {0.004, 0}, {3.995, 399}, {9.0, 400}, {-9.0, -400}};
    for (const auto& [ev, hundredths] : exposures) {
        EXPECT_EQ(C::exposureFromField(ev), hundredths) << ev;
    }
}

TEST(DNGParamFields, StepButtonsStopAtTheLimits) {
    // Temperature steps by 50, tint and shadow by 1, and exposure by a hundredth. At a limit, the
    // step returns the limit.
    EXPECT_EQ(C::stepTemperature(6500, 1), 6550);
    EXPECT_EQ(C::stepTemperature(50000, 1), 50000);
    EXPECT_EQ(C::stepTemperature(2000, -1), 2000);
    EXPECT_EQ(C::stepTint(150, 1), 150);
    EXPECT_EQ(C::stepTint(-3, -1), -4);
    EXPECT_EQ(C::stepShadow(0, -1), 0);
    EXPECT_EQ(C::exposureText(C::stepExposure(4.0, 1)), "4.00");
    EXPECT_EQ(C::exposureText(C::stepExposure(3.99, 1)), "4.00");
    EXPECT_EQ(C::exposureText(C::stepExposure(-4.0, -1)), "-4.00");
    EXPECT_EQ(C::exposureText(C::stepExposure(1.25, 1)), "1.26");
}

TEST(PhenoHistogram, BandsFromTheTopScaledByTheColourMeans) {
    const std::vector<unsigned long> zero(256, 0);
    // All zero: every scale is 1 and the picture stays black.
    std::vector<uint8_t> px = PhenoHistogram::MakeRGBL(zero, zero, zero, zero, 64, 100);
    ASSERT_EQ(px.size(), 64u * 100u * 3u);
    for (uint8_t v : px) {
        ASSERT_EQ(v, 0);
    }

    std::vector<unsigned long> red(256, 10);
    // Red at 10 in every bin gives a scale of 40; all-zero input gives 1.
    EXPECT_EQ(PhenoHistogram::scale(red, zero, zero), 40u);
    EXPECT_EQ(PhenoHistogram::scale(zero, zero, zero), 1u);

    // 100 rows: bands of q = 24 rows, the last 4 rows black. Bin 0 of each band is full
    // (count = S), bin 128 half full, and a huge count only fills its own band.
    std::vector<unsigned long> r(256, 0), g(256, 0), b(256, 0), l(256, 0);
    r[0] = 40;
    r[1] = 40;
    // Blue's mean of about 10 sets the scale: 40.
    for (auto& v : b) {
        v = 10;
    }
    b[0] = 40;
    b[128] = 20;
    l[0] = 4000000000UL;
    px = PhenoHistogram::MakeRGBL(r, g, b, l, 256, 100);
    // Packs the three bytes of pixel (x, y) as 0xRRGGBB for comparison.
    auto at = [&](int x, int y) {
        const uint8_t* p = &px[(static_cast<size_t>(y) * 256 + static_cast<size_t>(x)) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    // Scale 40 (blue's mean is about 10): red bin 0 fills rows 0 ... 23.
    EXPECT_EQ(at(0, 0), 0xff0000);
    EXPECT_EQ(at(0, 23), 0xff0000);
    EXPECT_EQ(at(0, 24), 0x000000) << "green is empty";
    EXPECT_EQ(at(0, 48), 0x0000ff);
    EXPECT_EQ(at(128, 59), 0x000000) << "half a band: rows 60 ... 71";
    EXPECT_EQ(at(128, 60), 0x0000ff);
    EXPECT_EQ(at(5, 66), 0x0000ff);
    // Blue bin 5 holds 10 of scale 40, a quarter of 24 rows, so it fills rows 66 through 71 at the
    // bottom of the blue band.
    EXPECT_EQ(at(5, 65), 0x000000) << "10 of 40: 6 rows";
    EXPECT_EQ(at(0, 72), 0xffffff);
    EXPECT_EQ(at(0, 95), 0xffffff);
    EXPECT_EQ(at(0, 96), 0x000000) << "rows from 4q on stay black";
    EXPECT_EQ(at(0, 99), 0x000000);
    EXPECT_EQ(at(1, 72), 0x000000);

    // A width of 0 gives an empty buffer.
    EXPECT_TRUE(PhenoHistogram::MakeRGBL(r, g, b, l, 0, 100).empty());
    // Fewer bins than columns, and no bins at all.
    px = PhenoHistogram::MakeRGBL({}, {5}, {}, {}, 10, 9);
    EXPECT_EQ(px.size(), 10u * 9u * 3u);
}

TEST(PhenoHistogram, ReadoutAndMarkers) {
    // binUnder maps x over the given width to bins 0 through 255, holding the right edge to 255. A
    // width of 0 gives 0.
    EXPECT_EQ(PhenoHistogram::binUnder(0, 256), 0);
    EXPECT_EQ(PhenoHistogram::binUnder(128, 256), 128);
    EXPECT_EQ(PhenoHistogram::binUnder(256, 256), 255) << "the readout stays 0 ... 255";
    EXPECT_EQ(PhenoHistogram::binUnder(383.9, 384), 255);
    EXPECT_EQ(PhenoHistogram::binUnder(10, 0), 0);

    // Lightness 0 through 100 scales to 0 through 255 as L·2.55 cut down (50 → 127). Values
    // outside are clamped, and NaN gives 0.
    const std::pair<double, int> lightness[] = {{120, 255}, {-3, 0}, {50, 127}, {100, 255},
                                                {NAN, 0}};
    for (const auto& [L, marker] : lightness) {
        EXPECT_EQ(PhenoHistogram::lightnessMarker(L), marker) << L;
    }
    // Channel 0 at bin 255 over 256×100 gives x = bin + 1 and spans the top quarter, 0 through 25.
    // Channel 3 spans 75 through 100.
    const PhenoHistogram::Marker m = PhenoHistogram::marker(0, 255, 0, 256, 100);
    EXPECT_EQ(m.x, 256);
    EXPECT_EQ(m.y0, 0);
    EXPECT_EQ(m.y1, 25);
    const PhenoHistogram::Marker top = PhenoHistogram::marker(3, 128, 0, 256, 100);
    EXPECT_EQ(top.x, 129);
    EXPECT_EQ(top.y0, 75);
    EXPECT_EQ(top.y1, 100);
}

} // namespace
} // namespace qv::test
