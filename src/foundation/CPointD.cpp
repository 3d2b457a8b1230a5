#include "foundation/CPointD.h"

#include "foundation/NumberConv.h"

CPointD::CPointD(int a, int b, int d)
    : _POINTD(static_cast<double>(a) / d, static_cast<double>(b) / d) {}

CPointD& CPointD::operator=(const _POINTD& p) {
    x = p.x;
    y = p.y;
    return *this;
}

CPointD& CPointD::operator/=(const int& k) {
    x /= k;
    y /= k;
    return *this;
}

namespace {

// The product is limited to the 32-bit range (NaN gives 0) before the cut, so no out-of-range
// double is ever converted; the cut keeps the low 16 bits as the platform point always did.
int16_t scaleTo16(double fraction, uint32_t size) {
    const int32_t whole = qv::clampToInt<int32_t>(fraction * size);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(whole)));
}

} // namespace

qv::Point16 CPointD::Mult(uint32_t width, uint32_t height) const {
    qv::Point16 p;
    p.h = scaleTo16(x, width);
    p.v = scaleTo16(y, height);
    return p;
}
