#pragma once

#include "foundation/CCIEXYZ.h"

// The XYZ of a chromaticity at Y = 1; false when y is 0 or a value is not finite.
bool chromaticityToXYZ(const _CIExy& xy, double xyz[3]);

// Solves the 3 × 3 system whose columns are c0, c1, c2 for rhs. False when the columns are
// (nearly) dependent, as the primaries of a broken EDID or INI file can be, or the answer is
// not finite.
bool solveColumns3(const double c0[3], const double c1[3], const double c2[3],
                   const double rhs[3], double out[3]);

// The luminances of three primaries (chromaticities) that add up to the white (XYZ).
bool primaryLuminances(const _CIExy& r, const _CIExy& g, const _CIExy& b, const double white[3],
                       double Y[3]);
