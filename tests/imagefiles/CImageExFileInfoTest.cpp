/*
 * Checks how CImageEx::GetFileInfo sorts generated files into accepted formats and reads their
 * resolution, and what the text helpers getTiffTagInfo, exifInfo and getImageType report. Each
 * test builds its inputs in a fresh TempDir, using the reference TIFF writer, the codec's TIFF and
 * JPEG writers, a raw TiffBuilder for hand-made directories, or CTiffFile itself. It then opens
 * the result through GetFileInfo or a helper and compares the outcome with a table of expected
 * values. The global g_OSPanther chooses between two classification paths: OlderPath sets it for
 * one test and clears it again, so later tests see the default path.
 */
#include "imagefiles/CImageExFileInfo.h"

#include "imagefiles/CTiffFile.h"
#include "platform/codec/HeaderFile.h"
#include "platform/codec/ImageProbe.h"
#include "support/ReferenceImages.h"
#include "support/TempDir.h"
#include "support/TestImages.h"
#include "support/TiffBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace ref = qv::test::ref;

namespace {

// Selects the older classification path for the life of one test.
class OlderPath {
public:
    // The constructor sets the global and the destructor clears it, which ties the older path to
    // the scope of one local; it is reset even when an ASSERT leaves the test early.
    OlderPath() { g_OSPanther = true; }
    ~OlderPath() { g_OSPanther = false; }
};

// Base layout for the 16-bit cases: 21 by 13 pixels at 300 by 300, with every other field at its
// TiffLayout default. The "16-bit uncompressed" case uses it unchanged and expects Tiff16, so it
// relies on the default sample depth.
ref::TiffLayout tiff16() {
    ref::TiffLayout s;
    s.width = 21;
    s.height = 13;
    s.xRes = 300;
    s.yRes = 300;
    return s;
}

// The same picture as tiff16 with 8 bits a sample, so the 8-bit and 16-bit cases differ only in
// depth.
ref::TiffLayout tiff8() {
    ref::TiffLayout s = tiff16();
    s.bits = 8;
    return s;
}

// A failed write is recorded with EXPECT, not ASSERT, so the path is still returned and the case
// goes on to fail when the file is read.
std::string writeTiffFile(const qv::test::TempDir& dir, const ref::TiffLayout& layout) {
    const std::string path = dir.file("f.tif");
    EXPECT_TRUE(ref::writeTiff(path, layout));
    return path;
}

std::string writeJpegFile(const qv::test::TempDir& dir, const qv::test::JpegLayout& layout) {
    const std::string path = dir.file("f.jpg");
    EXPECT_TRUE(qv::test::writeBytes(path, qv::test::writeJpeg(layout)));
    return path;
}

// One row of the classification table. make writes the input into the test's folder and returns
// its path; format is only compared when accepted is true.
struct Case {
    const char* name;
    std::function<std::string(const qv::test::TempDir&)> make;
    bool accepted;
    int format;
};

// Each case gets its own TempDir and CImageEx. info starts at zero so that a refused file can be
// checked to report kImageFormatUnsupported rather than a value left over, and an accepted file
// must also report a positive width and height.
void runTable(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        qv::test::TempDir dir;
        const std::string path = c->make(dir);
        CImageEx image;
        _tagImageExFileInfo info{0, 0, 0, 0, 0};
        EXPECT_EQ(image.GetFileInfo(path.c_str(), info), c->accepted);
        EXPECT_EQ(info.format, c->accepted ? c->format : qv::kImageFormatUnsupported);
        if (c->accepted) {
            EXPECT_GT(info.width, 0);
            EXPECT_GT(info.height, 0);
        }
    }
}

