// The drag handle base: the point mapping every handle draws with, and the idle behaviour.
#include "shell/CBaseDragItem.h"

#include <gtest/gtest.h>

namespace {

// One mapping case: a point in the from rectangle, whether CoordinateConvert reports it as inside,
// and the point it writes in the to rectangle.
struct ConvertCase {
    const char* name;
    CRect from;
    CRect to;
    CPoint in;
    bool inside;
    CPoint out;
};

// At half scale, -3 maps to -1.5 and truncates to -1, and 99 maps to 49.5 and truncates to 49. A
// point on the right or bottom edge still gets a converted value but reports false. With offsets,
// x 60 lies 50 into a 100-wide source and lands 100 into a 200-wide target, at 400.
const ConvertCase kConvert[] = {
    {"identity", {0, 0, 100, 100}, {0, 0, 100, 100}, {10, 20}, true, {10, 20}},
    {"half scale truncates toward zero", {0, 0, 100, 100}, {0, 0, 50, 50}, {-3, 99}, false,
     {-1, 49}},
    {"last pixel inside", {0, 0, 100, 100}, {0, 0, 50, 50}, {99, 99}, true, {49, 49}},
    {"right edge converted but outside", {0, 0, 100, 100}, {0, 0, 50, 50}, {100, 50}, false,
     {50, 25}},
    {"bottom edge converted but outside", {0, 0, 100, 100}, {0, 0, 50, 50}, {50, 100}, false,
     {25, 50}},
    {"offsets of both rectangles", {10, 20, 110, 220}, {300, 400, 500, 500}, {60, 120}, true,
     {400, 450}},
    // Zoomed 4x into a 12,000-pixel image: offsets beyond 16 bits stay where they are.
    {"40,000 pixel offset", {0, 0, 10000, 10000}, {0, 0, 40000, 40000}, {9999, 5000}, true,
     {39996, 20000}},
};

TEST(CBaseDragItem, CoordinateConvertMapsLinearly) {
    CBaseDragItem item;
    for (const auto& c : kConvert) {
        SCOPED_TRACE(c.name);
        // Seeded with -7 so that each case proves the call wrote both coordinates.
        CPoint out{-7, -7};
        EXPECT_EQ(item.CoordinateConvert(c.from, c.to, c.in, out), c.inside);
        EXPECT_EQ(out, c.out);
    }
}

// A source of zero width or zero height returns false and leaves the output at its seeded value.
TEST(CBaseDragItem, ZeroSizeSourceConvertsNothing) {
    CBaseDragItem item;
    for (const CRect from : {CRect{5, 0, 5, 100}, CRect{0, 7, 100, 7}}) {
        CPoint out{-7, -8};
        EXPECT_FALSE(item.CoordinateConvert(from, {0, 0, 50, 50}, {5, 7}, out));
        EXPECT_EQ(out, (CPoint{-7, -8}));
    }
}

// The base handle is a no-op: it is never hit and never dragging, even after StartDrag; its cursor
// is 0; and Render and StopDrag accept null arguments.
TEST(CBaseDragItem, BaseHandleIsNeverHitAndDrawsNothing) {
    CBaseDragItem item;
    EXPECT_FALSE(item.IsDrag({0, 0}, 1000));
    item.StartDrag({0, 0}, nullptr, {0, 0, 10, 10}, {0, 0, 10, 10});
    EXPECT_FALSE(item.IsDragging());
    EXPECT_EQ(item.GetDragOKCursor(), 0);
    item.Render(nullptr, {0, 0, 10, 10}, {0, 0, 10, 10}, 10.0);
    item.StopDrag({0, 0});
    EXPECT_FALSE(item.IsDragging());
}

} // namespace
