/*
 * Checks CTrimmingDoc, the crop-and-output-size document, through its public calls. Every record
 * test starts from validRecord and changes one or a few fields. The tests cover CheckDocData's
 * limits, how Update refits the record to an image, the static ratio, limit and unit helpers, and
 * the batch transform that shrinks an image into a box with progress and cancel. The last tests
 * cover the row progress adapter and the preview, which darkens everything outside the crop.
 */
#include "engine/docs/CTrimmingDoc.h"

#include "engine/StageDocFixture.h"
#include "engine/StageDocTable.h"
#include "foundation/CIniFile.h"
#include "foundation/CRect.h"
#include "platform/AppFolders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test {
namespace {

// A record CheckDocData accepts as built: a 1000 x 800 image, a 600 x 400 crop at (100, 50), and a
// 900 x 600 output at 300 dpi. The millimetre fields are hundredths: 900 / 300 x 25.4 x 100 = 7620
// and 600 / 300 x 2540 = 5080.
_TrimmingDocData validRecord() {
    _TrimmingDocData d;
    d.OrgWidth = 1000;
    d.OrgHeight = 800;
    d.TrmPosX = 100;
    d.TrmPosY = 50;
    d.TrmWidth = 600;
    d.TrmHeight = 400;
    d.TrmRatioType = 7;
    d.SizeMode = 1;
    d.SizePixelWidth = 900;
    d.SizePixelHeight = 600;
    d.SizeMMWidth100 = 7620;
    d.SizeMMHeight100 = 5080;
    d.SizeDPI = 300;
    d.fSizeRatioFix = 0;
    return d;
}

// The ini writer stores a crop of 100 + 950 = 1050 on a 1000-wide image, the case RecordValidity
// shows CheckDocData rejecting; the other fields come from validRecord.
const RegisterStageDoc kTrimmingCase{{
    "Trimming",
    "hbTrimmingDoc",
    256,
    256,
    [] { return std::unique_ptr<CBaseDoc>(new CTrimmingDoc); },
    [](CBaseDoc& doc) { static_cast<CTrimmingDoc&>(doc).SetTrimmingDocData(validRecord()); },
    [](CIniFile& ini, const char* section) {
        const _TrimmingDocData d = validRecord();
        ini.WriteInt(section, "OrgWidth", d.OrgWidth);
        ini.WriteInt(section, "OrgHeight", d.OrgHeight);
        ini.WriteInt(section, "TrmPosX", d.TrmPosX);
        ini.WriteInt(section, "TrmPosY", d.TrmPosY);
        ini.WriteInt(section, "TrmWidth", 950); // beyond the image's right edge
        ini.WriteInt(section, "TrmHeight", d.TrmHeight);
        ini.WriteInt(section, "SizeDPI", d.SizeDPI);
    },
    nullptr,
}};

// Each case is validRecord plus one change, so a failure names the single rule it broke. The
// boundaries shown are: crop right edge at most OrgWidth (100 + 900 = 1000 passes, 901 fails),
// crop at least 50 wide, ratio type 1 to 14, size mode 1 passing and 2 failing, 50 to 1200 dpi,
// and output 50 to 4000 pixels.
TEST(CTrimmingDoc, RecordValidity) {
    struct Case {
        const char* what;
        std::function<void(_TrimmingDocData&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"as built", [](_TrimmingDocData&) {}, true},
        {"no image", [](_TrimmingDocData& d) { d.OrgWidth = 0; }, false},
        {"crop left of image", [](_TrimmingDocData& d) { d.TrmPosX = -1; }, false},
        {"crop starts past the edge", [](_TrimmingDocData& d) { d.TrmPosY = 800; }, false},
        {"crop narrower than 50", [](_TrimmingDocData& d) { d.TrmWidth = 40; }, false},
        {"crop reaches the right edge", [](_TrimmingDocData& d) { d.TrmWidth = 900; }, true},
        {"crop beyond the right edge", [](_TrimmingDocData& d) { d.TrmWidth = 901; }, false},
        {"small image allows its own width",
         [](_TrimmingDocData& d) {
             d.OrgWidth = 30;
             d.TrmPosX = 0;
             d.TrmWidth = 30;
             d.SizePixelWidth = 30;
             d.SizeMMWidth100 = 254;
         },
         true},
        {"ratio type 0", [](_TrimmingDocData& d) { d.TrmRatioType = 0; }, false},
        {"ratio type 14", [](_TrimmingDocData& d) { d.TrmRatioType = 14; }, true},
        {"ratio type 15", [](_TrimmingDocData& d) { d.TrmRatioType = 15; }, false},
        {"size mode 2", [](_TrimmingDocData& d) { d.SizeMode = 2; }, false},
        {"49 dpi", [](_TrimmingDocData& d) { d.SizeDPI = 49; }, false},
        {"1201 dpi", [](_TrimmingDocData& d) { d.SizeDPI = 1201; }, false},
        {"output above 4000", [](_TrimmingDocData& d) { d.SizePixelWidth = 4001; }, false},
        {"output below 50", [](_TrimmingDocData& d) { d.SizePixelHeight = 49; }, false},
        {"largest millimetre width at 300 dpi",
         [](_TrimmingDocData& d) { d.SizeMMWidth100 = 33866; }, true},
        {"millimetre width just above it", [](_TrimmingDocData& d) { d.SizeMMWidth100 = 33867; },
         false},
        {"millimetre height of 50 pixels", [](_TrimmingDocData& d) { d.SizeMMHeight100 = 423; },
         true},
        {"millimetre height below 50 pixels", [](_TrimmingDocData& d) { d.SizeMMHeight100 = 422; },
         false},
    };
    // The record under test goes to CheckDocData as an argument; the document is never given it.
    CTrimmingDoc doc;
    for (const Case& c : cases) {
        _TrimmingDocData d = validRecord();
        c.change(d);
        EXPECT_EQ(doc.CheckDocData(d), c.valid) << c.what;
    }
}

// A new image size makes Update crop the whole image, with ratio type 10, size mode 0 and the
// output equal to the image. With a resolution argument of 0, the test expects 300 both stored and
// reported.
TEST(CTrimmingDoc, UpdateFitsTheDocumentToAnImage) {
    CTrimmingDoc doc;
    doc.SetTrimmingDocData(validRecord());
    doc.Update(0, 2000, 1500, 0);
    _TrimmingDocData d;
    doc.GetTrimmingDocData(d);
    EXPECT_EQ(d.OrgWidth, 2000);
    EXPECT_EQ(d.OrgHeight, 1500);
    EXPECT_EQ(d.TrmPosX, 0);
    EXPECT_EQ(d.TrmPosY, 0);
    EXPECT_EQ(d.TrmWidth, 2000);
    EXPECT_EQ(d.TrmHeight, 1500);
    // Type 10 is the one GetRatio refuses and IsLockRatio reports unlocked, matching a crop of the
    // image's own proportions.
    EXPECT_EQ(d.TrmRatioType, 10);
    EXPECT_EQ(d.SizeMode, 0);
    EXPECT_EQ(d.SizePixelWidth, 2000);
    EXPECT_EQ(d.SizePixelHeight, 1500);
    EXPECT_EQ(d.SizeMMWidth100, 16933); // 2000 / 300 x 25.4 x 100 = 16933.3
    // 1500 / 300 x 2540 is exactly 12700, so no rounding shows here.
    EXPECT_EQ(d.SizeMMHeight100, 12700);
    EXPECT_EQ(d.SizeDPI, 300);
    EXPECT_EQ(d.fSizeRatioFix, 1);
    EXPECT_EQ(doc.GetOrgSizeDPI(), 300);
    EXPECT_TRUE(doc.CheckDocData(d));

    // The same image again keeps an output size already set and only takes the resolution.
    d.SizePixelWidth = 1000;
    // 1000 x 750 keeps the 4:3 of 2000 x 1500, so the record stays valid when set back.
    d.SizePixelHeight = 750;
    doc.SetTrimmingDocData(d);
    doc.Update(0, 2000, 1500, 72);
    _TrimmingDocData again;
    doc.GetTrimmingDocData(again);
    EXPECT_EQ(again.SizePixelWidth, 1000);
    EXPECT_EQ(again.SizeDPI, 300);
    EXPECT_EQ(doc.GetOrgSizeDPI(), 72);

    // A reset refits even the same image.
    doc.Update(1, 2000, 1500, 72);
    doc.GetTrimmingDocData(again);
    EXPECT_EQ(again.SizePixelWidth, 2000);
    EXPECT_EQ(again.SizeDPI, 72);
}

// Update clamps the stored resolution into 50 to 1200 (2400 becomes 1200, 10 becomes 50) while
// GetOrgSizeDPI keeps the raw value. The saved file therefore holds a resolution the validity
// cases accept, and Load gives it back with the output width.
TEST(CTrimmingDoc, UpdateKeepsTheResolutionLoadable) {
    TempDir dir;
    const std::string path = dir.file("t.hbp");
    struct Case {
        long dpi;
        int stored;
    };
    for (const Case& c : {Case{2400, 1200}, Case{10, 50}, Case{600, 600}}) {
        CTrimmingDoc doc;
        doc.Update(0, 3000, 2000, c.dpi);
        _TrimmingDocData d;
        doc.GetTrimmingDocData(d);
        EXPECT_EQ(d.SizeDPI, c.stored);
        EXPECT_EQ(doc.GetOrgSizeDPI(), c.dpi);
        ASSERT_TRUE(doc.Save(path.c_str()));
        CTrimmingDoc loaded;
        loaded.Load(path.c_str());
        _TrimmingDocData back;
        loaded.GetTrimmingDocData(back);
        EXPECT_EQ(back.SizeDPI, c.stored) << c.dpi;
        EXPECT_EQ(back.SizePixelWidth, 3000) << c.dpi;
    }
}

// Types 1 to 9 each give a fixed pair and lock the ratio, with each odd type's pair swapped in the
// next even type.
TEST(CTrimmingDoc, RatiosLimitsAndConversions) {
    struct RatioCase {
        long type;
        long w;
        long h;
    };
    const RatioCase ratios[] = {{1, 1189, 841}, {2, 841, 1189}, {3, 143, 100},
                                {4, 100, 143},  {5, 148, 100},  {6, 100, 148},
                                {7, 4, 3},      {8, 16, 9},     {9, 1, 1}};
    for (const RatioCase& r : ratios) {
        long w = 0;
        long h = 0;
        EXPECT_TRUE(CTrimmingDoc::GetRatio(r.type, w, h));
        EXPECT_EQ(w, r.w);
        EXPECT_EQ(h, r.h);
        EXPECT_TRUE(CTrimmingDoc::IsLockRatio(r.type));
    }
    long w = -1;
    long h = -1;
    // A refused type leaves both outputs untouched at -1. Type 11 locks even though it is beyond
    // GetRatio's table.
    EXPECT_FALSE(CTrimmingDoc::GetRatio(10, w, h));
    EXPECT_EQ(w, -1);
    EXPECT_FALSE(CTrimmingDoc::IsLockRatio(10));
    EXPECT_TRUE(CTrimmingDoc::IsLockRatio(11));

    struct LimitCase {
        long size;
        long min;
        long max;
    };
    // The minimum is 50 but never more than a nonzero size (1 gives 1, 49 gives 49), while a size
    // of 0 gives 50. The maximum is 4000, or the size when that is larger.
    for (const LimitCase& l :
         {LimitCase{0, 50, 4000}, LimitCase{1, 1, 4000}, LimitCase{49, 49, 4000},
          LimitCase{50, 50, 4000}, LimitCase{4000, 50, 4000}, LimitCase{6000, 50, 6000}}) {
        EXPECT_EQ(CTrimmingDoc::StGetMinSizePixelWidth(l.size), l.min) << l.size;
        EXPECT_EQ(CTrimmingDoc::StGetMinSizePixelHeight(l.size), l.min) << l.size;
        EXPECT_EQ(CTrimmingDoc::StGetMaxSizePixelWidth(l.size), l.max) << l.size;
        EXPECT_EQ(CTrimmingDoc::StGetMaxSizePixelHeight(l.size), l.max) << l.size;
    }
    // 300 pixels at 300 dpi is one inch, 25.4 mm.
    EXPECT_DOUBLE_EQ(CTrimmingDoc::StPixelToMM(300, 300), 25.4);
    // For a 1000-pixel image the maximum millimetre width is that of 4000 pixels; for a 30-pixel
    // image the minimum millimetre height is that of its own 30 pixels.
    EXPECT_DOUBLE_EQ(CTrimmingDoc::StGetMaxSizeMMWidth(1000, 300), 4000 / 300.0 * 25.4);
    EXPECT_DOUBLE_EQ(CTrimmingDoc::StGetMinSizeMMHeight(30, 300), 30 / 300.0 * 25.4);
    EXPECT_EQ(CTrimmingDoc::StMMToPixel(25.4, 300), 300);
    EXPECT_EQ(CTrimmingDoc::StMMToPixel(0.04, 300), 0); // 0.47 rounds down
    EXPECT_EQ(CTrimmingDoc::StMMToPixel(0.05, 300), 1); // 0.59 rounds up
    CTrimmingDoc doc;
    doc.SetTrimmingDocData(validRecord());
    // The 1000-wide image is above 50, so the minimum crop width is the plain 50.
    EXPECT_EQ(doc.GetMinTrmWidth(), 50);
    EXPECT_EQ(doc.MMToPixel(25.4), 300);
    // 600 / 300 x 25.4 = 50.8, using the record's 300 dpi.
    EXPECT_DOUBLE_EQ(doc.PixelToMM(600), 50.8);
}

// fit wraps TransposeRGBImage with a batch option of kind and box size, and passes
// ProgressLog::proc only when a log is given.
class TrimmingTransform : public ::testing::Test {
protected:
    void SetUp() override { cubeRootTable(); }
    bool fit(CRGBImage& image, long kind, long boxW, long boxH, ProgressLog* log = nullptr) {
        tagBATCHOPTIONPARAM option{kind, boxW, boxH};
        return doc.TransposeRGBImage(&image, nullptr, workingMatrix(), nullptr, 1.0, &option, log,
                                     log != nullptr ? &ProgressLog::proc : nullptr, nullptr);
    }
    CTrimmingDoc doc;
};

// Kind 3 scales by the smaller of the two box ratios. For 600 x 400 into 160 x 120, that is
// min(0.267, 0.3), giving 160 x 106.7, which becomes 107. For 400 x 600 the factor is 0.2, giving
// 80 x 120.
TEST_F(TrimmingTransform, FitsIntoABoxWithoutRoundingASideAway) {
    struct Case {
        uint32_t w;
        uint32_t h;
        long boxW;
        long boxH;
        uint32_t outW;
        uint32_t outH;
    };
    const Case cases[] = {
        {600, 400, 160, 120, 160, 107}, // the 6000 x 4000 into 1600 x 1200 rule at a tenth
        {400, 600, 160, 120, 80, 120},  {300, 300, 100, 200, 100, 100},
        {2000, 1, 100, 100, 100, 1}, // 0.05 would round to 0
        {1, 2000, 100, 100, 1, 100},
    };
    for (const Case& c : cases) {
        CRGBImage image;
        fillImage(image, c.w, c.h, busyPixel);
        EXPECT_TRUE(fit(image, 3, c.boxW, c.boxH));
        EXPECT_EQ(image.GetWidth(), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(image.GetHeight(), c.outH) << c.w << "x" << c.h;
    }
}

// A 120 x 80 image already fits 200 x 200, so every kind leaves its pixels unchanged and reports a
// single 100.
TEST_F(TrimmingTransform, LeavesImagesThatFitAndOtherKindsAlone) {
    CRGBImage image;
    fillImage(image, 120, 80, busyPixel);
    const std::vector<Px> before = pixelsOf(image);
    for (long kind : {1L, 2L, 3L}) {
        ProgressLog log;
        EXPECT_TRUE(fit(image, kind, 200, 200, &log));
        EXPECT_EQ(image.GetWidth(), 120u);
        EXPECT_EQ(pixelsOf(image), before);
        EXPECT_EQ(log.values, std::vector<double>{100.0}) << kind;
    }
    ProgressLog stop;
    stop.stopAt = 1;
    // A log that stops at its first report makes the call return false, here with kind 2 and a
    // zero box.
    EXPECT_FALSE(fit(image, 2, 0, 0, &stop));
    // Without a batch option the document's own size is meant, which only a modified
    // document would use.
    EXPECT_TRUE(doc.TransposeRGBImage(&image, nullptr, workingMatrix(), nullptr, 1.0, nullptr,
                                      nullptr, nullptr, nullptr));
    EXPECT_EQ(pixelsOf(image), before);
}

// A kind 3 box with a zero or negative side is refused before any pixel changes.
TEST_F(TrimmingTransform, BoxWithoutAreaIsRefused) {
    CRGBImage image;
    fillImage(image, 120, 80, busyPixel);
    const std::vector<Px> before = pixelsOf(image);
    EXPECT_FALSE(fit(image, 3, 0, 50));
    EXPECT_FALSE(fit(image, 3, 50, -1));
    EXPECT_EQ(pixelsOf(image), before);
}

TEST_F(TrimmingTransform, ReportsWritingThenReadingBack) {
    CRGBImage image;
    fillImage(image, 200, 150, busyPixel);
    ProgressLog log;
    // 200 x 150 into 100 x 100 scales by 0.5 to 100 x 75.
    ASSERT_TRUE(fit(image, 3, 100, 100, &log));
    ASSERT_FALSE(log.values.empty());
    // 100 x 75 output rows 0, 20, 40 and 60 while writing; the read-back of so small a file is
    // one block and reports nothing.
    const std::vector<double> expected{0.0, 20.0 / 75.0 * 70.0, 40.0 / 75.0 * 70.0,
                                       60.0 / 75.0 * 70.0};
    ASSERT_EQ(log.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(log.values[i], expected[i]);
    }
}

// Stopping at the first or the third report returns false and keeps the original size and pixels.
TEST_F(TrimmingTransform, CancelLeavesTheImageWhole) {
    for (int stopAt : {1, 3}) { // at the first row written, and in the middle
        CRGBImage image;
        fillImage(image, 200, 150, busyPixel);
        const std::vector<Px> before = pixelsOf(image);
        ProgressLog log;
        log.stopAt = stopAt;
        EXPECT_FALSE(fit(image, 3, 100, 100, &log)) << stopAt;
        EXPECT_EQ(image.GetWidth(), 200u);
        EXPECT_EQ(image.GetHeight(), 150u);
        EXPECT_EQ(pixelsOf(image), before);
    }
}

// After a successful fit, no file whose name starts with TRM remains in the private temp folder;
// rfind(prefix, 0) is a starts-with test.
TEST_F(TrimmingTransform, LeavesNoScratchFileBehind) {
    CRGBImage image;
    fillImage(image, 200, 150, busyPixel);
    ASSERT_TRUE(fit(image, 3, 50, 50));
    for (const auto& entry : std::filesystem::directory_iterator(privateTempDir())) {
        EXPECT_EQ(entry.path().filename().string().rfind("TRM", 0), std::string::npos)
            << entry.path();
    }
}

// The adapter maps row / total onto start..end of the percent range and reports only rows that are
// multiples of 20. Row 19 is silent and row 40 reports 70 + 0.4 x 30 = 82. It returns 1 to go on
// and 0 once the log asks to stop at its second report.
TEST(CTrimmingDoc, ProgressAdapterPassesEveryTwentiethRow) {
    ProgressLog log;
    struct Range {
        double start;
        double end;
        void* context;
        PercentProgressProc progress;
    } range{70.0, 100.0, &log, &ProgressLog::proc};
    EXPECT_EQ(CTrimmingDoc::TrimmingDocCallBackProc(19, 100, &range), 1);
    EXPECT_TRUE(log.values.empty());
    EXPECT_EQ(CTrimmingDoc::TrimmingDocCallBackProc(40, 100, &range), 1);
    ASSERT_EQ(log.values.size(), 1u);
    EXPECT_DOUBLE_EQ(log.values[0], 70.0 + 0.4 * 30.0);
    log.stopAt = 2;
    EXPECT_EQ(CTrimmingDoc::TrimmingDocCallBackProc(60, 100, &range), 0);
}

// Preview mode 2 keeps pixels inside the crop and quarters each channel outside: 40000 becomes
// 10000, and 4003 >> 2 becomes 1000. The crop spans 10 to 60 and 20 to 70, both ends included, and
// the preview reports no progress.
TEST(CTrimmingDoc, PreviewDarkensOutsideTheCrop) {
    cubeRootTable();
    CRGBImage source;
    fillImage(source, 100, 80, [](uint32_t, uint32_t) { return rgb(40000, 20000, 4003); });
    CRGBImage tile;
    tile.Init(100, 80);
    CTrimmingDoc doc;
    _TrimmingDocData d = validRecord();
    d.OrgWidth = 100;
    d.OrgHeight = 80;
    d.TrmPosX = 10;
    d.TrmPosY = 20;
    d.TrmWidth = 50;
    d.TrmHeight = 50;
    doc.SetTrimmingDocData(d);
    {
        CAccessRGBImageByLab src(&source, cubeRootTable(), workingMatrix(), nullptr);
        CAccessRGBImageByLab dst(&tile, cubeRootTable(), workingMatrix(), nullptr);
        ProgressLog log;
        EXPECT_TRUE(doc.DoTranspose(&src, nullptr, &dst, nullptr, &log, &ProgressLog::proc, 2));
        EXPECT_TRUE(log.values.empty());
    }
    CAccessRGBImage cursor(&tile);
    struct Probe {
        uint32_t x;
        uint32_t y;
        bool inside;
    };
    // The crop's right and bottom edges count as inside.
    for (const Probe& p : {Probe{10, 20, true}, Probe{60, 70, true}, Probe{9, 20, false},
                           Probe{61, 30, false}, Probe{30, 71, false}, Probe{0, 0, false}}) {
        RGBColor c{};
        cursor.GetPixel(p.x, p.y, c);
        EXPECT_EQ(px(c), p.inside ? px(40000, 20000, 4003) : px(10000, 5000, 1000))
            << p.x << "," << p.y;
    }
}

// A preview region that starts left of its tile writes only the part inside the tile, each
// pixel from the source column its region position maps to.
TEST(CTrimmingDoc, PreviewRegionStartingLeftOfTheTile) {
    // Each channel value is a multiple of 4, so the quarter r >> 2 equals r / 4 exactly.
    cubeRootTable();
    CRGBImage source;
    fillImage(source, 100, 80, [](uint32_t x, uint32_t y) {
        return rgb(static_cast<int>(x) * 400 + 4, static_cast<int>(y) * 400 + 4, 4000);
    });
    CRGBImage tile;
    tile.Init(100, 80);
    CTrimmingDoc doc;
    _TrimmingDocData d = validRecord();
    d.OrgWidth = 100;
    d.OrgHeight = 80;
    d.TrmPosX = 10;
    d.TrmPosY = 20;
    d.TrmWidth = 50;
    d.TrmHeight = 50;
    doc.SetTrimmingDocData(d);
    // The region is 100 wide like the tile but shifted 4 pixels left, so the crop's source columns
    // 10 to 60 land on tile columns 6 to 56.
    const CRect region{-4, 0, 96, 80};
    {
        CAccessRGBImageByLab src(&source, cubeRootTable(), workingMatrix(), nullptr);
        CAccessRGBImageByLab dst(&tile, cubeRootTable(), workingMatrix(), nullptr);
        EXPECT_TRUE(doc.DoTranspose(&src, nullptr, &dst, &region, nullptr, nullptr, 2));
    }
    CAccessRGBImage cursor(&tile);
    struct Probe {
        uint32_t x;
        uint32_t y;
        bool inside;
    };
    // Tile column x shows source column x + 4.
    for (const Probe& p : {Probe{6, 30, true}, Probe{5, 30, false}, Probe{0, 30, false},
                           Probe{56, 70, true}, Probe{57, 70, false}, Probe{95, 79, false}}) {
        RGBColor c{};
        cursor.GetPixel(p.x, p.y, c);
        const int r = static_cast<int>(p.x + 4) * 400 + 4;
        const int g = static_cast<int>(p.y) * 400 + 4;
        EXPECT_EQ(px(c), p.inside ? px(r, g, 4000) : px(r >> 2, g >> 2, 1000)) << p.x << "," << p.y;
    }
}

} // namespace
} // namespace qv::test
