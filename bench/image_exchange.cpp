// Speed of the image path on a generated 6000 x 4000 picture: JPEG decoding into a CImageEx next
// to libjpeg-turbo decoding the same file on its own, taking its embedded profile, the 8 <-> 16-bit exchange next to a plain
// copy of the same bytes, a full CIELAB read pass, and an export pass through a colour world.
// Per-pixel figures are the "px" counters (seconds per pixel).

#include "foundation/CAccessRGBImage.h"
#include "foundation/CGammaTable.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/CRGBMatrix.h"
#include "imagefiles/CImageEx.h"
#include "platform/cms/ColorTransform.h"
#include "platform/cms/IccProfile.h"
#include "platform/codec/JpegCodec.h"
#include "support/BenchPhotos.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lcms2.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kPixels = double(kWidth) * kHeight;

void perPixel(benchmark::State& state) {
    state.counters["px"] =
        benchmark::Counter(kPixels * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A photograph-like test picture: smooth gradients with some texture, so that the JPEG holds a
// realistic amount of entropy-coded data.
qv::Bitmap makePicture() {
    qv::Bitmap b;
    b.allocate(kWidth, kHeight);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = b.row(y);
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>(noise >> 28) - 8;
            row[x * 3] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + n, 0, 255));
            row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + n, 0, 255));
            row[x * 3 + 2] =
                static_cast<uint8_t>(std::clamp(((x / 40 + y / 40) % 2) * 128 + 64 + n, 0, 255));
        }
    }
    return b;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

struct Files {
    std::string dir;
    std::string jpeg;
    std::string jpegWithProfile; // the same picture carrying a 3 KB profile
    Files() {
        char tmpl[] = "/tmp/qv-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        jpeg = dir + "/picture.jpg";
        jpegWithProfile = dir + "/profiled.jpg";
        qv::Bitmap picture = makePicture();
        std::vector<uint8_t> bytes;
        qv::encodeJpeg(picture, 0.87, bytes);
        writeFile(jpeg, bytes);
        picture.iccProfile.assign(3000, 0x5A);
        qv::encodeJpeg(picture, 0.87, bytes);
        writeFile(jpegWithProfile, bytes);
    }
    ~Files() {
        unlink(jpeg.c_str());
        unlink(jpegWithProfile.c_str());
        rmdir(dir.c_str());
    }
};

const Files& files() {
    static Files f;
    return f;
}

// The working-space conversions of a real load and save: gamma 2.2 tone tables and the
// sRGB-to-working matrix (a non-identity 3 x 3).
struct Conversions {
    CRGBGammaTable toLinear;
    CRGBGammaTable toNonLinear;
    CRGBMatrix matrix;
    CRGBMatrix identity;
    Conversions() {
        toLinear.MakeNonlinierToLinier({2.2}, {2.2}, {2.2});
        toNonLinear.MakeLinierToNonlinier({2.2}, {2.2}, {2.2});
        const double m[9] = {0.8, 0.15, 0.05, 0.03, 0.95, 0.02, 0.01, 0.04, 0.95};
        matrix = CRGBMatrix(CStdMatrix(3, 3, m));
    }
};

Conversions& conversions() {
    static Conversions c;
    return c;
}

CImageEx& picture() {
    static CImageEx image;
    if (!image.m_pImageRep) {
        image.Load(files().jpeg.c_str());
    }
    return image;
}

CRGBImage& working() {
    static CRGBImage image;
    if (image.GetSize() == 0) {
        image.Init(kWidth, kHeight);
        const CRect whole{0, 0, kWidth, kHeight};
        image.RecvFromCImageEx(&picture(), whole, whole, &conversions().toLinear,
                               &conversions().matrix, nullptr, nullptr, nullptr);
    }
    return image;
}

void BM_JpegDecodeLibjpegTurbo(benchmark::State& state) {
    const std::string& path = files().jpeg;
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        qvbench::decodeWithLibjpeg(path, out);
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}
BENCHMARK(BM_JpegDecodeLibjpegTurbo)->Unit(benchmark::kMillisecond);

