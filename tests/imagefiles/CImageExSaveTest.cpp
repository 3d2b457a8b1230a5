/*
 * Tests CImageEx::SaveEx and CImageEx::ExtractProfile. Saves start from a bitmap filled with the
 * reference pattern, or from a loaded JPEG. The reference readers then decode the written files to
 * check size, pixels, resolution, JPEG quality and the embedded profile. The remaining tests check
 * that a failed save returns 0 and leaves the folder as it was, and which files ExtractProfile
 * gets a profile from, with its output vector left untouched when it does not.
 */
#include "imagefiles/CImageEx.h"

#include "imagefiles/CTiffFile.h"
#include "support/ReferenceImages.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace ref = qv::test::ref;

namespace {

// File type codes passed to SaveEx.
constexpr int kJpeg = 3;
constexpr int kTiff = 2;

// A bitmap of the reference pattern, 8 bits a sample.
void fillPattern(CImageEx& image, int w, int h) {
    // Each 8-bit sample goes into the high byte of the 16-bit channel, and SetLine keeps only that
    // byte, so the bitmap holds the pattern exactly. The TIFF test relies on this when it compares
    // samples for equality.
    ASSERT_EQ(image.Create(w, h, 24), 1);
    std::vector<RGBColor> row(w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            row[x].red = static_cast<uint16_t>(ref::patternSample8(x, y, 0) << 8);
            row[x].green = static_cast<uint16_t>(ref::patternSample8(x, y, 1) << 8);
            row[x].blue = static_cast<uint16_t>(ref::patternSample8(x, y, 2) << 8);
        }
        image.SetLine(y, row.data(), 0, w);
    }
}

std::vector<std::string> folderEntries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CImageExSaveTest, JpegCarriesQualityDensityAndProfile) {
    // libjpeg scales its standard luminance table (largest entry 121) by the quality.
    auto largestLumaEntry = [](int quality) {
        // Below quality 50 the scale is 5000 / quality, otherwise 200 − 2 × quality, taken as a
        // percentage with rounding and clamped to 1..255. Examples: quality 50 gives 121, quality
        // 75 gives (121 × 50 + 50) / 100 = 61, and quality 100 gives 0, which is clamped to 1.
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        return std::clamp((121 * scale + 50) / 100, 1, 255);
    };
    // SaveEx quality indices 0 to 4 are expected to map to these libjpeg qualities.
    const int libjpegQuality[] = {50, 62, 75, 87, 100};
    const int w = 40;
    const int h = 30;
    qv::test::TempDir dir;
    const std::vector<uint8_t> icc = ref::fakeIccProfile(3144);
    for (int q = 0; q <= 4; ++q) {
        SCOPED_TRACE(q);
        CImageEx image;
        fillPattern(image, w, h);
        const std::string path = dir.file("out.jpg");
        // A vertical resolution of 240.9 checks that the JFIF density is cut down to a whole 240.
        ASSERT_EQ(image.SaveEx(path.c_str(), 300.0f, 240.9f, kJpeg, q, icc), 1);
        const std::vector<uint8_t> bytes = qv::test::readBytes(path);
        ASSERT_GT(bytes.size(), 18u);
        // In a file that opens with the JFIF APP0 segment, bytes 12 to 17 are the minor version 2,
        // the density unit 1 (dots per inch), X density 0x012C = 300 and Y density 0x00F0 = 240.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 18),
                  (std::vector<uint8_t>{0x02, 0x01, 0x01, 0x2C, 0x00, 0xF0}));
        ref::JpegContent got;
        ASSERT_TRUE(ref::decodeJpeg(bytes, got));
        EXPECT_EQ(got.width, uint32_t(w));
        EXPECT_EQ(got.height, uint32_t(h));
        EXPECT_EQ(got.densityUnit, 1);
        EXPECT_EQ(got.xDensity, 300);
        EXPECT_EQ(got.yDensity, 240);
        EXPECT_EQ(got.icc, icc);
        ASSERT_EQ(got.lumaQuant.size(), 64u);
        EXPECT_EQ(*std::max_element(got.lumaQuant.begin(), got.lumaQuant.end()),
                  largestLumaEntry(libjpegQuality[q]));
        // Only at the highest quality is the decoded picture compared with the pattern: the mean
        // absolute error per sample must stay below 3 out of 255.
        if (q == 4) {
            long diff = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        diff += std::abs(int(got.pixels[(y * w + x) * 3 + c]) -
                                         int(ref::patternSample8(x, y, c)));
                    }
                }
            }
            EXPECT_LT(double(diff) / (w * h * 3), 3.0);
        }
    }
}

