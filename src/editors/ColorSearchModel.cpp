/*
 * Holds the colour search's arithmetic: a starting colour and a base, both in CIEXYZ, plus three
 * integer offsets that CalcXYZ applies to the base in CIE LCh whenever a colour is needed.
 * Stepping through patchEvent or MoveOff only moves the offsets, with saturating addition.
 * setBaseFromSliders and setBaseFromFields replace the base and zero the offsets, and reset goes
 * back to the start. view gathers all the display data in one pass: patch colours, delta E, the
 * gamut flag, unit texts and slider positions. Without a converter, patches are white, the white
 * point is D65 and typed RGB gives a black base.
 */
#include "editors/ColorSearchModel.h"

#include "editors/FieldNumber.h"
#include "engine/CColorConverter.h"
#include "foundation/CCIELab.h"
#include "foundation/CCIEYxy.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace qv {
namespace {

// Limits of the typed values; the Y of Yxy shares the XYZ limit.
constexpr double kTypedXYZMax = 200.0;
constexpr double kTypedLMax = 200.0;
constexpr double kTypedABMax = 200.0;
constexpr int kTypedRGBMax = 255;
// A typed 8-bit value fills the high byte; the low byte is all ones.
constexpr int kRGBLowByte = 255;

double bound(double v, double lo, double hi) {
    return std::clamp(v, lo, hi);
}

// The sum is formed in 64 bits and then saturated, so repeated steps stop at the int range instead
// of wrapping; for example, INT_MAX plus 5 stays INT_MAX.
int addOffset(int a, int b) {
    const long long s = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(s, INT_MIN, INT_MAX));
}

std::string oneDecimal(double v) {
    return formatFixed(v, 1);
}

} // namespace

// Both the starting colour and the base are set, but the offsets are left as they are.
void ColorSearchModel::setXYZ(const CCIEXYZ& xyz) {
    m_Xyz0 = CCIEXYZ(xyz[0], xyz[1], xyz[2]);
    m_Xyz = m_Xyz0;
}

// The result is the base with the current offsets applied, computed fresh on every call.
CCIEXYZ ColorSearchModel::getXYZ() const {
    return CalcXYZ(m_Xyz, m_Offset[0], m_Offset[1], m_Offset[2]);
}

CCIEXYZ ColorSearchModel::GetWhitePoint() const {
    if (m_pConv) {
        return m_pConv->GetWhitePoint();
    }
    return CCIEXYZ(ILLUMINANT_D65);
}

// Goes to Lab under the white point, then to LCh: adds dL to L*, adds dC to chroma and turns the
// hue by dh degrees. Chroma is floored at 0 so that a large negative dC gives grey instead of
// flipping to the opposite hue. For example, Lab (50, 0, 10) has C = 10 and h = 90°; with dC =
// -15, C becomes max(-5, 0) = 0, which gives the neutral L* 50.
CCIEXYZ ColorSearchModel::CalcXYZ(const CCIEXYZ& xyz, long dL, long dC, long dh) const {
    const CCIEXYZ white = GetWhitePoint();
    const CCIELab lab = xyz.GetCIELab(white);
    const double L = lab[0] + static_cast<double>(dL);
    const double C = std::max(std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]) + static_cast<double>(dC), 0.0);
    const double h = std::atan2(lab[2], lab[1]) + static_cast<double>(dh) * kColourPi / 180.0;
    return CCIELab(L, C * std::cos(h), C * std::sin(h)).GetCIEXYZ(white);
}

// Replaces the offsets outright and always answers true.
bool ColorSearchModel::MoveTo(int o0, int o1, int o2) {
    m_Offset = {o0, o1, o2};
    return true;
}

// Adds to the current offsets with saturation and always answers true.
bool ColorSearchModel::MoveOff(int o0, int o1, int o2) {
    m_Offset = {addOffset(m_Offset[0], o0), addOffset(m_Offset[1], o1),
                addOffset(m_Offset[2], o2)};
    return true;
}

void ColorSearchModel::reset() {
    m_Xyz = m_Xyz0;
    m_Offset = {0, 0, 0};
}

