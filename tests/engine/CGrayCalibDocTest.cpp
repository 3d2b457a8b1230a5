/*
 * Tests CGrayCalibDoc, a tone stage document whose levels, gamma and optional free curve of points
 * are turned by BuildParam into a prepared 16-bit table, which TransposeRGBImage then applies to
 * each pixel's Lab lightness. The registered case supplies a factory, an edit that moves every
 * tone field off its default, and an ini writer of out-of-range values. GetPreparedTable and
 * TransposeCore depend on BuildParam having run first. Copying or Init empties the prepared table
 * again, and Load replaces invalid stored values with defaults.
 */
#include "engine/docs/CGrayCalibDoc.h"

#include "engine/StageDocFixture.h"
#include "engine/StageDocTable.h"
#include "foundation/CIniFile.h"
#include "foundation/CRect.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::test {
namespace {

// Moves every tone field away from its default value. InitRandamScale must come after ScaleCount
// is set, because it spreads the points for that count; only then is the second point's y raised
// to 0.6.
void editTone(CBaseDoc& doc) {
    _GrayCalibDocData d;
    CGrayCalibDoc::GetDeaultDocData(d);
    d.OffsetTemp = -1200;
    d.InBlackLevel = 10;
    d.InWhiteLevel = 240;
    d.InGamma = 0.8;
    d.OutBlackLevel = 5;
    d.OutWhiteLevel = 250;
    d.fRandamScale = 1;
    d.ScaleCount = 3;
    CGrayCalibDoc::InitRandamScale(d);
    d.ScaleTable[1].y = 0.6;
    static_cast<CGrayCalibDoc&>(doc).SetGrayCalibDocData(d);
}

const RegisterStageDoc kToneCase{{
    "Tone",
    "hbGrayCalibDoc",
    256,
    256,
    [] { return std::unique_ptr<CBaseDoc>(new CGrayCalibDoc); },
    editTone,
    [](CIniFile& ini, const char* section) {
        // Writes inverted input levels (black 200 above white 100) and ScaleCount 21; the load
        // test below shows Load resetting inverted levels and reducing count 21 to one point.
        ini.WriteInt(section, "OffsetTemp", 6001);
        ini.WriteInt(section, "InBlackLevel", 200);
        ini.WriteInt(section, "InWhiteLevel", 100);
        ini.WriteInt(section, "OutBlackLevel", 10);
        ini.WriteInt(section, "OutWhiteLevel", 200);
        ini.WriteInt(section, "ScaleCount", 21);
    },
    nullptr,
}};

// BuildParam with null arguments is enough to fill the prepared table. The table is read through
// m_pTable only while the lock object is alive, and the values are copied out before it goes.
std::vector<uint16_t> preparedTable(CGrayCalibDoc& doc) {
    EXPECT_TRUE(doc.BuildParam(nullptr, nullptr, nullptr, 1.0));
    CGammaTable table = doc.GetPreparedTable();
    CLockGammaTable lock(&table);
    return std::vector<uint16_t>(table.m_pTable, table.m_pTable + table.GetTableSize());
}

TEST(CGrayCalibDoc, LevelsAndGammaCurves) {
    struct Entry {
        size_t index;
        uint16_t value;
    };
    struct Case {
        const char* what;
        int inBlack, inWhite;
        double gamma;
        int outBlack, outWhite;
        std::vector<Entry> entries;
    };
    // Worked values: with gamma 2, entry 32768 is about 0.5 of full scale, and 0.5 squared times
    // 65535 gives 16384. In the second case, 128/255 of 65535 is 32896, so every entry from there
    // on is 65535, and 16448 maps to half, 32767. In the third case, input black 64 is 16448,
    // which maps to output black 32/255*65535 = 8224; output white 223 gives 57311.
    const Case cases[] = {
        {"gamma 2",
         0,
         255,
         2.0,
         0,
         255,
         {{0, 0}, {1, 0}, {100, 0}, {32768, 16384}, {65534, 65533}, {65535, 65535}}},
        // Input white 128: everything from 128/255 on is the output white.
        {"input white 128",
         0,
         128,
         1.0,
         0,
         255,
         {{32896, 65535}, {40000, 65535}, {65535, 65535}, {16448, 32767}}},
        // Input black 64 and output levels 32 ... 223.
        {"black and output levels",
         64,
         255,
         1.0,
         32,
         223,
         {{0, 8224}, {16448, 8224}, {65535, 57311}}},
    };
    // Each case starts from a fresh document's data, so only the five level fields differ from the
    // defaults.
    for (const Case& c : cases) {
        CGrayCalibDoc doc;
        _GrayCalibDocData d;
        doc.GetGrayCalibDocData(d);
        d.InBlackLevel = c.inBlack;
        d.InWhiteLevel = c.inWhite;
        d.InGamma = c.gamma;
        d.OutBlackLevel = c.outBlack;
        d.OutWhiteLevel = c.outWhite;
        doc.SetGrayCalibDocData(d);
        const std::vector<uint16_t> table = preparedTable(doc);
        for (const Entry& e : c.entries) {
            EXPECT_EQ(table[e.index], e.value) << c.what << " entry " << e.index;
        }
    }
}

// With default settings, each entry i must come out as i, within one step of rounding.
TEST(CGrayCalibDoc, DefaultCurveIsTheIdentityWithinOneStep) {
    CGrayCalibDoc doc;
    const std::vector<uint16_t> table = preparedTable(doc);
    for (size_t i = 0; i < table.size(); ++i) {
        ASSERT_LE(std::abs(static_cast<int>(table[i]) - static_cast<int>(i)), 1) << i;
    }
}

// With one entry, the single output must be 0 rather than the result of dividing by a count minus
// one of zero. With two entries, the last output reaches the value passed as 1000.
TEST(CGrayCalibDoc, BuildGammaOfOneEntryIsNotANumberProblem) {
    _GrayCalibDocData d;
    CGrayCalibDoc::GetDeaultDocData(d);
    unsigned short out[2] = {7, 7};
    CGrayCalibDoc::BuildGamma(d, 1000, 1, out);
    EXPECT_EQ(out[0], 0);
    CGrayCalibDoc::BuildGamma(d, 1000, 2, out);
    EXPECT_EQ(out[1], 1000);
}

// A single point (0.5, 0.25) keeps both ends fixed, puts entry 32767 near 0.25*65535 = 16384, and
// leaves the lower half below it.
TEST(CGrayCalibDoc, FreeCurvePassesThroughItsPoints) {
    CGrayCalibDoc doc;
    _GrayCalibDocData d;
    doc.GetGrayCalibDocData(d);
    d.fRandamScale = 1;
    d.ScaleCount = 1;
    d.ScaleTable[0].x = 0.5;
    d.ScaleTable[0].y = 0.25;
    doc.SetGrayCalibDocData(d);
    const std::vector<uint16_t> table = preparedTable(doc);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[65535], 65535);
    EXPECT_NEAR(table[32767], 0.25 * 65535, 2.0);
    EXPECT_LT(table[16000], table[32767]);
}