TEST(CImageExFileInfoTest, ClassifiesGeneratedFiles) {
    // Returns a maker that copies base, applies change to the copy and writes it. Because base is
    // captured by value, each case starts from the same layout whatever other cases change.
    auto tiff = [](std::function<void(ref::TiffLayout&)> change, ref::TiffLayout base = tiff16()) {
        return [=](const qv::test::TempDir& dir) {
            ref::TiffLayout s = base;
            change(s);
            return writeTiffFile(dir, s);
        };
    };
    // Uses the codec's TIFF writer at 20 by 20 with 16 bits a sample; the tiled, BigTIFF and
    // plain-strip variants are written to c.tif.
    auto codecTiff = [](std::function<void(qv::test::TiffLayout&)> change) {
        return [=](const qv::test::TempDir& dir) {
            qv::test::TiffLayout s;
            s.bitsPerSample = 16;
            s.width = 20;
            s.height = 20;
            change(s);
            const std::string path = dir.file("c.tif");
            qv::test::writeBytes(path, qv::test::writeTiff(s));
            return path;
        };
    };
    // The component count is the only field varied: 3 components are expected to be accepted, 1
    // and 4 refused.
    auto jpeg = [](int components) {
        return [=](const qv::test::TempDir& dir) {
            qv::test::JpegLayout s;
            s.components = components;
            return writeJpegFile(dir, s);
        };
    };
    // Rejected rows carry format 0, which runTable ignores in favour of kImageFormatUnsupported.
    // Among 8-bit TIFFs, the LZW file is expected as kImageFormatJpeg, while the uncompressed and
    // planar ones are expected as kImageFormatTiff8.
    const Case cases[] = {
        {"16-bit uncompressed", tiff([](ref::TiffLayout&) {}), true, qv::kImageFormatTiff16},
        {"16-bit big-endian in strips",
         tiff([](ref::TiffLayout& s) { s.bigEndian = true, s.rowsPerStrip = 4; }), true,
         qv::kImageFormatTiff16},
        {"16-bit LZW", tiff([](ref::TiffLayout& s) { s.compression = COMPRESSION_LZW; }), false, 0},
        {"16-bit planar", tiff([](ref::TiffLayout& s) { s.planar = PLANARCONFIG_SEPARATE; }), false,
         0},
        {"16-bit floating point",
         tiff([](ref::TiffLayout& s) { s.sampleFormat = SAMPLEFORMAT_IEEEFP; }), false, 0},
        {"16-bit RGBA", tiff([](ref::TiffLayout& s) { s.samples = 4, s.alpha = true; }), false, 0},
        {"8-bit uncompressed", tiff([](ref::TiffLayout&) {}, tiff8()), true, qv::kImageFormatTiff8},
        {"8-bit LZW", tiff([](ref::TiffLayout& s) { s.compression = COMPRESSION_LZW; }, tiff8()),
         true, qv::kImageFormatJpeg},
        // The 8-bit decoder reads separate planes; only the 16-bit reader cannot.
        {"8-bit planar",
         tiff([](ref::TiffLayout& s) { s.planar = PLANARCONFIG_SEPARATE; }, tiff8()), true,
         qv::kImageFormatTiff8},
        // 16-bit files that the 16-bit reader cannot open are refused, not listed as format 1.
        {"16-bit tiled", codecTiff([](qv::test::TiffLayout& s) { s.tiled = true; }), false, 0},
        {"16-bit BigTIFF", codecTiff([](qv::test::TiffLayout& s) { s.bigTiff = true; }), false, 0},
        {"16-bit in strips from the same writer", codecTiff([](qv::test::TiffLayout&) {}), true,
         qv::kImageFormatTiff16},
        {"16-bit strips sharing one row",
         [](const qv::test::TempDir& dir) {
             // Hand-made file of 300 by 2000 pixels (TIFF tags 256 and 257) with 3 samples of 16
             // bits and one row per strip. Each row is 6 × 300 = 1800 bytes, and all 2000 strip
             // offsets carry the same value built from the single 1800-byte blob, so the file is
             // far smaller than the 3,600,000 bytes of picture it describes. GetFileInfo is
             // expected to refuse it.
             const std::string path = dir.file("shared.tif");
             qv::test::TiffBuilder b(false);
             const int row = b.addBlob(std::vector<uint8_t>(6 * 300, 0x40));
             b.shortEntry(256, 300);
             b.shortEntry(257, 2000);
             b.entry(258, 3, {{16}, {16}, {16}});
             b.shortEntry(262, 2);
             b.entry(273, 4, std::vector<qv::test::TiffBuilder::Value>(2000, {0, row}));
             b.shortEntry(277, 3);
             b.longEntry(278, 1);
             b.entry(279, 4, std::vector<qv::test::TiffBuilder::Value>(2000, {6 * 300}));
             qv::test::writeBytes(path, b.build(qv::test::TiffBuilder::Placement::DataFirst));
             return path;
         },
         false, 0},
        // libtiff reads these strips, four of 384 bytes, as four tiles of 8 x 8.
        {"16-bit strips with tile sizes beside them",
         [](const qv::test::TempDir& dir) {
             // 16 by 16 pixels, 3 samples of 16 bits and 4 rows per strip: each strip is 16 × 4 ×
             // 6 = 384 bytes, and an 8 by 8 tile is 8 × 8 × 6 = 384 bytes as well, so the byte
             // counts fit either reading. Blob k is filled with k × 50.
             const std::string path = dir.file("tilesizes.tif");
             qv::test::TiffBuilder b(false);
             std::vector<qv::test::TiffBuilder::Value> offsets;
             for (int k = 0; k < 4; ++k) {
                 offsets.push_back({0, b.addBlob(std::vector<uint8_t>(384, uint8_t(k * 50)))});
             }
             b.shortEntry(256, 16);
             b.shortEntry(257, 16);
             b.entry(258, 3, {{16}, {16}, {16}});
             b.shortEntry(262, 2);
             b.entry(273, 4, offsets);
             b.shortEntry(277, 3);
             b.longEntry(278, 4);
             b.entry(279, 4, std::vector<qv::test::TiffBuilder::Value>(4, {384}));
             // Tags 322 and 323 are the TIFF tile width and length; once they stand beside the
             // strip tags, the file is expected to be refused.
             b.longEntry(322, 8);
             b.longEntry(323, 8);
             qv::test::writeBytes(path, b.build(qv::test::TiffBuilder::Placement::DataFirst));
             return path;
         },
         false, 0},
        {"8-bit RGBA", tiff([](ref::TiffLayout& s) { s.samples = 4, s.alpha = true; }, tiff8()),
         false, 0},
        {"greyscale TIFF",
         tiff([](ref::TiffLayout& s) { s.samples = 1, s.photometric = PHOTOMETRIC_MINISBLACK; },
              tiff8()),
         false, 0},
        {"CMYK TIFF",
         tiff([](ref::TiffLayout& s) { s.samples = 4, s.photometric = PHOTOMETRIC_SEPARATED; },
              tiff8()),
         false, 0},
        {"palette TIFF",
         tiff([](ref::TiffLayout& s) { s.samples = 1, s.photometric = PHOTOMETRIC_PALETTE; },
              tiff8()),
         false, 0},
        {"JPEG", jpeg(3), true, qv::kImageFormatJpeg},
        {"greyscale JPEG", jpeg(1), false, 0},
        {"CMYK JPEG", jpeg(4), false, 0},
        {"our own 16-bit file",
         [](const qv::test::TempDir& dir) {
             // Written by CTiffFile with only a header: 60 by 50 with three 16-bit samples.
             // GetFileInfo is expected to accept this output of the library's own writer as
             // Tiff16.
             const std::string path = dir.file("own.tif");
             WriteData d;
             d.width = 60;
             d.height = 50;
             d.samples = 3;
             d.bits = {TiffBit16, TiffBit16, TiffBit16};
             d.unit = 2;
             d.xRes = d.yRes = 240;
             CTiffFile t;
             t.Open(path.c_str(), OpenModeWrite);
             t.SetHeaderNew(d);
             t.Close();
             return path;
         },
         true, qv::kImageFormatTiff16},
        {"not an image",
         [](const qv::test::TempDir& dir) {
             // Five bytes of text under a .tif name, so a matching extension alone does not get a
             // file accepted.
             const std::string path = dir.file("text.tif");
             qv::test::writeBytes(path, {'h', 'e', 'l', 'l', 'o'});
             return path;
         },
         false, 0},
        {"missing file", [](const qv::test::TempDir& dir) { return dir.file("none.jpg"); }, false,
         0},
    };
    runTable(std::begin(cases), std::end(cases));
}

