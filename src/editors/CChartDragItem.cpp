/*
 * Keeps the point grids that a chart editor lets the user drag over an image, and draws them. Init
 * and SetRect build a default 2 x 2 frame through CalcDefaultPos; resetFrame cuts it to the grid's
 * shape, and centresOf interpolates every patch centre with GetDivPoint. In free mode those
 * centres seed m_vPtRamdom, which is then edited point by point. A drag runs IsDrag, StartDrag,
 * DoDrag, then StopDrag: IsDrag picks the nearest point, the later calls move a candidate held
 * inside the area, and StopDrag stores it. CChartDragItem2 forwards each step to its two grids.
 */
#include "editors/CChartDragItem.h"

#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Marks the drag start and last positions as unset after clearDrag.
constexpr CPoint kNoPoint{-1, -1};
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kGrey = 0x808080;
constexpr double kFeedbackAlpha = 0.75;
constexpr double kMarkWidth = 3.0;
constexpr double kLineWidth = 1.0;
// The shadow offsets of a mark and of the frame line, with y upwards as on screen.
constexpr int kMarkShadow = 2;
constexpr int kLineShadow = 1;

// Reads a frame corner with indices clamped to the frame's shape, so a frame smaller than 2 x 2
// repeats its last corner; an empty frame yields a default CPoint.
CPoint frameAt(const T2DArray<CPoint>& frame, unsigned long i, unsigned long j) {
    if (frame.m_ColNum == 0 || frame.m_RowNum == 0) {
        return CPoint{};
    }
    return frame.Get(uint32_t(std::min<unsigned long>(i, frame.m_ColNum - 1)),
                     uint32_t(std::min<unsigned long>(j, frame.m_RowNum - 1)));
}

// Linear step from a to b, each coordinate converted by clampToInt; t = 0.5 between (0,0) and
// (10,4) gives (5,2).
CPoint lerp(const CPoint& a, const CPoint& b, double t) {
    return CPoint{qv::clampToInt<int32_t>(double(a.x) + (double(b.x) - double(a.x)) * t),
                  qv::clampToInt<int32_t>(double(a.y) + (double(b.y) - double(a.y)) * t)};
}

// Right and bottom edges are excluded, matching ClipPointInRect, which holds points at right - 1
// and bottom - 1.
bool insideHalfOpen(const CPoint& p, const CRect& r) {
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// A magnitude above 2^32 - 1 saturates to the maximum, since its square would not fit in 64 bits;
// d = -3 gives 9.
uint64_t squared(int64_t d) {
    const uint64_t m = static_cast<uint64_t>(d < 0 ? -d : d);
    if (m > 0xFFFFFFFFull) {
        return std::numeric_limits<uint64_t>::max();
    }
    return m * m;
}

// Unsigned wrap shows as the sum falling below a.
uint64_t addSaturated(uint64_t a, uint64_t b) {
    const uint64_t s = a + b;
    return s < a ? std::numeric_limits<uint64_t>::max() : s;
}

// Screen offsets are given with y upwards; the canvas runs y downwards.
int upwards(int y, int dy) { return y - dy; }

// An X whose arms reach 4 pixels each way from (x, y).
void cross(DragCanvas& canvas, int x, int y, uint32_t rgb, double alpha, double width) {
    canvas.drawLineAlpha(x - 4, y - 4, x + 4, y + 4, rgb, alpha, width);
    canvas.drawLineAlpha(x + 4, y - 4, x - 4, y + 4, rgb, alpha, width);
}

} // namespace

// ---- CChartDragItem ----

void CChartDragItem::Init(int placement, const unsigned& mark, unsigned long cols,
                          unsigned long rows, const CRect& area, signed char randomMode) {
    // Drops any hit or drag first, then rebuilds the frame for the new shape and seeds the free
    // points with the patch centres, whatever randomMode is.
    clearDrag();
    m_posDefault = placement;
    m_crMark = mark;
    m_ColNum = cols;
    m_RowNum = rows;
    m_Rect = area;
    m_fRandom = randomMode != 0;
    resetFrame(cols, rows);
    centresOf(m_vPtCorner, m_vPtRamdom);
}

