/*
 * Tests CTiffFile reading and writing uncompressed RGB TIFF files, against libtiff and against
 * files assembled byte by byte with TiffBuilder. Reading is checked by comparing every row with
 * the fixed pattern that patternSample16 gives, or with what libtiff reads from the same bytes.
 * Writing is checked by reading the output back with libtiff and by comparing its directory byte
 * for byte. Two ways in are compared throughout: ReadHeader on an opened file, and ReadHeader
 * given a qv::HeaderFile, the look the listing takes, which must accept and refuse the same files.
 * Hostile files cut, overlap or miscount strips and tag values, and must be refused, or read as
 * libtiff reads them, within bounded memory.
 */
#include "imagefiles/CTiffFile.h"

#include "platform/codec/HeaderFile.h"
#include "support/ReadProbe.h"
#include "support/ReferenceImages.h"
#include "support/TestImages.h"
#include "support/TempDir.h"
#include "support/TiffBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>

#include <fcntl.h>
#include <unistd.h>

using qv::test::TiffBuilder;

namespace {

RGBColor rgb(uint16_t r, uint16_t g, uint16_t b) {
    RGBColor c;
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
}

// The expected colour of pixel (x, y): one patternSample16 value per channel, the same values the
// fixtures and patternPixels16 store.
RGBColor pattern16(uint32_t x, uint32_t y) {
    return rgb(qv::test::ref::patternSample16(x, y, 0), qv::test::ref::patternSample16(x, y, 1),
               qv::test::ref::patternSample16(x, y, 2));
}

bool sameColour(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Compares every row CTiffFile gives with the pattern the fixtures write; reports the first
// difference.
::testing::AssertionResult rowsMatchPattern(CTiffFile& tiff, uint32_t w, uint32_t h) {
    std::vector<RGBColor> row;
    for (uint32_t y = 0; y < h; ++y) {
        // Start and end 0, 0 ask for the whole row, which the size check below relies on.
        if (!tiff.GetLine(y, row, 0, 0)) {
            return ::testing::AssertionFailure() << "GetLine failed at row " << y;
        }
        if (row.size() != w) {
            return ::testing::AssertionFailure() << "row " << y << " has " << row.size();
        }
        for (uint32_t x = 0; x < w; ++x) {
            if (!sameColour(row[x], pattern16(x, y))) {
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Whether the listing's look at a file's layout, through a header file's buffer, takes it.
bool lookTakes(const std::string& path) {
    qv::HeaderFile header;
    CTiffFile look;
    return header.open(path) && look.ReadHeader(header);
}

// Packs the pattern as 6-byte pixels of three 16-bit samples in the file's byte order, high byte
// first when big is set. A sample 0x1234 becomes 12 34 big-endian and 34 12 little-endian.
std::vector<uint8_t> patternPixels16(uint32_t w, uint32_t h, bool big) {
    std::vector<uint8_t> px;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                const uint16_t v = qv::test::ref::patternSample16(x, y, c);
                px.push_back(big ? uint8_t(v >> 8) : uint8_t(v));
                px.push_back(big ? uint8_t(v) : uint8_t(v >> 8));
            }
        }
    }
    return px;
}

// Bytes a writer leaves after a strip's rows, inside its byte count: no pixels.
constexpr uint8_t kPadByte = 0xAB;

// A 16-bit RGB file in strips of `rowsPerStrip` rows, each strip's byte count `padding` bytes
// longer than its rows, with the strip tables of the given types; lastFirst stores the strips
// in the file from the last to the first.
std::vector<uint8_t> buildStripped(uint32_t w, uint32_t h, uint32_t rowsPerStrip, uint32_t padding,
                                   uint16_t offType, uint16_t countType, bool big,
                                   TiffBuilder::Placement placement, bool lastFirst = false) {
    TiffBuilder b(big);
    const std::vector<uint8_t> px = patternPixels16(w, h, big);
    // 6 bytes a pixel. A 4-pixel row in strips of 3 rows gives 72-byte strips, and 5 rows leave a
    // last strip of 48 bytes.
    const size_t stripBytes = size_t(w) * 6 * rowsPerStrip;
    std::vector<std::vector<uint8_t>> strips;
    for (size_t at = 0; at < px.size(); at += stripBytes) {
        const size_t n = std::min<size_t>(stripBytes, px.size() - at);
        strips.emplace_back(px.begin() + at, px.begin() + at + n);
        // The padding follows the rows inside the strip, so the byte count taken from
        // strips[s].size() below includes it.
        strips.back().resize(n + padding, kPadByte);
    }
    std::vector<int> blobs(strips.size());
    // With lastFirst the blobs are added from the last strip down, so they lie in the file in
    // reverse order, while blobs[s] still names strip s.
    for (size_t k = 0; k < strips.size(); ++k) {
        const size_t s = lastFirst ? strips.size() - 1 - k : k;
        blobs[s] = b.addBlob(strips[s]);
    }
    std::vector<TiffBuilder::Value> offsets;
    std::vector<TiffBuilder::Value> counts;
    for (size_t s = 0; s < strips.size(); ++s) {
        offsets.push_back({0, blobs[s]});
        counts.push_back({static_cast<uint32_t>(strips[s].size())});
    }
    // ImageWidth and ImageLength as SHORT, BitsPerSample 16 three times, Compression 1,
    // PhotometricInterpretation 2, the strip offsets and counts in the requested types, and 3
    // samples with the given RowsPerStrip.
    b.shortEntry(256, static_cast<uint16_t>(w));
    b.shortEntry(257, static_cast<uint16_t>(h));
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(259, 1);
    b.shortEntry(262, 2);
    b.entry(273, offType, offsets);
    b.shortEntry(277, 3);
    b.longEntry(278, rowsPerStrip);
    b.entry(279, countType, counts);
    return b.build(placement);
}

// Files written by libtiff through writeTiff in both byte orders, as one strip or as several.
// rowsPerStrip 0 in the layout gives one strip, as the case names show.
TEST(CTiffFileTest, ReadsLibtiffFilesPixelForPixel) {
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        uint32_t rowsPerStrip;
        bool bigEndian;
    };
    const Case cases[] = {
        {"one strip, little-endian", 37, 23, 0, false},
        {"strips of 7 rows, little-endian", 37, 23, 7, false},
        {"one strip, big-endian", 37, 23, 0, true},
        {"strips of 7 rows, big-endian", 37, 23, 7, true},
        // Two small strips: libtiff stores both SHORT byte counts inside the entry.
        {"two strips, counts inline", 5, 5, 3, false},
        {"one-row strips, big-endian", 4, 6, 1, true},
    };
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::ref::TiffLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.rowsPerStrip = c.rowsPerStrip;
        layout.bigEndian = c.bigEndian;
        const std::string path = dir.file("in.tif");
        ASSERT_TRUE(qv::test::ref::writeTiff(path, layout));

        // Queries come after ReadHeader; when ReadHeader fails they fail too, as the hostile-file
        // test checks.
        CTiffFile tiff;
        ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeRead));
        ASSERT_TRUE(tiff.ReadHeader());
        uint32_t w = 0;
        uint32_t h = 0;
        ASSERT_TRUE(tiff.GetSize(w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        std::vector<TiffBit> bits;
        ASSERT_TRUE(tiff.GetBit(bits));
        EXPECT_EQ(bits, (std::vector<TiffBit>{TiffBit16, TiffBit16, TiffBit16}));
        EXPECT_TRUE(rowsMatchPattern(tiff, w, h));
        EXPECT_TRUE(tiff.Close());
    }
}

// Hand-built files whose strip tables are SHORT (3) or LONG (4) in every pairing, held in the
// entry or outside it, padded past their rows, in either placement of directory and data, and with
// strips stored last first. Each must be described alike by the header-file look and read as the
// pattern through the open.
TEST(CTiffFileTest, ReadsStripTablesByTheirDeclaredType) {
    struct Case {
        const char* name;
        uint32_t rowsPerStrip;
        uint32_t padding;
        uint16_t offType;
        uint16_t countType;
        bool big;
        TiffBuilder::Placement placement;
        bool lastFirst = false;
    };
    const uint32_t w = 4;
    const uint32_t h = 5;
    const auto dataFirst = TiffBuilder::Placement::DataFirst;
    const auto dirFirst = TiffBuilder::Placement::DirectoryFirst;
    // With w = 4 and h = 5, strips of 3 rows make two strips of 72 and 48 bytes. Two SHORT values
    // fill the entry's 4-byte field, so those tables sit in the entry itself; five values of
    // either type do not fit and lie outside it.
    const Case cases[] = {
        {"one strip, LONG and LONG", h, 0, 4, 4, false, dataFirst},
        {"one strip, SHORT and SHORT", h, 0, 3, 3, true, dirFirst},
        {"two strips, SHORT inline", 3, 0, 3, 3, false, dirFirst},
        {"two strips, SHORT inline, big-endian", 3, 0, 3, 3, true, dataFirst},
        {"five strips, LONG offsets and SHORT counts", 1, 0, 4, 3, false, dataFirst},
        {"five strips, SHORT offsets and LONG counts", 1, 0, 3, 4, true, dirFirst},
        // Byte counts longer than the rows: each strip's rows start at its own offset, and what
        // follows them is not read.
        {"strips 10 bytes longer than their rows", 1, 10, 4, 3, false, dirFirst},
        {"strips of two rows 6 bytes longer, big-endian", 2, 6, 3, 3, true, dataFirst},
        {"strips stored last first", 1, 0, 4, 4, false, dataFirst, true},
        {"longer strips stored last first", 2, 10, 4, 3, true, dirFirst, true},
    };
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("s.tif");
        ASSERT_TRUE(qv::test::writeBytes(path, buildStripped(w, h, c.rowsPerStrip, c.padding,
                                                             c.offType, c.countType, c.big,
                                                             c.placement, c.lastFirst)));
        // Read through a header file, for a look at the layout, the description is the same.
        qv::HeaderFile header;
        ASSERT_TRUE(header.open(path));
        CTiffFile look;
        ASSERT_TRUE(look.ReadHeader(header));
        uint32_t lw = 0;
        uint32_t lh = 0;
        std::vector<TiffBit> bits;
        ASSERT_TRUE(look.GetSize(lw, lh));
        ASSERT_TRUE(look.GetBit(bits));
        EXPECT_EQ(lw, w);
        EXPECT_EQ(lh, h);
        EXPECT_EQ(bits, (std::vector<TiffBit>{TiffBit16, TiffBit16, TiffBit16}));

        CTiffFile tiff;
        ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeRead));
        ASSERT_TRUE(tiff.ReadHeader());
        EXPECT_TRUE(rowsMatchPattern(tiff, w, h));
        RGBColor px;
        // (3, 4) is the last pixel of the last strip, read from its own offset past any padding of
        // the strips before it.
        ASSERT_TRUE(tiff.GetPixel(3, 4, px));
        EXPECT_TRUE(sameColour(px, pattern16(3, 4)));
    }
}

