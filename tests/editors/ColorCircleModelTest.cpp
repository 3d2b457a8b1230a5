#include "editors/ColorCircleModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// Converts degrees to radians, so a turn measured in radians can be checked in degrees.
constexpr double kDeg = ColorCircleModel::kPi / 180.0;

// A 200 x 200 circle with after marks at the given (chroma, hue) pairs; before = after.
ColorCircleModel circle(std::vector<std::pair<double, double>> marks, int w = 200, int h = 200) {
    ColorCircleModel m;
    m.setSize(w, h);
    std::vector<CCIELCh> lch;
    for (auto [c, hue] : marks) {
        // Every mark gets L* 50, so the tests vary only chroma and hue.
        lch.emplace_back(50, c, hue);
    }
    m.SetData(lch.data(), lch.data(), lch.data(), static_cast<int>(lch.size()));
    return m;
}

CCIELCh markOf(const ColorCircleModel& m, size_t i) {
    // Sizing the output to the mark count keeps GetData within the marks.
    std::vector<CCIELCh> out(m.GetPoint().size());
    m.GetData(out.data(), static_cast<int>(out.size()));
    return out[i];
}

TEST(ColorCircleModel, GeometryOfA200PixelView) {
    ColorCircleModel m;
    m.setSize(200, 200);
    struct Case {
        double a, b;
        CPoint want;
    } cases[] = {{50, 0, {148, 100}}, {-50, 0, {52, 100}}, {0, 50, {100, 148}},
                 {100, 0, {197, 100}}, {0, -100, {100, 3}}, {0, 0, {100, 100}}};
    for (const Case& c : cases) {
        EXPECT_EQ(m.abToAxis(c.a, c.b), c.want) << c.a << "," << c.b;
    }
    double a = 0, b = 0;
    EXPECT_TRUE(m.axisToAb({148, 100}, a, b));
    // The reverse divides the whole-pixel offset 48 by 0.97, so a round trip does not return
    // exactly 50.
    EXPECT_NEAR(a, 48 / 0.97, 1e-9);
    EXPECT_NEAR(b, 0, 1e-9);
    // A 98-pixel offset is about chroma 101; the corner is about 141 pixels out.
    EXPECT_FALSE(m.axisToAb({198, 100}, a, b)) << "beyond chroma 100";
    EXPECT_FALSE(m.axisToAb({0, 0}, a, b));
    double r = 0, t = 0;
    // (0, -2) gives 1.5π rather than -π/2, so angles come back as a positive turn.
    ColorCircleModel::XY_To_RT(0, -2, r, t);
    EXPECT_DOUBLE_EQ(r, 2);
    EXPECT_NEAR(t, 1.5 * ColorCircleModel::kPi, 1e-9);
}

TEST(ColorCircleModel, GrabsWithinTenPixelsInsideTheCircle) {
    ColorCircleModel m = circle({{50, 0}, {96, 120}, {50, 240}});
    // mark 0 at (148, 100)
    struct Case {
        CPoint pt;
        bool grabs;
        int index;
    } cases[] = {{{158, 100}, true, 0}, {{159, 100}, false, 0}, {{154, 108}, true, 0},
                 {{148, 111}, false, 0}};
    // Distance 10 grabs and 11 does not; (154, 108) is exactly sqrt(36 + 64) = 10 away. index is
    // reset to -5 each time, yet it must read 0 even on a miss.
    for (const Case& c : cases) {
        int index = -5;
        EXPECT_EQ(m.GetNearMark(c.pt, &index), c.grabs) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(index, c.index);
    }
    // mark 1 lies near the rim; a press just outside the chroma-100 circle grabs nothing.
    const CPoint rim = m.markPositions()[1];
    int index = -5;
    EXPECT_TRUE(m.GetNearMark(rim, &index));
    // This point stays within 10 pixels of the mark but lies past chroma 100, which the assertion
    // confirms.
    const CPoint outside{rim.x - 3, rim.y + 5};
    double a = 0, b = 0;
    ASSERT_FALSE(m.axisToAb(outside, a, b));
    EXPECT_FALSE(m.GetNearMark(outside, &index));
}

