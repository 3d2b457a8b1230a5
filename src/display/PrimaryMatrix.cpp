/*
 * Turns three primaries' chromaticities and a white's XYZ into the luminances that make the
 * primaries add up to that white. Each chromaticity becomes an XYZ column at Y = 1, and Cramer's
 * rule solves for the weights of the three columns. Nearly dependent columns are refused by
 * comparing the determinant with the product of the columns' lengths, so the test does not depend
 * on how large the white or the columns are.
 */
#include "display/PrimaryMatrix.h"

#include <cmath>

namespace {

// Below this, relative to the columns' sizes, the primaries span no colour space.
constexpr double kSingular = 1e-9;

// The determinant of the matrix whose columns are a, b and c, expanded along its first row.
double det3(const double a[3], const double b[3], const double c[3]) {
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) +
           c[0] * (a[1] * b[2] - a[2] * b[1]);
}

double norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

} // namespace

bool chromaticityToXYZ(const _CIExy& xy, double xyz[3]) {
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y) || xy.y == 0) {
        return false;
    }
    // For red at (0.64, 0.33): X = 0.64 / 0.33 ≈ 1.939, Y = 1 and Z = 0.03 / 0.33 ≈ 0.091.
    xyz[0] = xy.x / xy.y;
    xyz[1] = 1.0;
    xyz[2] = (1.0 - xy.x - xy.y) / xy.y;
    return std::isfinite(xyz[0]) && std::isfinite(xyz[2]);
}

bool solveColumns3(const double c0[3], const double c1[3], const double c2[3],
                   const double rhs[3], double out[3]) {
    const double d = det3(c0, c1, c2);
    const double scale = norm(c0) * norm(c1) * norm(c2);
    // The determinant's size is at most the product of the column lengths, so this ratio lies
    // between 0 and 1. Orthonormal columns give 1; the columns are refused once it is 1e-9 or
    // less.
    if (!std::isfinite(d) || !std::isfinite(scale) || std::fabs(d) <= kSingular * scale) {
        return false;
    }
    // Each unknown is the determinant with its own column replaced by rhs, divided by d.
    out[0] = det3(rhs, c1, c2) / d;
    out[1] = det3(c0, rhs, c2) / d;
    out[2] = det3(c0, c1, rhs) / d;
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

bool primaryLuminances(const _CIExy& r, const _CIExy& g, const _CIExy& b, const double white[3],
                       double Y[3]) {
    double cr[3], cg[3], cb[3];
    if (!chromaticityToXYZ(r, cr) || !chromaticityToXYZ(g, cg) || !chromaticityToXYZ(b, cb)) {
        return false;
    }
    return solveColumns3(cr, cg, cb, white, Y);
}
