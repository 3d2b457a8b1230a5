/*
 * Tests CFilterDoc, which sharpens lightness against a Gaussian blur and reduces noise by
 * replacing pixels with a box average while the blurred lightness is close enough. CalcGauss
 * builds the sampled masks that DoTranspose keeps. TransposeRGBImage runs a whole image with
 * progress and cancel, and TransposeCore alone refuses when nothing is prepared. The tests cover
 * Load's replacement of bad values, tiled rendering through DoTranspose matching one whole pass
 * exactly, settings that change nothing, sigma scaling and effect marking in previews, and
 * hand-worked strengths for amount and noise tolerance.
 */
#include "engine/docs/CFilterDoc.h"

#include "engine/StageDocFixture.h"
#include "engine/StageDocTable.h"
#include "foundation/CIniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

// Reads the masks the last DoTranspose prepared.
struct CFilterDocTestAccess {
    static const std::vector<_GaussData>& blurMask(const CFilterDoc& d) { return d.m_vBlurMask; }
    static const std::vector<_GaussData>& noiseMask(const CFilterDoc& d) { return d.m_vGaussMask; }
    // Rectangle that DoTranspose kept for the sharpening mask, compared below with the extent
    // CalcGauss returns.
    static const CRect& sharpenMargin(const CFilterDoc& d) { return d.m_rctMargin; }
};

