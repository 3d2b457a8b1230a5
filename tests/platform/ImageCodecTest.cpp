/*
 * Checks that the image codec layer carries 8-bit RGB pixels, resolution and ICC profile through
 * JPEG and TIFF, and that it refuses other sample layouts as well as truncated, oversized or
 * garbage input, always leaving the bitmap empty on failure. Test inputs come from the support
 * writers (writeJpeg, writeTiff, jpegSegment) and are often patched byte by byte. Several tests
 * check that the probe (from memory and from a file), the full decoder and the reduced or scaled
 * decoders agree on width, resolution, profile and orientation. In sanitizer builds, allocation
 * hooks count what a call allocates, so a header of many segments can be shown to cost no
 * allocation per segment.
 */
#include "platform/codec/ImageCodec.h"
#include "platform/codec/JpegCodec.h"
#include "platform/codec/TiffCodec.h"

#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <tiffio.h>

// The sanitizers' allocation hooks let a test count what a call allocates (GCC ships no header
// for them).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));
// Lets ApplicationSegmentsCostNoAllocationEach run; without a sanitizer that test skips itself.
#define QV_TEST_COUNTS_ALLOCATIONS 1
#endif

namespace {

using qv::Bitmap;
using qv::ColourModel;
using qv::ImageFormat;
using qv::ImageInfo;
using qv::test::concat;
using qv::test::JpegLayout;
using qv::test::jpegSegment;
using qv::test::makeExifOrientation;
using qv::test::TiffLayout;

// Largest difference of any sample from the ramp pattern.
int maxRampError(const Bitmap& b) {
    // Each row is read as packed RGB, three bytes per pixel, so this holds only for bitmaps
    // decoded as 8-bit RGB; uint8_t samples promote to int before subtracting, so std::abs sees
    // signed differences.
    int worst = 0;
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const int want = qv::test::rampSample(x, y, c, b.width(), b.height());
                worst = std::max(worst, std::abs(b.row(y)[x * 3 + c] - want));
            }
        }
    }
    return worst;
}

// A deterministic byte pattern i * 31 + 7, truncated to 8 bits (i = 8 gives 255, i = 9 gives 286 -
// 256 = 30). It is not a valid ICC profile; the tests only compare bytes.
std::vector<uint8_t> fakeProfile(size_t n) {
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    return p;
}

TEST(ImageCodecTest, JpegRoundTripKeepsPixelsResolutionAndProfile) {
    Bitmap src = qv::test::makeRampBitmap(37, 23);
    src.resolutionX = 300.0;
    src.resolutionY = 150.0;
    // Larger than one APP2 chunk, so the profile is split and joined again.
    src.iccProfile = fakeProfile(70000);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(qv::encodeJpeg(src, 1.0, jpeg));

    // Writers patch the JFIF header in place, so it must come first.
    ASSERT_GT(jpeg.size(), 18u);
    // JFIF APP0 layout after SOI (FF D8): marker at 2, length at 4 and 5, "JFIF\0" at 6 to 10,
    // version at 11 and 12, units at 13, then big-endian X and Y densities at 14 to 17.
    EXPECT_EQ(jpeg[2], 0xFF);
    EXPECT_EQ(jpeg[3], 0xE0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&jpeg[6]), 5), std::string("JFIF\0", 5));
    EXPECT_EQ(jpeg[13], 1); // dots per inch
    EXPECT_EQ(jpeg[14] << 8 | jpeg[15], 300);
    EXPECT_EQ(jpeg[16] << 8 | jpeg[17], 150);

    Bitmap back;
    std::string error;
    ASSERT_TRUE(qv::decodeJpeg(jpeg.data(), jpeg.size(), back, &error)) << error;
    EXPECT_EQ(back.width(), 37);
    EXPECT_EQ(back.height(), 23);
    // JPEG is lossy, so the ramp may drift by up to 3 levels per sample.
    EXPECT_LE(maxRampError(back), 3);
    EXPECT_DOUBLE_EQ(back.resolutionX, 300.0);
    EXPECT_DOUBLE_EQ(back.resolutionY, 150.0);
    EXPECT_EQ(back.iccProfile, src.iccProfile);

    // Without a resolution the JFIF density is the unitless 1:1, which reads back as none.
    src.resolutionX = src.resolutionY = 0.0;
    src.iccProfile.clear();
    ASSERT_TRUE(qv::encodeJpeg(src, 0.5, jpeg));
    ASSERT_TRUE(qv::decodeJpeg(jpeg.data(), jpeg.size(), back));
    EXPECT_EQ(back.resolutionX, 0.0);
    EXPECT_TRUE(back.iccProfile.empty());
}

