/*
 * Checks ToneGraphModel, which turns a tone document into a curve sampled once per pixel column,
 * the columns of its free points, histogram bar heights and mouse handling. Each test sizes the
 * model with setSize before setGraph, through graph() where a document is involved, and then reads
 * curve(), pointColumns() or barHeights(), or drives hitTest() and the mouse methods. The cases
 * pin down clamping at the edges, how far a grab reaches, which point wins a tie, and how tiny
 * graphs and out-of-range points are kept inside the graph.
 */
#include "editors/ToneGraphModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

_GrayCalibDocData freeCurve(std::initializer_list<_POINTD> points) {
    _GrayCalibDocData d;
    d.fRandamScale = 1;
    // ScaleCount follows the length of the list.
    d.ScaleCount = static_cast<int16_t>(points.size());
    int k = 0;
    for (const _POINTD& p : points) {
        d.ScaleTable[k++] = p;
    }
    return d;
}

// setSize comes before setGraph, so the curve is computed for the given size; the size is 256 x
// 256 unless one is given.
ToneGraphModel graph(const _GrayCalibDocData& d, int w = 256, int h = 256) {
    ToneGraphModel m;
    m.setSize(w, h);
    m.setGraph(d, 0);
    return m;
}

TEST(ToneGraphModel, FreeCurveRunsThroughTheEndsAndItsPoint) {
    const ToneGraphModel m = graph(freeCurve({{0.5, 0.5}}));
    ASSERT_EQ(m.curve().size(), 256u);
    EXPECT_EQ(m.curve().front(), 0);
    EXPECT_EQ(m.curve().back(), 255);
    // With one point at 0.5 the curve stays near the diagonal: column 127 lies within one row of
    // 127.
    EXPECT_NEAR(m.curve()[127], 127, 1);
    ASSERT_EQ(m.pointColumns().size(), 1u);
    // 0.5 of the 255 column range is 127.5, which shows as column 127.
    EXPECT_EQ(m.pointColumns()[0], 127);
}

TEST(ToneGraphModel, LevelModeScalesByTheHeightAndHasNoPoints) {
    _GrayCalibDocData d;
    // A default document draws a level curve; with a height of 100 it rises to 100 at column 255,
    // and column 51 gives 51 / 255 x 100 = 20.
    const ToneGraphModel m = graph(d, 256, 100);
    EXPECT_TRUE(m.pointColumns().empty());
    EXPECT_EQ(m.curve()[0], 0);
    EXPECT_EQ(m.curve()[255], 100);
    EXPECT_EQ(m.curve()[51], 20);
    double v = -1;
    EXPECT_EQ(m.hitTest(51, 20, &v), -1) << "a level curve has nothing to grab";
}

TEST(ToneGraphModel, HitTestReachesSevenPixelsAndPrefersTheEarlierPoint) {
    ToneGraphModel m = graph(freeCurve({{0.5, 0.5}, {0.5, 0.5}}));
    const int c = m.pointColumns()[0];
    const int y = m.curve()[static_cast<size_t>(c)];
    struct Case {
        int dx, dy, want;
    } cases[] = {{0, 7, 0}, {0, 8, -1}, {5, 6, 0}, {0, 0, 0}, {-7, 0, 0}, {6, 6, -1}};
    for (const Case& k : cases) {
        double v = -1;
        EXPECT_EQ(m.hitTest(c + k.dx, y + k.dy, &v), k.want) << k.dx << "," << k.dy;
        if (k.want >= 0) {
            // The value handed back is the clicked row over 255, not the point's own value.
            EXPECT_DOUBLE_EQ(v, (y + k.dy) / 255.0);
        }
    }
}

TEST(ToneGraphModel, DragReportsGrabValuesAndRelease) {
    ToneGraphModel m = graph(freeCurve({{0.25, 0.25}, {0.75, 0.75}}));
    const int c = m.pointColumns()[1];
    const int y = m.curve()[static_cast<size_t>(c)];
    EXPECT_EQ(m.mouseDown(c, y), ToneGraphModel::kGrabbed);
    EXPECT_EQ(m.cursor(), ToneGraphModel::Cursor::Closed);
    // Rows above 255 clamp to 1.0; each change reported in this test returns the same 2.
    EXPECT_EQ(m.mouseDragged(300), 2);
    EXPECT_DOUBLE_EQ(m.dragScaleValue(), 1.0) << "above the top edge";
    // 400 clamps to the same 1.0 as 300, so nothing is reported.
    EXPECT_EQ(m.mouseDragged(400), std::nullopt) << "the same value sends nothing";
    EXPECT_EQ(m.mouseDragged(-5), 2);
    EXPECT_DOUBLE_EQ(m.dragScaleValue(), 0.0);
    EXPECT_EQ(m.mouseDragged(51.7), 2);
    // 51.7 is cut to row 51, giving 51 / 255, and 51.2 then falls in that same row.
    EXPECT_DOUBLE_EQ(m.dragScaleValue(), 51 / 255.0);
    EXPECT_EQ(m.mouseDragged(51.2), std::nullopt) << "within one pixel row";
    EXPECT_EQ(m.mouseUp(), ToneGraphModel::kReleased);
    EXPECT_EQ(m.mouseUp(), std::nullopt);
    // mouseUp has cleared the grab, so this drag reports 0 rather than nothing.
    EXPECT_EQ(m.mouseDragged(10), 0) << "a drag with nothing grabbed reports 0";
}

