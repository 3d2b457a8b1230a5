#pragma once

#include "foundation/CRect.h"
#include "foundation/RectD.h"

#include <ostream>

// Lets test failures show rectangles by value.
inline std::ostream& operator<<(std::ostream& os, const CRect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace qv {
inline std::ostream& operator<<(std::ostream& os, const RectD& r) {
    return os << "{" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "}";
}
} // namespace qv
