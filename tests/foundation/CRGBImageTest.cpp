#include "foundation/CRGBImage.h"

#include "foundation/CAccessRGBImage.h"
#include "foundation/CFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr unsigned kReadWriteNew = 0x1002;

// Pixel (x, y) of the pattern images: red = x, green = y, blue = x + y.
RGBColor pattern(int x, int y) {
    return {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(x + y)};
}

void fillPattern(CRGBImage& image) {
    CAccessRGBImage cursor(&image);
    for (uint32_t y = 0; y < image.GetHeight(); ++y) {
        for (uint32_t x = 0; x < image.GetWidth(); ++x) {
            cursor.WritePixel(pattern(static_cast<int>(x), static_cast<int>(y)));
        }
    }
}

RGBColor pixelAt(CRGBImage& image, int x, int y) {
    CAccessRGBImage cursor(&image);
    RGBColor c{0xDEAD, 0xDEAD, 0xDEAD};
    cursor.GetPixel(x, y, c);
    return c;
}

bool same(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

void writeRaw(const std::string& path, uint32_t width, uint32_t height, size_t pixelBytes) {
    std::vector<uint8_t> bytes(8 + pixelBytes, 0x5A);
    std::memcpy(bytes.data(), &width, 4);
    std::memcpy(bytes.data() + 4, &height, 4);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(CRGBImageTest, InitKeepsAnEqualByteSizeAndRefusesWhatDoesNotFit) {
    CRGBImage image(2, 3);
    fillPattern(image);
    EXPECT_TRUE(image.Init(3, 2));
    EXPECT_EQ(image.GetWidth(), 3u);
    // The block and its bytes stay: pixel 5 was (1, 2) of the 2 x 3 layout.
    EXPECT_TRUE(same(pixelAt(image, 2, 1), pattern(1, 2)));

    EXPECT_FALSE(image.Init(0, 5));
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    // 2^32 / 6 pixels and more fail like an allocation.
    EXPECT_FALSE(image.Init(65536, 10923));
    EXPECT_EQ(image.GetSize(), 0u);
    // Wider than 32,767 pixels is fine.
    ASSERT_TRUE(image.Init(40000, 2));
    EXPECT_EQ(image.GetSize(), 80000u);
}

TEST(CRGBImageTest, LockIsACountThatCopiesDoNotDisturb) {
    CRGBImage source(4, 4);
    fillPattern(source);
    {
        CAccessRGBImage worker(&source);
        { CAccessRGBImage second(&source); }
        EXPECT_TRUE(source.IsLocking()); // the worker still holds it
        CRGBImage copy;
        copy = source;
        EXPECT_TRUE(source.IsLocking());
        EXPECT_FALSE(copy.IsLocking());
        EXPECT_TRUE(same(pixelAt(copy, 3, 2), pattern(3, 2)));
        CRGBImage constructed(source);
        EXPECT_TRUE(same(pixelAt(constructed, 1, 3), pattern(1, 3)));
    }
    EXPECT_FALSE(source.IsLocking());
    source.Unlock(); // unbalanced: stays at 0
    source.Lock();
    EXPECT_TRUE(source.IsLocking());
    source.Unlock();
    EXPECT_FALSE(source.IsLocking());

    CRGBImage sized(2, 2);
    sized = CRGBImage();
    EXPECT_EQ(sized.GetSize(), 0u);
}

TEST(CRGBImageTest, RawFileValidity) {
    struct Case {
        const char* name;
        uint32_t width, height;
        size_t pixelBytes;
        bool loads;
        uint64_t sizeAfter; // 0: empty; 6: the old 2 x 3 image untouched
    };
    const Case cases[] = {
        {"exact", 2, 3, 36, true, 6},
        {"one byte short", 2, 3, 35, false, 6},
        {"one byte long", 2, 3, 37, false, 6},
        {"zero width", 0, 3, 0, false, 0},
        // 65536 x 10923 x 6 is 2^32 + 131,072: 131,072 in 32 bits, which the file holds.
        {"byte count wraps in 32 bits", 65536, 10923, 131072, false, 6},
        {"too many pixels for the image", 65536, 10923, 0, false, 6},
    };
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("raw");
        writeRaw(path, c.width, c.height, c.pixelBytes);
        CRGBImage image(2, 3);
        fillPattern(image);
        EXPECT_EQ(image.Load(path.c_str()), c.loads) << c.name;
        EXPECT_EQ(image.GetSize(), c.sizeAfter) << c.name;
        if (!c.loads && c.sizeAfter) {
            EXPECT_TRUE(same(pixelAt(image, 1, 2), pattern(1, 2))) << c.name;
        }
    }
    CRGBImage image;
    EXPECT_FALSE(image.Load(dir.file("missing").c_str()));
    EXPECT_FALSE(image.Load(nullptr));
    std::ofstream(dir.file("short")).write("1234567", 7);
    EXPECT_FALSE(image.Load(dir.file("short").c_str()));
}

TEST(CRGBImageTest, SaveAndLoadRoundTrip) {
    qv::test::TempDir dir;
    CRGBImage image(37, 11);
    fillPattern(image);
    ASSERT_TRUE(image.Save(dir.file("a.raw").c_str()));
    std::ifstream in(dir.file("a.raw"), std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(in.tellg()), 37 * 11 * 6 + 8);

    CRGBImage back;
    ASSERT_TRUE(back.Load(dir.file("a.raw").c_str()));
    EXPECT_EQ(back.GetWidth(), 37u);
    EXPECT_TRUE(same(pixelAt(back, 36, 10), pattern(36, 10)));

    // An empty image is an 8-byte file, which no image can be loaded from.
    CRGBImage empty;
    CFile file;
    ASSERT_TRUE(file.Open(dir.file("empty.raw"), kReadWriteNew));
    EXPECT_TRUE(empty.Save(file));
    EXPECT_EQ(file.GetLength(), 8u);
    char cancel = 7;
    EXPECT_TRUE(empty.Save(file, nullptr, nullptr, &cancel));
    EXPECT_EQ(cancel, 0);
    EXPECT_FALSE(back.Load(file));
    EXPECT_EQ(back.GetSize(), 0u);

    CFile closed;
    EXPECT_FALSE(image.Save(closed));
    EXPECT_FALSE(image.Load(closed));
    EXPECT_FALSE(image.Save(closed, nullptr, nullptr, nullptr));
}

struct ProgressLog {
    std::vector<std::pair<unsigned long, unsigned long>> calls;
    size_t cancelAt = SIZE_MAX; // index of the call that answers 0
};

signed char logProgress(unsigned long done, unsigned long total, void* param) {
    auto* log = static_cast<ProgressLog*>(param);
    log->calls.emplace_back(done, total);
    return log->calls.size() - 1 == log->cancelAt ? 0 : 1;
}

TEST(CRGBImageTest, BlockTransfersReportEveryBlockAndTheirCancel) {
    using Calls = std::vector<std::pair<unsigned long, unsigned long>>;
    struct Case {
        const char* name;
        uint32_t width, height;
        size_t cancelAt;
        Calls saveCalls, loadCalls;
        bool saved, loaded;
        char saveCancel, loadCancel;
    };
    const Case cases[] = {
        // 512 rows a block: two blocks.
        {"two blocks",
         2048,
         1000,
         SIZE_MAX,
         {{0, 1000}, {512, 1000}},
         {{0, 1000}, {512, 1000}},
         true,
         true,
         0,
         0},
        // A cancel with the last block: everything moved, the result stays true, the flag says
        // what happened.
        {"cancel in the last block",
         2048,
         1000,
         1,
         {{0, 1000}, {512, 1000}},
         {{0, 1000}, {512, 1000}},
         true,
         true,
         1,
         1},
        {"cancel in the first block", 2048, 1000, 0, {{0, 1000}}, {{0, 1000}}, false, false, 1, 1},
        // 1024 rows a block cover all 1000 rows: one transfer; Save reports it once.
        {"one block", 1024, 1000, SIZE_MAX, {{1000, 1000}}, {}, true, true, 0, 0},
        {"one block cancelled", 1024, 1000, 0, {{1000, 1000}}, {}, true, true, 1, 0},
        // A row of more than 1,048,576 pixels is a block of its own (the cancel at the sixth
        // call is never reached).
        {"rows wider than a block",
         1048577,
         2,
         5,
         {{0, 2}, {1, 2}},
         {{0, 2}, {1, 2}},
         true,
         true,
         0,
         0},
    };
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        CRGBImage image(c.width, c.height);
        image.Fill({1, 2, 3});
        CFile file;
        ASSERT_TRUE(file.Open(dir.file("blocks.raw"), kReadWriteNew));
        ProgressLog save{{}, c.cancelAt};
        char cancel = 9;
        EXPECT_EQ(image.Save(file, logProgress, &save, &cancel), c.saved) << c.name;
        EXPECT_EQ(save.calls, c.saveCalls) << c.name;
        EXPECT_EQ(cancel, c.saveCancel) << c.name;

        // Load from a complete file.
        ASSERT_TRUE(image.Save(file));
        CRGBImage back;
        ProgressLog load{{}, c.cancelAt};
        cancel = 9;
        EXPECT_EQ(back.Load(file, logProgress, &load, &cancel), c.loaded) << c.name;
        EXPECT_EQ(load.calls, c.loadCalls) << c.name;
        EXPECT_EQ(cancel, c.loadCancel) << c.name;
        EXPECT_EQ(back.GetWidth(), c.width) << c.name;
        EXPECT_TRUE(same(pixelAt(back, 0, 0), RGBColor{1, 2, 3})) << c.name;
    }
}

