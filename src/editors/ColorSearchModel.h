#pragma once

#include "foundation/CCIEXYZ.h"
#include "foundation/RGBColor.h"

#include <array>
#include <string>

class CColorConverter;

namespace qv {

// The units of the result fields, in the unit popup's order.
enum ColorSearchUnit { kUnitXYZ = 0, kUnitYxy = 1, kUnitLab = 2, kUnitRGB = 3 };

// The neighbour patches, in the order of their outlets m_CPC0 ... m_CPC5.
enum ColorSearchNeighbour {
    kLighter = 0,
    kDarker = 1,
    kMoreChroma = 2,
    kLessChroma = 3,
    kHueUp = 4,
    kHueDown = 5,
};

// Slider ranges: they cover everything the result fields accept, so reading a typed colour back
// through them only drops its fractions.
inline constexpr int kSearchLumMax = 200;
inline constexpr int kSearchChromaMax = 283;
inline constexpr int kSearchHueMax = 360;
inline constexpr int kSearchStepMin = 1;
inline constexpr int kSearchStepMax = 30;
inline constexpr int kSearchStepDefault = 5;

// Everything the dialog shows after an update.
struct ColorSearchView {
    CCIEXYZ result;
    RGBColor before{};
    RGBColor after{};
    RGBColor center{};
    std::array<RGBColor, 6> neighbours{};
    std::string deltaE;
    bool outOfGamut = false;
    // False for a unit index outside the popup: the texts below are left as they were.
    bool unitTexts = false;
    std::array<std::string, 3> labels;
    std::array<std::string, 3> fields;
    std::array<std::string, 3> beforeTexts;
    int lum = 0;
    int chroma = 0;
    int hue = 0;
};

// The colour search's logic: a starting colour, a base colour and integer offsets of
// lightness, chroma and hue (degrees) applied to the base in CIE LCh. Stepping changes only the
// offsets; typing or moving a slider sets a new base and clears them.
class ColorSearchModel {
public:
    void setColorConverter(const CColorConverter* conv) { m_pConv = conv; }
    const CColorConverter* colorConverter() const { return m_pConv; }
    // Starting colour := base := xyz.
    void setXYZ(const CCIEXYZ& xyz);
    CCIEXYZ getXYZ() const;
    CCIEXYZ startXYZ() const { return m_Xyz0; }
    CCIEXYZ baseXYZ() const { return m_Xyz; }
    // The working space's white (Y = 100) with a converter, else D65.
    CCIEXYZ GetWhitePoint() const;
    CCIEXYZ CalcXYZ(const CCIEXYZ& xyz, long dL, long dC, long dh) const;
    bool MoveTo(int o0, int o1, int o2);
    bool MoveOff(int o0, int o1, int o2);
    const std::array<int, 3>& offsets() const { return m_Offset; }
    // Base := starting colour, offsets := 0.
    void reset();

    void setStep(int step) { m_Step = step; }
    int step() const { return m_Step; }

    // A neighbour patch's report; only cause 0 steps.
    void patchEvent(int neighbour, int cause);
    // Base := the CIELAB colour (lum, chroma at hue degrees); offsets := 0.
    void setBaseFromSliders(int lum, int chroma, int hue);
    // Base := the typed values in the unit, each held to the unit's bounds; offsets := 0. The
    // dialog then reads the base back through its sliders (whole units of L*, chroma and hue).
    // Answers the bounded values. Another unit leaves the base as it is.
    std::array<double, 3> setBaseFromFields(int unit, const std::array<double, 3>& typed);

    // What the dialog shows for the unit.
    ColorSearchView view(int unit) const;
    // The display colour of a patch: the converter's display RGB, white without one.
    RGBColor patchColor(const CCIEXYZ& xyz) const;
    // The hue slider's whole degrees of (a*, b*): 0 ... 360, a hue a hair below 0 giving 360.
    static int sliderHue(double a, double b);

private:
    const CColorConverter* m_pConv = nullptr;
    std::array<int, 3> m_Offset{0, 0, 0};
    int m_Step = kSearchStepDefault;
    CCIEXYZ m_Xyz0{0.0, 0.0, 0.0};
    CCIEXYZ m_Xyz{0.0, 0.0, 0.0};
};

} // namespace qv
