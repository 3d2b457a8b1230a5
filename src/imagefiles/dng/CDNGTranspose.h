#pragma once

#include "foundation/CCIEXYZ.h"
#include "foundation/CRGBMatrix.h"
#include "foundation/CStdMatrix.h"
#include "imagefiles/dng/CDNGFile.h"

#include <vector>

// The colour description of one DNG: camera-to-XYZ matrices for one or two calibration
// illuminants and the as-shot white. From it Calc derives the matrix that takes decoded linear
// camera RGB to a working space for a chosen white balance and exposure.
class CDNGTranspose {
public:
    CDNGTranspose();
    CDNGTranspose(const CDNGTranspose& other);
    CDNGTranspose& operator=(const CDNGTranspose& other);
    virtual ~CDNGTranspose();

    // matrix1 and matrix2 map camera RGB to XYZ under the two illuminants (baseline exposure
    // included); asShotNeutral holds 0 or 3 entries, asShotWhiteXY 0 or 2.
    void Create(CDNGFile::Illuminant_Type illuminant1, CDNGFile::Illuminant_Type illuminant2,
                const CStdMatrix& matrix1, const CStdMatrix& matrix2, bool twoMatrices,
                const std::vector<double>& asShotNeutral, const std::vector<double>& asShotWhiteXY);

    bool IsValid() const { return m_fValid; }

    // The as-shot white in XYZ with Y = 1.
    void CalcAsShotWhiteXYZ(CCIEXYZ& white) const;
    // The as-shot white in camera RGB, largest channel 1.
    void CalcAsShotWhiteRGB(std::vector<double>& rgb) const;
    // The camera RGB of the chromaticity (x, y), largest channel 1.
    void CalcWhiteRGB(double x, double y, std::vector<double>& rgb) const;
    // The as-shot white as a colour temperature in kelvin and a tint (3,000 x the signed
    // distance from the daylight locus).
    void GetAsShotInfo(long& temperature, long& tint) const;

    // The development matrix from 16-bit camera values to the target space of outputMatrix
    // (target RGB to XYZ), with the per-channel clip (white) and the black level that go with
    // it. Exposure is in hundredths of a stop, shadow 0 ... 100. False, with the outputs left
    // alone, when the temperature has no chromaticity (below 1,563 K).
    bool Calc(const CStdMatrix& outputMatrix, long exposure, long shadow, bool asShot,
              long temperature, long tint, RGBColor& white, CStdMatrix& result,
              long& shadowLevel) const;

    const CCIEXYZ& GetAsShotWhiteXYZ() const { return m_AsShotWhiteXYZ; }
    const RGBColor& GetAsShotWhiteRGB() const { return m_AsShotWhiteRGB; }

private:
    CStdMatrix averageMatrix() const;

    bool m_fValid = false;
    CDNGFile::Illuminant_Type m_nIlluminant1 = CDNGFile::Illuminant_Unknown;
    CDNGFile::Illuminant_Type m_nIlluminant2 = CDNGFile::Illuminant_Unknown;
    CStdMatrix m_Matrix1;
    CStdMatrix m_Matrix2;
    bool m_fTwoMatrices = false;
    std::vector<double> m_AsShotNeutral;
    std::vector<double> m_AsShotWhiteXY;
    CCIEXYZ m_AsShotWhiteXYZ;
    RGBColor m_AsShotWhiteRGB{};
};