TEST(ColorCircleModel, SingleMarkMovesBetweenItsNeighboursOnly) {
    ColorCircleModel m = circle({{50, 30}, {50, 90}, {50, 150}});
    int index = -1;
    // SetMark moves the mark picked here.
    ASSERT_TRUE(m.GetNearMark(m.markPositions()[1], &index));
    ASSERT_EQ(index, 1);
    // Past the neighbour at 150: stays.
    EXPECT_FALSE(m.SetMark(m.lchToAxis(50, 170), false, false, false));
    EXPECT_NEAR(markOf(m, 1)[2], 90, 1e-9);
    // To 120 at chroma 70.
    EXPECT_TRUE(m.SetMark(m.lchToAxis(70, 120), false, false, false));
    EXPECT_NEAR(markOf(m, 1)[2], 120, 1.0);
    // At 0.97 pixel per unit, whole pixels limit chroma to about one step.
    EXPECT_NEAR(markOf(m, 1)[1], 70, 1.5) << "one pixel is about one chroma step";
    // To the centre: chroma 1 (radius 0.01); the centre's angle is 0, between 270 and 90.
    ColorCircleModel c = circle({{50, 270}, {50, 0}, {50, 90}});
    ASSERT_TRUE(c.GetNearMark(c.markPositions()[1], &index));
    EXPECT_TRUE(c.SetMark({100, 100}, false, false, false));
    // The centre has radius 0, and it is raised to the floor 0.01, which is chroma 1.
    EXPECT_DOUBLE_EQ(markOf(c, 1)[1], 1.0);
    // Beyond the rim: no move.
    const CCIELCh before = markOf(m, 1);
    EXPECT_FALSE(m.SetMark({199, 199}, false, false, false));
    EXPECT_EQ(markOf(m, 1), before);
}

TEST(ColorCircleModel, ShiftKeepsChromaOptionKeepsHue) {
    ColorCircleModel m = circle({{50, 30}, {50, 90}, {50, 150}});
    int index = -1;
    ASSERT_TRUE(m.GetNearMark(m.markPositions()[1], &index));
    // With the second flag set, the chroma stays at 50 and only the hue follows.
    EXPECT_TRUE(m.SetMark(m.lchToAxis(80, 100), false, true, false));
    EXPECT_NEAR(markOf(m, 1)[1], 50, 1e-9);
    EXPECT_NEAR(markOf(m, 1)[2], 100, 1.0);
    // With the first flag set, the hue stays at 100 and only the chroma follows.
    EXPECT_TRUE(m.SetMark(m.lchToAxis(30, 60), true, false, false));
    EXPECT_NEAR(markOf(m, 1)[2], 100, 1.0) << "the hue stays";
    EXPECT_NEAR(markOf(m, 1)[1], 30, 1.0);
    // Both keys: both change.
    EXPECT_TRUE(m.SetMark(m.lchToAxis(60, 80), true, true, false));
    EXPECT_NEAR(markOf(m, 1)[1], 60, 1.0);
    EXPECT_NEAR(markOf(m, 1)[2], 80, 1.0);
}

