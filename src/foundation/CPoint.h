#pragma once

#include <cstdint>

// An integer point: pointer positions and grid corner points.
struct CPoint {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const CPoint&, const CPoint&) = default;
};