void CChartDragItem::SetRect(const CRect& area) {
    clearDrag();
    // Only the right and bottom edges are compared; a change to left or top alone keeps the frame
    // and free points where they were.
    const bool moved = area.right != m_Rect.right || area.bottom != m_Rect.bottom;
    m_Rect = area;
    if (moved) {
        resetFrame(m_ColNum, m_RowNum);
        centresOf(m_vPtCorner, m_vPtRamdom);
    }
}

void CChartDragItem::SetChartSize(unsigned long cols, unsigned long rows) {
    clearDrag();
    // The frame's shape depends only on whether each count exceeds 1, so going from 3 x 6 to 4 x 6
    // keeps the placed corners while 1 x 6 to 3 x 6 resets them.
    const unsigned long shapeCols = std::min<unsigned long>(cols, 2);
    const unsigned long shapeRows = std::min<unsigned long>(rows, 2);
    if (shapeCols != m_vPtCorner.m_ColNum || shapeRows != m_vPtCorner.m_RowNum) {
        resetFrame(cols, rows);
    }
    if (m_ColNum == 1 && cols == 1 && rows != m_RowNum) {
        // A grey scale that grows keeps its placed points; new ones start along the top edge,
        // inside the area however narrow it is.
        T2DArray<CPoint> grown(1, uint32_t(rows));
        // Copies only as many points as both the old row count and the stored free points allow.
        const unsigned long kept = std::min<unsigned long>(
            std::min<unsigned long>(m_RowNum, rows), m_vPtRamdom.GetNum());
        for (unsigned long k = 0; k < rows; ++k) {
            CPoint p;
            if (k < kept) {
                p = m_vPtRamdom.m_vData[k];
            } else {
                // New point k sits at left + k * width / 20 + 20 and top + 20; with left 0, width
                // 500 and k = 6 that is (170, 20) before clipping.
                const int64_t step = (int64_t(m_Rect.right) - int64_t(m_Rect.left)) / 20;
                p.x = qv::clampToInt<int32_t>(double(m_Rect.left) + double(step) * double(k) +
                                              20.0);
                p.y = qv::clampToInt<int32_t>(double(m_Rect.top) + 20.0);
                ClipPointInRect(p, m_Rect);
            }
            grown.Set(0, uint32_t(k), p);
        }
        m_vPtRamdom = std::move(grown);
        m_RowNum = rows;
        return;
    }
    // Any other size change recomputes every free point from the frame, discarding those placed by
    // hand.
    if (cols != m_ColNum || rows != m_RowNum) {
        m_ColNum = cols;
        m_RowNum = rows;
        centresOf(m_vPtCorner, m_vPtRamdom);
    }
}

void CChartDragItem::SetRandom(signed char randomMode) {
    // Only the switch from fixed to free reseeds; a call while already in free mode keeps the
    // placed points.
    if (!m_fRandom && randomMode != 0) {
        centresOf(m_vPtCorner, m_vPtRamdom);
    }
    m_fRandom = randomMode != 0;
}

void CChartDragItem::GetPoints(T2DArray<CPoint>& out) const {
    // In fixed mode the centres are computed afresh from the corners on every call.
    if (m_fRandom) {
        out = m_vPtRamdom;
    } else {
        centresOf(m_vPtCorner, out);
    }
}