namespace qv::test {
namespace {

// Arguments are positional: settings(25, 200, 10, 0, 100, 255, true, false) is sharpening with
// radius 25, amount 200 and threshold 10, with noise reduction off.
_FilterDocData settings(int radius, int amount, int threshold, int area, int delta, int level,
                        bool sharp, bool noise) {
    _FilterDocData d;
    d.Radius = radius;
    d.Amount = amount;
    d.Threshold = threshold;
    d.NoiseArea = area;
    d.NoiseDelta = delta;
    d.NoiseLevel = level;
    d.fSharp = sharp ? 1 : 0;
    d.fNoise = noise ? 1 : 0;
    return d;
}

const RegisterStageDoc kFilterCase{{
    "Filter",
    "hbFilterDoc",
    128,
    128,
    [] { return std::unique_ptr<CBaseDoc>(new CFilterDoc); },
    [](CBaseDoc& doc) {
        static_cast<CFilterDoc&>(doc).SetFilterDocData(settings(35, 220, 12, 3, 70, 180, 1, 1));
    },
    [](CIniFile& ini, const char* section) {
        // Radius -1, Amount 501, Threshold 256 and NoiseArea 6 are values the load test below
        // shows being replaced.
        ini.WriteInt(section, "Radius", -1);
        ini.WriteInt(section, "Amount", 501);
        ini.WriteInt(section, "Threshold", 256);
        ini.WriteInt(section, "NoiseArea", 6);
        ini.WriteInt(section, "NoiseDelta", -1);
        ini.WriteInt(section, "NoiseLevel", 300);
    },
    nullptr,
}};

CFilterDoc filterWith(const _FilterDocData& d) {
    CFilterDoc doc;
    doc.SetFilterDocData(d);
    return doc;
}

bool transformWhole(CFilterDoc& doc, CRGBImage& image, ProgressLog* log = nullptr) {
    // The progress callback is passed only together with a log, so a call without a log reports no
    // progress.
    return doc.TransposeRGBImage(&image, nullptr, workingMatrix(), nullptr, 1.0, nullptr, log,
                                 log != nullptr ? &ProgressLog::proc : nullptr, nullptr);
}

// Every mask's weights sum to 100/65535, the factor that turns a weighted sum of 16-bit lightness
// cells into L* units. Sigma 1 gives 29 taps, the points of the 7 x 7 grid within distance 3 (7 +
// 5 + 5 + 5 + 5 + 1 + 1). Sigma 1.5 keeps 45 of those 49, dropping only the four corners. Larger
// sigmas spread the same pattern: a step of 2 at 2.5, 8 at 10 and about 81 at 100.
TEST(CFilterDoc, GaussianMasks) {
    struct Case {
        double sigma;
        size_t taps;
        CRect extent;
        CRect box;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        {1.0, 29, {-3, -3, 4, 4}, {0, 0, 1, 1}, {-3, -2, -1, 0, 1, 2, 3}},
        {1.5, 45, {-3, -3, 4, 4}, {0, 0, 1, 1}, {-3, -2, -1, 0, 1, 2, 3}},
        {2.5, 29, {-7, -7, 8, 8}, {-1, -1, 2, 2}, {-6, -4, -2, 0, 2, 4, 6}},
        {10.0, 29, {-28, -28, 29, 29}, {-4, -4, 5, 5}, {-24, -16, -8, 0, 8, 16, 24}},
        {100.0, 29, {-284, -284, 285, 285}, {-40, -40, 41, 41}, {-244, -163, -81, 0, 81, 163, 244}},
    };
    CFilterDoc doc;
    for (const Case& c : cases) {
        std::vector<_GaussData> mask;
        CRect extent;
        CRect box;
        doc.CalcGauss(c.sigma, mask, extent, box);
        EXPECT_EQ(mask.size(), c.taps) << c.sigma;
        // Extents and boxes are half-open: {-3, -3, 4, 4} spans offsets -3 to 3.
        EXPECT_EQ(extent, c.extent) << c.sigma;
        EXPECT_EQ(box, c.box) << c.sigma;
        double sum = 0.0;
        for (const _GaussData& g : mask) {
            sum += g.weight;
            EXPECT_NE(std::find(c.offsets.begin(), c.offsets.end(), g.dx), c.offsets.end());
            EXPECT_NE(std::find(c.offsets.begin(), c.offsets.end(), g.dy), c.offsets.end());
        }
        // The tolerance of 1e-15 allows only rounding error in the sum.
        EXPECT_NEAR(sum, 100.0 / 65535.0, 1e-15) << c.sigma;
    }
    // No blur at all is the one centre tap.
    std::vector<_GaussData> mask;
    CRect extent;
    CRect box;
    doc.CalcGauss(0.0, mask, extent, box);
    ASSERT_EQ(mask.size(), 1u);
    EXPECT_EQ(mask[0].dx, 0);
    EXPECT_DOUBLE_EQ(mask[0].weight, 100.0 / 65535.0);
}

// Amount 0 and 501 become 50. Radius -1, Threshold 256 and NoiseArea 6 become 0, NoiseDelta 101
// becomes 100 and NoiseLevel -1 becomes 255. Boundary values such as Amount 1, Threshold 255,
// NoiseDelta 0 and Radius 1000 survive.
TEST(CFilterDoc, LoadReplacesEachOutOfRangeValue) {
    TempDir dir;
    struct Case {
        const char* key;
        int value;
        int _FilterDocData::*field;
        int expected;
    };
    const Case cases[] = {
        {"Radius", -1, &_FilterDocData::Radius, 0},
        {"Radius", 1000, &_FilterDocData::Radius, 1000},
        {"Amount", 0, &_FilterDocData::Amount, 50},
        {"Amount", 501, &_FilterDocData::Amount, 50},
        {"Amount", 1, &_FilterDocData::Amount, 1},
        {"Threshold", 255, &_FilterDocData::Threshold, 255},
        {"Threshold", 256, &_FilterDocData::Threshold, 0},
        {"NoiseArea", 6, &_FilterDocData::NoiseArea, 0},
        {"NoiseDelta", 101, &_FilterDocData::NoiseDelta, 100},
        {"NoiseDelta", 0, &_FilterDocData::NoiseDelta, 0},
        {"NoiseLevel", -1, &_FilterDocData::NoiseLevel, 255},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.key) + std::to_string(c.value));
        CIniFile ini(path.c_str());
        ini.WriteInt("hbFilterDoc", c.key, c.value);
        ini.WriteInt("hbFilterDoc", "fSharp", 1);
        CFilterDoc doc;
        _FilterDocData d;
        // fNoiseEffect is set before Load and must come through it unchanged.
        d.fNoiseEffect = 1;
        doc.SetFilterDocData(d);
        ASSERT_TRUE(doc.Load(path.c_str()));
        doc.GetFilterDocData(d);
        EXPECT_EQ(d.*c.field, c.expected) << c.key << " " << c.value;
        EXPECT_EQ(d.fSharp, 1);
        EXPECT_EQ(d.fNoiseEffect, 1) << "the effect display is not a stored setting";
    }
}

// Neither side of 300 x 260 is a multiple of 128, so with 128-pixel tiles the last column and row
// of tiles are partial, 44 and 4 pixels wide.
class FilterImage : public ::testing::Test {
protected:
    void SetUp() override {
        cubeRootTable();
        fillImage(original, kW, kH, busyPixel);
    }
    static constexpr uint32_t kW = 300;
    static constexpr uint32_t kH = 260;
    CRGBImage original;
};

