/*
 * Checks the colour calibration document against the behaviour its users rely on. In free mode it
 * spreads chart points evenly from a start hue, and in fixed mode it uses twelve points 30 degrees
 * apart. Equality looks only at the points in use. The per-pixel transform turns hue and scales
 * chroma, and the white point can be shifted by an offset and direction or from a picked colour.
 * Progress is reported per row and a cancel stops the run, and settings are clamped on load. Every
 * transform test sets the data through GetColorCalibDocData and SetColorCalibDocData, then runs
 * BuildParam before TransposeCore, the order the transform helper keeps.
 */
#include "engine/docs/CColorCalibDoc.h"

#include "engine/LabPixels.h"
#include "engine/StageDocTable.h"
#include "foundation/CCIELab.h"
#include "foundation/CIniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// Reads the document's private m_vHSP and m_xyzWB members, so tests can check what BuildParam
// prepared; they only hold prepared values after BuildParam has run.
struct CColorCalibDocTestAccess {
    static const std::vector<tag_hbHUE_SAT_PARAM>& segments(const CColorCalibDoc& d) {
        return d.m_vHSP;
    }
    static const CCIEXYZ& whiteGains(const CColorCalibDoc& d) { return d.m_xyzWB; }
};

namespace {

// Used to turn the degree values of the expected segment starts and widths into radians.
constexpr double kPi = 3.14159265358;

// The edit step for the shared stage-doc table. It starts from the defaults and changes offset,
// direction, mode, saturation, hue, point count, start and one target, so a round trip has a
// non-default value to carry in each of them.
void editColorCalib(CBaseDoc& base) {
    _ColorCalibDocData d;
    CColorCalibDoc::GetDeaultDocData(d);
    d.offset = 7.5;
    d.direction = 123.4;
    d.fRandamCalib = 1;
    d.sat = 61.0;
    d.hue = 33.3;
    d.ColorCount = 9;
    d.StartPos = 12.0;
    // Runs after ColorCount and StartPos are set because it builds the points from them; the
    // target of point 2 is edited afterwards, or the regeneration would overwrite it.
    CColorCalibDoc::InitRandamChart(d);
    d.LchAfter[2] = CCIELCh(48.5, 41.0, 101.25);
    // The table's factory builds a CColorCalibDoc, so this downcast matches the object it is
    // given.
    static_cast<CColorCalibDoc&>(base).SetColorCalibDocData(d);
}

// Settings beyond their ranges are clamped to them; a point that is no number keeps its default.
const qv::test::RegisterStageDoc kColorCalibCase{{
    "ColorCalib",
    "hbColorCalibDoc",
    256,
    256,
    [] { return std::unique_ptr<CBaseDoc>(new CColorCalibDoc); },
    editColorCalib,
    [](CIniFile& ini, const char* section) {
        // Every value is outside its range: offset above its maximum of 99, direction below 0,
        // saturation above 100, hue past a full turn, and 30 points against a limit of 24; the
        // first point's lightness is NaN.
        ini.WriteDouble(section, "Offset", 150.0);
        ini.WriteDouble(section, "Direction", -5.0);
        ini.WriteDouble(section, "Sat", 200.0);
        ini.WriteDouble(section, "Hue", 720.0);
        ini.WriteInt(section, "ColorCount", 30);
        ini.WriteDoubleVector(section, "LchBefore000", {NAN, 1.0, 2.0});
    },
    [] {
        // The document Load should produce from those values. Direction is left alone because -5
        // clamps to 0, its default, and the first point is left alone because the NaN keeps the
        // default point.
        auto doc = std::make_unique<CColorCalibDoc>();
        _ColorCalibDocData d;
        doc->GetColorCalibDocData(d);
        d.offset = 99.0;
        d.sat = 100.0;
        d.hue = 359.9;
        d.ColorCount = 24;
        doc->SetColorCalibDocData(d);
        return std::unique_ptr<CBaseDoc>(std::move(doc));
    },
}};

// For count n and start s, the points lie 360/n degrees apart at lightness and chroma 50, in
// ascending hue from the lowest. For example, four points from 300 come back as 30, 120, 210 and
// 300, not starting at 300.
TEST(CColorCalibDocTest, GeneratedPointsSpreadEvenlyFromTheStart) {
    struct Case {
        short count;
        double start;
        std::vector<double> hues;
    };
    const Case cases[] = {
        {6, 30.0, {30, 90, 150, 210, 270, 330}},
        {4, 300.0, {30, 120, 210, 300}},
        {3, 0.0, {0, 120, 240}},
        {1, 359.0, {359}},
        {24, 0.0, {0,   15,  30,  45,  60,  75,  90,  105, 120, 135, 150, 165,
                   180, 195, 210, 225, 240, 255, 270, 285, 300, 315, 330, 345}},
    };
    for (const Case& c : cases) {
        _ColorCalibDocData d;
        d.ColorCount = c.count;
        d.StartPos = c.start;
        CColorCalibDoc::InitRandamChart(d);
        // All 24 slots are checked, so slots past the count must be reset to the grey point (50,
        // 0, 0) rather than keep old values.
        for (int i = 0; i < 24; ++i) {
            const CCIELCh expected =
                i < c.count ? CCIELCh(50.0, 50.0, c.hues[i]) : CCIELCh(50.0, 0.0, 0.0);
            EXPECT_NEAR(d.ChartLchRef[i][2], expected[2], 1e-9) << c.count << " point " << i;
            EXPECT_EQ(d.ChartLchRef[i][1], expected[1]);
            EXPECT_EQ(d.ChartLchRef[i][0], 50.0);
            // The before and after points both start as copies of the reference chart, so a fresh
            // chart maps every point onto itself.
            EXPECT_EQ(d.LchBefore[i], d.ChartLchRef[i]);
            EXPECT_EQ(d.LchAfter[i], d.ChartLchRef[i]);
        }
    }

    // The defaults are fixed mode with six points from hue 30, saturation 50 (the setting that
    // leaves chroma unchanged) and no white shift.
    _ColorCalibDocData def;
    CColorCalibDoc::GetDeaultDocData(def);
    EXPECT_EQ(def.offset, 0.0);
    EXPECT_EQ(def.direction, 0.0);
    EXPECT_EQ(def.fRandamCalib, 0);
    EXPECT_EQ(def.sat, 50.0);
    EXPECT_EQ(def.hue, 0.0);
    EXPECT_EQ(def.ColorCount, 6);
    EXPECT_EQ(def.StartPos, 30.0);
    // The sixth default point lies at 30 + 5 × 60 = 330.
    EXPECT_NEAR(def.LchBefore[5][2], 330.0, 1e-12);
    EXPECT_EQ(CColorCalibDoc::GetOffsetMax(), 99.0);
}

// Unlike the free chart, the fixed list begins at the given start and wraps past 360. For example,
// 350 is followed by 350 + 30 − 360 = 20, and every point takes the given chroma at lightness 50.
TEST(CColorCalibDocTest, FixedModePointsAreThirtyDegreesApart) {
    std::vector<CCIELCh> out;
    CColorCalibDoc::CalcNonRandamPosion(40.0, 350.0, out);
    ASSERT_EQ(out.size(), 12u);
    const double expected[] = {350, 20, 50, 80, 110, 140, 170, 200, 230, 260, 290, 320};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(out[i], CCIELCh(50.0, 40.0, expected[i])) << i;
    }
}

