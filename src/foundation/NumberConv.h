#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Every double-to-integer step goes through these helpers: a plain cast of NaN or of a value
// out of the target's range is undefined behaviour, and 16-bit channels are truncated toward
// zero, never rounded.
namespace qv {

// 16-bit steps per unit of a 0 ... 100 scale (L*, Y with a white of 100): 65,535 / 100.
inline constexpr double kChannel16PerPercent = 655.35;

// NaN and values below 0 give 0, values above 65535 give 65535, the rest truncate toward zero.
inline uint16_t toChannel16(double v) {
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= 65535.0) {
        return 65535;
    }
    return static_cast<uint16_t>(v);
}

// Truncates toward zero into [lo, hi]; NaN gives nanValue.
template <typename Int>
inline Int clampToInt(double v, Int lo = std::numeric_limits<Int>::min(),
                      Int hi = std::numeric_limits<Int>::max(), Int nanValue = 0) {
    if (std::isnan(v)) {
        return nanValue;
    }
    if (v <= static_cast<double>(lo)) {
        return lo;
    }
    if (v >= static_cast<double>(hi)) {
        return hi;
    }
    return static_cast<Int>(v);
}

// Rounds half away from zero into [lo, hi]; NaN gives nanValue.
template <typename Int>
inline Int roundToInt(double v, Int lo = std::numeric_limits<Int>::min(),
                      Int hi = std::numeric_limits<Int>::max(), Int nanValue = 0) {
    if (std::isnan(v)) {
        return nanValue;
    }
    return clampToInt<Int>(std::round(v), lo, hi, nanValue);
}

} // namespace qv
