/*
 * Holds the reference-white table and the XYZ conversions to Yxy and CIELAB. The illuminant
 * constructor scans the table and leaves 0, 0, 0 for an illuminant the table does not list.
 * GetCIELab divides each component by the white's. The overloads without an explicit white go
 * through the illuminant lookup, ending at D65.
 */
#include "foundation/CCIEXYZ.h"

#include <cmath>

namespace {

struct IlluminantWhite {
    STANDARD_ILLUMINANT illuminant;
    double X, Y, Z;
};

// The reference whites, Y = 100.
constexpr IlluminantWhite kIlluminantWhites[] = {
    {ILLUMINANT_A, 109.851, 100.0, 35.582}, {ILLUMINANT_D65, 95.043, 100.0, 108.879},
    {ILLUMINANT_C, 98.072, 100.0, 118.225}, {ILLUMINANT_D50, 96.42, 100.0, 82.49},
    {ILLUMINANT_D55, 95.68, 100.0, 92.14},  {ILLUMINANT_D75, 94.96, 100.0, 122.61},
    {ILLUMINANT_B, 99.09, 100.0, 85.31},
};

double labF(double t) {
    return t > qv::kLabEpsilon ? std::pow(t, 1.0 / 3.0) : qv::kLabSlope * t + qv::kLabOffset;
}

} // namespace

CCIEXYZ::CCIEXYZ(STANDARD_ILLUMINANT illuminant) : CStdVector(3, 0.0) {
    for (const IlluminantWhite& w : kIlluminantWhites) {
        if (w.illuminant == illuminant) {
            qv::setComponents(*this, w.X, w.Y, w.Z);
            break;
        }
    }
}

void CCIEXYZ::SetData(const std::vector<double>& v) {
    qv::setFirstThree(*this, v);
}

CCIEYxy CCIEXYZ::GetCIEYxy() const {
    const double s = (*this)[0] + (*this)[1] + (*this)[2];
    // A black value has s = 0, so the chromaticity is reported as (0, 0) instead of dividing by
    // zero.
    if (s != 0.0) {
        // D65's white gives Y = 100, x about 0.3127 and y about 0.3290.
        return CCIEYxy((*this)[1], (*this)[0] / s, (*this)[1] / s);
    }
    return CCIEYxy((*this)[1], 0.0, 0.0);
}

void CCIEXYZ::GetCIELab(CCIELab& out, const CCIEXYZ& white) const {
    const double tX = (*this)[0] / white[0];
    const double tY = (*this)[1] / white[1];
    const double tZ = (*this)[2] / white[2];
    const double fX = labF(tX);
    const double fY = labF(tY);
    const double fZ = labF(tZ);
    // Dark values take the linear L: tY = 0.005 gives L of about 4.52.
    const double L = tY > qv::kLabEpsilon ? 116.0 * fY - 16.0 : qv::kLabLinearL * tY;
    qv::setComponents(out, L, 500.0 * (fX - fY), 200.0 * (fY - fZ));
}

CCIELab CCIEXYZ::GetCIELab(const CCIEXYZ& white) const {
    CCIELab lab;
    GetCIELab(lab, white);
    return lab;
}

CCIELab CCIEXYZ::GetCIELab(STANDARD_ILLUMINANT illuminant) const {
    return GetCIELab(CCIEXYZ(illuminant));
}

CCIELab CCIEXYZ::GetCIELab() const {
    return GetCIELab(ILLUMINANT_D65);
}

CCIEXYZ operator+(const CCIEXYZ& a, const CCIEXYZ& b) {
    return CCIEXYZ(a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}

CCIEXYZ operator+(double x, const CCIEXYZ& v) {
    return CCIEXYZ(x + v[0], x + v[1], x + v[2]);
}
CCIEXYZ operator-(double x, const CCIEXYZ& v) {
    return CCIEXYZ(x - v[0], x - v[1], x - v[2]);
}
CCIEXYZ operator*(double x, const CCIEXYZ& v) {
    return CCIEXYZ(x * v[0], x * v[1], x * v[2]);
}
CCIEXYZ operator/(double x, const CCIEXYZ& v) {
    return CCIEXYZ(x / v[0], x / v[1], x / v[2]);
}