// The neighbour indices follow ColorSearchNeighbour. An unknown index changes nothing. With a step
// of 5, kDarker calls MoveOff(-5, 0, 0).
void ColorSearchModel::patchEvent(int neighbour, int cause) {
    if (cause != 0) {
        return;
    }
    const int s = m_Step;
    switch (neighbour) {
    case kLighter: MoveOff(s, 0, 0); break;
    case kDarker: MoveOff(-s, 0, 0); break;
    case kMoreChroma: MoveOff(0, s, 0); break;
    case kLessChroma: MoveOff(0, -s, 0); break;
    case kHueUp: MoveOff(0, 0, s); break;
    case kHueDown: MoveOff(0, 0, -s); break;
    default: break;
    }
}

// Turns hue degrees into radians and sets a* = C cos h and b* = C sin h. For example, lum 50,
// chroma 20 and hue 90 give about Lab (50, 0, 20). Zeroing the offsets makes the result equal the
// new base.
void ColorSearchModel::setBaseFromSliders(int lum, int chroma, int hue) {
    const double h = static_cast<double>(hue) * std::numbers::pi / 180.0;
    m_Xyz = CCIELab(lum, chroma * std::cos(h), chroma * std::sin(h)).GetCIEXYZ(GetWhitePoint());
    m_Offset = {0, 0, 0};
}

std::array<double, 3> ColorSearchModel::setBaseFromFields(int unit,
                                                          const std::array<double, 3>& typed) {
    std::array<double, 3> v = typed;
    switch (unit) {
    case kUnitXYZ:
        for (double& c : v) {
            c = bound(c, 0.0, kTypedXYZMax);
        }
        m_Xyz = CCIEXYZ(v[0], v[1], v[2]);
        break;
    case kUnitYxy:
        // Y is bounded like XYZ, and the chromaticities x and y are bounded to 0 ... 1.
        v[0] = bound(v[0], 0.0, kTypedXYZMax);
        v[1] = bound(v[1], 0.0, 1.0);
        v[2] = bound(v[2], 0.0, 1.0);
        m_Xyz = CCIEYxy(v[0], v[1], v[2]).GetCIEXYZ();
        break;
    case kUnitLab:
        v[0] = bound(v[0], 0.0, kTypedLMax);
        v[1] = bound(v[1], -kTypedABMax, kTypedABMax);
        v[2] = bound(v[2], -kTypedABMax, kTypedABMax);
        m_Xyz = CCIELab(v[0], v[1], v[2]).GetCIEXYZ(GetWhitePoint());
        break;
    // Each 8-bit value goes into the high byte of a 16-bit channel; for example, 128 becomes 128 *
    // 256 + 255 = 33023. Without a converter, the XYZ stays all zero.
    case kUnitRGB: {
        RGBColor rgb{};
        uint16_t* ch[3] = {&rgb.red, &rgb.green, &rgb.blue};
        for (int i = 0; i < 3; ++i) {
            const int b = clampToInt<int>(v[static_cast<size_t>(i)], 0, kTypedRGBMax);
            v[static_cast<size_t>(i)] = b;
            *ch[i] = static_cast<uint16_t>(b * 256 + kRGBLowByte);
        }
        CCIEXYZ xyz(0.0, 0.0, 0.0);
        if (m_pConv) {
            m_pConv->ConvertWSRGBtoXYZ(&rgb, &xyz, 1);
        }
        m_Xyz = CCIEXYZ(xyz[0], xyz[1], xyz[2]);
        break;
    }
    default:
        break;
    }
    // The offsets are cleared even for a unit outside the popup, whose base is left unchanged.
    m_Offset = {0, 0, 0};
    return v;
}

// White at full 16-bit scale is the fallback when there is no converter.
RGBColor ColorSearchModel::patchColor(const CCIEXYZ& xyz) const {
    RGBColor rgb{65535, 65535, 65535};
    if (m_pConv) {
        m_pConv->ConvertXYZtoDPRGB(&xyz, &rgb, 1);
    }
    return rgb;
}

