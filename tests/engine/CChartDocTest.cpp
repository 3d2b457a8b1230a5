/*
 * Tests CChartDoc, which builds a grey balance, a lightness line and a table of per-degree colour
 * matrices from a measured grey column and a measured and reference colour chart.
 * CChartDocTestAccess reaches the separate build steps so that each one can be checked with its
 * own inputs. Those steps are the grey line, the hue-sorted table of LCh pairs, fillers for sparse
 * hues, one least-squares matrix per table entry, and the blend into one matrix per degree. Other
 * tests drive the public BuildParam, CalcGrayScaleResult, copying and the INI Load/Save round
 * trip, and one case is registered with the shared stage-document table. Every colour conversion
 * uses the one white, kWhite.
 */
#include "engine/docs/CChartDoc.h"

#include "engine/LabPixels.h"
#include "engine/StageDocTable.h"
#include "foundation/CCIELab.h"
#include "foundation/CIniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

// Static forwarders to CChartDoc's build steps and to the members BuildParam fills, so a test can
// run one step at a time on inputs it chooses.
struct CChartDocTestAccess {
    static bool grayScale(const CChartDoc& d, const CCIEXYZ& white, const T2DArray<CCIEXYZ>& grid,
                          signed char black, signed char whiteLevel, CGrayCorrection& correction,
                          CLinearFunction& lf) {
        return d.BuildParam_GrayScale(white, grid, black, whiteLevel, correction, lf);
    }
    static void table(const CChartDoc& d, const CCIEXYZ& white, const T2DArray<CCIEXYZ>& current,
                      const T2DArray<CCIEXYZ>& reference, const CGrayCorrection& correction,
                      std::vector<_TwoCIELCh2>& out) {
        d.BuildParam_CreateColorChartTable(white, current, reference, correction, out);
    }
    static void overOne(const CChartDoc& d, std::vector<_TwoCIELCh2>& t) {
        d.BuildParam_AddColorChartTableOverOne(t);
    }
    static void onlyOne(const CChartDoc& d, std::vector<_TwoCIELCh2>& t) {
        d.BuildParam_AddColorChartTableOnlyOne(t);
    }
    static void hueMatrices(const CChartDoc& d, const CCIEXYZ& white,
                            const std::vector<_TwoCIELCh2>& t, std::vector<_HueMatrix>& out) {
        d.BuildParam_CreateMatrixByCurrentData(white, t, out);
    }
    static void byDeg(const CChartDoc& d, const std::vector<_HueMatrix>& hm,
                      std::vector<CMtx3x3>& out) {
        d.BuildParam_CreateMatrixByDeg(hm, out);
    }
    // Read-only views of the matrices, the grey flag, the line and the grey balance as the last
    // build left them.
    static const std::vector<CMtx3x3>& mtx(const CChartDoc& d) { return d.m_vMtx; }
    static signed char okGray(const CChartDoc& d) { return d.m_fOKGrayScale; }
    static const CLinearFunction& line(const CChartDoc& d) { return d.m_lf; }
    static const CGrayCorrection& correction(const CChartDoc& d) { return d.m_GrayCorrection; }
};