// Output pixel k of an axis resampled from a ramp v(i) = 100 i: enlarging interpolates the ramp
// exactly; reducing with a symmetric box gives the ramp at the box centre (away from the edges).
TEST(CRGBImageTest, SaveTrimmingResamplesRampsOnBothAxes) {
    CRGBImage image(60, 40);
    {
        CAccessRGBImage cursor(&image);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                cursor.WritePixel(
                    {static_cast<uint16_t>(100 * x), static_cast<uint16_t>(100 * y), 7});
            }
        }
    }
    struct Case {
        const char* name;
        int x, y, w, h, outW, outH;
    };
    const Case cases[] = {
        {"same size reproduces the crop", 5, 3, 20, 10, 20, 10},
        {"enlarge 2x", 10, 4, 10, 8, 20, 16},
        // r = 2: box 1 with edge weights 0.5: (v(c) + v(c-1)/2 + v(c+1)/2) / 2 = v(c).
        {"halve", 4, 2, 40, 30, 20, 15},
        // r = 3.7 across (box 3, edge weight 0.35), r = 2.6 down (box 1, edge weight 0.8).
        {"reduce by 3.7 and 2.6", 0, 0, 37, 26, 10, 10},
    };
    // The ramp's value at output index k of an axis: at the source position when enlarging
    // (interpolation is exact on a ramp), at the box centre floor(position) when reducing.
    auto rampAt = [](int k, int origin, int crop, int out) {
        const double p = k / (double(out) / crop) + origin;
        return 100.0 * (out >= crop ? p : std::floor(p));
    };
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        CFile file;
        ASSERT_TRUE(file.Open(dir.file("trim.raw"), kReadWriteNew));
        ProgressLog log;
        char cancel = 9;
        ASSERT_TRUE(image.SaveTrimming(file, c.x, c.y, c.w, c.h, c.outW, c.outH, logProgress, &log,
                                       &cancel))
            << c.name;
        EXPECT_EQ(cancel, 0);
        ASSERT_EQ(log.calls.size(), static_cast<size_t>(c.outH));
        EXPECT_EQ(log.calls.back().first, static_cast<unsigned long>(c.outH - 1));
        EXPECT_EQ(log.calls.back().second, static_cast<unsigned long>(c.outH));
        CRGBImage out;
        ASSERT_TRUE(out.Load(file)) << c.name;
        ASSERT_EQ(out.GetWidth(), static_cast<uint32_t>(c.outW));
        ASSERT_EQ(out.GetHeight(), static_cast<uint32_t>(c.outH));
        // Interior samples only: the boxes next to the image's edges are clamped.
        for (int i = 1; i < c.outH - 1; ++i) {
            for (int k = 1; k < c.outW - 1; ++k) {
                const RGBColor p = pixelAt(out, k, i);
                EXPECT_NEAR(p.red, rampAt(k, c.x, c.w, c.outW), 1.0) << c.name << " k " << k;
                EXPECT_NEAR(p.green, rampAt(i, c.y, c.h, c.outH), 1.0) << c.name << " i " << i;
                // A constant stays within truncation: 25.9 / 3.7 comes out as 6.99...
                EXPECT_NEAR(p.blue, 7, 1);
            }
        }
    }
    // At the left edge the box reaches index -1, which is limited to 0: halving from x = 0 gives
    // (v(0) + v(0)/2 + v(1)/2) / 2 = 25 for column 0.
    CFile file;
    ASSERT_TRUE(file.Open(dir.file("edge.raw"), kReadWriteNew));
    ASSERT_TRUE(image.SaveTrimming(file, 0, 0, 60, 40, 30, 20, nullptr, nullptr, nullptr));
    CRGBImage out;
    ASSERT_TRUE(out.Load(file));
    EXPECT_EQ(pixelAt(out, 0, 5).red, 25);

    // A cancel on the last row still gives false; crops outside the image are refused.
    ProgressLog log{{}, 4};
    char cancel = 0;
    EXPECT_FALSE(image.SaveTrimming(file, 0, 0, 10, 10, 5, 5, logProgress, &log, &cancel));
    EXPECT_EQ(cancel, 1);
    EXPECT_FALSE(image.SaveTrimming(file, 55, 0, 10, 10, 5, 5, nullptr, nullptr, nullptr));
    EXPECT_FALSE(image.SaveTrimming(file, -1, 0, 10, 10, 5, 5, nullptr, nullptr, nullptr));
    EXPECT_FALSE(image.SaveTrimming(file, 0, 0, 10, 10, 0, 5, nullptr, nullptr, nullptr));
}