// Only the first directory describes the picture: one that links to a long chain of others
// costs the record no more reads of the file than one that does not.
TEST(CImageExFileInfoTest, ADirectoryChainCostsTheRecordNoReads) {
    qv::test::TempDir dir;
    ref::TiffLayout layout = tiff16();
    layout.icc = std::vector<uint8_t>(3000, 0x5A);
    const std::string plain = writeTiffFile(dir, layout);
    std::vector<uint8_t> bytes = qv::test::readBytes(plain);
    // The 65,534 appended directories and the original first one make the chain of 65,535 named in
    // the trace.
    qv::test::TiffBuilder(false).appendEmptyDirectoryChain(bytes, 65534);
    const std::string chained = dir.file("chained.tif");
    ASSERT_TRUE(qv::test::writeBytes(chained, bytes));

    // reads[0] is for the plain file and reads[1] for the chained one. Each is taken after both
    // GetFileInfo and readHeaderProfile, so it counts the reads of the two calls together, and the
    // 3000-byte profile must come out whole in both.
    size_t reads[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "one directory" : "a chain of 65,535");
        qv::HeaderFile file;
        ASSERT_TRUE(file.open(k == 0 ? plain : chained));
        CImageEx image;
        _tagImageExFileInfo info{0, 0, 0, 0, 0};
        ASSERT_TRUE(image.GetFileInfo(file, info));
        EXPECT_EQ(info.format, qv::kImageFormatTiff16);
        std::vector<uint8_t> profile;
        EXPECT_TRUE(qv::readHeaderProfile(file, profile));
        EXPECT_EQ(profile, layout.icc);
        reads[k] = file.reads();
    }
    EXPECT_EQ(reads[1], reads[0]);
}