namespace {

using qv::test::LabPixels;

// White for every Lab, LCh and XYZ conversion here; the grey-balance test reads its X/Y and Z/Y
// back as 0.95043 and 1.08879.
const CCIEXYZ kWhite(95.043, 100.0, 108.879);

// Builds XYZ patches from Lab or LCh against kWhite, so the cases can be written in lightness,
// chroma and hue degrees.
CCIEXYZ fromLab(double L, double a, double b) {
    return CCIELab(L, a, b).GetCIEXYZ(kWhite);
}
CCIEXYZ fromLCh(double L, double C, double h) {
    return CCIELCh(L, C, h).GetCIELab().GetCIEXYZ(kWhite);
}
// L* of an XYZ value, converted back against the same white.
double lightness(const CCIEXYZ& xyz) {
    return xyz.GetCIELab(kWhite)[0];
}

// One column with one neutral patch (a = b = 0) per lightness, first value in row 0; an empty list
// gives a 1 x 0 grid.
T2DArray<CCIEXYZ> greyColumn(const std::vector<double>& lightnesses) {
    T2DArray<CCIEXYZ> grid(1, static_cast<uint32_t>(lightnesses.size()));
    for (std::size_t r = 0; r < lightnesses.size(); ++r) {
        grid.Set(0, static_cast<uint32_t>(r), fromLab(lightnesses[r], 0.0, 0.0));
    }
    return grid;
}

// Evaluates a*x + b without looking at m_fVert, so it is only meaningful for lines that are not
// vertical.
double lineAt(const CLinearFunction& lf, double x) {
    return lf.m_a * x + lf.m_b;
}

// An entry whose measured and reference colours are the same LCh at L* 60, a pair that maps the
// colour to itself.
_TwoCIELCh2 entryAt(double hue, double chroma = 40.0) {
    _TwoCIELCh2 e;
    e.lchCurrent = CCIELCh(60.0, chroma, hue);
    e.lchReference = CCIELCh(60.0, chroma, hue);
    return e;
}

// Hue in degrees of each entry's measured side, in table order.
std::vector<double> huesOf(const std::vector<_TwoCIELCh2>& table) {
    std::vector<double> hues;
    for (const _TwoCIELCh2& e : table) {
        hues.push_back(e.lchCurrent[2]);
    }
    return hues;
}

// Editing step of the registered case: sets every flag, a 7-patch grey column and a 4 x 6 chart of
// 24 patches with hues 15*k from 0 to 345 and references 2 degrees further round, so each saved
// patch key holds a distinct value.
void editChart(CBaseDoc& base) {
    // The cast relies on the registered factory above creating a CChartDoc.
    auto& doc = static_cast<CChartDoc&>(base);
    doc.SetUseGrayScale(0);
    doc.SetAdjustBlackLevel(1);
    doc.SetAdjustWhiteLevel(1);
    doc.SetUseColorChart(0);
    doc.SetXYZGrayScaleCurrent(greyColumn({5.0, 20.0, 35.5, 50.0, 64.25, 80.0, 95.0}));
    T2DArray<CCIEXYZ> current(4, 6);
    T2DArray<CCIEXYZ> reference(4, 6);
    for (std::size_t k = 0; k < current.m_vData.size(); ++k) {
        current.m_vData[k] = fromLCh(30.0 + k, 20.0 + k / 3.0, 15.0 * k);
        reference.m_vData[k] = fromLCh(31.0 + k, 22.0, 15.0 * k + 2.0);
    }
    doc.SetXYZColorChartCurrent(current);
    doc.SetXYZColorChartReference(reference);
}

// Grid sizes beyond the editor's are cut to it; a patch that is no number loads as zero.
const qv::test::RegisterStageDoc kChartCase{{
    "Chart",
    "hbChartDoc",
    256,
    256,
    [] { return std::unique_ptr<CBaseDoc>(new CChartDoc); },
    editChart,
    [](CIniFile& ini, const char* section) {
        // Out-of-range sizes: 5 columns and 300 rows load as 1 x 20; 9 columns and -4 rows load as
        // 4 x 0, an empty colour chart.
        ini.WriteInt(section, "GrayScaleCol", 5);
        ini.WriteInt(section, "GrayScaleRow", 300);
        ini.WriteInt(section, "ColorChartCol", 9);
        ini.WriteInt(section, "ColorChartRow", -4);
        // Column 0, row 0 with a NaN first value lies inside the cut 1 x 20 grey grid and must
        // come back as the zero fill.
        ini.WriteDoubleVector(section, "GC_000_000", {NAN, 1.0, 2.0});
    },
    [] {
        // The document the written file must load into: both grids at their cut sizes, filled with
        // zero.
        auto doc = std::make_unique<CChartDoc>();
        doc->SetGrayScaleSize(1, 20, CCIEXYZ(0.0, 0.0, 0.0));
        doc->SetColorChartSize(4, 0, CCIEXYZ(0.0, 0.0, 0.0));
        return std::unique_ptr<CBaseDoc>(std::move(doc));
    },
}};

TEST(CChartDocTest, GreyLineMovesTheEndPatchesToTheirTargets) {
    // A target of kOwn keeps the patch's own lightness.
    constexpr double kOwn = -1.0;
    struct Case {
        double first, last;
        signed char black, white;
        double blackTarget, whiteTarget;
    };
    // Targets show the levels: the black end goes to 0.9 and the white end to 96.7, only when that
    // switch is on and the end patch is not already beyond the level.
    const Case cases[] = {
        {0.5, 90.0, 1, 0, kOwn, kOwn}, // already darker than the black level
        {5.0, 90.0, 1, 0, 0.9, kOwn},  //
        {5.0, 98.0, 0, 1, kOwn, kOwn}, // already lighter than the white level
        {5.0, 90.0, 0, 1, kOwn, 96.7}, //
        {5.0, 90.0, 1, 1, 0.9, 96.7},  //
        {20.0, 70.0, 0, 0, kOwn, kOwn},
        {90.0, 5.0, 1, 1, 0.9, 96.7}, // the first patch is the black one, whatever its L*
    };
    // One const document serves every case; the step writes only to correction and lf.
    const CChartDoc doc;
    for (const Case& c : cases) {
        CGrayCorrection correction;
        CLinearFunction lf;
        const T2DArray<CCIEXYZ> grid = greyColumn({c.first, 50.0, c.last});
        ASSERT_TRUE(
            CChartDocTestAccess::grayScale(doc, kWhite, grid, c.black, c.white, correction, lf));
        // The ends are read back from XYZ rather than taken from the case, so Lab round-trip error
        // cannot break the 1e-9 check.
        const double first = lightness(grid.m_vData.front());
        const double last = lightness(grid.m_vData.back());
        EXPECT_NEAR(lineAt(lf, first), c.blackTarget == kOwn ? first : c.blackTarget, 1e-9)
            << c.first << " " << c.last;
        EXPECT_NEAR(lineAt(lf, last), c.whiteTarget == kOwn ? last : c.whiteTarget, 1e-9)
            << c.first << " " << c.last;
    }
}

TEST(CChartDocTest, GreyPartWithoutALineKeepsLightness) {
    const CChartDoc doc;
    // Unusable grid: nothing changes, not even a line set before.
    {
        CGrayCorrection correction;
        CLinearFunction lf(2.0, 3.0);
        // Six all-zero patches count as no measurement: false, with lf and correction left as they
        // were.
        T2DArray<CCIEXYZ> zero(1, 6, CCIEXYZ(0.0, 0.0, 0.0));
        EXPECT_FALSE(CChartDocTestAccess::grayScale(doc, kWhite, zero, 1, 1, correction, lf));
        EXPECT_EQ(lf.m_a, 2.0);
        EXPECT_EQ(lf.m_b, 3.0);
        // A default T2DArray holds no patches and is rejected the same way.
        T2DArray<CCIEXYZ> empty;
        EXPECT_FALSE(CChartDocTestAccess::grayScale(doc, kWhite, empty, 1, 1, correction, lf));
        CCIEXYZ v(10.0, 20.0, 30.0);
        // X stays 10, so neither rejected grid built a balance.
        correction.Correct(v);
        EXPECT_EQ(v[0], 10.0);
    }
    // One patch, or two of the same lightness: the identity; the balance is still built.
    const T2DArray<CCIEXYZ> grids[] = {greyColumn({40.0}), greyColumn({40.0, 40.0})};
    // Taken by value so the tint below leaves the array alone; in the one-patch grid front and
    // back are the same patch.
    for (T2DArray<CCIEXYZ> grid : grids) {
        grid.m_vData.front() = CCIEXYZ(20.0, 11.0, 9.0);
        grid.m_vData.back() = CCIEXYZ(20.0, 11.0, 9.0);
        CGrayCorrection correction;
        CLinearFunction lf(2.0, 3.0);
        // With no spread in lightness the line is the identity (a 1, b 0, not vertical), yet the
        // call succeeds.
        EXPECT_TRUE(CChartDocTestAccess::grayScale(doc, kWhite, grid, 1, 1, correction, lf));
        EXPECT_FALSE(lf.m_fVert);
        EXPECT_EQ(lf.m_a, 1.0);
        EXPECT_EQ(lf.m_b, 0.0);
        CCIEXYZ v(20.0, 11.0, 9.0);
        correction.Correct(v);
        // The balance built from the tinted patch maps it to kWhite's chromaticity.
        EXPECT_NEAR(v[0] / v[1], 0.95043, 1e-12);
        EXPECT_NEAR(v[2] / v[1], 1.08879, 1e-12);
    }
}

TEST(CChartDocTest, GreyScaleResultIsNeutralAndLevelled) {
    struct Case {
        std::vector<double> lightness;
        signed char black, white;
        std::vector<double> expected;
    };
    // Expected values follow a straight line through the new ends: with black on, 10 -> 3 and 80
    // stays, so 50 -> 3 + 40 * 77 / 70; with white on the top goes to 97. In {10, 5, 50} with
    // black on, the slope is 47 / 40 and 5 lands at -2.875, cut to 0; in {10, 99, 50} with white
    // on, 99 lands near 203.6, cut to 100. The empty case checks a 1 x 0 result.
    const Case cases[] = {
        {{10.0, 50.0, 80.0}, 0, 0, {10.0, 50.0, 80.0}},
        {{10.0, 50.0, 80.0}, 1, 0, {3.0, 3.0 + 40.0 * 77.0 / 70.0, 80.0}},
        {{10.0, 45.0, 80.0}, 0, 1, {10.0, 10.0 + 35.0 * 87.0 / 70.0, 97.0}},
        {{10.0, 45.0, 80.0}, 1, 1, {3.0, 3.0 + 35.0 * 94.0 / 70.0, 97.0}},
        // Beyond the ends the line leaves 0 ... 100 and is cut there.
        {{10.0, 5.0, 50.0}, 1, 0, {3.0, 0.0, 50.0}},
        {{10.0, 99.0, 50.0}, 0, 1, {10.0, 100.0, 97.0}},
        // Equal ends leave no line: the lightness stays.
        {{40.0, 60.0, 40.0}, 1, 1, {40.0, 60.0, 40.0}},
        {{}, 1, 1, {}},
    };
    for (const Case& c : cases) {
        CChartDoc doc;
        T2DArray<CCIEXYZ> grid = greyColumn(c.lightness);
        // A tint the result must lose: each patch becomes neutral at its own luminance.
        for (CCIEXYZ& p : grid.m_vData) {
            p[0] *= 1.1;
            p[2] *= 0.8;
        }
        doc.SetXYZGrayScaleCurrent(grid);
        doc.SetAdjustBlackLevel(c.black);
        doc.SetAdjustWhiteLevel(c.white);
        T2DArray<CCIEXYZ> out;
        doc.CalcGrayScaleResult(kWhite, out);
        // The result keeps the input's shape: one column, one row per patch.
        ASSERT_EQ(out.m_ColNum, 1u);
        ASSERT_EQ(out.m_RowNum, c.lightness.size());
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            const CCIELab lab = out.m_vData[k].GetCIELab(kWhite);
            // Dark values come back from CIELAB with a relative error of about 2e-6.
            EXPECT_NEAR(lab[0], c.expected[k], 1e-5) << "patch " << k;
            EXPECT_NEAR(lab[1], 0.0, 1e-9);
            EXPECT_NEAR(lab[2], 0.0, 1e-9);
        }
    }
}