// The in-memory fit must give exactly the pixels of the file-based one, whatever number of
// threads shares the rows, and report every row on the calling thread.
TEST(CRGBImageTest, TrimFromEqualsSaveTrimmingWithAnyNumberOfThreads) {
    CRGBImage image(47, 900);
    {
        CAccessRGBImage cursor(&image);
        uint32_t noise = 12345;
        for (int i = 0; i < 47 * 900; ++i) {
            noise = noise * 1664525u + 1013904223u;
            cursor.WritePixel({static_cast<uint16_t>(noise >> 16), static_cast<uint16_t>(noise),
                               static_cast<uint16_t>(noise >> 8)});
        }
    }
    struct Case {
        const char* name;
        int x, y, w, h, outW, outH;
    };
    // Output heights past one band of rows, so that band and thread edges fall inside.
    const Case cases[] = {
        {"reduce by 1.875 (box 1)", 0, 0, 47, 900, 25, 480},
        {"reduce by 3.7 (box 3)", 0, 0, 47, 900, 13, 243},
        {"crop and enlarge", 3, 100, 20, 300, 33, 611},
        {"same size", 0, 0, 47, 900, 47, 900},
    };
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        CFile file;
        ASSERT_TRUE(file.Open(dir.file("trim.raw"), kReadWriteNew));
        ASSERT_TRUE(image.SaveTrimming(file, c.x, c.y, c.w, c.h, c.outW, c.outH, nullptr,
                                       nullptr, nullptr));
        CRGBImage expected;
        ASSERT_TRUE(expected.Load(file)) << c.name;
        for (int threads : {1, 3, 8}) {
            CRGBImage out(5, 5);
            ProgressLog log;
            char cancel = 9;
            ASSERT_TRUE(out.TrimFrom(image, c.x, c.y, c.w, c.h, c.outW, c.outH, logProgress, &log,
                                     &cancel, threads))
                << c.name << " threads " << threads;
            EXPECT_EQ(cancel, 0);
            ASSERT_EQ(out.GetWidth(), static_cast<uint32_t>(c.outW));
            ASSERT_EQ(out.GetHeight(), static_cast<uint32_t>(c.outH));
            ASSERT_EQ(log.calls.size(), static_cast<size_t>(c.outH));
            EXPECT_EQ(log.calls.back().first, static_cast<unsigned long>(c.outH - 1));
            CAccessRGBImage a(&out);
            CAccessRGBImage b(&expected);
            EXPECT_EQ(std::memcmp(a.SetCurrentPos(0, 0), b.SetCurrentPos(0, 0),
                                  size_t(c.outW) * c.outH * sizeof(RGBColor)),
                      0)
                << c.name << " threads " << threads;
        }
    }

    CRGBImage out;
    ProgressLog log{{}, 4};
    char cancel = 0;
    EXPECT_FALSE(out.TrimFrom(image, 0, 0, 47, 900, 20, 300, logProgress, &log, &cancel));
    EXPECT_EQ(cancel, 1);
    EXPECT_FALSE(image.TrimFrom(image, 0, 0, 10, 10, 5, 5, nullptr, nullptr, nullptr));
    EXPECT_FALSE(out.TrimFrom(image, 40, 0, 10, 10, 5, 5, nullptr, nullptr, nullptr));
    EXPECT_FALSE(out.TrimFrom(image, 0, 0, 10, 10, 5, 0, nullptr, nullptr, nullptr));
    CRGBImage empty;
    EXPECT_FALSE(out.TrimFrom(empty, 0, 0, 1, 1, 1, 1, nullptr, nullptr, nullptr));
}