// A 16-bit RGB WriteData with resolution 300 × 240 in unit 2, which libtiff reads back as inches,
// and a test profile of iccSize bytes. rowsPerStrip 0 gives one strip, as the layout cases show.
WriteData writeData(uint32_t w, uint32_t h, size_t iccSize, uint32_t rowsPerStrip) {
    WriteData d;
    d.width = w;
    d.height = h;
    d.samples = 3;
    d.bits = {TiffBit16, TiffBit16, TiffBit16};
    d.unit = 2;
    d.xRes = 300;
    d.yRes = 240;
    d.icc = qv::test::ref::fakeIccProfile(iccSize);
    d.rowsPerStrip = rowsPerStrip;
    return d;
}

TEST(CTiffFileTest, WrittenFileHasItsLayoutAndLibtiffReadsIt) {
    struct Case {
        const char* name;
        size_t iccSize;
        uint32_t rowsPerStrip;
        uint32_t pixelOffset;
        uint32_t strips;
    };
    // The pixel offsets follow from the layout: 8 header bytes, 2 for the entry count, 12 for each
    // entry and 4 for the link, then 6 bytes of BitsPerSample and 16 of resolutions. With 13
    // entries that is 8 + 2 + 156 + 4 + 6 + 16 = 192. A profile adds an entry, giving 204, and its
    // 3144 bytes; four strips add two 16-byte tables, giving 224.
    const Case cases[] = {
        {"profile, one strip", 3144, 0, 204 + 3144, 1},
        {"no profile, one strip", 0, 50, 192, 1},
        // 50 rows in strips of 16: four strips, the last of 2 rows, with two 4-entry arrays.
        {"no profile, strips of 16", 0, 16, 192 + 32, 4},
    };
    const uint32_t w = 100;
    const uint32_t h = 50;
    // This row is never written. The file must still hold it as white, which is what the writer
    // lays down when the header is set.
    const uint32_t blankRow = 10;
    qv::test::TempDir dir;
    qv::test::ref::LibtiffMessages messages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("out.tif");
        WriteData data = writeData(w, h, c.iccSize, c.rowsPerStrip);
        {
            CTiffFile tiff;
            ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeWrite));
            ASSERT_TRUE(tiff.SetHeaderNew(data));
            std::vector<RGBColor> row(w);
            for (uint32_t y = 0; y < h; ++y) {
                if (y == blankRow) {
                    continue;
                }
                for (uint32_t x = 0; x < w; ++x) {
                    row[x] = pattern16(x, y);
                }
                ASSERT_TRUE(tiff.WriteLine(y, row, 0, w));
            }
            ASSERT_TRUE(tiff.Close());
        }
        // Exactly the bytes before the pixels plus 6 bytes a pixel: nothing is added after the
        // last row.
        EXPECT_EQ(std::filesystem::file_size(path), c.pixelOffset + w * h * 6u);

        qv::test::ref::TiffContent got;
        ASSERT_TRUE(qv::test::ref::readTiff(path, got));
        EXPECT_EQ(got.width, w);
        EXPECT_EQ(got.height, h);
        EXPECT_EQ(got.bits, 16);
        EXPECT_EQ(got.samples, 3);
        EXPECT_TRUE(got.hasRes);
        EXPECT_EQ(got.xRes, 300.0f);
        EXPECT_EQ(got.yRes, 240.0f);
        EXPECT_EQ(got.resUnit, RESUNIT_INCH);
        EXPECT_EQ(got.icc, data.icc);
        ASSERT_EQ(got.samplesData.size(), size_t(w) * h * 3);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                // The skipped row reads back as 0xFFFF in every channel; every other pixel is the
                // pattern.
                const RGBColor want = y == blankRow ? rgb(0xFFFF, 0xFFFF, 0xFFFF) : pattern16(x, y);
                const uint16_t* s = &got.samplesData[(size_t(y) * w + x) * 3];
                ASSERT_TRUE(sameColour(rgb(s[0], s[1], s[2]), want)) << x << "," << y;
            }
        }
        // "c": the strips as stored, not chopped into smaller ones for reading.
        TIFF* t = TIFFOpen(path.c_str(), "rc");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(TIFFNumberOfStrips(t), c.strips);
        uint64_t* offsets = nullptr;
        uint64_t* counts = nullptr;
        ASSERT_EQ(TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets), 1);
        ASSERT_EQ(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts), 1);
        EXPECT_EQ(offsets[0], c.pixelOffset);
        // For strips of 16 over 50 rows, the last strip holds 50 − 3 × 16 = 2 rows, 1,200 bytes.
        const uint32_t lastRows = c.strips == 1 ? h : h - (c.strips - 1) * c.rowsPerStrip;
        EXPECT_EQ(counts[c.strips - 1], lastRows * w * 6u);
        TIFFClose(t);

        CTiffFile back;
        ASSERT_TRUE(back.Open(path.c_str(), OpenModeRead));
        ASSERT_TRUE(back.ReadHeader());
        std::vector<uint8_t> icc;
        // The profile is read back from the directory as it was given, byte for byte.
        ASSERT_TRUE(back.GetICC(icc));
        EXPECT_EQ(icc, data.icc);
        std::vector<RGBColor> row;
        ASSERT_TRUE(back.GetLine(blankRow, row, 0, 0));
        EXPECT_TRUE(sameColour(row[w - 1], rgb(0xFFFF, 0xFFFF, 0xFFFF)));
        ASSERT_TRUE(back.GetLine(h - 1, row, 0, 0));
        EXPECT_TRUE(sameColour(row[7], pattern16(7, h - 1)));
    }
    // No libtiff warning or error was collected while any of the files was read.
    EXPECT_TRUE(qv::test::ref::LibtiffMessages::messages().empty())
        << qv::test::ref::LibtiffMessages::messages().front();
}

// The writer's layout, byte for byte: header, entry count, the entries in their fixed order with
// their types, the link, the arrays and values right after the directory, then white pixels.
TEST(CTiffFileTest, WrittenDirectoryIsExactToTheByte) {
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        uint32_t value;
    };
    struct Case {
        const char* name;
        size_t iccSize;
        uint32_t rowsPerStrip;
        std::vector<Entry> entries;
        uint32_t bitsAt;
        uint32_t xResAt;
        uint32_t pixelsAt;
        std::vector<uint32_t> stripTables; // offsets then byte counts, several strips only
    };
    const uint32_t w = 100;
    const uint32_t h = 50;
    const uint32_t row = w * 6;
    // Entry values are either the value itself or the offset of data beyond the directory: 182 for
    // BitsPerSample right after the link, 188 and 196 for the two 8-byte rationals, 204 for the
    // profile, with the pixels after the profile. With four strips, StripOffsets and
    // StripByteCounts point at 16-byte arrays at 176 and 192, and the resolutions move to 208 and
    // 216.
    const Case cases[] = {
        {"profile, one strip",
         3144,
         0,
         {{254, 4, 1, 0},
          {256, 3, 1, w},
          {257, 3, 1, h},
          {258, 3, 3, 182},
          {259, 3, 1, 1},
          {262, 3, 1, 2},
          {273, 4, 1, 204 + 3144},
          {277, 3, 1, 3},
          {278, 4, 1, h},
          {279, 4, 1, w * h * 6},
          {282, 5, 1, 188},
          {283, 5, 1, 196},
          {296, 3, 1, 2},
          {34675, 7, 3144, 204}},
         182,
         188,
         204 + 3144,
         {}},
        {"no profile, strips of 16 rows",
         0,
         16,
         {{254, 4, 1, 0},
          {256, 3, 1, w},
          {257, 3, 1, h},
          {258, 3, 3, 170},
          {259, 3, 1, 1},
          {262, 3, 1, 2},
          {273, 4, 4, 176},
          {277, 3, 1, 3},
          {278, 4, 1, 16},
          {279, 4, 4, 192},
          {282, 5, 1, 208},
          {283, 5, 1, 216},
          {296, 3, 1, 2}},
         170,
         208,
         224,
         {224, 224 + 16 * row, 224 + 32 * row, 224 + 48 * row, 16 * row, 16 * row, 16 * row,
          2 * row}},
    };
    // The writer's header starts with 'II', so a little-endian builder reads its words.
    const TiffBuilder le(false);
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("exact.tif");
        WriteData data = writeData(w, h, c.iccSize, c.rowsPerStrip);
        {
            CTiffFile tiff;
            ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeWrite));
            ASSERT_TRUE(tiff.SetHeaderNew(data));
            // No row is written: the file must still come out at full size, with every pixel byte
            // 0xFF.
            ASSERT_TRUE(tiff.Close());
        }
        const std::vector<uint8_t> f = qv::test::readBytes(path);
        ASSERT_EQ(f.size(), c.pixelsAt + size_t(w) * h * 6);
        // The byte order, the value 42, and the first directory at offset 8.
        EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 8),
                  (std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0}));
        ASSERT_EQ(le.get16(f, 8), c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const size_t at = 10 + 12 * i;
            const Entry& e = c.entries[i];
            SCOPED_TRACE(e.tag);
            EXPECT_EQ(le.get16(f, at), e.tag);
            EXPECT_EQ(le.get16(f, at + 2), e.type);
            EXPECT_EQ(le.get32(f, at + 4), e.count);
            EXPECT_EQ(le.get32(f, at + 8), e.value);
        }
        const size_t link = 10 + 12 * c.entries.size();
        // A link of 0: the file has a single directory.
        EXPECT_EQ(le.get32(f, link), 0u);
        // The first value outside the directory lies directly after the link.
        ASSERT_EQ(c.bitsAt, link + 4);
        for (uint32_t s = 0; s < 3; ++s) {
            EXPECT_EQ(le.get16(f, c.bitsAt + 2 * s), 16);
        }
        for (size_t i = 0; i < c.stripTables.size(); ++i) {
            // The strip tables follow the 6 BitsPerSample bytes. Offsets step by 16 rows of 600
            // bytes, and the last count is 2 rows.
            EXPECT_EQ(le.get32(f, c.bitsAt + 6 + 4 * i), c.stripTables[i]) << "table word " << i;
        }
        const uint32_t rationals[] = {300, 1, 240, 1};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(le.get32(f, c.xResAt + 4 * i), rationals[i]);
        }
        // The profile starts 16 bytes after XResolution, right after the two rationals; with no
        // profile there is nothing to compare.
        EXPECT_TRUE(std::equal(data.icc.begin(), data.icc.end(), f.begin() + c.xResAt + 16));
        EXPECT_TRUE(
            std::all_of(f.begin() + c.pixelsAt, f.end(), [](uint8_t b) { return b == 0xFF; }));
    }
}

