/*
 * Drives CDNGFile's decode passes on small DNG files that DngBuilder writes into a temporary
 * directory. The results are checked against the stored samples, hand-worked numbers and, where
 * dcraw can read the file, dcraw. The passes run in order: a first pass chosen by layout writes
 * the stored samples to file a, then DoMappingRawToLinier turns a into linear values in b and
 * works out the colour gains. Decode runs the passes itself from three paths and keeps only the
 * last file. Progress callbacks return non-zero to go on and zero to cancel, which shows as error
 * 12.
 */
#include "imagefiles/dng/CDNGFile.h"

#include "support/Dcraw.h"
#include "support/DngFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

// dcraw reads no image smaller than 22 pixels a side.
constexpr uint32_t kWidth = 24;
// Width and height differ so that swapped dimensions fail the size checks against dcraw.
constexpr uint32_t kHeight = 26;

// Picks the first pass the layout needs: compression 7 (lossless JPEG) goes to DoLJDecode, 12-bit
// samples go to DoExtractPack, and anything else goes to DoByteOrder. Each writes the stored
// samples to path.
bool firstPass(CDNGFile& dng, const std::string& path) {
    if (dng.m_nCompression == 7) {
        return dng.DoLJDecode(path.c_str(), 0, 1, nullptr, nullptr);
    }
    if (dng.m_nBitsPerSample == 12) {
        return dng.DoExtractPack(path.c_str(), 0, 1, nullptr, nullptr);
    }
    return dng.DoByteOrder(path.c_str(), 0, 1, nullptr, nullptr);
}

// Opens the DNG of the plan; the file stays in dir.
bool openSpec(CDNGFile& dng, const DngPlan& plan, const TempDir& dir, std::string* pathOut = nullptr) {
    const std::string path = dir.file("image.dng");
    writeBytes(path, DngBuilder::build(plan));
    if (pathOut) {
        *pathOut = path;
    }
    return dng.Open(path.c_str());
}

// Pass file B (or C) of a small file after the first pass and the linear mapping.
std::vector<uint16_t> mapped(DngPlan plan, CDNGFile& dng) {
    TempDir dir;
    // An empty result on failure makes the comparison with any non-empty expectation fail too.
    if (!openSpec(dng, plan, dir)) {
        ADD_FAILURE() << "open " << dng.GetError();
        return {};
    }
    const std::string a = dir.file("a");
    const std::string b = dir.file("b");
    if (!firstPass(dng, a) ||
        !dng.DoMappingRawToLinier(a.c_str(), b.c_str(), 0, 1, nullptr, nullptr)) {
        ADD_FAILURE() << "passes " << dng.GetError();
        return {};
    }
    return readValues<uint16_t>(b);
}

// Counts each progress report in the int behind context and returns 1 so the pass carries on.
long countCalls(double, void* context) {
    ++*static_cast<int*>(context);
    return 1;
}

} // namespace