TEST(CImageExFileInfoTest, ResolutionInWholeDotsPerInch) {
    struct ResCase {
        const char* name;
        std::function<std::string(const qv::test::TempDir&)> make;
        float hRes;
        float vRes;
    };
    // Returns a maker for a 16-bit TIFF with the given resolutions and ResolutionUnit.
    auto tiffRes = [](float x, float y, uint16_t unit) {
        return [=](const qv::test::TempDir& dir) {
            ref::TiffLayout s = tiff16();
            s.xRes = x;
            s.yRes = y;
            s.resUnit = unit;
            return writeTiffFile(dir, s);
        };
    };
    auto jpegRes = [](uint8_t unit, uint16_t x, uint16_t y) {
        return [=](const qv::test::TempDir& dir) {
            qv::test::JpegLayout s;
            s.densityUnit = unit;
            s.densityX = x;
            s.densityY = y;
            return writeJpegFile(dir, s);
        };
    };
    // Expected values are whole numbers: 299.7 becomes 299, not 300, and 100 per centimetre × 2.54
    // = 254 dpi. A JFIF unit of 0 is only an aspect ratio, so that JPEG falls back to 72, just as
    // a TIFF without resolution does.
    const ResCase cases[] = {
        {"fractions are cut off", tiffRes(299.7f, 150.2f, RESUNIT_INCH), 299, 150},
        {"centimetres become inches", tiffRes(100.0f, 100.0f, RESUNIT_CENTIMETER), 254, 254},
        // Without resolution tags a file is taken at 72 dpi, so that a 16-bit copy of it can
        // be written (the writer refuses a resolution of 0).
        {"TIFF without resolution", tiffRes(0, 0, RESUNIT_INCH), 72, 72},
        {"JPEG at 300 by 200 dpi", jpegRes(1, 300, 200), 300, 200},
        {"JPEG with an aspect ratio only", jpegRes(0, 1, 1), 72, 72},
        // ResolutionUnit 1, "no absolute unit", is an aspect ratio too, never 1 dpi.
        {"TIFF with no absolute unit", tiffRes(1, 1, RESUNIT_NONE), 72, 72},
        {"TIFF with no absolute unit at 300", tiffRes(300, 300, RESUNIT_NONE), 72, 72},
        {"JPEG whose EXIF has no absolute unit",
         [](const qv::test::TempDir& dir) {
             // JFIF is turned off, so the EXIF block is the only source of resolution. The case
             // relies on its unit being no absolute unit, so 72 is expected.
             qv::test::JpegLayout s;
             s.jfif = false;
             s.exif = qv::test::makeExifResolution(1, 1, 1);
             return writeJpegFile(dir, s);
         },
         72, 72},
        {"JPEG whose EXIF says 240 dpi",
         [](const qv::test::TempDir& dir) {
             // The expected 240 dpi can come only from the EXIF block's values.
             qv::test::JpegLayout s;
             s.exif = qv::test::makeExifResolution(240, 240, 2);
             return writeJpegFile(dir, s);
         },
         240, 240},
    };
    for (const ResCase& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::TempDir dir;
        const std::string path = c.make(dir);
        CImageEx image;
        // info{} zeroes every field, so a resolution left unset cannot match an expected one by
        // chance.
        _tagImageExFileInfo info{};
        ASSERT_TRUE(image.GetFileInfo(path.c_str(), info));
        EXPECT_EQ(info.hRes, c.hRes);
        EXPECT_EQ(info.vRes, c.vRes);
    }
}