CPoint CChartDragItem::GetDivPoint(const T2DArray<CPoint>& frame, unsigned long i,
                                   unsigned long j) const {
    const unsigned long c = m_ColNum;
    const unsigned long n = m_RowNum;
    // A single patch sits on the first corner. A single column or row interpolates along one edge:
    // row j = 2 of 6 lies 2/5 of the way from corner (0,0) to (0,1). These branches keep n - 1 and
    // c - 1 from being zero.
    if (c <= 1 && n <= 1) {
        return frameAt(frame, 0, 0);
    }
    if (c <= 1) {
        return lerp(frameAt(frame, 0, 0), frameAt(frame, 0, 1), double(j) / double(n - 1));
    }
    if (n <= 1) {
        return lerp(frameAt(frame, 0, 0), frameAt(frame, 1, 0), double(i) / double(c - 1));
    }
    // Bilinear: first along each corner pair by tj, then between the pairs by ti. With corners
    // (0,0) (100,0) (0,50) (100,50) and a 3 x 6 grid, patch (1, 5) has ti 0.5 and tj 1, so the top
    // is (100,0), the bottom (100,50) and the centre (100,25).
    const double tj = double(j) / double(n - 1);
    const double ti = double(i) / double(c - 1);
    // Interpolated in double precision throughout; only the centre is truncated.
    const CPoint f00 = frameAt(frame, 0, 0), f01 = frameAt(frame, 0, 1);
    const CPoint f10 = frameAt(frame, 1, 0), f11 = frameAt(frame, 1, 1);
    const double tx = f00.x + (double(f01.x) - f00.x) * tj;
    const double ty = f00.y + (double(f01.y) - f00.y) * tj;
    const double bx = f10.x + (double(f11.x) - f10.x) * tj;
    const double by = f10.y + (double(f11.y) - f10.y) * tj;
    return CPoint{qv::clampToInt<int32_t>(tx + (bx - tx) * ti),
                  qv::clampToInt<int32_t>(ty + (by - ty) * ti)};
}

void CChartDragItem::CalcDefaultPos(int placement, const CRect& area,
                                    T2DArray<CPoint>& frame) const {
    // half is bottom / 2, taken from 0 and not from top. For a 500 x 500 area at 0,0 with
    // placement 1: top 0, bottom 250, dy 62, dx 125, giving corners (125,62), (375,62), (125,188)
    // and (375,188).
    const int64_t half = int64_t(area.bottom) / 2;
    const int64_t top = placement == 1 ? area.top : half;
    const int64_t bottom = placement == 1 ? half : area.bottom;
    const int64_t dy = (bottom - top) / 4;
    const int64_t dx = (int64_t(area.right) - int64_t(area.left)) / 4;
    auto at = [](int64_t x, int64_t y) {
        return CPoint{qv::clampToInt<int32_t>(double(x)), qv::clampToInt<int32_t>(double(y))};
    };
    frame.Init(2, 2);
    frame.Set(0, 0, at(area.left + dx, top + dy));
    frame.Set(0, 1, at(area.right - dx, top + dy));
    frame.Set(1, 0, at(area.left + dx, bottom - dy));
    frame.Set(1, 1, at(area.right - dx, bottom - dy));
}

bool CChartDragItem::ClipPointInRect(CPoint& point, const CRect& rect) {
    const CPoint before = point;
    // An empty rectangle pins the point to its left and top edges.
    point.x = std::max(rect.left, std::min(point.x, rect.right - 1));
    point.y = std::max(rect.top, std::min(point.y, rect.bottom - 1));
    // True only when either coordinate changed.
    return !(before == point);
}

// Keeps the leading corners of the default frame: a 1 x 6 grid gets corners (0,0) and (0,1), the
// top pair; a zero count gives an empty frame.
void CChartDragItem::resetFrame(unsigned long cols, unsigned long rows) {
    T2DArray<CPoint> full;
    CalcDefaultPos(m_posDefault, m_Rect, full);
    const uint32_t c = uint32_t(std::min<unsigned long>(cols, 2));
    const uint32_t r = uint32_t(std::min<unsigned long>(rows, 2));
    m_vPtCorner.Init(c, r);
    for (uint32_t i = 0; i < c; ++i) {
        for (uint32_t j = 0; j < r; ++j) {
            m_vPtCorner.Set(i, j, full.Get(i, j));
        }
    }
}

void CChartDragItem::centresOf(const T2DArray<CPoint>& frame, T2DArray<CPoint>& out) const {
    // The output takes the full cols x rows shape and is empty when either count is zero.
    out.Init(uint32_t(m_ColNum), uint32_t(m_RowNum));
    for (unsigned long i = 0; i < m_ColNum; ++i) {
        for (unsigned long j = 0; j < m_RowNum; ++j) {
            out.Set(uint32_t(i), uint32_t(j), GetDivPoint(frame, i, j));
        }
    }
}