// Reduced decoding gives libjpeg's rounded-up sides, the same ramp, resolution and profile, and
// refuses what a full decode refuses.
TEST(ImageCodecTest, ReducedJpegDecodeScalesTheSidesAndKeepsTheRest) {
    Bitmap src = qv::test::makeRampBitmap(101, 67);
    src.resolutionX = src.resolutionY = 240.0;
    src.iccProfile = fakeProfile(300);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(qv::encodeJpeg(src, 1.0, jpeg));
    const struct {
        int denom;
        int width;
        int height;
    } cases[] = {{1, 101, 67}, {2, 51, 34}, {4, 26, 17}, {8, 13, 9}};
    for (const auto& c : cases) {
        EXPECT_EQ(qv::reducedJpegSide(101, c.denom), c.width);
        Bitmap back;
        std::string error;
        ASSERT_TRUE(qv::decodeJpegReduced(jpeg.data(), jpeg.size(), c.denom, back, &error))
            << c.denom << " " << error;
        EXPECT_EQ(back.width(), c.width) << c.denom;
        EXPECT_EQ(back.height(), c.height) << c.denom;
        // The allowance grows with denom because each output pixel stands for a block of denom
        // source pixels. For denom 8: 3 + 2040 / 101 = 3 + 20 = 23 in integer division.
        EXPECT_LE(maxRampError(back), 3 + 255 * c.denom / 101) << c.denom;
        EXPECT_DOUBLE_EQ(back.resolutionX, 240.0);
        EXPECT_EQ(back.iccProfile, src.iccProfile);
    }
    Bitmap b;
    // 3 is not among the accepted denominators (1, 2, 4, 8), so decoding fails and reducedJpegSide
    // returns 0.
    EXPECT_FALSE(qv::decodeJpegReduced(jpeg.data(), jpeg.size(), 3, b));
    EXPECT_EQ(qv::reducedJpegSide(101, 3), 0);
    // Half the stream fails to decode, and b must remain empty after a failed reduced decode.
    EXPECT_FALSE(qv::decodeJpegReduced(jpeg.data(), jpeg.size() / 2, 2, b));
    EXPECT_TRUE(b.empty());
    JpegLayout grey;
    grey.components = 1;
    const std::vector<uint8_t> greyJpeg = qv::test::writeJpeg(grey);
    // A one-component JPEG is refused by the reduced path, as the full decode refuses it in
    // RefusesWhatIsNotEightBitRgb.
    EXPECT_FALSE(qv::decodeJpegReduced(greyJpeg.data(), greyJpeg.size(), 2, b));
}

