/*
 * Gives y for x over a point table, either linearly or by a natural cubic spline. MakeSplineTable
 * copies m_Table into m_vTable and solves the second derivatives into m_vSpline. DoSpline and
 * DoSplineMany read only those vectors, so points added later reach the spline only after
 * MakeSplineTable runs again. DoLinear and DoLinearWithouLimits read m_Table directly, so they see
 * new points at once. m_MinX and m_MaxX hold the ends of the spline table.
 */
#include "foundation/CInterpolation.h"

#include "foundation/CLinearFunction.h"

#include <cmath>
#include <cstddef>
#include <iterator>

namespace {

// The value at x of the line through two table points, built the way every line is, so that
// results match the line class bit for bit; a vertical line gives 0.
double lineValue(const CInterpolation::MyTable& p1, const CInterpolation::MyTable& p2, double x) {
    const CLinearFunction line(CPointD(p1.x, p1.y), CPointD(p2.x, p2.y));
    if (line.m_fVert) {
        return 0.0;
    }
    return line.m_a * x + line.m_b;
}

} // namespace

void CInterpolation::AddTableData(double x, double y) {
    // A NaN x cannot be ordered among the points, so it is dropped.
    if (std::isnan(x)) {
        return;
    }
    m_Table.insert(MyTable(x, y));
}

void CInterpolation::ClearTableData() {
    m_MinX = 0.0;
    m_MaxX = 0.0;
    m_Table.clear();
    m_vSpline.clear();
    m_vTable.clear();
}

void CInterpolation::MakeSplineTable() {
    m_vTable.assign(m_Table.begin(), m_Table.end());
    const std::size_t n = m_vTable.size();
    m_vSpline.assign(n, 0.0);
    if (n == 0) {
        m_MinX = 0.0;
        m_MaxX = 0.0;
        return;
    }
    m_MinX = m_vTable.front().x;
    m_MaxX = m_vTable.back().x;
    // Tridiagonal solve for the second derivatives, natural (zero) at both ends.
    std::vector<double>& y2 = m_vSpline;
    std::vector<double> u(n, 0.0);
    const std::vector<MyTable>& p = m_vTable;
    // This is the forward sweep of a tridiagonal solve. y2[0] and u[0] stay 0, which gives the
    // natural start. With one or two points the loop does not run and every second derivative is
    // 0, so two points give a straight line.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double sig = (p[i].x - p[i - 1].x) / (p[i + 1].x - p[i - 1].x);
        const double q = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / q;
        u[i] = (p[i + 1].y - p[i].y) / (p[i + 1].x - p[i].x) -
               (p[i].y - p[i - 1].y) / (p[i].x - p[i - 1].x);
        u[i] = (6.0 * u[i] / (p[i + 1].x - p[i - 1].x) - sig * u[i - 1]) / q;
    }
    y2[n - 1] = 0.0;
    // Back substitution runs k from n - 2 down to 0; testing k-- > 0 keeps the unsigned index from
    // wrapping.
    for (std::size_t k = n - 1; k-- > 0;) {
        y2[k] = y2[k] * y2[k + 1] + u[k];
    }
}

double CInterpolation::segmentValue(std::size_t lo, double x) const {
    const MyTable& p0 = m_vTable[lo];
    const MyTable& p1 = m_vTable[lo + 1];
    const double h = p1.x - p0.x;
    // a and b weight the ends: at x = p0.x, a = 1 and b = 0, giving p0.y. For p0 = (0,0), p1 =
    // (2,4) and x = 0.5: h = 2, a = 0.75, b = 0.25, so the linear part is 1.0 before the curvature
    // term. Outside the segment the end cubic extrapolates.
    const double a = (p1.x - x) / h;
    const double b = (x - p0.x) / h;
    return a * p0.y + b * p1.y +
           ((a * a * a - a) * m_vSpline[lo] + (b * b * b - b) * m_vSpline[lo + 1]) * (h * h) / 6.0;
}

double CInterpolation::DoSpline(double x) const {
    const std::size_t n = m_vTable.size();
    if (n == 0) {
        return 0.0;
    }
    if (n == 1) {
        return m_vTable.front().y;
    }
    std::size_t lo = 0;
    std::size_t hi = n - 1;
    // Bisection leaves lo so that x[lo] <= x < x[hi] inside the table. Below the first x lo stays
    // 0, and above the last lo ends at n - 2, so both sides extrapolate.
    while (hi - lo > 1) {
        const std::size_t mid = (hi + lo) / 2;
        if (m_vTable[mid].x > x) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return segmentValue(lo, x);
}

void CInterpolation::DoSplineMany(const double* xs, std::size_t n, double* out) const {
    const std::size_t points = m_vTable.size();
    if (points < 2) {
        for (std::size_t k = 0; k < n; ++k) {
            out[k] = DoSpline(xs[k]);
        }
        return;
    }
    // The search in DoSpline ends on the last interval whose start is at or below x (the first
    // interval when none is); a NaN x ends on the last interval.
    const std::size_t lastLo = points - 2;
    std::size_t lo = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = xs[k];
        if (std::isnan(x)) {
            out[k] = segmentValue(lastLo, x);
            continue;
        }
        // The search walks from the previous lo, so ascending xs cost linear time overall;
        // unsorted xs still give the same results, only more slowly.
        while (lo < lastLo && m_vTable[lo + 1].x <= x) {
            ++lo;
        }
        while (lo > 0 && m_vTable[lo].x > x) {
            --lo;
        }
        out[k] = segmentValue(lo, x);
    }
}

double CInterpolation::DoLinear(double x) const {
    if (m_Table.empty()) {
        return 0.0;
    }
    auto it = m_Table.begin();
    // Below the first point the result is held at the first y.
    if (x <= it->x) {
        return it->y;
    }
    for (auto prev = it++; it != m_Table.end(); prev = it++) {
        // The strict lower bound sends an x equal to a point's x to the segment that ends there.
        if (prev->x < x && x <= it->x) {
            return lineValue(*prev, *it, x);
        }
    }
    // Above the last point, and for a NaN x (every test fails), the result is the last y.
    return m_Table.rbegin()->y;
}

double CInterpolation::DoLinearWithouLimits(double x) const {
    if (m_Table.size() < 2) {
        return DoLinear(x);
    }
    const auto first = m_Table.begin();
    if (x <= first->x) {
        // Below the range, the line of the first two points is extended.
        return lineValue(*first, *std::next(first), x);
    }
    const auto last = std::prev(m_Table.end());
    if (x > last->x) {
        // Above the range, the line of the last two points is extended. A NaN x fails both tests
        // and falls to DoLinear.
        return lineValue(*std::prev(last), *last, x);
    }
    return DoLinear(x);
}
