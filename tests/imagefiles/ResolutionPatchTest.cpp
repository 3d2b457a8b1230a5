/*
 * Tests the resolution patching. For JPEG it rewrites the density in the JFIF header. For TIFF it
 * either overwrites the first directory's resolution in place or inserts it. Each TIFF case
 * patches a copy of a file, writes it to a temporary path, reads it back with libtiff, and
 * compares fields and pixel samples with the unpatched file. A hand-built directory-first file
 * checks that insertion still finds the strips, profile, texts and Exif directory. Refused files
 * must come back byte for byte unchanged.
 */
#include "imagefiles/ResolutionPatch.h"

#include "platform/codec/Bitmap.h"
#include "platform/codec/TiffCodec.h"
#include "support/ReferenceImages.h"
#include "support/TempDir.h"
#include "support/TestImages.h"
#include "support/TiffBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tiffio.h>

using qv::test::TiffBuilder;

namespace {

TEST(ResolutionPatchTest, QualityStepsGiveTheirCompressionFactors) {
    // Indexed by quality step 0 to 4, and each must match exactly as a double.
    const double factors[] = {0.50, 0.62, 0.75, 0.87, 1.00};
    for (int q = 0; q <= 4; ++q) {
        EXPECT_DOUBLE_EQ(qv::jpegCompressionFactor(q), factors[q]) << "quality " << q;
    }
}

TEST(ResolutionPatchTest, JpegDensityBytes) {
    struct Case {
        const char* name;
        float x;
        float y;
        uint8_t bytes12to17[6];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Bytes 12 to 17 are expected to be 2, then the unit 1 (per inch), then X and Y as big-endian
    // 16-bit values after truncation: 300 is 0x012C, and 72.9 becomes 72, which is 0x48.
    const Case cases[] = {
        {"300 dpi", 300.0f, 300.0f, {0x02, 0x01, 0x01, 0x2C, 0x01, 0x2C}},
        {"fraction cut off", 72.9f, 150.5f, {0x02, 0x01, 0x00, 0x48, 0x00, 0x96}},
        // Wrapping 70000 to 16 bits would record 4464 dpi.
        {"above 65535 clamps", 70000.0f, 65536.0f, {0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"negative and NaN give 0", -5.0f, nan, {0x02, 0x01, 0x00, 0x00, 0x00, 0x00}},
    };
    // Unit 0 and density 1 differ from every expected value, so each case has to write all six
    // bytes.
    qv::test::ref::JpegLayout layout;
    layout.densityUnit = 0;
    layout.xDensity = 1;
    layout.yDensity = 1;
    const std::vector<uint8_t> original = qv::test::ref::encodeJpeg(layout);
    // The compared slice runs to index 17, so the encoded file must be longer than that.
    ASSERT_GT(original.size(), 20u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an unpatched copy, so earlier cases cannot leak into later ones.
        std::vector<uint8_t> jpeg = original;
        ASSERT_TRUE(qv::patchJpegDensity(jpeg, c.x, c.y));
        ASSERT_EQ(jpeg.size(), original.size());
        EXPECT_EQ(std::vector<uint8_t>(jpeg.begin() + 12, jpeg.begin() + 18),
                  std::vector<uint8_t>(c.bytes12to17, c.bytes12to17 + 6));
        EXPECT_EQ(jpeg[11], original[11]) << "the major version stays";
        // Only the density bytes may change; everything from index 18 on must equal the original.
        EXPECT_TRUE(std::equal(jpeg.begin() + 18, jpeg.end(), original.begin() + 18));
        qv::test::ref::JpegContent got;
        ASSERT_TRUE(qv::test::ref::decodeJpeg(jpeg, got));
        EXPECT_EQ(got.densityUnit, 1);
        // Rebuilds the expected X density from its high and low bytes, for example 0x01, 0x2C
        // gives 300.
        EXPECT_EQ(got.xDensity, (c.bytes12to17[2] << 8) | c.bytes12to17[3]);
    }

    // Without the JFIF segment first, nothing is touched.
    layout.jfif = false;
    const std::vector<uint8_t> bare = qv::test::ref::encodeJpeg(layout);
    std::vector<uint8_t> copy = bare;
    EXPECT_FALSE(qv::patchJpegDensity(copy, 300, 300));
    EXPECT_EQ(copy, bare);
    // Fifteen bytes end inside the X density field, so the patch must refuse rather than write
    // past the end.
    std::vector<uint8_t> tiny(original.begin(), original.begin() + 15);
    EXPECT_FALSE(qv::patchJpegDensity(tiny, 300, 300));
}

// Tags of the first directory, in file order.
std::vector<uint16_t> firstDirectoryTags(const std::vector<uint8_t>& f) {
    // 'M' selects big-endian reads. The first directory's offset is at byte 4, it starts with a
    // 16-bit count, and each 12-byte entry begins with its tag.
    const TiffBuilder order(f[0] == 'M');
    const uint32_t ifd = order.get32(f, 4);
    std::vector<uint16_t> tags;
    for (uint16_t i = 0; i < order.get16(f, ifd); ++i) {
        tags.push_back(order.get16(f, ifd + 2 + 12 * i));
    }
    return tags;
}

// Decoded content together with whatever libtiff reported while reading it.
struct ReadBack {
    qv::test::ref::TiffContent content;
    std::vector<std::string> messages;
};

ReadBack readWithLibtiff(const std::vector<uint8_t>& bytes) {
    qv::test::TempDir dir;
    const std::string path = dir.file("p.tif");
    qv::test::writeBytes(path, bytes);
    ReadBack r;
    qv::test::ref::LibtiffMessages messages;
    // messages() is read after readTiff and while the LibtiffMessages object is still alive.
    EXPECT_TRUE(qv::test::ref::readTiff(path, r.content));
    r.messages = qv::test::ref::LibtiffMessages::messages();
    return r;
}

TEST(ResolutionPatchTest, OverwritesResolutionsInPlace) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // Our encoder's output (big-endian) and a little-endian libtiff file, both at 72 dpi.
    qv::Bitmap bitmap = qv::test::makeRampBitmap(9, 5);
    bitmap.resolutionX = bitmap.resolutionY = 72.0;
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(qv::encodeTiff(bitmap, encoded));
    qv::test::TempDir dir;
    qv::test::ref::TiffLayout layout;
    layout.xRes = layout.yRes = 72.0f;
    layout.resUnit = RESUNIT_CENTIMETER;
    ASSERT_TRUE(qv::test::ref::writeTiff(dir.file("le.tif"), layout));
    const Case cases[] = {
        {"encoder output", encoded},
        {"little-endian, unit centimetre", qv::test::readBytes(dir.file("le.tif"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = c.file;
        // Expects 240.7 to read back as 240, so the fraction is cut off here as in the JPEG
        // density.
        ASSERT_TRUE(qv::patchTiffResolution(f, 300.0f, 240.7f));
        EXPECT_EQ(f.size(), c.file.size());
        // The same tags in the same order with an unchanged size show the values were overwritten
        // in place, not inserted.
        EXPECT_EQ(firstDirectoryTags(f), firstDirectoryTags(c.file));
        const ReadBack r = readWithLibtiff(f);
        EXPECT_TRUE(r.messages.empty()) << r.messages.front();
        EXPECT_EQ(r.content.xRes, 300.0f);
        EXPECT_EQ(r.content.yRes, 240.0f);
        // Expects inch even for the centimetre input.
        EXPECT_EQ(r.content.resUnit, RESUNIT_INCH);
        const ReadBack before = readWithLibtiff(c.file);
        // Pixel samples are compared through libtiff with the unpatched file, not byte for byte.
        EXPECT_EQ(r.content.samplesData, before.content.samplesData);
    }
}

// A little file laid out by hand with its directory first and everything it points to after
// it: 16-bit pixels, a profile, texts inline and out of line, and an Exif directory whose own
// entry points further on. Whatever the insertion moves must still be found.
struct HandBuilt {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> icc;
};

// Builds 5x3 RGB at 16 bits, which is 90 bytes of samples in the builder's byte order. It omits
// the resolution, and omits ResolutionUnit unless withUnit is set.
HandBuilt buildDirectoryFirst(bool big, bool withUnit) {
    const uint32_t w = 5;
    const uint32_t h = 3;
    TiffBuilder b(big);
    std::vector<uint8_t> px;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                const std::vector<uint8_t> v = b.bytes16(qv::test::ref::patternSample16(x, y, c));
                px.insert(px.end(), v.begin(), v.end());
            }
        }
    }
    HandBuilt out;
    out.icc = qv::test::ref::fakeIccProfile(300);
    const int pixels = b.addBlob(px);
    const int icc = b.addBlob(out.icc);
    // The Exif directory: one RATIONAL entry (ExposureTime) whose value follows the directory.
    std::vector<uint8_t> exif(2 + 12 + 4 + 8, 0);
    b.put16(exif, 0, 1);
    b.put16(exif, 2, 33434);
    b.put16(exif, 4, 5);
    b.put32(exif, 6, 1);
    b.put32(exif, 18, 1);
    b.put32(exif, 22, 250);
    const int exifBlob = b.addBlob(exif);
    const std::string text = "a description longer than four bytes";
    b.shortEntry(256, w);
    b.shortEntry(257, h);
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(259, 1);
    b.shortEntry(262, 2);
    // Thirty-seven bytes with the terminator is too long to fit inline, so the value lives
    // elsewhere and its offset must be moved.
    b.rawEntry(270, 2, static_cast<uint32_t>(text.size() + 1),
               std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1));
    b.entry(273, 4, {{0, pixels}});
    b.shortEntry(277, 3);
    b.longEntry(278, h);
    b.entry(279, 4, {{static_cast<uint32_t>(px.size())}});
    if (withUnit) {
        b.shortEntry(296, 3);
    }
    // Four bytes fit in the entry itself, so this value has no offset to move.
    b.rawEntry(305, 2, 4, {'a', 'b', 'c', 0});
    b.entry(34665, 4, {{0, exifBlob}});
    b.blobEntry(34675, 7, static_cast<uint32_t>(out.icc.size()), icc);
    std::vector<uint32_t> at;
    // at receives each blob's absolute position. Because the directory comes first, inserting
    // entries shifts every blob after it.
    out.bytes = b.build(TiffBuilder::Placement::DirectoryFirst, nullptr, &at);
    // The Exif entry's value offset is absolute, so it is set once the blob has its place.
    b.put32(out.bytes, at[exifBlob] + 10, at[exifBlob] + 18);
    return out;
}

TEST(ResolutionPatchTest, InsertsResolutionInTagOrderAndMovesEveryOffset) {
    struct Case {
        const char* name;
        bool big;
        bool withUnit;
        size_t added;
    };
    const Case cases[] = {
        {"little-endian", false, false, 3},
        {"big-endian", true, false, 3},
        // An existing ResolutionUnit is kept (set to inch), not doubled.
        {"unit already there", false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandBuilt file = buildDirectoryFirst(c.big, c.withUnit);
        const ReadBack before = readWithLibtiff(file.bytes);
        ASSERT_TRUE(before.messages.empty()) << before.messages.front();
        std::vector<uint8_t> f = file.bytes;
        ASSERT_TRUE(qv::patchTiffResolution(f, 300.0f, 200.0f));

        // Each added entry takes 12 bytes, and the two RATIONAL values take 8 bytes each. With
        // three entries that is 36 + 16 = 52 bytes of growth.
        EXPECT_EQ(f.size(), file.bytes.size() + 12 * c.added + 16);
        const std::vector<uint16_t> tags = firstDirectoryTags(f);
        EXPECT_EQ(tags.size(), firstDirectoryTags(file.bytes).size() + c.added);
        // Sorted tags show the new entries went in at their tag order, not at the end.
        EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
        EXPECT_EQ(std::count(tags.begin(), tags.end(), 296), 1);

        const ReadBack r = readWithLibtiff(f);
        EXPECT_TRUE(r.messages.empty()) << r.messages.front();
        EXPECT_EQ(r.content.xRes, 300.0f);
        EXPECT_EQ(r.content.yRes, 200.0f);
        EXPECT_EQ(r.content.resUnit, RESUNIT_INCH);
        EXPECT_EQ(r.content.icc, file.icc);
        EXPECT_EQ(r.content.samplesData, before.content.samplesData);

        qv::test::TempDir dir;
        const std::string path = dir.file("x.tif");
        ASSERT_TRUE(qv::test::writeBytes(path, f));
        // Opens the file with libtiff directly to check the inline and out-of-line texts and to
        // follow the Exif offset, which ReadBack does not cover.
        TIFF* t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        char* description = nullptr;
        char* software = nullptr;
        ASSERT_EQ(TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &description), 1);
        EXPECT_STREQ(description, "a description longer than four bytes");
        ASSERT_EQ(TIFFGetField(t, TIFFTAG_SOFTWARE, &software), 1);
        EXPECT_STREQ(software, "abc");
        toff_t exifAt = 0;
        ASSERT_EQ(TIFFGetField(t, TIFFTAG_EXIFIFD, &exifAt), 1);
        ASSERT_EQ(TIFFReadEXIFDirectory(t, exifAt), 1);
        float exposure = 0; // libtiff hands this RATIONAL out as a float
        ASSERT_EQ(TIFFGetField(t, EXIFTAG_EXPOSURETIME, &exposure), 1);
        // 1/250 is reached only if the Exif directory's own value offset was shifted too.
        EXPECT_FLOAT_EQ(exposure, 1.0f / 250.0f);
        TIFFClose(t);
    }
}

TEST(ResolutionPatchTest, InsertsIntoOurEncoderOutput) {
    qv::Bitmap bitmap = qv::test::makeRampBitmap(40, 30);
    bitmap.iccProfile = qv::test::ref::fakeIccProfile(3144);
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(qv::encodeTiff(bitmap, encoded));
    std::vector<uint8_t> f = encoded;
    ASSERT_TRUE(qv::patchTiffResolution(f, 350.0f, 350.0f));
    // The growth of three entries and two rationals means all three resolution tags are added to
    // this output.
    EXPECT_EQ(f.size(), encoded.size() + 3 * 12 + 16);
    const ReadBack before = readWithLibtiff(encoded);
    const ReadBack r = readWithLibtiff(f);
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    EXPECT_EQ(r.content.xRes, 350.0f);
    EXPECT_EQ(r.content.icc, bitmap.iccProfile);
    EXPECT_EQ(r.content.samplesData, before.content.samplesData);
}

TEST(ResolutionPatchTest, RefusesFilesItCannotRead) {
    const HandBuilt good = buildDirectoryFirst(false, false);
    const TiffBuilder le(false);
    // The directory offset is taken from the unspoiled file; no spoiler moves the directory except
    // the one that points it past the end.
    const uint32_t ifd = le.get32(good.bytes, 4);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    const Case cases[] = {
        {"too short", [](std::vector<uint8_t>& f) { f.resize(6); }},
        {"no byte order", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
        {"not 42", [](std::vector<uint8_t>& f) { f[2] = 43; }},
        {"directory past the end",
         [&](std::vector<uint8_t>& f) { le.put32(f, 4, static_cast<uint32_t>(f.size())); }},
        {"entries past the end", [&](std::vector<uint8_t>& f) { le.put16(f, ifd, 0x7000); }},
        {"Exif directory past the end",
         [&](std::vector<uint8_t>& f) {
             for (size_t i = 0; i < le.get16(f, ifd); ++i) {
                 if (le.get16(f, ifd + 2 + 12 * i) == 34665) {
                     // Entry offset 8 is the value field; pointing it near 4 GiB puts the Exif
                     // directory beyond the file.
                     le.put32(f, ifd + 2 + 12 * i + 8, 0xFFFFFF00u);
                 }
             }
         }},
        {"strip table past the end",
         [&](std::vector<uint8_t>& f) {
             for (size_t i = 0; i < le.get16(f, ifd); ++i) {
                 if (le.get16(f, ifd + 2 + 12 * i) == 273) {
                     // A LONG count of 1000 makes the table 4000 bytes. That no longer fits
                     // inline, so the value field is read as an offset and the table runs past the
                     // end.
                     le.put32(f, ifd + 2 + 12 * i + 4, 1000); // 1000 offsets, out of line
                 }
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = good.bytes;
        c.spoil(f);
        // Kept so the check below proves a refusal writes nothing, not even partly.
        const std::vector<uint8_t> spoiled = f;
        EXPECT_FALSE(qv::patchTiffResolution(f, 300, 300));
        EXPECT_EQ(f, spoiled);
    }
}

} // namespace