void BM_JpegLoadIntoCImageEx(benchmark::State& state) {
    const std::string& path = files().jpeg;
    for (auto _ : state) {
        CImageEx image;
        if (image.Load(path.c_str()) != 0) {
            state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(image.m_pImageRep.get());
    }
    perPixel(state);
}
BENCHMARK(BM_JpegLoadIntoCImageEx)->Unit(benchmark::kMillisecond);

// The embedded profile is only taken from a file whose scans decode whole; the check decodes
// them at an eighth of the size, to set against a full load.
void BM_ExtractProfileOfJpeg(benchmark::State& state) {
    const std::string& path = files().jpegWithProfile;
    for (auto _ : state) {
        std::vector<unsigned char> icc;
        if (!CImageEx::ExtractProfile(path.c_str(), icc)) {
            state.SkipWithError("no profile");
        }
        benchmark::DoNotOptimize(icc.data());
    }
    perPixel(state);
}
BENCHMARK(BM_ExtractProfileOfJpeg)->Unit(benchmark::kMillisecond);

// What moving the working image's bytes costs at all: a copy of 6 bytes a pixel.
void BM_PlainCopyOfWorkingImage(benchmark::State& state) {
    const size_t bytes = size_t(kWidth) * kHeight * 6;
    std::unique_ptr<uint8_t[]> a(new uint8_t[bytes]), b(new uint8_t[bytes]);
    std::memset(a.get(), 1, bytes);
    std::memset(b.get(), 2, bytes);
    for (auto _ : state) {
        std::memcpy(b.get(), a.get(), bytes);
        benchmark::DoNotOptimize(b.get());
    }
    perPixel(state);
}
BENCHMARK(BM_PlainCopyOfWorkingImage)->Unit(benchmark::kMillisecond);

// arg 0: widening only (no tables, identity matrix); 1: tone tables and matrix.
void BM_RecvFromCImageEx(benchmark::State& state) {
    CImageEx& bitmap = picture();
    CRGBImage image(kWidth, kHeight);
    const CRect whole{0, 0, kWidth, kHeight};
    Conversions& c = conversions();
    const bool convert = state.range(0) != 0;
    for (auto _ : state) {
        image.RecvFromCImageEx(&bitmap, whole, whole, convert ? &c.toLinear : nullptr,
                               convert ? &c.matrix : &c.identity, nullptr, nullptr, nullptr);
    }
    perPixel(state);
}
BENCHMARK(BM_RecvFromCImageEx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// arg 0: identity matrix and identity-like tables off (narrowing only); 1: matrix and tables.
void BM_SendToCImageEx(benchmark::State& state) {
    CRGBImage& image = working();
    CImageEx bitmap;
    bitmap.Create(kWidth, kHeight, 24);
    const CRect whole{0, 0, kWidth, kHeight};
    Conversions& c = conversions();
    const bool convert = state.range(0) != 0;
    for (auto _ : state) {
        image.SendToCImageEx(&bitmap, whole, whole, convert ? &c.matrix : &c.identity,
                             convert ? &c.toNonLinear : nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
    }
    perPixel(state);
}
BENCHMARK(BM_SendToCImageEx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A stage algorithm's read pass: every row through the CIELAB cursor.
void BM_LabReadPass(benchmark::State& state) {
    CPow1by3Table::GlobalConstract();
    CRGBImage& image = working();
    const double k = 100.0 / 65535.0;
    const double m[9] = {0.4124 * k, 0.3576 * k, 0.1805 * k, 0.2126 * k, 0.7152 * k,
                         0.0722 * k, 0.0193 * k, 0.1192 * k, 0.9505 * k};
    const CStdMatrix toXyz(3, 3, m);
    std::vector<CCIELab> row(kWidth);
    for (auto _ : state) {
        CAccessRGBImageByLab cursor(&image, CPow1by3Table::GetPow1by3Table(), toXyz, nullptr);
        for (int y = 0; y < kHeight; ++y) {
            cursor.SetCurrentPos(0, y);
            cursor.ReadPixelLab(row.data(), kWidth);
        }
        benchmark::DoNotOptimize(row.data());
    }
    perPixel(state);
}
BENCHMARK(BM_LabReadPass)->Unit(benchmark::kMillisecond);

// The preview's export through a LittleCMS colour world (linear sRGB to sRGB) into the bitmap.
void BM_ExportThroughColourWorld(benchmark::State& state) {
    CRGBImage& image = working();
    cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    cmsFreeToneCurve(linear);
    const qv::IccProfile linearSrgb = qv::IccProfile::fromMemory(bytes.data(), bytes.size());
    const qv::ColorTransform world = qv::ColorTransform::create(linearSrgb, qv::IccProfile::sRGB());
    if (!world.isValid()) {
        state.SkipWithError("no colour world");
        return;
    }
    CImageEx bitmap;
    bitmap.Create(kWidth, kHeight, 24);
    const CRect whole{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        image.SendToCImageEx(&bitmap, whole, whole, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &world, nullptr);
    }
    perPixel(state);
}
BENCHMARK(BM_ExportThroughColourWorld)->Unit(benchmark::kMillisecond);

} // namespace
