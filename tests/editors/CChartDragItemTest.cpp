// The chart grids' placement, hit testing, dragging and drawing.
#include "editors/CChartDragItem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// GetPoints fills a T2DArray; its m_vData is compared as one flat list.
std::vector<CPoint> points(const CChartDragItem& grid) {
    T2DArray<CPoint> out;
    grid.GetPoints(out);
    return out.m_vData;
}

// A recorded stroke; plain drawLine strokes are stored with alpha 1.0.
struct Line {
    int x0, y0, x1, y1;
    uint32_t rgb;
    double alpha;
};

class RecordingCanvas : public DragCanvas {
public:
    void strokeRect(const CRect&, uint32_t, double) override {}
    void fillRect(const CRect&, uint32_t) override {}
    void drawLine(int x0, int y0, int x1, int y1, uint32_t rgb, double) override {
        lines.push_back({x0, y0, x1, y1, rgb, 1.0});
    }
    void drawLineAlpha(int x0, int y0, int x1, int y1, uint32_t rgb, double alpha,
                       double) override {
        lines.push_back({x0, y0, x1, y1, rgb, alpha});
    }
    // The centres of the crosses drawn in one colour (a cross is two diagonals).
    std::vector<CPoint> crosses(uint32_t rgb) const {
        // Only the down-right diagonal spans +8 in both x and y, so each cross counts once: a line
        // from (78, 57) to (86, 65) gives centre (82, 61).
        std::vector<CPoint> out;
        for (const Line& l : lines) {
            if (l.rgb == rgb && l.x1 - l.x0 == 8 && l.y1 - l.y0 == 8) {
                out.push_back({l.x0 + 4, l.y0 + 4});
            }
        }
        return out;
    }
    std::vector<Line> lines;
};

// Grey centres step (375 - 125) / 5 = 50 between its two corners; the colour chart's three lines
// sit at 312, 375 and 438, split evenly between its corners.
TEST(CChartDragItem, InitItemPlacesBothGridsInTheDefaultArea) {
    CChartDragItem2 item;
    item.InitItem();
    const auto& grey = item.m_GrayScaleGrid;
    EXPECT_EQ(grey.GetCorners().m_vData, (std::vector<CPoint>{{125, 62}, {375, 62}}));
    EXPECT_EQ(points(grey), (std::vector<CPoint>{{125, 62}, {175, 62}, {225, 62}, {275, 62},
                                                 {325, 62}, {375, 62}}));
    EXPECT_EQ(grey.GetMarkColor(), 0xFFFF00u);
    const auto& colour = item.m_ColorChartGrid;
    EXPECT_EQ(colour.GetCorners().m_vData,
              (std::vector<CPoint>{{125, 312}, {375, 312}, {125, 438}, {375, 438}}));
    const auto centres = points(colour);
    ASSERT_EQ(centres.size(), 18u);
    const int lineY[] = {312, 375, 438};
    for (int line = 0; line < 3; ++line) {
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(centres[line * 6 + k].y, lineY[line]);
            EXPECT_EQ(centres[line * 6 + k].x, 125 + 50 * k);
        }
    }
}

struct ShapeCase {
    const char* name;
    unsigned long cols, rows;
    std::vector<CPoint> corners;
};