// bytesLeft is the size the file must have after the refusal and Close: 0 for most requests, 10
// for two samples and 192 for the two unknown depths. 192 is the directory and values of a file
// without a profile, as in the layout test.
TEST(CTiffFileTest, WriterRefusesBadRequests) {
    struct Case {
        const char* name;
        std::function<void(WriteData&)> change;
        uintmax_t bytesLeft;
    };
    const Case cases[] = {
        {"zero horizontal resolution", [](WriteData& d) { d.xRes = 0; }, 0},
        {"zero unit", [](WriteData& d) { d.unit = 0; }, 0},
        {"zero depth", [](WriteData& d) { d.bits[0] = static_cast<TiffBit>(0); }, 0},
        {"no depth at all", [](WriteData& d) { d.bits.clear(); }, 0},
        // Sizes are written as SHORT values.
        {"width above 65535", [](WriteData& d) { d.width = 65536; }, 0},
        {"height above 65535", [](WriteData& d) { d.height = 70000; }, 0},
        {"fewer depths than samples", [](WriteData& d) { d.bits.resize(2); }, 0},
        {"mixed depths", [](WriteData& d) { d.bits[1] = TiffBit8; }, 0},
        {"two samples", [](WriteData& d) { d.samples = 2; }, 10},
        {"depth of 12", [](WriteData& d) { d.bits.assign(3, static_cast<TiffBit>(12)); }, 192},
        // A depth whose low 16 bits read 16 is still no depth the writer knows.
        {"depth of 65552", [](WriteData& d) { d.bits.assign(3, static_cast<TiffBit>(65552)); },
         192},
    };
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.tif");
        WriteData data = writeData(20, 10, 0, 0);
        c.change(data);
        CTiffFile tiff;
        ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeWrite));
        EXPECT_FALSE(tiff.SetHeaderNew(data));
        // Close runs whatever SetHeaderNew returned, so the file is closed before its size is
        // taken.
        tiff.Close();
        EXPECT_EQ(std::filesystem::file_size(path), c.bytesLeft);
    }
}

// How a 64 x 60 16-bit RGB file of 10-row strips is stored: each strip's byte count against
// its 3,840 bytes of rows, the strips' order in the file, its bit order and stray tags, tile tags
// among them.
struct StripLayout {
    // Where the strips lie in the file: in their own order, reversed, or in a fixed order of the
    // six strips.
    enum class Order { InOrder, LastFirst, Shuffled };
    // A negative value makes a count short of its rows; for example −6 leaves out one pixel.
    std::vector<int> extra = std::vector<int>(6, 0); // bytes each count has beyond its rows
    Order order = Order::InOrder;
    bool bigEndian = false;
    int fillOrder = 0;          // 0: no tag
    bool colorMap = false;      // a colour map libtiff takes
    bool palette = false;       // PhotometricInterpretation 3
    uint32_t rowsPerStrip = 10; // 60: one strip
    // The first strips hold no byte, and the next one all the rows.
    int emptyFirst = 0;
    // Image height in rows; together with rowsPerStrip it sets the number of strips, for example
    // 64 rows in strips of 4 give 16.
    uint32_t height = 60;
    uint32_t tileWidth = 0; // 0: no tag
    uint32_t tileLength = 0;
    // TileOffsets and TileByteCounts beside the strip tables, holding another picture (every
    // sample inverted) in tiles of tileWidth x tileLength, or in the strips' rows without them.
    bool tileTables = false;
};

// A picture of 6-byte pixels cut into chunks of cw x ch pixels, row of chunks by row, each whole
// and zero past the picture's edges.
std::vector<std::vector<uint8_t>> cutIntoChunks(const std::vector<uint8_t>& px, uint32_t w,
                                                uint32_t h, uint32_t cw, uint32_t ch) {
    std::vector<std::vector<uint8_t>> chunks;
    for (uint32_t top = 0; top < h; top += ch) {
        for (uint32_t left = 0; left < w; left += cw) {
            std::vector<uint8_t> chunk(size_t(cw) * ch * 6, 0);
            for (uint32_t y = top; y < std::min(h, top + ch); ++y) {
                // The picture columns inside this chunk: for a 64-wide picture and 16-wide chunks
                // always 16; for a 10-wide chunk starting at column 60, only 4, and the chunk's
                // other 6 columns stay zero.
                const uint32_t n = std::min(w, left + cw) - left;
                std::copy_n(px.begin() + (size_t(y) * w + left) * 6, size_t(n) * 6,
                            chunk.begin() + size_t(y - top) * cw * 6);
            }
            chunks.push_back(std::move(chunk));
        }
    }
    return chunks;
}

// Writes the file a StripLayout describes. The pattern is cut into strips, which are added to the
// builder in the layout's order, each with its byte count changed by its extra bytes. Then come
// the tags, optional fill order, colour map, tile sizes and tile tables, with the data placed
// before the directory.
std::vector<uint8_t> stripLayoutFile(const StripLayout& l) {
    constexpr uint32_t kW = 64;
    const uint32_t kH = l.height;
    const std::vector<uint8_t> px = patternPixels16(kW, kH, l.bigEndian);
    const size_t stripBytes = size_t(kW) * 6 * l.rowsPerStrip;
    // Rounded up: 60 rows in strips of 10 give 6 strips, and 64 rows in strips of 4 give 16.
    const size_t strips = (kH + l.rowsPerStrip - 1) / l.rowsPerStrip;
    TiffBuilder b(l.bigEndian);
    std::vector<int> blobs(strips, -1);
    std::vector<uint32_t> counts(strips);
    std::vector<size_t> place(strips);
    std::iota(place.begin(), place.end(), size_t(0));
    if (l.order == StripLayout::Order::LastFirst) {
        std::reverse(place.begin(), place.end());
    } else if (l.order == StripLayout::Order::Shuffled) {
        // A fixed order of the six strips of the default layout; resize trims it when there are
        // fewer.
        place = {3, 0, 5, 1, 4, 2};
        place.resize(strips);
    }
    for (size_t s : place) {
        const size_t from = s * stripBytes;
        // Only the last strip can be short, where px.size() − from is below stripBytes.
        const size_t n = std::min(stripBytes, px.size() - from);
        std::vector<uint8_t> strip(px.begin() + from, px.begin() + from + n);
        if (l.emptyFirst > 0) {
            // The whole image in the strip after the empty ones, every count but its own 0.
            strip = s == size_t(l.emptyFirst) ? px : std::vector<uint8_t>{};
        }
        // Strips past the listed extras get 0. The count is the bytes stored plus the extra, so a
        // negative extra claims fewer bytes than the rows.
        const int extra = s < l.extra.size() ? l.extra[s] : 0;
        counts[s] = static_cast<uint32_t>(int(strip.size()) + extra);
        // Bytes past the rows are in the file: a count that claims them claims no hole.
        strip.resize(strip.size() + std::max(extra, 0), kPadByte);
        // An empty strip is stored as a single pad byte while its count stays 0.
        blobs[s] = b.addBlob(strip.empty() ? std::vector<uint8_t>(1, kPadByte) : strip);
    }
    std::vector<TiffBuilder::Value> offsets;
    std::vector<TiffBuilder::Value> countValues;
    for (size_t s = 0; s < strips; ++s) {
        offsets.push_back({0, blobs[s]});
        countValues.push_back({counts[s]});
    }
    b.shortEntry(256, kW);
    b.shortEntry(257, kH);
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(259, 1);
    // PhotometricInterpretation 3 on the same three 16-bit samples.
    b.shortEntry(262, l.palette ? 3 : 2);
    if (l.fillOrder != 0) {
        b.shortEntry(266, static_cast<uint16_t>(l.fillOrder));
    }
    b.entry(273, 4, offsets);
    b.shortEntry(277, 3);
    b.longEntry(278, l.rowsPerStrip);
    b.entry(279, 4, countValues);
    if (l.colorMap) {
        // Three tables of 2^16 SHORT values, 6 << 16 bytes, each byte 0x11.
        b.rawEntry(320, 3, 3u << 16, std::vector<uint8_t>(size_t(6) << 16, 0x11));
    }
    if (l.tileWidth != 0) {
        b.longEntry(322, l.tileWidth);
    }
    if (l.tileLength != 0) {
        b.longEntry(323, l.tileLength);
    }
    if (l.tileTables) {
        // Tile tables hold the pattern with every byte inverted, so pixels read through them can
        // be told from those of the strips.
        std::vector<uint8_t> other = px;
        for (uint8_t& byte : other) {
            byte = static_cast<uint8_t>(~byte);
        }
        // Without both tile sizes, the picture for the tile tables is cut in the strips' rows
        // instead of tiles.
        const bool tiles = l.tileWidth != 0 && l.tileLength != 0;
        std::vector<TiffBuilder::Value> tileOffsets;
        std::vector<TiffBuilder::Value> tileCounts;
        for (std::vector<uint8_t>& chunk : cutIntoChunks(other, kW, kH, tiles ? l.tileWidth : kW,
                                                         tiles ? l.tileLength : l.rowsPerStrip)) {
            tileCounts.push_back({static_cast<uint32_t>(chunk.size())});
            tileOffsets.push_back({0, b.addBlob(std::move(chunk))});
        }
        b.entry(324, 4, tileOffsets);
        b.entry(325, 4, tileCounts);
    }
    return b.build(TiffBuilder::Placement::DataFirst);
}