TEST(CImageExSaveTest, TiffCarriesPixelsResolutionAndProfile) {
    const int w = 33;
    const int h = 17;
    qv::test::TempDir dir;
    const std::vector<uint8_t> icc = ref::fakeIccProfile(560);
    CImageEx image;
    fillPattern(image, w, h);
    const std::string path = dir.file("out.tif");
    ASSERT_EQ(image.SaveEx(path.c_str(), 300.0f, 240.0f, kTiff, 0, icc), 1);
    // messages() is read after readTiff. Its first entry is only streamed when the check fails, so
    // front() is never called on an empty list.
    ref::LibtiffMessages messages;
    ref::TiffContent got;
    ASSERT_TRUE(ref::readTiff(path, got));
    EXPECT_TRUE(ref::LibtiffMessages::messages().empty())
        << ref::LibtiffMessages::messages().front();
    EXPECT_EQ(got.width, uint32_t(w));
    EXPECT_EQ(got.bits, 8);
    EXPECT_EQ(got.samples, 3);
    EXPECT_EQ(got.xRes, 300.0f);
    EXPECT_EQ(got.yRes, 240.0f);
    EXPECT_EQ(got.resUnit, RESUNIT_INCH);
    EXPECT_EQ(got.icc, icc);
    // One byte per sample and no padding: 33 × 17 × 3 bytes.
    ASSERT_EQ(got.samplesData.size(), size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(got.samplesData[(y * w + x) * 3 + c], ref::patternSample8(x, y, c))
                    << x << "," << y;
            }
        }
    }
    // The profile stays with the bitmap: a second save without one still embeds it.
    ASSERT_EQ(image.SaveEx(path.c_str(), 72.0f, 72.0f, kTiff, 0, {}), 1);
    ASSERT_TRUE(ref::readTiff(path, got));
    EXPECT_EQ(got.icc, icc);
    EXPECT_EQ(got.xRes, 72.0f);
}

TEST(CImageExSaveTest, ResavingALoadedFileKeepsItsProfileAndTakesTheNewResolution) {
    qv::test::TempDir dir;
    qv::test::JpegLayout layout;
    layout.icc = ref::fakeIccProfile(700);
    layout.densityUnit = 1;
    layout.densityX = layout.densityY = 96;
    const std::string in = dir.file("in.jpg");
    ASSERT_TRUE(qv::test::writeBytes(in, qv::test::writeJpeg(layout)));
    CImageEx image;
    // Load returns 0 on success. The loaded image is saved as JPEG and then as TIFF with an empty
    // profile argument; the source file's profile must still be embedded in both, and GetFileInfo
    // must report the new 200 dpi, not the 96 of the source.
    ASSERT_EQ(image.Load(in.c_str()), 0);
    for (int type : {kJpeg, kTiff}) {
        SCOPED_TRACE(type);
        const std::string out = dir.file(type == kTiff ? "out.tif" : "out.jpg");
        ASSERT_EQ(image.SaveEx(out.c_str(), 200.0f, 200.0f, type, 2, {}), 1);
        std::vector<unsigned char> profile;
        ASSERT_TRUE(CImageEx::ExtractProfile(out.c_str(), profile));
        EXPECT_EQ(profile, layout.icc);
        CImageEx probe;
        _tagImageExFileInfo info{};
        ASSERT_TRUE(probe.GetFileInfo(out.c_str(), info));
        EXPECT_EQ(info.hRes, 200.0f);
        EXPECT_EQ(info.vRes, 200.0f);
    }
}