bool CChartDragItem::hasHit() const {
    // Also checks that the stored indices still fit the active array, so a hit taken before a mode
    // switch whose indices no longer fit reads as no hit.
    const T2DArray<CPoint>& points = m_fRandom ? m_vPtRamdom : m_vPtCorner;
    return m_fHit && m_ColDrag < points.m_ColNum && m_RowDrag < points.m_RowNum;
}

void CChartDragItem::clearDrag() {
    m_fDragging = false;
    m_fHit = false;
    m_ColDrag = kNone;
    m_RowDrag = kNone;
    m_ptDragStartPos = kNoPoint;
    m_ptDragPrevPos = kNoPoint;
}

CPoint CChartDragItem::candidate(const CPoint& p) const {
    const T2DArray<CPoint>& points = m_fRandom ? m_vPtRamdom : m_vPtCorner;
    // The point moves by the pointer's travel since IsDrag, not to the pointer itself: stored
    // (100,100), press at (104,98) and pointer at (110,90) give (106,92), then clipped into the
    // area.
    const CPoint stored = points.Get(uint32_t(m_ColDrag), uint32_t(m_RowDrag));
    CPoint c{qv::clampToInt<int32_t>(double(stored.x) + double(p.x) - double(m_ptDragStartPos.x)),
             qv::clampToInt<int32_t>(double(stored.y) + double(p.y) - double(m_ptDragStartPos.y))};
    ClipPointInRect(c, m_Rect);
    return c;
}

bool CChartDragItem::IsDrag(const CPoint& point, long tolerance) {
    // Every test starts from a cleared drag, so a miss also forgets an earlier hit.
    clearDrag();
    const T2DArray<CPoint>& points = m_fRandom ? m_vPtRamdom : m_vPtCorner;
    bool found = false;
    uint64_t best = 0;
    unsigned long bestI = 0, bestJ = 0;
    for (uint32_t i = 0; i < points.m_ColNum; ++i) {
        for (uint32_t j = 0; j < points.m_RowNum; ++j) {
            const CPoint q = points.Get(i, j);
            // Points outside the area cannot be grabbed.
            if (!insideHalfOpen(q, m_Rect)) {
                continue;
            }
            const uint64_t d2 = addSaturated(squared(int64_t(point.x) - q.x),
                                             squared(int64_t(point.y) - q.y));
            // Strict < keeps the first of equally near points in column-by-column order.
            if (!found || d2 < best) {
                found = true;
                best = d2;
                bestI = i;
                bestJ = j;
            }
        }
    }
    // The reach is 8 x tolerance pixels, compared squared: tolerance 2 lets a point within 16
    // pixels be grabbed. The clamp keeps the product well inside int64, and a negative tolerance
    // gives the same reach as its absolute value.
    const uint64_t reach = squared(int64_t(8) * std::clamp<int64_t>(tolerance, -0x0FFFFFFF,
                                                                     0x0FFFFFFF));
    if (!found || best > reach) {
        return false;
    }
    m_fHit = true;
    m_ColDrag = bestI;
    m_RowDrag = bestJ;
    m_ptDragStartPos = point;
    // Holds the point's stored place until StartDrag or DoDrag replaces it with a candidate.
    m_ptDragPrevPos = points.Get(uint32_t(bestI), uint32_t(bestJ));
    return true;
}

void CChartDragItem::StartDrag(const CPoint& point, DragCanvas* canvas, const CRect& view,
                               const CRect& image) {
    (void)canvas;
    (void)view;
    (void)image;
    // Without a live hit from IsDrag, the call only clears the drag state.
    if (!hasHit()) {
        clearDrag();
        return;
    }
    m_fDragging = true;
    m_ptDragPrevPos = candidate(point);
}

void CChartDragItem::DoDrag(const CPoint& point, DragCanvas* canvas, const CRect& view,
                            const CRect& image) {
    if (!hasHit()) {
        clearDrag();
        return;
    }
    // Pointer positions outside the area are ignored, keeping the last candidate and drawing no
    // feedback.
    if (!insideHalfOpen(point, m_Rect)) {
        return;
    }
    m_ptDragPrevPos = candidate(point);
    if (canvas) {
        drawFeedback(*canvas, view, image);
    }
}