// Gamma 2 acts on L* on a 0 to 100 scale: L 50 becomes 0.5 squared times 100 = 25, and L 90
// becomes 81. The a and b values 20 and -10 are kept.
TEST(CGrayCalibDoc, TransformMapsLightnessOnly) {
    cubeRootTable();
    CRGBImage image;
    fillImage(image, 3, 1, [](uint32_t, uint32_t) { return rgb(0, 0, 0); });
    {
        CAccessRGBImageByLab cursor(&image, cubeRootTable(), workingMatrix(), nullptr);
        cursor.SetPixelLab(0, 0, CCIELab(50.0, 0.0, 0.0));
        cursor.SetPixelLab(1, 0, CCIELab(50.0, 20.0, -10.0));
        cursor.SetPixelLab(2, 0, CCIELab(90.0, 0.0, 0.0));
    }
    CGrayCalibDoc doc;
    _GrayCalibDocData d;
    doc.GetGrayCalibDocData(d);
    d.InGamma = 2.0;
    doc.SetGrayCalibDocData(d);
    ASSERT_TRUE(doc.TransposeRGBImage(&image, nullptr, workingMatrix(), nullptr, 1.0, nullptr,
                                      nullptr, nullptr, nullptr));
    CAccessRGBImageByLab cursor(&image, cubeRootTable(), workingMatrix(), nullptr);
    CCIELab lab;
    cursor.GetPixelLab(0, 0, lab);
    EXPECT_NEAR(lab[0], 25.0, 0.05);
    EXPECT_NEAR(lab[1], 0.0, 0.05);
    cursor.GetPixelLab(1, 0, lab);
    EXPECT_NEAR(lab[0], 25.0, 0.05);
    EXPECT_NEAR(lab[1], 20.0, 0.2);
    EXPECT_NEAR(lab[2], -10.0, 0.2);
    cursor.GetPixelLab(2, 0, lab);
    EXPECT_NEAR(lab[0], 81.0, 0.05);
}

