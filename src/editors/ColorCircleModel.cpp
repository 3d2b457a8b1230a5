/*
 * Maps colours and marks between CIE a*b* (or chroma and hue) and view pixels, and edits the after
 * marks with the pointer. The reference, before, white, clicked and histogram points are turned
 * into pixels once, when their setter runs, and setSize does not recompute them. Only the after
 * marks, kept in m_vPt as (chroma fraction, hue radians), are turned into pixels on every
 * markPositions call. A press goes through GetNearMark, which stores the nearest mark in
 * m_dragIndex, and SetMark then moves that mark or all marks together.
 */
#include "editors/ColorCircleModel.h"

#include "foundation/CUtils.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Share of the half square that chroma 100 reaches, so the circle keeps a small margin inside its
// square.
constexpr double kRimShare = 0.97;
constexpr double kMaxChroma = 100.0;
// The hue outline runs from chroma 50 (an empty bin) to chroma 100 (the largest bin).
constexpr double kOutlineBase = 50.0;
// Smallest sine allowed between a moved mark and each neighbour, so a mark dropped exactly on a
// neighbour's hue stays where it was.
constexpr double kNeighbourMargin = 1e-9;

double toRadians(double degrees) { return degrees / 180.0 * ColorCircleModel::kPi; }
double toDegrees(double radians) { return 180.0 * radians / ColorCircleModel::kPi; }

} // namespace

void ColorCircleModel::setSize(int width, int height) {
    // The 32767 limit keeps pixel values inside int16_t, the type axisToAb casts its offsets to.
    m_W = std::clamp(width, 0, 32767);
    m_H = std::clamp(height, 0, 32767);
}

int ColorCircleModel::squareSide() const { return std::min(m_W, m_H); }

// In a 200 by 200 view, d is 200, h is 100 and k is 0.97 pixels per chroma unit, so (a 100, b 0)
// lands at (197, 100) and (0, 100) at (100, 197). The centre sits h in from the left and h down
// from the top of the y-up view, so in a taller view the circle hugs the top.
CPoint ColorCircleModel::abToAxis(double a, double b) const {
    const int d = squareSide();
    const int h = d / 2;
    const double k = kRimShare * d * 0.5 / kMaxChroma;
    const int x = clampToInt<int16_t>(a * k) + h;
    const int y = m_H - (h - clampToInt<int16_t>(b * k));
    return CPoint{x, y};
}

bool ColorCircleModel::axisToAb(CPoint pt, double& a, double& b) const {
    const int d = squareSide();
    if (d <= 0) {
        a = 0.0;
        b = 0.0;
        return false;
    }
    const int h = d / 2;
    // This reverses abToAxis. In the 200 by 200 view, (197, 100) gives a 100 and b 0, which lies
    // on the rim and answers false because the test below is strict.
    a = static_cast<double>(static_cast<int16_t>(pt.x - h)) / d * 2.0 * kMaxChroma / kRimShare;
    b = static_cast<double>(static_cast<int16_t>(h - (m_H - pt.y))) / d * 2.0 * kMaxChroma /
        kRimShare;
    return a * a + b * b < kMaxChroma * kMaxChroma;
}

// atan2 gives negative angles below the a* axis, and these are moved up by a full turn, so t lands
// in [0, 2pi).
void ColorCircleModel::XY_To_RT(double x, double y, double& r, double& t) {
    r = std::sqrt(x * x + y * y);
    t = std::atan2(y, x);
    if (t < 0) {
        t += kTwoPi;
    }
}

void ColorCircleModel::RT_To_XY(double& x, double& y, double r, double t) {
    x = r * std::cos(t);
    y = r * std::sin(t);
}

CPoint ColorCircleModel::lchToAxis(double chroma, double hueDegrees) const {
    double a = 0.0;
    double b = 0.0;
    RT_To_XY(a, b, chroma, toRadians(hueDegrees));
    return abToAxis(a, b);
}

// A mark (0.5, pi/2) lands on +b* at chroma 50. The pixels are rebuilt on each call, so they
// follow both a resize and a SetPoint.
std::vector<CPoint> ColorCircleModel::markPositions() const {
    std::vector<CPoint> out;
    out.reserve(m_vPt.size());
    for (const CPointD& p : m_vPt) {
        double a = 0.0;
        double b = 0.0;
        RT_To_XY(a, b, kMaxChroma * p.x, GetStart() + p.y);
        out.push_back(abToAxis(a, b));
    }
    return out;
}

