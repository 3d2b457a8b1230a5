// The spot colour editor's value rules: field and stepper corrections, hue acceptance with
// wrapping ranges, histogram scales, the preview picks and the variation dialog's positions.
#include "editors/SpotRangeRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace qv::spot {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHuge = std::numeric_limits<double>::max();
constexpr double kLowMin = -2147483648.0;
constexpr double kHighMax = 2147483647.0;

// Each row is (end, typed x, low, centre, high, full scale). The rows show the clamps: a low end
// is held to 0 … centre (120 becomes centre 50, -4 becomes 0), a high end to centre … the
// channel's top (chroma 200 becomes 150, 5 becomes centre 20), and the centre to low … high.
TEST(SpotRangeRules, LinearFieldCorrections) {
    struct Case {
        const char* name;
        End end;
        double x, low, centre, high, full, expected;
    };
    const Case cases[] = {
        {"lightness low above the centre", End::Low, 120, 10, 50, 80, kLumFull, 50},
        {"low below 0", End::Low, -4, 10, 50, 80, kLumFull, 0},
        {"chroma high above the top", End::High, 200, 10, 20, 80, kChromaFull, 150},
        {"high below the centre", End::High, 5, 10, 20, 80, kChromaFull, 20},
        {"centre below low", End::Center, 3, 10, 20, 80, kLumFull, 10},
        {"centre above high", End::Center, 90, 10, 20, 80, kLumFull, 80},
        {"centre inside", End::Center, 30, 10, 20, 80, kLumFull, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(correctLinearField(c.end, c.x, c.low, c.centre, c.high, c.full), c.expected)
            << c.name;
    }
}

// clampHue runs first: 400 becomes 359.9, -20 and NaN become 0. hueResult then keeps the new value
// only if the range still holds the centre, and otherwise returns the old one: low 30 past centre
// 20 leaves low at 10.
TEST(SpotRangeRules, HueFieldsKeepTheCentreInsideWrappingRanges) {
    struct Case {
        const char* name;
        End end;
        double typed, low, centre, high, expected;
    };
    const Case cases[] = {
        {"low typed 400 wraps and holds the centre", End::Low, 400, 10, 20, 40, 359.9},
        {"low past the centre is refused", End::Low, 30, 10, 20, 40, 10},
        {"centre outside a wrapping range is refused", End::Center, 180, 350, 5, 10, 5},
        {"centre inside a wrapping range", End::Center, 355, 350, 5, 10, 355},
        {"high making the range wrap past the centre", End::High, 5, 10, 20, 40, 5},
        {"high wrapping with the centre outside", End::High, 5, 10, 8, 40, 40},
        {"low equal to high holds every centre", End::Low, 40, 10, 20, 40, 40},
        {"high equal to low holds every centre", End::High, 10, 10, 20, 40, 10},
        {"centre in a one-point range only at the point", End::Center, 21, 30, 30, 30, 30},
        {"centre at the one point", End::Center, 30, 30, 10, 30, 30},
        {"negative typed hue", End::Center, -20, 350, 5, 10, 0},
        {"not a number", End::Center, kNaN, 350, 5, 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hueResult(c.end, clampHue(c.typed), c.low, c.centre, c.high), c.expected)
            << c.name;
    }
}

// Stepping a hue wraps instead of clamping: one step under 0 lands on the top, and 360 lands on 0.
// stepLinear holds each end against the centre: low 51 over centre 50 gives 50, and a centre of 39
// is lifted to low 40.
TEST(SpotRangeRules, Steppers) {
    EXPECT_EQ(wrapHueStep(-1.0), kHueTop);
    EXPECT_EQ(wrapHueStep(360.0), 0.0);
    EXPECT_EQ(wrapHueStep(359.9), 359.9);
    struct Case {
        End end;
        double v, low, centre, high, expected;
    };
    const Case cases[] = {
        {End::Low, 51, 50, 50, 60, 50},    {End::Low, 49, 40, 50, 60, 49},
        {End::High, 49, 40, 50, 60, 50},   {End::High, 61, 40, 50, 60, 61},
        {End::Center, 39, 40, 50, 60, 40}, {End::Center, 61, 40, 50, 60, 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stepLinear(c.end, c.v, c.low, c.centre, c.high), c.expected)
            << static_cast<int>(c.end) << " " << c.v;
    }
}

// Argument order is (low, centre, high, wraps). With wraps set, low equal to high is read as the
// whole circle, so centre 99 is held. Read linearly, the same range is the single point 20, so 99
// is not held.
TEST(SpotRangeRules, ReleasedRanges) {
    EXPECT_TRUE(rangeHoldsCentre(10, 20, 30, false));
    EXPECT_FALSE(rangeHoldsCentre(25, 20, 30, false));
    EXPECT_TRUE(rangeHoldsCentre(350, 5, 10, true));
    EXPECT_FALSE(rangeHoldsCentre(350, 180, 10, true));
    EXPECT_TRUE(rangeHoldsCentre(20, 99, 20, true)) << "low = high wraps round the circle";
    EXPECT_FALSE(rangeHoldsCentre(20, 99, 20, false));
}

// valueToBin clamps to 0 … 255, so a value a little over the scale does not wrap round to bin 0,
// and NaN lands on bin 0. Going back, dragValue puts hue bin 255 on kHueTop and not on 360.5.
// Chroma bin 51 is a fifth of 255 bins and gives a fifth of 150.
TEST(SpotRangeRules, BinsAndDraggedValuesStayInRange) {
    struct Case {
        const char* name;
        double v, full;
        int bin;
    };
    const Case cases[] = {
        {"lightness 50", 50, kLumFull, 127},
        {"lightness 100.4 is the last bin, not bin 0", 100.4, kLumFull, 255},
        {"hue 359.9", 359.9, kHueFull, 254},
        {"negative", -3, kChromaFull, 0},
        {"huge", kHuge, kChromaFull, 255},
        {"not a number", kNaN, kLumFull, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueToBin(c.v, c.full), c.bin) << c.name;
    }
    EXPECT_EQ(dragValue(255, Channel::Hue), kHueTop) << "bin 255 gave 360.5";
    EXPECT_EQ(dragValue(0, Channel::Hue), 0.5);
    EXPECT_EQ(dragValue(255, Channel::Lum), 100.0);
    EXPECT_DOUBLE_EQ(dragValue(51, Channel::Chroma), 30.0);
    EXPECT_EQ(markBin(200.0, kChromaFull), 255);
    EXPECT_EQ(markBin(100.4, kLumFull), 255);
    EXPECT_EQ(markBin(kNaN, kHueFull), 0);
}

// A hue outside a … b moves the nearer end, counted round the circle, 3 past the hue. For 10
// against 100 … 300, high is 70 away through 360 and low is 90 away, so high becomes 13. A hue
// inside the range gives no change.
TEST(SpotRangeRules, CtrlClickWidensTowardsTheNearerEnd) {
    struct Case {
        const char* name;
        double a, b, h;
        std::optional<FieldChange> expected;
    };
    const Case cases[] = {
        {"100 below 200 ... 300", 200, 300, 100, FieldChange{End::Low, 97}},
        {"10 below 100 ... 300 wraps", 100, 300, 10, FieldChange{End::High, 13}},
        {"350 above 10 ... 100 wraps", 10, 100, 350, FieldChange{End::Low, 347}},
        {"150 above 10 ... 100", 10, 100, 150, FieldChange{End::High, 153}},
        {"inside", 10, 100, 50, std::nullopt},
        {"outside a wrapping range, nearer high", 300, 20, 40, FieldChange{End::High, 43}},
        {"outside a wrapping range, nearer low", 300, 20, 290, FieldChange{End::Low, 287}},
        {"inside a wrapping range", 300, 20, 350, std::nullopt},
        {"low end goes under 0 for the field to hold", 10, 20, 1, FieldChange{End::Low, -2}},
    };
    for (const Case& c : cases) {
        // The int limits are passed as the field bounds, so the last row's low end of -2 is
        // neither clipped nor wrapped.
        EXPECT_EQ(widenHue(c.a, c.b, c.h, kLowMin, kHighMax), c.expected) << c.name;
    }
    // widenLinear pads by 3 as well but clamps to the scale: 99 + 3 is held at 100 and 1 - 3 at 0.
    EXPECT_EQ(widenLinear(20, 40, 10, kLumFull), (FieldChange{End::Low, 7}));
    EXPECT_EQ(widenLinear(20, 40, 99, kLumFull), (FieldChange{End::High, 100}));
    EXPECT_EQ(widenLinear(20, 40, 1, kLumFull), (FieldChange{End::Low, 0}));
    EXPECT_EQ(widenLinear(20, 40, 30, kLumFull), std::nullopt);
}

// Each row is (low, centre, high, hue). A hue between the centre and one end moves that end onto
// the hue. A hue within 1 degree of the centre, such as 50.8 or 49.5, makes no change, and neither
// does a hue outside the range. In the last row the range 300 … 20 wraps, so 5 lies on the high
// side.
TEST(SpotRangeRules, AltClickNarrowsTheSideThatHoldsTheHue) {
    struct Case {
        const char* name;
        double a, c, b, h;
        std::optional<FieldChange> expected;
    };
    const Case cases[] = {
        {"between the centre and the high end", 10, 50, 100, 80, FieldChange{End::High, 80}},
        {"between the low end and the centre", 10, 50, 100, 20, FieldChange{End::Low, 20}},
        {"within 1 degree above the centre", 10, 50, 100, 50.8, std::nullopt},
        {"within 1 degree below the centre", 10, 50, 100, 49.5, std::nullopt},
        {"outside", 10, 50, 100, 200, std::nullopt},
        {"wrapped high side", 300, 350, 20, 5, FieldChange{End::High, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(narrowHue(c.a, c.c, c.b, c.h), c.expected) << c.name;
    }
}

// Without a peak, the range is the value ± 5, clipped to 0 … top: 2 gives 0 … 7 and 357 gives 352
// … 359. With a peak, the rows fit bin × full / 255, cut to a tenth: 30 × 100 / 255 = 11.76 gives
// 11.7 and 40 × 100 / 255 = 15.69 gives 15.6.
TEST(SpotRangeRules, DroppedRanges) {
    struct Case {
        const char* name;
        double v, full, top;
        bool found;
        double first, last;
        double low, high;
    };
    const Case cases[] = {
        {"hue 2 without a peak", 2, kHueFull, 359, false, 0, 0, 0, 7},
        {"hue 357 without a peak", 357, kHueFull, 359, false, 0, 0, 352, 359},
        {"lightness 98 without a peak", 98, kLumFull, 100, false, 0, 0, 93, 100},
        {"a peak from bins 30 to 40", 50, kLumFull, 100, true, 30, 40, 11.7, 15.6},
        {"chroma peak", 10, kChromaFull, 150, true, 0, 255, 0, 150},
    };
    for (const Case& c : cases) {
        const DropRange r = dropRange(c.v, c.full, c.top, c.found, c.first, c.last);
        EXPECT_DOUBLE_EQ(r.low, c.low) << c.name;
        EXPECT_DOUBLE_EQ(r.high, c.high) << c.name;
    }
    // truncTenth cuts toward zero instead of rounding, and gives 0 for negative values and NaN.
    EXPECT_DOUBLE_EQ(truncTenth(42.37), 42.3);
    EXPECT_EQ(truncTenth(-1.0), 0.0);
    EXPECT_EQ(truncTenth(kNaN), 0.0);
}

// The rows fit steps of 0.05 from position 20, cut toward zero: 0.33 is 6.6 steps, so 26, and
// -0.33 gives 14. Positions run 0 … 40, and NaN lands on the middle. effectValue undoes this on
// whole steps, so 26 gives 0.3 and not 0.33.
TEST(SpotRangeRules, VariationDialogPositions) {
    struct Case {
        const char* name;
        double k;
        int position;
    };
    const Case effects[] = {
        {"0.33", 0.33, 26},
        {"-0.33", -0.33, 14},
        {"0", 0, 20},
        {"1", 1, 40},
        {"huge", kHuge, 40},
        {"very negative", -1e300, 0},
        {"not a number", kNaN, 20},
    };
    for (const Case& c : effects) {
        EXPECT_EQ(effectPosition(c.k), c.position) << c.name;
    }
    // Batch positions are the value cut to an integer within 0 … 41. Position 41 stands for no
    // limit and maps back to kHuge.
    const Case batches[] = {
        {"20", 20, 20},     {"25.7", 25.7, 25},  {"no limit", kHuge, 41},
        {"41.5", 41.5, 41}, {"negative", -3, 0}, {"not a number", kNaN, 20},
    };
    for (const Case& c : batches) {
        EXPECT_EQ(batchPosition(c.k), c.position) << c.name;
    }
    EXPECT_DOUBLE_EQ(effectValue(26), 0.3);
    EXPECT_DOUBLE_EQ(effectValue(14), -0.3);
    EXPECT_EQ(batchValue(41), kHuge);
    EXPECT_EQ(batchValue(25), 25.0);
}

// The text carries at most six significant digits and no trailing zeros, with a dot separator
// whatever the locale.
TEST(SpotRangeRules, FieldTextInTheCLocale) {
    EXPECT_EQ(formatField(42.3), "42.3");
    EXPECT_EQ(formatField(39.2156862745), "39.2157");
    EXPECT_EQ(formatField(0), "0");
}

} // namespace
} // namespace qv::spot
