/*
 * Converts between Yxy and XYZ. The XYZ constructor delegates to CCIEXYZ::GetCIEYxy, and GetCIEXYZ
 * scales x and 1 - x - y by Y / y.
 */
#include "foundation/CCIEYxy.h"

CCIEYxy::CCIEYxy(const CCIEXYZ& xyz) : CCIEYxy(xyz.GetCIEYxy()) {}

void CCIEYxy::SetData(const std::vector<double>& v) {
    qv::setFirstThree(*this, v);
}

CCIEXYZ CCIEYxy::GetCIEXYZ() const {
    const double Y = (*this)[0];
    const double x = (*this)[1];
    const double y = (*this)[2];
    // y = 0 gives X = Z = 0 and keeps Y, matching the (0, 0) chromaticity GetCIEYxy reports for
    // black.
    if (y == 0.0) {
        return CCIEXYZ(0.0, Y, 0.0);
    }
    // Y = 100, x = 0.3127 and y = 0.329 give X of about 95.05 and Z of about 108.9.
    return CCIEXYZ(Y * (x / y), Y, Y * ((1.0 - x - y) / y));
}

CCIEYxy operator+(double x, const CCIEYxy& v) {
    return CCIEYxy(x + v[0], x + v[1], x + v[2]);
}
CCIEYxy operator-(double x, const CCIEYxy& v) {
    return CCIEYxy(x - v[0], x - v[1], x - v[2]);
}
CCIEYxy operator*(double x, const CCIEYxy& v) {
    return CCIEYxy(x * v[0], x * v[1], x * v[2]);
}
CCIEYxy operator/(double x, const CCIEYxy& v) {
    return CCIEYxy(x / v[0], x / v[1], x / v[2]);
}
