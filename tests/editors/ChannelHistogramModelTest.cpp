// The channel histogram's mouse mapping, range wrap, scale and bars.
#include "editors/ChannelHistogramModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::test {
namespace {

// A view 258 wide spreads 256 bins over 256 pixels: bin = x.
constexpr double kWidth = 258.0;

// Builds a model over an all-zero 256-bin histogram for one channel, so only the range logic is
// exercised; dragging can be switched off.
ChannelHistogramModel histogram(int channel, bool dragging = true) {
    ChannelHistogramModel m;
    m.setHistogram(std::vector<unsigned long>(256, 0), channel);
    m.setDraggingAllowed(dragging);
    return m;
}

TEST(ChannelHistogramModel, DragsWrapOnHueAndClipElsewhere) {
    struct Case {
        const char* name;
        int channel;
        double pressX;
        double dragX;
        short min;
        short max;
    };
    const Case cases[] = {
        {"hue past the left end", 8, 10.5, -20.0, 236, 10},
        {"hue past the right end", 8, 10.5, 261.0, 10, 5},
        {"hue inside", 8, 10.5, 40.2, 10, 40},
        {"hue backwards inside", 8, 40.5, 10.2, 10, 40},
        {"lightness past the left end", 6, 10.5, -20.0, 0, 10},
        {"chroma past the right end", 7, 10.5, 300.0, 10, 255},
        // An end pushed past the last bin by the wrap stays a bin.
        {"hue from the last bin one left of the start", 8, 255.5, -1.0, 255, 255},
        {"hue from bin 0 one past the end", 8, 0.5, 256.0, 0, 0},
        {"hue dragged far left", 8, 10.5, -1e9, 11, 10},
        {"hue dragged far right", 8, 10.5, 1e9, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelHistogramModel m = histogram(c.channel);
        m.press(c.pressX, kWidth);
        m.drag(c.dragX, kWidth);
        EXPECT_EQ(m.minValue(), c.min);
        EXPECT_EQ(m.maxValue(), c.max);
        // Whatever the case, both ends must stay inside 0..255.
        EXPECT_GE(m.minValue(), 0);
        EXPECT_LE(m.maxValue(), 255);
    }
}

TEST(ChannelHistogramModel, PressReleaseAndDragCodes) {
    ChannelHistogramModel m = histogram(6);
    EXPECT_EQ(m.press(20.0, kWidth), ChannelHistogramModel::kPressed);
    // 20.7 is still in bin 20, so the range does not change and no code is returned.
    EXPECT_EQ(m.drag(20.7, kWidth), ChannelHistogramModel::kNone) << "same bin, no change";
    EXPECT_EQ(m.drag(30.0, kWidth), ChannelHistogramModel::kRangeChanged);
    EXPECT_EQ(m.release(), ChannelHistogramModel::kReleased);
    EXPECT_EQ(m.release(), ChannelHistogramModel::kNone) << "no press, no release";
    EXPECT_EQ(m.drag(50.0, kWidth), ChannelHistogramModel::kNone) << "no press, no drag";

    // With dragging off, a press still sets both ends to its bin. Later drags are ignored and
    // return kNone, but release still reports kReleased.
    ChannelHistogramModel locked = histogram(6, false);
    EXPECT_EQ(locked.press(20.0, kWidth), ChannelHistogramModel::kNone);
    EXPECT_EQ(locked.minValue(), 20) << "the press still moves the range";
    EXPECT_EQ(locked.drag(40.0, kWidth), ChannelHistogramModel::kNone);
    EXPECT_EQ(locked.maxValue(), 20);
    EXPECT_EQ(locked.release(), ChannelHistogramModel::kReleased);
}

TEST(ChannelHistogramModel, PressesAtTheEdgesAndNarrowViewsStayInTheBins) {
    ChannelHistogramModel m = histogram(8);
    // x equal to the full width would be bin 256 and is clamped to 255; negative x clamps to 0.
    m.press(kWidth, kWidth);
    EXPECT_EQ(m.pressPos(), 255) << "the right edge maps past the last bin";
    m.press(-5.0, kWidth);
    EXPECT_EQ(m.pressPos(), 0);
    // Widths of 2 or less, including zero and negative widths, send every x to bin 0 on both press
    // and drag.
    for (double width : {2.0, 1.0, 0.0, -3.0}) {
        m.press(1.0, width);
        EXPECT_EQ(m.pressPos(), 0) << width;
        m.drag(100.0, width);
        EXPECT_EQ(m.maxValue(), 0) << width;
    }
}

TEST(ChannelHistogramModel, ScaleSkipsThePeakAndTheEndBins) {
    struct Case {
        const char* name;
        std::vector<unsigned long> hist;
        unsigned long scale;
    };
    // The scale is the highest bin left after the single peak and the two end bins are set aside.
    // The peak of 5000 gives 40, and end bins of 900 and 800 give 3. A histogram of all zeros
    // gives 1, never 0, and so does one of all sevens.
    std::vector<unsigned long> peak(256, 10);
    peak[100] = 5000;
    peak[101] = 40;
    std::vector<unsigned long> ends(256, 3);
    ends[0] = 900;
    ends[255] = 800;
    const Case cases[] = {
        {"one high bin", peak, 40},
        {"all zero", std::vector<unsigned long>(256, 0), 1},
        {"all equal", std::vector<unsigned long>(256, 7), 1},
        {"high end bins", ends, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelHistogramModel::GetMaxValue(c.hist), c.scale) << c.name;
    }
}

TEST(ChannelHistogramModel, BarsClipWideBinsAndFoldOtherBinCounts) {
    ChannelHistogramModel m;
    std::vector<unsigned long> hist(256, 0);
    hist[3] = 10;
    hist[4] = 5;
    // Far above four times the mean: computed in 32 bits this wrapped and drew nothing.
    hist[9] = 4000000000UL;
    m.setHistogram(hist, 6);
    const std::vector<int> bars = m.barHeights(50);
    ASSERT_EQ(bars.size(), 256u);
    EXPECT_EQ(bars[0], 1) << "an empty bin shows one pixel";
    // A bar is 1 + count * (height - 1) / scale in integer steps: 1 + 5 * 49 / 10 = 25. The peak
    // bin clips to the full 50.
    EXPECT_EQ(bars[4], 1 + 5 * 49 / 10);
    EXPECT_EQ(bars[9], 50);

    // A 128-bin histogram is spread over 256 columns, so bin 65 feeds column 130. Its scale is 2
    // once the peak of 4 is set aside, which gives 1 + 2 * 10 / 2 = 11.
    std::vector<unsigned long> half(128, 0);
    half[64] = 4;
    half[65] = 2;
    m.setHistogram(half, 6);
    const std::vector<int> folded = m.barHeights(11);
    EXPECT_EQ(folded[130], 1 + 2 * 10 / 2) << "bin 65 folds into column 130";
    EXPECT_EQ(folded[131], 1);
}

TEST(ChannelHistogramModel, ColoursByChannel) {
    EXPECT_EQ(ChannelHistogramModel::GetColor(2, 0).red, 514);
    EXPECT_EQ(ChannelHistogramModel::GetColor(2, 10).green, 514);
    EXPECT_EQ(ChannelHistogramModel::GetColor(2, 11).blue, 514);
    EXPECT_EQ(ChannelHistogramModel::GetColor(2, 6).red, 65535);
    // Hues outside 0..255 still return a colour instead of failing.
    EXPECT_EQ(ChannelHistogramModel::GetHueColor(-1).green, 65535);
    EXPECT_EQ(ChannelHistogramModel::GetHueColor(256).blue, 65535);
    const RGBColor red = ChannelHistogramModel::GetHueColor(0);
    EXPECT_GT(red.red, red.blue) << "hue 0 is reddish";
}

} // namespace
} // namespace qv::test