TEST(CColorCalibDocTest, EqualityLooksAtTheUsedPointsOnly) {
    CColorCalibDoc a;
    _ColorCalibDocData d;
    a.GetColorCalibDocData(d);
    // StartPos changes without the points being regenerated, and the documents still compare
    // equal, so the start value on its own does not take part in the comparison.
    d.StartPos = 12.0;
    d.LchAfter[10] = CCIELCh(1.0, 2.0, 3.0); // beyond the six points in use
    CColorCalibDoc b;
    b.SetColorCalibDocData(d);
    EXPECT_TRUE(a.IsEqual(&b));
    // Point 5 is the last of the six in use; moving its target one degree from 330 must make the
    // documents differ.
    d.LchAfter[5] = CCIELCh(50.0, 50.0, 331.0);
    b.SetColorCalibDocData(d);
    EXPECT_FALSE(a.IsEqual(&b));
    // With five points the counts differ, which is enough for inequality even though the changed
    // point 5 now lies past the count.
    d.ColorCount = 5;
    b.SetColorCalibDocData(d);
    EXPECT_FALSE(a.IsEqual(&b));
}

using qv::test::LabPixels;

// Every transformed pixel goes from RGB to CIELAB and back, through the cube-root table and the
// 16-bit truncation: an unchanged colour comes back within this.
constexpr double kRoundTrip = 0.05;

