/*
 * Tests ColorTransform against LittleCMS. It checks pixel results on the grey axis, 8-bit output
 * with padded rows, and refusal of bad profiles or arguments. It also checks thread sharing and
 * copies that outlive their profiles. Display transforms built by createForDisplay are tabulated
 * for plain matrix/shaper targets and must stay within a quarter of an 8-bit step of an
 * unoptimised floating-point transform. For other targets they must match the plain create()
 * result exactly. Test profiles are built with LittleCMS, then saved to memory and reloaded
 * through serialised.
 */
#include "platform/cms/ColorTransform.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using qv::ColorTransform;
using qv::IccProfile;

// Takes ownership of h and closes it. The first save call passes no buffer and only reports the
// size, and the second fills the buffer of that size.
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
    // cmsCreateRGBProfile keeps its own copy of the curve, so the one shared curve can be freed
    // here.
    cmsFreeToneCurve(linear);
    return serialised(h);
}

// The sRGB encoding of a linear value in 0..1. It is linear below 0.0031308 and a 1/2.4 power
// above. For example, 0.5 encodes to about 0.7354.
double srgbEncode(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

TEST(ColorTransformTest, LinearToSRGBFollowsTheSRGBCurveOnTheGreyAxis) {
    ColorTransform t = ColorTransform::create(linearSRGB(), IccProfile::sRGB());
    ASSERT_TRUE(t.isValid());
    std::vector<uint16_t> row;
    // The shadows matter most: the sRGB curve is steepest there.
    std::vector<int> levels = {1, 16, 64, 256, 1024};
    // Steps of 4369 add sixteen evenly spaced levels from 0 to 65535, after the shadow levels.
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
            // A tolerance of 2 out of 65535 allows for rounding in the 16-bit path.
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
    // The input stride is 16 bytes: six values for two pixels plus two padding values. The output
    // stride is 8 bytes: six bytes used and two padding. The padding must stay 0xEE.
    ASSERT_TRUE(t.applyRows(in.data(), 8 * sizeof(uint16_t), out.data(), 8, 2, 2));
    // 32896 is 128 × 257, so it maps to 128 in 8 bits.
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
    // A default-constructed profile is invalid, so a transform to it is refused.
    EXPECT_FALSE(ColorTransform::create(IccProfile::sRGB(), IccProfile()).isValid());

    // A grey profile is not RGB.
    cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
    IccProfile grey = serialised(cmsCreateGrayProfile(cmsD50_xyY(), g));
    cmsFreeToneCurve(g);
    ASSERT_TRUE(grey.isValid());
    EXPECT_FALSE(ColorTransform::create(grey, IccProfile::sRGB()).isValid());
    // A plain sRGB profile is not a device link, so fromDeviceLink refuses it.
    EXPECT_FALSE(ColorTransform::fromDeviceLink(IccProfile::sRGB()).isValid());

    ColorTransform none;
    uint16_t px[3] = {1, 2, 3};
    EXPECT_FALSE(none.apply(px, px, 1));
    // A failed apply leaves the output untouched.
    EXPECT_EQ(px[0], 1);
    ColorTransform ok = ColorTransform::create(IccProfile::sRGB(), IccProfile::sRGB());
    EXPECT_FALSE(ok.apply(nullptr, px, 1));
    EXPECT_FALSE(ok.applyRows(px, 2, px, 6, 1, 1)); // stride shorter than a row
    // Zero pixels succeed even with null buffers. A null buffer with a non-zero count fails.
    EXPECT_TRUE(ok.apply(nullptr, nullptr, 0));
}

TEST(ColorTransformTest, ConcurrentThreadsShareOneTransformWithTheSameResult) {
    // Both the exact and the tabulated display transform go through the same check.
    const ColorTransform transforms[] = {
        ColorTransform::create(linearSRGB(), IccProfile::sRGB()),
        ColorTransform::createForDisplay(linearSRGB(), IccProfile::sRGB())};
    for (const ColorTransform& t : transforms) {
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
            // Four threads each run the same const transform eight times into their own buffers.
            // Every buffer must then equal the single-threaded reference.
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
}

// A display profile with the given primaries (D65 white) and one curve for all channels.
IccProfile displayProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    // Takes ownership of the curve and frees it after the profile has copied it.
    cmsFreeToneCurve(curve);
    return serialised(h);
}

// The 16-bit linear input, dense in the deep shadows where a display curve is steepest.
std::vector<uint16_t> denseLinearGrid() {
    std::vector<int> levels;
    // Every level below 512 is included, then steps of 1237, then 65535, for 566 levels in all.
    // With 8 × 8 companions and three placements, that makes 108,672 pixels.
    for (int v = 0; v < 512; ++v) {
        levels.push_back(v);
    }
    for (int v = 512; v < 65535; v += 1237) {
        levels.push_back(v);
    }
    levels.push_back(65535);
    const int others[] = {0, 1, 3, 40, 700, 9000, 40000, 65535};
    std::vector<uint16_t> grid;
    for (int a : levels) {
        for (int b : others) {
            for (int c : others) {
                // Each channel takes the dense levels in turn.
                grid.insert(grid.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
                grid.insert(grid.end(), {uint16_t(b), uint16_t(a), uint16_t(c)});
                grid.insert(grid.end(), {uint16_t(c), uint16_t(b), uint16_t(a)});
            }
        }
    }
    return grid;
}

TEST(ColorTransformTest, DisplayTablesStayWithinAQuarterStepOfTheExactTransform) {
    const cmsCIExyYTRIPLE adobe = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    const cmsCIExyYTRIPLE srgb = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    const cmsCIExyYTRIPLE narrow = {{0.60, 0.34, 1.0}, {0.32, 0.55, 1.0}, {0.16, 0.08, 1.0}};
    std::vector<uint16_t> sampled(1024);
    for (std::size_t k = 0; k < sampled.size(); ++k) {
        sampled[k] = static_cast<uint16_t>(std::lround(65535.0 * std::pow(k / 1023.0, 1.8)));
    }
    // Parameters of a type-4 parametric curve: gamma 2.4 above 0.04045, and a linear segment of
    // slope 1/12.92 below it.
    const double srgbParams[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    struct Case {
        const char* name;
        IccProfile display;
    };
    const Case cases[] = {
        {"gamma 2.2", displayProfile(adobe, cmsBuildGamma(nullptr, 2.2))},
        {"sRGB curve", displayProfile(srgb, cmsBuildParametricToneCurve(nullptr, 4, srgbParams))},
        {"sampled 1.8", displayProfile(adobe, cmsBuildTabulatedToneCurve16(nullptr, 1024,
                                                                           sampled.data()))},
        {"narrower than the input", displayProfile(narrow, cmsBuildGamma(nullptr, 2.2))},
    };
    const std::vector<uint16_t> grid = denseLinearGrid();
    const std::size_t pixels = grid.size() / 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColorTransform fast = ColorTransform::createForDisplay(linearSRGB(), c.display);
        ASSERT_TRUE(fast.isValid());
        EXPECT_TRUE(fast.isTabulated());
        std::vector<uint16_t> got(grid.size());
        ASSERT_TRUE(fast.apply(grid.data(), got.data(), pixels));

        // LittleCMS in floating point without any optimisation is the exact transform.
        IccProfile src = linearSRGB();
        // A clone gives a profile handle separate from the one the fast transform was built from.
        IccProfile dst = c.display.clone();
        cmsHTRANSFORM exact = cmsCreateTransform(
            static_cast<cmsHPROFILE>(src.handle()), TYPE_RGB_DBL,
            static_cast<cmsHPROFILE>(dst.handle()), TYPE_RGB_DBL, INTENT_PERCEPTUAL,
            cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ASSERT_NE(exact, nullptr);
        std::vector<double> in(grid.begin(), grid.end());
        for (double& v : in) {
            v /= 65535.0;
        }
        std::vector<double> want(in.size());
        cmsDoTransform(exact, in.data(), want.data(), static_cast<cmsUInt32Number>(pixels));
        cmsDeleteTransform(exact);
        double worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < grid.size(); ++i) {
            // The reference is clamped to 0..1 before scaling, because an out-of-gamut result such
            // as one for the narrower display can fall outside the 16-bit range.
            const double d = std::fabs(got[i] - std::clamp(want[i], 0.0, 1.0) * 65535.0);
            if (d > worst) {
                worst = d;
                worstAt = i;
            }
        }
        // The limit is 65535/255/4, about 64.25. worstAt minus its remainder mod 3 points at the
        // first channel of the worst pixel.
        EXPECT_LE(worst, 65535.0 / 255.0 / 4) << "at input " << grid[worstAt - worstAt % 3] << ","
                                              << grid[worstAt - worstAt % 3 + 1] << ","
                                              << grid[worstAt - worstAt % 3 + 2];
    }
}

// sRGB that also carries tables for the perceptual intent, which LittleCMS then prefers
// (version 2, whose table type takes a bare grid).
IccProfile srgbWithTables() {
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    // Version 2.1 is set before the tags are written, so the tables are stored in the version 2
    // form.
    cmsSetProfileVersion(h, 2.1);
    const cmsUInt16Number grid[2 * 2 * 2 * 3] = {0,     0,     0,     0,     0,     65535, 0,     65535,
                                                 0,     0,     65535, 65535, 65535, 0,     0,     65535,
                                                 0,     65535, 65535, 65535, 0,     65535, 65535, 65535};
    for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigBToA0Tag}) {
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        // The lookup table has two grid points per input channel and three outputs, as the same
        // table in each direction.
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, grid));
        cmsWriteTag(h, tag, lut);
        cmsPipelineFree(lut);
    }
    return serialised(h);
}

