// Converting a 6000 x 4000 linear working image to 8-bit display RGB, row by row, through the
// converter's own matrix and tone table, through its LittleCMS transform (tabulated for the
// matrix/TRC display) and through LittleCMS's exact evaluation of the same pair.
#include "engine/CColorConverter.h"
#include "foundation/CRGBImage.h"
#include "imagefiles/CImageEx.h"
#include "support/IccTestProfiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace qv::test;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Builds the working-space and display profiles, the converter and its display side, two LittleCMS
// transforms and a random image. All of this is built once and shared by every benchmark below.
struct Setup {
    Setup() {
        // A 1024-entry sRGB decoding curve, scaled to 16 bits. For example, k = 41 gives v =
        // 0.0401, which is below 0.04045 and so takes the linear branch: 0.0401 / 12.92 x 65535 =
        // 203. k = 1023 gives 65535.
        std::vector<uint16_t> srgbCurve(1024);
        for (int k = 0; k < 1024; ++k) {
            const double v = k / 1023.0;
            const double lin = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            srgbCurve[k] = static_cast<uint16_t>(std::lround(lin * 65535));
        }
        const IccBytes wcsBytes =
            iccProfileBytes(IccHeaderFields{}, srgbMatrixTags(iccCurv(srgbCurve)));
        // The display is a matrix/TRC profile: a white point, three primaries and a gamma of 2.2
        // on each channel.
        const IccBytes displayBytes =
            iccProfileBytes(IccHeaderFields{}, {{"wtpt", iccXyz(0.9505, 1.0, 1.0891)},
                                                {"rXYZ", iccXyz(0.6097, 0.3111, 0.0195)},
                                                {"gXYZ", iccXyz(0.2053, 0.6257, 0.0609)},
                                                {"bXYZ", iccXyz(0.1492, 0.0632, 0.7446)},
                                                {"rTRC", iccGamma(2.2)},
                                                {"gTRC", iccGamma(2.2)},
                                                {"bTRC", iccGamma(2.2)},
                                                {"desc", iccTextDescription("Display")}});
        // Both profiles are loaded before SetProfile. The display conversion is read only after
        // SetProfile, since it comes from the converter.
        wcs.Creat(wcsBytes.data(), wcsBytes.size(), "wcs");
        display = std::make_shared<CColorProfile>();
        display->Creat(displayBytes.data(), displayBytes.size(), "display");
        converter.SetProfile(&wcs, &wcs, display);
        side = converter.GetDisplayConversion();
        // Built from the same two profiles as the converter's colour world. The second transform,
        // below, takes 16-bit RGB in and gives 8-bit RGB out, so it needs no narrowing step.
        exact = qv::ColorTransform::create(side->m_LinearWcsProfile, display->GetIccProfile());
        eightBit = qv::ColorTransform::create(
            side->m_LinearWcsProfile, display->GetIccProfile(),
            qv::ColorTransform::PixelFormat::Rgb16, qv::ColorTransform::PixelFormat::Rgb8);
        image.resize(static_cast<std::size_t>(kWidth) * kHeight);
        // A linear congruential generator modulo 2^32 with a fixed seed, so the image is the same
        // on every run. The three channels take overlapping bit ranges of each state.
        uint32_t seed = 12345;
        for (RGBColor& p : image) {
            seed = seed * 1664525u + 1013904223u;
            p = {uint16_t(seed >> 16), uint16_t(seed >> 8), uint16_t(seed)};
        }
        // Three bytes per pixel of interleaved 8-bit RGB output.
        out.resize(image.size() * 3);
    }
    CColorProfile wcs;
    std::shared_ptr<CColorProfile> display;
    CColorConverter converter;
    std::shared_ptr<const DisplayConversion> side;
    qv::ColorTransform exact;
    qv::ColorTransform eightBit;
    std::vector<RGBColor> image;
    std::vector<uint8_t> out;
};

// A function-local static, first built by whichever benchmark calls it first. That call comes
// before the timed loop, so building it is never timed.
Setup& setup() {
    static Setup s;
    return s;
}