TEST(CRGBImageTest, RecvFromRGBImageCopiesOrPicksNearestPixels) {
    CRGBImage source(40, 30);
    fillPattern(source);

    // Halving: stepX = stepY = 1, so destination (c, r) takes source (2c + left + 1,
    // 2r + top + 1), limited to the source's last column and row.
    CRGBImage half(25, 20);
    half.Fill({9, 9, 9});
    half.RecvFromRGBImage(&source, CRect{4, 2, 44, 32}, CRect{1, 1, 21, 16});
    EXPECT_TRUE(same(pixelAt(half, 1, 1), pattern(5, 3)));
    EXPECT_TRUE(same(pixelAt(half, 3, 2), pattern(9, 5)));
    EXPECT_TRUE(same(pixelAt(half, 20, 15), pattern(39, 29)));
    EXPECT_TRUE(same(pixelAt(half, 21, 1), RGBColor{9, 9, 9}));
    EXPECT_TRUE(same(pixelAt(half, 0, 0), RGBColor{9, 9, 9}));

    // Equal sizes: row copies, clipped to both images.
    struct Case {
        CRect src, dst;
        int probeX, probeY;
        RGBColor expect;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, 5, 5, pattern(0, 0)},
        {{0, 0, 10, 10}, {5, 5, 15, 15}, 14, 14, pattern(9, 9)},
        {{35, 25, 45, 35}, {0, 0, 10, 10}, 4, 4, pattern(39, 29)}, // source clipped at its edge
        {{35, 25, 45, 35}, {0, 0, 10, 10}, 5, 5, RGBColor{9, 9, 9}},
        {{0, 0, 10, 10}, {-5, -5, 5, 5}, 0, 0, pattern(5, 5)}, // destination clipped
        {{0, 0, 10, 10}, {12, 12, 22, 22}, 14, 14, pattern(2, 2)},
    };
    for (const Case& c : cases) {
        CRGBImage dest(15, 15);
        dest.Fill({9, 9, 9});
        dest.RecvFromRGBImage(&source, c.src, c.dst);
        EXPECT_TRUE(same(pixelAt(dest, c.probeX, c.probeY), c.expect))
            << c.dst.left << "," << c.dst.top << " probe " << c.probeX << "," << c.probeY;
    }
    source.RecvFromRGBImage(&source, CRect{0, 0, 5, 5}, CRect{1, 1, 6, 6}); // itself: nothing
    EXPECT_TRUE(same(pixelAt(source, 1, 1), pattern(1, 1)));
}