// ref, before and after must each hold count entries, with chroma at index 1 and hue in degrees at
// index 2; a negative count is taken as 0. Reference and before colours become cached pixels, the
// after colours become the editable marks, and the answer is SetPoint's.
bool ColorCircleModel::SetData(const CCIELCh* ref, const CCIELCh* before, const CCIELCh* after,
                               int count) {
    const size_t n = static_cast<size_t>(std::max(count, 0));
    // The three cached lists are only resized together, here, so checking one of them decides for
    // all three.
    if (m_vPtBefore.size() != n) {
        m_vPtChartRef.resize(n, CPoint{});
        m_vPtBefore.resize(n, CPoint{});
        m_vMarkHue.resize(n, 0.0);
    }
    std::vector<CPointD> marks;
    marks.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        m_vPtChartRef[i] = lchToAxis(ref[i][1], ref[i][2]);
        m_vPtBefore[i] = lchToAxis(before[i][1], before[i][2]);
        m_vMarkHue[i] = before[i][2];
        // Chroma 40 at hue 90 becomes (0.4, about 1.571).
        marks.emplace_back(after[i][1] / kMaxChroma, toRadians(after[i][2]));
    }
    return SetPoint(marks);
}

// Only index 1 (chroma) and index 2 (hue in degrees) are written; index 0 keeps the caller's
// value.
void ColorCircleModel::GetData(CCIELCh* out, int count) const {
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), m_vPt.size());
    for (size_t i = 0; i < n; ++i) {
        out[i][1] = kMaxChroma * m_vPt[i].x;
        out[i][2] = toDegrees(m_vPt[i].y);
    }
}

// Answers true only when the list keeps its size and some coordinate differs. A list of another
// size is stored but answers false.
bool ColorCircleModel::SetPoint(const std::vector<CPointD>& points) {
    if (points.size() != m_vPt.size()) {
        m_vPt = points;
        return false;
    }
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].x != m_vPt[i].x || points[i].y != m_vPt[i].y) {
            m_vPt = points;
            return true;
        }
    }
    return false;
}

bool ColorCircleModel::SetCurrentIndex(int index) {
    if (index == m_CurrentIndex) {
        return false;
    }
    m_CurrentIndex = index;
    return true;
}

bool ColorCircleModel::SetWhiteLCh(const CCIELCh& white) {
    // A white with lightness 0 or less goes to the default point instead of being mapped.
    const CPoint pt = white[0] > 0 ? lchToAxis(white[1], white[2]) : CPoint{};
    if (pt == m_ptWhite) {
        return false;
    }
    m_ptWhite = pt;
    return true;
}

bool ColorCircleModel::SetClickedLab(const CCIELab& lab) {
    CPoint pt{};
    if (lab[0] > 0) {
        const CCIELCh lch = lab.GetCIELCh();
        // A clicked colour at or beyond chroma 100 would fall outside the circle, so it stays at
        // the default point.
        if (lch[1] < kMaxChroma) {
            pt = lchToAxis(lch[1], lch[2]);
        }
    }
    if (pt == m_ptClicked) {
        return false;
    }
    m_ptClicked = pt;
    return true;
}

// Bin i is drawn at hue i degrees. With a largest count of 40, a bin of 10 gets radius 10 / 40 *
// 50 + 50 = 62.5 and an empty bin gets 50. An empty list or all-zero counts leave the outline
// cleared.
void ColorCircleModel::SetHistgram(const std::vector<uint32_t>& counts) {
    const uint32_t max = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    m_vPtHistogram.clear();
    if (max == 0) {
        return;
    }
    m_vPtHistogram.reserve(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) {
        const double radius =
            static_cast<double>(counts[i]) / max * kMaxChroma * 0.5 + kOutlineBase;
        m_vPtHistogram.push_back(lchToAxis(radius, static_cast<double>(i)));
    }
}

double ColorCircleModel::markHue(size_t i) const {
    return i < m_vMarkHue.size() ? m_vMarkHue[i] : 0.0;
}

// Distances are squared pixels against the marks' current pixels, and ties go to the lower index
// because the test is strict. Outside the circle, index and best are not written.
bool ColorCircleModel::nearestMark(CPoint pt, int& index, double& best) const {
    double a = 0.0;
    double b = 0.0;
    if (!axisToAb(pt, a, b)) {
        return false;
    }
    index = -1;
    best = 2147483647.0;
    const std::vector<CPoint> at = markPositions();
    for (size_t i = 0; i < at.size(); ++i) {
        const double dx = at[i].x - pt.x;
        const double dy = at[i].y - pt.y;
        const double d = dx * dx + dy * dy;
        if (d < best) {
            index = static_cast<int>(i);
            best = d;
        }
    }
    return true;
}

bool ColorCircleModel::GetNearMark(CPoint pt, int* index) {
    int found = -1;
    double best = 0.0;
    if (!nearestMark(pt, found, best)) {
        return false;
    }
    // The nearest mark is kept even when it is out of reach, and SetMark later moves that mark.
    m_dragIndex = found;
    if (index) {
        *index = found;
    }
    // kGrabDistance2 is 100, so a press within 10 pixels of a mark grabs it.
    return found >= 0 && best <= kGrabDistance2;
}

