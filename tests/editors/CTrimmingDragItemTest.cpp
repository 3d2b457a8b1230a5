/*
 * Tests the crop-handle drag item against a real trimming document and the real ratio model. The
 * fake owner records every callback the item makes and answers width and height questions through
 * TrimmingModel; the recording canvas keeps every draw call with its colour. Each test starts from
 * a 200 x 100 crop at 100,100 with ratio type 10, the type the tests treat as free. InitItem runs
 * after that crop is stored. A drag is always IsDrag, then StartDrag, DoDrag and StopDrag, and the
 * tests then read the owner's record or the canvas.
 */
#include "editors/CTrimmingDragItem.h"
#include "editors/TrimmingModel.h"
#include "engine/CProjectManage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The pane's side of the handle: the ratio rules of the real model, and a record of the rest.
class FakeOwner : public TrimmingDragOwner {
public:
    // customs is declared above model, so it is already constructed when model's constructor
    // receives it; swapping the two declarations would break that.
    explicit FakeOwner(CTrimmingDoc& doc) : model(doc, customs) {}
    // Counted by the locked-corner test, which expects one "undo" entry for a whole drag.
    void SetUndoDoc(CBaseDoc*) override { calls.push_back("undo"); }
    long CalcTrimmingWidth(long h) override { return model.CalcTrimmingWidth(h); }
    long CalcTrimmingHeight(long w) override { return model.CalcTrimmingHeight(w); }
    void trimEditUpdate(const qv::RectD& r) override {
        calls.push_back("trim");
        trim = r;
    }
    void sizeEditUpdate(const qv::RectD& r) override {
        calls.push_back("size");
        size = r;
    }
    // true is recorded as "read" and false as "show", so the call list keeps the order of the two
    // refreshes at the end of a drag.
    void UpdateViewData(bool save) override { calls.push_back(save ? "read" : "show"); }
    void AutoPreview() override { calls.push_back("preview"); }

    qv::TrimCustomRatios customs;
    qv::TrimmingModel model;
    std::vector<std::string> calls;
    // Optional, so a test can tell whether trimEditUpdate or sizeEditUpdate was called at all, not
    // just what they last received.
    std::optional<qv::RectD> trim;
    std::optional<qv::RectD> size;
};

// Keeps each drawing call in order with its rectangle and colour, so tests can index the first
// handle drawn or search for one colour.
struct RecordingCanvas : DragCanvas {
    void strokeRect(const CRect& r, uint32_t rgb, double) override { strokes.push_back({r, rgb}); }
    void fillRect(const CRect& r, uint32_t rgb) override { fills.push_back({r, rgb}); }
    void drawLine(int x0, int y0, int x1, int y1, uint32_t rgb, double) override {
        // The line's two end points are kept in the left/top and right/bottom fields of a CRect.
        lines.push_back({CRect{x0, y0, x1, y1}, rgb});
    }
    struct Mark {
        CRect r;
        uint32_t rgb;
    };
    std::vector<Mark> strokes, fills, lines;
};

class CTrimmingDragItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc.Update(1, 1000, 1000, 300);
        setCrop(100, 100, 200, 100, 10);
        item.InitItem(&project, &doc, &owner);
    }
    // Reads the stored data first, so every field except position, size and ratio type keeps its
    // value.
    void setCrop(int x, int y, int w, int h, int type) {
        _TrimmingDocData d;
        doc.GetTrimmingDocData(d);
        d.TrmPosX = x;
        d.TrmPosY = y;
        d.TrmWidth = w;
        d.TrmHeight = h;
        d.TrmRatioType = type;
        doc.SetTrimmingDocData(d);
    }
    // One whole drag from a to b; answers whether it started.
    bool drag(CPoint a, CPoint b, long tolerance = 2) {
        // Returns before StartDrag on a miss, so a test that asserts true knows the full press,
        // move and release sequence ran.
        if (!item.IsDrag(a, tolerance)) {
            return false;
        }
        item.StartDrag(a, nullptr, kView, kImage);
        item.DoDrag(b, nullptr, kView, kImage);
        item.StopDrag(b);
        return true;
    }
    // View and image rectangles are equal, so a view point is the same image point in every drag
    // below.
    const CRect kView{0, 0, 1000, 1000};
    const CRect kImage{0, 0, 1000, 1000};
    CProjectManage project;
    CTrimmingDoc doc;
    FakeOwner owner{doc};
    CTrimmingDragItem item;
};