TEST(CRGBImageTest, StretchIsBilinearOnRamps) {
    CRGBImage source(2, 2);
    {
        CAccessRGBImage c(&source);
        c.WritePixel({0, 0, 0});
        c.WritePixel({1000, 0, 0});
        c.WritePixel({0, 1000, 0});
        c.WritePixel({1000, 1000, 0});
    }
    CRGBImage dest(4, 4);
    dest.RecvStretchImageFromRGBImage(&source);
    // fx = c / 2: columns 0, 0.5, 1 (then limited to the last column).
    EXPECT_EQ(pixelAt(dest, 0, 0).red, 0);
    EXPECT_EQ(pixelAt(dest, 1, 0).red, 500);
    EXPECT_EQ(pixelAt(dest, 2, 0).red, 1000);
    EXPECT_EQ(pixelAt(dest, 3, 3).red, 1000);
    EXPECT_EQ(pixelAt(dest, 1, 1).green, 500);

    CRGBImage same2(2, 2);
    same2.RecvStretchImageFromRGBImage(&source);
    EXPECT_EQ(pixelAt(same2, 1, 1).red, 1000);
    CRGBImage empty;
    dest.RecvStretchImageFromRGBImage(&empty); // nothing to read: unchanged
    EXPECT_EQ(pixelAt(dest, 1, 0).red, 500);
}

} // namespace