// Files from other writers, held against libtiff on the same bytes: a file the reader lists
// opens with every pixel libtiff reads from it, through rows asked for one by one and through
// the rows in the order they lie in the file; a file libtiff reads only by guessing its byte
// counts, reads as tiles, or cannot read whole, is refused by the listing's look and by the open
// alike.
TEST(CTiffFileTest, EachStripLayoutGetsLibtiffsPixels) {
    // What libtiff makes of a file: reads it as strips, reads it as tiles, reads it only by
    // working out the byte counts itself, or fails.
    enum class Libtiff { Reads, ReadsTiles, Guesses, Fails };
    struct Case {
        const char* name;
        StripLayout layout;
        Libtiff libtiff;
        // Whether both the look and ReadHeader must accept the file.
        bool listed;
    };
    using Order = StripLayout::Order;
    auto layout = [](auto change) {
        StripLayout l;
        change(l);
        return l;
    };
    // Each of the six counts is 16 bytes longer than its 3,840 bytes of rows, 64 × 6 × 10.
    const std::vector<int> longer(6, 16);
    const Case cases[] = {
        {"in order", {}, Libtiff::Reads, true},
        {"each count 16 bytes longer than its rows",
         layout([&](StripLayout& l) { l.extra = longer; }), Libtiff::Reads, true},
        {"the same, stored last first", layout([&](StripLayout& l) {
             l.extra = longer;
             l.order = Order::LastFirst;
         }),
         Libtiff::Reads, true},
        {"the same, shuffled, big-endian", layout([&](StripLayout& l) {
             l.extra = longer;
             l.order = Order::Shuffled;
             l.bigEndian = true;
         }),
         Libtiff::Reads, true},
        {"only the last count longer", layout([](StripLayout& l) { l.extra = {0, 0, 0, 0, 0, 9}; }),
         Libtiff::Reads, true},
        {"one strip, its count longer", layout([](StripLayout& l) {
             l.rowsPerStrip = 60;
             l.extra = {100};
         }),
         Libtiff::Reads, true},
        {"strip 0's count unlike strip 1's",
         layout([](StripLayout& l) { l.extra = {16, 0, 0, 0, 0, 0}; }), Libtiff::Guesses, false},
        {"strip 1's count short of its rows",
         layout([](StripLayout& l) { l.extra = {0, -6, 0, 0, 0, 0}; }), Libtiff::Guesses, false},
        {"the last count a byte short of its rows",
         layout([](StripLayout& l) { l.extra = {0, 0, 0, 0, 0, -1}; }), Libtiff::Fails, false},
        {"five empty strips, then one of the whole image",
         layout([](StripLayout& l) { l.emptyFirst = 5; }), Libtiff::Fails, false},
        {"FillOrder 2", layout([](StripLayout& l) { l.fillOrder = 2; }), Libtiff::Reads, true},
        {"FillOrder 2, big-endian, shuffled", layout([](StripLayout& l) {
             l.fillOrder = 2;
             l.bigEndian = true;
             l.order = Order::Shuffled;
         }),
         Libtiff::Reads, true},
        {"FillOrder 1", layout([](StripLayout& l) { l.fillOrder = 1; }), Libtiff::Reads, true},
        {"a colour map in an RGB image", layout([](StripLayout& l) { l.colorMap = true; }),
         Libtiff::Reads, true},
        // Any tile tag makes the file tiled to libtiff, which then takes the strip tables for
        // tile tables, or the tile tables where there are both.
        {"64 x 64 in strips of 4 rows, with tile sizes of 16 x 16", layout([](StripLayout& l) {
             l.height = 64;
             l.rowsPerStrip = 4;
             l.tileWidth = l.tileLength = 16;
         }),
         Libtiff::ReadsTiles, false},
        {"the same, with tile tables of another picture", layout([](StripLayout& l) {
             l.height = 64;
             l.rowsPerStrip = 4;
             l.tileWidth = l.tileLength = 16;
             l.tileTables = true;
         }),
         Libtiff::ReadsTiles, false},
        {"strips with a tile width alone", layout([](StripLayout& l) { l.tileWidth = 16; }),
         Libtiff::Fails, false},
        {"strips with a tile length alone", layout([](StripLayout& l) { l.tileLength = 16; }),
         Libtiff::Fails, false},
        // Without tile sizes the file is stripped, but libtiff reads its strips from the tile
        // tables that follow the strip tables.
        {"strips with tile tables of another picture and no tile sizes",
         layout([](StripLayout& l) { l.tileTables = true; }), Libtiff::Reads, false},
    };
    qv::test::TempDir dir;
    const std::string path = dir.file("layout.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(qv::test::writeBytes(path, stripLayoutFile(c.layout)));
        qv::test::ref::TiffContent lib;
        bool libRead = false;
        bool libGuessed = false;
        {
            // Messages are collected only within this block, for the one readTiff call.
            qv::test::ref::LibtiffMessages messages;
            libRead = qv::test::ref::readTiff(path, lib);
            for (const std::string& m : messages.messages()) {
                libGuessed =
                    libGuessed || m.find("calculating from imagelength") != std::string::npos;
            }
        }
        // These checks pin each case's expected libtiff outcome before CTiffFile is tried. Reads
        // means read without guessing and not as tiles; Guesses is recognised by libtiff's message
        // about calculating byte counts from the image length.
        ASSERT_EQ(libRead && !libGuessed && !lib.tiled, c.libtiff == Libtiff::Reads);
        ASSERT_EQ(libRead && lib.tiled, c.libtiff == Libtiff::ReadsTiles);
        ASSERT_EQ(libGuessed, c.libtiff == Libtiff::Guesses);

        // The look and the open must agree with the case and with each other.
        EXPECT_EQ(lookTakes(path), c.listed);
        CTiffFile tiff;
        ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeRead));
        const bool opened = tiff.ReadHeader();
        EXPECT_EQ(opened, c.listed);
        // Only files both expected and found to be accepted go on to the pixel comparisons.
        if (!opened || !c.listed) {
            continue;
        }
        const uint32_t w = lib.width;
        const uint32_t h = lib.height;
        ASSERT_EQ(lib.samplesData.size(), size_t(w) * h * 3);
        // Compares a row with libtiff's samples for row y. samplesData holds three 16-bit values a
        // pixel, row after row, so pixel (x, y) starts at (y × w + x) × 3.
        auto libRow = [&](uint32_t y, const RGBColor* row) -> ::testing::AssertionResult {
            for (uint32_t x = 0; x < w; ++x) {
                const uint16_t* want = lib.samplesData.data() + (size_t(y) * w + x) * 3;
                if (row[x].red != want[0] || row[x].green != want[1] || row[x].blue != want[2]) {
                    return ::testing::AssertionFailure()
                           << "row " << y << " pixel " << x << ": " << row[x].red << ","
                           << row[x].green << "," << row[x].blue << " where libtiff gives "
                           << want[0] << "," << want[1] << "," << want[2];
                }
            }
            return ::testing::AssertionSuccess();
        };
        std::vector<RGBColor> row;
        for (uint32_t y = 0; y < h; ++y) {
            ASSERT_TRUE(tiff.GetLine(y, row, 0, 0)) << "row " << y;
            ASSERT_TRUE(libRow(y, row.data()));
        }
        // Next every row is read once in the order the strips lie in the file. ReadNextRow reports
        // which row it gave; each row must come exactly once, and after h rows another call fails.
        ASSERT_TRUE(tiff.StartFileOrder());
        std::vector<bool> seen(h, false);
        row.assign(w, RGBColor{});
        for (uint32_t i = 0; i < h; ++i) {
            // Starts out of range, so a call that reports no row fails the check below.
            uint32_t y = h;
            ASSERT_TRUE(tiff.ReadNextRow(y, row.data())) << "read " << i;
            ASSERT_LT(y, h);
            EXPECT_FALSE(seen[y]) << "row " << y << " twice";
            seen[y] = true;
            ASSERT_TRUE(libRow(y, row.data()));
        }
        uint32_t past = 0;
        EXPECT_FALSE(tiff.ReadNextRow(past, row.data()));
    }
}

// The bytes of a file the writer makes with no rows written, or an empty vector when any step
// fails. The temporary directory is removed on return, after the bytes have been read.
std::vector<uint8_t> ownFile(uint32_t w, uint32_t h, size_t iccSize) {
    qv::test::TempDir dir;
    const std::string path = dir.file("own.tif");
    CTiffFile tiff;
    WriteData data = writeData(w, h, iccSize, 0);
    if (!tiff.Open(path.c_str(), OpenModeWrite) || !tiff.SetHeaderNew(data) || !tiff.Close()) {
        return {};
    }
    return qv::test::readBytes(path);
}

// A 16-bit RGB image of w x h whose strips, one row each, all point at the same single row.
std::vector<uint8_t> sharedStrips(uint32_t w, uint32_t h) {
    TiffBuilder b(false);
    const int row = b.addBlob(patternPixels16(w, 1, false));
    // h strips of one row each, all at one place: together they claim 6 × w × h bytes, while the
    // file holds 6 × w of pixels.
    std::vector<TiffBuilder::Value> offsets(h, TiffBuilder::Value{0, row});
    std::vector<TiffBuilder::Value> counts(h, TiffBuilder::Value{w * 6});
    b.shortEntry(256, static_cast<uint16_t>(w));
    b.shortEntry(257, static_cast<uint16_t>(h));
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(262, 2);
    b.entry(273, 4, offsets);
    b.shortEntry(277, 3);
    b.longEntry(278, 1);
    b.entry(279, 4, counts);
    return b.build(TiffBuilder::Placement::DataFirst);
}