TEST_F(CTrimmingDragItemTest, PartsAndCursorsOfA200By100Crop) {
    // With tolerance 2, the corner squares reach 8 px on either side and are half-open. x 92 hits
    // TopLeft at 100,100 but 108 does not, and 307,207 still hits BottomRight at 300,200. Corners
    // TopLeft and BottomRight share cursor 1; the other two corners share cursor 2. Top and bottom
    // edges use cursor 3, left and right edges use cursor 4, the inside uses 5 and a miss uses 0.
    struct Case {
        CPoint p;
        long tolerance;
        long part;
        long cursor;
    } const cases[] = {
        {{92, 100}, 2, CTrimmingDragItem::TopLeft, 1},
        {{108, 100}, 2, CTrimmingDragItem::Move, 5}, // the squares are half-open
        {{300, 100}, 2, CTrimmingDragItem::TopRight, 2},
        {{100, 200}, 2, CTrimmingDragItem::BottomLeft, 2},
        {{307, 207}, 2, CTrimmingDragItem::BottomRight, 1},
        {{100, 150}, 2, CTrimmingDragItem::LeftEdge, 4},
        {{200, 100}, 2, CTrimmingDragItem::TopEdge, 3},
        {{300, 150}, 2, CTrimmingDragItem::RightEdge, 4},
        {{200, 200}, 2, CTrimmingDragItem::BottomEdge, 3},
        {{50, 50}, 2, CTrimmingDragItem::None, 0},
        {{200, 150}, 100, CTrimmingDragItem::TopLeft, 1}, // corners win ties
        {{200, 140}, 20, CTrimmingDragItem::TopEdge, 3},  // edge middles before the inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        EXPECT_EQ(item.GetDragPart(c.p, c.tolerance), c.part);
        // The cursor is read after IsDrag, so IsDrag must store the part it found for
        // GetDragOKCursor to report.
        EXPECT_EQ(item.IsDrag(c.p, c.tolerance), c.part != CTrimmingDragItem::None);
        EXPECT_EQ(item.GetDragOKCursor(), c.cursor);
    }
    // A part code outside the known set gives cursor 0.
    EXPECT_EQ(item.GetDragCursor(-1), 0);
    EXPECT_EQ(item.GetDragCursor(77), 0);
}

TEST_F(CTrimmingDragItemTest, AFreeCropOverTheWholeImageStartsANewCrop) {
    // The crop reaches past the 1000 x 1000 image, so a press inside it gives NewCrop rather than
    // Move.
    setCrop(5, 5, 1000, 1000, 10);
    EXPECT_EQ(item.GetDragPart({600, 700}, 2), CTrimmingDragItem::NewCrop);
    EXPECT_EQ(item.GetDragCursor(CTrimmingDragItem::NewCrop), 6);
    // It grows right and down only: up or left is refused and the feedback stays.
    ASSERT_TRUE(item.IsDrag({600, 700}, 2));
    item.StartDrag({600, 700}, nullptr, kView, kImage);
    item.DoDrag({700, 800}, nullptr, kView, kImage);
    // The candidate spans from the press at 600,700 to the pointer at 700,800.
    EXPECT_EQ(item.lastRect(), (CRect{600, 700, 700, 800}));
    owner.trim.reset();
    // This step is above and to the left of the press point.
    item.DoDrag({500, 650}, nullptr, kView, kImage);
    EXPECT_FALSE(owner.trim) << "a refused step sends nothing";
    EXPECT_EQ(item.lastRect(), (CRect{600, 700, 700, 800}));
    item.StopDrag({700, 800});
}