TEST(CChartDocTest, ColourTableKeepsColouredPatchesInHueOrder) {
    const CChartDoc doc;
    T2DArray<CCIEXYZ> current(2, 3);
    T2DArray<CCIEXYZ> reference(2, 3);
    struct Patch {
        double chroma, hue;
        bool kept;
    };
    // 10.001 is kept while 9.999 and 0 are dropped, so the chroma cut lies between them; the kept
    // hues are 10, 90, 200 and 300.
    const Patch patches[] = {{40.0, 200.0, true}, {10.001, 90.0, true}, {9.999, 30.0, false},
                             {0.0, 0.0, false},   {60.0, 10.0, true},   {25.0, 300.0, true}};
    for (std::size_t k = 0; k < 6; ++k) {
        current.m_vData[k] = fromLCh(55.0, patches[k].chroma, patches[k].hue);
        // Reference hue is 10 * k, so after sorting by measured hue the references read 40, 10, 0
        // and 50 (patches 4, 1, 0 and 5).
        reference.m_vData[k] = fromLCh(45.0, 30.0, k * 10.0);
    }
    std::vector<_TwoCIELCh2> table;
    // An unbuilt correction left X unchanged in the grey test, so here the table sees the patches
    // as measured.
    CChartDocTestAccess::table(doc, kWhite, current, reference, CGrayCorrection(), table);
    const std::vector<double> hues = huesOf(table);
    ASSERT_EQ(hues.size(), 4u);
    const double expected[] = {10.0, 90.0, 200.0, 300.0};
    const double referenceHue[] = {40.0, 10.0, 0.0, 50.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(hues[i], expected[i], 1e-6);
        EXPECT_NEAR(table[i].lchReference[2], referenceHue[i], 1e-6);
        EXPECT_NEAR(table[i].lchReference[0], 45.0, 1e-6);
    }

    // The measured patches pass through the grey balance first; pairing stops at the shorter
    // grid.
    CGrayCorrection correction;
    ASSERT_TRUE(correction.MakeCorrectData({fromLCh(55.0, 40.0, 200.0)}, kWhite));
    T2DArray<CCIEXYZ> shortReference(1, 1, fromLCh(45.0, 30.0, 0.0));
    // The table from the first call is passed again and ends empty, so the step replaces its
    // output rather than appending to it.
    CChartDocTestAccess::table(doc, kWhite, current, shortReference, correction, table);
    EXPECT_TRUE(table.empty()); // the one paired patch is neutral once balanced
}