// JPEG bytes with a comment segment of `commentLength` data bytes right after SOI, which moves
// every later segment by commentLength + 4.
std::vector<uint8_t> withComment(std::vector<uint8_t> jpeg, size_t commentLength) {
    // The length field counts its own two bytes plus the data, and its high byte is fixed at 0, so
    // commentLength must stay at or below 253. Example: commentLength 1 gives FF FE 00 03 'c',
    // which is five bytes inserted at offset 2, right after SOI.
    std::vector<uint8_t> seg = {0xFF, 0xFE, 0, static_cast<uint8_t>(commentLength + 2)};
    seg.insert(seg.end(), commentLength, 'c');
    jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
    return jpeg;
}

TEST(CImageExFileInfoTest, OlderPathClassifiesAndSniffsResolution) {
    // g_OSPanther stays set until older goes out of scope at the end of the test.
    OlderPath older;
    // jfif and exif choose which metadata blocks the file carries, and a nonzero comment inserts a
    // COM segment after SOI that shifts everything behind it.
    auto jpegBytes = [](bool jfif, std::vector<uint8_t> exif, size_t comment) {
        return [=](const qv::test::TempDir& dir) {
            qv::test::JpegLayout s;
            s.jfif = jfif;
            s.exif = exif;
            std::vector<uint8_t> bytes = qv::test::writeJpeg(s);
            if (comment > 0) {
                bytes = withComment(bytes, comment);
            }
            const std::string path = dir.file("f.jpg");
            qv::test::writeBytes(path, bytes);
            return path;
        };
    };
    struct OldCase {
        const char* name;
        std::function<std::string(const qv::test::TempDir&)> make;
        bool accepted;
        int format;
        float hRes;
        float vRes;
    };
    auto tiff = [](ref::TiffLayout s) {
        return [=](const qv::test::TempDir& dir) { return writeTiffFile(dir, s); };
    };
    // On this path the 8-bit LZW file is expected as Tiff8, where the default path reports it as
    // kImageFormatJpeg. The 16-bit file with 4 samples is refused here too.
    ref::TiffLayout lzw8 = tiff8();
    lzw8.compression = COMPRESSION_LZW;
    ref::TiffLayout rgba16 = tiff16();
    rgba16.samples = 4;
    rgba16.alpha = true;
    ref::TiffLayout centimetres = tiff16();
    centimetres.resUnit = RESUNIT_CENTIMETER;
    ref::TiffLayout bare = tiff8();
    bare.xRes = bare.yRes = 0;
    // The older path also converts per-centimetre values (300 × 2.54 = 762). It reports a JFIF 1:1
    // aspect ratio as 1 by 1 rather than 72, and 350 when a JPEG has neither JFIF nor EXIF. An
    // EXIF block at an even offset is expected to give 180 for both axes. A one-byte comment moves
    // the block by 5 bytes to an odd offset, and then the expected result is the same 350 as with
    // no EXIF.
    const OldCase cases[] = {
        {"8-bit LZW TIFF", tiff(lzw8), true, qv::kImageFormatTiff8, 300, 300},
        {"16-bit TIFF with 4 samples", tiff(rgba16), false, 0, 0, 0},
        {"300 per centimetre", tiff(centimetres), true, qv::kImageFormatTiff16, 762, 762},
        {"TIFF without resolution", tiff(bare), true, qv::kImageFormatTiff8, 72, 72},
        {"JFIF 1:1 aspect", jpegBytes(true, {}, 0), true, qv::kImageFormatJpeg, 1, 1},
        {"no JFIF, no EXIF", jpegBytes(false, {}, 0), true, qv::kImageFormatJpeg, 350, 350},
        {"EXIF at an even offset", jpegBytes(false, qv::test::makeExifResolution(200, 180, 2), 0),
         true, qv::kImageFormatJpeg, 180, 180},
        {"EXIF at an odd offset", jpegBytes(false, qv::test::makeExifResolution(200, 180, 2), 1),
         true, qv::kImageFormatJpeg, 350, 350},
    };
    for (const OldCase& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::TempDir dir;
        const std::string path = c.make(dir);
        CImageEx image;
        _tagImageExFileInfo info{};
        // Format and resolution are only compared when the file is accepted.
        EXPECT_EQ(image.GetFileInfo(path.c_str(), info), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(info.format, c.format);
            EXPECT_EQ(info.hRes, c.hRes);
            EXPECT_EQ(info.vRes, c.vRes);
        }
    }
}

