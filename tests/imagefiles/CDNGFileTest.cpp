/*
 * Builds small DNG files in memory, varies or damages them, writes each to a temporary file and
 * opens it with CDNGFile. The table-driven test pairs a plan edit and a byte patch with the error
 * code Open must leave in GetError, and with optional checks on the fields read. Later tests cover
 * reopening an object, turning a colour matrix into a transform, and the static helpers for
 * extensions, data types and tag names. An error code of 0 means Open succeeded, and each other
 * code is tied to the kind of input that provokes it.
 */
#include "imagefiles/dng/CDNGFile.h"

#include "imagefiles/dng/CDNGTranspose.h"
#include "support/DngFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

// The default plan with a sample ramp filled in; its remaining defaults give the 8 by 6 raw image
// that the baseline checks expect.
DngPlan baseSpec() {
    DngPlan s;
    s.samples = rampSamples(s.width, s.height, 1, 4096);
    return s;
}

struct Opened {
    bool ok = false;
    int error = -1;
};

// Each call writes to a fresh temporary directory, so every case opens its own file, and it
// records both Open's result and the error code left after it.
Opened openBytes(CDNGFile& dng, const std::vector<uint8_t>& bytes) {
    TempDir dir;
    const std::string path = dir.file("image.dng");
    writeBytes(path, bytes);
    Opened o;
    o.ok = dng.Open(path.c_str());
    o.error = dng.GetError();
    return o;
}

} // namespace