TEST(CChartDragItem, FrameKeepsTheCornersOfItsShape) {
    // For each shape the kept corners follow the shape, and the point count equals cols x rows.
    const ShapeCase cases[] = {
        {"one patch", 1, 1, {{125, 62}}},
        {"one line", 1, 6, {{125, 62}, {375, 62}}},
        {"one row", 4, 1, {{125, 62}, {125, 188}}},
        {"full frame", 3, 6, {{125, 62}, {375, 62}, {125, 188}, {375, 188}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CChartDragItem grid;
        grid.Init(1, 0xFFFFFFu, c.cols, c.rows, {0, 0, 500, 500}, 0);
        EXPECT_EQ(grid.GetCorners().m_vData, c.corners);
        EXPECT_EQ(points(grid).size(), c.cols * c.rows);
    }
}

TEST(CChartDragItem, GrowingAFreeGreyScaleKeepsItsPointsAndAddsInsideTheArea) {
    struct Case {
        const char* name;
        CRect area;
        std::vector<CPoint> added;
    } cases[] = {
        {"500 wide", {0, 0, 500, 500}, {{170, 20}, {195, 20}}},
        // k * w / 20 + 20 lies beyond a 30 x 10 image: the points stay on it.
        {"narrow and low", {0, 0, 30, 10}, {{26, 9}, {27, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CChartDragItem grid;
        // With 1 as the last argument the grid starts free, its points moving on their own; the
        // first added point in the 500 area is 6 x 500 / 20 + 20 = 170.
        grid.Init(1, 0xFFFF00u, 1, 6, c.area, 1);
        const auto before = points(grid);
        grid.SetChartSize(1, 8);
        const auto after = points(grid);
        ASSERT_EQ(after.size(), 8u);
        EXPECT_EQ(std::vector<CPoint>(after.begin(), after.begin() + 6), before);
        EXPECT_EQ(std::vector<CPoint>(after.begin() + 6, after.end()), c.added);
        for (const CPoint& p : after) {
            EXPECT_TRUE(p.x >= c.area.left && p.x < c.area.right && p.y >= c.area.top &&
                        p.y < c.area.bottom);
        }
        // Shrinking keeps the first three points as they were.
        grid.SetChartSize(1, 3);
        EXPECT_EQ(points(grid), std::vector<CPoint>(before.begin(), before.begin() + 3));
    }
}

TEST(CChartDragItem, HitTestReachTiesAndCandidates) {
    CChartDragItem grid;
    grid.Init(2, 0xFFFFFFu, 3, 6, {0, 0, 500, 500}, 0);
    // Corner (0, 0) is (125, 312); tolerance 2 reaches 16 pixels.
    struct Case {
        const char* name;
        CPoint p;
        bool hit;
        unsigned long col, row;
    } cases[] = {
        {"exactly 8 t away", {125 + 16, 312}, true, 0, 0},
        {"one pixel further", {125 + 17, 312}, false, CChartDragItem::kNone,
         CChartDragItem::kNone},
        {"diagonal inside", {125 + 11, 312 + 11}, true, 0, 0},
        {"a patch centre that is no corner", {175, 312}, false, CChartDragItem::kNone,
         CChartDragItem::kNone},
        {"nearest corner wins", {370, 430}, true, 1, 1},
        // 65,536 pixels away: the squared distance is 2^32, which wraps to 0 in 32 bits.
        {"far beyond 16 bits", {125 + 65536, 312}, false, CChartDragItem::kNone,
         CChartDragItem::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case checks the indices too: a miss sets both to kNone.
        EXPECT_EQ(grid.IsDrag(c.p, 2), c.hit);
        EXPECT_EQ(grid.GetColDrag(), c.col);
        EXPECT_EQ(grid.GetRowDrag(), c.row);
    }
}

TEST(CChartDragItem, EqualDistancesHitTheCornerScannedFirst) {
    CChartDragItem grid;
    grid.Init(1, 0xFFFFFFu, 2, 2, {0, 0, 400, 400}, 0);
    // Corners (100, 50), (300, 50), (100, 150), (300, 150): (200, 100) is as far from all four.
    ASSERT_TRUE(grid.IsDrag({200, 100}, 100));
    EXPECT_EQ(grid.GetColDrag(), 0u);
    EXPECT_EQ(grid.GetRowDrag(), 0u);
    // (300, 100) is 50 from both right-hand corners and gets (300, 50), index (0, 1), which is
    // scanned before (300, 150).
    ASSERT_TRUE(grid.IsDrag({300, 100}, 100));
    EXPECT_EQ(grid.GetColDrag(), 0u);
    EXPECT_EQ(grid.GetRowDrag(), 1u);
}

TEST(CChartDragItem, DraggingACornerStopsAtTheAreaAndCommitsOnRelease) {
    CChartDragItem grid;
    grid.Init(1, 0xFFFFFFu, 2, 2, {0, 0, 400, 400}, 0);
    // Tolerance 1 reaches 8 pixels; (302, 52) is under 3 away.
    ASSERT_TRUE(grid.IsDrag({302, 52}, 1)); // corner (0, 1) at (300, 50)
    grid.StartDrag({302, 52}, nullptr, {}, {});
    EXPECT_TRUE(grid.IsDragging());
    grid.DoDrag({399, 399}, nullptr, {}, {});
    // The corner plus the pointer's offset: (300 + 399 - 302, 50 + 399 - 52) = (397, 397).
    EXPECT_EQ(grid.GetDragPrevPos(), (CPoint{397, 397}));
    EXPECT_EQ(grid.GetCorners().Get(0, 1), (CPoint{300, 50})) << "nothing moves before release";
    // Released outside the area: the last drag step stands, and the stop lies at the edge.
    grid.DoDrag({399, 399 + 1000}, nullptr, {}, {});
    grid.StopDrag({1000, 1000});
    EXPECT_FALSE(grid.IsDragging());
    EXPECT_EQ(grid.GetCorners().Get(0, 1), (CPoint{397, 397}));
    ASSERT_TRUE(grid.IsDrag({397, 397}, 1));
    grid.StartDrag({397, 397}, nullptr, {}, {});
    grid.StopDrag({300, 399}); // inside: the offset (-97, 2) moves it to (300, 399)
    EXPECT_EQ(grid.GetCorners().Get(0, 1), (CPoint{300, 399}));
    EXPECT_EQ(grid.GetColDrag(), CChartDragItem::kNone);
}

// Without a hit, StartDrag starts nothing and the later steps leave every point where it was; a
// default-built grid also takes StopDrag.
TEST(CChartDragItem, DragStepsWithoutAHitOnlyClearTheDrag) {
    CChartDragItem grid;
    grid.Init(1, 0xFFFFFFu, 2, 2, {0, 0, 400, 400}, 1);
    const auto before = points(grid);
    // A fresh grid, then one whose hit test missed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            // (0, 399) lies far from every point, so the hit test misses.
            ASSERT_FALSE(grid.IsDrag({0, 399}, 1));
        }
        grid.StartDrag({10, 10}, nullptr, {}, {});
        EXPECT_FALSE(grid.IsDragging());
        grid.DoDrag({20, 20}, nullptr, {}, {});
        grid.StopDrag({30, 30});
        EXPECT_EQ(points(grid), before);
    }
    CChartDragItem empty;
    empty.StopDrag({1, 1});
    EXPECT_FALSE(empty.IsDragging());
}

// Both SetChartSize and SetRect end a drag; after shrinking to three, the dragged sixth point no
// longer exists and StopDrag writes nothing.
TEST(CChartDragItem, ChangingSizeOrAreaEndsADrag) {
    CChartDragItem grid;
    grid.Init(1, 0xFFFFFFu, 1, 6, {0, 0, 500, 500}, 1);
    ASSERT_TRUE(grid.IsDrag({375, 62}, 1)); // the sixth free point
    grid.StartDrag({375, 62}, nullptr, {}, {});
    grid.SetChartSize(1, 3);
    EXPECT_FALSE(grid.IsDragging());
    grid.StopDrag({380, 70});
    EXPECT_EQ(points(grid).size(), 3u) << "no write at the vanished point";

    ASSERT_TRUE(grid.IsDrag({125, 62}, 1));
    grid.StartDrag({125, 62}, nullptr, {}, {});
    grid.SetRect({0, 0, 500, 500});
    EXPECT_FALSE(grid.IsDragging());
}

TEST(CChartDragItem, SetRectMovesPointsOnlyWhenTheFarEdgesChange) {
    CChartDragItem grid;
    grid.Init(1, 0xFFFF00u, 1, 6, {0, 0, 500, 500}, 1);
    ASSERT_TRUE(grid.IsDrag({125, 62}, 1));
    grid.StartDrag({125, 62}, nullptr, {}, {});
    grid.StopDrag({140, 90});
    const auto moved = points(grid);
    EXPECT_EQ(moved[0], (CPoint{140, 90}));
    // Moving only the near edges keeps the dragged points; enlarging the far edges lays the line
    // out anew, a quarter of the width in from each side, dropping the move.
    grid.SetRect({10, 10, 500, 500});
    EXPECT_EQ(points(grid), moved);
    grid.SetRect({0, 0, 1000, 800});
    EXPECT_EQ(grid.GetCorners().m_vData, (std::vector<CPoint>{{250, 100}, {750, 100}}));
    EXPECT_EQ(points(grid)[0], (CPoint{250, 100}));
}

// In free mode each centre can be hit on its own; leaving and re-entering puts the points back on
// the frame's centres, so the move of the third point to (230, 100) is lost.
TEST(CChartDragItem, FreeModeStartsOnTheCentresAndLeavingKeepsThePoints) {
    CChartDragItem grid;
    grid.Init(1, 0xFFFF00u, 1, 6, {0, 0, 500, 500}, 0);
    grid.SetRandom(1);
    ASSERT_TRUE(grid.IsDrag({225, 62}, 1)); // a centre is a point of its own now
    grid.StartDrag({225, 62}, nullptr, {}, {});
    grid.StopDrag({230, 100});
    grid.SetRandom(0);
    EXPECT_EQ(points(grid)[2], (CPoint{225, 62}));
    grid.SetRandom(1);
    EXPECT_EQ(points(grid)[2], (CPoint{225, 62})) << "re-entering starts from the frame again";
}

// Once the colour chart's first corner sits on the grey scale's first corner, one hit flags both
// grids and one release moves both corners by (10, 10).
TEST(CChartDragItem2, OnePointerDownDragsBothGrids) {
    CChartDragItem2 item;
    item.InitItem();
    item.m_GrayScaleGrid.SetRect({0, 0, 500, 500});
    // Put the colour chart's first corner on the grey scale's first corner.
    ASSERT_TRUE(item.IsDrag({125, 312}, 1));
    item.StartDrag({125, 312}, nullptr, {}, {});
    item.StopDrag({125, 62});
    EXPECT_FALSE(item.m_fColorChartHit);
    ASSERT_TRUE(item.IsDrag({125, 62}, 1));
    EXPECT_TRUE(item.m_fColorChartHit);
    EXPECT_TRUE(item.m_fGrayScaleHit);
    item.StartDrag({125, 62}, nullptr, {}, {});
    EXPECT_TRUE(item.IsDragging());
    item.StopDrag({135, 72});
    EXPECT_FALSE(item.IsDragging());
    EXPECT_EQ(item.m_ColorChartGrid.GetCorners().Get(0, 0), (CPoint{135, 72}));
    EXPECT_EQ(item.m_GrayScaleGrid.GetCorners().Get(0, 0), (CPoint{135, 72}));
    // (1, 499) is far from every point of both grids, so StartDrag starts nothing.
    EXPECT_FALSE(item.IsDrag({1, 499}, 1));
    item.StartDrag({1, 499}, nullptr, {}, {});
    EXPECT_FALSE(item.IsDragging());
}

TEST(CChartDragItem2, MarksLandOnTheViewAndFollowTheShowFlags) {
    CChartDragItem2 item;
    item.InitItem();
    // The 500 x 500 image is shown at half size, 20 pixels from the widget's left and 30 from
    // its top.
    const CRect view{20, 30, 270, 280};
    const CRect image{0, 0, 500, 500};
    RecordingCanvas none;
    // With both show flags off, Render draws no line.
    item.Render(&none, view, image, 400.0);
    EXPECT_TRUE(none.lines.empty());

    item.m_fShowGrayScale = true;
    item.m_fShowColorChart = true;
    RecordingCanvas canvas;
    item.Render(&canvas, view, image, 400.0);
    const auto yellow = canvas.crosses(0xFFFF00u);
    ASSERT_EQ(yellow.size(), 6u);
    // At half scale the image point (125, 62) lands at (20 + 62, 30 + 31), each coordinate halved
    // and rounded down.
    EXPECT_EQ(yellow[0], (CPoint{20 + 62, 30 + 31}));
    EXPECT_EQ(yellow[5], (CPoint{20 + 187, 30 + 31}));
    const auto white = canvas.crosses(0xFFFFFFu);
    ASSERT_EQ(white.size(), 18u);
    EXPECT_EQ(white[0], (CPoint{20 + 62, 30 + 156}));
    // Each mark's shadow lies 2 right and 2 up; the grey scale is drawn last, on top.
    EXPECT_EQ(canvas.crosses(0x000000u)[0], (CPoint{20 + 62 + 2, 30 + 156 - 2}));
    EXPECT_EQ(canvas.lines.back().rgb, 0xFFFF00u);
    // Null draws nothing.
    item.Render(nullptr, view, image, 400.0);
}

TEST(CChartDragItem2, DragFeedbackIsDrawnTranslucentWhileDragging) {
    CChartDragItem2 item;
    item.InitItem();
    item.m_fShowGrayScale = true;
    ASSERT_TRUE(item.IsDrag({125, 62}, 1));
    item.StartDrag({125, 62}, nullptr, {}, {});
    RecordingCanvas step;
    // While dragging, DoDrag draws grey feedback crosses at alpha 0.75, shifted by the pointer's
    // (20, 20) offset.
    item.DoDrag({145, 82}, &step, {0, 0, 500, 500}, {0, 0, 500, 500});
    const auto grey = step.crosses(0x808080u);
    ASSERT_EQ(grey.size(), 6u);
    EXPECT_EQ(grey[0], (CPoint{145, 82}));
    EXPECT_DOUBLE_EQ(step.lines.front().alpha, 0.75);
    RecordingCanvas redraw;
    // A redraw mid-drag repeats the same grey feedback, while the yellow marks stay on the
    // uncommitted points.
    item.Render(&redraw, {0, 0, 500, 500}, {0, 0, 500, 500}, 500.0);
    EXPECT_EQ(redraw.crosses(0x808080u), grey);
    EXPECT_EQ(redraw.crosses(0xFFFF00u)[0], (CPoint{125, 62}));
}

} // namespace
