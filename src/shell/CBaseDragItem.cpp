/*
 * Converts a point between two rectangles one axis at a time, scaling its offset from the source
 * edge by the ratio of the target span to the source span.
 */
#include "shell/CBaseDragItem.h"

#include "foundation/NumberConv.h"

#include <cmath>
#include <cstdint>

namespace {

// The offset stays a full int: large or zoomed images have offsets beyond 16 bits.
int32_t mapAxis(int32_t fromLo, int32_t fromHi, int32_t toLo, int32_t toHi, int32_t v) {
    const double scale = (double(toHi) - double(toLo)) / (double(fromHi) - double(fromLo));
    // For 0..200 mapped to 0..100, v=51 gives trunc(25.5)=25, and v=-3 gives trunc(-1.5)=-1, not
    // -2.
    const double offset = std::trunc(scale * (double(v) - double(fromLo)));
    return qv::clampToInt<int32_t>(double(toLo) + offset);
}

} // namespace

bool CBaseDragItem::CoordinateConvert(const CRect& from, const CRect& to, const CPoint& in,
                                      CPoint& out) const {
    if (from.right == from.left || from.bottom == from.top) {
        return false;
    }
    out.x = mapAxis(from.left, from.right, to.left, to.right, in.x);
    out.y = mapAxis(from.top, from.bottom, to.top, to.bottom, in.y);
    return from.left <= in.x && in.x < from.right && from.top <= in.y && in.y < from.bottom;
}