TEST(CChartDocTest, LargeHueGapsGetSelfMappingFillers) {
    struct Case {
        std::vector<double> hues;
        std::size_t size;
        std::vector<double> fillers; // a few filler hues that must be present
    };
    // Gaps of 120 degrees or more, counted round the circle, gain 41 fillers, and 119.9 gains
    // none. With 0 and 120 both gaps qualify (82 fillers); with 0 and 119.9 only the 240.1 gap
    // does. The listed fillers sit 21 and 40 degrees inside each end and at the middle, e.g.
    // 239.95 = (119.9 + 360) / 2.
    const Case cases[] = {
        {{0.0, 120.0}, 2 + 41 * 2, {21.0, 40.0, 60.0, 80.0, 99.0, 141.0, 240.0, 339.0}},
        {{0.0, 119.9}, 2 + 41, {140.9, 239.95, 339.0}},
        {{10.0, 200.0, 300.0}, 3 + 41, {31.0, 50.0, 105.0, 160.0, 179.0}},
        // Around 0: 300 + 60 wraps to 0, 300 + 21 ... 40 stay, 60 - 21 ... 40 too.
        {{60.0, 300.0}, 2 + 41 * 2, {0.0, 20.0, 39.0, 321.0, 340.0, 81.0, 180.0, 279.0}},
    };
    const CChartDoc doc;
    for (const Case& c : cases) {
        std::vector<_TwoCIELCh2> table;
        for (double h : c.hues) {
            table.push_back(entryAt(h));
        }
        CChartDocTestAccess::overOne(doc, table);
        ASSERT_EQ(table.size(), c.size) << c.hues[1];
        const std::vector<double> hues = huesOf(table);
        EXPECT_TRUE(std::is_sorted(hues.begin(), hues.end()));
        for (double h : c.fillers) {
            const auto it = std::find_if(table.begin(), table.end(), [h](const _TwoCIELCh2& e) {
                return std::fabs(e.lchCurrent[2] - h) < 1e-9;
            });
            ASSERT_NE(it, table.end()) << "filler " << h;
            // Each filler is L* 50, C* 50 at its own hue with an identical reference, a pair
            // mapping the colour to itself.
            EXPECT_EQ(it->lchCurrent, CCIELCh(50.0, 50.0, it->lchCurrent[2]));
            EXPECT_EQ(it->lchReference, it->lchCurrent);
        }
        // Wrapped fillers, such as 300 + 60 in the last case, must come back as 0 and never as
        // 360.
        for (double h : hues) {
            EXPECT_GE(h, 0.0);
            EXPECT_LT(h, 360.0);
        }
    }
}

TEST(CChartDocTest, OnePatchGetsSixNeighbours) {
    const CChartDoc doc;
    // A lone patch at 10 degrees gains neighbours 30, 40 and 50 degrees to each side; 10 - 30
    // wraps to 340, and the result is sorted by hue.
    std::vector<_TwoCIELCh2> table{entryAt(10.0)};
    CChartDocTestAccess::onlyOne(doc, table);
    const std::vector<double> hues = huesOf(table);
    const std::vector<double> expected{10.0, 40.0, 50.0, 60.0, 320.0, 330.0, 340.0};
    ASSERT_EQ(hues.size(), expected.size());
    for (std::size_t i = 0; i < hues.size(); ++i) {
        EXPECT_NEAR(hues[i], expected[i], 1e-12);
    }
    EXPECT_EQ(table.front().lchCurrent[1], 40.0); // the patch itself
    // Added neighbours carry chroma 50, while the patch keeps its own 40.
    EXPECT_EQ(table[1].lchCurrent[1], 50.0);
}

