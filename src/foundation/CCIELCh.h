/*
 * Declares the LCh colour value, a CStdVector that every constructor leaves with exactly three
 * components. Components missing from the source are filled with 0, and equality compares the
 * components exactly.
 */
#pragma once

#include "foundation/CCIEXYZ.h"

// Lightness, chroma and hue angle in degrees [0, 360) (L, C, h).
class CCIELCh : public CStdVector {
public:
    CCIELCh() : CStdVector(3, 0.0) {}
    CCIELCh(double L, double C, double h) : CStdVector() { qv::setComponents(*this, L, C, h); }
    // A shorter vector gives 0 for the missing components, and elements past the third are
    // dropped.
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

    // Exact floating comparison: hues of 0 and 360 are unequal, as are values that differ only by
    // rounding.
    bool operator==(const CCIELCh& o) const {
        return (*this)[0] == o[0] && (*this)[1] == o[1] && (*this)[2] == o[2];
    }
    bool operator!=(const CCIELCh& o) const { return !(*this == o); }
};

CCIELCh operator+(double x, const CCIELCh& v);
CCIELCh operator-(double x, const CCIELCh& v);
CCIELCh operator*(double x, const CCIELCh& v);
CCIELCh operator/(double x, const CCIELCh& v);
