#pragma once

#include "foundation/CStdVector.h"

#include <vector>

// The CIE colour values: XYZ tristimulus values, CIE 1976 L*a*b*, LCh (hue in degrees) and Yxy
// (luminance first). Each is a three-element CStdVector, so the inherited vector arithmetic
// applies (its results are plain CStdVectors). Whites have Y = 100; XYZ values are on whatever
// scale the caller uses and are only compared with a white on the same scale.
//
// Each class has its own header. They convert into each other, so each header brings the
// other three: this one includes them at its end, once CCIEXYZ is declared.

class CCIELab;
class CCIELCh;
class CCIEYxy;

// A CIE 1931 chromaticity.
struct _CIExy {
    double x;
    double y;
};

// Reference whites; any other value gives the white (0, 0, 0).
enum STANDARD_ILLUMINANT {
    ILLUMINANT_A = 1,
    ILLUMINANT_D65 = 2,
    ILLUMINANT_C = 3,
    ILLUMINANT_D50 = 4,
    ILLUMINANT_D55 = 5,
    ILLUMINANT_D75 = 6,
    ILLUMINANT_B = 7,
};

namespace qv {

// Every degree-radian conversion of the colour values takes the circle constant at this
// precision, so that results match the values the rest of the system was tuned against.
inline constexpr double kColourPi = 3.14159265358;

// CIELAB's two-part function f(t): the cube root above kLabEpsilon, kLabSlope * t + kLabOffset
// at or below it, where L is kLabLinearL * t. These are the rounded constants the system has
// always used: 903.29 is not exactly 116 * 7.787, so a dark value's round trip through CIELAB
// comes back with a relative error of about 2e-6.
inline constexpr double kLabEpsilon = 0.008856;
inline constexpr double kLabSlope = 7.787;
inline constexpr double kLabOffset = 16.0 / 116.0;
inline constexpr double kLabLinearL = 903.29;
// f(kLabEpsilon): the inverse takes the cube above it and the line at or below it.
inline constexpr double kLabInverseThreshold = 0.206893;

inline double degToRad(double deg) {
    return deg * kColourPi / 180.0;
}
inline double radToDeg(double rad) {
    return rad * 180.0 / kColourPi;
}

// Writes the three components of a colour value, giving it exactly three elements.
inline void setComponents(CStdVector& v, double c0, double c1, double c2) {
    CStdVector::DataArray& d = v.GetData();
    if (d.size() != 3) {
        d.resize(3);
    }
    d[0] = c0;
    d[1] = c1;
    d[2] = c2;
}

// The first three elements of an array, missing ones taken as 0.
inline void setFirstThree(CStdVector& v, const std::vector<double>& src) {
    setComponents(v, src.size() > 0 ? src[0] : 0.0, src.size() > 1 ? src[1] : 0.0,
                  src.size() > 2 ? src[2] : 0.0);
}

// Component k of a vector, 0 when it has fewer elements.
inline double componentOr0(const CStdVector& v, unsigned long k) {
    return k < v.GetDim() ? v[k] : 0.0;
}

} // namespace qv

// CIE XYZ tristimulus values (X, Y, Z).
class CCIEXYZ : public CStdVector {
public:
    CCIEXYZ() : CStdVector(3, 0.0) {}
    CCIEXYZ(double x, double y, double z) : CStdVector() { qv::setComponents(*this, x, y, z); }
    // The white of an illuminant, Y = 100.
    explicit CCIEXYZ(STANDARD_ILLUMINANT illuminant);
    explicit CCIEXYZ(const CStdVector& v) : CStdVector() { CopyFirstThree(v); }
    explicit CCIEXYZ(const std::vector<double>& v) : CStdVector() { SetData(v); }
    CCIEXYZ(const CCIEXYZ&) = default;
    CCIEXYZ& operator=(const CCIEXYZ&) = default;

    // Copies the first three elements (missing ones become 0).
    void SetData(const std::vector<double>& v) override;
    ~CCIEXYZ() override = default;

    CCIEYxy GetCIEYxy() const;
    CCIELab GetCIELab(const CCIEXYZ& white) const;
    void GetCIELab(CCIELab& out, const CCIEXYZ& white) const;
    CCIELab GetCIELab(STANDARD_ILLUMINANT illuminant) const;
    CCIELab GetCIELab() const; // against D65

    using CStdVector::operator*;
    using CStdVector::operator/;
    CCIEXYZ operator*(double v) const {
        return CCIEXYZ((*this)[0] * v, (*this)[1] * v, (*this)[2] * v);
    }
    CCIEXYZ operator/(double v) const {
        return CCIEXYZ((*this)[0] / v, (*this)[1] / v, (*this)[2] / v);
    }

    // Colour temperature: CIE daylight, correlated colour temperature and points on and beside
    // the Planckian locus. Temperatures in kelvin, chromaticities CIE 1931 (x, y), distances in
    // the CIE 1960 (u, v) diagram. They live in CColorTemperature.cpp beside their tables.

    // CIE daylight of temperature T scaled to Y = 1 (5003, 5503, 6504 and 7504 K are the
    // tabulated D50, D55, D65 and D75 whites). Temperatures outside 1 ... 25000 K are taken as
    // the nearer end of that range.
    static CCIEXYZ GetXYZFromTemp(int T);
    // Correlated temperature of a chromaticity and its signed (u, v) distance from the daylight
    // point of that temperature (negative below it). False, with T = 0 and dist = 0, for a
    // chromaticity that has no (u, v) or no temperature; temperatures past 65535 K give 65535.
    static bool GetTempFromXY(double x, double y, unsigned short& T, double& dist);
    // The chromaticity at distance dist from the Planckian locus along the isotemperature line
    // of T, positive towards larger v. False when T lies outside the isotemperature table or
    // dist is not a number.
    static bool GetXYFromTemp(unsigned short T, double dist, double& x, double& y);
    // The chromaticity of GetXYZFromTemp(T).
    static bool GetBlackbodyCIExy(int T, _CIExy& xy);
    // Zero on the isotemperature line of table row i; NaN for a row outside the table.
    static double DLTU(double u, double v, int i);
    // Signed perpendicular (u, v) distance from the isotemperature line of row i.
    static double DIST(double u, double v, int i);
    // The temperature of table row i (past 65535 K gives 65535) and the distance of (u, v) from
    // its locus point, negative below it. False for row 0 (infinite temperature) and rows
    // outside the table.
    static bool CalcColorTemperatureOnLine(double u, double v, int i, unsigned short& T,
                                           double& dist);

private:
    void CopyFirstThree(const CStdVector& v) {
        qv::setComponents(*this, qv::componentOr0(v, 0), qv::componentOr0(v, 1),
                          qv::componentOr0(v, 2));
    }
};

CCIEXYZ operator+(const CCIEXYZ& a, const CCIEXYZ& b);
CCIEXYZ operator+(double x, const CCIEXYZ& v);
CCIEXYZ operator-(double x, const CCIEXYZ& v);
CCIEXYZ operator*(double x, const CCIEXYZ& v);
CCIEXYZ operator/(double x, const CCIEXYZ& v);

#include "foundation/CCIELCh.h"
#include "foundation/CCIELab.h"
#include "foundation/CCIEYxy.h"