TEST(CDNGFileTest, OpenChecksTheContainerAndReadsItsValues) {
    // plan edits the plan before building, patch edits the finished bytes, error is the expected
    // code (0 for success), and check runs only after a successful open.
    struct Case {
        const char* name;
        std::function<void(DngPlan&)> plan;
        std::function<void(std::vector<uint8_t>&)> patch;
        int error;
        std::function<void(const CDNGFile&)> check;
    };
    auto none = [](DngPlan&) {};
    auto asIs = [](std::vector<uint8_t>&) {};
    // IFD0's offset sits in header bytes 4 to 7, read little-endian, so patches using it rely on
    // the default little-endian file.
    auto ifd0Of = [](const std::vector<uint8_t>& f) { return le32(f, 4); };
    const std::vector<Case> cases = {
        {"9,999 bytes", [](DngPlan& s) { s.padTo = 9999; }, asIs, 2, nullptr},
        {"10,000 bytes", [](DngPlan& s) { s.padTo = 10000; }, asIs, 0,
         [](const CDNGFile& d) {
             // 10,000 bytes is the smallest size accepted, since one byte fewer gives error 2; the
             // baseline also reads orientation 1, no second colour matrix and a white level of
             // 65535 for 16-bit samples.
             EXPECT_EQ(d.m_nFileSize, 10000u);
             EXPECT_EQ(d.m_nByteOrder, CDNGFile::ByteOrder_II);
             EXPECT_FALSE(d.m_fSwap);
             EXPECT_EQ(d.m_nRawWidth, 8u);
             EXPECT_EQ(d.m_nRawHeight, 6u);
             EXPECT_EQ(d.m_nThumbWidth, 4u);
             EXPECT_EQ(d.m_nOrientation, 1);
             EXPECT_EQ(d.m_ColorMatrix2.GetColNum(), 0u);
             EXPECT_EQ(d.m_WhiteLevel, std::vector<uint32_t>{65535});
             EXPECT_EQ(d.m_DefaultCropSizeH, 8.0);
             EXPECT_EQ(d.m_DefaultScaleV, 1.0);
             EXPECT_EQ(d.m_ShutterSpeedValue, 6.0);
             EXPECT_EQ(d.m_ApertureValue, 4.0);
             EXPECT_EQ(d.GetHRes(), 240u);
         }},
        {"bad byte-order mark", none, [](std::vector<uint8_t>& f) { f[0] = f[1] = 'X'; }, 4, nullptr},
        {"version 43", none, [](std::vector<uint8_t>& f) { f[2] = 43; }, 5, nullptr},
        {"IFD0 offset 7", none, [](std::vector<uint8_t>& f) { putLe32(f, 4, 7); }, 6, nullptr},
        {"IFD0 offset past the end", none,
         [](std::vector<uint8_t>& f) { putLe32(f, 4, uint32_t(f.size())); }, 6, nullptr},
        {"IFD0 linked to itself", none,
         [ifd0Of](std::vector<uint8_t>& f) {
             // An IFD is a two-byte entry count, then 12-byte entries, then the four-byte offset
             // of the next IFD; writing IFD0's own offset there makes a one-step loop, which Open
             // reports as error 7.
             const uint32_t ifd = ifd0Of(f);
             const uint16_t n = uint16_t(f[ifd] | f[ifd + 1] << 8);
             putLe32(f, ifd + 2 + 12 * n, ifd);
         },
         7, nullptr},
        {"Exif IFD pointing back at IFD0", none,
         [ifd0Of](std::vector<uint8_t>& f) {
             const uint32_t ifd = ifd0Of(f);
             // An entry's value field starts 8 bytes in, after tag, type and count, so this points
             // the Exif IFD entry back at IFD0.
             putLe32(f, findEntry(f, ifd, 34665) + 8, ifd);
         },
         7, nullptr},
        {"raw data in IFD0", [](DngPlan& s) { s.ifd0Extra = [](TiffBuilder& t) { t.removeEntry(330); }; },
         asIs, 8, nullptr},
        {"two raw SubIFDs: the later wins",
         [](DngPlan& s) {
             // A second raw directory 10 pixels wide; entry 330 is replaced by one listing both
             // directories, and the reader keeps the later one, so width reads 10.
             DngPlan wide = s;
             wide.width = 10;
             wide.samples = rampSamples(10, s.height, 1, 4096);
             s.ifd0Extra = [wide](TiffBuilder& t) {
                 const int second = t.addSubDirectory(DngBuilder::rawDirectory(wide));
                 t.removeEntry(330);
                 t.subDirectoryEntry(330, 4, {0, second});
             };
         },
         asIs, 0, [](const CDNGFile& d) { EXPECT_EQ(d.m_nRawWidth, 10u); }},
        {"a preview SubIFD is never the raw one",
         [](DngPlan& s) {
             DngPlan preview = s;
             preview.width = 2;
             preview.samples = rampSamples(2, s.height, 1, 4096);
             s.ifd0Extra = [preview](TiffBuilder& t) {
                 // Tag 254 of 1 marks this directory as a preview, so the reader keeps the earlier
                 // 8-pixel directory even though the preview comes later.
                 TiffBuilder p = DngBuilder::rawDirectory(preview);
                 p.removeEntry(254);
                 p.longEntry(254, 1);
                 const int second = t.addSubDirectory(std::move(p));
                 t.removeEntry(330);
                 t.subDirectoryEntry(330, 4, {0, second});
             };
         },
         asIs, 0, [](const CDNGFile& d) { EXPECT_EQ(d.m_nRawWidth, 8u); }},
        {"no Exif IFD", [](DngPlan& s) { s.exif = false; }, asIs, 8, nullptr},
        {"Exif IFD with a next IFD",
         [](DngPlan& s) {
             // An Exif IFD that chains to another IFD is refused with error 8.
             s.exifExtra = [](TiffBuilder& t) {
                 TiffBuilder next(false);
                 next.longEntry(1, 1);
                 t.setNext(std::move(next));
             };
         },
         asIs, 8, nullptr},
        {"ImageWidth as SHORT",
         [](DngPlan& s) {
             // Width stored as SHORT reads the same as LONG, while RATIONAL in the next case is
             // refused with error 8.
             s.rawExtra = [](TiffBuilder& t) {
                 t.removeEntry(256);
                 t.shortEntry(256, 8);
             };
         },
         asIs, 0, [](const CDNGFile& d) { EXPECT_EQ(d.m_nRawWidth, 8u); }},
        {"ImageWidth as RATIONAL",
         [](DngPlan& s) {
             s.rawExtra = [](TiffBuilder& t) {
                 t.removeEntry(256);
                 t.rationalEntry(256, 8, 1);
             };
         },
         asIs, 8, nullptr},
        {"strips with tile tags", [](DngPlan& s) { s.rawExtra = [](TiffBuilder& t) { t.longEntry(322, 4); }; },
         asIs, 8, nullptr},
        {"12-bit lossless JPEG",
         [](DngPlan& s) {
             // The lossless JPEG tile layout with 12 bits per sample is refused.
             s.layout = DngPlan::Layout::TilesLJ;
             s.rawExtra = [](TiffBuilder& t) {
                 t.removeEntry(258);
                 t.shortEntry(258, 12);
             };
         },
         asIs, 8, nullptr},
        {"12-bit linear raw",
         [](DngPlan& s) {
             // Three samples per pixel at 12 bits each is refused as well, whereas 12-bit samples
             // in plain strips are accepted below.
             s.samplesPerPixel = 3;
             s.samples = rampSamples(s.width, s.height, 3, 4096);
             s.rawExtra = [](TiffBuilder& t) {
                 t.removeEntry(258);
                 t.entry(258, 3, {{12}, {12}, {12}});
             };
         },
         asIs, 8, nullptr},
        {"AsShotNeutral 1, 2, 1", [](DngPlan& s) { s.asShotNeutral = {{1, 1}, {2, 1}, {1, 1}}; }, asIs, 0,
         [](const CDNGFile& d) { EXPECT_EQ(d.m_AsShotNeutral, (std::vector<double>{0.5, 1, 0.5})); }},
        {"BlackLevel of the wrong count", [](DngPlan& s) { s.blackLevel = {{5, 1}, {6, 1}}; }, asIs, 0,
         [](const CDNGFile& d) { EXPECT_EQ(d.m_BlackLevel, std::vector<double>{0.0}); }},
        {"12 bits: white level 4,095", [](DngPlan& s) { s.layout = DngPlan::Layout::Strips12; }, asIs, 0,
         [](const CDNGFile& d) {
             // At 12 bits the white level defaults to 2^12 - 1 = 4095 instead of 65535.
             EXPECT_EQ(d.m_nBitsPerSample, 12);
             EXPECT_EQ(d.m_WhiteLevel, std::vector<uint32_t>{4095});
         }},
        {"big-endian", [](DngPlan& s) { s.bigEndian = true; s.asShotNeutral = {{1, 2}, {1, 1}, {4, 5}}; },
         asIs, 0,
         [](const CDNGFile& d) {
             // Rationals 1/2, 1/1 and 4/5 read back as 0.5, 1 and 0.8, so both halves of each
             // rational are swapped; unlike the 1, 2, 1 neutral, which comes back halved, these
             // already peak at 1.
             EXPECT_EQ(d.m_nByteOrder, CDNGFile::ByteOrder_MM);
             EXPECT_TRUE(d.m_fSwap);
             EXPECT_EQ(d.m_nRawWidth, 8u);
             EXPECT_EQ(d.m_AsShotNeutral, (std::vector<double>{0.5, 1, 0.8}));
             EXPECT_EQ(d.m_ShutterSpeedValue, 6.0);
         }},
        {"LONG of count 0 yields its field",
         [](DngPlan& s) {
             // Type 4 with count 0: the reader still takes the single value in the entry's field,
             // here 1000.
             s.rawExtra = [](TiffBuilder& t) { t.rawEntry(50717, 4, 0, t.bytes32(1000)); };
         },
         asIs, 0, [](const CDNGFile& d) { EXPECT_EQ(d.m_WhiteLevel, std::vector<uint32_t>{1000}); }},
        {"inline ASCII of count 3",
         [](DngPlan& s) { s.ifd0Extra = [](TiffBuilder& t) { t.rawEntry(50735, 2, 3, {'a', 'b', 'c', 'd'}); }; },
         asIs, 0,
         [](const CDNGFile& d) { EXPECT_EQ(d.m_strCameraSerialNumber, std::string("abc\0", 4)); }},
        {"an array past the end",
         [](DngPlan& s) { s.linearization = std::vector<uint16_t>(16, 7); }, [](std::vector<uint8_t>& f) {
             // Finds the raw SubIFD through IFD0's entry 330, then sets the linearization entry's
             // count (field at +4) so high that its data would run far past the file, and Open
             // answers with error 3.
             const uint32_t raw = le32(f, findEntry(f, le32(f, 4), 330) + 8);
             putLe32(f, findEntry(f, raw, 50712) + 4, 0x40000000);
         },
         3, nullptr},
        {"a strip past the end", none, [](std::vector<uint8_t>& f) {
             // Same route, but the strip entry's value is set near 4 GiB, again giving error 3.
             const uint32_t raw = le32(f, findEntry(f, le32(f, 4), 330) + 8);
             putLe32(f, findEntry(f, raw, 279) + 8, 0xFFFFFF00u);
         },
         3, nullptr},
        {"wider than the codec's cap",
         [](DngPlan& s) { s.rawExtra = [](TiffBuilder& t) { t.removeEntry(256); t.longEntry(256, (1u << 20) + 1); }; },
         asIs, 8, nullptr},
        {"more samples than the file could hold",
         [](DngPlan& s) { s.rawExtra = [](TiffBuilder& t) { t.removeEntry(257); t.longEntry(257, 20000); }; },
         asIs, 8, nullptr},
        {"a black-level cell no tag could fill",
         [](DngPlan& s) { s.blackRepeat = {1000, 1000}; }, asIs, 8, nullptr},
        {"orientation 6", [](DngPlan& s) { s.orientation = 6; }, asIs, 0,
         [](const CDNGFile& d) {
             // Orientation 6 swaps the reported size of the 8 by 6 raw image, and the thumbnail
             // info passes the orientation through unchanged.
             EXPECT_EQ(d.GetWidth(), 6u);
             EXPECT_EQ(d.GetHeight(), 8u);
             unsigned long w = 0, h = 0;
             CDNGFile::Orientation_Type o = 0;
             EXPECT_TRUE(d.GetThumbnailInfo(w, h, o));
             EXPECT_EQ(o, 6);
         }},
    };
    // Each case starts from a fresh plan and a fresh CDNGFile, so nothing carries over between
    // cases; SCOPED_TRACE names the case in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DngPlan plan = baseSpec();
        c.plan(plan);
        std::vector<uint8_t> bytes = DngBuilder::build(plan);
        c.patch(bytes);
        CDNGFile dng;
        const Opened o = openBytes(dng, bytes);
        // Open must return true exactly when the expected code is 0.
        EXPECT_EQ(o.ok, c.error == 0);
        EXPECT_EQ(o.error, c.error);
        // A case expected to succeed that fails to open has already failed the two expectations
        // above, so its field checks are skipped.
        if (c.check && o.ok) {
            c.check(dng);
        }
    }
}

