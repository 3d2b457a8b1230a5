/*
 * Converts CIELAB to XYZ against a chosen white and to LCh, and computes four colour differences.
 * labFInverse undoes the forward function from CCIEXYZ.h using the same constants: the line at or
 * below kLabInverseThreshold and the cube above it. DeltaE94 and DeltaE94CMC first turn both
 * samples into LCh through GetCIELCh. DeltaE2000 works from a and b directly, rescaling a by a
 * chroma-dependent factor before taking chroma and hue. All angles pass through qv::degToRad or
 * radToDeg, so every calculation uses the rounded circle constant.
 */
#include "foundation/CCIELab.h"

#include <algorithm>
#include <cmath>

namespace {

// Hue angle of (a, b) in degrees [0, 360); 0 for the neutral axis.
double hueDegrees(double a, double b) {
    // Only an exact zero pair is neutral; any other pair, however small, gets a real atan2 angle.
    if (a == 0.0 && b == 0.0) {
        return 0.0;
    }
    double h = qv::radToDeg(std::atan2(b, a));
    if (h < 0.0) {
        h += 360.0;
    }
    // A tiny negative angle rounds to 360 after the shift; it is the same hue as 0.
    if (h >= 360.0) {
        h -= 360.0;
    }
    return h;
}

double labFInverse(double f, double w) {
    // On a white of Y = 100, f = 0.5 gives 12.5, and f = 0.1 falls on the line: 100 x (0.1 -
    // 0.1379) / 7.787, about -0.487.
    return f > qv::kLabInverseThreshold ? w * f * f * f : w * (f - qv::kLabOffset) / qv::kLabSlope;
}

double sq(double v) {
    return v * v;
}

// CIEDE2000's chroma weighting: sqrt(C^7 / (C^7 + 25^7)).
double chromaWeight(double c) {
    // 25 to the 7th power, so a chroma of 25 gives sqrt(0.5), about 0.707.
    constexpr double k25Pow7 = 6103515625.0;
    const double c2 = c * c;
    const double c7 = c2 * c2 * c2 * c;
    return std::sqrt(c7 / (c7 + k25Pow7));
}

} // namespace

void CCIELab::SetData(const std::vector<double>& v) {
    qv::setFirstThree(*this, v);
}

void CCIELab::GetCIEXYZ(CCIEXYZ& out, const CCIEXYZ& white) const {
    // L = 100 makes fy = 1 and so returns the white's own Y; a and b move fx and fz away from fy.
    const double fy = ((*this)[0] + 16.0) / 116.0;
    const double fx = fy + (*this)[1] / 500.0;
    const double fz = fy - (*this)[2] / 200.0;
    qv::setComponents(out, labFInverse(fx, white[0]), labFInverse(fy, white[1]),
                      labFInverse(fz, white[2]));
}

CCIEXYZ CCIELab::GetCIEXYZ(const CCIEXYZ& white) const {
    CCIEXYZ xyz;
    GetCIEXYZ(xyz, white);
    return xyz;
}

CCIEXYZ CCIELab::GetCIEXYZ(STANDARD_ILLUMINANT illuminant) const {
    return GetCIEXYZ(CCIEXYZ(illuminant));
}

CCIEXYZ CCIELab::GetCIEXYZ() const {
    return GetCIEXYZ(ILLUMINANT_D65);
}

CCIELCh CCIELab::GetCIELCh() const {
    const double a = (*this)[1];
    const double b = (*this)[2];
    return CCIELCh((*this)[0], std::sqrt(a * a + b * b), hueDegrees(a, b));
}

double CCIELab::DeltaE(const CCIELab& other) const {
    return std::sqrt(sq((*this)[0] - other[0]) + sq((*this)[1] - other[1]) +
                     sq((*this)[2] - other[2]));
}

double CCIELab::DeltaE94(const CCIELab& other) const {
    constexpr double kTwoPi = 2.0 * qv::kColourPi;
    const CCIELCh p = GetCIELCh();
    const CCIELCh q = other.GetCIELCh();
    // The geometric mean is 0 when either sample has no chroma, which makes dH 0 and sC and sH 1.
    const double meanC = std::sqrt(p[1] * q[1]);
    const double dL = p[0] - q[0];
    const double dC = p[1] - q[1];
    const double dh = qv::degToRad(p[2] - q[2]);
    double dH;
    // A hue difference beyond half a turn is taken the other way round: 350 and 10 degrees give dh
    // of 340 degrees, and the sine uses the 20-degree arc.
    if (dh > qv::kColourPi) {
        dH = 2.0 * meanC * std::sin((kTwoPi - dh) / 2.0);
    } else if (dh < -qv::kColourPi) {
        dH = 2.0 * meanC * std::sin((dh + kTwoPi) / 2.0);
    } else {
        dH = 2.0 * meanC * std::sin(dh / 2.0);
    }
    const double sC = 1.0 + 0.045 * meanC;
    const double sH = 1.0 + 0.015 * meanC;
    return std::sqrt(sq(dL) + sq(dC / sC) + sq(dH / sH));
}