// Progress comes every 20 rows as row/(height-1) percent. Height 45 reports rows 0, 20 and 40,
// giving 0, 45.45 and 90.9; height 41 gives 0, 50 and 100.
TEST(CGrayCalibDoc, ReportsEveryTwentiethRowAndStopsWhenAsked) {
    cubeRootTable();
    struct Case {
        uint32_t height;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {45, {0.0, 20.0 / 44 * 100, 40.0 / 44 * 100}},
        {41, {0.0, 50.0, 100.0}},
        {1, {100.0}}, // one row is the whole image, not 0 / 0
    };
    for (const Case& c : cases) {
        CRGBImage image;
        fillImage(image, 4, c.height, busyPixel);
        CGrayCalibDoc doc;
        ProgressLog log;
        ASSERT_TRUE(doc.TransposeRGBImage(&image, nullptr, workingMatrix(), nullptr, 1.0, nullptr,
                                          &log, &ProgressLog::proc, nullptr));
        ASSERT_EQ(log.values.size(), c.expected.size()) << c.height;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_DOUBLE_EQ(log.values[i], c.expected[i]) << c.height;
        }
    }
}

// The second progress call, made at row 20, answers stop. That row has already been transformed,
// while row 21 and everything after it keep the original grey. In an image 8 pixels wide, index
// 20*8 is the first pixel of row 20.
TEST(CGrayCalibDoc, CancelKeepsTheRowsDoneSoFar) {
    cubeRootTable();
    CRGBImage image;
    fillImage(image, 8, 60, [](uint32_t, uint32_t) { return rgb(30000, 30000, 30000); });
    CGrayCalibDoc doc;
    _GrayCalibDocData d;
    doc.GetGrayCalibDocData(d);
    d.InGamma = 2.0;
    doc.SetGrayCalibDocData(d);
    ProgressLog log;
    log.stopAt = 2; // after row 20
    EXPECT_FALSE(doc.TransposeRGBImage(&image, nullptr, workingMatrix(), nullptr, 1.0, nullptr,
                                       &log, &ProgressLog::proc, nullptr));
    const std::vector<Px> after = pixelsOf(image);
    EXPECT_NE(after[20 * 8], px(30000, 30000, 30000));
    EXPECT_EQ(after[21 * 8], px(30000, 30000, 30000));
    EXPECT_EQ(after.back(), px(30000, 30000, 30000));
}

// TransposeCore fails before any BuildParam. After BuildParam it still fails for a rectangle that
// reaches past the 4 by 4 image.
TEST(CGrayCalibDoc, TransformWithoutPreparedCurveFails) {
    cubeRootTable();
    CRGBImage image;
    fillImage(image, 4, 4, busyPixel);
    const std::vector<Px> before = pixelsOf(image);
    CGrayCalibDoc doc;
    CAccessRGBImageByLab cursor(&image, cubeRootTable(), workingMatrix(), nullptr);
    EXPECT_FALSE(doc.TransposeCore(&cursor, nullptr, nullptr, nullptr, 1));
    CRect outside{2, 2, 6, 6};
    ASSERT_TRUE(doc.BuildParam(nullptr, &cursor, nullptr, 1.0));
    EXPECT_FALSE(doc.TransposeCore(&cursor, &outside, nullptr, nullptr, 1));
}

