#pragma once

#include "foundation/CCIEXYZ.h"

// The Planckian locus every 10 mired: row i lies at i * 10 mired (10^6 / (10 i) K, row 0 being
// the infinite temperature) and holds {u, v, t}, the locus point in the CIE 1960 (u, v) diagram
// and the direction t = du/dv of the isotemperature line through it.
inline constexpr int kBlackbodyRows = 65;
extern const double blackbody[kBlackbodyRows][3];

namespace qv {

struct DaylightIlluminant {
    double x;
    double y;
    char caption[32];
};

} // namespace qv

// The chromaticities of the CIE daylight illuminants D50, D55, D65 and D75 with their captions.
inline constexpr int kDaylightIlluminantCount = 4;
extern const qv::DaylightIlluminant gDaylightIlluminant_tbl[kDaylightIlluminantCount];

// A chromaticity paired with a colour temperature, built from either.
class CColorTemperature {
public:
    // D65's chromaticity at 6500 K, counted as built from a chromaticity.
    CColorTemperature();
    explicit CColorTemperature(unsigned short T);
    explicit CColorTemperature(const _CIExy& xy);
    CColorTemperature(const CColorTemperature&) = default;
    CColorTemperature& operator=(const CColorTemperature&) = default;
    virtual ~CColorTemperature() = default;

    // Values built in different ways differ; two built from temperatures compare their
    // temperatures, otherwise the chromaticities are compared exactly.
    bool operator==(const CColorTemperature& o) const;
    bool operator!=(const CColorTemperature& o) const { return !(*this == o); }

    static bool CalcCIExy(unsigned short T, _CIExy& xy);
    // False, with T = 0 and dist = 0, for a chromaticity without a temperature.
    static bool CalcColorTemperature(const _CIExy& xy, unsigned short& T, double& dist);

    bool IsD65() const;
    // For a value built from a chromaticity that is exactly one of the daylight illuminants,
    // points caption at that illuminant's name ("D50", "D55", "D65", "D75") and returns true;
    // otherwise leaves caption alone and returns false.
    bool GetCaptionStr(const char*& caption) const;

    _CIExy m_xy;
    unsigned short m_Temperature;
    bool m_fByTemperature;
    // Signed (u, v) distance from the daylight point of m_Temperature, when built from a
    // chromaticity; 0 otherwise.
    double m_Distance;
};
