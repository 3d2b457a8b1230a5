/*
 * Checks the wizard's chart of CIE xy chromaticities against its window. Mapping A turns xy into
 * fractional points across the whole window and back. Mapping B turns xy into whole points inside
 * a one-point border. The grid, the 7-point temperature marks and their hit areas are placed by
 * mapping B. Clicks pick a mark's temperature or the clicked chromaticity, arrow keys step the
 * current value by one point within the window's bounds, and stored values refuse numbers that are
 * not finite.
 */
#include "display/wizard/CIExyChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qv::ChartKey;
using qv::CIExyChart;
using qv::CIExyPick;
using qv::RectD;

namespace {

// The compact chart window of the wizard.
const RectD kCompact{0.0, 0.0, 259.0, 370.0};
// Used to check that sizes, points and values that are not finite are refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

_CIExy xyOf(int temperature) {
    // Zero-initialised, so any member GetDaylightCIExy leaves unset reads as 0.
    _CIExy xy{};
    CIExyChart::GetDaylightCIExy(temperature, &xy);
    return xy;
}

CPointD centreOf(const RectD& r) {
    // A mark's centre lies inside its hit area on any chart, so clicking it needs no knowledge of
    // the margins.
    return CPointD(r.x + r.width / 2.0, r.y + r.height / 2.0);
}

// Mapping A puts x 0.2939 ... 0.4362 on 0 ... 259 and y 0.3093 ... 0.4061 on 0 ... 370, with y
// points growing with y. The origin lands at about (-534.9, -1182.2).
TEST(CIExyChart, MappingAPlacesTheWindowEdgesOnTheBounds) {
    const struct {
        _CIExy xy;
        double px, py;
    } cases[] = {
        {{0.2939, 0.3093}, 0.0, 0.0},
        {{0.4362, 0.4061}, 259.0, 370.0},
        {{(0.2939 + 0.4362) / 2, (0.3093 + 0.4061) / 2}, 129.5, 185.0},
        // Outside the window the mapping goes on linearly, past the bounds.
        {{0.0, 0.0}, -0.2939 / (0.1423 / 259), -0.3093 / (0.0968 / 370)},
    };
    for (const auto& c : cases) {
        CPointD p;
        ASSERT_TRUE(CIExyChart::ValueToPoint(c.xy, p, kCompact));
        EXPECT_NEAR(p.x, c.px, 1e-9) << c.xy.x;
        EXPECT_NEAR(p.y, c.py, 1e-9) << c.xy.y;
        _CIExy back{};
        // Mapping the point back must give the value to 1e-12, so PointToValue is the exact
        // inverse of ValueToPoint.
        ASSERT_TRUE(CIExyChart::PointToValue(p, back, kCompact));
        EXPECT_NEAR(back.x, c.xy.x, 1e-12);
        EXPECT_NEAR(back.y, c.xy.y, 1e-12);
    }
}

// From the corner cases, x maps to 1 + trunc(258·t + 0.5) and y to trunc(369·t + 0.5), where t is
// the value's fraction of the window's span.
TEST(CIExyChart, MappingBRoundsToWholePointsInsideTheBorder) {
    const struct {
        _CIExy xy;
        int px, py;
    } cases[] = {
        {{0.2939, 0.3093}, 1, 0},
        {{0.4362, 0.4061}, 259, 369},
        // D65 at 259 x 370: 34.1 + 0.5 truncated, plus the border's point; 75.2 + 0.5.
        {{0.31271, 0.32902}, 35, 75},
    };
    for (const auto& c : cases) {
        CPoint p;
        RectD inner;
        ASSERT_TRUE(ValueToPoint(c.xy, kCompact, p, &inner));
        EXPECT_EQ(p.x, c.px) << c.xy.x;
        EXPECT_EQ(p.y, c.py) << c.xy.y;
        EXPECT_EQ(inner, (RectD{1.0, 1.0, 258.0, 369.0}));
    }
}

// Each size here is under 2 by 2 or not finite. The outputs must keep their 7 and 0.5 values, so a
// refused call writes nothing.
TEST(CIExyChart, NothingMapsInAChartUnderTwoByTwoOrWithValuesThatAreNotNumbers) {
    const RectD sizes[] = {{0, 0, 1, 370}, {0, 0, 259, 1}, {0, 0, 0, 0},
                           {0, 0, kNaN, 370}, {0, 0, 259, kInf}, {0, 0, -5, -5}};
    for (const RectD& r : sizes) {
        CPointD p(7, 7);
        _CIExy v{0.5, 0.5};
        CPoint q{7, 7};
        EXPECT_FALSE(CIExyChart::ValueToPoint({0.31, 0.33}, p, r)) << r.width << "x" << r.height;
        EXPECT_FALSE(CIExyChart::PointToValue(CPointD(1, 1), v, r));
        EXPECT_FALSE(ValueToPoint({0.31, 0.33}, r, q));
        EXPECT_EQ(p, CPointD(7, 7));
        EXPECT_EQ(v.x, 0.5);
        EXPECT_EQ(q, (CPoint{7, 7}));
    }
    CPointD p;
    _CIExy v{};
    CPoint q;
    EXPECT_FALSE(CIExyChart::ValueToPoint({kNaN, 0.33}, p, kCompact));
    EXPECT_FALSE(CIExyChart::PointToValue(CPointD(kInf, 1), v, kCompact));
    EXPECT_FALSE(ValueToPoint({0.31, kInf}, kCompact, q));
    // A value far enough out that its point leaves the 32-bit range.
    EXPECT_FALSE(ValueToPoint({1e9, 0.33}, kCompact, q));
}

// Lines sit at x 0.30, 0.35 and 0.40 and at y 0.35 and 0.40, placed by mapping B. A chart of 1 by
// 1 gets no lines.
TEST(CIExyChart, GridHasThreeVerticalAndTwoHorizontalLabelledLines) {
    const auto lines = CIExyChart::GridLines(kCompact);
    ASSERT_EQ(lines.size(), 5u);
    const char* labels[] = {"0.30", "0.35", "0.40", "0.35", "0.40"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].vertical, i < 3);
        EXPECT_EQ(lines[i].label, labels[i]);
    }
    CPoint p;
    // The other coordinate is the window's midpoint, 0.3577 here and 0.36505 below. Only the
    // line's own axis is compared.
    ASSERT_TRUE(ValueToPoint({0.30, 0.3577}, kCompact, p));
    EXPECT_EQ(lines[0].at, p.x);
    ASSERT_TRUE(ValueToPoint({0.36505, 0.40}, kCompact, p));
    EXPECT_EQ(lines[4].at, p.y);
    EXPECT_TRUE(CIExyChart::GridLines({0, 0, 1, 1}).empty());
}