TEST_F(CTrimmingDragItemTest, TheBeforeImageTakesNoDrag) {
    ASSERT_TRUE(item.IsDrag({92, 100}, 2));
    // Display image 1 is the before image; after the switch, even the crop's centre is refused.
    project.SwitchDispImage(1);
    EXPECT_FALSE(item.IsDrag({200, 150}, 2));
    EXPECT_EQ(item.dragPart(), CTrimmingDragItem::TopLeft) << "the last part is kept";
}

TEST_F(CTrimmingDragItemTest, LockedCornerFollowsTheHeight) {
    // The crop is 400 x 300 with ratio type 7, which the test treats as locked. The bottom-right
    // corner moves from 500,400 to 560,430, a change of 60 across and 30 down. The height becomes
    // 330, and the width follows the 4:3 ratio, 330 * 4 / 3 = 440. The call list holds one undo
    // copy, two trim and size updates, and then read, show and preview.
    setCrop(100, 100, 400, 300, 7);
    ASSERT_TRUE(drag({500, 400}, {560, 430}));
    ASSERT_TRUE(owner.trim);
    EXPECT_EQ(owner.trim->width, 440);
    EXPECT_EQ(owner.trim->height, 330);
    const std::vector<std::string> want = {"undo", "trim", "size", "trim", "size",
                                           "read", "show", "preview"};
    EXPECT_EQ(owner.calls, want) << "one undo copy for the whole drag";
    // After StopDrag, the item reports no drag and its part is reset to None.
    EXPECT_FALSE(item.IsDragging());
    EXPECT_EQ(item.dragPart(), CTrimmingDragItem::None);
}

TEST_F(CTrimmingDragItemTest, LockedEdgesStayCentred) {
    setCrop(100, 100, 400, 300, 7);
    // Pressing at 500,250 hits the middle of the right edge. Moving it 80 to the right gives a
    // width of 480 and a locked height of 360. The extra 60 in height is split evenly, so the top
    // moves from 100 to 70.
    ASSERT_TRUE(drag({500, 250}, {580, 250}));
    EXPECT_EQ(owner.trim->width, 480);
    EXPECT_EQ(owner.trim->height, 360);
    EXPECT_EQ(owner.trim->y, 70);
}

TEST_F(CTrimmingDragItemTest, AMoveStopsFlushAndKeepsTheSizeAndTheOutput) {
    // Pressing at 800,150 is inside the crop, so this is a move of 150 right and 20 up. x would
    // become 850 and put the right side at 1050, so x stops at 800, flush with the 1000-wide
    // image. y moves to 80.
    setCrop(700, 100, 200, 100, 10);
    ASSERT_TRUE(drag({800, 150}, {950, 130}));
    EXPECT_EQ(owner.trim->x, 800);
    EXPECT_EQ(owner.trim->y, 80);
    EXPECT_EQ(owner.trim->width, 200);
    EXPECT_EQ(owner.trim->height, 100);
    EXPECT_FALSE(owner.size) << "moving leaves the output size alone";
}

TEST_F(CTrimmingDragItemTest, ACropBelowTheMinimumIsRefused) {
    // The right side moves from 300 to 140, which would leave a width of 40, and the step is
    // refused.
    CRect out;
    EXPECT_FALSE(item.CalcDragRect(CTrimmingDragItem::RightEdge, CRect{100, 100, 300, 200},
                                   CPoint{-160, 0}, out));
    EXPECT_EQ(out, (CRect{100, 100, 140, 200})) << "the rectangle is written out anyway";
    // A step that takes the right side to 1100, past the 1000-wide image, is refused too.
    EXPECT_FALSE(item.CalcDragRect(CTrimmingDragItem::BottomRight, CRect{100, 100, 300, 200},
                                   CPoint{800, 0}, out));
}

TEST_F(CTrimmingDragItemTest, DragStepsWithoutAHitOnlyClearTheDrag) {
    // A press at 50,50 misses the crop, so the later drag steps reach the owner with nothing.
    EXPECT_FALSE(item.IsDrag({50, 50}, 2));
    item.StartDrag({50, 50}, nullptr, kView, kImage);
    item.DoDrag({60, 60}, nullptr, kView, kImage);
    item.StopDrag({60, 60});
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_FALSE(item.IsDragging());
}

