#pragma once

#include "foundation/CCIEXYZ.h"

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
