/*
 * Builds colour transforms from a DNG's camera-to-XYZ matrices. Create stores the inputs and marks
 * the object valid only when the first matrix is 3x3. It then caches the as-shot white both in XYZ
 * and as 16-bit camera RGB, and later calls read those cached values. CalcWhiteRGB inverts the
 * camera matrix, averaged when there are two, to find the camera response to a chromaticity. Calc
 * multiplies a diagonal white balance towards D65 and an exposure gain with a
 * temperature-interpolated camera matrix and the inverse output matrix, giving one 3x3 result.
 */
#include "imagefiles/dng/CDNGTranspose.h"

#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>

namespace {

// Converts between the integer tint and the distance from the locus: a tint of 30 is a distance of
// 0.01.
constexpr double kTintScale = 3000.0;
// Calc makes at most 151 tries, enough to pull a tint of up to 150 back to the locus. A larger
// tint ends the loop still off the locus, with the last point computed.
constexpr int kTintSteps = 150;
// 16-bit camera values onto XYZ with Y = 100 for full scale.
constexpr double kCameraToXYZScale = qv::kChannel16PerPercent;

bool is3x3(const CStdMatrix& m) {
    return m.GetColNum() == 3 && m.GetRowNum() == 3;
}

CCIEXYZ xyzOfChromaticity(double x, double y) {
    return CCIEYxy(1.0, x, y).GetCIEXYZ();
}

// A point must lie strictly inside the chromaticity triangle; points on its edges fail.
bool realChromaticity(double x, double y) {
    return x > 0.0 && x < 1.0 && y > 0.0 && y < 1.0 && x + y < 1.0;
}

// The neutral is mapped through the matrix and scaled so that Y is 1. A zero Y is left unscaled
// rather than divided by.
CCIEXYZ neutralToXYZ(const CStdMatrix& m, const std::vector<double>& neutral) {
    CCIEXYZ w(m * CStdVector(neutral));
    if (w[1] != 0.0) {
        w = w / w[1];
    }
    return w;
}

} // namespace

CDNGTranspose::CDNGTranspose() = default;
CDNGTranspose::CDNGTranspose(const CDNGTranspose& other) = default;
CDNGTranspose& CDNGTranspose::operator=(const CDNGTranspose& other) = default;
CDNGTranspose::~CDNGTranspose() = default;

void CDNGTranspose::Create(CDNGFile::Illuminant_Type illuminant1,
                           CDNGFile::Illuminant_Type illuminant2, const CStdMatrix& matrix1,
                           const CStdMatrix& matrix2, bool twoMatrices,
                           const std::vector<double>& asShotNeutral,
                           const std::vector<double>& asShotWhiteXY) {
    m_nIlluminant1 = illuminant1;
    m_nIlluminant2 = illuminant2;
    m_Matrix1 = matrix1;
    m_Matrix2 = matrix2;
    // A matrix of another shape (a four-colour camera) is not one this transform can use; the
    // second one then simply plays no part.
    m_fTwoMatrices = twoMatrices && is3x3(matrix2);
    m_AsShotNeutral = asShotNeutral;
    m_AsShotWhiteXY = asShotWhiteXY;
    // CalcAsShotWhiteXYZ, CalcWhiteRGB and Calc all check this flag before they use the matrices.
    m_fValid = is3x3(matrix1);
    // This must follow the assignments above, because both calculations read the stored members.
    CalcAsShotWhiteXYZ(m_AsShotWhiteXYZ);
    std::vector<double> rgb;
    CalcAsShotWhiteRGB(rgb);
    // CalcAsShotWhiteRGB always yields three entries, so these indexes are in range. A channel of
    // 0.5 becomes 32767.5 before it is converted.
    m_AsShotWhiteRGB.red = qv::toChannel16(rgb[0] * 65535.0);
    m_AsShotWhiteRGB.green = qv::toChannel16(rgb[1] * 65535.0);
    m_AsShotWhiteRGB.blue = qv::toChannel16(rgb[2] * 65535.0);
}