TEST(ToneGraphModel, HoverCursorFollowsThePoints) {
    ToneGraphModel m = graph(freeCurve({{0.5, 0.5}}));
    const int c = m.pointColumns()[0];
    const int y = m.curve()[static_cast<size_t>(c)];
    // Repeating the round fifty times shows that the hover state does not drift from one drag to
    // the next.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(m.mouseMoved(c, y + 3), ToneGraphModel::Cursor::Open);
        m.mouseDown(c, y);
        // While a point is held, the cursor stays Closed even far away from it.
        EXPECT_EQ(m.mouseMoved(0, 0), ToneGraphModel::Cursor::Closed) << "held while dragging";
        m.mouseUp();
        EXPECT_EQ(m.mouseMoved(0, 200), ToneGraphModel::Cursor::Normal);
    }
}

TEST(ToneGraphModel, BarsFillFromTheBottomAndFourMeansFillTheColumn) {
    ToneGraphModel m;
    m.setSize(128, 101);
    std::vector<uint32_t> zeros(256, 0);
    // An all-zero histogram has no mean to scale by, yet every bar still shows one row.
    for (int h : m.barHeights(zeros)) {
        ASSERT_EQ(h, 1) << "an empty histogram shows the bottom row";
    }
    std::vector<uint32_t> counts(256, 10);
    counts[2] = 20; // column k shows bin 2k
    // This is near the top of uint32_t, so the sum of all bins passes 32 bits; the mean of about
    // 15.6 million leaves bin 2's count of 20 at the bottom row.
    counts[4] = 4'000'000'000u; // far above four times the mean
    counts[6] = 0;
    const std::vector<int> bars = m.barHeights(counts);
    ASSERT_EQ(bars.size(), 128u);
    // bars[2] shows bin 4, bars[3] shows the empty bin 6, and bars[1] shows bin 2.
    EXPECT_EQ(bars[2], 101) << "a bin above four means fills its column";
    EXPECT_EQ(bars[3], 1);
    EXPECT_EQ(bars[1], 1);
}

TEST(ToneGraphModel, BarScaleMatchesTheMean) {
    ToneGraphModel m;
    m.setSize(4, 101);
    const std::vector<int> bars = m.barHeights({10, 20, 30, 40});
    // mean 25, S = 100: (H - 1) x v / S + 1
    EXPECT_EQ(bars, (std::vector<int>{11, 21, 31, 41}));
}

TEST(ToneGraphModel, HostilePointsAndTinyGraphsStayInside) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Points far outside 0..1, and NaN, must still map to columns inside the 64 wide graph.
    ToneGraphModel m = graph(freeCurve({{5.0, 0.5}, {-3.0, 2.0}, {nan, nan}}), 64, 64);
    for (uint16_t c : m.pointColumns()) {
        EXPECT_LE(c, 63);
    }
    // Sweeps past both sides of the graph; only that hitTest returns is exercised, not what it
    // returns.
    for (int x = -10; x < 80; x += 3) {
        double v = 0;
        m.hitTest(x, 0, &v);
    }
    _GrayCalibDocData wild = freeCurve({{0.5, 0.5}});
    wild.ScaleCount = 500;
    m.setGraph(wild, 0);
    // A ScaleCount of 500 yields no more than the 20 points ScaleTable holds.
    EXPECT_EQ(m.pointColumns().size(), 20u);

    // A size of 0 or 1 in either direction leaves no room for points, and a height below 2 leaves
    // no row range to drag through.
    for (auto size : {std::pair{0, 0}, std::pair{1, 1}, std::pair{1, 50}, std::pair{50, 1}}) {
        ToneGraphModel t = graph(freeCurve({{0.5, 0.5}}), size.first, size.second);
        EXPECT_TRUE(t.pointColumns().empty());
        EXPECT_EQ(t.mouseDown(0, 0), std::nullopt);
        if (size.second < 2) {
            EXPECT_EQ(t.mouseDragged(5), std::nullopt);
        }
        EXPECT_EQ(t.barHeights({1, 2, 3}).size(), static_cast<size_t>(size.first));
        // Resetting to a default document must also work on a tiny graph.
        t.setGraph(_GrayCalibDocData(), 0);
    }
}

} // namespace
} // namespace qv
