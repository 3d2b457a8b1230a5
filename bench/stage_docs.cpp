// Whole-image stage transforms on a 6000 x 4000 image, one core. Each reports ns_per_pixel.
#include "engine/docs/CFilterDoc.h"
#include "engine/docs/CGrayCalibDoc.h"
#include "engine/docs/CTrimmingDoc.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/CStdMatrix.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr uint32_t kWidth = 6000;
constexpr uint32_t kHeight = 4000;

// Maps 16-bit RGB to XYZ on a 0 to 100 scale: white (65535, 65535, 65535) gives Y = (0.2126 +
// 0.7152 + 0.0722) x 65535 x 100 / 65535 = 100.
CStdMatrix workingMatrix() {
    const double srgb[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    CStdMatrix m(3, 3, srgb);
    m *= 100.0 / 65535.0;
    return m;
}

// A photograph-like test image: smooth gradients, hard edges and a little noise.
const CRGBImage& sourceImage() {
    // Built once and kept, so every benchmark and every iteration starts from the same pixels.
    static CRGBImage image = [] {
        CRGBImage img;
        img.Init(kWidth, kHeight);
        CAccessRGBImage cursor(&img);
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < kHeight; ++y) {
            RGBColor* row = cursor.SetCurrentPos(0, y);
            for (uint32_t x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top 10 bits of the seed, 0 to 1023, shifted to noise in [-512, 511].
                const int noise = static_cast<int>(seed >> 22) - 512;
                // A checkerboard of 301 x 199 pixel blocks: alternate blocks are lifted by 12000,
                // which makes the hard edges.
                const int edge = ((x / 301 + y / 199) % 2) * 12000;
                // Clamps each channel into the 16-bit range after edge and noise are added.
                auto ch = [&](int v) {
                    return static_cast<uint16_t>(std::clamp(v + edge + noise, 0, 65535));
                };
                // Red rises 8 a column, green 10 a row, blue 4 for each step in x + y; at x = 5999
                // in a lifted block red is at most 47992 + 12000 + 511 = 60503, still under 65535.
                row[x] = RGBColor{ch(static_cast<int>(x * 8)), ch(static_cast<int>(y * 10)),
                                  ch(static_cast<int>((x + y) * 4))};
            }
        }
        return img;
    }();
    return image;
}

void setPixelRate(benchmark::State& state) {
    // The rate flag turns the pixel count (in billions) into that many per second, and the invert
    // flag turns that into time per pixel: 120 ms an iteration gives 0.12 / 0.024 = 5 ns per
    // pixel.
    state.counters["ns_per_pixel"] = benchmark::Counter(
        static_cast<double>(kWidth) * kHeight * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void runWhole(benchmark::State& state, CBaseDoc& doc, const tagBATCHOPTIONPARAM* option) {
    // The cube-root table is made the first time a stage benchmark runs and then reused.
    if (CPow1by3Table::GetPow1by3Table() == nullptr) {
        CPow1by3Table::GlobalConstract();
    }
    const CStdMatrix matrix = workingMatrix();
    CRGBImage image;
    for (auto _ : state) {
        // The copy of the 24 MP source is kept out of the timing, so each pass works on untouched
        // source pixels and only the transform is timed.
        state.PauseTiming();
        image = sourceImage();
        state.ResumeTiming();
        const bool ok = doc.TransposeRGBImage(&image, nullptr, matrix, nullptr, 1.0, option,
                                              nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("transform failed");
            break;
        }
    }
    setPixelRate(state);
}

void BM_Tone(benchmark::State& state) {
    CGrayCalibDoc doc;
    _GrayCalibDocData d;
    // Reading the document's current data first keeps every field not set below at its default.
    doc.GetGrayCalibDocData(d);
    d.InBlackLevel = 8;
    d.InGamma = 0.8;
    d.OutWhiteLevel = 245;
    doc.SetGrayCalibDocData(d);
    runWhole(state, doc, nullptr);
}

// Sharpen and noise share one set of values; only the two flags decide which pass the filter runs.
_FilterDocData filterSettings(bool sharp, bool noise) {
    _FilterDocData d;
    d.Radius = 20;
    d.Amount = 120;
    d.Threshold = 4;
    d.NoiseArea = 2;
    d.NoiseDelta = 50;
    d.NoiseLevel = 200;
    d.fSharp = sharp ? 1 : 0;
    d.fNoise = noise ? 1 : 0;
    return d;
}

void BM_FilterSharpen(benchmark::State& state) {
    CFilterDoc doc;
    doc.SetFilterDocData(filterSettings(true, false));
    runWhole(state, doc, nullptr);
}

void BM_FilterNoise(benchmark::State& state) {
    CFilterDoc doc;
    doc.SetFilterDocData(filterSettings(false, true));
    runWhole(state, doc, nullptr);
}

void BM_TrimmingResize(benchmark::State& state) {
    CTrimmingDoc doc;
    tagBATCHOPTIONPARAM option{3, 1600, 1200};
    // Of the four stages, only trimming is given a batch option; the other three pass null.
    runWhole(state, doc, &option);
}

// Fixed iteration counts keep these runs short, since each pass covers 24 million pixels.
BENCHMARK(BM_Tone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FilterSharpen)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FilterNoise)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TrimmingResize)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