// Pixels all round the hue circle at a chroma that stays inside the working gamut when doubled.
std::vector<CCIELab> hueRing(double chroma = 10.0) {
    std::vector<CCIELab> row;
    for (int k = 0; k < 12; ++k) {
        // Twelve hues from 7 to 326 in 29-degree steps at lightness 50, so the samples cover the
        // whole circle with no two sharing a hue.
        row.push_back(CCIELCh(50.0, chroma, 7.0 + 29.0 * k).GetCIELab());
    }
    return row;
}

// Shortest angle between two hues, in 0 to 180. For example, 350 and 10 give fmod(340, 360) = 340,
// which is over 180, so the result is 20.
double hueDistance(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// Runs the document over the whole image as the project manager does: prepare, then transform.
bool transform(CColorCalibDoc& doc, LabPixels& pixels, const CRect* rect = nullptr,
               PercentProgressProc progress = nullptr, void* context = nullptr) {
    // The cursor is built on each call; BuildParam reads the cursor's white and prepares the
    // segments and gains that TransposeCore then applies.
    CAccessRGBImageByLab cursor = pixels.makeCursor();
    // A false result here is recorded as a test failure, but the transform still runs, so later
    // checks report too.
    EXPECT_TRUE(doc.BuildParam(nullptr, &cursor, nullptr, 1.0));
    // TransposeCore's result is returned as is: false when the progress callback cancels, as the
    // progress test expects.
    return doc.TransposeCore(&cursor, rect, context, progress, CBaseDoc::kModeImage);
}

// Every pixel keeps its lightness, has its hue turned by rotation and its chroma scaled by gain.
void expectMapped(const std::vector<CCIELab>& in, const std::vector<CCIELab>& out, double rotation,
                  double gain, const char* what) {
    // A lightness change, or a chroma change other than the gain, fails within the round-trip
    // tolerance.
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t k = 0; k < in.size(); ++k) {
        const CCIELCh a = in[k].GetCIELCh();
        const CCIELCh b = out[k].GetCIELCh();
        EXPECT_NEAR(b[0], a[0], kRoundTrip) << what << " pixel " << k;
        EXPECT_NEAR(b[1], a[1] * gain, kRoundTrip) << what << " pixel " << k;
        // With zero gain the output is grey and has no meaningful hue, so the hue check is
        // skipped.
        if (gain > 0.0) {
            // The expected hue is wrapped into 0 to 360 and compared by shortest distance, so a
            // rotation of 359.9 on hue 7 expects 6.9, not 366.9.
            EXPECT_NEAR(hueDistance(b[2], std::fmod(a[2] + rotation, 360.0)), 0.0, 0.3)
                << what << " pixel " << k << " hue " << a[2] << " -> " << b[2];
        }
    }
}