// Without a usable second matrix the first stands alone; otherwise the entry-wise mean of the two
// is used.
CStdMatrix CDNGTranspose::averageMatrix() const {
    if (!m_fTwoMatrices) {
        return m_Matrix1;
    }
    return (m_Matrix1 + m_Matrix2) / 2.0;
}

void CDNGTranspose::CalcAsShotWhiteXYZ(CCIEXYZ& white) const {
    // The neutral comes first but needs a valid matrix. Then comes the stored chromaticity with Y
    // = 1, and last an XYZ of all ones.
    if (m_AsShotNeutral.size() == 3 && m_fValid) {
        const CCIEXYZ w1 = neutralToXYZ(m_Matrix1, m_AsShotNeutral);
        if (m_fTwoMatrices) {
            const CCIEXYZ w2 = neutralToXYZ(m_Matrix2, m_AsShotNeutral);
            // Both whites are already scaled to Y = 1 before they are averaged.
            white = (w1 + w2) / 2.0;
        } else {
            white = w1;
        }
    } else if (m_AsShotWhiteXY.size() == 2) {
        white = xyzOfChromaticity(m_AsShotWhiteXY[0], m_AsShotWhiteXY[1]);
    } else {
        white = CCIEXYZ(1.0, 1.0, 1.0);
    }
}

void CDNGTranspose::CalcWhiteRGB(double x, double y, std::vector<double>& rgb) const {
    // It starts from 1, 1, 1, so every early return gives a neutral answer.
    rgb.assign(3, 1.0);
    if (!m_fValid) {
        return;
    }
    CStdMatrix inverse = averageMatrix();
    inverse.Inverse();
    // The inverse of camera-to-XYZ takes the XYZ of (x, y) back to camera RGB.
    const CStdVector v = inverse * xyzOfChromaticity(x, y);
    const double largest = std::max({v[0], v[1], v[2]});
    // Non-positive, NaN or infinite maxima are rejected, so the division below never divides by
    // zero or spreads NaN.
    if (!(largest > 0.0) || !std::isfinite(largest)) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // The largest channel becomes 1: (0.4, 0.8, 0.6) turns into (0.5, 1, 0.75).
        rgb[i] = v[i] / largest;
    }
}

void CDNGTranspose::CalcAsShotWhiteRGB(std::vector<double>& rgb) const {
    if (m_AsShotNeutral.size() == 3) {
        // The neutral is taken as stored, without renormalising.
        rgb = m_AsShotNeutral;
    } else if (m_AsShotWhiteXY.size() == 2) {
        CalcWhiteRGB(m_AsShotWhiteXY[0], m_AsShotWhiteXY[1], rgb);
    } else {
        rgb.assign(3, 1.0);
    }
}

void CDNGTranspose::GetAsShotInfo(long& temperature, long& tint) const {
    const CCIEYxy yxy = m_AsShotWhiteXYZ.GetCIEYxy();
    unsigned short t = 0;
    double distance = 0.0;
    // Entries 1 and 2 are x and y, matching the CCIEYxy(Y, x, y) order used above.
    CCIEXYZ::GetTempFromXY(yxy[1], yxy[2], t, distance);
    temperature = t;
    // A distance of 0.01 becomes a tint of 30.
    tint = qv::clampToInt<long>(kTintScale * distance);
}