TEST_F(CTrimmingDragItemTest, FrameLandsOnTheViewAtAnyOffset) {
    // The crop corner 100,100 is halved onto the 500-wide view at 10,20, which gives 60,70. In the
    // scrolled case, the image rectangle starts at 40000, so the corner lands at 100 - 40000 =
    // -39900. Eight fills are expected, one for each handle.
    struct Case {
        const char* name;
        CRect view, image;
        CPoint topLeft;
    } const cases[] = {
        {"half size, offset", {10, 20, 510, 520}, {0, 0, 1000, 1000}, {60, 70}},
        {"scrolled far into a large image", {0, 0, 1000, 1000}, {40000, 0, 41000, 1000},
         {-39900, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        item.Render(&canvas, c.view, c.image, 600.0);
        ASSERT_EQ(canvas.fills.size(), 8u);
        // The first handle is the top-left corner: a 6 x 6 black square inside 8 x 8 white.
        EXPECT_EQ(canvas.fills[0].r, (CRect{c.topLeft.x - 3, c.topLeft.y - 3, c.topLeft.x + 3,
                                            c.topLeft.y + 3}));
        EXPECT_EQ(canvas.fills[0].rgb, 0x000000u);
        EXPECT_EQ(canvas.strokes[0].r, (CRect{c.topLeft.x - 4, c.topLeft.y - 4, c.topLeft.x + 4,
                                              c.topLeft.y + 4}));
        EXPECT_EQ(canvas.strokes[0].rgb, 0xFFFFFFu);
        EXPECT_FALSE(canvas.lines.empty());
    }
    // A crop at 40,000 pixels lands at 40,000 on an unzoomed view, with no 16-bit wrap.
    doc.Update(1, 50000, 1000, 300);
    setCrop(40000, 100, 200, 100, 10);
    RecordingCanvas canvas;
    item.Render(&canvas, CRect{0, 0, 50000, 1000}, CRect{0, 0, 50000, 1000}, 1000.0);
    ASSERT_FALSE(canvas.fills.empty());
    EXPECT_EQ(canvas.fills[0].r.left, 39997);
}

TEST_F(CTrimmingDragItemTest, NothingIsDrawnWithoutACropOrOverTheBeforeImage) {
    RecordingCanvas canvas;
    // A crop covering the whole image counts as no crop and draws no handles.
    setCrop(0, 0, 1000, 1000, 10);
    item.Render(&canvas, kView, kImage, 1000.0);
    EXPECT_TRUE(canvas.fills.empty());
    setCrop(100, 100, 200, 100, 10);
    project.SwitchDispImage(1);
    item.Render(&canvas, kView, kImage, 1000.0);
    EXPECT_TRUE(canvas.fills.empty());
    // Passing a null canvas must return without drawing or crashing.
    item.Render(nullptr, kView, kImage, 1000.0); // a null canvas draws nothing
}

TEST_F(CTrimmingDragItemTest, RenderRepeatsTheLastDragStepInGrey) {
    // The bottom-right corner is dragged from 300,200 to 350,260 without a release, so the
    // candidate crop is still pending when Render runs. Its handle's 8 x 8 frame around 350,260
    // spans 346..354 by 256..264.
    ASSERT_TRUE(item.IsDrag({300, 200}, 2));
    item.StartDrag({300, 200}, nullptr, kView, kImage);
    item.DoDrag({350, 260}, nullptr, kView, kImage);
    RecordingCanvas canvas;
    item.Render(&canvas, kView, kImage, 1000.0);
    bool grey = false;
    for (const auto& s : canvas.strokes) {
        grey = grey || (s.rgb == 0x808080u && s.r == CRect{346, 256, 354, 264});
    }
    EXPECT_TRUE(grey) << "the bottom-right handle of the candidate crop";
    item.StopDrag({350, 260});
}

} // namespace
