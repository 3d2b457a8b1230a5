#pragma once

#include "foundation/CCIEXYZ.h"

#include <vector>

// A luminance-dependent grey balance built from measured grey patches: for every tenth of Y
// it holds the per-channel gains that give a patch of that luminance the chromaticity of the
// working white.
class CGrayCorrection {
public:
    CGrayCorrection();
    CGrayCorrection(const CGrayCorrection& other) = default;
    CGrayCorrection& operator=(const CGrayCorrection& other) = default;
    virtual ~CGrayCorrection();

    // Builds the gain table from the patches above the minimum tone; true when one was used.
    bool MakeCorrectData(const std::vector<CCIEXYZ>& patches, const CCIEXYZ& white);
    void Correct(CCIEXYZ* values, long count) const;
    void Correct(CCIEXYZ& value) const;
    // The median of the three numbers.
    static double GetMidValue(double a, double b, double c);
    void DebugOut() const;

    // One entry per tenth of Y, from 0 to 199.9.
    static constexpr int kEntryCount = 2000;
    static constexpr double kEntryStep = 0.1;

private:
    friend struct CGrayCorrectionTestAccess;

    std::vector<CCIEXYZ> m_CorrectData;
    CCIEXYZ m_Balance;
    int m_iBase;
    double m_MinTone;
};
