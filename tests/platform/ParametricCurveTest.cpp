/*
 * Tests that sampleParametricCurve fills a vector with evenly spaced samples of an ICC parametric
 * curve chosen by type and parameters. It must refuse unknown types, too few parameters and a
 * single sample, and leave the vector empty when it refuses. Type 4 with six values fails, while
 * parametricCurveParameterCount(2) gives four.
 */
#include "platform/cms/ParametricCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ParametricCurveTest, SamplesTheIccFunctionTypes) {
    struct Case {
        int type;
        std::vector<double> params;
        double x;
        double expected;
    };
    // sRGB as type 3: g a b c d.
    const std::vector<double> srgb = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    const Case cases[] = {
        {0, {2.2}, 0.5, std::pow(0.5, 2.2)},
        {3, srgb, 0.5, std::pow((0.5 + 0.055) / 1.055, 2.4)},
        {3, srgb, 0.02, 0.02 / 12.92},
        {1, {1.0, 1.0, -0.25}, 0.2, 0.0}, // below -b/a the curve is 0
        {1, {1.0, 1.0, -0.25}, 0.75, 0.5},
    };
    for (const Case& c : cases) {
        std::vector<double> samples;
        ASSERT_TRUE(qv::sampleParametricCurve(c.type, c.params, 101, samples)) << c.type;
        ASSERT_EQ(samples.size(), 101u);
        // Sample i sits at x = i/100, so x = 0.75 reads index 75. lround rather than a cast keeps
        // a product that lands just under a whole number on its own index.
        EXPECT_NEAR(samples[static_cast<std::size_t>(std::lround(c.x * 100))], c.expected, 1e-5)
            << "type " << c.type << " at " << c.x;
    }
}

TEST(ParametricCurveTest, RefusesUnknownTypesAndMissingParameters) {
    std::vector<double> samples = {9};
    EXPECT_FALSE(qv::sampleParametricCurve(5, {1, 1, 1, 1, 1, 1, 1, 1}, 16, samples));
    EXPECT_TRUE(samples.empty());
    EXPECT_FALSE(qv::sampleParametricCurve(-1, {1}, 16, samples));
    EXPECT_FALSE(qv::sampleParametricCurve(4, {1, 1, 1, 1, 1, 1}, 16, samples));
    EXPECT_FALSE(qv::sampleParametricCurve(0, {2.2}, 1, samples));
    EXPECT_EQ(qv::parametricCurveParameterCount(2), 4);
}

} // namespace