// Each case writes its own ini file and loads it into an edited document, so any value that stayed
// from before Load would differ from both the stored value and the default.
TEST(CGrayCalibDoc, LoadValidatesFieldsAndPoints) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(CIniFile&)> write;
        std::function<void(const _GrayCalibDocData&)> check;
    };
    const char* s = "hbGrayCalibDoc";
    const Case cases[] = {
        {"inverted input levels reset all five",
         [&](CIniFile& ini) {
             ini.WriteInt(s, "InBlackLevel", 200);
             ini.WriteInt(s, "InWhiteLevel", 100);
             ini.WriteDouble(s, "InGamma", 1.8);
             ini.WriteInt(s, "OutBlackLevel", 20);
             ini.WriteInt(s, "OutWhiteLevel", 230);
         },
         [](const _GrayCalibDocData& d) {
             EXPECT_EQ(d.InBlackLevel, 0);
             EXPECT_EQ(d.InWhiteLevel, 255);
             EXPECT_EQ(d.InGamma, 1.0);
             EXPECT_EQ(d.OutBlackLevel, 0);
             EXPECT_EQ(d.OutWhiteLevel, 255);
         }},
        {"gamma 0 is invalid", [&](CIniFile& ini) { ini.WriteDouble(s, "InGamma", 0.0); },
         [](const _GrayCalibDocData& d) { EXPECT_EQ(d.InGamma, 1.0); }},
        {"valid levels stay",
         [&](CIniFile& ini) {
             ini.WriteInt(s, "InBlackLevel", 10);
             ini.WriteDouble(s, "InGamma", 2.2);
             ini.WriteInt(s, "OffsetTemp", -6000);
         },
         [](const _GrayCalibDocData& d) {
             EXPECT_EQ(d.InBlackLevel, 10);
             EXPECT_EQ(d.InGamma, 2.2);
             EXPECT_EQ(d.OffsetTemp, -6000);
         }},
        {"count 0 with no points", [&](CIniFile& ini) { ini.WriteInt(s, "ScaleCount", 0); },
         [](const _GrayCalibDocData& d) {
             EXPECT_EQ(d.ScaleCount, 1);
             EXPECT_EQ(d.ScaleTable[0].x, 0.5);
             EXPECT_EQ(d.ScaleTable[0].y, 0.5);
         }},
        {"count 21 keeps a stored first point",
         [&](CIniFile& ini) {
             ini.WriteInt(s, "ScaleCount", 21);
             ini.WriteDouble(s, "ScaleTableX000", 0.3);
             ini.WriteDouble(s, "ScaleTableY000", 0.7);
         },
         [](const _GrayCalibDocData& d) {
             EXPECT_EQ(d.ScaleCount, 1);
             EXPECT_EQ(d.ScaleTable[0].x, 0.3);
             EXPECT_EQ(d.ScaleTable[0].y, 0.7);
         }},
        {"points are spread for the count and read where stored",
         [&](CIniFile& ini) {
             ini.WriteInt(s, "ScaleCount", 3);
             ini.WriteDouble(s, "ScaleTableY001", 0.9);
             ini.WriteInt(s, "RandamScale", 1);
         },
         [](const _GrayCalibDocData& d) {
             EXPECT_EQ(d.fRandamScale, 1);
             EXPECT_EQ(d.ScaleTable[0].x, 0.25);
             EXPECT_EQ(d.ScaleTable[1].x, 0.5);
             EXPECT_EQ(d.ScaleTable[1].y, 0.9);
             EXPECT_EQ(d.ScaleTable[2].y, 0.75);
             EXPECT_EQ(d.ScaleTable[3].x, 0.0);
         }},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.what) + ".hbp");
        CIniFile ini(path.c_str());
        c.write(ini);
        CGrayCalibDoc doc;
        // editTone first, so a field Load failed to set would show as an edited value.
        editTone(doc);
        ASSERT_TRUE(doc.Load(path.c_str()));
        _GrayCalibDocData d;
        doc.GetGrayCalibDocData(d);
        SCOPED_TRACE(c.what);
        c.check(d);
    }
}

// Equality compares only the points within ScaleCount. Point 5 lies past the default count and is
// ignored, while a change to point 0 makes the documents differ.
TEST(CGrayCalibDoc, EqualityIgnoresUnusedPoints) {
    CGrayCalibDoc a;
    CGrayCalibDoc b;
    _GrayCalibDocData d;
    a.GetGrayCalibDocData(d);
    d.ScaleTable[5].x = 0.9;
    b.SetGrayCalibDocData(d);
    EXPECT_TRUE(a.IsEqual(&b));
    d.ScaleTable[0].y = 0.4;
    b.SetGrayCalibDocData(d);
    EXPECT_FALSE(a.IsEqual(&b));
}

// Both the copy constructor and Init leave the prepared table empty, so BuildParam has to run
// again before the table is read or applied.
TEST(CGrayCalibDoc, CopiesDropThePreparedCurve) {
    CGrayCalibDoc doc;
    ASSERT_TRUE(doc.BuildParam(nullptr, nullptr, nullptr, 1.0));
    EXPECT_FALSE(doc.GetPreparedTable().IsEmpty());
    CGrayCalibDoc copy(doc);
    EXPECT_TRUE(copy.GetPreparedTable().IsEmpty());
    doc.Init();
    EXPECT_TRUE(doc.GetPreparedTable().IsEmpty());
}

} // namespace
} // namespace qv::test