// Every pair maps a colour to itself except one that is exactly 60 degrees from entry 0: the
// fit for entry 0 stays the identity only when that pair is left out.
TEST(CChartDocTest, HueNeighboursCloserThanSixtyDegreesShareAFit) {
    struct Case {
        double outlierHue;
        bool included;
    };
    // 60 and 300 lie exactly 60 degrees from entry 0 and stay out; 59.9 and 300.1 fall inside the
    // window and pull its fit off the identity.
    const Case cases[] = {{60.0, false}, {59.9, true}, {300.0, false}, {300.1, true}};
    const CChartDoc doc;
    for (const Case& c : cases) {
        // After sorting, entry 0's table neighbours are the entries at 10 and 350, never the
        // outlier, so the outlier can reach entry 0's fit only through the sixty-degree window.
        std::vector<_TwoCIELCh2> table{entryAt(0.0),   entryAt(10.0),  entryAt(c.outlierHue),
                                       entryAt(150.0), entryAt(200.0), entryAt(350.0)};
        // SortHue orders by measured hue, so hm[0] is the fit for the patch at 0 degrees.
        std::stable_sort(table.begin(), table.end(), CChartDoc::SortHue);
        const auto outlier = std::find_if(table.begin(), table.end(), [&c](const _TwoCIELCh2& e) {
            return e.lchCurrent[2] == c.outlierHue;
        });
        // Same lightness, so the luminance ratio of the grey anchors stays 1.
        outlier->lchReference = CCIELCh(60.0, 40.0, c.outlierHue + 90.0);
        std::vector<_HueMatrix> hm;
        CChartDocTestAccess::hueMatrices(doc, kWhite, table, hm);
        ASSERT_EQ(hm.size(), table.size());
        EXPECT_EQ(hm[0].hueAngle, 0.0);
        // Sum of absolute differences from the 3 x 3 identity.
        double deviation = 0.0;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                deviation += std::fabs(hm[0].matrix.Get(i, j) - (i == j ? 1.0 : 0.0));
            }
        }
        if (c.included) {
            EXPECT_GT(deviation, 1e-3) << c.outlierHue;
        } else {
            EXPECT_LT(deviation, 1e-9) << c.outlierHue;
        }
    }
}

_HueMatrix scaledIdentity(double degrees, double scale) {
    _HueMatrix m;
    // Hue in radians, as hueAngle is compared in the last test; a scaled identity lets each
    // diagonal element show the blend directly.
    m.hueAngle = degrees / 180.0 * 3.14159265358;
    m.matrix = CStdMatrix::IdentityMatrix(3) * scale;
    return m;
}

TEST(CChartDocTest, PerDegreeMatricesBlendTheirSegmentEnds) {
    struct Case {
        std::vector<std::pair<double, double>> entries; // hue, scale of the identity
        int degree;
        double scale;
    };
    // Degrees between two entries blend their scales linearly. 60 lies halfway from 0 (1) to 120
    // (2), giving 1.5. 150 is a quarter of the way from 120 (2) to 240 (3), giving 2.25. 300 is
    // halfway from 240 (3) round to 0 (1), giving 2.0. With {30, 120, 240}, degree 0 is 120 of the
    // 150 degrees from 240 to 30, giving 3 - 2 * 120 / 150.
    const Case cases[] = {
        {{{0, 1}, {120, 2}, {240, 3}}, 0, 1.0},
        {{{0, 1}, {120, 2}, {240, 3}}, 60, 1.5},
        {{{0, 1}, {120, 2}, {240, 3}}, 150, 2.25},
        {{{0, 1}, {120, 2}, {240, 3}}, 300, 2.0}, // the segment that wraps through 0
        {{{30, 1}, {120, 2}, {240, 3}}, 0, 3.0 - 2.0 * 120.0 / 150.0},
        {{{30, 1}, {120, 2}, {240, 3}}, 10, 3.0 - 2.0 * 130.0 / 150.0},
        // Equal hues make a segment of no width: it claims no angle.
        {{{0, 1}, {0, 5}, {180, 3}}, 90, 4.0},
        {{{0, 1}, {0, 5}, {180, 3}}, 270, 2.0},
        {{{0, 1}, {0, 5}, {180, 3}}, 0, 5.0},
        // All at one hue: the last entry's segment goes once round the circle.
        {{{90, 2}, {90, 2}, {90, 2}}, 45, 2.0},
        {{{90, 1}, {90, 1}, {90, 3}}, 89, 3.0 - 2.0 * 359.0 / 360.0},
    };
    const CChartDoc doc;
    // With two entries at 0, the second (scale 5) owns degree 0 and the segment to 180, where 90
    // gives 4; 180 to 360 runs from 3 back to the first entry's 1, where 270 gives 2. With all
    // entries at 90, degree 89 is 359 degrees along the last entry's segment, from 3 back to the
    // first entry's 1.
    for (const Case& c : cases) {
        std::vector<_HueMatrix> hm;
        for (const auto& [hue, scale] : c.entries) {
            hm.push_back(scaledIdentity(hue, scale));
        }
        std::vector<CMtx3x3> matrices;
        CChartDocTestAccess::byDeg(doc, hm, matrices);
        ASSERT_EQ(matrices.size(), 360u);
        // Zero-width segments must leave no non-finite value in any of the 360 matrices.
        for (const CMtx3x3& m : matrices) {
            for (double e : m.m_Elem) {
                ASSERT_TRUE(std::isfinite(e));
            }
        }
        const CMtx3x3& m = matrices[c.degree];
        EXPECT_NEAR(m.m_Elem[0], c.scale, 1e-9) << "degree " << c.degree;
        EXPECT_NEAR(m.m_Elem[4], c.scale, 1e-9);
        // Blends of scaled identities keep the off-diagonal elements at exactly zero.
        EXPECT_EQ(m.m_Elem[1], 0.0);
    }
    // Fewer than three entries give no table.
    std::vector<CMtx3x3> matrices(360);
    CChartDocTestAccess::byDeg(doc, {scaledIdentity(0, 1), scaledIdentity(90, 2)}, matrices);
    EXPECT_TRUE(matrices.empty());
}