namespace {

// The resampling rules computed the plain way, pixel by pixel and tap by tap, as a reference
// for the row-cached, precomputed-weight resampler. An axis maps output index k and a source
// value reader to the resampled value.
struct ReferenceAxis {
    // The trimming rule: bilinear when enlarging, an odd box with two fractional edges when
    // reducing, indices limited to the whole image.
    static ReferenceAxis trim(int imageSize, int origin, int crop, int out) {
        return {0, imageSize, origin, crop, out, 1};
    }
    // The fit from an image decoded at 1/scale of fullSize: the reducing box of the full-size
    // image spread over the reduced pixels it covers, each in proportion.
    static ReferenceAxis reduced(int fullSize, int scale, int reducedSize, int out) {
        return {1, reducedSize, 0, fullSize, out, scale};
    }

    int kind, imageSize, origin, crop, out, scale;

    template <typename V> double operator()(int k, V v) const {
        const auto at = [&](int64_t i) { return v(std::clamp<int64_t>(i, 0, imageSize - 1)); };
        if (kind == 1) {
            const double ratio = double(crop) / double(out);
            const double centre = std::floor(double(k) / (double(out) / double(crop))) + 0.5;
            const double a = (centre - ratio / 2.0) / scale;
            const double b = (centre + ratio / 2.0) / scale;
            double sum = 0.0;
            for (int64_t j = static_cast<int64_t>(std::floor(a));
                 j <= static_cast<int64_t>(std::ceil(b)) - 1; ++j) {
                sum += (std::min(b, double(j + 1)) - std::max(a, double(j))) * at(j);
            }
            return sum / (b - a);
        }
        const double s = double(out) / double(crop);
        const double p = k / s + origin;
        const int64_t c = static_cast<int64_t>(std::floor(p));
        if (s >= 1.0) {
            const int64_t p0 = std::clamp<int64_t>(c, 0, imageSize - 1);
            const int64_t p1 = std::min<int64_t>(p0 + 1, imageSize - 1);
            return v(p0) + (v(p1) - v(p0)) * (p - std::floor(p));
        }
        const double r = 1.0 / s;
        const int64_t n = ((static_cast<int64_t>(std::floor(r)) - 1) / 2) * 2 + 1;
        const double e = (r - double(n)) / 2.0;
        double sum = 0.0;
        for (int64_t i = c - n / 2; i <= c + n / 2; ++i) {
            sum += at(i);
        }
        sum += e * at(c - n / 2 - 1) + e * at(c + n / 2 + 1);
        return sum / r;
    }
};

uint16_t limit16(double v) {
    return v >= 65535.0 ? 65535 : v <= 0.0 ? 0 : static_cast<uint16_t>(v);
}

// The largest difference, in 16-bit levels, between out and the reference resample of source.
int worstAgainstReference(CRGBImage& source, CRGBImage& out, const ReferenceAxis& across,
                          const ReferenceAxis& down) {
    CAccessRGBImage src(&source);
    const RGBColor* first = src.SetCurrentPos(0, 0);
    const int width = static_cast<int>(source.GetWidth());
    int worst = 0;
    for (int i = 0; i < static_cast<int>(out.GetHeight()); ++i) {
        for (int k = 0; k < static_cast<int>(out.GetWidth()); ++k) {
            const RGBColor got = pixelAt(out, k, i);
            const uint16_t RGBColor::*channels[] = {&RGBColor::red, &RGBColor::green,
                                                    &RGBColor::blue};
            for (auto channel : channels) {
                const double value = down(i, [&](int64_t sy) {
                    return across(k, [&](int64_t sx) {
                        return double(first[sy * width + sx].*channel);
                    });
                });
                worst = std::max(worst, std::abs(int(got.*channel) - int(limit16(value))));
            }
        }
    }
    return worst;
}

void fillNoise(CRGBImage& image, uint32_t seed) {
    CAccessRGBImage cursor(&image);
    uint32_t noise = seed;
    for (uint64_t i = 0; i < image.GetSize(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        cursor.WritePixel({static_cast<uint16_t>(noise >> 16), static_cast<uint16_t>(noise),
                           static_cast<uint16_t>(noise >> 8)});
    }
}

} // namespace

// The three resampling paths against the plain per-pixel rules on noise, which makes any
// misplaced tap or weight show: enlarging, reducing by odd, even and fractional ratios, crops
// against the image's edges and outputs or sources one pixel wide.
TEST(CRGBImageTest, ResamplersMatchThePlainRuleWithinOneLevel) {
    struct Case {
        const char* name;
        int width, height, x, y, w, h, outW, outH;
    };
    const Case trims[] = {
        {"enlarge 3x", 11, 9, 0, 0, 11, 9, 33, 27},
        {"enlarge by 1.37 across, reduce by 2.6 down", 40, 52, 2, 0, 30, 52, 41, 20},
        {"halve", 64, 48, 0, 0, 64, 48, 32, 24},
        {"reduce by exactly 3 and 5", 60, 60, 0, 0, 60, 60, 20, 12},
        {"reduce by 3.7 from a crop at the far edges", 50, 50, 13, 24, 37, 26, 10, 10},
        {"one output pixel", 31, 17, 0, 0, 31, 17, 1, 1},
        {"a one-pixel-wide source", 1, 40, 0, 0, 1, 40, 3, 7},
        {"a one-row crop to one row", 45, 20, 5, 19, 40, 1, 9, 1},
        {"odd ratio 1.875 past a band of rows", 30, 600, 0, 0, 30, 600, 16, 320},
    };
    qv::test::TempDir dir;
    for (const Case& c : trims) {
        CRGBImage image(static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height));
        fillNoise(image, static_cast<uint32_t>(c.width * 131 + c.height));
        const ReferenceAxis across = ReferenceAxis::trim(c.width, c.x, c.w, c.outW);
        const ReferenceAxis down = ReferenceAxis::trim(c.height, c.y, c.h, c.outH);

        CRGBImage fitted;
        ASSERT_TRUE(fitted.TrimFrom(image, c.x, c.y, c.w, c.h, c.outW, c.outH, nullptr, nullptr,
                                    nullptr))
            << c.name;
        EXPECT_LE(worstAgainstReference(image, fitted, across, down), 1) << c.name;

        CFile file;
        ASSERT_TRUE(file.Open(dir.file("trim.raw"), kReadWriteNew));
        ASSERT_TRUE(image.SaveTrimming(file, c.x, c.y, c.w, c.h, c.outW, c.outH, nullptr,
                                       nullptr, nullptr));
        CRGBImage saved;
        ASSERT_TRUE(saved.Load(file)) << c.name;
        EXPECT_LE(worstAgainstReference(image, saved, across, down), 1) << c.name;
    }