// Keeps only the high byte of each channel, so 0xABCD becomes 0xAB. The output is interleaved R,
// G, B.
void narrow(const RGBColor* row, uint8_t* out, int n) {
    for (int x = 0; x < n; ++x) {
        out[3 * x] = static_cast<uint8_t>(row[x].red >> 8);
        out[3 * x + 1] = static_cast<uint8_t>(row[x].green >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(row[x].blue >> 8);
    }
}

void setCounters(benchmark::State& state) {
    const double pixels = static_cast<double>(kWidth) * kHeight;
    // Seconds per (pixels / 1e9) is nanoseconds per pixel.
    state.counters["ns_per_pixel"] = benchmark::Counter(
        pixels / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OwnMatrixAndToneTable(benchmark::State& state) {
    Setup& s = setup();
    // One row buffer is reused for every row. Each result row lands in out at y x kWidth x 3
    // bytes.
    std::vector<RGBColor> row(kWidth);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const RGBColor* in = s.image.data() + static_cast<std::size_t>(y) * kWidth;
            // The converter's own path takes two steps: the working-to-display matrix, then the
            // tone table applied in place on the same row.
            s.side->m_WcsToDpMatrix.RGB_TO_RGB(in, row.data(), kWidth);
            s.side->m_DpLtoNL.Convert(row.data(), row.size());
            narrow(row.data(), s.out.data() + static_cast<std::size_t>(y) * kWidth * 3, kWidth);
        }
        // Makes the compiler treat all memory as written, so that the output stores are not
        // removed.
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(BM_OwnMatrixAndToneTable)->Unit(benchmark::kMillisecond);

void BM_LittleCms16Bit(benchmark::State& state) {
    Setup& s = setup();
    std::vector<RGBColor> row(kWidth);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const RGBColor* in = s.image.data() + static_cast<std::size_t>(y) * kWidth;
            // The converter's colour world does both steps in one call, in place of the matrix and
            // the tone table.
            s.side->m_ColorWorld.apply(in, row.data(), kWidth);
            narrow(row.data(), s.out.data() + static_cast<std::size_t>(y) * kWidth * 3, kWidth);
        }
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(BM_LittleCms16Bit)->Unit(benchmark::kMillisecond);

void BM_LittleCmsExact16Bit(benchmark::State& state) {
    Setup& s = setup();
    std::vector<RGBColor> row(kWidth);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const RGBColor* in = s.image.data() + static_cast<std::size_t>(y) * kWidth;
            // The same profile pair, evaluated by the transform built from them directly rather
            // than the converter's colour world.
            s.exact.apply(in, row.data(), kWidth);
            narrow(row.data(), s.out.data() + static_cast<std::size_t>(y) * kWidth * 3, kWidth);
        }
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(BM_LittleCmsExact16Bit)->Unit(benchmark::kMillisecond);

void BM_LittleCmsStraightTo8Bit(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        // Converts the whole image in one call. The strides are in bytes: 6000 x sizeof(RGBColor)
        // for input and 6000 x 3 for output.
        s.eightBit.applyRows(s.image.data(), kWidth * sizeof(RGBColor), s.out.data(), kWidth * 3,
                             kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(BM_LittleCmsStraightTo8Bit)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The whole export as the previews and the screen image make it: the working image through
// the export cursor into the 8-bit bitmap.
struct ImageSetup {
    // Copies the shared random pixels into a CRGBImage between Lock and Unlock, and creates a
    // 24-bit bitmap of the same size. It calls setup() first, so the two statics are built in that
    // order.
    ImageSetup() : image(kWidth, kHeight) {
        Setup& s = setup();
        RGBColor* pixels = image.Lock();
        std::copy(s.image.begin(), s.image.end(), pixels);
        image.Unlock();
        bitmap.Create(kWidth, kHeight, 24);
    }
    CRGBImage image;
    CImageEx bitmap;
};

ImageSetup& imageSetup() {
    static ImageSetup s;
    return s;
}

void BM_SendToBitmapOwnPath(benchmark::State& state) {
    Setup& s = setup();
    ImageSetup& img = imageSetup();
    const CRect all{0, 0, kWidth, kHeight};
    // A local copy of the display matrix, passed to SendToCImageEx by pointer.
    CRGBMatrix matrix = s.side->m_WcsToDpMatrix;
    for (auto _ : state) {
        img.image.SendToCImageEx(&img.bitmap, all, all, &matrix, &s.side->m_DpLtoNL, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(BM_SendToBitmapOwnPath)->Unit(benchmark::kMillisecond);

void BM_SendToBitmapLittleCms(benchmark::State& state) {
    Setup& s = setup();
    ImageSetup& img = imageSetup();
    const CRect all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        // Passes nullptr for the matrix and the colour world in its place; the tone table is still
        // passed.
        img.image.SendToCImageEx(&img.bitmap, all, all, nullptr, &s.side->m_DpLtoNL, nullptr,
                                 nullptr, nullptr, &s.side->m_ColorWorld, nullptr);
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(BM_SendToBitmapLittleCms)->Unit(benchmark::kMillisecond);

} // namespace