void CChartDragItem::StopDrag(const CPoint& point) {
    if (!hasHit()) {
        clearDrag();
        return;
    }
    // A release outside the area leaves the point at the last accepted candidate.
    const CPoint moved = insideHalfOpen(point, m_Rect) ? candidate(point) : m_ptDragPrevPos;
    T2DArray<CPoint>& points = m_fRandom ? m_vPtRamdom : m_vPtCorner;
    points.Set(uint32_t(m_ColDrag), uint32_t(m_RowDrag), moved);
    clearDrag();
}

void CChartDragItem::Render(DragCanvas* canvas, const CRect& view, const CRect& image) {
    // Nothing is drawn without a canvas, for an empty grid, or while the area's right or bottom
    // edge is 0.
    if (!canvas || m_ColNum == 0 || m_RowNum == 0 || m_Rect.right == 0 || m_Rect.bottom == 0) {
        return;
    }
    if (m_fRandom) {
        for (const CPoint& p : m_vPtRamdom.m_vData) {
            drawMark(*canvas, p, view, image, false);
        }
    } else {
        // Fixed mode draws the corner outline, then the interpolated centres; free mode draws only
        // the free points.
        drawFrame(*canvas, m_vPtCorner, view, image, false);
        T2DArray<CPoint> centres;
        centresOf(m_vPtCorner, centres);
        for (const CPoint& p : centres.m_vData) {
            drawMark(*canvas, p, view, image, false);
        }
    }
    // Feedback goes on top of the stored marks while a drag is in progress.
    if (m_fDragging && hasHit()) {
        drawFeedback(*canvas, view, image);
    }
}

void CChartDragItem::drawFeedback(DragCanvas& canvas, const CRect& view,
                                  const CRect& image) const {
    if (m_fRandom) {
        drawMark(canvas, m_ptDragPrevPos, view, image, true);
        return;
    }
    // A copy of the corners with the dragged one replaced shows how the whole grid would shift,
    // leaving m_vPtCorner untouched.
    T2DArray<CPoint> frame = m_vPtCorner;
    frame.Set(uint32_t(m_ColDrag), uint32_t(m_RowDrag), m_ptDragPrevPos);
    drawFrame(canvas, frame, view, image, true);
    T2DArray<CPoint> centres;
    centresOf(frame, centres);
    for (const CPoint& p : centres.m_vData) {
        drawMark(canvas, p, view, image, true);
    }
}

void CChartDragItem::drawMark(DragCanvas& canvas, const CPoint& imagePoint, const CRect& view,
                              const CRect& image, bool feedback) const {
    CPoint c{};
    // The mark is skipped only when the conversion fails and the image rectangle is empty;
    // otherwise it is drawn at c.
    if (!CoordinateConvert(image, view, imagePoint, c) && image.IsRectEmpty()) {
        return;
    }
    if (feedback) {
        cross(canvas, c.x, c.y, kGrey, kFeedbackAlpha, kMarkWidth);
        return;
    }
    // The black shadow, offset by kMarkShadow, is drawn first so the cross in m_crMark covers it.
    cross(canvas, c.x + kMarkShadow, upwards(c.y, kMarkShadow), kBlack, 1.0, kMarkWidth);
    cross(canvas, c.x, c.y, m_crMark, 1.0, kMarkWidth);
}