TEST(CTiffFileTest, TruncatedAndHostileFilesFail) {
    // A valid little file to spoil: header, directory first (entries from offset 10), then data.
    const uint32_t w = 4;
    const uint32_t h = 3;
    // One strip of all three rows, with LONG tables and the directory before the data, so cases
    // can patch entries in place.
    auto valid = [&]() {
        return buildStripped(w, h, h, 0, 4, 4, false, TiffBuilder::Placement::DirectoryFirst);
    };
    const TiffBuilder le(false);
    // Finds a tag's 12-byte entry in the first directory. The directory's offset is the word at
    // byte 4 and its entry count the first two bytes there; the result is 0 when the tag is
    // absent.
    auto entryAt = [&](const std::vector<uint8_t>& f, uint16_t tag) -> size_t {
        const uint32_t ifd = le.get32(f, 4);
        const uint16_t n = le.get16(f, ifd);
        for (size_t i = 0; i < n; ++i) {
            if (le.get16(f, ifd + 2 + 12 * i) == tag) {
                return ifd + 2 + 12 * i;
            }
        }
        return 0;
    };
    // A one-strip file without Compression or RowsPerStrip, to which a case adds an entry before
    // the file is built.
    auto withExtraEntry = [&](const std::function<void(TiffBuilder&)>& extra) {
        const std::vector<uint8_t> px = patternPixels16(w, h, false);
        TiffBuilder b(false);
        const int blob = b.addBlob(px);
        b.shortEntry(256, w);
        b.shortEntry(257, h);
        b.entry(258, 3, {{16}, {16}, {16}});
        b.shortEntry(262, 2);
        b.entry(273, 4, {{0, blob}});
        b.shortEntry(277, 3);
        b.entry(279, 4, {{static_cast<uint32_t>(px.size())}});
        extra(b);
        return b.build(TiffBuilder::Placement::DataFirst);
    };
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
    };
    const Case cases[] = {
        {"own file one byte short",
         [&] {
             // The writer's own 8 × 4 output, missing its last pixel byte.
             std::vector<uint8_t> f = ownFile(8, 4, 0);
             f.pop_back();
             return f;
         }},
        {"pixels cut short",
         [&] {
             std::vector<uint8_t> f = valid();
             // Removes 7 of the 72 pixel bytes at the end of the file.
             f.erase(f.end() - 7, f.end());
             return f;
         }},
        {"empty file", [] { return std::vector<uint8_t>{}; }},
        {"unknown byte order",
         [&] {
             std::vector<uint8_t> f = valid();
             // Neither of the two byte-order marks.
             f[0] = f[1] = 'X';
             return f;
         }},
        {"version 43",
         [&] {
             std::vector<uint8_t> f = valid();
             // Any version but 42.
             f[2] = 43;
             return f;
         }},
        {"directory past the end",
         [&] {
             std::vector<uint8_t> f = valid();
             // A directory offset equal to the file's size: nothing of the directory can be read.
             le.put32(f, 4, static_cast<uint32_t>(f.size()));
             return f;
         }},
        {"entry count past the end",
         [&] {
             std::vector<uint8_t> f = valid();
             // 65,535 entries of 12 bytes need about 786 KB, far more than the file holds.
             le.put16(f, le.get32(f, 4), 0xFFFF);
             return f;
         }},
        {"strip offset past the end",
         [&] {
             std::vector<uint8_t> f = valid();
             // In an entry the type is at +2, the count at +4 and the value field at +8; a single
             // LONG sits in the value field itself.
             le.put32(f, entryAt(f, 273) + 8, 0xFFFFFFF0u);
             return f;
         }},
        {"strip byte count beyond the file",
         [&] {
             std::vector<uint8_t> f = valid();
             // A count of about 2 GB for one strip, against a file of a few hundred bytes.
             le.put32(f, entryAt(f, 279) + 8, 0x7FFFFFFFu);
             return f;
         }},
        {"strips that do not hold every row",
         [&] {
             std::vector<uint8_t> f = valid();
             // One row short: 48 bytes for three rows of 24.
             le.put32(f, entryAt(f, 279) + 8, w * 6 * (h - 1));
             return f;
         }},
        {"strip table of a huge count",
         [&] {
             std::vector<uint8_t> f = valid();
             // 2^30 LONG offsets, 4 GiB of table.
             le.put32(f, entryAt(f, 273) + 4, 0x40000000u);
             return f;
         }},
        {"strip table as RATIONAL",
         [&] {
             std::vector<uint8_t> f = valid();
             // Type 5, RATIONAL, for a table of offsets.
             le.put16(f, entryAt(f, 273) + 2, 5);
             return f;
         }},
        {"BitsPerSample array past the end",
         [&] {
             std::vector<uint8_t> f = valid();
             // Three SHORT values do not fit the 4-byte field, so +8 holds their offset; it moves
             // to just below 2^32.
             le.put32(f, entryAt(f, 258) + 8, 0xFFFFFF00u);
             return f;
         }},
        // A colour map of the count libtiff takes: three tables of 2^16 values.
        {"palette image",
         [&] {
             std::vector<uint8_t> f = withExtraEntry([](TiffBuilder& b) {
                 b.rawEntry(320, 3, 3u << 16, std::vector<uint8_t>(size_t(6) << 16, 0));
             });
             // PhotometricInterpretation set to 3 beside a colour map of the count libtiff takes.
             le.put16(f, entryAt(f, 262) + 8, 3);
             return f;
         }},
        {"separate planes",
         [&] { return withExtraEntry([](TiffBuilder& b) { b.shortEntry(284, 2); }); }},
        // Every strip points at the same row of bytes: the image claims more pixel bytes than
        // its strips hold inside the file (small: only the overlap shows; large: the image
        // would not even fit the file).
        {"strips sharing their bytes", [&] { return sharedStrips(4, 3); }},
        {"many strips sharing one row", [&] { return sharedStrips(100, 600); }},
        {"strips overlapping by one byte",
         [&] {
             std::vector<uint8_t> f =
                 buildStripped(w, h, 1, 0, 4, 4, false, TiffBuilder::Placement::DirectoryFirst);
             // With one row a strip there are three 24-byte strips. The StripOffsets value field
             // holds the table's offset, and the second offset moves back one byte, onto the first
             // strip's last byte.
             const size_t table = le.get32(f, entryAt(f, 273) + 8);
             le.put32(f, table + 4, le.get32(f, table + 4) - 1);
             return f;
         }},
        // A row that alone would need more bytes than the whole file holds.
        {"row wider than the file",
         [&] {
             std::vector<uint8_t> f = withExtraEntry([](TiffBuilder&) {});
             // ImageWidth 60,000: one row alone would need 360,000 bytes.
             le.put16(f, entryAt(f, 256) + 8, 60000);
             return f;
         }},
    };
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.make();
        const std::string path = dir.file("hostile.tif");
        ASSERT_TRUE(qv::test::writeBytes(path, bytes));
        // Each spoiled file is refused by both ways in, and after the refusal GetSize and GetLine
        // fail as well.
        EXPECT_FALSE(lookTakes(path));
        CTiffFile tiff;
        ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeRead));
        EXPECT_FALSE(tiff.ReadHeader());
        uint32_t fw = 0;
        uint32_t fh = 0;
        EXPECT_FALSE(tiff.GetSize(fw, fh));
        std::vector<RGBColor> row;
        EXPECT_FALSE(tiff.GetLine(0, row, 0, 0));
    }
}

// The entry of a tag in the first directory of a little-endian file.
size_t entryOffset(const std::vector<uint8_t>& f, uint16_t tag) {
    const TiffBuilder le(false);
    const uint32_t ifd = le.get32(f, 4);
    const uint16_t n = le.get16(f, ifd);
    for (size_t i = 0; i < n; ++i) {
        if (le.get16(f, ifd + 2 + 12 * i) == tag) {
            return ifd + 2 + 12 * i;
        }
    }
    return 0;
}

using Mutation = std::function<void(std::vector<uint8_t>&)>;

// Where an entry's values go when they do not fit its field.
constexpr uint32_t kValuesAt = 32768;
// A count whose values run far past the end of any file here.
constexpr uint32_t kPastTheEnd = 200000000;

// Bytes per value of a field type: 2 for SHORT (3) and its signed form, 4 for LONG (4) and the
// other 4-byte types, 8 for RATIONAL (5) and the other 8-byte types, and 1 for the rest, BYTE and
// SBYTE among them.
uint32_t typeBytes(uint16_t type) {
    switch (type) {
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
        return 8;
    default:
        return 1;
    }
}

// Gives the entry of a tag another type and count, with the first values given (RATIONALs as
// their two words) inline when the count fits the field, else at kValuesAt.
Mutation setEntry(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint32_t> values) {
    return [=](std::vector<uint8_t>& f) {
        const TiffBuilder le(false);
        const size_t at = entryOffset(f, tag);
        ASSERT_NE(at, 0u);
        le.put16(f, at + 2, type);
        le.put32(f, at + 4, count);
        // The value field is cleared first, so no byte of the old value stays beside shorter
        // inline values.
        le.put32(f, at + 8, 0);
        const uint32_t size = typeBytes(type);
        // Values fit the entry when count × size is at most 4 bytes: two SHORTs do, three do not.
        // The product is taken in 64 bits.
        const bool inline_ = uint64_t(count) * size <= 4;
        // Values that do not fit go to kValuesAt, which the caller's zero padding must reach.
        size_t where = inline_ ? at + 8 : kValuesAt;
        if (!inline_) {
            le.put32(f, at + 8, kValuesAt);
        }
        // 8-byte types get their values as 4-byte words, so a RATIONAL's numerator and denominator
        // are two values, as in {300, 1}.
        const uint32_t step = size == 8 ? 4 : size;
        for (uint32_t v : values) {
            if (step == 1) {
                f[where] = static_cast<uint8_t>(v);
            } else if (step == 2) {
                le.put16(f, where, static_cast<uint16_t>(v));
            } else {
                le.put32(f, where, v);
            }
            where += step;
        }
    };
}

