#pragma once

#include <cstdint>

namespace qv {

// A point of two signed 16-bit fields, vertical first: the pixel position that a normalised
// point scales to (CPointD::Mult).
struct Point16 {
    int16_t v = 0;
    int16_t h = 0;

    friend bool operator==(const Point16&, const Point16&) = default;
};

} // namespace qv