void CChartDragItem::drawFrame(DragCanvas& canvas, const T2DArray<CPoint>& frame,
                               const CRect& view, const CRect& image, bool feedback) const {
    // The frame's outline: a closed path round a 2 x 2 frame, one side for a frame of two.
    std::vector<CPoint> path;
    if (frame.m_ColNum == 2 && frame.m_RowNum == 2) {
        path = {frame.Get(0, 0), frame.Get(0, 1), frame.Get(1, 1), frame.Get(1, 0),
                frame.Get(0, 0)};
    } else if (frame.m_ColNum == 1 && frame.m_RowNum == 2) {
        path = {frame.Get(0, 0), frame.Get(0, 1)};
    } else if (frame.m_ColNum == 2 && frame.m_RowNum == 1) {
        path = {frame.Get(0, 0), frame.Get(1, 0)};
    } else {
        return;
    }
    // Corners are converted only when the image rectangle has area; the conversion's result is not
    // checked here.
    if (image.IsRectEmpty()) {
        return;
    }
    for (CPoint& p : path) {
        CPoint c{};
        CoordinateConvert(image, view, p, c);
        p = c;
    }
    auto stroke = [&](int dx, int dy, uint32_t rgb, double alpha) {
        for (std::size_t k = 1; k < path.size(); ++k) {
            canvas.drawLineAlpha(path[k - 1].x + dx, upwards(path[k - 1].y, dy), path[k].x + dx,
                                 upwards(path[k].y, dy), rgb, alpha, kLineWidth);
        }
    };
    if (feedback) {
        stroke(0, 0, kGrey, kFeedbackAlpha);
        return;
    }
    // Shadow first, then the outline in the mark colour on top.
    stroke(kLineShadow, kLineShadow, kBlack, 1.0);
    stroke(0, 0, m_crMark, 1.0);
}

// ---- CChartDragItem2 ----

void CChartDragItem2::InitItem() {
    const CRect area{0, 0, 500, 500};
    m_GrayScaleGrid.Init(1, 0xFFFF00u, 1, 6, area, 0);
    m_ColorChartGrid.Init(2, 0xFFFFFFu, 3, 6, area, 0);
}

void CChartDragItem2::Render(DragCanvas* canvas, const CRect& view, const CRect& image,
                             double clientHeight) {
    // Each grid's base Render receives clientHeight on every call; then only the shown grids draw,
    // colour chart before grey scale, so grey-scale marks lie on top.
    m_fClientHeight = clientHeight;
    m_GrayScaleGrid.Render(canvas, view, image, clientHeight);
    m_ColorChartGrid.Render(canvas, view, image, clientHeight);
    if (m_fShowColorChart) {
        m_ColorChartGrid.Render(canvas, view, image);
    }
    if (m_fShowGrayScale) {
        m_GrayScaleGrid.Render(canvas, view, image);
    }
}

bool CChartDragItem2::IsDrag(const CPoint& point, long tolerance) {
    // Both grids are tested, not just until the first hit, so each may record a hit and both then
    // move together in the later calls.
    m_fColorChartHit = m_ColorChartGrid.IsDrag(point, tolerance);
    m_fGrayScaleHit = m_GrayScaleGrid.IsDrag(point, tolerance);
    return m_fColorChartHit || m_fGrayScaleHit;
}

void CChartDragItem2::StartDrag(const CPoint& point, DragCanvas* canvas, const CRect& view,
                                const CRect& image) {
    if (m_fColorChartHit) {
        m_ColorChartGrid.StartDrag(point, canvas, view, image);
    }
    if (m_fGrayScaleHit) {
        m_GrayScaleGrid.StartDrag(point, canvas, view, image);
    }
    // Follows the grids, so it stays false when neither hit survived to StartDrag.
    m_fDragging = m_ColorChartGrid.IsDragging() || m_GrayScaleGrid.IsDragging();
}

void CChartDragItem2::DoDrag(const CPoint& point, DragCanvas* canvas, const CRect& view,
                             const CRect& image) {
    if (m_fColorChartHit) {
        m_ColorChartGrid.DoDrag(point, canvas, view, image);
    }
    if (m_fGrayScaleHit) {
        m_GrayScaleGrid.DoDrag(point, canvas, view, image);
    }
}

void CChartDragItem2::StopDrag(const CPoint& point) {
    // Each hit flag is cleared after its grid stores its point; the grids clear their own drag
    // state.
    if (m_fColorChartHit) {
        m_ColorChartGrid.StopDrag(point);
        m_fColorChartHit = false;
    }
    if (m_fGrayScaleHit) {
        m_GrayScaleGrid.StopDrag(point);
        m_fGrayScaleHit = false;
    }
    m_fDragging = false;
}
