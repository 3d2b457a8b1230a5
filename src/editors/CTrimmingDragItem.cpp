/*
 * Shows the trimming document's crop over the after image and turns pointer drags into new crop
 * rectangles. IsDrag picks the part under the pointer and records the start point and rectangle.
 * StartDrag takes an undo copy and draws the first frame. DoDrag and StopDrag add the total
 * pointer offset to the start rectangle through CalcDragRect and send the result to the owner
 * pane, and resetDrag clears the drag state. Render draws the document's crop and, during a drag,
 * repeats DoDrag at the last point; the document is only read here and changes only through the
 * pane.
 */
#include "editors/CTrimmingDragItem.h"

#include "engine/CProjectManage.h"
#include "engine/docs/CTrimmingDoc.h"

#include <algorithm>
#include <cstdint>

namespace {

// The project's GetDispImage value at which the crop is drawn and can be dragged.
constexpr short kAfterImage = 2;
// Ratio type that, with a crop the full image size, counts as no trimming.
constexpr int kFreeRatioType = 10;
// A handle square reaches this far from its point for each unit of tolerance.
constexpr long long kHitPerTolerance = 4;
// Handles are stroked 8 pixels across and filled 6 across (half minus one).
constexpr int kHandleHalf = 4;
// Each arm of the centre cross reaches 15 view pixels from the centre.
constexpr int kCrossReach = 15;
constexpr int kDash = 3;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kDragGrey = 0x808080;

// Cursor codes of the parts, in part order; anything else is the ordinary cursor.
constexpr long kPartCursor[] = {1, 2, 2, 1, 4, 3, 4, 3, 5, 6};

// Clamps rather than wraps, so a position plus a size beyond the int32 range ends at the limit.
int32_t toInt32(long long v) {
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Dashes {3, 3} from the line's start; only horizontal and vertical lines are drawn.
void dashedLine(DragCanvas& c, int x0, int y0, int x1, int y1, uint32_t rgb) {
    const bool horizontal = y0 == y1;
    const int from = horizontal ? std::min(x0, x1) : std::min(y0, y1);
    const int to = horizontal ? std::max(x0, x1) : std::max(y0, y1);
    // The position runs in 64 bits so that adding 6 near the int limit cannot overflow; from 0 to
    // 10 this draws 0–3 and 6–9, and equal ends draw nothing.
    for (long long p = from; p < to; p += 2 * kDash) {
        const int end = static_cast<int>(std::min<long long>(p + kDash, to));
        const int start = static_cast<int>(p);
        if (horizontal) {
            c.drawLine(start, y0, end, y0, rgb, 1.0);
        } else {
            c.drawLine(x0, start, x0, end, rgb, 1.0);
        }
    }
}

// The handle points in drawing order: corners, then the middles of the left, top, right and
// bottom edges.
void handlePoints(const CRect& c, CPoint out[8]) {
    // Midpoints are summed in 64 bits; the order of out matches the Part values TopLeft to
    // BottomEdge.
    const int midX = static_cast<int>((static_cast<long long>(c.left) + c.right) / 2);
    const int midY = static_cast<int>((static_cast<long long>(c.top) + c.bottom) / 2);
    out[0] = {c.left, c.top};
    out[1] = {c.right, c.top};
    out[2] = {c.left, c.bottom};
    out[3] = {c.right, c.bottom};
    out[4] = {c.left, midY};
    out[5] = {midX, c.top};
    out[6] = {c.right, midY};
    out[7] = {midX, c.bottom};
}

// Half 4 at (10, 10) gives (6, 6, 14, 14).
CRect square(const CPoint& p, int half) {
    return CRect{p.x - half, p.y - half, p.x + half, p.y + half};
}

} // namespace

CTrimmingDragItem::CTrimmingDragItem() = default;
CTrimmingDragItem::~CTrimmingDragItem() = default;

// Any of the three may be null; each use below checks its pointer before calling through it.
void CTrimmingDragItem::InitItem(CProjectManage* project, CTrimmingDoc* doc,
                                 TrimmingDragOwner* owner) {
    m_pProject = project;
    m_pTrimmingDoc = doc;
    m_pOwnerView = owner;
}

bool CTrimmingDragItem::afterShown() const {
    return m_pProject && m_pProject->GetDispImage() == kAfterImage;
}

CRect CTrimmingDragItem::documentCrop() const {
    _TrimmingDocData d;
    if (m_pTrimmingDoc) {
        m_pTrimmingDoc->GetTrimmingDocData(d);
    }
    return CRect{d.TrmPosX, d.TrmPosY, toInt32(static_cast<long long>(d.TrmPosX) + d.TrmWidth),
                 toInt32(static_cast<long long>(d.TrmPosY) + d.TrmHeight)};
}

// A free ratio at full image size means no crop: a press anywhere starts a new crop and Render
// draws no frame.
bool CTrimmingDragItem::IsNoTrimming(const _TrimmingDocData& d) const {
    return d.TrmRatioType == kFreeRatioType && d.TrmWidth == d.OrgWidth && d.TrmHeight == d.OrgHeight;
}

long CTrimmingDragItem::GetDragPart(const CPoint& p, long tolerance) const {
    if (!m_pTrimmingDoc) {
        return None;
    }
    _TrimmingDocData d;
    m_pTrimmingDoc->GetTrimmingDocData(d);
    if (IsNoTrimming(d)) {
        return NewCrop;
    }
    // Each handle hits in the half-open square [a - reach, a + reach); tolerance 2 gives reach 8,
    // so a handle at x 100 takes x 92 to 107.
    const long long reach = kHitPerTolerance * tolerance;
    const long long x = d.TrmPosX, y = d.TrmPosY, w = d.TrmWidth, h = d.TrmHeight;
    const auto in = [&](long long a, long long b) {
        return a - reach <= p.x && p.x < a + reach && b - reach <= p.y && p.y < b + reach;
    };
    const long long points[8][2] = {{x, y},         {x + w, y},         {x, y + h},
                                    {x + w, y + h}, {x, y + h / 2},     {x + w / 2, y},
                                    {x + w, y + h / 2}, {x + w / 2, y + h}};
    // The first hit in part order wins, so where a small crop's handles overlap, a corner beats an
    // edge.
    for (long part = TopLeft; part <= BottomEdge; ++part) {
        if (in(points[part][0], points[part][1])) {
            return part;
        }
    }
    // Inside the crop but off every handle moves it; outside is no hit.
    if (x <= p.x && p.x < x + w && y <= p.y && p.y < y + h) {
        return Move;
    }
    return None;
}

long CTrimmingDragItem::GetDragCursor(long part) const {
    // Parts TopLeft through NewCrop index the ten-entry table; None and any other value give 0.
    return part >= TopLeft && part <= NewCrop ? kPartCursor[part] : 0;
}

// Writes the result to out even when it fails, and answers whether it lies within the image and
// meets the minimum size.
bool CTrimmingDragItem::CalcDragRect(long part, const CRect& start, const CPoint& offset,
                                     CRect& out) const {
    _TrimmingDocData d;
    if (m_pTrimmingDoc) {
        m_pTrimmingDoc->GetTrimmingDocData(d);
    }
    const bool lock = CTrimmingDoc::IsLockRatio(d.TrmRatioType);
    // Sides for a locked ratio come from the pane; without a pane each returns its input.
    const auto W = [this](long long h) -> long long {
        return m_pOwnerView ? m_pOwnerView->CalcTrimmingWidth(static_cast<long>(h)) : h;
    };
    const auto H = [this](long long w) -> long long {
        return m_pOwnerView ? m_pOwnerView->CalcTrimmingHeight(static_cast<long>(w)) : w;
    };
    long long L = start.left, T = start.top, R = start.right, B = start.bottom;
    const long long dx = offset.x, dy = offset.y;
    // Keeps the middle fixed while the height follows the width: T 10 and B 110 needing height 120
    // give g 20, T 0 and B 120.
    const auto centreVertically = [&] {
        const long long g = H(R - L) - (B - T);
        T = (2 * T - g) / 2;
        B = (2 * B + g) / 2;
    };
    const auto centreHorizontally = [&] {
        const long long g = W(B - T) - (R - L);
        L = (2 * L - g) / 2;
        R = (2 * R + g) / 2;
    };
    switch (part) {
    case TopLeft:
        T += dy;
        // With a lock only dy counts: the opposite side stays and the width follows the new
        // height. Start (0, 0, 200, 100), dy 10 and W(90) = 180 give L 20.
        if (lock) L = R - W(B - T); else L += dx;
        break;
    case TopRight:
        T += dy;
        if (lock) R = L + W(B - T); else R += dx;
        break;
    case BottomLeft:
        B += dy;
        if (lock) L = R - W(B - T); else L += dx;
        break;
    case BottomRight:
        B += dy;
        if (lock) R = L + W(B - T); else R += dx;
        break;
    case LeftEdge:
        L += dx;
        if (lock) centreVertically();
        break;
    case TopEdge:
        T += dy;
        if (lock) centreHorizontally();
        break;
    case RightEdge:
        R += dx;
        if (lock) centreVertically();
        break;
    case BottomEdge:
        B += dy;
        if (lock) centreHorizontally();
        break;
    case Move: {
        // A move stops flush with the image and never changes the size.
        const long long w = R - L, h = B - T;
        // Only the side that would leave the image is clamped: L 50, width 100, an image 400 wide
        // and dx 300 give L 300 and R 400.
        if (L + dx < 0) {
            L = 0;
        } else if (R + dx > d.OrgWidth) {
            L = d.OrgWidth - w;
        } else {
            L += dx;
        }
        R = L + w;
        if (T + dy < 0) {
            T = 0;
        } else if (B + dy > d.OrgHeight) {
            T = d.OrgHeight - h;
        } else {
            T += dy;
        }
        B = T + h;
        break;
    }
    case NewCrop:
        // R and B follow the pointer from the press point; a drag up or left leaves R below L or B
        // below T and fails the size test.
        R = L + dx;
        B = T + dy;
        break;
    default:
        break;
    }
    out = CRect{toInt32(L), toInt32(T), toInt32(R), toInt32(B)};
    long long minW = m_pTrimmingDoc ? m_pTrimmingDoc->GetMinTrmWidth() : 0;
    long long minH = m_pTrimmingDoc ? m_pTrimmingDoc->GetMinTrmHeight() : 0;
    // Raises each minimum so that it also admits the other minimum side at the locked ratio.
    if (lock) {
        minW = std::max(minW, W(minH));
        minH = std::max(minH, H(m_pTrimmingDoc ? m_pTrimmingDoc->GetMinTrmWidth() : 0));
    }
    return L >= 0 && T >= 0 && R <= d.OrgWidth && B <= d.OrgHeight && L + minW <= R &&
           T + minH <= B;
}

bool CTrimmingDragItem::IsDrag(const CPoint& point, long tolerance) {
    if (!afterShown()) {
        return false;
    }
    // Start state is cleared on every call, hit or miss.
    m_nDragPart = GetDragPart(point, tolerance);
    m_ptStart = {-1, -1};
    m_rctStart = CRect{};
    m_rctLast = CRect{};
    if (m_nDragPart == None) {
        return false;
    }
    m_ptStart = m_ptLast = point;
    // A new crop grows from the press point; any other part starts from the document's crop.
    m_rctStart = m_nDragPart == NewCrop ? CRect{point.x, point.y, point.x, point.y}
                                        : documentCrop();
    return true;
}

void CTrimmingDragItem::sendRect(const CRect& r, bool withSize) {
    if (!m_pOwnerView) {
        return;
    }
    // Width and height are subtracted in double so that a wide rectangle cannot overflow.
    const qv::RectD rect{static_cast<double>(r.left), static_cast<double>(r.top),
                         static_cast<double>(r.right) - r.left,
                         static_cast<double>(r.bottom) - r.top};
    m_pOwnerView->trimEditUpdate(rect);
    // Callers pass false for a move, which keeps the size.
    if (withSize) {
        m_pOwnerView->sizeEditUpdate(rect);
    }
}

namespace {
CPoint offsetOf(const CPoint& p, const CPoint& start) {
    return CPoint{toInt32(static_cast<long long>(p.x) - start.x),
                  toInt32(static_cast<long long>(p.y) - start.y)};
}
} // namespace

void CTrimmingDragItem::StartDrag(const CPoint& point, DragCanvas* context, const CRect& view,
                                  const CRect& image) {
    // Only a hit starts a drag: without one there is nothing to take an undo copy for.
    if (m_nDragPart == None) {
        return;
    }
    // The undo copy is taken before any of the pane's fields change.
    if (m_pOwnerView && m_pTrimmingDoc) {
        m_pOwnerView->SetUndoDoc(m_pTrimmingDoc);
    }
    m_fDragging = true;
    CRect r;
    // For a new crop the press offset is zero, so the empty rectangle fails whenever a minimum
    // size is positive, and the start rectangle is drawn instead.
    if (!CalcDragRect(m_nDragPart, m_rctStart, offsetOf(point, m_ptStart), r)) {
        r = m_rctStart;
    }
    DrawDragFrame(context, view, image, r);
    m_rctLast = r;
    m_ptLast = point;
}

void CTrimmingDragItem::DoDrag(const CPoint& point, DragCanvas* context, const CRect& view,
                               const CRect& image) {
    if (!m_fDragging) {
        return;
    }
    CRect r;
    // A position that fails the checks is ignored: nothing is sent and the last frame stays.
    if (!CalcDragRect(m_nDragPart, m_rctStart, offsetOf(point, m_ptStart), r)) {
        return;
    }
    sendRect(r, m_nDragPart != Move);
    // A last rectangle with no area, as a new crop starts with, is not drawn again.
    if (!m_rctLast.IsRectEmpty()) {
        DrawDragFrame(context, view, image, m_rctLast);
    }
    DrawDragFrame(context, view, image, r);
    m_rctLast = r;
    m_ptLast = point;
}

void CTrimmingDragItem::resetDrag() {
    m_fDragging = false;
    m_nDragPart = None;
    m_ptStart = {-1, -1};
    m_rctStart = CRect{};
    m_rctLast = CRect{};
}

void CTrimmingDragItem::StopDrag(const CPoint& point) {
    if (!m_fDragging) {
        resetDrag();
        return;
    }
    CRect r;
    // An invalid end position sends nothing, so the pane keeps the last rectangle DoDrag sent.
    if (CalcDragRect(m_nDragPart, m_rctStart, offsetOf(point, m_ptStart), r)) {
        sendRect(r, m_nDragPart != Move);
    }
    // Runs however the drag ended, so the pane always takes its fields.
    if (m_pOwnerView) {
        m_pOwnerView->UpdateViewData(true);
        m_pOwnerView->UpdateViewData(false);
        m_pOwnerView->AutoPreview();
    }
    resetDrag();
}

void CTrimmingDragItem::Render(DragCanvas* canvas, const CRect& view, const CRect& image,
                               double clientHeight) {
    // Stored before the early return, so it is kept even when nothing is drawn.
    m_fClientHeight = clientHeight;
    if (!afterShown() || !m_pTrimmingDoc || image.IsRectEmpty()) {
        return;
    }
    _TrimmingDocData d;
    m_pTrimmingDoc->GetTrimmingDocData(d);
    if (!IsNoTrimming(d)) {
        const CRect crop = documentCrop();
        CPoint tl, br;
        CoordinateConvert(image, view, CPoint{crop.left, crop.top}, tl);
        CoordinateConvert(image, view, CPoint{crop.right, crop.bottom}, br);
        DrawFrame(canvas, view, CRect{tl.x, tl.y, br.x, br.y});
    }
    // During a drag the drag frame is drawn again at the last pointer position, which also sends
    // the rectangle to the pane again.
    if (m_fDragging) {
        DoDrag(m_ptLast, canvas, view, image);
    }
}

void CTrimmingDragItem::DrawFrame(DragCanvas* canvas, const CRect& v, const CRect& c) const {
    if (!canvas) {
        return;
    }
    // Guides run across the whole view along each crop edge, not only along the crop.
    dashedLine(*canvas, v.left, c.top, v.right, c.top, kWhite);
    dashedLine(*canvas, v.left, c.bottom, v.right, c.bottom, kWhite);
    dashedLine(*canvas, c.left, v.top, c.left, v.bottom, kWhite);
    dashedLine(*canvas, c.right, v.top, c.right, v.bottom, kWhite);
    const int cx = static_cast<int>((static_cast<long long>(c.left) + c.right) / 2);
    const int cy = static_cast<int>((static_cast<long long>(c.top) + c.bottom) / 2);
    dashedLine(*canvas, cx, cy - kCrossReach, cx, cy + kCrossReach, kWhite);
    dashedLine(*canvas, cx - kCrossReach, cy, cx + kCrossReach, cy, kWhite);
    CPoint points[8];
    handlePoints(c, points);
    for (const CPoint& p : points) {
        canvas->fillRect(square(p, kHandleHalf - 1), kBlack);
        canvas->strokeRect(square(p, kHandleHalf), kWhite, 2.0);
    }
}

void CTrimmingDragItem::DrawDragFrame(DragCanvas* canvas, const CRect& v, const CRect& image,
                                      const CRect& r) const {
    // r is in image pixels and is converted as Render converts the crop; this frame is solid grey
    // with doubled handle outlines.
    if (!canvas || image.IsRectEmpty()) {
        return;
    }
    CPoint tl, br;
    CoordinateConvert(image, v, CPoint{r.left, r.top}, tl);
    CoordinateConvert(image, v, CPoint{r.right, r.bottom}, br);
    const CRect c{tl.x, tl.y, br.x, br.y};
    canvas->drawLine(v.left, c.top, v.right, c.top, kDragGrey, 1.0);
    canvas->drawLine(v.left, c.bottom, v.right, c.bottom, kDragGrey, 1.0);
    canvas->drawLine(c.left, v.top, c.left, v.bottom, kDragGrey, 1.0);
    canvas->drawLine(c.right, v.top, c.right, v.bottom, kDragGrey, 1.0);
    const int cx = static_cast<int>((static_cast<long long>(c.left) + c.right) / 2);
    const int cy = static_cast<int>((static_cast<long long>(c.top) + c.bottom) / 2);
    canvas->drawLine(cx, cy - kCrossReach, cx, cy + kCrossReach, kDragGrey, 1.0);
    canvas->drawLine(cx - kCrossReach, cy, cx + kCrossReach, cy, kDragGrey, 1.0);
    CPoint points[8];
    handlePoints(c, points);
    for (const CPoint& p : points) {
        canvas->strokeRect(square(p, kHandleHalf), kDragGrey, 1.0);
        canvas->strokeRect(square(p, kHandleHalf - 1), kDragGrey, 1.0);
    }
}
