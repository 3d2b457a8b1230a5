#include "platform/cms/ColorTransform.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using qv::ColorTransform;
using qv::IccProfile;

IccProfile serialised(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return IccProfile::fromMemory(bytes.data(), bytes.size());
}

// sRGB primaries and white with straight-line (gamma 1.0) curves, serialised by LittleCMS.
IccProfile linearSRGB() {
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    return serialised(h);
}

double srgbEncode(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

TEST(ColorTransformTest, LinearToSRGBFollowsTheSRGBCurveOnTheGreyAxis) {
    ColorTransform t = ColorTransform::create(linearSRGB(), IccProfile::sRGB());
    ASSERT_TRUE(t.isValid());
    std::vector<uint16_t> row;
    // The shadows matter most: the sRGB curve is steepest there.
    std::vector<int> levels = {1, 16, 64, 256, 1024};
    for (int level = 0; level <= 65535; level += 4369) {
        levels.push_back(level);
    }
    for (int level : levels) {
        row.insert(row.end(), {uint16_t(level), uint16_t(level), uint16_t(level)});
    }
    std::vector<uint16_t> out(row.size());
    ASSERT_TRUE(t.apply(row.data(), out.data(), row.size() / 3));
    for (std::size_t i = 0; i < row.size(); i += 3) {
        double expected = 65535.0 * srgbEncode(row[i] / 65535.0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(out[i + c], expected, 2.0) << "level " << row[i];
        }
    }
}

TEST(ColorTransformTest, EightBitOutputAndStridedRows) {
    ColorTransform t = ColorTransform::create(IccProfile::sRGB(), IccProfile::sRGB(),
                                              ColorTransform::PixelFormat::Rgb16,
                                              ColorTransform::PixelFormat::Rgb8);
    ASSERT_TRUE(t.isValid());
    // Two rows of two pixels, with padding after each row on both sides.
    std::array<uint16_t, 16> in = {0,     0, 0, 65535, 65535, 65535, 9, 9,
                                   65535, 0, 0, 0,     32896, 0,     9, 9};
    std::array<uint8_t, 16> out{};
    out.fill(0xEE);
    ASSERT_TRUE(t.applyRows(in.data(), 8 * sizeof(uint16_t), out.data(), 8, 2, 2));
    const std::array<uint8_t, 16> expected = {0,   0, 0, 255, 255, 255, 0xEE, 0xEE,
                                              255, 0, 0, 0,   128, 0,   0xEE, 0xEE};
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i], expected[i], 1) << "byte " << i;
    }
}

TEST(ColorTransformTest, FailsClearlyOnBadProfilesAndArguments) {
    const unsigned char junk[200] = {1, 2, 3};
    IccProfile bad = IccProfile::fromMemory(junk, sizeof junk);
    EXPECT_FALSE(bad.isValid());
    EXPECT_FALSE(IccProfile::fromFile("/nonexistent/profile.icc").isValid());

    EXPECT_FALSE(ColorTransform::create(bad, IccProfile::sRGB()).isValid());
    EXPECT_FALSE(ColorTransform::create(IccProfile::sRGB(), IccProfile()).isValid());

    // A grey profile is not RGB.
    cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
    IccProfile grey = serialised(cmsCreateGrayProfile(cmsD50_xyY(), g));
    cmsFreeToneCurve(g);
    ASSERT_TRUE(grey.isValid());
    EXPECT_FALSE(ColorTransform::create(grey, IccProfile::sRGB()).isValid());
    EXPECT_FALSE(ColorTransform::fromDeviceLink(IccProfile::sRGB()).isValid());

    ColorTransform none;
    uint16_t px[3] = {1, 2, 3};
    EXPECT_FALSE(none.apply(px, px, 1));
    EXPECT_EQ(px[0], 1);
    ColorTransform ok = ColorTransform::create(IccProfile::sRGB(), IccProfile::sRGB());
    EXPECT_FALSE(ok.apply(nullptr, px, 1));
    EXPECT_FALSE(ok.applyRows(px, 2, px, 6, 1, 1)); // stride shorter than a row
    EXPECT_TRUE(ok.apply(nullptr, nullptr, 0));
}

TEST(ColorTransformTest, OneTransformServesSeveralThreadsWithTheSameResult) {
    ColorTransform t = ColorTransform::create(linearSRGB(), IccProfile::sRGB());
    ASSERT_TRUE(t.isValid());
    constexpr std::size_t kPixels = 4096;
    std::vector<uint16_t> in(kPixels * 3);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<uint16_t>((i * 7919u) & 0xFFFF);
    }
    std::vector<uint16_t> reference(in.size());
    ASSERT_TRUE(t.apply(in.data(), reference.data(), kPixels));

    std::vector<std::vector<uint16_t>> outs(4, std::vector<uint16_t>(in.size()));
    std::vector<std::thread> threads;
    for (auto& out : outs) {
        threads.emplace_back([&t, &in, &out] {
            for (int round = 0; round < 8; ++round) {
                t.apply(in.data(), out.data(), kPixels);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (const auto& out : outs) {
        EXPECT_EQ(out, reference);
    }
}

TEST(ColorTransformTest, CopiesShareTheTransformAndOutliveTheProfiles) {
    ColorTransform copy;
    {
        IccProfile src = linearSRGB();
        ColorTransform t = ColorTransform::create(src, IccProfile::sRGB());
        copy = t;
    }
    uint16_t px[3] = {65535, 65535, 65535};
    ASSERT_TRUE(copy.apply(px, px, 1));
    EXPECT_GE(px[0], 65534);
}

} // namespace