TEST(CIExyChart, MarksAreSevenPointSquaresFixedAtTheFirstDrawing) {
    CIExyChart chart;
    chart.MakeAreasOnce(kCompact);
    // The five Kelvin marks match kKelvinTextTbl one to one, and index 2 of the four daylight
    // marks is D65.
    ASSERT_EQ(chart.BlackbodyArea().size(), 5u);
    ASSERT_EQ(chart.DaylightArea().size(), 4u);
    // D65 sits at (35, 75) by mapping B.
    EXPECT_EQ(chart.DaylightArea()[2], (RectD{32, 72, 7, 7}));
    for (size_t i = 0; i < kKelvinTextTbl.size(); ++i) {
        CPoint p;
        ASSERT_TRUE(ValueToPoint(xyOf(kKelvinTextTbl[i]), kCompact, p));
        // Each square spans the mapping-B point minus 3 to plus 3 inclusive, which makes it 7
        // wide.
        EXPECT_EQ(chart.BlackbodyArea()[i], (RectD{p.x - 3.0, p.y - 3.0, 7, 7}));
    }

    const auto kelvin = chart.BlackbodyArea();
    const auto daylight = chart.DaylightArea();
    // Once both sets exist, a second MakeAreasOnce at another size changes neither.
    chart.MakeAreasOnce({0, 0, 518, 740});
    EXPECT_EQ(chart.BlackbodyArea(), kelvin);
    EXPECT_EQ(chart.DaylightArea(), daylight);
    // The D marks are made only once; the Kelvin marks follow an explicit remake.
    chart.MakeDaylightArea({0, 0, 518, 740});
    EXPECT_EQ(chart.DaylightArea(), daylight);
    chart.MakeBlackbodyArea({0, 0, 518, 740});
    EXPECT_NE(chart.BlackbodyArea(), kelvin);

    CIExyChart tiny;
    // A chart too small for marks makes none, and that does not use up the single making.
    tiny.MakeAreasOnce({0, 0, 1, 1});
    EXPECT_TRUE(tiny.BlackbodyArea().empty());
    EXPECT_TRUE(tiny.DaylightArea().empty());
    tiny.MakeAreasOnce(kCompact);
    EXPECT_EQ(tiny.DaylightArea(), daylight);
}