TEST(ColorCircleModel, AllMarksTurnAndScaleTogether) {
    ColorCircleModel m = circle({{40, 0}, {60, 120}, {90, 240}});
    std::vector<CPointD> marks = m.GetPoint();
    // Mark 0 now sits at exactly hue 0, so the pointer's angle t equals the turn.
    marks[0] = CPointD(0.4, 0.0); // an exact start for the turn
    m.SetPoint(marks);
    int index = -1;
    ASSERT_TRUE(m.GetNearMark(m.markPositions()[0], &index));
    // Rotate by the pointer's own angle: 30 degrees, same chroma.
    const CPoint target = m.lchToAxis(40, 30);
    double a = 0, b = 0, r = 0, t = 0;
    m.axisToAb(target, a, b);
    ColorCircleModel::XY_To_RT(a, b, r, t);
    // The third flag moves every mark. With the second flag set, marks 1 and 2 turn by t and keep
    // their chroma.
    EXPECT_TRUE(m.SetMark(target, false, true, true));
    const std::vector<CPointD> turned = m.GetPoint();
    EXPECT_NEAR(turned[1].y - marks[1].y, t, 1e-9);
    EXPECT_NEAR(turned[2].y - marks[2].y, t, 1e-9);
    EXPECT_NEAR(t / kDeg, 30, 1.0);
    // Half the chroma halves every chroma; the largest cannot pass 1.
    const std::vector<CPointD> start = m.GetPoint();
    // Mark 0 goes from 0.4 to about 0.2, a ratio near 0.5, and the same ratio scales every mark's
    // x.
    EXPECT_TRUE(m.SetMark(m.lchToAxis(20, 30), true, false, true));
    const double q = m.GetPoint()[0].x / start[0].x;
    EXPECT_NEAR(q, 0.5, 0.03);
    EXPECT_NEAR(m.GetPoint()[1].x, q * start[1].x, 1e-12);
    EXPECT_NEAR(m.GetPoint()[2].x, q * start[2].x, 1e-12);
    // Mark 2 holds about 0.45, and a ratio near 5 would push it past 1. The ratio is capped so
    // that every x stays within 0.01 to 1.
    EXPECT_TRUE(m.SetMark(m.lchToAxis(99, 30), true, false, true));
    for (const CPointD& p : m.GetPoint()) {
        EXPECT_LE(p.x, 1.0);
        EXPECT_GE(p.x, 0.01);
    }
}

TEST(ColorCircleModel, FewerThanThreeMarksNeverMoveAlone) {
    for (auto marks : {std::vector<std::pair<double, double>>{{50, 10}},
                       std::vector<std::pair<double, double>>{{50, 10}, {50, 200}}}) {
        ColorCircleModel m = circle(marks);
        int index = -1;
        ASSERT_TRUE(m.GetNearMark(m.markPositions()[0], &index));
        // With one or two marks there is no neighbour pair to move between, so the move is
        // refused.
        EXPECT_FALSE(m.SetMark(m.lchToAxis(50, 20), false, false, false));
    }
}

TEST(ColorCircleModel, WhiteClickedAndHistogramPlacement) {
    ColorCircleModel m = circle({{50, 0}, {50, 120}, {50, 240}});
    EXPECT_TRUE(m.SetWhiteLCh(CCIELCh(100, 50, 0)));
    EXPECT_EQ(m.whitePosition(), (CPoint{148, 100}));
    // Setting the same white again returns false, since nothing changed.
    EXPECT_FALSE(m.SetWhiteLCh(CCIELCh(100, 50, 0)));
    EXPECT_TRUE(m.SetWhiteLCh(CCIELCh(0, 50, 0)));
    // With L* 0 the white marker is hidden and reads as the default point.
    EXPECT_EQ(m.whitePosition(), CPoint{});

    EXPECT_TRUE(m.SetClickedLab(CCIELab(50, 0, 50)));
    EXPECT_EQ(m.clickedPosition(), (CPoint{100, 148}));
    EXPECT_TRUE(m.SetClickedLab(CCIELab(50, 100, 0)));
    EXPECT_EQ(m.clickedPosition(), CPoint{}) << "chroma 100 hides the cross";
    // The cross is made visible again first, so the L* 0 case hides a shown cross.
    m.SetClickedLab(CCIELab(50, 10, 0));
    m.SetClickedLab(CCIELab(0, 10, 0));
    EXPECT_EQ(m.clickedPosition(), CPoint{}) << "L* 0 hides the cross";

    std::vector<uint32_t> hist(360, 0);
    m.SetHistgram(hist);
    // An all-zero histogram gives no outline.
    EXPECT_TRUE(m.histogramOutline().empty());
    hist[90] = 1000;
    m.SetHistgram(hist);
    ASSERT_EQ(m.histogramOutline().size(), 360u);
    EXPECT_EQ(m.histogramOutline()[90], m.lchToAxis(100, 90));
    // The peak bin reaches chroma 100, and a zero bin sits at chroma 50.
    EXPECT_EQ(m.histogramOutline()[0], m.lchToAxis(50, 0));
    m.SetHistgram(std::vector<uint32_t>(100, 3));
    EXPECT_EQ(m.histogramOutline().size(), 100u) << "stored, but only 360 points are drawn";
}