// getTiffTagInfo fills two strings, one for each axis, and shows a centimetre unit converted: 300
// × 2.54 = 762.0 DPI.
TEST(CImageExFileInfoTest, ResolutionTextHelpers) {
    qv::test::TempDir dir;
    ref::TiffLayout s = tiff8();
    s.resUnit = RESUNIT_CENTIMETER;
    const std::string cm = writeTiffFile(dir, s);
    std::string out[2];
    getTiffTagInfo(cm.c_str(), out);
    EXPECT_EQ(out[0], "762.0 DPI");
    EXPECT_EQ(out[1], "762.0 DPI");

    // With no resolution tags, exifInfo leaves both strings empty. getTiffTagInfo is then called
    // with a null output array, so on such a file it must return without writing through the
    // pointer.
    s.xRes = s.yRes = 0;
    const std::string none = dir.file("none.tif");
    ASSERT_TRUE(ref::writeTiff(none, s));
    std::string empty[2];
    exifInfo(none.c_str(), empty);
    EXPECT_TRUE(empty[0].empty());
    EXPECT_TRUE(empty[1].empty());
    getTiffTagInfo(none.c_str(), nullptr);

    struct TypeCase {
        std::vector<uint8_t> head;
        int type;
    };
    // getImageType is expected to return 2 for the JPEG SOI and APP0 markers and 1 for either TIFF
    // byte-order header followed by 42. It returns 0 for mixed byte-order letters, a one-byte
    // file, a GIF signature and a missing file.
    const TypeCase types[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, 2},
        {{'I', 'I', 42, 0}, 1},
        {{'M', 'M', 0, 42}, 1},
        {{'I', 'M', 42, 0}, 0},
        {{0xFF}, 0},
        {{'G', 'I', 'F', '8'}, 0},
    };
    for (const TypeCase& t : types) {
        // Every case overwrites the same file, so only the latest header is read.
        const std::string path = dir.file("head");
        qv::test::writeBytes(path, t.head);
        EXPECT_EQ(getImageType(path.c_str()), t.type);
    }
    EXPECT_EQ(getImageType(dir.file("missing").c_str()), 0);
}

} // namespace