// Renders the image in 128 x 128 tiles through DoTranspose, as the preview does.
std::vector<Px> renderTiles(const CFilterDoc& settingsDoc, CRGBImage& source) {
    // BuildParam changes the document, so a copy is prepared and the caller's settings document
    // stays as it was.
    CFilterDoc doc(settingsDoc);
    EXPECT_TRUE(doc.BuildParam(nullptr, nullptr, nullptr, 1.0));
    long bw = 0;
    long bh = 0;
    doc.GetUpdateBlockSize(bw, bh);
    const long w = source.GetWidth();
    const long h = source.GetHeight();
    CRGBImage assembled;
    assembled.Init(w, h);
    for (long ty = 0; ty < h; ty += bh) {
        for (long tx = 0; tx < w; tx += bw) {
            // std::min trims the edge tiles to what is left of the image.
            const long tw = std::min(bw, w - tx);
            const long th = std::min(bh, h - ty);
            CRGBImage tile;
            tile.Init(tw, th);
            {
                // The whole source goes in, with only the tile's rectangle named as the region, so
                // the filter can read pixels beyond the tile's edges.
                CAccessRGBImageByLab src(&source, cubeRootTable(), workingMatrix(), nullptr);
                CAccessRGBImageByLab dst(&tile, cubeRootTable(), workingMatrix(), nullptr);
                CRect from{static_cast<int32_t>(tx), static_cast<int32_t>(ty),
                           static_cast<int32_t>(tx + tw), static_cast<int32_t>(ty + th)};
                CRect to{0, 0, static_cast<int32_t>(tw), static_cast<int32_t>(th)};
                EXPECT_TRUE(doc.DoTranspose(&src, &from, &dst, &to, nullptr, nullptr, 1));
            }
            // The Lab cursors are out of scope by now, and the tile is read back through a plain
            // RGB accessor.
            CAccessRGBImage in(&tile);
            CAccessRGBImage out(&assembled);
            for (long y = 0; y < th; ++y) {
                for (long x = 0; x < tw; ++x) {
                    RGBColor c{};
                    in.GetPixel(x, y, c);
                    out.SetPixel(tx + x, ty + y, c);
                }
            }
        }
    }
    return pixelsOf(assembled);
}

TEST_F(FilterImage, TilesGiveExactlyTheWholeImage) {
    struct Case {
        const char* what;
        _FilterDocData d;
    };
    // The radii 25 and 120 give sigmas of 2.5 and 12, so the blur reaches well past the tile
    // borders.
    const Case cases[] = {
        {"sharpening", settings(25, 200, 10, 0, 100, 255, true, false)},
        {"wide sharpening", settings(120, 150, 0, 0, 100, 255, true, false)},
        {"noise reduction", settings(0, 50, 0, 2, 60, 200, false, true)},
        {"both", settings(25, 200, 10, 2, 60, 200, true, true)},
    };
    const std::vector<Px> before = pixelsOf(original);
    for (const Case& c : cases) {
        CFilterDoc doc = filterWith(c.d);
        CRGBImage whole(original);
        ASSERT_TRUE(transformWhole(doc, whole));
        const std::vector<Px> expected = pixelsOf(whole);
        // Each case must change the image first, so a filter that did nothing could not pass by
        // matching.
        ASSERT_NE(expected, before) << c.what << " changed nothing";
        const std::vector<Px> tiled = renderTiles(doc, original);
        size_t mismatches = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            mismatches += expected[i] == tiled[i] ? 0 : 1;
        }
        // Every pixel must match, counted over the whole image, edge tiles included.
        EXPECT_EQ(mismatches, 0u) << c.what;
    }
}