TEST(ImageCodecTest, JpegResolutionComesFromJfifElseExif) {
    struct Case {
        const char* name;
        JpegLayout layout;
        double x, y;
    };
    auto jfif = [](uint8_t unit, uint16_t x, uint16_t y) {
        JpegLayout s;
        s.densityUnit = unit;
        s.densityX = x;
        s.densityY = y;
        return s;
    };
    auto exif = [](bool withJfif, uint32_t x, uint32_t y, uint16_t unit) {
        JpegLayout s;
        s.jfif = withJfif;
        s.exif = qv::test::makeExifResolution(x, y, unit);
        return s;
    };
    // Centimetre densities become inches times 2.54: 100 per cm gives 254 dpi, and 50 gives 127.
    // JFIF unit 0 is only an aspect ratio and gives no resolution. EXIF unit 2 is inches and 3 is
    // centimetres, and EXIF is used whenever the JFIF header lacks a physical unit.
    const Case cases[] = {
        {"jfif inch", jfif(1, 300, 200), 300, 200},
        {"jfif cm", jfif(2, 100, 100), 254, 254},
        {"jfif aspect only", jfif(0, 1, 1), 0, 0},
        {"exif without jfif", exif(false, 240, 240, 2), 240, 240},
        {"exif cm", exif(false, 100, 50, 3), 254, 127},
        {"exif behind unitless jfif", exif(true, 72, 72, 2), 72, 72},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = qv::test::writeJpeg(c.layout);
        Bitmap b;
        ImageInfo info;
        ASSERT_TRUE(qv::decodeJpeg(file.data(), file.size(), b)) << c.name;
        ASSERT_TRUE(qv::probeImage(file.data(), file.size(), info)) << c.name;
        EXPECT_NEAR(b.resolutionX, c.x, 1e-9) << c.name;
        EXPECT_NEAR(b.resolutionY, c.y, 1e-9) << c.name;
        // The probe is checked on X only; Y is checked on the decoded bitmap.
        EXPECT_NEAR(info.resolutionX, c.x, 1e-9) << c.name;
    }
}

TEST(ImageCodecTest, TiffRoundTripIsExact) {
    Bitmap src = qv::test::makeRampBitmap(300, 250); // several strips
    src.resolutionX = 240.0;
    src.resolutionY = 240.0;
    src.iccProfile = fakeProfile(3000);
    std::vector<uint8_t> tiff;
    ASSERT_TRUE(qv::encodeTiff(src, tiff));
    // "MM" is TIFF's big-endian byte-order mark, so the encoder writes big-endian files.
    EXPECT_EQ(tiff[0], 'M');
    EXPECT_EQ(tiff[1], 'M');

    Bitmap back;
    ASSERT_TRUE(qv::decodeTiff(tiff.data(), tiff.size(), back));
    ASSERT_EQ(back.byteCount(), src.byteCount());
    // TIFF storage here is lossless, so every byte must match, not just fall within a tolerance.
    EXPECT_EQ(0, std::memcmp(back.data(), src.data(), src.byteCount()));
    EXPECT_DOUBLE_EQ(back.resolutionX, 240.0);
    EXPECT_EQ(back.iccProfile, src.iccProfile);

    // No resolution on the bitmap: no resolution entries in the file.
    src.resolutionX = src.resolutionY = 0.0;
    ASSERT_TRUE(qv::encodeTiff(src, tiff));
    ImageInfo info;
    ASSERT_TRUE(qv::probeImage(tiff.data(), tiff.size(), info));
    EXPECT_EQ(info.resolutionX, 0.0);
    EXPECT_TRUE(info.hasIccProfile);
    // TIFF compression 1 means uncompressed; the profile is still written when the resolution is
    // dropped.
    EXPECT_EQ(info.compression, 1);
}

TEST(ImageCodecTest, DecodesEveryTiffLayoutOfEightBitRgb) {
    struct Case {
        const char* name;
        TiffLayout layout;
        int tolerance;
    };
    // Takes any callable that edits a default layout. The sides 45 and 38 are multiples of neither
    // 8 nor 16.
    auto make = [](auto change) {
        TiffLayout s;
        s.width = 45;
        s.height = 38;
        change(s);
        return s;
    };
    // Every lossless layout must reproduce the ramp exactly. Only JPEG-in-TIFF with YCbCr gets a
    // tolerance, because of its subsampled chroma.
    const Case cases[] = {
        {"chunky strips", make([](TiffLayout&) {}), 0},
        {"big-endian", make([](TiffLayout& s) { s.bigEndian = true; }), 0},
        {"one strip", make([](TiffLayout& s) { s.rowsPerStrip = 1000; }), 0},
        {"planar strips", make([](TiffLayout& s) { s.planar = true; }), 0},
        {"chunky tiles", make([](TiffLayout& s) { s.tiled = true; }), 0},
        {"planar tiles", make([](TiffLayout& s) { s.tiled = s.planar = true; }), 0},
        {"lzw", make([](TiffLayout& s) { s.compression = COMPRESSION_LZW; }), 0},
        {"deflate tiles", make([](TiffLayout& s) {
             s.compression = COMPRESSION_ADOBE_DEFLATE;
             s.tiled = true;
         }),
         0},
        {"jpeg ycbcr", make([](TiffLayout& s) {
             s.compression = COMPRESSION_JPEG;
             s.photometric = PHOTOMETRIC_YCBCR;
             s.rowsPerStrip = 16;
         }),
         8}, // chroma subsampled 2 x 2
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = qv::test::writeTiff(c.layout);
        ASSERT_FALSE(file.empty()) << c.name;
        Bitmap b;
        std::string error;
        ASSERT_TRUE(qv::decodeImage(file.data(), file.size(), b, &error))
            << c.name << ": " << error;
        EXPECT_EQ(b.width(), 45) << c.name;
        EXPECT_EQ(b.height(), 38) << c.name;
        EXPECT_LE(maxRampError(b), c.tolerance) << c.name;
    }
}

