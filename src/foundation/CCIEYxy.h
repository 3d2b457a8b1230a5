/*
 * Declares the Yxy colour value, with luminance stored first and then x and y. Each constructor
 * leaves exactly three components.
 */
#pragma once

#include "foundation/CCIEXYZ.h"

// Luminance and chromaticity (Y, x, y), luminance first.
class CCIEYxy : public CStdVector {
public:
    CCIEYxy() : CStdVector(3, 0.0) {}
    CCIEYxy(double Y, double x, double y) : CStdVector() { qv::setComponents(*this, Y, x, y); }
    // Goes through CCIEXYZ::GetCIEYxy, so an XYZ value whose components sum to 0 gives
    // chromaticity (0, 0).
    explicit CCIEYxy(const CCIEXYZ& xyz);
    // Copies components by position, so a CStdVector in X, Y, Z order is not converted but is read
    // as Y, x, y.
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