TEST_F(FilterImage, SettingsThatReplaceNothingLeaveTheImageExactly) {
    struct Case {
        const char* what;
        _FilterDocData d;
    };
    // Delta 0 leaves no tolerance. Level 0 admits only black. Area 0 averages a pixel with itself.
    // Radius 0 sharpens against an unblurred copy.
    const Case cases[] = {
        {"both off", settings(25, 200, 0, 2, 100, 255, false, false)},
        {"no tolerance", settings(0, 50, 0, 2, 0, 255, false, true)},
        {"level admits only black", settings(0, 50, 0, 2, 100, 0, false, true)},
        {"a one-pixel average is the pixel", settings(0, 50, 0, 0, 100, 255, false, true)},
        {"sharpening on with no radius", settings(0, 300, 0, 0, 100, 255, true, false)},
    };
    const std::vector<Px> before = pixelsOf(original);
    for (const Case& c : cases) {
        CFilterDoc doc = filterWith(c.d);
        CRGBImage image(original);
        ProgressLog log;
        ASSERT_TRUE(transformWhole(doc, image, &log)) << c.what;
        EXPECT_EQ(pixelsOf(image), before) << c.what;
        // Progress stays empty only when both filters are off; with one on, progress is still
        // reported even when no pixel changes.
        if (c.d.fNoise == 0 && c.d.fSharp == 0) {
            EXPECT_TRUE(log.values.empty());
        }
    }
}

TEST(CFilterDoc, NoiseReductionWritesTheAveragedRGB) {
    cubeRootTable();
    const RGBColor a = rgb(3001, 5000, 7003);
    const RGBColor b = rgb(4000, 6001, 9000);
    CRGBImage image;
    fillImage(image, 40, 30, [&](uint32_t x, uint32_t) { return x % 2 ? b : a; });
    // Area 1 with delta 100 and level 255 replaces every pixel by its box mean.
    CFilterDoc doc = filterWith(settings(0, 50, 0, 1, 100, 255, false, true));
    ASSERT_TRUE(transformWhole(doc, image));
    // Every 2 x 2 box holds one column of each colour.
    const Px mean = px((3001 + 4000) / 2, (5000 + 6001) / 2, (7003 + 9000) / 2);
    for (const Px& c : pixelsOf(image)) {
        ASSERT_EQ(c, mean);
    }
}

TEST(CFilterDoc, ThresholdAndAmountAreFractions) {
    cubeRootTable();
    // A soft edge between L* 40 and 45 and hard ones down to 5 and up to 80.
    auto edges = [](CRGBImage& image) {
        fillImage(image, 60, 20, [](uint32_t, uint32_t) { return rgb(0, 0, 0); });
        CAccessRGBImageByLab cursor(&image, cubeRootTable(), workingMatrix(), nullptr);
        for (uint32_t y = 0; y < 20; ++y) {
            for (uint32_t x = 0; x < 60; ++x) {
                const double L = x < 20 ? 40.0 : (x < 40 ? 45.0 : 80.0);
                cursor.SetPixelLab(x, y, CCIELab(x >= 40 && x < 50 ? 5.0 : L, 0.0, 0.0));
            }
        }
    };
    // Marks each of the 60 columns in which any pixel changed.
    auto changedColumns = [&](const _FilterDocData& d) {
        CRGBImage image;
        edges(image);
        const std::vector<Px> before = pixelsOf(image);
        CFilterDoc doc = filterWith(d);
        EXPECT_TRUE(transformWhole(doc, image));
        const std::vector<Px> after = pixelsOf(image);
        std::vector<bool> changed(60, false);
        for (size_t i = 0; i < after.size(); ++i) {
            if (!(after[i] == before[i])) {
                changed[i % 60] = true;
            }
        }
        return changed;
    };
    // Threshold 127 is 9.96 L* units: the soft edge stays, the hard one is sharpened.
    const std::vector<bool> soft = changedColumns(settings(20, 100, 127, 0, 100, 255, true, false));
    // Columns 19 and 20 flank the soft edge, and columns 39 and 40 flank the step from 45 to 5.
    EXPECT_FALSE(soft[19] || soft[20]);
    EXPECT_TRUE(soft[39] && soft[40]);
    // Threshold 0 sharpens the soft edge as well.
    const std::vector<bool> all = changedColumns(settings(20, 100, 0, 0, 100, 255, true, false));
    EXPECT_TRUE(all[19] && all[20]);

    CRGBImage a;
    CRGBImage b;
    edges(a);
    edges(b);
    CFilterDoc one = filterWith(settings(20, 100, 0, 0, 100, 255, true, false));
    CFilterDoc oneAndAHalf = filterWith(settings(20, 150, 0, 0, 100, 255, true, false));
    ASSERT_TRUE(transformWhole(one, a));
    ASSERT_TRUE(transformWhole(oneAndAHalf, b));
    // Amount 150 must give a different image from amount 100, so amounts above 100 still take
    // effect.
    EXPECT_NE(pixelsOf(a), pixelsOf(b));
}

