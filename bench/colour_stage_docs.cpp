// Whole-image transforms of the colour calibration and spot colour change documents on a
// 6000 x 4000 working image, one core. The "ns_per_pixel" counter is the figure to compare.
#include "engine/docs/CColorCalibDoc.h"
#include "engine/docs/CColorChangeDoc.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/CStdMatrix.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr uint32_t kWidth = 6000;
constexpr uint32_t kHeight = 4000;

CStdMatrix workingMatrix() {
    const double srgb[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    double m[9];
    for (int k = 0; k < 9; ++k) {
        m[k] = srgb[k] * 100.0 / 65535.0;
    }
    return CStdMatrix(3, 3, m);
}

// A photograph-like spread of colours: smooth gradients in all three channels.
CRGBImage& testImage() {
    // Built once, on the first call, and kept in a function-local static. Every benchmark after
    // that gets the same image object.
    static std::unique_ptr<CRGBImage> image = [] {
        auto img = std::make_unique<CRGBImage>(kWidth, kHeight);
        CAccessRGBImage cursor(img.get());
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                // Red ramps across x and green ramps down y. Blue follows x + y at half scale: at
                // x = 5999, y = 3999 it is 9998 x 32767 / 6000 = 54600.
                const RGBColor c{static_cast<uint16_t>((x * 65535ull) / kWidth),
                                 static_cast<uint16_t>((y * 65535ull) / kHeight),
                                 static_cast<uint16_t>(((x + y) * 32767ull) / kWidth)};
                cursor.SetPixel(int(x), int(y), c);
            }
        }
        return img;
    }();
    return *image;
}

void run(benchmark::State& state, CBaseDoc& doc) {
    // Called before the timed loop, so its cost is not counted in the per-pixel figure.
    CPow1by3Table::GlobalConstract();
    CRGBImage& image = testImage();
    const CStdMatrix matrix = workingMatrix();
    for (auto _ : state) {
        // Each document goes through this same call. DoNotOptimize keeps the result, so the call
        // cannot be dropped.
        const bool ok = doc.TransposeRGBImage(&image, nullptr, matrix, nullptr, 1.0, nullptr,
                                              nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(ok);
    }
    // Seconds per (pixels x 1e-9) is nanoseconds per pixel.
    state.counters["ns_per_pixel"] = benchmark::Counter(
        double(kWidth) * kHeight * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ColorCalibFixed(benchmark::State& state) {
    CColorCalibDoc doc;
    _ColorCalibDocData d;
    // Reads the document's current data first, so that every field not set below keeps its default
    // value.
    doc.GetColorCalibDocData(d);
    d.sat = 60.0;
    d.hue = 15.0;
    d.offset = 5.0;
    d.direction = 40.0;
    doc.SetColorCalibDocData(d);
    run(state, doc);
}

void BM_ColorCalibFree24(benchmark::State& state) {
    CColorCalibDoc doc;
    _ColorCalibDocData d;
    doc.GetColorCalibDocData(d);
    d.fRandamCalib = 1;
    d.ColorCount = 24;
    d.StartPos = 5.0;
    // Called after the count and start position are set and before LchAfter is edited, so the
    // edits below apply on top of what it writes into d.
    CColorCalibDoc::InitRandamChart(d);
    // Touches every third of the 24 entries (i = 0, 3, ..., 21), which is 8 entries in all.
    for (int i = 0; i < 24; i += 3) {
        d.LchAfter[i][2] += 4.0;
        d.LchAfter[i][1] = 60.0;
    }
    doc.SetColorCalibDocData(d);
    run(state, doc);
}

void BM_ColorChange(benchmark::State& state) {
    CColorChangeDoc doc;
    tagColorChangeDocData data;
    doc.GetColorChangeDocData(data);
    for (int i = 0; i < 5; ++i) {
        tagLChParam& slot = data.LChParamTable[i];
        slot.rctImage = CRect{0, 0, int(kWidth), int(kHeight)};
        slot.lchBeforeCenter = CCIELCh(50.0, 30.0, 70.0 * i);
        // The hue window for slot i runs from 70i - 20 to 70i + 20. For i = 0 the minimum would be
        // -20, so 360 is added, giving a window from 340 to 20 that wraps through 0.
        slot.lchBeforeMin = CCIELCh(20.0, 10.0, 70.0 * i - 20.0 + (i == 0 ? 360.0 : 0.0));
        slot.lchBeforeMax = CCIELCh(80.0, 60.0, 70.0 * i + 20.0);
        slot.lchAfter = CCIELCh(55.0, 35.0, 70.0 * i + 10.0);
        // Only slots 3 and 4 have fHendou set, and each slot gets the same hendouK.
        slot.fHendou = i >= 3 ? 1 : 0;
        slot.hendouK = 0.3;
    }
    doc.SetColorChangeDocData(data);
    run(state, doc);
}

} // namespace

// Each benchmark runs a fixed three iterations, reported in milliseconds.
BENCHMARK(BM_ColorCalibFixed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColorCalibFree24)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColorChange)->Unit(benchmark::kMillisecond)->Iterations(3);