TEST(CDNGFileDecodeTest, FirstPassHoldsTheStoredSamplesAndAgreesWithDcraw) {
    struct Case {
        const char* name;
        std::function<void(DngPlan&)> change;
        bool dcraw; // dcraw reads CFA files; it starts every 12-bit row on a byte boundary
    };
    const std::vector<Case> cases = {
        {"16-bit strip, II", [](DngPlan&) {}, true},
        {"16-bit strips, MM", [](DngPlan& s) { s.bigEndian = true; s.rowsPerStrip = 5; }, true},
        {"12-bit strips, even width", [](DngPlan& s) { s.layout = DngPlan::Layout::Strips12; s.rowsPerStrip = 7; }, true},
        {"12-bit strips, odd width",
         [](DngPlan& s) {
             s.layout = DngPlan::Layout::Strips12;
             // 23 samples of 12 bits make 34.5 bytes, so a row ends in the middle of a byte; dcraw
             // starts each row on a byte boundary and is left out.
             s.width = 23;
             s.rowsPerStrip = 3;
         },
         false},
        {"lossless JPEG, two components, cut edge tiles",
         [](DngPlan& s) {
             s.layout = DngPlan::Layout::TilesLJ;
             // 16 x 16 tiles over 24 x 26 cut the edge tiles: two tiles across leave 8 columns
             // outside, and two tiles down leave 6 rows outside.
             s.tileWidth = 16;
             s.tileLength = 16;
         },
         true},
        {"lossless JPEG, MM", [](DngPlan& s) { s.bigEndian = true; s.layout = DngPlan::Layout::TilesLJ; }, true},
        {"lossless JPEG, linear raw, three components",
         [](DngPlan& s) {
             // Three samples per pixel make a linear-raw file, which dcraw is not asked to read.
             s.samplesPerPixel = 3;
             s.layout = DngPlan::Layout::TilesLJ;
             s.ljComponents = 3;
             s.tileWidth = 16;
             s.tileLength = 8;
         },
         false},
        {"16-bit strip with a linearisation table",
         [](DngPlan& s) {
             s.linearization.resize(4096);
             for (size_t i = 0; i < 4096; ++i) s.linearization[i] = uint16_t(i * 7 + 3);
         },
         true},
        // dcraw applies a table to values within it only, so that case keeps to 12 bits.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DngPlan plan;
        plan.width = kWidth;
        plan.height = kHeight;
        c.change(plan);
        // Packed 12-bit samples hold only values below 4,096, and the table case must stay inside
        // its table, so both get a ramp up to 4,096; the others use the full 16-bit range.
        const bool twelve = plan.layout == DngPlan::Layout::Strips12 || !plan.linearization.empty();
        plan.samples = rampSamples(plan.width, plan.height, plan.samplesPerPixel, twelve ? 4096 : 65536);
        TempDir dir;
        CDNGFile dng;
        std::string path;
        ASSERT_TRUE(openSpec(dng, plan, dir, &path)) << dng.GetError();
        const std::string a = dir.file("a");
        ASSERT_TRUE(firstPass(dng, a)) << dng.GetError();
        const std::vector<uint16_t> passA = readValues<uint16_t>(a);
        // The first pass writes the samples as stored, before any linearisation table.
        EXPECT_EQ(passA, plan.samples);
        if (!c.dcraw) {
            continue;
        }
        const DcrawImage ref = dcrawStored(path, dir.file("dcraw.tif"));
        ASSERT_TRUE(ref.ok) << "dcraw could not read the file";
        ASSERT_EQ(ref.width, plan.width);
        ASSERT_EQ(ref.height, plan.height);
        std::vector<uint16_t> expected = passA;
        if (!plan.linearization.empty()) {
            // dcraw applies the table to the stored values; indexes are clamped at 4,095 to match
            // the table length.
            for (uint16_t& v : expected) v = plan.linearization[std::min<size_t>(v, 4095)];
        }
        EXPECT_EQ(ref.samples, expected);
    }
}

// Checks the fixture's lossless JPEG encoder against dcraw alone for predictors 1 to 7, so a
// mismatch in the other tests points at CDNGFile rather than at the file.
TEST(CDNGFileDecodeTest, TheEncoderFixtureAgreesWithDcrawForEveryPredictor) {
    for (int predictor = 1; predictor <= 7; ++predictor) {
        SCOPED_TRACE(predictor);
        DngPlan plan;
        plan.width = kWidth;
        plan.height = kHeight;
        plan.layout = DngPlan::Layout::TilesLJ;
        plan.ljPredictor = predictor;
        plan.samples = rampSamples(kWidth, kHeight, 1, 65536);
        TempDir dir;
        const std::string path = dir.file("p.dng");
        writeBytes(path, DngBuilder::build(plan));
        const DcrawImage ref = dcrawStored(path, dir.file("p.tif"));
        ASSERT_TRUE(ref.ok);
        EXPECT_EQ(ref.samples, plan.samples);
    }
}