// D65's hit area is x 29 to under 42 and y 69 to under 82: lower edges inclusive, upper exclusive.
// A miss, like a null point, gives -1.
TEST(CIExyChart, MarkHitAreasReachThreePointsBeyondTheSquare) {
    CIExyChart chart;
    chart.MakeAreasOnce(kCompact);
    // D65's square covers x 32 ... 39 and y 72 ... 79; grown, 29 ... 42 and 69 ... 82, the
    // lower edges inside and the upper ones outside.
    const struct {
        double x, y;
        int expected;
    } cases[] = {
        {35.5, 75.5, 6504}, {29.0, 69.0, 6504}, {41.9, 81.9, 6504},
        {28.9, 75.0, -1},   {42.0, 75.0, -1},   {35.0, 68.9, -1},  {35.0, 82.0, -1},
    };
    for (const auto& c : cases) {
        const CPointD p(c.x, c.y);
        EXPECT_EQ(chart.PtInDaylightArea(&p), c.expected) << c.x << "," << c.y;
    }
    for (size_t i = 0; i < kKelvinTextTbl.size(); ++i) {
        const CPointD p = centreOf(chart.BlackbodyArea()[i]);
        EXPECT_EQ(chart.PtInBlackbodyArea(&p), kKelvinTextTbl[i]);
    }
    EXPECT_EQ(chart.PtInBlackbodyArea(nullptr), -1);
}

TEST(CIExyChart, ClickOnAMarkPicksItsTemperatureAndAKelvinMarkWinsAnOverlap) {
    CIExyChart chart;
    chart.MakeAreasOnce(kCompact);
    CIExyPick pick;
    // A click on a mark's centre sets the current value to the mark's chromaticity, makes the
    // chart active and reports the temperature.
    ASSERT_TRUE(chart.mouseDown(centreOf(chart.DaylightArea()[2]), kCompact, pick));
    EXPECT_TRUE(pick.isTemperature);
    EXPECT_EQ(pick.temperature, 6504);
    EXPECT_NEAR(pick.xy.x, 0.31271, 1e-4);
    EXPECT_NEAR(pick.xy.y, 0.32902, 1e-4);
    EXPECT_EQ(chart.GetCurValue().x, pick.xy.x);
    EXPECT_EQ(chart.GetCurValue().y, pick.xy.y);
    EXPECT_TRUE(chart.IsActive());

    // On a narrow chart the 6000 K and D65 hit areas overlap; a click in both is 6000 K.
    const RectD narrow{0, 0, 60, 60};
    CIExyChart small;
    small.MakeAreasOnce(narrow);
    const RectD k = small.BlackbodyArea()[2];
    const RectD d = small.DaylightArea()[2];
    // (x0, y0) is the lower corner of the overlap of both grown hit areas. Lower edges count as
    // inside, so it hits both.
    const double x0 = std::max(k.x, d.x) - 3, x1 = std::min(k.x + k.width, d.x + d.width) + 3;
    const double y0 = std::max(k.y, d.y) - 3, y1 = std::min(k.y + k.height, d.y + d.height) + 3;
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    ASSERT_TRUE(small.mouseDown(CPointD(x0, y0), narrow, pick));
    EXPECT_EQ(pick.temperature, 6000);
    EXPECT_TRUE(pick.isTemperature);
}

