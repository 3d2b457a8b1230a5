/*
 * Maps chromaticities within a fixed window of the xy diagram to view points and back, and turns
 * clicks and keys into changes of the current point. Mapping A is floating point and serves
 * clicks, keys and the text points. Mapping B rounds to whole points and shifts x past a one-point
 * border, and serves the marks and the grid. The mark rectangles are built once with mapping B and
 * then hit-tested against clicks that were given in view points.
 */
#include "display/wizard/CIExyChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// 0.4362 - 0.2939 = 0.1423 in x and 0.4061 - 0.3093 = 0.0968 in y.
constexpr double kSpanX = kCIExyMaxValue.x - kCIExyMinValue.x;
constexpr double kSpanY = kCIExyMaxValue.y - kCIExyMinValue.y;

// Half the side of a mark's 7 x 7 rectangle, and how far outside it a click still hits it.
constexpr double kMarkHalfSide = 3.0;
// 2 × 3 + 1: the mark's centre point plus three points on either side.
constexpr double kMarkSide = 7.0;
constexpr double kMarkHitMargin = 3.0;

bool finite(const _CIExy& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Truncation toward zero of a value known to be finite, refused outside the 32-bit range.
bool truncToInt32(double v, int32_t& out) {
    // Only values strictly between min - 1 and max + 1 are taken, because truncation toward zero
    // then always lands inside the range: -2147483648.9 gives -2147483648.
    if (!std::isfinite(v) || v <= double(std::numeric_limits<int32_t>::min()) - 1.0 ||
        v >= double(std::numeric_limits<int32_t>::max()) + 1.0) {
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

// A half-open test on the grown rectangle: the left and bottom edges count as inside, the right
// and top edges do not.
bool pointInGrown(const qv::RectD& r, const CPointD& p, double margin) {
    return p.x >= r.x - margin && p.x < r.x + r.width + margin && p.y >= r.y - margin &&
           p.y < r.y + r.height + margin;
}

template <size_t N>
void makeMarks(const std::array<int, N>& temperatures, const qv::RectD& rect,
               std::vector<qv::RectD>& out) {
    // The marks are built in a local vector, so when any mark fails to map, out keeps its old
    // contents. It is never left half filled.
    std::vector<qv::RectD> marks;
    for (int t : temperatures) {
        _CIExy xy{};
        qv::CIExyChart::GetDaylightCIExy(t, &xy);
        CPoint p;
        if (!ValueToPoint(xy, rect, p)) {
            return;
        }
        // A 7 × 7 rectangle whose lower left corner is 3 points below and to the left of the
        // mapped point.
        marks.push_back({p.x - kMarkHalfSide, p.y - kMarkHalfSide, kMarkSide, kMarkSide});
    }
    out = std::move(marks);
}

template <size_t N>
int markAt(const std::vector<qv::RectD>& marks, const std::array<int, N>& temperatures,
           const CPointD* point) {
    if (point == nullptr) {
        return -1;
    }
    // Marks beyond the table's length are never looked at.
    for (size_t i = 0; i < marks.size() && i < N; ++i) {
        if (pointInGrown(marks[i], *point, kMarkHitMargin)) {
            return temperatures[i];
        }
    }
    return -1;
}

} // namespace

bool ValueToPoint(const _CIExy& value, const qv::RectD& rect, CPoint& point, qv::RectD* inner) {
    if (!qv::CIExyChart::IsUsableSize(rect) || !finite(value)) {
        return false;
    }
    const double w = rect.width;
    const double h = rect.height;
    CPoint p;
    // For w = 143 and x = 0.3650: 0.0711 / (0.1423 / 142) ≈ 70.95, plus 0.5 gives 71.45, truncated
    // to 71, then shifted to 72. The 0.5 rounds only values at or above the window's left edge;
    // below it, truncation goes toward zero. The test against the largest int32 keeps the + 1
    // below from overflowing.
    if (!truncToInt32((value.x - kCIExyMinValue.x) / (kSpanX / (w - 1.0)) + 0.5, p.x) ||
        !truncToInt32((value.y - kCIExyMinValue.y) / (kSpanY / (h - 1.0)) + 0.5, p.y) ||
        p.x == std::numeric_limits<int32_t>::max()) {
        return false;
    }
    // Only x moves past the border; y is kept as it was computed.
    p.x += 1;
    point = p;
    if (inner != nullptr) {
        *inner = {1.0, 1.0, w - 1.0, h - 1.0};
    }
    return true;
}

namespace qv {

bool CIExyChart::IsUsableSize(const RectD& bounds) {
    return std::isfinite(bounds.width) && std::isfinite(bounds.height) &&
           bounds.width >= kMinChartSide && bounds.height >= kMinChartSide;
}

bool CIExyChart::GetDaylightCIExy(int temperature, _CIExy* xy) {
    if (xy != nullptr) {
        CCIEXYZ::GetBlackbodyCIExy(temperature, *xy);
    }
    return true;
}

bool CIExyChart::ValueToPoint(const _CIExy& value, CPointD& point, const RectD& rect) {
    if (!IsUsableSize(rect) || !finite(value)) {
        return false;
    }
    // Neither subtracts 1 nor rounds, so the window's right edge maps to exactly w. For w = 142.3,
    // x = 0.3650 maps to 71.1.
    const double px = (value.x - kCIExyMinValue.x) / (kSpanX / rect.width);
    const double py = (value.y - kCIExyMinValue.y) / (kSpanY / rect.height);
    if (!std::isfinite(px) || !std::isfinite(py)) {
        return false;
    }
    point = CPointD(px, py);
    return true;
}

bool CIExyChart::PointToValue(const CPointD& point, _CIExy& value, const RectD& rect) {
    if (!IsUsableSize(rect) || !std::isfinite(point.x) || !std::isfinite(point.y)) {
        return false;
    }
    // The inverse of mapping A. Like it, this ignores the rectangle's origin.
    const _CIExy v{kCIExyMinValue.x + point.x * kSpanX / rect.width,
                   kCIExyMinValue.y + point.y * kSpanY / rect.height};
    if (!finite(v)) {
        return false;
    }
    value = v;
    return true;
}

std::vector<ChartGridLine> CIExyChart::GridLines(const RectD& rect) {
    std::vector<ChartGridLine> lines;
    if (!IsUsableSize(rect)) {
        return lines;
    }
    // Lines fall on whole multiples of the step (in hundredths), starting one step inside the
    // window so that no label sits on the chart's own edge.
    const int step = static_cast<int>(kAxisStep * 100.0 + 0.5);
    auto label = [](int k) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.2f", k / 100.0);
        return std::string(buf);
    };
    // Traced: (0.2939 + 0.05) × 100 = 34.39, which becomes 34 and then 30, while 43.62 becomes 40.
    // The x lines fall at 0.30, 0.35 and 0.40; y works out to 0.35 and 0.40.
    const int x0 = static_cast<int>((kCIExyMinValue.x + kAxisStep) * 100.0) / step * step;
    const int x1 = static_cast<int>(kCIExyMaxValue.x * 100.0) / step * step;
    for (int k = x0; k <= x1; k += step) {
        CPoint p;
        // The middle y only keeps the value valid; only p.x is used.
        if (::ValueToPoint({k / 100.0, (kCIExyMinValue.y + kCIExyMaxValue.y) / 2.0}, rect, p)) {
            lines.push_back({true, p.x, label(k)});
        }
    }
    const int y0 = static_cast<int>((kCIExyMinValue.y + kAxisStep) * 100.0) / step * step;
    const int y1 = static_cast<int>(kCIExyMaxValue.y * 100.0) / step * step;
    for (int k = y0; k <= y1; k += step) {
        CPoint p;
        if (::ValueToPoint({(kCIExyMinValue.x + kCIExyMaxValue.x) / 2.0, k / 100.0}, rect, p)) {
            lines.push_back({false, p.y, label(k)});
        }
    }
    return lines;
}

void CIExyChart::SetOrgValue(const _CIExy* value) {
    if (value != nullptr && finite(*value)) {
        m_xyOrgValue = *value;
    }
}

void CIExyChart::SetCurValue(const _CIExy* value) {
    if (value != nullptr && finite(*value)) {
        m_xyCurValue = *value;
    }
}

void CIExyChart::MakeBlackbodyArea(const RectD& rect) {
    makeMarks(kKelvinTextTbl, rect, m_vBlackbodyArea);
}

void CIExyChart::MakeDaylightArea(const RectD& rect) {
    // Unlike the Kelvin marks, the D marks are never rebuilt once made.
    if (m_vDaylightArea.empty()) {
        makeMarks(kDaylightTextTbl, rect, m_vDaylightArea);
    }
}

void CIExyChart::MakeAreasOnce(const RectD& rect) {
    if (m_vBlackbodyArea.empty()) {
        MakeBlackbodyArea(rect);
    }
    MakeDaylightArea(rect);
}

int CIExyChart::PtInBlackbodyArea(const CPointD* point) const {
    return markAt(m_vBlackbodyArea, kKelvinTextTbl, point);
}

int CIExyChart::PtInDaylightArea(const CPointD* point) const {
    return markAt(m_vDaylightArea, kDaylightTextTbl, point);
}

bool CIExyChart::checkMinMaxValue(_CIExy* maxValue, _CIExy* minValue, const RectD& bounds) const {
    _CIExy hi{};
    _CIExy lo{};
    // With the bounds' origin at (0, 0), these give back kCIExyMaxValue and kCIExyMinValue.
    if (!PointToValue(CPointD(bounds.x + bounds.width, bounds.y + bounds.height), hi, bounds) ||
        !PointToValue(CPointD(bounds.x, bounds.y), lo, bounds)) {
        return false;
    }
    if (maxValue != nullptr) {
        *maxValue = hi;
    }
    if (minValue != nullptr) {
        *minValue = lo;
    }
    return true;
}

bool CIExyChart::GetTextRect(int temperature, CRect* /*textRect*/, const RectD& rect,
                             CPointD* point) const {
    _CIExy xy{};
    GetDaylightCIExy(temperature, &xy);
    CPointD p;
    if (!ValueToPoint(xy, p, rect)) {
        return false;
    }
    if (point != nullptr) {
        *point = p;
    }
    return true;
}

bool CIExyChart::mouseDown(const CPointD& point, const RectD& bounds, CIExyPick& pick) {
    if (m_bMeasureWndActive || !IsUsableSize(bounds)) {
        return false;
    }
    // The Kelvin marks are tried first, so where a Kelvin mark's grown rectangle overlaps a D
    // mark's, the Kelvin temperature wins.
    int t = PtInBlackbodyArea(&point);
    if (t == -1) {
        t = PtInDaylightArea(&point);
    }
    if (t != -1) {
        _CIExy xy{};
        GetDaylightCIExy(t, &xy);
        m_xyCurValue = xy;
        pick = {xy, t, true};
    } else {
        _CIExy xy{};
        if (!PointToValue(point, xy, bounds)) {
            return false;
        }
        m_xyCurValue = xy;
        pick = {xy, 0, false};
    }
    // Any click that fills pick gives the chart the focus.
    bActive = true;
    return true;
}

ChartKeyResult CIExyChart::keyDown(ChartKey key, const RectD& bounds) {
    if (!IsUsableSize(bounds)) {
        return {};
    }
    CPointD p;
    // The arrow keys map the point to the view with mapping A, move it one point and map it back.
    // At width 142.3 one step changes x by 0.001.
    if (!ValueToPoint(m_xyCurValue, p, bounds)) {
        return {};
    }
    ChartKeyResult result{true, false};
    switch (key) {
    case ChartKey::Left:
        p.x = std::max(p.x - 1.0, bounds.x);
        break;
    case ChartKey::Right:
        p.x = std::min(p.x + 1.0, bounds.x + bounds.width);
        break;
    case ChartKey::Down:
        p.y = std::max(p.y - 1.0, bounds.y);
        break;
    case ChartKey::Up:
        p.y = std::min(p.y + 1.0, bounds.y + bounds.height);
        break;
    case ChartKey::Return:
    case ChartKey::KeypadEnter:
        result.report = true;
        break;
    default:
        // Any other key reports neither a redraw nor a pick.
        return {};
    }
    _CIExy xy{};
    // If the point cannot be mapped back, the current value stays as it was, while the result
    // still asks for a redraw.
    if (PointToValue(p, xy, bounds)) {
        m_xyCurValue = xy;
    }
    return result;
}

} // namespace qv
