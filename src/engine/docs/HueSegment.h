#pragma once

#include <cstddef>

// Lookups on a ring of hue angles shared by the documents that blend or remap per hue segment.
namespace qv {

// A full turn with the circle constant the stored hues were converted with.
inline constexpr double kHuePi = 3.14159265358;
inline constexpr double kHueTurn = 6.28318530716;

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