TEST(ImageCodecTest, RefusesWhatIsNotEightBitRgb) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        ColourModel model;
        int samples;
        bool alpha;
    };
    auto tiff = [](auto change) {
        TiffLayout s;
        change(s);
        return qv::test::writeTiff(s);
    };
    auto jpeg = [](int components) {
        JpegLayout s;
        s.components = components;
        return qv::test::writeJpeg(s);
    };
    const Case cases[] = {
        {"greyscale jpeg", jpeg(1), ColourModel::Grey, 1, false},
        {"cmyk jpeg", jpeg(4), ColourModel::Cmyk, 4, false},
        {"16-bit tiff", tiff([](TiffLayout& s) { s.bitsPerSample = 16; }), ColourModel::Rgb, 3,
         false},
        {"rgba tiff", tiff([](TiffLayout& s) {
             s.samples = 4;
             s.extraSamples = 1;
         }),
         ColourModel::Rgb, 4, true},
        {"grey tiff", tiff([](TiffLayout& s) {
             s.samples = 1;
             s.photometric = PHOTOMETRIC_MINISBLACK;
         }),
         ColourModel::Grey, 1, false},
    };
    // Each case must fail to decode with an error message and an empty bitmap, yet still probe
    // successfully and report its colour model, sample count and alpha, so callers can explain why
    // a file was refused.
    for (const Case& c : cases) {
        ASSERT_FALSE(c.file.empty()) << c.name;
        Bitmap b;
        std::string error;
        EXPECT_FALSE(qv::decodeImage(c.file.data(), c.file.size(), b, &error)) << c.name;
        EXPECT_TRUE(b.empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        ImageInfo info;
        ASSERT_TRUE(qv::probeImage(c.file.data(), c.file.size(), info)) << c.name;
        EXPECT_EQ(info.colourModel, c.model) << c.name;
        EXPECT_EQ(info.samplesPerPixel, c.samples) << c.name;
        EXPECT_EQ(info.hasAlpha, c.alpha) << c.name;
    }
}

// Every prefix of a file must fail cleanly (no crash, no exit, nothing left in the bitmap);
// the sanitizers watch for reads past the end.
TEST(ImageCodecTest, TruncatedFilesFail) {
    JpegLayout baseline;
    baseline.width = 40;
    baseline.height = 40;
    JpegLayout progressive = baseline;
    progressive.progressive = true;
    TiffLayout strips;
    strips.width = 40;
    strips.height = 40;
    TiffLayout lzw = strips;
    lzw.compression = COMPRESSION_LZW;
    const std::vector<uint8_t> files[] = {
        qv::test::writeJpeg(baseline),
        qv::test::writeJpeg(progressive),
        qv::test::writeTiff(strips),
        qv::test::writeTiff(lzw),
    };
    for (const auto& file : files) {
        Bitmap whole;
        ASSERT_TRUE(qv::decodeImage(file.data(), file.size(), whole));
        // A JPEG may lose its final EOI marker (2 bytes) and still hold every pixel.
        const size_t mustFailBelow = file[0] == 0xFF ? file.size() - 2 : file.size();
        // About 97 prefixes per file, starting with the empty one. A 9700-byte file, for example,
        // is tried at lengths 0, 100, 200 and so on.
        const size_t step = std::max<size_t>(1, file.size() / 97);
        for (size_t n = 0; n < mustFailBelow; n += step) {
            std::vector<uint8_t> part(file.begin(), file.begin() + n);
            Bitmap b;
            EXPECT_FALSE(qv::decodeImage(part.data(), part.size(), b)) << "length " << n;
            EXPECT_TRUE(b.empty());
        }
    }
}

