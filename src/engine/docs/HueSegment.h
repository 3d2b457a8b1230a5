#pragma once

#include "foundation/CCIEXYZ.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// Lookups on a ring of hue angles shared by the documents that blend or remap per hue segment.
namespace qv {

// A full turn with the circle constant the stored hues were converted with.
inline constexpr double kHueTurn = 2.0 * kColourPi;

// Finds the segment of a closed ring of n start angles that holds an angle. Segment i runs from
// start(i) up to start(i + 1), the last one back to start(0); a segment whose end lies below its
// start wraps through 0. The first segment that holds the angle wins. A segment whose end equals
// its start holds nothing: with two equal neighbours it would otherwise claim every angle and
// leave a zero width to divide by. When none holds (every start equal), the last one is used.
template <class StartAngle>
std::size_t findHueSegment(std::size_t n, double angle, StartAngle start) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t next = i + 1 < n ? i + 1 : 0;
        const double from = start(i);
        const double to = start(next);
        if (to > from) {
            if (from <= angle && angle < to) {
                return i;
            }
        } else if (to < from) {
            if (angle >= from || angle < to) {
                return i;
            }
        }
    }
    return n - 1;
}

// findHueSegment over a fixed ring, for a lookup per pixel. Start angles in ascending order (as
// the editors make them) leave exactly one segment of any width for each angle, which a binary
// search finds; any other order keeps the first-match walk.
class HueRing {
public:
    explicit HueRing(std::vector<double> starts)
        : m_Starts(std::move(starts)), m_Sorted(std::is_sorted(m_Starts.begin(), m_Starts.end())) {}

    std::size_t find(double angle) const {
        const std::size_t n = m_Starts.size();
        if (!m_Sorted || n < 2) {
            return findHueSegment(n, angle, [this](std::size_t i) { return m_Starts[i]; });
        }
        // The last start at or below the angle begins the segment that holds it; below the
        // first start, and from the last start on, the angle lies in the segment through 0.
        const auto above = std::upper_bound(m_Starts.begin(), m_Starts.end(), angle);
        if (above == m_Starts.begin() || above == m_Starts.end()) {
            return n - 1;
        }
        return static_cast<std::size_t>(above - m_Starts.begin()) - 1;
    }

    double start(std::size_t i) const { return m_Starts[i]; }
    std::size_t size() const { return m_Starts.size(); }

private:
    std::vector<double> m_Starts;
    bool m_Sorted;
};

// The width of the segment from one start angle to the next, going up through 0 when needed.
// Equal angles can only be the last resort of findHueSegment, every start being the same: that
// segment then spans the whole circle.
inline double hueSegmentSpan(double from, double to) {
    double span = to - from;
    if (span < 0.0) {
        span += kHueTurn;
    }
    if (span == 0.0) {
        span = kHueTurn;
    }
    return span;
}

} // namespace qv