TEST(CIExyChart, ClickAwayFromTheMarksPicksTheClickedChromaticity) {
    CIExyChart chart;
    chart.MakeAreasOnce(kCompact);
    CIExyPick pick;
    // Off the marks, mapping A gives about (0.40378, 0.38779) for (200, 300), and the temperature
    // stays 0.
    ASSERT_TRUE(chart.mouseDown(CPointD(200, 300), kCompact, pick));
    EXPECT_FALSE(pick.isTemperature);
    EXPECT_EQ(pick.temperature, 0);
    EXPECT_NEAR(pick.xy.x, 0.2939 + 200 * 0.1423 / 259, 1e-12);
    EXPECT_NEAR(pick.xy.y, 0.3093 + 300 * 0.0968 / 370, 1e-12);
    EXPECT_EQ(chart.GetCurValue().x, pick.xy.x);
}

TEST(CIExyChart, ClicksPickNothingWhileDisabledOrUnderTwoByTwoOrAtNoNumber) {
    const _CIExy start{0.33, 0.34};
    CIExyChart chart;
    chart.SetCurValue(&start);
    chart.MakeAreasOnce(kCompact);
    CIExyPick pick;
    // A click after SetIsEnableGraph(true) picks nothing. With false, charts under 2 by 2 and
    // points that are not numbers still pick nothing.
    chart.SetIsEnableGraph(true);
    EXPECT_FALSE(chart.mouseDown(CPointD(200, 300), kCompact, pick));
    chart.SetIsEnableGraph(false);
    EXPECT_FALSE(chart.mouseDown(CPointD(0, 0), {0, 0, 1, 1}, pick));
    EXPECT_FALSE(chart.mouseDown(CPointD(0, 0), {0, 0, 0, 0}, pick));
    EXPECT_FALSE(chart.mouseDown(CPointD(kNaN, 10), kCompact, pick));
    EXPECT_EQ(chart.GetCurValue().x, start.x);
    EXPECT_EQ(chart.GetCurValue().y, start.y);
    // No refused click changes the current value or makes the chart active.
    EXPECT_FALSE(chart.IsActive());
}

TEST(CIExyChart, ArrowsMoveOnePointWithinTheBoundsAndReturnReports) {
    CIExyChart chart;
    // One and a half points left of the right edge.
    _CIExy start{};
    // 257.5 is 1.5 points inside the right edge, so the second Right press reaches the edge at 259
    // and the third stays there.
    ASSERT_TRUE(CIExyChart::PointToValue(CPointD(257.5, 185), start, kCompact));
    chart.SetCurValue(&start);

    const struct {
        ChartKey key;
        double px, py;
        bool report;
    } steps[] = {
        {ChartKey::Right, 258.5, 185, false},
        {ChartKey::Right, 259.0, 185, false},
        {ChartKey::Right, 259.0, 185, false},
        {ChartKey::Up, 259.0, 186, false},
        {ChartKey::Left, 258.0, 186, false},
        {ChartKey::Down, 258.0, 185, false},
        {ChartKey::Return, 258.0, 185, true},
        {ChartKey::KeypadEnter, 258.0, 185, true},
    };
    for (const auto& s : steps) {
        const qv::ChartKeyResult r = chart.keyDown(s.key, kCompact);
        EXPECT_TRUE(r.redraw);
        EXPECT_EQ(r.report, s.report) << int(s.key);
        CPointD p;
        ASSERT_TRUE(CIExyChart::ValueToPoint(chart.GetCurValue(), p, kCompact));
        EXPECT_NEAR(p.x, s.px, 1e-9) << int(s.key);
        EXPECT_NEAR(p.y, s.py, 1e-9) << int(s.key);
    }

    // The lower and left edges hold too; a point far outside comes to the edge at once.
    const _CIExy origin{0.0, 0.0};
    chart.SetCurValue(&origin);
    // The origin is far outside the window, and a single Left and Down clamp it straight to
    // kCIExyMinValue.
    chart.keyDown(ChartKey::Left, kCompact);
    chart.keyDown(ChartKey::Down, kCompact);
    EXPECT_NEAR(chart.GetCurValue().x, kCIExyMinValue.x, 1e-12);
    EXPECT_NEAR(chart.GetCurValue().y, kCIExyMinValue.y, 1e-12);
}