TEST(ImageCodecTest, HugeHeadersAreRefusedBeforeAllocation) {
    // A baseline JPEG whose frame header claims 60000 x 60000 pixels.
    std::vector<uint8_t> jpeg = qv::test::writeJpeg(JpegLayout{});
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        // Baseline SOF0 layout: FF C0, two length bytes, one precision byte, then big-endian
        // height at i + 5 and width at i + 7.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xEA, jpeg[i + 6] = 0x60; // height
            jpeg[i + 7] = 0xEA, jpeg[i + 8] = 0x60; // width
            break;
        }
    }
    Bitmap b;
    std::string error;
    EXPECT_FALSE(qv::decodeJpeg(jpeg.data(), jpeg.size(), b, &error));
    // The refusal has to say why, and the message must contain "larger".
    EXPECT_NE(error.find("larger"), std::string::npos) << error;

    TiffLayout s;
    std::vector<uint8_t> tiff = qv::test::writeTiff(s);
    // ImageWidth is the first entry of the little-endian directory; make it 2^31.
    const uint32_t ifd = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | uint32_t(tiff[7]) << 24;
    ASSERT_EQ(tiff[ifd + 2] | tiff[ifd + 3] << 8, 256);
    // Only the low byte of the type is set, relying on the high byte already being zero. The value
    // field at ifd + 10 to 13 then reads, little-endian, as 0x80000000.
    tiff[ifd + 4] = 4; // type LONG
    tiff[ifd + 10] = 0, tiff[ifd + 11] = 0, tiff[ifd + 12] = 0, tiff[ifd + 13] = 0x80;
    EXPECT_FALSE(qv::decodeTiff(tiff.data(), tiff.size(), b, &error));
    EXPECT_TRUE(b.empty());
}

TEST(ImageCodecTest, GarbageAndEmptyInputFail) {
    // In order: nothing; a bare SOI; an APP0 whose length covers only itself, then the end; a
    // little-endian TIFF whose directory offset lies far past the end; a big-endian TIFF whose
    // directory at 8 has zero entries; and an unsupported signature.
    const std::vector<uint8_t> inputs[] = {
        {},
        {0xFF, 0xD8, 0xFF},
        {0xFF, 0xD8, 0xFF, 0xE0, 0, 2},
        {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F},
        {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0},
        {'P', 'N', 'G', 0},
    };
    for (const auto& in : inputs) {
        Bitmap b;
        ImageInfo info;
        EXPECT_FALSE(qv::decodeImage(in.data(), in.size(), b));
        EXPECT_FALSE(qv::probeImage(in.data(), in.size(), info));
    }
}