TEST(CImageExSaveTest, FailedSaveReportsFailureAndLeavesNoTrace) {
    qv::test::TempDir dir;
    CImageEx image;
    fillPattern(image, 8, 8);
    // The target is a folder: the final rename fails after the data was written.
    const std::filesystem::path folder = dir.path() / "taken.jpg";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(folder / "inside");
    // The listing taken before the saves. A temporary file left behind by either type would make
    // the later listings differ.
    const std::vector<std::string> before = folderEntries(dir.path());
    for (int type : {kJpeg, kTiff}) {
        EXPECT_EQ(image.SaveEx(folder.c_str(), 300, 300, type, 3, {}), 0);
        EXPECT_EQ(folderEntries(dir.path()), before);
        EXPECT_TRUE(std::filesystem::exists(folder / "inside"));
    }
    // A target inside a folder that does not exist fails as well.
    EXPECT_EQ(image.SaveEx((dir.path() / "no" / "such.jpg").c_str(), 300, 300, kJpeg, 3, {}), 0);

    // Without a bitmap nothing is written and an existing file stays as it was.
    const std::string existing = dir.file("old.jpg");
    ASSERT_TRUE(qv::test::writeBytes(existing, {1, 2, 3}));
    CImageEx empty;
    EXPECT_EQ(empty.SaveEx(existing.c_str(), 300, 300, kJpeg, 3, {}), 0);
    EXPECT_EQ(qv::test::readBytes(existing), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(CImageExSaveTest, ExtractsEmbeddedProfiles) {
    qv::test::TempDir dir;
    const std::vector<uint8_t> icc = ref::fakeIccProfile(1500);
    qv::test::JpegLayout jpeg;
    jpeg.icc = icc;
    const std::string withJpeg = dir.file("p.JPG");
    ASSERT_TRUE(qv::test::writeBytes(withJpeg, qv::test::writeJpeg(jpeg)));

    // A 16-bit file, which the 8-bit bitmap cannot decode, still gives its profile.
    const std::string with16 = dir.file("p16.tiff");
    {
        WriteData d;
        d.width = 10;
        d.height = 4;
        d.samples = 3;
        d.bits = {TiffBit16, TiffBit16, TiffBit16};
        d.unit = 2;
        d.xRes = d.yRes = 300;
        d.icc = icc;
        CTiffFile t;
        ASSERT_TRUE(t.Open(with16.c_str(), OpenModeWrite));
        ASSERT_TRUE(t.SetHeaderNew(d));
        ASSERT_TRUE(t.Close());
    }
    ref::TiffLayout plain;
    const std::string without = dir.file("plain.tif");
    ASSERT_TRUE(ref::writeTiff(without, plain));
    const std::string png = dir.file("p.png");
    // p.png holds the same JPEG bytes as p.JPG under another name, and it is expected to give no
    // profile, so the name alone decides the outcome for these bytes.
    std::filesystem::copy_file(withJpeg, png);

    // Files that carry a profile but do not decode: no picture, so no profile.
    auto cutCopy = [&](const std::string& from, const char* name, size_t drop) {
        // Removes the last drop bytes from a copy of the file; drop must not exceed the file size.
        std::vector<uint8_t> bytes = qv::test::readBytes(from);
        bytes.resize(bytes.size() - drop);
        const std::string path = dir.file(name);
        EXPECT_TRUE(qv::test::writeBytes(path, bytes));
        return path;
    };
    qv::test::JpegLayout large = jpeg;
    large.width = large.height = 64;
    const std::string largeJpeg = dir.file("large.jpg");
    ASSERT_TRUE(qv::test::writeBytes(largeJpeg, qv::test::writeJpeg(large)));
    qv::test::TiffLayout lzw;
    lzw.icc = icc;
    lzw.compression = COMPRESSION_LZW;
    const std::string lzwTiff = dir.file("lzw.tif");
    ASSERT_TRUE(qv::test::writeBytes(lzwTiff, qv::test::writeTiff(lzw)));
    std::vector<uint8_t> damaged = qv::test::readBytes(lzwTiff);
    // The LZW codes of the first strip follow the 8-byte header: garbage there cannot decode.
    std::fill(damaged.begin() + 8, damaged.begin() + 40, 0xFF);
    const std::string damagedTiff = dir.file("damaged.tif");
    ASSERT_TRUE(qv::test::writeBytes(damagedTiff, damaged));

    struct Case {
        std::string path;
        bool found;
    };
    // Only files that also decode are expected to give the profile. The JPEG cut by 400 bytes, the
    // 16-bit TIFF missing its last 7 bytes and the LZW TIFF with damaged codes all carry a profile
    // but are expected to return false.
    const Case cases[] = {
        {withJpeg, true},
        {with16, true},
        {largeJpeg, true},
        {lzwTiff, true},
        {cutCopy(largeJpeg, "cut.jpg", 400), false},
        {cutCopy(with16, "cut16.tif", 7), false},
        {damagedTiff, false},
        {without, false},
        {png, false},
        {dir.file("missing.jpg"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // out starts as {9, 9}, so a failed call can be seen to leave it unchanged, while a
        // successful one must replace it entirely with the profile.
        const std::vector<unsigned char> untouched = {9, 9};
        std::vector<unsigned char> out = untouched;
        EXPECT_EQ(CImageEx::ExtractProfile(c.path.c_str(), out), c.found);
        EXPECT_EQ(out, c.found ? icc : untouched);
    }
}

} // namespace
