#pragma once

#include "foundation/CStdVector.h"

#include <vector>

// The CIE colour values: XYZ tristimulus values, CIE 1976 L*a*b*, LCh (hue in degrees) and Yxy
// (luminance first). Each is a three-element CStdVector, so the inherited vector arithmetic
// applies (its results are plain CStdVectors). Whites have Y = 100; XYZ values are on whatever
// scale the caller uses and are only compared with a white on the same scale.
//
// The four classes convert into each other, so they share this header; CCIELab.h, CCIELCh.h
// and CCIEYxy.h include it.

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

// CIE 1976 L*a*b* (L, a, b).
class CCIELab : public CStdVector {
public:
    CCIELab() : CStdVector(3, 0.0) {}
    CCIELab(double L, double a, double b) : CStdVector() { qv::setComponents(*this, L, a, b); }
    explicit CCIELab(const CStdVector& v) : CStdVector() {
        qv::setComponents(*this, qv::componentOr0(v, 0), qv::componentOr0(v, 1),
                          qv::componentOr0(v, 2));
    }
    explicit CCIELab(const std::vector<double>& v) : CStdVector() { SetData(v); }
    CCIELab(const CCIELab&) = default;
    CCIELab& operator=(const CCIELab&) = default;

    void SetData(const std::vector<double>& v) override;
    ~CCIELab() override = default;

    CCIEXYZ GetCIEXYZ(const CCIEXYZ& white) const;
    void GetCIEXYZ(CCIEXYZ& out, const CCIEXYZ& white) const;
    CCIEXYZ GetCIEXYZ(STANDARD_ILLUMINANT illuminant) const;
    CCIEXYZ GetCIEXYZ() const; // against D65
    CCIELCh GetCIELCh() const;

    // Colour differences; this value is sample 1, the argument sample 2.
    double DeltaE(const CCIELab& other) const;   // CIE76
    double DeltaE94(const CCIELab& other) const; // CIE94, geometric-mean chroma
    // CMC l:c with this value as the reference (so it is not symmetric).
    double DeltaE94CMC(const CCIELab& other, int l, int c) const;
    // CIEDE2000 (CIE 142-2001) with parametric factors kL, kC, kH.
    double DeltaE2000(const CCIELab& other, double kL, double kC, double kH) const;

    // The CIELAB of the Y = 1 daylight value of temperature T against the D65 white of Y = 100.
    static CCIELab GetLabFromTemp(int T);
};

CCIELab operator+(double x, const CCIELab& v);
CCIELab operator-(double x, const CCIELab& v);
CCIELab operator*(double x, const CCIELab& v);
CCIELab operator/(double x, const CCIELab& v);

// Lightness, chroma and hue angle in degrees [0, 360) (L, C, h).
class CCIELCh : public CStdVector {
public:
    CCIELCh() : CStdVector(3, 0.0) {}
    CCIELCh(double L, double C, double h) : CStdVector() { qv::setComponents(*this, L, C, h); }
    explicit CCIELCh(const CStdVector& v) : CStdVector() {
        qv::setComponents(*this, qv::componentOr0(v, 0), qv::componentOr0(v, 1),
                          qv::componentOr0(v, 2));
    }
    explicit CCIELCh(const std::vector<double>& v) : CStdVector() { SetData(v); }
    CCIELCh(const CCIELCh&) = default;
    CCIELCh& operator=(const CCIELCh&) = default;

    void SetData(const std::vector<double>& v) override;
    ~CCIELCh() override = default;

    CCIELab GetCIELab() const;

    bool operator==(const CCIELCh& o) const {
        return (*this)[0] == o[0] && (*this)[1] == o[1] && (*this)[2] == o[2];
    }
    bool operator!=(const CCIELCh& o) const { return !(*this == o); }
};

CCIELCh operator+(double x, const CCIELCh& v);
CCIELCh operator-(double x, const CCIELCh& v);
CCIELCh operator*(double x, const CCIELCh& v);
CCIELCh operator/(double x, const CCIELCh& v);

// Luminance and chromaticity (Y, x, y), luminance first.
class CCIEYxy : public CStdVector {
public:
    CCIEYxy() : CStdVector(3, 0.0) {}
    CCIEYxy(double Y, double x, double y) : CStdVector() { qv::setComponents(*this, Y, x, y); }
    explicit CCIEYxy(const CCIEXYZ& xyz);
    explicit CCIEYxy(const CStdVector& v) : CStdVector() {
        qv::setComponents(*this, qv::componentOr0(v, 0), qv::componentOr0(v, 1),
                          qv::componentOr0(v, 2));
    }
    explicit CCIEYxy(const std::vector<double>& v) : CStdVector() { SetData(v); }
    CCIEYxy(const CCIEYxy&) = default;
    CCIEYxy& operator=(const CCIEYxy&) = default;

    void SetData(const std::vector<double>& v) override;
    ~CCIEYxy() override = default;

    CCIEXYZ GetCIEXYZ() const;
};

CCIEYxy operator+(double x, const CCIEYxy& v);
CCIEYxy operator-(double x, const CCIEYxy& v);
CCIEYxy operator*(double x, const CCIEYxy& v);
CCIEYxy operator/(double x, const CCIEYxy& v);