TEST(CChartDocTest, ColourMatricesNeedTwoDifferentUsableGrids) {
    T2DArray<CCIEXYZ> coloured(3, 2);
    T2DArray<CCIEXYZ> reference(3, 2);
    T2DArray<CCIEXYZ> pale(3, 2);
    // Every patch has chroma 2 except the one at (1, 1) with 30, so only that patch passes the
    // chroma cut.
    T2DArray<CCIEXYZ> onePatch(3, 2, fromLCh(50.0, 2.0, 0.0));
    onePatch.Set(1, 1, fromLCh(50.0, 30.0, 100.0));
    for (std::size_t k = 0; k < 6; ++k) {
        coloured.m_vData[k] = fromLCh(50.0, 30.0, 60.0 * k + 5.0);
        reference.m_vData[k] = fromLCh(52.0, 33.0, 60.0 * k + 9.0);
        // Chroma 9.9 keeps all six patches under the cut.
        pale.m_vData[k] = fromLCh(50.0, 9.9, 60.0 * k + 5.0);
    }
    const T2DArray<CCIEXYZ> zero(3, 2, CCIEXYZ(0.0, 0.0, 0.0));
    struct Case {
        const char* what;
        signed char use;
        const T2DArray<CCIEXYZ>* current;
        const T2DArray<CCIEXYZ>* reference;
        std::size_t matrices;
    };
    // Matrices come only when the switch is exactly 1, the grids differ, neither is all zero and
    // at least one patch passes the chroma cut; a single kept patch still gives all 360.
    const Case cases[] = {
        {"usable", 1, &coloured, &reference, 360},
        {"one patch kept", 1, &onePatch, &reference, 360},
        {"equal grids", 1, &coloured, &coloured, 0},
        {"no measured colours", 1, &zero, &reference, 0},
        {"no reference", 1, &coloured, &zero, 0},
        {"switched off", 0, &coloured, &reference, 0},
        {"not exactly 1", 2, &coloured, &reference, 0},
        {"all too pale", 1, &pale, &reference, 0},
    };
    for (const Case& c : cases) {
        CChartDoc doc;
        doc.SetUseColorChart(c.use);
        doc.SetXYZColorChartCurrent(*c.current);
        doc.SetXYZColorChartReference(*c.reference);
        LabPixels pixels(1, 1);
        CAccessRGBImageByLab cursor = pixels.makeCursor();
        // Given a 1 x 1 Lab cursor and null for the other pointers, BuildParam returns true in
        // every case, so a missing colour part is not a failure.
        EXPECT_TRUE(doc.BuildParam(nullptr, &cursor, nullptr, 1.0));
        EXPECT_EQ(CChartDocTestAccess::mtx(doc).size(), c.matrices) << c.what;
        for (const CMtx3x3& m : CChartDocTestAccess::mtx(doc)) {
            for (double e : m.m_Elem) {
                ASSERT_TRUE(std::isfinite(e)) << c.what;
            }
        }
        // The default grey grid is all zero: no grey part, the identity line.
        EXPECT_EQ(CChartDocTestAccess::okGray(doc), 0);
        EXPECT_EQ(CChartDocTestAccess::line(doc).m_a, 1.0);

        // Copies take the settings only.
        const CChartDoc copy(doc);
        EXPECT_TRUE(CChartDocTestAccess::mtx(copy).empty());
        // The copy still equals a built document, so the built matrices take no part in IsEqual.
        EXPECT_TRUE(copy.IsEqual(&doc));
    }
}

TEST(CChartDocTest, GreyPartIsPreparedFromTheGreyScale) {
    CChartDoc doc;
    // The grey switch is left at its default, and with it the grey part is prepared (okGray 1).
    doc.SetXYZGrayScaleCurrent(greyColumn({10.0, 40.0, 80.0}));
    doc.SetAdjustBlackLevel(1);
    LabPixels pixels(1, 1);
    CAccessRGBImageByLab cursor = pixels.makeCursor();
    ASSERT_TRUE(doc.BuildParam(nullptr, &cursor, nullptr, 1.0));
    EXPECT_EQ(CChartDocTestAccess::okGray(doc), 1);
    // With the black level on, the first patch's L* 10 maps to the 0.9 target, as in the first
    // test.
    EXPECT_NEAR(lineAt(CChartDocTestAccess::line(doc), 10.0), 0.9, 1e-6);

    // With the switch off, the next BuildParam clears the flag although the grid is unchanged.
    doc.SetUseGrayScale(0);
    ASSERT_TRUE(doc.BuildParam(nullptr, &cursor, nullptr, 1.0));
    EXPECT_EQ(CChartDocTestAccess::okGray(doc), 0);
}