bool ColorCircleModel::SetMark(CPoint pt, bool keepHue, bool keepChroma, bool all) {
    double a = 0.0;
    double b = 0.0;
    if (!axisToAb(pt, a, b)) {
        return false;
    }
    const int k = m_dragIndex;
    if (k < 0 || static_cast<size_t>(k) >= m_vPt.size()) {
        return false;
    }
    double r = 0.0;
    double tp = 0.0;
    XY_To_RT(a, b, r, tp);
    const double s = GetStart();
    // Chroma 100 becomes 1, and rho is then held between kMinRadius and 1.
    double rho = r / kMaxChroma;
    if (rho >= 1.0) {
        rho = 1.0;
    }
    if (rho <= kMinRadius) {
        rho = kMinRadius;
    }
    double theta = CUtils::CLipRadian(tp - s);
    CPointD& mark = m_vPt[static_cast<size_t>(k)];
    // If only one of the two keys is held, the mark keeps that coordinate. If both or neither are
    // held, the pointer sets both.
    if (keepChroma && !keepHue) {
        rho = mark.x;
    } else if (keepHue && !keepChroma) {
        theta = mark.y;
    }
    // Every mark turns by the grabbed mark's hue change and scales by its chroma ratio. For a mark
    // grabbed at 0.5 and dragged to 0.6, q is 1.2, so a mark at 0.9 would reach 1.08 and is held
    // at 1.
    if (all) {
        const double delta = theta - mark.y;
        // A grabbed mark at chroma 0 gives no scale to apply: the marks only turn.
        const double q = mark.x > 0.0 ? rho / mark.x : 1.0;
        for (CPointD& p : m_vPt) {
            double x = q * p.x;
            if (!(x < 1.0)) {
                x = 1.0;
            }
            if (!(x > kMinRadius)) {
                x = kMinRadius;
            }
            p.x = x;
            p.y = CUtils::CLipRadian(p.y + delta);
        }
        return true;
    }
    const size_t n = m_vPt.size();
    // The marks form a ring: the first mark's previous neighbour is the last mark, and the last
    // mark's next neighbour is the first.
    const CPointD& prev = m_vPt[k == 0 ? n - 1 : static_cast<size_t>(k) - 1];
    const CPointD& next = m_vPt[static_cast<size_t>(k) + 1 == n ? 0 : static_cast<size_t>(k) + 1];
    // Both sines are positive when the pointer is counter-clockwise of the previous mark and
    // clockwise of the next, each within half a turn. With a single mark, both neighbours are the
    // mark itself and the two sines are negatives of each other, so a lone mark moves only when
    // all is set.
    if (std::sin(tp - (s + prev.y)) > kNeighbourMargin &&
        std::sin((s + next.y) - tp) > kNeighbourMargin) {
        mark = CPointD(rho, theta);
        return true;
    }
    return false;
}

bool ColorCircleModel::moveGrabbed(CPoint pt, Keys keys) {
    // Option keeps the hue, shift keeps the chroma, and command or all-drag mode moves every mark.
    return SetMark(pt, keys.option, keys.shift, keys.command || m_fAllDrag);
}

// A press within reach starts a drag, makes the grabbed mark current and moves it to the press
// point at once. A press elsewhere answers no message.
std::optional<bool> ColorCircleModel::mouseDown(CPoint pt, Keys keys) {
    int index = -1;
    if (!GetNearMark(pt, &index)) {
        return std::nullopt;
    }
    m_fDrag = true;
    m_cursor = Cursor::Closed;
    m_CurrentIndex = index;
    moveGrabbed(pt, keys);
    return false;
}

std::optional<bool> ColorCircleModel::mouseDragged(CPoint pt, Keys keys) {
    if (!m_fDrag) {
        // Without a drag, this only refreshes the grabbed index, the same as hovering.
        GetNearMark(pt, nullptr);
        return std::nullopt;
    }
    moveGrabbed(pt, keys);
    return false;
}

// The release makes the final move and answers true, the message that ends the change.
std::optional<bool> ColorCircleModel::mouseUp(CPoint pt, Keys keys) {
    if (!m_fDrag) {
        return std::nullopt;
    }
    m_fDrag = false;
    m_cursor = Cursor::Normal;
    moveGrabbed(pt, keys);
    return true;
}

ColorCircleModel::Cursor ColorCircleModel::mouseMoved(CPoint pt) {
    if (m_fDrag) {
        return m_cursor;
    }
    // The open hand shows whenever a mark is within reach; during a drag the closed hand stays.
    m_cursor = GetNearMark(pt, nullptr) ? Cursor::Open : Cursor::Normal;
    return m_cursor;
}

} // namespace qv