ColorSearchView ColorSearchModel::view(int unit) const {
    ColorSearchView v;
    v.result = getXYZ();
    v.before = patchColor(m_Xyz0);
    v.after = patchColor(v.result);
    v.center = v.after;
    const int s = m_Step;
    // Each neighbour is the current offsets plus one step on one axis, in enum order. With step 5
    // and offsets (2, 0, 0), the lighter patch uses (7, 0, 0).
    const int steps[6][3] = {{s, 0, 0}, {-s, 0, 0}, {0, s, 0}, {0, -s, 0}, {0, 0, s}, {0, 0, -s}};
    for (size_t n = 0; n < 6; ++n) {
        v.neighbours[n] = patchColor(CalcXYZ(m_Xyz, addOffset(m_Offset[0], steps[n][0]),
                                             addOffset(m_Offset[1], steps[n][1]),
                                             addOffset(m_Offset[2], steps[n][2])));
    }

    const CCIEXYZ white = GetWhitePoint();
    const CCIELab lab0 = m_Xyz0.GetCIELab(white);
    const CCIELab lab = v.result.GetCIELab(white);
    // Delta E runs from the starting colour to the result under the same white point and is shown
    // with two decimals.
    v.deltaE = formatFixed(lab0.DeltaE(lab), 2, 6);

    // Without a converter, outOfGamut keeps its default false.
    if (m_pConv) {
        bool inside = true;
        m_pConv->CheckXYZinWSRGB(&v.result, &inside, 1);
        v.outOfGamut = !inside;
    }

    v.unitTexts = true;
    switch (unit) {
    case kUnitXYZ:
        v.labels = {"X :", "Y :", "Z :"};
        for (size_t i = 0; i < 3; ++i) {
            v.fields[i] = oneDecimal(v.result[i]);
            v.beforeTexts[i] = v.labels[i] + oneDecimal(m_Xyz0[i]);
        }
        break;
    case kUnitYxy: {
        v.labels = {"Y :", "x :", "y :"};
        const CCIEYxy r = v.result.GetCIEYxy();
        const CCIEYxy b = m_Xyz0.GetCIEYxy();
        for (size_t i = 0; i < 3; ++i) {
            v.fields[i] = oneDecimal(r[i]);
            v.beforeTexts[i] = v.labels[i] + oneDecimal(b[i]);
        }
        break;
    }
    case kUnitLab:
        v.labels = {"L :", "a :", "b :"};
        for (size_t i = 0; i < 3; ++i) {
            v.fields[i] = oneDecimal(lab[i]);
            v.beforeTexts[i] = v.labels[i] + oneDecimal(lab0[i]);
        }
        break;
    case kUnitRGB: {
        v.labels = {"R :", "G :", "B :"};
        RGBColor r{65535, 65535, 65535};
        RGBColor b{65535, 65535, 65535};
        if (m_pConv) {
            m_pConv->ConvertXYZtoWSRGB(&v.result, &r, 1);
            m_pConv->ConvertXYZtoWSRGB(&m_Xyz0, &b, 1);
        }
        // The field shows the high byte of each 16-bit channel; for example, 33023 >> 8 = 128.
        // Without a converter, the defaults give 255.
        const int rv[3] = {r.red >> 8, r.green >> 8, r.blue >> 8};
        const int bv[3] = {b.red >> 8, b.green >> 8, b.blue >> 8};
        for (size_t i = 0; i < 3; ++i) {
            v.fields[i] = std::to_string(rv[i]);
            v.beforeTexts[i] = v.labels[i] + std::to_string(bv[i]);
        }
        break;
    }
    default:
        v.unitTexts = false;
        break;
    }

    // The sliders hold whole units; a value beyond a slider's range stops at its end.
    v.lum = clampToInt<int>(lab[0], 0, kSearchLumMax);
    // Chroma is the length of (a*, b*), measured the same way CalcXYZ measures it.
    v.chroma = clampToInt<int>(std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]), 0, kSearchChromaMax);
    v.hue = sliderHue(lab[1], lab[2]);
    return v;
}

// atan2 answers in -π ... π. Negative angles are moved up by 2π so that the degrees run 0 ... 360
// before the slider check.
int ColorSearchModel::sliderHue(double a, double b) {
    double h = std::atan2(b, a);
    if (h < 0.0) {
        h += 2.0 * std::numbers::pi;
    }
    const int hue = clampToInt<int>(h / std::numbers::pi * 180.0, INT_MIN, INT_MAX, 0);
    // Any value outside the slider's 0 ... kSearchHueMax falls back to 0.
    return (hue > kSearchHueMax || hue < 0) ? 0 : hue;
}

} // namespace qv