// A 4 x 3 16-bit RGB image in strips of a row (at 8, 32 and 56), with every tag the 16-bit
// reader reads and an 8-byte profile, padded with zeros to padTo bytes; extra adds entries after
// the others and dropTag (when not 0) leaves one out.
std::vector<uint8_t> countsBase(size_t padTo, const std::function<void(TiffBuilder&)>& extra = {},
                                uint16_t dropTag = 0) {
    TiffBuilder b(false);
    const int pixels = b.addBlob(patternPixels16(4, 3, false));
    b.shortEntry(256, 4);
    b.shortEntry(257, 3);
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(259, 1);
    b.shortEntry(262, 2);
    b.entry(273, 4, {{0, pixels}, {24, pixels}, {48, pixels}});
    b.shortEntry(277, 3);
    b.longEntry(278, 1);
    b.entry(279, 4, {{24}, {24}, {24}});
    b.rationalEntry(282, 300, 1);
    b.rationalEntry(283, 300, 1);
    b.shortEntry(284, 1);
    b.shortEntry(296, 2);
    b.rawEntry(34675, 7, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    if (extra) {
        extra(b);
    }
    if (dropTag != 0) {
        b.removeEntry(dropTag);
    }
    std::vector<uint8_t> f = b.build(TiffBuilder::Placement::DataFirst);
    // Zeros after the built file give room for values written at kValuesAt; a padTo below the
    // built size leaves the file as it is.
    f.resize(std::max(f.size(), padTo), 0);
    return f;
}

// What libtiff, as the program opens a file's header, makes of the first directory.
struct LibtiffView {
    bool read = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 0;
    uint16_t bits = 0;
    uint16_t compression = 0;
    // Photometric is read without a default, so whether the tag is present is kept, and its value
    // is compared only then.
    bool hasPhotometric = false;
    uint16_t photometric = 0;
    std::vector<uint8_t> icc;
};

// Uses the header file's own TIFF handle, so libtiff sees the bytes the look sees. Fields with
// defaults go through TIFFGetFieldDefaulted: a dropped SamplesPerPixel gives libtiff's default,
// against which the reader's value is compared.
LibtiffView libtiffView(const std::string& path) {
    LibtiffView v;
    qv::HeaderFile file;
    TIFF* t = file.open(path) ? file.tiff() : nullptr;
    if (!t) {
        return v;
    }
    v.read = true;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &v.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &v.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &v.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &v.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &v.compression);
    v.hasPhotometric = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &v.photometric) == 1;
    uint32_t iccSize = 0;
    const uint8_t* icc = nullptr;
    // The profile pointer belongs to libtiff's handle, so its bytes are copied before the header
    // file goes out of scope.
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccSize, &icc) == 1 && icc) {
        v.icc.assign(icc, icc + iccSize);
    }
    return v;
}

// Each tag the 16-bit reader reads, with counts libtiff takes and counts it does not, and strip
// tables longer and shorter than the image needs: the reader gives libtiff's answer (the file
// refused, or the tag passed over, or its values taken) and, where it reads the file, libtiff's
// values. A strip table that libtiff pads with zeros leaves strips that are no pixels, which is
// refused here on purpose.
TEST(CTiffFileTest, EachCountGetsLibtiffsAnswer) {
    struct Case {
        const char* name;
        Mutation change;
        bool libtiffReads;
        bool weRead;
    };
    // Half of kPastTheEnd for RATIONAL counts, whose 8-byte values reach as far as twice as many
    // 4-byte ones.
    const uint32_t pastHalf = kPastTheEnd / 2;
    // Rebuilds the base file, keeping its padded size, with the extra entries added.
    auto add = [](std::function<void(TiffBuilder&)> extra) {
        return [extra](std::vector<uint8_t>& f) { f = countsBase(f.size(), extra); };
    };
    // Rebuilds the base file, keeping its padded size, without the given tag.
    auto drop = [](uint16_t tag) {
        return [tag](std::vector<uint8_t>& f) { f = countsBase(f.size(), {}, tag); };
    };
    const Case cases[] = {
        {"ImageWidth of two values", setEntry(256, 3, 2, {4, 4}), false, false},
        {"ImageWidth of no value", setEntry(256, 3, 0, {}), false, false},
        {"ImageWidth of 8,000 values", setEntry(256, 4, 8000, {4}), false, false},
        {"ImageLength of 8,000 values", setEntry(257, 4, 8000, {3}), false, false},
        {"SamplesPerPixel of 8,000 values", setEntry(277, 4, 8000, {3}), false, false},
        {"RowsPerStrip of 8,000 values", setEntry(278, 4, 8000, {1}), false, false},
        {"PlanarConfiguration of 8,000 values", setEntry(284, 4, 8000, {1}), false, false},
        {"RowsPerStrip past the end of the file", setEntry(278, 4, kPastTheEnd, {1}), false, false},
        {"Compression of 8,000 values", setEntry(259, 4, 8000, {1, 1, 1}), true, true},
        {"Compression of fewer values than samples", setEntry(259, 3, 2, {1, 1}), false, false},
        {"Compression past the end of the file", setEntry(259, 4, kPastTheEnd, {1, 1, 1}), false,
         false},
        {"BitsPerSample of 8,000 values", setEntry(258, 3, 8000, {16, 16, 16}), true, true},
        {"BitsPerSample of one value", setEntry(258, 3, 1, {16}), true, true},
        {"BitsPerSample of fewer values than samples", setEntry(258, 3, 2, {16, 16}), false, false},
        {"BitsPerSample that differ between samples", setEntry(258, 3, 3, {16, 8, 16}), false,
         false},
        {"BitsPerSample past the end of the file", setEntry(258, 3, kPastTheEnd, {16, 16, 16}),
         false, false},
        {"BitsPerSample as LONG, out of range past the samples",
         setEntry(258, 4, 5, {16, 16, 16, 16, 70000}), false, false},
        {"PhotometricInterpretation of 8,000 values", setEntry(262, 4, 8000, {2}), true, true},
        {"ResolutionUnit of 8,000 values", setEntry(296, 4, 8000, {2}), true, true},
        {"ResolutionUnit past the end of the file", setEntry(296, 4, kPastTheEnd, {2}), true, true},
        {"XResolution of 4,000 values", setEntry(282, 5, 4000, {300, 1}), true, true},
        {"YResolution past the end of the file", setEntry(283, 5, pastHalf, {300, 1}), true, true},
        {"XResolution as LONG", setEntry(282, 4, 1, {300}), true, true},
        {"profile past the end of the file", setEntry(34675, 7, kPastTheEnd, {1, 2, 3}), true,
         true},
        {"profile as SHORT values", setEntry(34675, 3, 6, {1, 2, 3, 4, 250, 6}), true, true},
        {"profile as SHORT values above a byte", setEntry(34675, 3, 6, {1, 2, 3, 4, 256, 6}), true,
         true},
        {"profile as negative SBYTE values", setEntry(34675, 6, 6, {1, 2, 0x80, 4, 5, 6}), true,
         true},
        {"StripOffsets longer than the image needs", setEntry(273, 4, 8000, {8, 32, 56}), true,
         true},
        {"StripOffsets running past the end of the file",
         setEntry(273, 4, kPastTheEnd, {8, 32, 56}), true, true},
        {"StripByteCounts longer than the image needs", setEntry(279, 4, 8000, {24, 24, 24}), true,
         true},
        {"StripByteCounts as BYTE values", setEntry(279, 1, 3, {24, 24, 24}), true, true},
        {"StripOffsets shorter than the image needs", setEntry(273, 4, 2, {8, 32}), true, false},
        {"StripByteCounts shorter than the image needs", setEntry(279, 4, 2, {24, 24}), true,
         false},
        {"StripOffsets as RATIONAL", setEntry(273, 5, 3, {8, 32, 56}), false, false},
        {"StripOffsets as negative SLONG", setEntry(273, 9, 3, {8, 32, 0xFFFFFFF0u}), false, false},
        {"ColorMap of a wrong count", add([](TiffBuilder& b) {
             // Three SHORT values, far from the 3 × 2^16 of a 16-bit image's map; libtiff and the
             // reader both still read the file.
             b.entry(320, 3, {{0}, {0}, {0}});
         }),
         true, true},
        // In an RGB image a colour map is no part of the pixels.
        {"ColorMap of three tables of 2^16",
         [&](std::vector<uint8_t>& f) {
             // Adds a one-value ColorMap entry, then gives it three tables of 2^16 SHORTs at
             // kValuesAt, inside the padding.
             add([](TiffBuilder& b) { b.shortEntry(320, 0); })(f);
             setEntry(320, 3, 3u << 16, {})(f);
         },
         true, true},
        {"a repeated ImageWidth", add([](TiffBuilder& b) { b.shortEntry(256, 2); }), true, true},
        {"no SamplesPerPixel", drop(277), true, true},
        {"no RowsPerStrip (one strip of 24 bytes)", drop(278), true, false},
    };
    qv::test::TempDir dir;
    const std::string path = dir.file("counts.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for a colour map of 16-bit samples after kValuesAt.
        std::vector<uint8_t> f = countsBase(kValuesAt + (size_t(6) << 16));
        c.change(f);
        ASSERT_TRUE(qv::test::writeBytes(path, f));
        const LibtiffView lib = libtiffView(path);
        // libtiff's outcome is pinned per case before the reader is tried.
        ASSERT_EQ(lib.read, c.libtiffReads);

        EXPECT_EQ(lookTakes(path), c.weRead);
        CTiffFile tiff;
        ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeRead));
        // ReadHeader must agree with the look on the same file.
        ASSERT_EQ(tiff.ReadHeader(), c.weRead);
        if (!c.weRead) {
            continue;
        }
        uint32_t w = 0;
        uint32_t h = 0;
        unsigned short samples = 0;
        std::vector<TiffBit> bits;
        uint32_t compression = 0;
        TiffPhotoInt photometric = TiffPhotoRGB;
        std::vector<uint8_t> icc;
        ASSERT_TRUE(tiff.GetSize(w, h));
        ASSERT_TRUE(tiff.GetColorNum(samples));
        ASSERT_TRUE(tiff.GetBit(bits));
        ASSERT_TRUE(tiff.GetCompression(compression));
        ASSERT_TRUE(tiff.GetPhotoInt(photometric));
        ASSERT_TRUE(tiff.GetICC(icc));
        EXPECT_EQ(w, lib.width);
        EXPECT_EQ(h, lib.height);
        EXPECT_EQ(samples, lib.samples);
        // One depth for each sample, each equal to libtiff's single BitsPerSample value.
        EXPECT_EQ(bits, std::vector<TiffBit>(lib.samples, static_cast<TiffBit>(lib.bits)));
        EXPECT_EQ(compression, lib.compression);
        if (lib.hasPhotometric) {
            EXPECT_EQ(photometric, lib.photometric);
        }
        EXPECT_EQ(icc, lib.icc);
    }
}