// In fixed mode the chroma gain is sat / 50 and the hue setting is the rotation in degrees. For
// example, saturation 75 and hue 30 scale chroma by 1.5 and turn every hue by 30 degrees.
TEST(CColorCalibDocTest, FixedModeTurnsHuesAndScalesChroma) {
    struct Case {
        double sat, hue;
        double gain, rotation;
    };
    const Case cases[] = {{50, 0, 1.0, 0},   {0, 0, 0.0, 0},    {100, 0, 2.0, 0},
                          {50, 90, 1.0, 90}, {75, 30, 1.5, 30}, {50, 359.9, 1.0, 359.9}};
    for (const Case& c : cases) {
        LabPixels pixels(hueRing());
        const std::vector<CCIELab> in = pixels.row(0);
        CColorCalibDoc doc;
        _ColorCalibDocData d;
        doc.GetColorCalibDocData(d);
        d.sat = c.sat;
        d.hue = c.hue;
        doc.SetColorCalibDocData(d);
        ASSERT_TRUE(transform(doc, pixels));
        expectMapped(in, pixels.row(0), c.rotation, c.gain, "fixed");

        // The twelve segments start at multiples of 30 degrees in radians and are π/6 wide before
        // and after, whatever the hue setting. Their satRatio, a linear pair evaluated at 0.5,
        // gives sat / 50 in every segment.
        const std::vector<tag_hbHUE_SAT_PARAM>& segs = CColorCalibDocTestAccess::segments(doc);
        ASSERT_EQ(segs.size(), 12u);
        for (std::size_t i = 0; i < segs.size(); ++i) {
            EXPECT_NEAR(segs[i].hueBefore, i * 30.0 / 180.0 * kPi, 1e-12);
            EXPECT_NEAR(segs[i].hueBeforeRange, kPi / 6.0, 1e-9);
            EXPECT_NEAR(segs[i].hueAfterRange, kPi / 6.0, 1e-9);
            EXPECT_NEAR(segs[i].satRatio.m_a * 0.5 + segs[i].satRatio.m_b, c.sat / 50.0, 1e-12);
        }
    }
}

// In free mode each segment between neighbouring points is mapped onto the segment between their
// targets. When all points move alike, every pixel turns by the shared hue move and its chroma
// scales by after/before; for example, 40 / 50 gives 0.8.
TEST(CColorCalibDocTest, FreeModeMapsEachSegmentOntoItsTarget) {
    struct Point {
        double beforeHue, beforeC, afterHue, afterC;
    };
    struct Case {
        const char* what;
        std::vector<Point> points;
        double rotation, gain;
    };
    const Case cases[] = {
        {"unchanged points",
         {{30, 50, 30, 50},
          {90, 50, 90, 50},
          {150, 50, 150, 50},
          {210, 50, 210, 50},
          {270, 50, 270, 50},
          {330, 50, 330, 50}},
         0,
         1},
        {"all moved alike", {{30, 50, 50, 40}, {150, 50, 170, 40}, {270, 50, 290, 40}}, 20, 0.8},
        // Two points at one hue: the segment between them is empty and claims no colour.
        {"equal neighbours",
         {{30, 50, 30, 50}, {30, 50, 30, 50}, {150, 50, 150, 50}, {270, 50, 270, 50}},
         0,
         1},
        // A single point turns the whole circle by its own move.
        {"one point", {{30, 50, 60, 50}}, 30, 1},
        {"one point, less chroma", {{200, 50, 200, 25}}, 0, 0.5},
        {"all at one hue", {{100, 50, 100, 50}, {100, 50, 100, 50}, {100, 50, 100, 50}}, 0, 1},
        // A point without chroma has no gain to give: it keeps chroma.
        {"grey point", {{30, 0, 30, 0}, {150, 50, 150, 50}, {270, 50, 270, 50}}, 0, 1},
    };
    for (const Case& c : cases) {
        LabPixels pixels(hueRing());
        const std::vector<CCIELab> in = pixels.row(0);
        CColorCalibDoc doc;
        _ColorCalibDocData d;
        doc.GetColorCalibDocData(d);
        // Free mode needs fRandamCalib set. The points are written directly, without
        // InitRandamChart, and only the first ColorCount slots are read.
        d.fRandamCalib = 1;
        d.ColorCount = static_cast<short>(c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const Point& p = c.points[i];
            d.LchBefore[i] = CCIELCh(50.0, p.beforeC, p.beforeHue);
            d.LchAfter[i] = CCIELCh(50.0, p.afterC, p.afterHue);
        }
        doc.SetColorCalibDocData(d);
        ASSERT_TRUE(transform(doc, pixels));
        expectMapped(in, pixels.row(0), c.rotation, c.gain, c.what);
    }
}

