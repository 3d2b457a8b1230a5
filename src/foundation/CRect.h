#pragma once

#include "foundation/RectD.h"

#include <cstdint>

// An integer rectangle. Right and bottom are exclusive: width = right - left.
struct CRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // A rectangle with right < left (or bottom < top) is not empty by this test, on purpose:
    // only the exact zero extent counts.
    bool IsRectEmpty() const { return right == left || bottom == top; }

    // Sets this rectangle to the overlap of a and b (either may be *this); an extent that
    // collapses becomes 0 on both of its edges. True when the overlap is not empty.
    bool IntersectRect(const CRect& a, const CRect& b);

    friend bool operator==(const CRect&, const CRect&) = default;
};

// Conversions with the floating-point rectangle. Origin and size are truncated toward zero each
// on its own, then added; values beyond the 32-bit range are limited to it and NaN gives 0.
// A null pointer on either side does nothing.
void NSRectToCRect(const qv::RectD* in, CRect* out);
void CRectToNSRect(const CRect* in, qv::RectD* out);