struct GridSizes {
    int grayCols, grayRows, colorCols, colorRows;
};

// Loads the file into a fresh document and returns its grid sizes; the reference chart must match
// the measured chart's size. EXPECT is used because gtest's ASSERT needs a void function.
GridSizes loadedSizes(const std::string& path) {
    CChartDoc doc;
    EXPECT_TRUE(doc.Load(path.c_str()));
    unsigned long gc = 0, gr = 0, cc = 0, cr = 0;
    doc.GetGrayScaleSize(gc, gr);
    doc.GetColorChartSize(cc, cr);
    T2DArray<CCIEXYZ> reference;
    doc.GetXYZColorChartReference(reference);
    EXPECT_EQ(reference.m_ColNum, cc);
    EXPECT_EQ(reference.m_RowNum, cr);
    return {int(gc), int(gr), int(cc), int(cr)};
}

TEST(CChartDocTest, LoadCutsGridsToWhatTheEditorOffers) {
    struct Case {
        GridSizes written;
        GridSizes loaded;
    };
    // The limits are 1 x 20 for the grey column and 4 x 6 for the chart. Negative counts load as
    // 0, and larger counts, 2000000000 included, load as the limit. A chart of 0 columns keeps its
    // 3 rows.
    const Case cases[] = {
        {{1, 6, 3, 6}, {1, 6, 3, 6}},
        {{1, 20, 4, 6}, {1, 20, 4, 6}},
        {{3, 500, 100000, -5}, {1, 20, 4, 0}},
        {{1, 2000000000, 2000000000, 2000000000}, {1, 20, 4, 6}},
        {{-1, 6, 4, 7}, {0, 6, 4, 6}},
        {{0, 0, 0, 3}, {0, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        qv::test::TempDir dir;
        const std::string path = dir.file("doc.hbp");
        CIniFile file(path);
        file.WriteInt("hbChartDoc", "GrayScaleCol", c.written.grayCols);
        file.WriteInt("hbChartDoc", "GrayScaleRow", c.written.grayRows);
        file.WriteInt("hbChartDoc", "ColorChartCol", c.written.colorCols);
        file.WriteInt("hbChartDoc", "ColorChartRow", c.written.colorRows);
        // Key for column 0, row 19, the last patch of the largest grey grid, written with every
        // case's sizes.
        file.WriteDoubleVector("hbChartDoc", "GC_000_019", {1.0, 2.0, 3.0});
        const GridSizes s = loadedSizes(path);
        EXPECT_EQ(s.grayCols, c.loaded.grayCols) << c.written.grayCols;
        EXPECT_EQ(s.grayRows, c.loaded.grayRows) << c.written.grayRows;
        EXPECT_EQ(s.colorCols, c.loaded.colorCols) << c.written.colorCols;
        EXPECT_EQ(s.colorRows, c.loaded.colorRows) << c.written.colorRows;
    }
}

TEST(CChartDocTest, SavedGridsComeBackPatchForPatch) {
    qv::test::TempDir dir;
    const std::string path = dir.file("doc.hbp");
    CChartDoc saved;
    saved.SetUseGrayScale(0);
    saved.SetAdjustWhiteLevel(1);
    // A value other than 0 or 1 is saved and loaded as it stands.
    saved.SetUseColorChart(-3);
    saved.SetGrayScaleSize(1, 0, CCIEXYZ(1.0, 2.0, 3.0)); // empty: no grey patch keys
    saved.SetColorChartSize(2, 3, CCIEXYZ(0.0, 0.0, 0.0));
    T2DArray<CCIEXYZ> current(2, 3);
    T2DArray<CCIEXYZ> reference(2, 3);
    for (std::size_t k = 0; k < 6; ++k) {
        // Fractions such as 1/3 and values near 1e-7 check that saved numbers come back patch for
        // patch.
        current.m_vData[k] = CCIEXYZ(k + 0.1, 1.0 / (k + 3.0), 1e-7 * k);
        reference.m_vData[k] = CCIEXYZ(95.0 - k, 100.0 / 3.0, 7.25);
    }
    saved.SetXYZColorChartCurrent(current);
    saved.SetXYZColorChartReference(reference);
    ASSERT_TRUE(saved.Save(path.c_str()));

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // With no grey rows no GC_ key is written; column 1, row 2 is the last patch of each 2 x 3
    // chart grid.
    EXPECT_EQ(text.str().find("GC_"), std::string::npos);
    EXPECT_NE(text.str().find("CC_001_002"), std::string::npos);
    EXPECT_NE(text.str().find("CR_001_002"), std::string::npos);

    CChartDoc loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    EXPECT_TRUE(loaded.IsEqual(&saved));
    EXPECT_EQ(loaded.GetUseColorChart(), -3);
    // Preset to 9 so the check proves the getter writes both values.
    unsigned long cols = 9, rows = 9;
    loaded.GetGrayScaleSize(cols, rows);
    EXPECT_EQ(cols, 1u);
    EXPECT_EQ(rows, 0u);

    // Patch values that are no numbers, or not three of them, load as (0, 0, 0).
    CIniFile file(path);
    file.WriteDoubleVector("hbChartDoc", "CC_000_000", {NAN, 1.0, 2.0});
    file.WriteDoubleVector("hbChartDoc", "CC_000_001", {1.0, 2.0});
    // Loading the edited file into the same document replaces its grids; patch (1, 2) keeps its
    // saved value.
    ASSERT_TRUE(loaded.Load(path.c_str()));
    T2DArray<CCIEXYZ> back;
    loaded.GetXYZColorChartCurrent(back);
    EXPECT_EQ(back.Get(0, 0), CCIEXYZ(0.0, 0.0, 0.0));
    EXPECT_EQ(back.Get(0, 1), CCIEXYZ(0.0, 0.0, 0.0));
    EXPECT_EQ(back.Get(1, 2), current.Get(1, 2));
}

} // namespace

namespace {

// The per-hue fit against a plain least-squares solution of the same patches: each hue's
// matrix takes its own patch, its two table neighbours and every patch within sixty degrees,
// plus eleven grey anchors from black to the white whose lightness follows the whole chart's
// luminance ratio (reference over current). The reference is lighter than the current and
// not a linear image of it, so a transposed matrix or an inverted ratio shows.
TEST(CChartDocTest, HueMatricesAreThePlainLeastSquaresFit) {
    using Vec = std::array<double, 3>;
    // The hues are already ascending, so neighbouring indices are the table neighbours, with 335
    // and 5 adjacent round the circle.
    const double hues[] = {5.0, 40.0, 85.0, 130.0, 195.0, 250.0, 300.0, 335.0};
    std::vector<_TwoCIELCh2> table;
    std::vector<Vec> sources, targets;
    double sumS = 0.0, sumT = 0.0;
    for (size_t k = 0; k < std::size(hues); ++k) {
        _TwoCIELCh2 e;
        // Lightness, chroma and hue offset all vary with k, so the reference is no linear image of
        // the current.
        e.lchCurrent = CCIELCh(50.0 + k, 30.0 + 2.0 * k, hues[k]);
        e.lchReference = CCIELCh(58.0 + 0.5 * k, 36.0 - k, hues[k] + 4.0 + k);
        table.push_back(e);
        const CCIEXYZ s = e.lchCurrent.GetCIELab().GetCIEXYZ(kWhite);
        const CCIEXYZ t = e.lchReference.GetCIELab().GetCIEXYZ(kWhite);
        sources.push_back({s[0], s[1], s[2]});
        targets.push_back({t[0], t[1], t[2]});
        sumS += s[1];
        sumT += t[1];
    }
    // Chart-wide luminance ratio, reference Y sum over current Y sum; it scales the grey anchors'
    // targets.
    const double ratio = sumT / sumS;
    ASSERT_GT(ratio, 1.05) << "the fixture must be lighter in the reference";

    CChartDoc doc;
    std::vector<_HueMatrix> got;
    CChartDocTestAccess::hueMatrices(doc, kWhite, table, got);
    ASSERT_EQ(got.size(), table.size());

    const double pi = std::acos(-1.0);
    const size_t n = table.size();
    for (size_t k = 0; k < n; ++k) {
        // Normal equations: M = (sum t s^T) (sum s s^T)^-1.
        double sst[3][3] = {}, tst[3][3] = {};
        auto add = [&](const Vec& s, const Vec& t) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    sst[i][j] += s[i] * s[j];
                    tst[i][j] += t[i] * s[j];
                }
            }
        };
        for (size_t j = 0; j < n; ++j) {
            // cos > 0.5 means hues less than 60 degrees apart either way round, and cos takes care
            // of the wrap at 360.
            const bool neighbour = j == k || j == (k + 1) % n || j == (k + n - 1) % n ||
                                   std::cos((hues[j] - hues[k]) * pi / 180.0) > 0.5;
            if (neighbour) {
                add(sources[j], targets[j]);
            }
        }
        // Eleven grey anchors from black (f 0, which adds nothing) up to kWhite, each mapped to
        // itself times the ratio.
        for (int step = 0; step <= 10; ++step) {
            const double f = step / 10.0;
            add({kWhite[0] * f, kWhite[1] * f, kWhite[2] * f},
                {kWhite[0] * f * ratio, kWhite[1] * f * ratio, kWhite[2] * f * ratio});
        }
        double inv[3][3];
        // inv is the adjugate of sst; with cyclic row and column indices each 2 x 2 determinant
        // already carries its cofactor sign.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
                inv[i][j] = sst[r0][c0] * sst[r1][c1] - sst[r0][c1] * sst[r1][c0];
            }
        }
        // Determinant by expansion along row 0 of sst, using the adjugate's column 0.
        const double det = sst[0][0] * inv[0][0] + sst[0][1] * inv[1][0] + sst[0][2] * inv[2][0];
        EXPECT_NEAR(got[k].hueAngle, hues[k] * pi / 180.0, 1e-9);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // M = tst * adj(sst) / det, which applies the inverse without forming it.
                const double expected =
                    (tst[i][0] * inv[0][j] + tst[i][1] * inv[1][j] + tst[i][2] * inv[2][j]) / det;
                // Tolerance is 1e-9 absolute plus 1e-9 relative to the expected element.
                EXPECT_NEAR(got[k].matrix.Get(i, j), expected, 1e-9 + 1e-9 * std::fabs(expected))
                    << "hue " << hues[k] << " element " << i << "," << j;
            }
        }
    }
}

} // namespace