bool CDNGTranspose::Calc(const CStdMatrix& outputMatrix, long exposure, long shadow, bool asShot,
                         long temperature, long tint, RGBColor& white, CStdMatrix& result,
                         long& shadowLevel) const {
    if (!m_fValid || !is3x3(outputMatrix)) {
        return false;
    }
    CCIEXYZ w;
    // The clip starts as the as-shot white. For a chosen balance it is raised, channel by channel,
    // to the larger of the two whites.
    RGBColor clip = m_AsShotWhiteRGB;
    if (asShot) {
        w = m_AsShotWhiteXYZ;
    } else {
        // Pull the tint back towards the daylight locus in steps of 1/3,000 until the point is
        // a real colour; the locus point itself is taken whatever it is.
        const unsigned short kelvin =
            qv::clampToInt<unsigned short>(static_cast<double>(temperature));
        // A tint of 60 gives t = 0.02.
        const double t = static_cast<double>(tint) / kTintScale;
        double x = 0.0;
        double y = 0.0;
        for (int i = 0; i <= kTintSteps; ++i) {
            const double step = i / kTintScale;
            // With t = 0.02, the loop tries 0.02, then about 0.01967, and so on, reaching exactly
            // 0 at i = 60. Negative tints rise towards 0 the same way, and max/min stop d from
            // crossing zero.
            const double d = t >= 0.0 ? std::max(t - step, 0.0) : std::min(t + step, 0.0);
            // A failure here returns before any output has been touched.
            if (!CCIEXYZ::GetXYFromTemp(kelvin, d, x, y)) {
                return false;
            }
            if (realChromaticity(x, y) || d == 0.0) {
                break;
            }
        }
        w = xyzOfChromaticity(x, y);
        std::vector<double> rgb;
        CalcWhiteRGB(x, y, rgb);
        // Taking the maximum keeps the clip no lower than the as-shot white in any channel.
        clip.red = std::max(qv::toChannel16(rgb[0] * 65535.0), m_AsShotWhiteRGB.red);
        clip.green = std::max(qv::toChannel16(rgb[1] * 65535.0), m_AsShotWhiteRGB.green);
        clip.blue = std::max(qv::toChannel16(rgb[2] * 65535.0), m_AsShotWhiteRGB.blue);
    }

    CCIEXYZ d65(ILLUMINANT_D65);
    // w has Y = 1 on every path, so D65 is scaled to match.
    d65 = d65 / d65[1];
    // Exposure is in hundredths of a stop: 100 doubles the gain and -50 gives about 0.707.
    const double gain = std::pow(2.0, static_cast<double>(exposure) / 100.0);
    CStdMatrix balance(3, 3);
    for (int i = 0; i < 3; ++i) {
        // Each XYZ channel of the white is mapped onto D65. A zero component gives a zero gain
        // instead of a division by zero.
        balance.Set(i, i, w[i] != 0.0 ? d65[i] / w[i] * gain : 0.0);
    }

    CStdMatrix camera = averageMatrix();
    if (m_fTwoMatrices) {
        unsigned short t1 = 0;
        unsigned short t2 = 0;
        const bool known1 = CDNGFile::GetIlluminantTemperatue(m_nIlluminant1, t1);
        const bool known2 = CDNGFile::GetIlluminantTemperatue(m_nIlluminant2, t2);
        // Interpolation needs both illuminant temperatures, with the second one hotter; otherwise
        // the average is kept.
        if (known1 && known2 && t2 > t1) {
            const CCIEYxy yxy = w.GetCIEYxy();
            unsigned short tw = 0;
            double distance = 0.0;
            CCIEXYZ::GetTempFromXY(yxy[1], yxy[2], tw, distance);
            // Not limited to 0 ... 1: whites beyond the two illuminants extrapolate.
            const double f = (static_cast<double>(tw) - t1) / (static_cast<double>(t2) - t1);
            camera = m_Matrix2 * f + m_Matrix1 * (1.0 - f);
        }
    }

    // The camera matrix applies first, taking camera RGB to XYZ, and the balance then acts in XYZ.
    CStdMatrix m = balance * camera;
    m /= kCameraToXYZScale;
    CStdMatrix inverse = outputMatrix;
    inverse.Inverse();
    // The inverse of the output matrix then takes XYZ to the target RGB.
    result = inverse * m;
    white = clip;
    // A shadow of 100 gives 100 × 0.25 / 255 × 65535, which is about 6425.
    shadowLevel = qv::clampToInt<long>(static_cast<double>(shadow) * 0.25 / 255.0 * 65535.0);
    return true;
}