TEST(ColorCircleModel, ListReplacedDuringADragIsCheckedNotFollowed) {
    ColorCircleModel m = circle({{50, 30}, {50, 90}, {50, 150}, {50, 250}});
    const CPoint at = m.markPositions()[3];
    ASSERT_EQ(m.mouseDown(at, {}), false);
    // The drag holds index 3, which is past the new two-mark list, so the moves below are refused
    // and the list stays at two.
    m.SetPoint({CPointD(0.5, 0.1), CPointD(0.5, 1.0)});
    EXPECT_FALSE(m.SetMark(m.lchToAxis(50, 260), false, false, false));
    EXPECT_EQ(m.mouseDragged(m.lchToAxis(50, 260), {}), false);
    EXPECT_EQ(m.mouseUp(m.lchToAxis(50, 260), {}), true);
    EXPECT_EQ(m.GetPoint().size(), 2u);
}

TEST(ColorCircleModel, AllMovesFromChromaZeroOnlyTurn) {
    ColorCircleModel m = circle({{0, 0}, {40, 120}, {60, 240}});
    int index = -1;
    ASSERT_TRUE(m.GetNearMark({100, 100}, &index));
    ASSERT_EQ(index, 0);
    // Mark 0 has chroma 0, so no chroma ratio exists; the move only turns, and the other chromas
    // stay exact and finite.
    EXPECT_TRUE(m.SetMark(m.lchToAxis(50, 30), false, false, true));
    for (const CPointD& p : m.GetPoint()) {
        EXPECT_TRUE(std::isfinite(p.x));
        EXPECT_TRUE(std::isfinite(p.y));
    }
    EXPECT_NEAR(m.GetPoint()[1].x, 0.4, 1e-12);
    EXPECT_NEAR(m.GetPoint()[2].x, 0.6, 1e-12);
}

TEST(ColorCircleModel, ReadsNeverPassTheMarksAndEmptyViewsDivideNothing) {
    ColorCircleModel m = circle({{50, 0}, {50, 120}, {50, 240}});
    std::vector<CCIELCh> out(24, CCIELCh(7, 7, 7));
    // Asking for 24 entries writes only the three marks and leaves the rest untouched. Likewise,
    // markHue past the end returns 0.
    m.GetData(out.data(), 24);
    EXPECT_EQ(out[3], CCIELCh(7, 7, 7));
    EXPECT_EQ(m.markHue(10), 0.0);

    // A 0 x 0 view grabs nothing and gives no mouse result.
    ColorCircleModel empty = circle({{50, 0}, {50, 120}, {50, 240}}, 0, 0);
    int index = -1;
    EXPECT_FALSE(empty.GetNearMark({0, 0}, &index));
    EXPECT_EQ(empty.mouseDown({0, 0}, {}), std::nullopt);
    EXPECT_EQ(empty.mouseMoved({0, 0}), ColorCircleModel::Cursor::Normal);
}

TEST(ColorCircleModel, EventsReportDragAndRelease) {
    ColorCircleModel m = circle({{50, 30}, {50, 90}, {50, 150}});
    // The cursor shows Open over a mark and Closed while it is held.
    EXPECT_EQ(m.mouseMoved(m.markPositions()[1]), ColorCircleModel::Cursor::Open);
    EXPECT_EQ(m.mouseDown(m.markPositions()[1], {}), false);
    EXPECT_EQ(m.GetCurrentIndex(), 1);
    EXPECT_EQ(m.cursor(), ColorCircleModel::Cursor::Closed);
    EXPECT_EQ(m.mouseDragged(m.lchToAxis(50, 100), {}), false);
    EXPECT_EQ(m.mouseUp(m.lchToAxis(50, 110), {}), true);
    EXPECT_NEAR(markOf(m, 1)[2], 110, 1.0);
    // With no mark held, mouseUp gives no result, as does a press outside the circle.
    EXPECT_EQ(m.mouseUp({100, 100}, {}), std::nullopt);
    EXPECT_EQ(m.mouseDown({5, 5}, {}), std::nullopt);
}

} // namespace
} // namespace qv