TEST(CDNGFileTest, OneObjectOpensOneFile) {
    TempDir dir;
    const std::string path = dir.file("a.dng");
    writeBytes(path, DngBuilder::build(baseSpec()));
    CDNGFile dng;
    ASSERT_TRUE(dng.Open(path.c_str()));
    EXPECT_EQ(dng.m_strFileName, path);
    // A second Open on an object that already holds a file fails with error 1, the same code as a
    // missing file.
    EXPECT_FALSE(dng.Open(path.c_str()));
    EXPECT_EQ(dng.GetError(), 1);
    CDNGFile missing;
    EXPECT_FALSE(missing.Open(dir.file("none.dng").c_str()));
    EXPECT_EQ(missing.GetError(), 1);
}

TEST(CDNGFileTest, ColourMatricesGiveATransformOnlyWhenInvertible) {
    DngPlan plan = baseSpec();
    // Diagonal 2, 4, 1/2 as rationals, whose inverse, diagonal 0.5, 0.25, 2, is what
    // CalcMatrix1And2 returns in m1.
    plan.colorMatrix1 = {{2, 1}, {0, 1}, {0, 1}, {0, 1}, {4, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 2}};
    plan.asShotNeutral = {{1, 2}, {1, 1}, {4, 5}};
    CDNGFile dng;
    ASSERT_TRUE(openBytes(dng, DngBuilder::build(plan)).ok);
    CStdMatrix m1, m2;
    bool two = true;
    // two starts true so the call is seen to clear it when only one matrix is present.
    ASSERT_TRUE(dng.CalcMatrix1And2(m1, m2, two));
    EXPECT_FALSE(two);
    EXPECT_DOUBLE_EQ(m1.Get(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(m1.Get(1, 1), 0.25);
    EXPECT_DOUBLE_EQ(m1.Get(2, 2), 2.0);
    CDNGTranspose t;
    dng.GetDNGTranspose(t);
    EXPECT_TRUE(t.IsValid());
    // 0.5 × 65535 = 32767.5, truncated to 32767.
    EXPECT_EQ(t.GetAsShotWhiteRGB().red, 32767);

    // The second row is twice the first, so the matrix is singular: CalcMatrix1And2 fails and the
    // transpose stays invalid.
    plan.colorMatrix1 = {{1, 1}, {2, 1}, {3, 1}, {2, 1}, {4, 1}, {6, 1}, {0, 1}, {0, 1}, {1, 1}};
    CDNGFile singular;
    ASSERT_TRUE(openBytes(singular, DngBuilder::build(plan)).ok);
    EXPECT_FALSE(singular.CalcMatrix1And2(m1, m2, two));
    singular.GetDNGTranspose(t);
    EXPECT_FALSE(t.IsValid());
}

TEST(CDNGFileTest, StaticsNameExtensionsTypesAndTags) {
    struct Ext {
        const char* path;
        bool ok;
    };
    // Only all-lower or all-upper ".dng" after a non-empty stem is accepted.
    for (const Ext& e : {Ext{"a.dng", true}, Ext{"a.DNG", true}, Ext{".dng", false},
                         Ext{"a.Dng", false}, Ext{"a.dngx", false}, Ext{"dng", false}}) {
        EXPECT_EQ(CDNGFile::CheckExt(e.path), e.ok) << e.path;
    }
    // RATIONAL takes 8 bytes (two LONGs) and SHORT 2; 13 is outside the known types and gives 0.
    EXPECT_EQ(CDNGFile::GetDataTypeSize(5), 8u);
    EXPECT_EQ(CDNGFile::GetDataTypeSize(3), 2u);
    EXPECT_EQ(CDNGFile::GetDataTypeSize(13), 0u);
    // Tag names are the four-digit hex code followed by the name, and an unknown tag reads
    // "Unknown".
    EXPECT_EQ(CDNGFile::GetTagString(37380), "0x9204 ExporsueBiasValue");
    EXPECT_EQ(CDNGFile::GetTagString(256), "0x0100 ImageWidth*");
    EXPECT_EQ(CDNGFile::GetTagString(36868), "0x9004 DateTimeDigitized");
    EXPECT_EQ(CDNGFile::GetTagString(1), "0x0001 Unknown");
    // Type names lead with a two-digit decimal code.
    EXPECT_EQ(CDNGFile::GetDataTypeString(10), "10 SRATIONAL");
    EXPECT_EQ(CDNGFile::GetDataTypeString(0), "00 UNKNOWN");
    EXPECT_EQ(CDNGFile::CBCycle(), 100);
}