TEST(CIExyChart, OtherKeysAndTinyChartsDoNothing) {
    const _CIExy start{0.33, 0.34};
    CIExyChart chart;
    chart.SetCurValue(&start);
    // Keys other than the listed ones neither redraw nor report.
    const qv::ChartKeyResult other = chart.keyDown(ChartKey::Other, kCompact);
    EXPECT_FALSE(other.redraw);
    EXPECT_FALSE(other.report);
    for (ChartKey key : {ChartKey::Right, ChartKey::Return}) {
        // A chart 1 point wide ignores even Right and Return.
        const qv::ChartKeyResult tiny = chart.keyDown(key, {0, 0, 1, 370});
        EXPECT_FALSE(tiny.redraw);
        EXPECT_FALSE(tiny.report);
    }
    EXPECT_EQ(chart.GetCurValue().x, start.x);
    EXPECT_EQ(chart.GetCurValue().y, start.y);
}

TEST(CIExyChart, PointsRefuseValuesThatAreNotNumbersAndReset) {
    CIExyChart chart;
    EXPECT_EQ(chart.GetCurValue().x, 0.0);
    EXPECT_EQ(chart.GetOrgValue().y, 0.0);
    const _CIExy org{0.3457, 0.3585};
    const _CIExy bad[] = {{kNaN, 0.3}, {0.3, kInf}, {-kInf, kNaN}};
    chart.SetOrgValue(&org);
    for (const _CIExy& b : bad) {
        // Values that are not finite are refused by both setters, and a null pointer leaves the
        // current value at its default of 0.
        chart.SetOrgValue(&b);
        chart.SetCurValue(&b);
    }
    chart.SetCurValue(nullptr);
    EXPECT_EQ(chart.GetOrgValue().x, org.x);
    EXPECT_EQ(chart.GetCurValue().x, 0.0);
    // ResetCurValue copies the original value into the current one.
    chart.ResetCurValue();
    EXPECT_EQ(chart.GetCurValue().x, org.x);
    EXPECT_EQ(chart.GetCurValue().y, org.y);
    // ResetView zeroes the original value but keeps the current one.
    chart.ResetView();
    EXPECT_EQ(chart.GetOrgValue().x, 0.0);
    EXPECT_EQ(chart.GetCurValue().x, org.x);
}

TEST(CIExyChart, CornersAndTextPointsFollowMappingA) {
    CIExyChart chart;
    _CIExy hi{}, lo{};
    // The corners come from mapping A at the window's edges. A chart of 1 by 1 is refused.
    ASSERT_TRUE(chart.checkMinMaxValue(&hi, &lo, kCompact));
    EXPECT_NEAR(hi.x, 0.4362, 1e-12);
    EXPECT_NEAR(hi.y, 0.4061, 1e-12);
    EXPECT_NEAR(lo.x, 0.2939, 1e-12);
    EXPECT_NEAR(lo.y, 0.3093, 1e-12);
    EXPECT_FALSE(chart.checkMinMaxValue(&hi, &lo, {0, 0, 1, 1}));

    CRect untouched{1, 2, 3, 4};
    CPointD p;
    // GetTextRect gives 5003's mapping-A point and leaves the rectangle as it was.
    ASSERT_TRUE(chart.GetTextRect(5003, &untouched, kCompact, &p));
    CPointD expected;
    ASSERT_TRUE(CIExyChart::ValueToPoint(xyOf(5003), expected, kCompact));
    EXPECT_EQ(p, expected);
    EXPECT_EQ(untouched, (CRect{1, 2, 3, 4}));
}

} // namespace
