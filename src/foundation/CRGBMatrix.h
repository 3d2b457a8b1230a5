#pragma once

#include "foundation/CCIEXYZ.h"
#include "foundation/CStdMatrix.h"
#include "foundation/RGBColor.h"

// The 3x3 colour matrix through which 16-bit pixels pass between device RGB and CIE XYZ, or
// from one RGB space to another. The products read the first nine elements as a row-major 3x3
// matrix whatever the dimensions say (a matrix with fewer elements reads as if padded with
// zeros). Pixel values enter and leave as plain numbers 0 ... 65535, never normalised; on the
// way back to a pixel each product is clamped to 0 ... 65535 and truncated toward zero.
class CRGBMatrix : public CStdMatrix {
public:
    CRGBMatrix(); // the 3x3 identity
    CRGBMatrix(const CStdMatrix& m) : CStdMatrix(m) {}
    CRGBMatrix(const CRGBMatrix&) = default;
    CRGBMatrix& operator=(const CRGBMatrix&) = default;
    CRGBMatrix& operator=(const CStdMatrix& m);
    ~CRGBMatrix() override = default;

    // The three row products (a "Col" of this class family is a mathematical row).
    double CalcCol0(double a, double b, double c) const;
    double CalcCol1(double a, double b, double c) const;
    double CalcCol2(double a, double b, double c) const;

    // The array forms convert runs of pixels; each pixel's products are computed before its
    // result is written, so in and out may be the same array.
    void RGB_TO_XYZ(const RGBColor* in, CCIEXYZ* out, unsigned long n) const;
    void RGB_TO_XYZ(const RGBColor& in, CCIEXYZ& out) const;
    CCIEXYZ RGB_TO_XYZ(const RGBColor& in) const;

    void XYZ_TO_RGB(const CCIEXYZ* in, RGBColor* out, unsigned long n) const;
    void XYZ_TO_RGB(const CCIEXYZ& in, RGBColor& out) const;
    RGBColor XYZ_TO_RGB(const CCIEXYZ& in) const;

    void RGB_TO_RGB(const RGBColor* in, RGBColor* out, unsigned long n) const;
    void RGB_TO_RGB(const RGBColor& in, RGBColor& out) const;
    RGBColor RGB_TO_RGB(const RGBColor& in) const;

    // The second row product only (the luminance Y of an RGB-to-XYZ matrix), unclamped.
    void RGB_TO_Y(const RGBColor* in, double* out, unsigned long n) const;
    double RGB_TO_Y(const RGBColor& in) const;

    // inside[k]: every product of in[k] lies strictly between -256 and 65791, i.e. within 256
    // of the 16-bit range. The gamut test of the working space.
    void CheckXYZRange(const CCIEXYZ* in, bool* inside, unsigned long n) const;
};
