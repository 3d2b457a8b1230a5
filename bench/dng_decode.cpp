// The DNG reader on a 2,000 x 1,500 CFA image, one core: the whole decode of lossless-JPEG
// tiles, and each full demosaic on its own. The "ns_per_pixel" counter is the figure to compare.
#include "imagefiles/dng/CDNGFile.h"

#include "support/DngFiles.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 2000;
constexpr uint32_t kHeight = 1500;

// Smooth gradients with a little texture, as a sensor sees a scene.
std::vector<uint16_t> sceneSamples() {
    // Each sample is 4000 + 20x + 15y plus a texture term of 30 x ((7x + 13y) mod 97). For
    // example, x = 1, y = 0 gives 4000 + 20 + 210 = 4230.
    std::vector<uint16_t> v(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            v[size_t(y) * kWidth + x] = uint16_t(4000 + 20 * x + 15 * y + ((x * 7 + y * 13) % 97) * 30);
        }
    }
    return v;
}

// One temporary folder holds every file this benchmark writes and is kept for the whole run.
const qv::test::TempDir& folder() {
    static qv::test::TempDir dir;
    return dir;
}

const std::string& ljFile() {
    // Written once, on the first call. With 256 x 256 tiles, the 2000 x 1500 image takes 8 tile
    // columns and 6 tile rows, and the last column and row are partial.
    static const std::string path = [] {
        qv::test::DngPlan s;
        s.width = kWidth;
        s.height = kHeight;
        s.layout = qv::test::DngPlan::Layout::TilesLJ;
        s.tileWidth = 256;
        s.tileLength = 256;
        s.samples = sceneSamples();
        const std::string p = folder().file("scene.dng");
        qv::test::writeBytes(p, qv::test::DngBuilder::build(s));
        return p;
    }();
    return path;
}

const std::string& cfaPassFile() {
    static const std::string path = [] {
        const std::vector<uint16_t> s = sceneSamples();
        const std::string p = folder().file("cfa.raw");
        // The raw samples are written as bytes in host byte order with no header. The demosaic
        // benchmarks read this file.
        qv::test::writeBytes(p, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(s.data()),
                                                     reinterpret_cast<const uint8_t*>(s.data() + s.size())));
        return p;
    }();
    return path;
}

void setPixelCounter(benchmark::State& state) {
    // Seconds per (pixels x 1e-9) is nanoseconds per pixel.
    state.counters["ns_per_pixel"] = benchmark::Counter(
        double(kWidth) * kHeight * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DecodeLosslessJpegCfa(benchmark::State& state) {
    // The three paths passed to Decode are built once, outside the timed loop.
    const std::string a = folder().file("a"), b = folder().file("b"), c = folder().file("c");
    for (auto _ : state) {
        // A new reader each iteration, so both Open and Decode are timed.
        CDNGFile dng;
        if (!dng.Open(ljFile().c_str()) ||
            !dng.Decode(a.c_str(), b.c_str(), c.c_str(), nullptr, nullptr)) {
            // Stops at the first failure, and the pixel counter is then never set.
            state.SkipWithError("decode failed");
            return;
        }
    }
    setPixelCounter(state);
}
BENCHMARK(BM_DecodeLosslessJpegCfa)->Unit(benchmark::kMillisecond);

// The template argument is a pointer to one of CDNGFile's demosaic members with this signature;
// the two variants are registered below.
template <bool (CDNGFile::*Variant)(const char*, const char*, double, double, PercentProgressProc, void*)>
void BM_Demosaic(benchmark::State& state) {
    CDNGFile dng;
    // The fields are set directly instead of through Open, so only the demosaic itself is timed.
    // The 2 x 2 pattern holds 0 at (0,0), 1 at both (0,1) and (1,0), and 2 at (1,1).
    dng.m_nRawWidth = kWidth;
    dng.m_nRawHeight = kHeight;
    dng.m_nSamplesPerPixel = 1;
    dng.m_CFAPattern.Init(2, 2);
    dng.m_CFAPattern.Set(0, 0, 0);
    dng.m_CFAPattern.Set(0, 1, 1);
    dng.m_CFAPattern.Set(1, 0, 1);
    dng.m_CFAPattern.Set(1, 1, 2);
    const std::string out = folder().file("rgb");
    for (auto _ : state) {
        // Calls the chosen variant through the member pointer, reading the raw CFA file and
        // passing 0 and 1 as its two doubles.
        if (!(dng.*Variant)(cfaPassFile().c_str(), out.c_str(), 0, 1, nullptr, nullptr)) {
            state.SkipWithError("demosaic failed");
            return;
        }
    }
    setPixelCounter(state);
}
// Name replaces the template-argument spelling with a short benchmark name.
BENCHMARK(BM_Demosaic<&CDNGFile::DoInterpolation01>)->Name("BM_Demosaic01")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demosaic<&CDNGFile::DoInterpolation02>)->Name("BM_Demosaic02")->Unit(benchmark::kMillisecond);

} // namespace