// Offset 20 at direction 0 must carry the white along +a*: the gained white, converted back to Lab
// against the original white, lands at (100, 20, 0).
TEST(CColorCalibDocTest, WhiteShiftMovesWhiteTowardsTheDirection) {
    LabPixels pixels(1, 1);
    CAccessRGBImageByLab cursor = pixels.makeCursor();
    // The reference white of the cursor, which BuildParam uses to derive the per-channel gains.
    const CCIEXYZ white = cursor.m_White;

    CColorCalibDoc doc;
    _ColorCalibDocData d;
    doc.GetColorCalibDocData(d);
    d.offset = 20.0;
    d.direction = 0.0;
    doc.SetColorCalibDocData(d);
    ASSERT_TRUE(doc.BuildParam(nullptr, &cursor, nullptr, 1.0));
    const CCIEXYZ& gains = CColorCalibDocTestAccess::whiteGains(doc);
    const CCIELab shifted =
        CCIEXYZ(white[0] * gains[0], white[1] * gains[1], white[2] * gains[2]).GetCIELab(white);
    EXPECT_NEAR(shifted[0], 100.0, 1e-9);
    EXPECT_NEAR(shifted[1], 20.0, 1e-9);
    EXPECT_NEAR(shifted[2], 0.0, 1e-9);

    // The default has no shift at all.
    CColorCalibDoc plain;
    ASSERT_TRUE(plain.BuildParam(nullptr, &cursor, nullptr, 1.0));
    // With the default offset of 0 the gains are exactly 1, so the white is unchanged.
    EXPECT_EQ(CColorCalibDocTestAccess::whiteGains(plain), CCIEXYZ(1.0, 1.0, 1.0));
}

TEST(CColorCalibDocTest, PickedColourBecomesNeutral) {
    LabPixels pixels(2, 1);
    CCIEXYZ white;
    {
        CAccessRGBImageByLab cursor = pixels.makeCursor();
        white = cursor.m_White;
        // Pixel 0 gets a tint, with its channels at 0.55, 0.5 and 0.42 of white, and pixel 1 is
        // black; each cursor lives in its own block, so it is gone before the next is made.
        cursor.SetPixelXYZ(0, 0, CCIEXYZ(white[0] * 0.55, white[1] * 0.5, white[2] * 0.42));
        cursor.SetPixelXYZ(1, 0, CCIEXYZ(0.0, 0.0, 0.0));
    }
    CCIEXYZ picked;
    {
        CAccessRGBImageByLab cursor = pixels.makeCursor();
        // The picked value is read back from the image, after its trip through stored RGB, as a
        // user's pick would be, rather than taken from the XYZ written above.
        cursor.GetPixelXYZ(0, 0, picked);
    }
    // Both outputs start at -1, so the checks show that the call writes them.
    double offset = -1.0;
    double direction = -1.0;
    CColorCalibDoc::CalcXYZtoDirectionAndOffset(picked, white, offset, direction);
    // An offset above 5 shows that the tint was detected as a real shift, not rounded away.
    EXPECT_GT(offset, 5.0);
    CColorCalibDoc doc;
    _ColorCalibDocData d;
    doc.GetColorCalibDocData(d);
    d.offset = offset;
    d.direction = direction;
    doc.SetColorCalibDocData(d);
    ASSERT_TRUE(transform(doc, pixels));
    const CCIELab out = pixels.get(0, 0);
    // After the shift the picked pixel is neutral within 0.02 in a* and b*, and the black pixel
    // keeps lightness 0.
    EXPECT_NEAR(out[1], 0.0, 0.02);
    EXPECT_NEAR(out[2], 0.0, 0.02);
    EXPECT_EQ(pixels.get(1, 0)[0], 0.0);

    // A picked colour with a channel at 0 has no neutralising white: no shift.
    for (const CCIEXYZ& p : {CCIEXYZ(0.0, 10.0, 10.0), CCIEXYZ(10.0, 0.0, 10.0),
                             CCIEXYZ(10.0, 10.0, -1.0), CCIEXYZ(NAN, 10.0, 10.0)}) {
        CColorCalibDoc::CalcXYZtoDirectionAndOffset(p, white, offset, direction);
        EXPECT_EQ(offset, 0.0);
        EXPECT_EQ(direction, 0.0);
    }
}