// A sparse file of `size` bytes whose start is `head`: the rest is a hole, which costs no disk.
bool writeSparse(const std::string& path, const std::vector<uint8_t>& head, uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // ftruncate sets the full size first, then pwrite puts the head at offset 0; both must
    // succeed.
    const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                    ::pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size());
    // close comes first in the expression, so it runs even when ok is false.
    return ::close(fd) == 0 && ok;
}

// A count that points into the file reads what the tag needs, not the count: each tag the reader
// reads, with 16 million values (64 MB, the most libtiff takes for one tag) in a 64 MB file, is
// read or refused, as libtiff does, within a few megabytes of memory, through the listing's look
// and the open alike.
TEST(CTiffFileTest, AHugeCountCostsNoMemoryOfItsLength) {
    struct Case {
        const char* name;
        Mutation change;
        const char* outcome;
        bool colorMap = false;
    };
    // 16 × 2^20 values: 64 MB as LONGs.
    constexpr uint32_t kCount = 16u << 20;
    const Case cases[] = {
        {"ImageWidth", setEntry(256, 4, kCount, {4}), "refused"},
        {"ImageLength", setEntry(257, 4, kCount, {3}), "refused"},
        {"SamplesPerPixel", setEntry(277, 4, kCount, {3}), "refused"},
        {"RowsPerStrip", setEntry(278, 4, kCount, {1}), "refused"},
        {"PlanarConfiguration", setEntry(284, 4, kCount, {1}), "refused"},
        {"Compression", setEntry(259, 3, kCount, {1, 1, 1}), "read"},
        {"BitsPerSample", setEntry(258, 3, kCount, {16, 16, 16}), "read"},
        // Values past the samples are checked as libtiff checks them, a block at a time.
        {"BitsPerSample as LONG", setEntry(258, 4, kCount, {16, 16, 16}), "read"},
        {"PhotometricInterpretation", setEntry(262, 4, kCount, {2}), "read"},
        {"ResolutionUnit", setEntry(296, 4, kCount, {2}), "read"},
        {"XResolution", setEntry(282, 5, kCount / 2, {300, 1}), "read"},
        {"StripOffsets", setEntry(273, 4, kCount, {8, 32, 56}), "read"},
        {"StripByteCounts", setEntry(279, 4, kCount, {24, 24, 24}), "read"},
        {"ColorMap", setEntry(320, 4, kCount, {}), "read", true},
    };
    qv::test::TempDir dir;
    const std::string path = dir.file("huge.tif");
    // A 4 MiB limit on the probe; memory for the values a count names would be 64 MB.
    const unsigned long long cap = 4ull << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The head holds the base file and 64 bytes of room at kValuesAt. The rest of the 64 MB is
        // the sparse hole, which reads as zeros.
        std::vector<uint8_t> head = countsBase(kValuesAt + 64, [&](TiffBuilder& b) {
            // The ColorMap case first adds a one-value entry for setEntry to enlarge.
            if (c.colorMap) {
                b.shortEntry(320, 0);
            }
        });
        c.change(head);
        // kValuesAt + 4 × kCount bytes, so every LONG the count names lies inside the file.
        ASSERT_TRUE(writeSparse(path, head, kValuesAt + (uint64_t(kCount) << 2)));
        for (const char* operation : {"look", "open"}) {
            SCOPED_TRACE(operation);
            // A separate program takes the look or the open under the cap and reports whether it
            // ran, whether it went over the cap, and whether the file was read or refused.
            const qv::test::ProbeReport report = qv::test::runReadProbe(
                qv::test::probeProgram("tiff_header_probe"), operation, path, cap);
            ASSERT_TRUE(report.ran);
            EXPECT_FALSE(report.overCap) << "needed more than " << cap << " bytes";
            EXPECT_EQ(report.outcome, c.outcome);
        }
    }
}

// Strips in any order are read as they lie, and two that share a byte are found wherever they
// are in the table.
TEST(CTiffFileTest, OverlappingStripsAreFoundInAnyOrder) {
    enum class Order { InOrder, LastFirst, Shuffled };
    enum class Fault { None, OneByte, SameOffset };
    struct Case {
        const char* name;
        Order order;
        Fault fault;
        uint32_t rows;
        uint32_t slot; // bytes from one row's start to the next one's in the file
    };
    // Rows of 24 bytes, one a strip: 300 far apart (each in 4 KB of its own), and 5,000 side by
    // side.
    constexpr uint32_t kW = 4;
    constexpr uint32_t kRow = kW * 6;
    const Case cases[] = {
        {"in order", Order::InOrder, Fault::None, 300, 4096},
        {"last first", Order::LastFirst, Fault::None, 300, 4096},
        {"shuffled", Order::Shuffled, Fault::None, 300, 4096},
        {"in order, one byte shared", Order::InOrder, Fault::OneByte, 300, 4096},
        {"last first, one byte shared", Order::LastFirst, Fault::OneByte, 300, 4096},
        {"shuffled, one byte shared", Order::Shuffled, Fault::OneByte, 300, 4096},
        {"shuffled, two at one offset", Order::Shuffled, Fault::SameOffset, 300, 4096},
        {"side by side, shuffled", Order::Shuffled, Fault::None, 5000, kRow},
        {"side by side, shuffled, one byte shared", Order::Shuffled, Fault::OneByte, 5000,
         kRow + 1},
        {"side by side, shuffled, two at one offset", Order::Shuffled, Fault::SameOffset, 5000,
         kRow},
    };
    // Rows start at 64 KB, after the directory and its tables, whose size is checked below.
    constexpr uint32_t kFirstSlot = 65536;
    qv::test::TempDir dir;
    const std::string path = dir.file("order.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t kH = c.rows;
        const uint32_t kSlot = c.slot;
        // slot[k] is the place of strip k among the slots: in order, reversed, or shuffled with a
        // fixed seed.
        std::vector<uint32_t> slot(kH);
        std::iota(slot.begin(), slot.end(), 0u);
        if (c.order == Order::LastFirst) {
            std::reverse(slot.begin(), slot.end());
        } else if (c.order == Order::Shuffled) {
            std::mt19937 random(7);
            std::shuffle(slot.begin(), slot.end(), random);
        }
        std::vector<TiffBuilder::Value> offsets;
        for (uint32_t k = 0; k < kH; ++k) {
            offsets.push_back({kFirstSlot + slot[k] * kSlot});
        }
        // Strip 150 moved onto the last byte of the strip before it in the file, or onto it.
        const uint32_t before = offsets[150].number - kSlot;
        if (c.fault == Fault::OneByte) {
            auto it = std::find_if(offsets.begin(), offsets.end(),
                                   [&](const TiffBuilder::Value& v) { return v.number == before; });
            ASSERT_NE(it, offsets.end());
            // The strip in the slot before strip 150 moves to start kRow − 1 bytes before it, so
            // that strip's last byte is strip 150's first.
            it->number = offsets[150].number - kRow + 1;
        } else if (c.fault == Fault::SameOffset) {
            // Strip 151 takes strip 150's offset, so both claim the same 24 bytes.
            offsets[151].number = offsets[150].number;
        }
        TiffBuilder b(false);
        b.shortEntry(256, kW);
        b.shortEntry(257, kH);
        b.entry(258, 3, {{16}, {16}, {16}});
        b.shortEntry(262, 2);
        b.entry(273, 4, offsets);
        b.shortEntry(277, 3);
        b.longEntry(278, 1);
        b.entry(279, 4, std::vector<TiffBuilder::Value>(kH, TiffBuilder::Value{kRow}));
        std::vector<uint8_t> f = b.build(TiffBuilder::Placement::DirectoryFirst);
        // The directory and its tables must end before the first slot, or the rows would overwrite
        // them.
        ASSERT_LE(f.size(), kFirstSlot);
        // Room for kH slots after the first. The pixels then go wherever the offsets, moved or
        // not, point.
        f.resize(kFirstSlot + kH * kSlot, 0);
        const std::vector<uint8_t> px = patternPixels16(kW, kH, false);
        for (uint32_t k = 0; k < kH; ++k) {
            std::copy(px.begin() + k * kRow, px.begin() + (k + 1) * kRow,
                      f.begin() + offsets[k].number);
        }
        ASSERT_TRUE(qv::test::writeBytes(path, f));
        CTiffFile tiff;
        ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeRead));
        // Any shared byte makes ReadHeader refuse the file, whatever the order of the table.
        if (c.fault != Fault::None) {
            EXPECT_FALSE(tiff.ReadHeader());
            continue;
        }
        ASSERT_TRUE(tiff.ReadHeader());
        EXPECT_TRUE(rowsMatchPattern(tiff, kW, kH));
    }
}

