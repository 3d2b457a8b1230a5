// The chart editor's logic without widgets: chart sizes, grey counts, field numbers, the patch
// grid's geometry and change test, display colours and the whole-grid colour edit.
#include "editors/ChartModel.h"

#include "engine/ProjectFixture.h"
#include "foundation/CCIELCh.h"
#include "foundation/CCIELab.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::test {
namespace {

TEST(ChartModel, ChartSizesBothWays) {
    // The 15 sizes in table order as columns and rows. Each one must convert to its pair and back
    // to the same index.
    const unsigned long expected[kChartSizeCount][2] = {
        {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {1, 5},
        {2, 5}, {3, 5}, {4, 5}, {1, 6}, {2, 6}, {3, 6}, {4, 6},
    };
    for (int k = 0; k < kChartSizeCount; ++k) {
        unsigned long cols = 0, rows = 0;
        ChartSizeToColRow(k, cols, rows);
        EXPECT_EQ(cols, expected[k][0]) << k;
        EXPECT_EQ(rows, expected[k][1]) << k;
        int index = -1;
        EXPECT_TRUE(ColRowToChartSize(index, cols, rows));
        EXPECT_EQ(index, k);
    }
    // -1, one past the last index and a large index all leave the outputs exactly as they were.
    for (const int outside : {-1, 15, 1000}) {
        unsigned long cols = 77, rows = 88;
        ChartSizeToColRow(outside, cols, rows);
        EXPECT_EQ(cols, 77u);
        EXPECT_EQ(rows, 88u);
    }
    // A pair that is not in the table returns false, but the index is still set to
    // kDefaultChartSize.
    const unsigned long notInTable[][2] = {{5, 5}, {2, 2}, {4, 1}, {0, 0}, {6, 3}};
    for (const auto& size : notInTable) {
        int index = -1;
        EXPECT_FALSE(ColRowToChartSize(index, size[0], size[1]));
        EXPECT_EQ(index, kDefaultChartSize);
    }
}

TEST(ChartModel, GreyCountsAreBoundedAndNonNumbersReadAsZero) {
    // Text is read as a leading number, truncated toward zero and bounded to 1..20. Trailing text
    // such as "9x" is ignored. Empty text, words, NaN, infinities and an overflowing exponent all
    // end at 1.
    const struct {
        const char* text;
        int grayCount;
    } cases[] = {
        {"12", 12}, {" 7", 7}, {"0", 1},   {"-3", 1},  {"25", 20}, {"20", 20},
        {"1", 1},   {"2.75", 2}, {"0.5", 1}, {"nan", 1}, {"inf", 1}, {"-inf", 1},
        {"1e999", 1}, {"abc", 1}, {"", 1},  {"9x", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(boundGrayCount(c.text), c.grayCount);
    }
}

TEST(ChartModel, GreySamplesSortByAscendingY) {
    // Only Y is compared, so large X and Z do not matter. Equal Y gives false both ways, which
    // keeps the comparison a strict ordering for sorting.
    EXPECT_TRUE(CompareYUp(CCIEXYZ(90, 10, 90), CCIEXYZ(0, 11, 0)));
    EXPECT_FALSE(CompareYUp(CCIEXYZ(0, 11, 0), CCIEXYZ(90, 10, 90)));
    EXPECT_FALSE(CompareYUp(CCIEXYZ(0, 10, 0), CCIEXYZ(5, 10, 5)));
}

// Gives every patch a different red (index * 1000), so any change to one patch alters what Init
// sees.
T2DArray<RGBColor> colours(uint32_t cols, uint32_t rows) {
    T2DArray<RGBColor> grid(cols, rows, RGBColor{0, 0, 0});
    for (uint16_t k = 0; k < grid.m_vData.size(); ++k) {
        grid.m_vData[k] = RGBColor{uint16_t(k * 1000), 0, 0};
    }
    return grid;
}

TEST(ColorChartModel, PatchGeometryInTheGridsYUpCoordinates) {
    ColorChartModel model;
    // With 10 as Init's second argument, patches are separated by tenth-of-a-patch gaps. One line
    // of six patches needs 6 patches plus 7 gaps, 6.7 patch widths, so each patch is 100 / 6.7
    // wide. The height holds one patch plus two gaps, 1.2.
    model.Init(colours(1, 6), 10, nullptr);
    RectD r;
    ASSERT_TRUE(model.GetPatternRect(0, 0, 100.0, 40.0, r));
    EXPECT_NEAR(r.width, 100.0 / 6.7, 1e-5);
    EXPECT_NEAR(r.x, 100.0 / 6.7 * 0.1, 1e-5);
    // One line: the patch height leaves a tenth of it above and below.
    EXPECT_NEAR(r.height, 40.0 / 1.2, 1e-5);
    // y counts upward, so the first line's bottom is the full height, minus one gap, minus the
    // patch height.
    EXPECT_NEAR(r.y, 40.0 - 40.0 / 1.2 * 0.1 - 40.0 / 1.2, 1e-5);
    ASSERT_TRUE(model.GetPatternRect(0, 5, 100.0, 40.0, r));
    EXPECT_NEAR(r.x + r.width, 100.0 - 100.0 / 6.7 * 0.1, 1e-4);

    // With 0 the patches touch: 60 x 30 splits into 10 x 10 cells. Row 2 starts at x 20, and the
    // last line sits at y 0.
    model.Init(colours(3, 6), 0, nullptr);
    // Three lines of six: column 0 on top (largest y), column 2 at the bottom.
    ASSERT_TRUE(model.GetPatternRect(0, 2, 60.0, 30.0, r));
    EXPECT_EQ(r, (RectD{20.0, 20.0, 10.0, 10.0}));
    ASSERT_TRUE(model.GetPatternRect(2, 5, 60.0, 30.0, r));
    EXPECT_EQ(r, (RectD{50.0, 0.0, 10.0, 10.0}));
    // A column or row one past the grid returns false.
    EXPECT_FALSE(model.GetPatternRect(3, 0, 60.0, 30.0, r));
    EXPECT_FALSE(model.GetPatternRect(0, 6, 60.0, 30.0, r));
}

TEST(ColorChartModel, PointsFindThePatchUnderThem) {
    ColorChartModel model;
    // In 100 x 60 with three lines and gaps, a patch is 100 / 6.7 ≈ 14.9 wide and 60 / 3.4 ≈ 17.6
    // high, with gaps of a tenth of that. So x 50 falls between patch 2, which ends near 49.3, and
    // patch 3, which starts near 50.7. y 19.5 falls between the bottom line, which ends near 19.4,
    // and the middle line.
    model.Init(colours(3, 6), 10, nullptr);
    const struct {
        const char* name;
        double x, y;
        bool found;
        unsigned long col, row;
    } cases[] = {
        {"top line, first patch", 3.0, 55.0, true, 0, 0},
        {"bottom line, last patch", 97.0, 2.0, true, 2, 5},
        {"middle", 55.0, 30.0, true, 1, 3},
        {"the gap left of the first patch", 0.5, 55.0, false, 0, 0},
        {"the gap between two lines", 55.0, 19.5, false, 0, 0},
        {"the gap between two patches", 50.0, 30.0, false, 0, 0},
        {"outside", 150.0, 30.0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned long col = 0, row = 0;
        EXPECT_EQ(model.getChartPos(c.x, c.y, 100.0, 60.0, col, row), c.found);
        if (c.found) {
            EXPECT_EQ(col, c.col);
            EXPECT_EQ(row, c.row);
        }
    }
    // A model that was never initialised finds no patch and gives no rectangle.
    ColorChartModel empty;
    unsigned long col = 0, row = 0;
    RectD r;
    EXPECT_FALSE(empty.getChartPos(1.0, 1.0, 100.0, 60.0, col, row));
    EXPECT_FALSE(empty.GetPatternRect(0, 0, 100.0, 60.0, r));
}

TEST(ColorChartModel, InitReportsAChangeOfAnythingShown) {
    // Init returns true when anything shown differs from the last call. That includes the
    // background (null compares as black against white), the grid's shape, the second argument,
    // one colour channel, or any set alert flag. Init then clears the alerts, so a repeat call
    // with the same input returns false.
    ColorChartModel model;
    const RGBColor white{65535, 65535, 65535};
    EXPECT_TRUE(model.Init(colours(2, 3), 0, &white));
    EXPECT_FALSE(model.Init(colours(2, 3), 0, &white));
    EXPECT_TRUE(model.Init(colours(2, 3), 0, nullptr)) << "null is black";
    EXPECT_FALSE(model.Init(colours(2, 3), 0, nullptr));
    EXPECT_TRUE(model.Init(colours(3, 2), 0, nullptr));
    EXPECT_TRUE(model.Init(colours(3, 2), 5, nullptr));
    auto changed = colours(3, 2);
    changed.m_vData[4].blue = 1;
    EXPECT_TRUE(model.Init(changed, 5, nullptr));
    model.alerts().Set(1, 1, true);
    EXPECT_TRUE(model.Init(changed, 5, nullptr)) << "a set flag counts as a change";
    EXPECT_FALSE(model.alerts().Get(1, 1));
    EXPECT_FALSE(model.Init(changed, 5, nullptr));
}

class ChartColours : public ProjectTest {};

TEST_F(ChartColours, DisplayColoursOrOneBlackPatch) {
    // Every cell is the D65 white, so the converted green is expected near full scale.
    T2DArray<CCIEXYZ> grid(2, 3, CCIEXYZ(95.047, 100.0, 108.883));
    T2DArray<RGBColor> rgb;
    ConvertXYZtoDPRGB(project.get(), grid, rgb);
    ASSERT_EQ(rgb.m_ColNum, 2u);
    ASSERT_EQ(rgb.m_RowNum, 3u);
    EXPECT_GT(rgb.m_vData[5].green, 60000);

    // A default grid, a grid with no columns and one with no rows all come back as a single black
    // patch. So does a null converter.
    const T2DArray<CCIEXYZ> empties[] = {T2DArray<CCIEXYZ>(), T2DArray<CCIEXYZ>(0, 6),
                                         T2DArray<CCIEXYZ>(3, 0)};
    for (const auto& empty : empties) {
        ConvertXYZtoDPRGB(project.get(), empty, rgb);
        ASSERT_EQ(rgb.GetNum(), 1u);
        EXPECT_EQ(rgb.m_vData[0].red + rgb.m_vData[0].green + rgb.m_vData[0].blue, 0);
    }
    ConvertXYZtoDPRGB(nullptr, grid, rgb);
    ASSERT_EQ(rgb.GetNum(), 1u);
    EXPECT_EQ(rgb.m_vData[0].green, 0);
}

CCIELCh lchOf(const CCIEXYZ& xyz, const CCIEXYZ& white) {
    return xyz.GetCIELab(white).GetCIELCh();
}

TEST_F(ChartColours, WholeGridEditScalesLightnessAndChromaAndTurnsHue) {
    const CCIEXYZ white = project->GetWhitePoint();
    // Builds a patch from L, C and h under the project's white, so each expected value is in the
    // same LCh terms that lchOf reads back.
    auto patch = [&](double L, double C, double h) {
        return CCIELCh(L, C, h).GetCIELab().GetCIEXYZ(white);
    };
    const struct {
        const char* name;
        ChartEditSliders sliders;
        double L, C, h;         // the patch
        // Lightness and chroma sliders act as percentages, and lightness is capped at 100. A hue
        // slider of 50 turns the hue by 30 degrees, so 350 + 30 wraps to 20, and 10 - 30 wraps to
        // 340.
        double eL, eC, eh;      // expected; eh < 0 when the hue does not matter
    } cases[] = {
        {"neutral sliders", {100, 100, 0}, 50, 30, 120, 50, 30, 120},
        {"lightness 150 clips at 100", {150, 100, 0}, 80, 20, 40, 100, 20, 40},
        {"lightness 50 halves", {50, 100, 0}, 80, 20, 40, 40, 20, 40},
        {"chroma 0 is neutral", {100, 0, 0}, 60, 40, 200, 60, 0, -1},
        {"hue 50 turns 30 degrees", {100, 100, 50}, 60, 40, 100, 60, 40, 130},
        {"past 360 wraps", {100, 100, 50}, 60, 40, 350, 60, 40, 20},
        {"below 0 wraps", {100, 100, -50}, 60, 40, 10, 60, 40, 340},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 1 x 2 grid of one patch, checked at its second cell so the edit must cover more than
        // the first cell.
        T2DArray<CCIEXYZ> source(1, 2, patch(c.L, c.C, c.h));
        T2DArray<CCIEXYZ> edited;
        CalcChartEdit(project.get(), c.sliders, source, edited);
        ASSERT_EQ(edited.m_ColNum, 1u);
        ASSERT_EQ(edited.m_RowNum, 2u);
        const CCIELCh got = lchOf(edited.Get(0, 1), white);
        EXPECT_NEAR(got[0], c.eL, 1e-6);
        EXPECT_NEAR(got[1], c.eC, 1e-6);
        if (c.eh >= 0) {
            EXPECT_NEAR(got[2], c.eh, 1e-6);
        }
    }
}

TEST_F(ChartColours, WithoutAConverterTheEditOnlyCopies) {
    T2DArray<CCIEXYZ> source(2, 2, CCIEXYZ(10, 20, 30));
    T2DArray<CCIEXYZ> edited(5, 5);
    // A null converter makes the output a plain copy, replacing the 5 x 5 shape edited had before;
    // the sliders are ignored.
    CalcChartEdit(nullptr, {0, 0, 50}, source, edited);
    EXPECT_EQ(edited.m_ColNum, 2u);
    EXPECT_EQ(edited.m_vData.size(), 4u);
    EXPECT_EQ(edited.m_vData[3][1], 20.0);
}

} // namespace
} // namespace qv::test