// Records each reported percent; cancelAt is 1-based, and the default of 0 never matches a call
// count.
struct ProgressLog {
    std::vector<double> percents;
    std::size_t cancelAt = 0; // the call that answers 0 (1-based); 0 never
};

// Answers 0 on the cancelAt-th call to ask for a stop, and 1 otherwise.
long logProgress(double percent, void* context) {
    auto* log = static_cast<ProgressLog*>(context);
    log->percents.push_back(percent);
    return log->percents.size() == log->cancelAt ? 0 : 1;
}

// Progress is reported at area rows 0, 20, 40 and so on, as row / (rows − 1) × 100, and the last
// row is not reported unless it is one of these. For example, 45 rows give 0, 45.45 and 90.91, and
// a cancel at the second report still finishes row 20, so 21 rows are done. A single row reports
// 100 once.
TEST(CColorCalibDocTest, ReportsEveryTwentiethRowAndStopsOnCancel) {
    struct Case {
        int rows;
        std::size_t cancelAt;
        std::vector<double> percents;
        bool result;
        int rowsDone;
    };
    const Case cases[] = {
        {45, 0, {0.0, 20.0 / 44.0 * 100.0, 40.0 / 44.0 * 100.0}, true, 45},
        {45, 2, {0.0, 20.0 / 44.0 * 100.0}, false, 21},
        {1, 0, {100.0}, true, 1}, // a single row is also the last
        {21, 0, {0.0, 100.0}, true, 21},
    };
    for (const Case& c : cases) {
        // The area leaves a column and two rows around it untouched.
        const int width = 4;
        // Height is rows + 3, so the area starting at y 2 leaves two rows above it and one below.
        const int height = c.rows + 3;
        LabPixels pixels(width, height);
        {
            CAccessRGBImageByLab cursor = pixels.makeCursor();
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // Every pixel has chroma 20, so it is clear which ones the grey transform
                    // touched.
                    cursor.SetPixelLab(x, y, CCIELCh(50.0, 20.0, 40.0 * x + 5.0 * y).GetCIELab());
                }
            }
        }
        CColorCalibDoc doc;
        _ColorCalibDocData d;
        doc.GetColorCalibDocData(d);
        d.sat = 0.0; // every transformed pixel turns grey
        doc.SetColorCalibDocData(d);
        ProgressLog log;
        log.cancelAt = c.cancelAt;
        // Left, top, right and bottom, with the right and bottom edges exclusive, as the done
        // check below shows: x runs over 1 and 2, and y from 2 to 2 + rows − 1.
        const CRect area{1, 2, 3, 2 + c.rows};
        EXPECT_EQ(transform(doc, pixels, &area, logProgress, &log), c.result);
        ASSERT_EQ(log.percents.size(), c.percents.size()) << c.rows;
        for (std::size_t i = 0; i < c.percents.size(); ++i) {
            EXPECT_DOUBLE_EQ(log.percents[i], c.percents[i]);
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Pixels inside the finished rows must be grey, and all others, including rows
                // left after a cancel, must keep their chroma near 20.
                const bool done = x >= 1 && x < 3 && y >= 2 && y < 2 + c.rowsDone;
                const double chroma = pixels.get(x, y).GetCIELCh()[1];
                if (done) {
                    EXPECT_LT(chroma, 0.05) << x << "," << y;
                } else {
                    EXPECT_GT(chroma, 19.0) << x << "," << y;
                }
            }
        }
    }
}