TEST(CDNGFileDecodeTest, LinearMappingAppliesTableBlackWhiteAndGains) {
    struct Case {
        const char* name;
        std::function<void(DngPlan&)> change;
        std::vector<uint16_t> expected; // pass B or C
        double gains[3];
    };
    // Fills a 4 x 4 mosaic with r at even rows and even columns, b at odd rows and odd columns,
    // and g elsewhere.
    auto cfa4x4 = [](DngPlan& s, uint16_t r, uint16_t g, uint16_t b) {
        s.width = s.height = 4;
        s.samples.resize(16);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                s.samples[y * 4 + x] = (y % 2 == 0) ? (x % 2 == 0 ? r : g) : (x % 2 == 0 ? g : b);
            }
        }
    };
    // Patterns of green alone leave red and blue with empty sums: gains 0, 1, 0.
    std::vector<Case> cases;
    {
        Case c{"linearisation table of 4,096 entries", nullptr, {}, {0, 1, 0}};
        c.change = [](DngPlan& s) {
            s.width = 2;
            s.height = 1;
            s.samples = {5000, 3};
            s.cfa = {1, 1, 1, 1};
            s.linearization.resize(4096);
            for (size_t i = 0; i < 4096; ++i) s.linearization[i] = uint16_t(i * 2);
        };
        // 5000 lies past the 4,096-entry table and takes its last entry, 4095 * 2 = 8190; 3 maps
        // to 6.
        c.expected = {8190, 6};
        cases.push_back(c);
    }
    {
        // The 2 x 2 cell is counted from the active area's corner (1, 1), also in the border.
        Case c{"2 x 2 black levels from the active origin", nullptr, {}, {0, 1, 0}};
        c.change = [](DngPlan& s) {
            s.width = s.height = 3;
            s.samples.assign(9, 1000);
            s.cfa = {1, 1, 1, 1};
            // The active area is given as top, left, bottom, right, so the active region starts at
            // (1, 1).
            s.activeArea = {1, 1, 3, 3};
            s.blackRepeat = {2, 2};
            s.blackLevel = {{10, 1}, {20, 1}, {30, 1}, {40, 1}};
        };
        // The levels fill the cell row by row. Pixel (1, 1) takes 10 and gives 990. Border pixel
        // (0, 0) lies one row and one column before the origin, falls on cell (1, 1), takes 40 and
        // gives 960.
        c.expected = {960, 970, 960, 980, 990, 980, 960, 970, 960};
        cases.push_back(c);
    }
    {
        Case c{"black deltas by column and row", nullptr, {}, {0, 1, 0}};
        c.change = [](DngPlan& s) {
            s.width = 3;
            s.height = 2;
            s.samples.assign(6, 500);
            s.cfa = {1, 1, 1, 1};
            s.blackLevel = {{5, 1}};
            // The third column delta is the rational 7/2, so pixel (2, 1) gives 500 - (-20 + 3.5 +
            // 5) = 511.5, written as 511.
            s.blackDeltaH = {{1, 1}, {2, 1}, {7, 2}};
            s.blackDeltaV = {{10, 1}, {-20, 1}};
        };
        // 500 - (dV + dH + 5), truncated: 3.5 becomes a fraction taken off.
        c.expected = {484, 483, 481, 514, 513, 511};
        cases.push_back(c);
    }
    {
        Case c{"three linear-raw black levels", nullptr, {}, {1, 1, 1}};
        c.change = [](DngPlan& s) {
            s.width = 2;
            s.height = 1;
            s.samplesPerPixel = 3;
            s.samples = {1000, 1000, 1000, 150, 250, 350};
            s.blackLevel = {{100, 1}, {200, 1}, {300, 1}};
        };
        // Each of the three samples takes its own level, and the gains stay 1 with three samples
        // per pixel.
        c.expected = {900, 800, 700, 50, 50, 50};
        cases.push_back(c);
    }
    {
        Case c{"white level clipping after the black level", nullptr, {}, {0, 1, 0}};
        c.change = [](DngPlan& s) {
            s.width = 4;
            s.height = 1;
            s.samples = {4000, 5000, 2100, 50};
            s.cfa = {1, 1, 1, 1};
            s.blackLevel = {{100, 1}};
            s.whiteLevel = {4000};
        };
        // The black level is not taken off the white level: 4,000 stays below full scale.
        c.expected = {63896, 65535, 32767, 0};
        cases.push_back(c);
    }
    {
        Case c{"white level 0", nullptr, {}, {0, 1, 0}};
        c.change = [](DngPlan& s) {
            s.width = 2;
            s.height = 1;
            s.samples = {0, 7};
            s.cfa = {1, 1, 1, 1};
            s.whiteLevel = {0};
        };
        // With white level 0, any value above zero saturates: 7 gives 65535.
        c.expected = {0, 65535};
        cases.push_back(c);
    }
    {
        // Each gain is that colour's mean over the green mean: 1000 / 2000 = 0.5 and 500 / 2000 =
        // 0.25. Pass B itself is written without the gains.
        Case c{"gains from the colour sums", nullptr, {}, {0.5, 1, 0.25}};
        c.change = [cfa4x4](DngPlan& s) { cfa4x4(s, 1000, 2000, 500); };
        c.expected = {1000, 2000, 1000, 2000, 2000, 500, 2000, 500,
                      1000, 2000, 1000, 2000, 2000, 500, 2000, 500};
        cases.push_back(c);
    }
    {
        Case c{"an all-black image keeps gains 1", nullptr, {}, {1, 1, 1}};
        c.change = [cfa4x4](DngPlan& s) { cfa4x4(s, 0, 0, 0); };
        c.expected = std::vector<uint16_t>(16, 0);
        cases.push_back(c);
    }
    {
        // A pattern value above 2 counts in no sum.
        Case c{"a pattern value of 3", nullptr, {}, {1, 1, 0}};
        c.change = [cfa4x4](DngPlan& s) {
            cfa4x4(s, 1000, 1000, 1000);
            s.cfa = {0, 1, 1, 3};
        };
        c.expected = std::vector<uint16_t>(16, 1000);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DngPlan plan;
        c.change(plan);
        CDNGFile dng;
        EXPECT_EQ(mapped(plan, dng), c.expected);
        EXPECT_DOUBLE_EQ(dng.m_GainR, c.gains[0]);
        EXPECT_DOUBLE_EQ(dng.m_GainG, c.gains[1]);
        EXPECT_DOUBLE_EQ(dng.m_GainB, c.gains[2]);
    }
}