// Sigma is radius / 10 times the linear ratio of destination to source. Radius 40 from 400 to 100
// pixels gives 4 x 1/4 = 1.0, and radius 15 at 1:1 gives 1.5. Noise area 1 gives sigma 10 at 1:1
// and 2.5 at a quarter of the size.
TEST(CFilterDoc, PreviewScaleShrinksSigmaByTheLinearRatio) {
    cubeRootTable();
    CRGBImage source;
    fillImage(source, 400, 400, busyPixel);
    CRGBImage preview;
    preview.Init(100, 100);
    struct Case {
        int radius;
        CRect from;
        double sharpenSigma;
        double noiseSigma;
    };
    const Case cases[] = {
        {40, {0, 0, 400, 400}, 1.0, 2.5},  // a quarter of the linear size
        {15, {0, 0, 100, 100}, 1.5, 10.0}, // same size: radius 15 is 1.5 pixels
    };
    for (const Case& c : cases) {
        CFilterDoc doc = filterWith(settings(c.radius, 100, 0, 1, 100, 255, true, true));
        ASSERT_TRUE(doc.BuildParam(nullptr, nullptr, nullptr, 1.0));
        {
            CAccessRGBImageByLab src(&source, cubeRootTable(), workingMatrix(), nullptr);
            CAccessRGBImageByLab dst(&preview, cubeRootTable(), workingMatrix(), nullptr);
            CRect to{0, 0, 100, 100};
            // Mode 2 is also the mode in which the effect preview marks pixels in the test below.
            ASSERT_TRUE(doc.DoTranspose(&src, &c.from, &dst, &to, nullptr, nullptr, 2));
        }
        std::vector<_GaussData> sharpen;
        std::vector<_GaussData> noise;
        CRect margin;
        CRect box;
        // Reference masks come from CalcGauss at the expected sigmas and are compared tap by tap
        // with the masks DoTranspose kept.
        doc.CalcGauss(c.sharpenSigma, sharpen, margin, box);
        CRect unused;
        doc.CalcGauss(c.noiseSigma, noise, unused, box);
        const auto& got = CFilterDocTestAccess::blurMask(doc);
        ASSERT_EQ(got.size(), sharpen.size()) << c.radius;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].dx, sharpen[i].dx);
            EXPECT_DOUBLE_EQ(got[i].weight, sharpen[i].weight);
        }
        EXPECT_EQ(CFilterDocTestAccess::sharpenMargin(doc), margin);
        const auto& gotNoise = CFilterDocTestAccess::noiseMask(doc);
        ASSERT_EQ(gotNoise.size(), noise.size());
        // For noise only the size and the last offset are compared, which pin the grid step.
        EXPECT_EQ(gotNoise.back().dx, noise.back().dx);
    }
}

TEST(CFilterDoc, PreviewMarksPixelsNoiseReductionLeavesAlone) {
    cubeRootTable();
    CRGBImage source;
    // No black pixel: level 0 then admits none.
    fillImage(source, 30, 20, [](uint32_t x, uint32_t y) {
        return rgb(20000 + static_cast<int>(x) * 100, 15000 + static_cast<int>(y) * 300, 9000);
    });
    _FilterDocData d = settings(0, 50, 0, 1, 100, 0, false, true);
    d.fNoiseEffect = 1;
    CFilterDoc doc = filterWith(d);
    // The marker is written as Lab (50, 0, -100) and read back through the same kind of cursor, so
    // it is the exact RGB a marked pixel gets.
    RGBColor marker{};
    {
        CRGBImage probe;
        probe.Init(1, 1);
        CAccessRGBImageByLab cursor(&probe, cubeRootTable(), workingMatrix(), nullptr);
        cursor.SetPixelLab(0, 0, CCIELab(50.0, 0.0, -100.0));
        cursor.GetPixel(0, 0, marker);
    }
    // With fNoiseEffect set, mode 2 paints every pixel that noise reduction leaves, here all of
    // them, in the marker colour. Mode 1 shows the unfiltered source.
    for (short mode : {short{1}, short{2}}) {
        CRGBImage preview;
        preview.Init(30, 20);
        {
            CAccessRGBImageByLab src(&source, cubeRootTable(), workingMatrix(), nullptr);
            CAccessRGBImageByLab dst(&preview, cubeRootTable(), workingMatrix(), nullptr);
            // DoTranspose runs here without an earlier BuildParam and with null rectangles.
            ASSERT_TRUE(doc.DoTranspose(&src, nullptr, &dst, nullptr, nullptr, nullptr, mode));
        }
        const std::vector<Px> pixels = pixelsOf(preview);
        if (mode == 2) {
            EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(),
                                    [&](const Px& c) { return c == px(marker); }));
        } else {
            EXPECT_EQ(pixels, pixelsOf(source));
        }
    }
}