// Only one key is written per case, and Load succeeds anyway, so the other settings load as the
// defaults. Offset is held to 0 … 99, direction and hue to 0 … 359.9, saturation to at most 100,
// and the count to 1 … 24; NaN falls back to the default, and infinity clamps to the top of the
// range.
TEST(CColorCalibDocTest, LoadKeepsSettingsInTheirRanges) {
    struct Case {
        const char* key;
        double written;
        double offset, direction, sat, hue;
        short count;
    };
    const Case cases[] = {
        {"Offset", 150.0, 99.0, 0, 50, 0, 6},  {"Offset", -3.0, 0.0, 0, 50, 0, 6},
        {"Offset", NAN, 0.0, 0, 50, 0, 6},     {"Offset", 42.5, 42.5, 0, 50, 0, 6},
        {"Direction", -5.0, 0, 0.0, 50, 0, 6}, {"Direction", 400.0, 0, 359.9, 50, 0, 6},
        {"Sat", 100.5, 0, 0, 100.0, 0, 6},     {"Sat", 0.0, 0, 0, 0.0, 0, 6},
        {"Hue", 359.95, 0, 0, 50, 359.9, 6},   {"Hue", INFINITY, 0, 0, 50, 359.9, 6},
        {"ColorCount", 0, 0, 0, 50, 0, 1},     {"ColorCount", -7, 0, 0, 50, 0, 1},
        {"ColorCount", 30, 0, 0, 50, 0, 24},   {"ColorCount", 24, 0, 0, 50, 0, 24},
    };
    for (const Case& c : cases) {
        qv::test::TempDir dir;
        const std::string path = dir.file("doc.hbp");
        CIniFile file(path);
        if (std::string(c.key) == "ColorCount") {
            // ColorCount is stored as an integer and the rest as doubles, matching how the
            // document reads them.
            file.WriteInt("hbColorCalibDoc", c.key, static_cast<int>(c.written));
        } else {
            file.WriteDouble("hbColorCalibDoc", c.key, c.written);
        }
        CColorCalibDoc doc;
        ASSERT_TRUE(doc.Load(path.c_str()));
        _ColorCalibDocData d;
        doc.GetColorCalibDocData(d);
        EXPECT_EQ(d.offset, c.offset) << c.key << " " << c.written;
        EXPECT_EQ(d.direction, c.direction) << c.key << " " << c.written;
        EXPECT_EQ(d.sat, c.sat) << c.key << " " << c.written;
        EXPECT_EQ(d.hue, c.hue) << c.key << " " << c.written;
        EXPECT_EQ(d.ColorCount, c.count) << c.key << " " << c.written;
    }
}

// Eight free points from 17.34 are saved with one edited target and a white shift. The loaded
// document compares equal, although StartPos comes back as 17.3, and points past the count are not
// stored.
TEST(CColorCalibDocTest, SavedPointsComeBackWithTheirStart) {
    qv::test::TempDir dir;
    const std::string path = dir.file("doc.hbp");
    CColorCalibDoc saved;
    _ColorCalibDocData d;
    saved.GetColorCalibDocData(d);
    d.fRandamCalib = 1;
    d.ColorCount = 8;
    d.StartPos = 17.34;
    CColorCalibDoc::InitRandamChart(d);
    d.LchAfter[3] = CCIELCh(61.25, 33.5, 171.125);
    d.offset = 12.5;
    d.direction = 271.3;
    saved.SetColorCalibDocData(d);
    ASSERT_TRUE(saved.Save(path.c_str()));

    CColorCalibDoc loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    EXPECT_TRUE(loaded.IsEqual(&saved));
    _ColorCalibDocData back;
    loaded.GetColorCalibDocData(back);
    EXPECT_DOUBLE_EQ(back.StartPos, 17.3); // the first point's hue in whole tenths
    EXPECT_EQ(back.LchAfter[3], CCIELCh(61.25, 33.5, 171.125));
    // Points beyond the count are not stored and come back as the defaults.
    EXPECT_EQ(back.LchBefore[8], CCIELCh(50.0, 0.0, 0.0));
}

} // namespace