TEST(CDNGFileDecodeTest, DecodeRunsThePassesOfItsRowAndKeepsOnlyTheOutput) {
    struct Case {
        const char* name;
        std::function<void(DngPlan&)> change;
        double finalFraction;
    };
    const std::vector<Case> cases = {
        {"uncompressed CFA, scale 1", [](DngPlan&) {}, 0.8},
        {"lossless JPEG linear raw, scale 2",
         [](DngPlan& s) {
             s.samplesPerPixel = 3;
             s.layout = DngPlan::Layout::TilesLJ;
             s.ljComponents = 3;
             s.defaultScale = {{2, 1}, {1, 1}};
         },
         2.0 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DngPlan plan;
        plan.width = 6;
        plan.height = 4;
        c.change(plan);
        plan.samples = rampSamples(plan.width, plan.height, plan.samplesPerPixel, 65536);
        TempDir dir;
        const std::string a = dir.file("a"), b = dir.file("b"), out = dir.file("c");
        {
            CDNGFile dng;
            ASSERT_TRUE(openSpec(dng, plan, dir));
            ASSERT_TRUE(dng.Decode(a.c_str(), b.c_str(), out.c_str(), nullptr, nullptr)) << dng.GetError();
            EXPECT_DOUBLE_EQ(dng.m_DecodeProgress, c.finalFraction);
            EXPECT_TRUE(dng.m_fDecoded);
            EXPECT_FALSE(std::filesystem::exists(a));
            EXPECT_FALSE(std::filesystem::exists(b));
            // Each output pixel is three 16-bit values, so 6 x 4 pixels give 144 bytes.
            EXPECT_EQ(std::filesystem::file_size(out), size_t(plan.width) * plan.height * 6);
            EXPECT_FALSE(dng.Decode(a.c_str(), b.c_str(), out.c_str(), nullptr, nullptr));
        }
        // The output belongs to the reader: leaving the block destroys the reader and removes the
        // file.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(CDNGFileDecodeTest, CancelAtRow100LeavesNoPassFile) {
    DngPlan plan;
    plan.width = 4;
    plan.height = 120;
    plan.samples = rampSamples(4, 120, 1, 65536);
    TempDir dir;
    CDNGFile dng;
    ASSERT_TRUE(openSpec(dng, plan, dir));
    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    int calls = 0;
    // Returns non-zero on the first report and zero on the second, so the decode is cancelled at
    // its second report.
    auto cancelSecond = [](double, void* context) -> long { return ++*static_cast<int*>(context) < 2; };
    EXPECT_FALSE(dng.Decode(a.c_str(), b.c_str(), c.c_str(), cancelSecond, &calls));
    EXPECT_EQ(dng.GetError(), 12);
    EXPECT_EQ(calls, 2);
    // A cancelled decode removes every pass file, the output included.
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
    EXPECT_FALSE(std::filesystem::exists(c));
}

TEST(CDNGFileDecodeTest, MappingReportsEvery100thRow) {
    DngPlan plan;
    plan.width = 2;
    plan.height = 1000;
    plan.samples = rampSamples(2, 1000, 1, 65536);
    TempDir dir;
    CDNGFile dng;
    ASSERT_TRUE(openSpec(dng, plan, dir));
    const std::string a = dir.file("a"), b = dir.file("b");
    // No callback is given here, so only the mapping's reports are counted below.
    ASSERT_TRUE(dng.DoByteOrder(a.c_str(), 0, 0, nullptr, nullptr));
    int calls = 0;
    ASSERT_TRUE(dng.DoMappingRawToLinier(a.c_str(), b.c_str(), 0, 1, countCalls, &calls));
    // 1000 rows reported at every 100th row give rows 0, 100, ..., 900: ten calls.
    EXPECT_EQ(calls, 10);
    calls = 0;
    ASSERT_TRUE(dng.DoMappingRawToLinier(a.c_str(), b.c_str(), 0.5, 0.5, countCalls, &calls));
    EXPECT_EQ(calls, 0);
}

TEST(CDNGFileDecodeTest, LayoutsThePassesCannotHandle) {
    struct Case {
        const char* name;
        std::function<void(DngPlan&)> change;
        int error;
    };
    // An uncompressed tiled file is refused with GetError still 0. 259 is the TIFF Compression
    // tag, and setting it to 7 on a strip file gives lossless JPEG in strips, refused with error
    // 8.
    const std::vector<Case> cases = {
        {"uncompressed tiles", [](DngPlan& s) { s.layout = DngPlan::Layout::Tiles16; s.tileWidth = 4; s.tileLength = 4; }, 0},
        {"lossless JPEG in strips",
         [](DngPlan& s) { s.rawExtra = [](TiffBuilder& t) { t.removeEntry(259); t.shortEntry(259, 7); }; }, 8},
        {"a tile of other dimensions",
         [](DngPlan& s) {
             s.layout = DngPlan::Layout::TilesLJ;
             s.tileWidth = 4;
             s.tileLength = 3;
             // 323 is the TIFF TileLength tag: declaring 4 for tiles encoded 3 rows long gives
             // error 8.
             s.rawExtra = [](TiffBuilder& t) { t.removeEntry(323); t.longEntry(323, 4); };
         },
         8},
        {"a broken tile",
         [](DngPlan& s) {
             s.layout = DngPlan::Layout::TilesLJ;
             // 325 is the TIFF TileByteCounts tag: a count of 20 that does not match the encoded
             // tile is reported as error 9.
             s.rawExtra = [](TiffBuilder& t) { t.removeEntry(325); t.longEntry(325, 20); };
         },
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DngPlan plan;
        plan.width = 8;
        plan.height = 6;
        c.change(plan);
        plan.samples = rampSamples(plan.width, plan.height, 1, 65536);
        TempDir dir;
        CDNGFile dng;
        ASSERT_TRUE(openSpec(dng, plan, dir)) << dng.GetError();
        const std::string a = dir.file("a"), b = dir.file("b"), out = dir.file("c");
        EXPECT_FALSE(dng.Decode(a.c_str(), b.c_str(), out.c_str(), nullptr, nullptr));
        EXPECT_EQ(dng.GetError(), c.error);
        // The first pass file is not left behind after a refusal.
        EXPECT_FALSE(std::filesystem::exists(a));
    }
}
