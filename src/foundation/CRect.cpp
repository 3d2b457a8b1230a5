#include "foundation/CRect.h"

#include "foundation/NumberConv.h"

#include <algorithm>

bool CRect::IntersectRect(const CRect& a, const CRect& b) {
    CRect r;
    r.left = std::max(a.left, b.left);
    r.top = std::max(a.top, b.top);
    r.right = std::min(a.right, b.right);
    r.bottom = std::min(a.bottom, b.bottom);
    if (r.left >= r.right) {
        r.left = 0;
        r.right = 0;
    }
    if (r.top >= r.bottom) {
        r.top = 0;
        r.bottom = 0;
    }
    *this = r;
    return !IsRectEmpty();
}

namespace {

// The sum of two truncated parts can leave the 32-bit range even when each part is inside it.
int32_t addClamped(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

void NSRectToCRect(const qv::RectD* in, CRect* out) {
    if (in == nullptr || out == nullptr) {
        return;
    }
    const int32_t left = qv::clampToInt<int32_t>(in->x);
    const int32_t top = qv::clampToInt<int32_t>(in->y);
    out->left = left;
    out->top = top;
    out->right = addClamped(left, qv::clampToInt<int32_t>(in->width));
    out->bottom = addClamped(top, qv::clampToInt<int32_t>(in->height));
}

void CRectToNSRect(const CRect* in, qv::RectD* out) {
    if (in == nullptr || out == nullptr) {
        return;
    }
    out->x = in->left;
    out->y = in->top;
    // In 64 bits: right - left of an inverted or huge rectangle overflows 32 bits.
    out->width = static_cast<double>(static_cast<int64_t>(in->right) - in->left);
    out->height = static_cast<double>(static_cast<int64_t>(in->bottom) - in->top);
}
