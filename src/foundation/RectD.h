#pragma once

namespace qv {

// A rectangle of doubles: origin (x, y) and size (width, height) in y-up coordinates, the
// floating-point rectangle that views and drag handles hand around. Widgets flip it to the
// toolkit's y-down rectangle at the UI edge.
struct RectD {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const RectD&, const RectD&) = default;
};

} // namespace qv
