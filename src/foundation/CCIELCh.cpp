/*
 * Converts LCh to CIELAB by turning the hue into radians with the system's circle constant and
 * taking a = C cos h and b = C sin h. The scalar-first operators apply the scalar to each
 * component separately.
 */
#include "foundation/CCIELCh.h"

#include <cmath>

void CCIELCh::SetData(const std::vector<double>& v) {
    qv::setFirstThree(*this, v);
}

CCIELab CCIELCh::GetCIELab() const {
    const double C = (*this)[1];
    const double h = qv::degToRad((*this)[2]);
    // C = 10 with h = 90 gives a close to 0 and b = 10.
    return CCIELab((*this)[0], C * std::cos(h), C * std::sin(h));
}

CCIELCh operator+(double x, const CCIELCh& v) {
    return CCIELCh(x + v[0], x + v[1], x + v[2]);
}
CCIELCh operator-(double x, const CCIELCh& v) {
    return CCIELCh(x - v[0], x - v[1], x - v[2]);
}
CCIELCh operator*(double x, const CCIELCh& v) {
    return CCIELCh(x * v[0], x * v[1], x * v[2]);
}
CCIELCh operator/(double x, const CCIELCh& v) {
    return CCIELCh(x / v[0], x / v[1], x / v[2]);
}