TEST(ImageCodecTest, ProbeFileMatchesProbeMemory) {
    qv::test::TempDir dir;
    TiffLayout t;
    t.compression = COMPRESSION_LZW;
    t.resolutionX = t.resolutionY = 100.0f;
    t.resolutionUnit = RESUNIT_CENTIMETER;
    JpegLayout j;
    j.width = 70;
    j.height = 51;
    j.icc = fakeProfile(500);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ImageFormat format;
    };
    const Case cases[] = {{"a.tif", qv::test::writeTiff(t), ImageFormat::Tiff},
                          {"b.jpg", qv::test::writeJpeg(j), ImageFormat::Jpeg}};
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(qv::test::writeBytes(path, c.bytes));
        ImageInfo fromFile, fromMemory;
        ASSERT_TRUE(qv::probeImageFile(path, fromFile)) << c.name;
        ASSERT_TRUE(qv::probeImage(c.bytes.data(), c.bytes.size(), fromMemory)) << c.name;
        EXPECT_EQ(fromFile.format, c.format);
        EXPECT_EQ(fromFile.width, fromMemory.width);
        EXPECT_EQ(fromFile.height, fromMemory.height);
        EXPECT_EQ(fromFile.compression, fromMemory.compression);
        EXPECT_EQ(fromFile.hasIccProfile, fromMemory.hasIccProfile);
        EXPECT_DOUBLE_EQ(fromFile.resolutionX, fromMemory.resolutionX);
    }
    ImageInfo info;
    ASSERT_TRUE(qv::probeImageFile(dir.file("a.tif"), info));
    // The layout stores 100 pixels per centimetre as a float, which reads back as about 254 dpi,
    // hence the 1e-4 tolerance.
    EXPECT_NEAR(info.resolutionX, 254.0, 1e-4);
    EXPECT_EQ(info.compression, COMPRESSION_LZW);
    ASSERT_TRUE(qv::probeImageFile(dir.file("b.jpg"), info));
    EXPECT_EQ(info.width, 70);
    EXPECT_TRUE(info.hasIccProfile);
    EXPECT_FALSE(qv::probeImageFile(dir.file("missing.jpg"), info));
}

using Bytes = std::vector<uint8_t>;

// Concatenates the given number of segments with empty payloads, used to pad a header with many
// segments.
Bytes repeatedSegment(uint8_t code, size_t times) {
    Bytes all;
    for (size_t k = 0; k < times; ++k) {
        const Bytes seg = jpegSegment(code, {});
        all.insert(all.end(), seg.begin(), seg.end());
    }
    return all;
}