TEST_F(FilterImage, ProgressRisesToTheEndAndCancelStopsAtOnce) {
    struct Case {
        const char* what;
        _FilterDocData d;
        double noiseEnd;
    };
    // noiseEnd is a progress value expected in the log: 100 with noise reduction alone and 50 with
    // both filters on. 0 means there is no such check.
    const Case cases[] = {
        {"sharpening", settings(25, 200, 10, 0, 100, 255, true, false), 0.0},
        {"noise reduction", settings(0, 50, 0, 2, 60, 200, false, true), 100.0},
        {"both", settings(25, 200, 10, 2, 60, 200, true, true), 50.0},
    };
    for (const Case& c : cases) {
        CFilterDoc doc = filterWith(c.d);
        CRGBImage image(original);
        ProgressLog log;
        ASSERT_TRUE(transformWhole(doc, image, &log));
        ASSERT_GT(log.values.size(), 10u);
        EXPECT_EQ(log.values.front(), 0.0) << c.what;
        EXPECT_TRUE(std::is_sorted(log.values.begin(), log.values.end())) << c.what;
        // Progress starts at 0, never goes down, and ends between 95 and 100.
        EXPECT_LE(log.values.back(), 100.0) << c.what;
        EXPECT_GE(log.values.back(), 95.0) << c.what;
        if (c.noiseEnd > 0.0) {
            EXPECT_NE(std::find(log.values.begin(), log.values.end(), c.noiseEnd), log.values.end())
                << c.what;
        }

        // Cancelling halfway must make the transform return false, with exactly stopAt values
        // logged, so no progress call follows the one that stopped it.
        const int stopAt = static_cast<int>(log.values.size() / 2);
        CRGBImage canceled(original);
        ProgressLog stop;
        stop.stopAt = stopAt;
        EXPECT_FALSE(transformWhole(doc, canceled, &stop)) << c.what;
        EXPECT_EQ(static_cast<int>(stop.values.size()), stopAt) << c.what;
    }
}

TEST(CFilterDoc, TransformWithoutPreparedArraysIsRefused) {
    cubeRootTable();
    CRGBImage image;
    fillImage(image, 20, 20, busyPixel);
    const std::vector<Px> before = pixelsOf(image);
    CFilterDoc doc = filterWith(settings(25, 200, 10, 2, 60, 200, true, true));
    CAccessRGBImageByLab cursor(&image, cubeRootTable(), workingMatrix(), nullptr);
    // TransposeCore is called directly, without BuildParam or DoTranspose, and must return false
    // with the pixels unchanged.
    EXPECT_FALSE(doc.TransposeCore(&cursor, nullptr, nullptr, nullptr, 1));
    EXPECT_EQ(pixelsOf(image), before);
}