double CCIELab::DeltaE94CMC(const CCIELab& other, int l, int c) const {
    const CCIELCh p = GetCIELCh();
    const CCIELCh q = other.GetCIELCh();
    const double L1 = p[0], C1 = p[1], h1 = p[2];
    const double dL = q[0] - L1;
    const double dC = q[1] - C1;
    // The hue part is what remains of the CIE76 difference after the L and C parts; max stops
    // rounding from making it negative. The sign set below vanishes once squared.
    double dH = std::sqrt(std::max(0.0, sq(DeltaE(other)) - sq(dL) - sq(dC)));
    if (h1 > q[2]) {
        dH = -dH;
    }
    // Below L = 16, sL is fixed at 0.511; at L = 50 it is 2.04875 / 1.8825, about 1.088.
    const double sL = L1 < 16.0 ? 0.511 : 0.040975 * L1 / (1.0 + 0.01765 * L1);
    const double sC = 0.0638 * C1 / (1.0 + 0.0131 * C1) + 0.638;
    const double c4 = sq(sq(C1));
    const double f = std::sqrt(c4 / (c4 + 1900.0));
    // Hues from 164 to 345 degrees use the first hue term and all other hues the second; only this
    // value's hue is tested.
    const double t = (h1 >= 164.0 && h1 <= 345.0)
                         ? 0.56 + std::fabs(0.2 * std::cos(qv::degToRad(h1 + 168.0)))
                         : 0.36 + std::fabs(0.4 * std::cos(qv::degToRad(h1 + 35.0)));
    const double sH = sC * (f * t + 1.0 - f);
    // l and c divide the lightness and chroma terms, so 2:1 halves the lightness contribution
    // compared with 1:1.
    return std::sqrt(sq(dL / (static_cast<double>(l) * sL)) +
                     sq(dC / (static_cast<double>(c) * sC)) + sq(dH / sH));
}

double CCIELab::DeltaE2000(const CCIELab& other, double kL, double kC, double kH) const {
    const double L1 = (*this)[0], a1 = (*this)[1], b1 = (*this)[2];
    const double L2 = other[0], a2 = other[1], b2 = other[2];

    // The mean of the unmodified chromas sets g: 0 chroma gives 0.5, and a mean of 25 gives 0.5 x
    // (1 - 0.707), about 0.146.
    const double meanC = (std::sqrt(a1 * a1 + b1 * b1) + std::sqrt(a2 * a2 + b2 * b2)) / 2.0;
    const double g = 0.5 * (1.0 - chromaWeight(meanC));
    const double a1p = (1.0 + g) * a1;
    const double a2p = (1.0 + g) * a2;
    const double c1p = std::sqrt(a1p * a1p + b1 * b1);
    const double c2p = std::sqrt(a2p * a2p + b2 * b2);
    const double h1p = hueDegrees(a1p, b1);
    const double h2p = hueDegrees(a2p, b2);
    // When either modified chroma is 0, the hue difference stays 0 and the mean hue is the plain
    // sum, which is then just the other sample's hue.
    const bool neutral = c1p * c2p == 0.0;

    const double dLp = L2 - L1;
    const double dCp = c2p - c1p;
    double dhp = 0.0;
    if (!neutral) {
        dhp = h2p - h1p;
        // Folded into -180 ... 180: hues of 350 then 10 give -340, which becomes 20.
        if (dhp > 180.0) {
            dhp -= 360.0;
        } else if (dhp < -180.0) {
            dhp += 360.0;
        }
    }
    const double dHp = 2.0 * std::sqrt(c1p * c2p) * std::sin(qv::degToRad(dhp / 2.0));

    const double meanLp = (L1 + L2) / 2.0;
    const double meanCp = (c1p + c2p) / 2.0;
    // The mean hue is halved across the shorter arc: only hues more than 180 degrees apart
    // wrap, upwards when their sum is below 360 and downwards otherwise.
    double meanHp = h1p + h2p;
    if (!neutral) {
        // 350 and 10 are 340 apart and sum to 360, so the downward branch gives 0; 300 and 100 are
        // 200 apart and sum to 400, giving 20.
        if (std::fabs(h1p - h2p) <= 180.0) {
            meanHp /= 2.0;
        } else if (meanHp < 360.0) {
            meanHp = (meanHp + 360.0) / 2.0;
        } else {
            meanHp = (meanHp - 360.0) / 2.0;
        }
    }

    const double t = 1.0 - 0.17 * std::cos(qv::degToRad(meanHp - 30.0)) +
                     0.24 * std::cos(qv::degToRad(2.0 * meanHp)) +
                     0.32 * std::cos(qv::degToRad(3.0 * meanHp + 6.0)) -
                     0.20 * std::cos(qv::degToRad(4.0 * meanHp - 63.0));
    // Reaches 30 degrees when the mean hue is 275 and falls off quickly either side, so rT matters
    // only near that hue.
    const double dTheta = 30.0 * std::exp(-sq((meanHp - 275.0) / 25.0));
    const double rT = -2.0 * chromaWeight(meanCp) * std::sin(qv::degToRad(2.0 * dTheta));
    // sL is 1 at a mean L of 50 and grows on either side: at 75 it is 1 + 9.375 / sqrt(645), about
    // 1.369.
    const double sL = 1.0 + 0.015 * sq(meanLp - 50.0) / std::sqrt(20.0 + sq(meanLp - 50.0));
    const double sC = 1.0 + 0.045 * meanCp;
    const double sH = 1.0 + 0.015 * meanCp * t;

    // Parametric factors of 1 give the standard weighting; a larger factor shrinks that term's
    // share.
    const double tL = dLp / (kL * sL);
    const double tC = dCp / (kC * sC);
    const double tH = dHp / (kH * sH);
    // |rT| <= 2 keeps the sum non-negative; the bound only absorbs rounding.
    return std::sqrt(std::max(0.0, sq(tL) + sq(tC) + sq(tH) + rT * tC * tH));
}

CCIELab operator+(double x, const CCIELab& v) {
    return CCIELab(x + v[0], x + v[1], x + v[2]);
}
CCIELab operator-(double x, const CCIELab& v) {
    return CCIELab(x - v[0], x - v[1], x - v[2]);
}
CCIELab operator*(double x, const CCIELab& v) {
    return CCIELab(x * v[0], x * v[1], x * v[2]);
}
CCIELab operator/(double x, const CCIELab& v) {
    return CCIELab(x / v[0], x / v[1], x / v[2]);
}