// The APP1 and APP2 segments are read as they go by instead of being kept: the first EXIF
// resolution and the first orientation count, wherever they are, and however many segments there
// are around them; the probe, the decoder and the reduced decoder find the same.
TEST(ImageCodecTest, ApplicationSegmentsAreReadAsTheyPass) {
    const Bytes exif240 = qv::test::makeExifResolution(240, 240, 2);
    const Bytes exif300 = qv::test::makeExifResolution(300, 300, 2);
    Bytes damagedExif = exif300;
    // Keeps only the first 12 bytes, so this EXIF block is cut short.
    damagedExif.resize(12);
    Bytes longestExif = qv::test::makeExifResolution(180, 180, 2);
    // Padding to 0xFFFF - 2 bytes makes the segment's length word, which counts its own two bytes,
    // reach its largest value, 0xFFFF.
    longestExif.resize(0xFFFF - 2, 0);
    const std::string xmpName = "http://ns.adobe.com/xap/1.0/";
    const Bytes xmp(xmpName.begin(), xmpName.end() + 1);
    const std::string iccName = "ICC_PROFILE";
    Bytes icc(iccName.begin(), iccName.end() + 1);
    // After the identifier and its zero byte: sequence number 1, count 1, then the three profile
    // bytes {7, 7, 7} expected below.
    icc.insert(icc.end(), {1, 1, 7, 7, 7});
    const Bytes mpf = {'M', 'P', 'F', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char* name;
        Bytes afterSoi;
        double dpi;
        bool icc;
        int orientation;
    };
    // The first sound EXIF resolution wins, and so does the first orientation, even when the two
    // sit in different segments. A damaged EXIF, a bad length word, a short APP2 or an APP2 with
    // another name is passed over. Orientation 1 is expected when none is present.
    const Case cases[] = {
        {"nothing", {}, 0.0, false, 1},
        {"EXIF after an XMP segment", concat({jpegSegment(0xE1, xmp), jpegSegment(0xE1, exif240)}),
         240, false, 1},
        {"a damaged EXIF before a sound one",
         concat({jpegSegment(0xE1, damagedExif), jpegSegment(0xE1, exif300)}), 300, false, 1},
        {"the first of two sound EXIFs",
         concat({jpegSegment(0xE1, exif240), jpegSegment(0xE1, exif300)}), 240, false, 1},
        {"resolution and orientation in different segments",
         concat({jpegSegment(0xE1, makeExifOrientation(6)), jpegSegment(0xE1, exif300),
                 jpegSegment(0xE1, makeExifOrientation(3))}),
         300, false, 6},
        {"EXIF filling a whole segment", jpegSegment(0xE1, longestExif), 180, false, 1},
        {"a length word below two",
         concat({Bytes{0xFF, 0xE1, 0x00, 0x01}, jpegSegment(0xE1, exif300)}), 300, false, 1},
        {"an APP2 too short for a name, then the profile",
         concat({jpegSegment(0xE2, {'I', 'C', 'C'}), jpegSegment(0xE2, icc)}), 0.0, true, 1},
        {"an APP2 of another kind", jpegSegment(0xE2, mpf), 0.0, false, 1},
        {"empty segments around them",
         concat({repeatedSegment(0xE1, 20000), repeatedSegment(0xE2, 20000), jpegSegment(0xE2, icc),
                 jpegSegment(0xE1, exif300), repeatedSegment(0xE1, 20000),
                 jpegSegment(0xE1, makeExifOrientation(8))}),
         300, true, 8},
    };
    JpegLayout layout;
    // Without JFIF, no APP0 density can take precedence, and the inserted segments come directly
    // after SOI.
    layout.jfif = false;
    const Bytes plain = qv::test::writeJpeg(layout);
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = plain;
        // Offset 2 is just after the SOI marker.
        file.insert(file.begin() + 2, c.afterSoi.begin(), c.afterSoi.end());
        Bitmap decoded;
        ASSERT_TRUE(qv::decodeJpeg(file.data(), file.size(), decoded));
        EXPECT_DOUBLE_EQ(decoded.resolutionX, c.dpi);
        EXPECT_EQ(decoded.iccProfile, (c.icc ? Bytes{7, 7, 7} : Bytes{}));
        Bitmap reduced;
        int orientation = 0;
        ASSERT_TRUE(qv::decodeJpegScaled(file.data(), file.size(), 8, reduced, orientation));
        EXPECT_EQ(orientation, c.orientation);
        // The same path is rewritten for each case, so the file probe always sees the current
        // bytes.
        const std::string path = dir.file("probe.jpg");
        ASSERT_TRUE(qv::test::writeBytes(path, file));
        ImageInfo fromMemory, fromFile;
        ASSERT_TRUE(qv::probeImage(file.data(), file.size(), fromMemory));
        ASSERT_TRUE(qv::probeImageFile(path, fromFile));
        for (const ImageInfo& info : {fromMemory, fromFile}) {
            EXPECT_DOUBLE_EQ(info.resolutionX, c.dpi);
            EXPECT_DOUBLE_EQ(info.resolutionY, c.dpi);
            EXPECT_EQ(info.hasIccProfile, c.icc);
            EXPECT_EQ(info.width, layout.width);
        }
    }
}

#ifdef QV_TEST_COUNTS_ALLOCATIONS
// The hooks are process-wide, so they count only while this flag is set, and only inside
// allocationsOf.
std::atomic<bool> gCountAllocations{false};
std::atomic<size_t> gAllocations{0};