// A grey field of L* 50 with one pixel at L* 60, sharpened with radius 10 (sigma 1, no box
// average): the blurred value is the plain Gaussian of the 16-bit lightness cells over the
// taps within three pixels, and each pixel becomes L + amount / 100 x (L - blurred). Worked
// here by hand so that an amount off by two shows.
TEST(CFilterDoc, SharpeningStrengthFollowsTheHandComputedGaussian) {
    cubeRootTable();
    constexpr int kSide = 15;
    constexpr int kCentre = 7;
    auto field = [](CRGBImage& image) {
        fillImage(image, kSide, kSide, [](uint32_t, uint32_t) { return rgb(0, 0, 0); });
        CAccessRGBImageByLab cursor(&image, cubeRootTable(), workingMatrix(), nullptr);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const bool peak = x == kCentre && y == kCentre;
                cursor.SetPixelLab(x, y, CCIELab(peak ? 60.0 : 50.0, 0.0, 0.0));
            }
        }
    };
    for (const int amount : {50, 100, 230}) {
        CRGBImage image;
        field(image);
        double before[kSide][kSide];
        {
            CAccessRGBImageByLab cursor(&image, cubeRootTable(), workingMatrix(), nullptr);
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    CCIELab lab;
                    cursor.GetPixelLab(x, y, lab);
                    before[y][x] = lab[0];
                }
            }
        }
        CFilterDoc doc = filterWith(settings(10, amount, 0, 0, 100, 255, true, false));
        ASSERT_TRUE(transformWhole(doc, image));
        CAccessRGBImageByLab cursor(&image, cubeRootTable(), workingMatrix(), nullptr);
        // The three points are the peak, its neighbour at distance 1 and a pixel at distance √5,
        // and all their taps lie inside the 15-pixel field.
        for (const auto& [x, y] : {std::pair{kCentre, kCentre}, std::pair{kCentre + 1, kCentre},
                                   std::pair{kCentre + 1, kCentre + 2}}) {
            double weighted = 0.0;
            double total = 0.0;
            for (int dy = -3; dy <= 3; ++dy) {
                for (int dx = -3; dx <= 3; ++dx) {
                    // Only taps within distance 3 count, the 29 that CalcGauss gives for sigma 1.
                    if (dx * dx + dy * dy > 9) {
                        continue;
                    }
                    const double w = std::exp(-(dx * dx + dy * dy) / 2.0);
                    // Each neighbour is first truncated to a 16-bit cell, as the filter reads it:
                    // L* 50 gives floor(32767.5) = 32767.
                    const double cell = std::floor(before[y + dy][x + dx] * 65535.0 / 100.0);
                    weighted += w * cell * 100.0 / 65535.0;
                    total += w;
                }
            }
            const double L = before[y][x];
            // At the peak with amount 230, the difference between the pixel and its blur is
            // multiplied by 2.3 and added to L.
            const double expected = L + amount / 100.0 * (L - weighted / total);
            CCIELab after;
            cursor.GetPixelLab(x, y, after);
            EXPECT_NEAR(after[0], expected, 0.02) << "amount " << amount << " at " << x << "," << y;
        }
    }
}

// A grey field of L* 50 with one pixel raised by d. Noise reduction (the whole lightness
// range) replaces that pixel by its 3 x 3 average only while the blurred lightness, which
// barely feels one pixel, lies within the tolerance 100 (1 - (1 - delta / 100)^0.1) of it:
// the difference is taken in whole units, so for delta 50 (6.70) a step of 6.5 is smoothed
// and one of 7.5 is kept.
TEST(CFilterDoc, NoiseToleranceIsTheTenthRootOfTheDelta) {
    cubeRootTable();
    struct Case {
        int delta;
        double step;
        bool smoothed;
    };
    // For delta 50, 0.5^0.1 is about 0.933, so the tolerance is 100 x 0.067 = 6.70. For delta 90,
    // 1 - 0.1^0.1 gives 20.57.
    const Case cases[] = {
        {50, 6.5, true},  {50, 7.5, false}, // tolerance 6.70
        {90, 20.0, true}, {90, 21.5, false}, // tolerance 20.57
        {10, 2.5, false}, {100, 40.0, true}, // tolerance 1.05 and 100
    };
    // The centre is 50 pixels from each edge, beyond the ±28 extent of the sigma-10 mask, which is
    // the sigma of area 1 at full size, so the blur never reaches the border.
    constexpr int kSide = 101;
    constexpr int kCentre = 50;
    for (const Case& c : cases) {
        CRGBImage image;
        fillImage(image, kSide, kSide, [](uint32_t, uint32_t) { return rgb(0, 0, 0); });
        {
            CAccessRGBImageByLab cursor(&image, cubeRootTable(), workingMatrix(), nullptr);
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    const bool peak = x == kCentre && y == kCentre;
                    cursor.SetPixelLab(x, y, CCIELab(50.0 + (peak ? c.step : 0.0), 0.0, 0.0));
                }
            }
        }
        // The peak's RGB is taken before filtering; any change to it counts as smoothed.
        const Px peak = pixelsOf(image)[kCentre * kSide + kCentre];
        CFilterDoc doc = filterWith(settings(0, 50, 0, 1, c.delta, 255, false, true));
        ASSERT_TRUE(transformWhole(doc, image));
        EXPECT_EQ(!(pixelsOf(image)[kCentre * kSide + kCentre] == peak), c.smoothed)
            << "delta " << c.delta << ", step " << c.step;
    }
}

} // namespace
} // namespace qv::test