// Two pages written by libtiff, 6 and 9 pixels wide. Pages are numbered from 1, so SetPictNum
// refuses 0 and 3, and choosing a page changes what GetSize and GetLine report. After that, a
// directory whose link points at itself counts as one page.
TEST(CTiffFileTest, DirectoryChain) {
    qv::test::TempDir dir;
    const std::string path = dir.file("two.tif");
    {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        for (uint32_t page = 0; page < 2; ++page) {
            const uint32_t w = 6 + page * 3;
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4u);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            std::vector<uint16_t> row(w * 3);
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t i = 0; i < w * 3; ++i) {
                    row[i] = qv::test::ref::patternSample16(i / 3, y, i % 3);
                }
                TIFFWriteScanline(t, row.data(), y, 0);
            }
            TIFFWriteDirectory(t);
        }
        TIFFClose(t);
    }
    CTiffFile tiff;
    ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeRead));
    ASSERT_TRUE(tiff.ReadHeader());
    unsigned short n = 0;
    ASSERT_TRUE(tiff.GetPictNum(n));
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(tiff.SetPictNum(0));
    EXPECT_FALSE(tiff.SetPictNum(3));
    ASSERT_TRUE(tiff.SetPictNum(2));
    uint32_t w = 0;
    uint32_t h = 0;
    ASSERT_TRUE(tiff.GetSize(w, h));
    EXPECT_EQ(w, 9u);
    EXPECT_TRUE(rowsMatchPattern(tiff, w, h));
    ASSERT_TRUE(tiff.SetPictNum(1));
    ASSERT_TRUE(tiff.GetSize(w, h));
    EXPECT_EQ(w, 6u);

    // A directory whose next link points back at itself is read once.
    std::vector<uint8_t> looped =
        buildStripped(4, 2, 2, 0, 4, 4, false, TiffBuilder::Placement::DirectoryFirst);
    const TiffBuilder le(false);
    const uint32_t ifd = le.get32(looped, 4);
    // The link is the word after the last entry, at the directory's offset + 2 + 12 × the entry
    // count; here it is set to the directory's own offset.
    le.put32(looped, ifd + 2 + 12 * le.get16(looped, ifd), ifd);
    const std::string loopPath = dir.file("loop.tif");
    ASSERT_TRUE(qv::test::writeBytes(loopPath, looped));
    CTiffFile loop;
    ASSERT_TRUE(loop.Open(loopPath.c_str(), OpenModeRead));
    ASSERT_TRUE(loop.ReadHeader());
    ASSERT_TRUE(loop.GetPictNum(n));
    EXPECT_EQ(n, 1);
}

TEST(CTiffFileTest, LineAndPixelAccessEdges) {
    qv::test::TempDir dir;
    const std::string path = dir.file("edges.tif");
    qv::test::ref::TiffLayout layout;
    layout.width = 8;
    layout.height = 3;
    ASSERT_TRUE(qv::test::ref::writeTiff(path, layout));
    CTiffFile tiff;
    ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeRead));
    ASSERT_TRUE(tiff.ReadHeader());
    std::vector<RGBColor> row;
    // Starting at x = 5 of an 8-wide row, the end of 10 is cut to the row: pixels 5, 6 and 7.
    ASSERT_TRUE(tiff.GetLine(1, row, 5, 10));
    ASSERT_EQ(row.size(), 3u);
    EXPECT_TRUE(sameColour(row[0], pattern16(5, 1)));
    EXPECT_TRUE(sameColour(row[2], pattern16(7, 1)));
    // A start of 9 lies past the last column, 7.
    EXPECT_FALSE(tiff.GetLine(1, row, 9, 1));
    // Row 3 of a 3-row image does not exist.
    EXPECT_FALSE(tiff.GetLine(3, row, 0, 0));

    std::vector<std::vector<RGBColor>> rect;
    // Corners (2, 1) and (4, 2), both included: 3 columns and 2 rows, so rect[1][2] is pixel (4,
    // 2).
    ASSERT_TRUE(tiff.GetRect(2, 1, 4, 2, rect));
    ASSERT_EQ(rect.size(), 2u);
    ASSERT_EQ(rect[1].size(), 3u);
    EXPECT_TRUE(sameColour(rect[1][2], pattern16(4, 2)));
    // A left edge to the right of the right edge.
    EXPECT_FALSE(tiff.GetRect(4, 0, 2, 1, rect));

    // Asked for 8 bits, 16-bit samples keep only their high byte.
    ASSERT_TRUE(tiff.SetBit({8, 8, 8}));
    ASSERT_TRUE(tiff.GetLine(0, row, 0, 0));
    EXPECT_EQ(row[3].green, pattern16(3, 0).green & 0xFF00);
    RGBColor px;
    ASSERT_TRUE(tiff.GetPixel(3, 0, px));
    EXPECT_EQ(px.blue, pattern16(3, 0).blue & 0xFF00);
    // x = 8 is one past the last column.
    EXPECT_FALSE(tiff.GetPixel(8, 0, px));
}

TEST(CTiffFileTest, EightBitSamplesWiden) {
    TiffBuilder b(false);
    const int blob = b.addBlob({0x80, 0xFF, 0x7F, 0x00, 0x01, 0xFE});
    b.shortEntry(256, 2);
    b.shortEntry(257, 1);
    b.entry(258, 3, {{8}, {8}, {8}});
    b.shortEntry(262, 2);
    b.entry(273, 4, {{0, blob}});
    b.shortEntry(277, 3);
    b.entry(279, 4, {{6}});
    qv::test::TempDir dir;
    const std::string path = dir.file("eight.tif");
    ASSERT_TRUE(qv::test::writeBytes(path, b.build(TiffBuilder::Placement::DataFirst)));
    CTiffFile tiff;
    ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeRead));
    ASSERT_TRUE(tiff.ReadHeader());
    RGBColor px;
    ASSERT_TRUE(tiff.GetPixel(0, 0, px));
    // Each byte becomes the high byte of its 16-bit sample and the low byte is zero: 0x80, 0xFF,
    // 0x7F give 0x8000, 0xFF00, 0x7F00.
    EXPECT_TRUE(sameColour(px, rgb(0x8000, 0xFF00, 0x7F00)));
    ASSERT_TRUE(tiff.SetBit({16, 16, 16}));
    ASSERT_TRUE(tiff.GetPixel(0, 0, px));
    EXPECT_TRUE(sameColour(px, rgb(0x80FF, 0xFFFF, 0x7F00)));
    std::vector<RGBColor> row;
    ASSERT_TRUE(tiff.GetLine(0, row, 0, 0));
    EXPECT_TRUE(sameColour(row[0], rgb(0x8000, 0xFF00, 0x7F00)));
    // The second pixel's bytes 0x00, 0x01, 0xFE widen the same way.
    EXPECT_TRUE(sameColour(row[1], rgb(0x0000, 0x0100, 0xFE00)));
}

// Opens a libtiff file read-write in each byte order and changes pixels in place. The size must
// not change, and libtiff must read back the new values beside the untouched pattern.
TEST(CTiffFileTest, RewritesRowsInPlaceInEitherByteOrder) {
    qv::test::TempDir dir;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const std::string path = dir.file("rw.tif");
        qv::test::ref::TiffLayout layout;
        layout.width = 5;
        layout.height = 4;
        layout.rowsPerStrip = 3;
        layout.bigEndian = big;
        ASSERT_TRUE(qv::test::ref::writeTiff(path, layout));
        const auto sizeBefore = std::filesystem::file_size(path);
        {
            CTiffFile tiff;
            ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeReadWrite));
            ASSERT_TRUE(tiff.ReadHeader());
            const std::vector<RGBColor> row(5, rgb(0x1234, 0xABCD, 0x00FF));
            // Start 1 and end 0 write from x = 1 to the end of the row, pixels 1 to 4, and leave
            // pixel 0.
            ASSERT_TRUE(tiff.WriteLine(3, row, 1, 0));
            ASSERT_TRUE(tiff.WritePixel(0, 0, rgb(1, 2, 3)));
            // Row 4 is past the last of 4 rows.
            EXPECT_FALSE(tiff.WriteLine(4, row, 0, 0));
            EXPECT_FALSE(tiff.WriteLine(0, row, 5, 0)); // from the row's end: no pixel there
            ASSERT_TRUE(tiff.WriteRect(2, 1, {{rgb(9, 9, 9), rgb(8, 8, 8)}, {rgb(7, 7, 7)}}));
            ASSERT_TRUE(tiff.Close());
        }
        EXPECT_EQ(std::filesystem::file_size(path), sizeBefore);
        qv::test::ref::TiffContent got;
        ASSERT_TRUE(qv::test::ref::readTiff(path, got));
        auto at = [&](uint32_t x, uint32_t y) {
            const uint16_t* s = &got.samplesData[(size_t(y) * 5 + x) * 3];
            return rgb(s[0], s[1], s[2]);
        };
        EXPECT_TRUE(sameColour(at(0, 3), pattern16(0, 3)));
        EXPECT_TRUE(sameColour(at(1, 3), rgb(0x1234, 0xABCD, 0x00FF)));
        EXPECT_TRUE(sameColour(at(4, 3), rgb(0x1234, 0xABCD, 0x00FF)));
        EXPECT_TRUE(sameColour(at(0, 0), rgb(1, 2, 3)));
        EXPECT_TRUE(sameColour(at(1, 0), pattern16(1, 0)));
        EXPECT_TRUE(sameColour(at(3, 1), rgb(8, 8, 8)));
        // Rows of a rectangle take the length of its first row.
        EXPECT_TRUE(sameColour(at(2, 2), rgb(7, 7, 7)));
        EXPECT_TRUE(sameColour(at(3, 2), pattern16(3, 2)));
    }
}

// After ReadHeader, SetHeaderMem must leave every byte before the pixels as it was and make every
// pixel byte 0xFF, the row written earlier included.
TEST(CTiffFileTest, HeaderFromMembersResetsPixelsToWhite) {
    qv::test::TempDir dir;
    const std::string path = dir.file("mem.tif");
    WriteData data = writeData(6, 4, 200, 3);
    {
        CTiffFile tiff;
        ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeWrite));
        ASSERT_TRUE(tiff.SetHeaderNew(data));
        ASSERT_TRUE(tiff.WriteLine(2, std::vector<RGBColor>(6, rgb(5, 6, 7)), 0, 0));
        ASSERT_TRUE(tiff.Close());
    }
    const std::vector<uint8_t> before = qv::test::readBytes(path);
    {
        CTiffFile tiff;
        ASSERT_TRUE(tiff.Open(path.c_str(), OpenModeReadWrite));
        ASSERT_TRUE(tiff.ReadHeader());
        ASSERT_TRUE(tiff.SetHeaderMem());
        ASSERT_TRUE(tiff.Close());
    }
    const std::vector<uint8_t> after = qv::test::readBytes(path);
    ASSERT_EQ(after.size(), before.size());
    // The pixels are the last 6 × 4 × 6 = 144 bytes: width 6, height 4, 6 bytes a pixel.
    const size_t pixelStart = after.size() - 6 * 4 * 6;
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + pixelStart, before.begin()));
    EXPECT_TRUE(
        std::all_of(after.begin() + pixelStart, after.end(), [](uint8_t b) { return b == 0xFF; }));
}

} // namespace