TEST(ColorTransformTest, DisplayTransformsOfOtherProfilesStayExact) {
    struct Case {
        const char* name;
        IccProfile display;
        ColorTransform::Intent intent;
    };
    const Case cases[] = {
        {"tables in the display profile", srgbWithTables(), ColorTransform::Intent::Perceptual},
        {"absolute intent", IccProfile::sRGB(), ColorTransform::Intent::AbsoluteColorimetric},
    };
    using PF = ColorTransform::PixelFormat;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColorTransform display =
            ColorTransform::createForDisplay(linearSRGB(), c.display, PF::Rgb16, PF::Rgb16, c.intent);
        const ColorTransform plain =
            ColorTransform::create(linearSRGB(), c.display, PF::Rgb16, PF::Rgb16, c.intent);
        ASSERT_TRUE(display.isValid());
        // The profile's own tables and the absolute intent both make the display transform skip
        // tabulation. Its pixels must then equal create()'s exactly.
        EXPECT_FALSE(display.isTabulated());
        uint16_t a[6] = {1000, 20000, 65535, 3, 0, 7};
        uint16_t b[6] = {1000, 20000, 65535, 3, 0, 7};
        ASSERT_TRUE(display.apply(a, a, 2));
        ASSERT_TRUE(plain.apply(b, b, 2));
        EXPECT_TRUE(std::equal(a, a + 6, b));
    }
}

TEST(ColorTransformTest, CopiesShareTheTransformAndOutliveTheProfiles) {
    ColorTransform copy;
    {
        IccProfile src = linearSRGB();
        ColorTransform t = ColorTransform::create(src, IccProfile::sRGB());
        // The copy is assigned inside the block, so both the source profile and the original
        // transform are gone before it is used.
        copy = t;
    }
    uint16_t px[3] = {65535, 65535, 65535};
    ASSERT_TRUE(copy.apply(px, px, 1));
    // White in linear sRGB stays white in sRGB, give or take one code.
    EXPECT_GE(px[0], 65534);
}

} // namespace