    struct Reduced {
        const char* name;
        int fullWidth, fullHeight, scale, outW, outH;
    };
    const Reduced fits[] = {
        {"6000 x 4000 at 1/2 into 1600 x 1067, cut down", 600, 400, 2, 160, 107},
        {"ratios that leave fractional covers at 1/4", 997, 613, 4, 211, 77},
        {"1/8 to nearly its own size", 803, 411, 8, 67, 34},
        {"one output pixel", 96, 64, 8, 1, 1},
        {"full size to itself", 40, 30, 1, 40, 30},
    };
    for (const Reduced& c : fits) {
        const int reducedW = (c.fullWidth + c.scale - 1) / c.scale;
        const int reducedH = (c.fullHeight + c.scale - 1) / c.scale;
        CRGBImage image(static_cast<uint32_t>(reducedW), static_cast<uint32_t>(reducedH));
        fillNoise(image, static_cast<uint32_t>(c.fullWidth));
        CRGBImage fitted;
        ASSERT_TRUE(fitted.FitFromReduced(image, c.fullWidth, c.fullHeight, c.scale, c.outW,
                                          c.outH, nullptr, nullptr, nullptr))
            << c.name;
        EXPECT_LE(worstAgainstReference(
                      image, fitted, ReferenceAxis::reduced(c.fullWidth, c.scale, reducedW, c.outW),
                      ReferenceAxis::reduced(c.fullHeight, c.scale, reducedH, c.outH)),
                  1)
            << c.name;
    }
}