// Runs on whatever thread allocates, which is why the counter is atomic; relaxed ordering is
// enough for a plain tally.
void countAllocation(const volatile void*, size_t) {
    if (gCountAllocations.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}

// Releases are not counted, but the install call needs a free hook too.
void ignoreRelease(const volatile void*) {}

// The number of allocations f makes. The hooks stay for the whole process: they cannot be taken
// back, and a process holds only a few.
template <typename F>
size_t allocationsOf(F f) {
    // A function-local static installs the hooks once, on the first call; a nonzero result is
    // taken as success.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreRelease) != 0;
    EXPECT_TRUE(installed);
    // The counter is reset before counting is switched on and counting is switched off right after
    // f, so allocations by the test framework outside f are not counted.
    gAllocations = 0;
    gCountAllocations = true;
    f();
    gCountAllocations = false;
    return gAllocations.load();
}
#endif

// A header of many application segments costs no allocation per segment in the probe, the
// decoder or the reduced decoder (libjpeg would keep each segment it is told to save, and find
// the end of its list anew for every one).
TEST(ImageCodecTest, ApplicationSegmentsCostNoAllocationEach) {
#ifndef QV_TEST_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "allocations are counted only under a sanitizer";
#else
    // With 40000 empty segments the limit is kSegments / 20 = 1000 allocations, far fewer than one
    // per segment.
    constexpr size_t kSegments = 20000;
    const Bytes plain = qv::test::writeJpeg(JpegLayout{});
    const Bytes segments =
        concat({repeatedSegment(0xE1, kSegments), repeatedSegment(0xE2, kSegments),
                jpegSegment(0xE1, qv::test::makeExifResolution(300, 300, 2))});
    Bytes file = plain;
    file.insert(file.begin() + 2, segments.begin(), segments.end());
    ImageInfo info;
    Bitmap decoded, reduced;
    int orientation = 0;
    const size_t probe =
        allocationsOf([&] { EXPECT_TRUE(qv::probeImage(file.data(), file.size(), info)); });
    const size_t decode =
        allocationsOf([&] { EXPECT_TRUE(qv::decodeJpeg(file.data(), file.size(), decoded)); });
    const size_t scaled = allocationsOf([&] {
        EXPECT_TRUE(qv::decodeJpegScaled(file.data(), file.size(), 8, reduced, orientation));
    });
    // A few hundred at most for the library's pools and the picture, whatever the header holds.
    EXPECT_LT(probe, kSegments / 20);
    EXPECT_LT(decode, kSegments / 20);
    EXPECT_LT(scaled, kSegments / 20);
    // The EXIF block placed after all the empty segments must still be found.
    EXPECT_DOUBLE_EQ(info.resolutionX, 300.0);
#endif
}

// A header cut inside an application segment is refused by the probe as by the decoder.
TEST(ImageCodecTest, ProbeRefusesAHeaderCutInsideAnApplicationSegment) {
    const Bytes exif = qv::test::makeExifResolution(240, 240, 2);
    JpegLayout layout;
    layout.jfif = false;
    const Bytes plain = qv::test::writeJpeg(layout);
    for (uint8_t code : {uint8_t(0xE1), uint8_t(0xE2)}) {
        const Bytes seg = jpegSegment(code, exif);
        // Cuts run from 3, which leaves the marker and one length byte, in steps of 5 (3, 8, 13,
        // and so on). Every cut is below the segment's size, so each file ends inside the segment.
        for (size_t cut = 3; cut < seg.size(); cut += 5) {
            SCOPED_TRACE(testing::Message() << int(code) << " cut at " << cut);
            const Bytes file = concat({Bytes(plain.begin(), plain.begin() + 2),
                                       Bytes(seg.begin(), seg.begin() + static_cast<long>(cut))});
            ImageInfo info;
            EXPECT_FALSE(qv::probeImage(file.data(), file.size(), info));
        }
    }
}

// Error handling lives on each handle, so damaged and sound files decode side by side.
TEST(ImageCodecTest, DecodesConcurrently) {
    JpegLayout j;
    j.width = j.height = 64;
    const std::vector<uint8_t> good = qv::test::writeJpeg(j);
    const std::vector<uint8_t> bad(good.begin(), good.begin() + good.size() / 2);
    const std::vector<uint8_t> tiff = qv::test::writeTiff(TiffLayout{});
    const std::vector<uint8_t> badTiff(tiff.begin(), tiff.begin() + tiff.size() / 2);
    // Each thread writes only its own slot, and the slots are read only after join, so no
    // synchronisation is needed.
    int failures[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                Bitmap b;
                // Even threads decode JPEG and odd threads decode TIFF, so both decoders run at
                // once, each alternating a sound and a half-length file.
                const bool even = t % 2 == 0;
                const auto& ok = even ? good : tiff;
                const auto& broken = even ? bad : badTiff;
                // Counts a wrong outcome in both directions: the sound file failing, or the broken
                // one succeeding.
                failures[t] += !qv::decodeImage(ok.data(), ok.size(), b);
                failures[t] += qv::decodeImage(broken.data(), broken.size(), b);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (int f : failures) {
        EXPECT_EQ(f, 0);
    }
}

} // namespace
