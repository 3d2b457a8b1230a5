/*
 * Keeps a slider's thumb positions on an integer scale and does all its geometry and colour work
 * without any widget. Positions are clamped to the range whenever they are set. setBounds gives
 * the pixel size from which thumbOrigin, scalePosition and stripColor measure, with y upward. A
 * press picks the thumb nearest the pointer and jumps it there, and drags move that thumb. Each
 * change goes to the report callback with the whole position list. Backgrounds are linear colour
 * ramps or, in hue mode, a table built in Init of LCh colours converted through Lab and XYZ to
 * gamma-encoded RGB.
 */
#include "editors/MultiSliderModel.h"

#include "foundation/CCIELCh.h"
#include "foundation/CCIELab.h"
#include "foundation/CCIEXYZ.h"
#include "foundation/NumberConv.h"

#include <cmath>
#include <cstdlib>

namespace qv {
namespace {

// The thumb images leave 5 pixels of the thickness free, which is what centres a click on a
// thumb at the thumb's own position.
constexpr int kThumbInset = 5;
// The hue scale leaves 5 pixels at each end of the track.
constexpr int kHueScaleInset = 10;
// Every hue-scale colour has lightness 65 and chroma 100. Channels are encoded by a plain power of
// 1/2.4 with no linear segment.
constexpr double kHueL = 65.0;
constexpr double kHueC = 100.0;
constexpr double kHueGammaInv = 1.0 / 2.4;

// sRGB primaries (IEC 61966-2-1), RGB to XYZ, by rows.
constexpr double kSRGBToXYZ[3][3] = {
    {0.4124, 0.3576, 0.1805},
    {0.2126, 0.7152, 0.0722},
    {0.0193, 0.1192, 0.9505},
};

struct Inverse3 {
    double m[3][3];
};

// The inverse is the cofactors divided by the determinant, with row r, column c of the result in
// m[r][c].
Inverse3 invert(const double a[3][3]) {
    Inverse3 r{};
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    r.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    r.m[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    r.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    return r;
}

// Maps linear 0 to 1 onto 16 bits. Negatives give 0, and values at or above 1 after encoding give
// 65535; 0.18 encodes to about 0.489, which is about 32076.
uint16_t encodeHueChannel(double c) {
    if (c < 0.0) {
        return 0;
    }
    const double e = std::pow(c, kHueGammaInv);
    if (e >= 1.0) {
        return 65535;
    }
    return toChannel16(e * 65535.0);
}

// t runs from 0 at the track's start to 1 at its end. Cool to warm goes from (0.25, 0.75, 1) to
// (1, 0.5, 0.25), and green to magenta from (0.25, 1, 0.25) to (1, 0.25, 1). Any other mode gives
// black.
SliderRGB rampColor(int mode, double t) {
    switch (mode) {
    case kBackBlackToWhite:
        return {t, t, t};
    case kBackWhiteToBlack:
        return {1.0 - t, 1.0 - t, 1.0 - t};
    case kBackCoolToWarm:
        return {(1.0 - t) * 0.25 + t, (1.0 - t) * 0.75 + 0.5 * t, 0.25 * t + (1.0 - t)};
    case kBackGreenToMagenta: {
        const double rb = (1.0 - t) * 0.25 + t;
        return {rb, 0.25 * t + (1.0 - t), rb};
    }
    default:
        return {};
    }
}

} // namespace

void MultiSliderModel::Init(const std::vector<int>* positions, int minPos, int maxPos, bool vert,
                            int mode) {
    // A null list leaves the slider with no thumbs.
    m_vPos = positions ? *positions : std::vector<int>{};
    m_minPos = minPos;
    m_maxPos = maxPos;
    m_fVert = vert ? 1 : 0;
    m_BackMode = mode;
    for (int& p : m_vPos) {
        p = clampPos(p);
    }
    if (m_DragIndex >= thumbCount()) {
        m_DragIndex = -1;
    }
    // The hue table is built from the bounds at this moment, so setBounds must come first. Other
    // modes leave any old table in place.
    if (mode == kBackHue) {
        MakeLChScale(&m_vLChScale);
    }
}

int MultiSliderModel::clampPos(int pos) const {
    // An empty or inverted range pins every position to the minimum. With a range of 0 to 255, -3
    // gives 0 and 300 gives 255.
    if (m_maxPos <= m_minPos) {
        return m_minPos;
    }
    return pos < m_minPos ? m_minPos : (pos > m_maxPos ? m_maxPos : pos);
}

void MultiSliderModel::SetPos(int index, int pos) {
    // Out-of-range indexes are ignored here, and GetPos answers the minimum for them.
    if (index < 0 || index >= thumbCount()) {
        return;
    }
    m_vPos[static_cast<size_t>(index)] = clampPos(pos);
}

int MultiSliderModel::GetPos(int index) const {
    if (index < 0 || index >= thumbCount()) {
        return m_minPos;
    }
    return m_vPos[static_cast<size_t>(index)];
}

void MultiSliderModel::SetPosV(const std::vector<int>* positions) {
    m_vPos = positions ? *positions : std::vector<int>{};
    for (int& p : m_vPos) {
        p = clampPos(p);
    }
    // A drag whose thumb went away cannot go on moving it.
    if (m_DragIndex >= thumbCount()) {
        m_DragIndex = -1;
    }
}

void MultiSliderModel::setBounds(double width, double height) {
    // Sizes that are not finite or not positive count as 0.
    m_W = std::isfinite(width) && width > 0.0 ? width : 0.0;
    m_H = std::isfinite(height) && height > 0.0 ? height : 0.0;
}

// Thickness is the size across the track; stripCount is the size along it.
int MultiSliderModel::thickness() const {
    return clampToInt<int>(m_fVert ? m_W : m_H);
}

int MultiSliderModel::stripCount() const {
    return clampToInt<int>(m_fVert ? m_H : m_W);
}

// On a horizontal slider 20 pixels high, thumbs are 15 wide and 20 high; a vertical slider swaps
// the two.
double MultiSliderModel::thumbWidth() const {
    const int t = thickness();
    return m_fVert ? t : std::max(t - kThumbInset, 0);
}

double MultiSliderModel::thumbHeight() const {
    const int t = thickness();
    return m_fVert ? std::max(t - kThumbInset, 0) : t;
}

int MultiSliderModel::scalePosition(double x, double y) const {
    if (m_maxPos <= m_minPos) {
        return m_minPos;
    }
    double frac;
    if (m_fVert) {
        const double free = m_W - kThumbInset;
        frac = (y + free / 2.0 - thumbHeight()) / (m_H - free);
    } else {
        // On a horizontal slider 200 by 20, free is 15 and the thumb width is 15, so frac = (x -
        // 7.5) / 185. x = 7.5 gives the minimum, x = 192.5 the maximum, and x = 100 over 0 to 255
        // gives trunc(127.5) = 127.
        const double free = m_H - kThumbInset;
        frac = (x + free / 2.0 - thumbWidth()) / (m_W - free);
    }
    // A track of no length (or a pointer far off) gives no usable fraction.
    if (!std::isfinite(frac)) {
        return m_minPos;
    }
    const double span = static_cast<double>(m_maxPos) - static_cast<double>(m_minPos);
    // Truncation rounds toward the minimum, and results outside the range are clamped.
    const double p = static_cast<double>(m_minPos) + std::trunc(frac * span);
    return clampToInt<int>(p, m_minPos, m_maxPos, m_minPos);
}

void MultiSliderModel::report(int index) {
    if (m_report) {
        // The receiver gets the live position vector, not a copy, with the thumb index or -1 for a
        // release.
        m_report(&m_vPos, index);
    }
}

bool MultiSliderModel::mouseDown(double x, double y) {
    // The drag is cleared first, so a disabled or empty slider ends with no thumb held.
    m_DragIndex = -1;
    if (!m_fEnable) {
        return false;
    }
    const int p = scalePosition(x, y);
    long long best = -1;
    for (int i = 0; i < thumbCount(); ++i) {
        // Distances are taken in long long so the difference of two far-apart ints cannot
        // overflow, and the strict < gives ties to the lower index. With positions {10, 200} and a
        // press at 100, thumb 0 (distance 90) is taken and jumps to 100.
        const long long d = std::llabs(static_cast<long long>(m_vPos[static_cast<size_t>(i)]) - p);
        if (m_DragIndex < 0 || d < best) {
            best = d;
            m_DragIndex = i;
        }
    }
    if (m_DragIndex < 0) {
        return false;
    }
    m_vPos[static_cast<size_t>(m_DragIndex)] = p;
    report(m_DragIndex);
    return true;
}

bool MultiSliderModel::mouseDragged(double x, double y) {
    // Nothing moves unless mouseDown grabbed a thumb and the slider is still enabled.
    if (!m_fEnable || m_DragIndex < 0 || m_DragIndex >= thumbCount()) {
        return false;
    }
    m_vPos[static_cast<size_t>(m_DragIndex)] = scalePosition(x, y);
    report(m_DragIndex);
    return true;
}

void MultiSliderModel::mouseUp() {
    m_DragIndex = -1;
    // The release is reported even when nothing was held.
    report(-1);
}

bool MultiSliderModel::drawsStrips() const {
    // Strips are drawn for every mode from kBackBlackToWhite to kBackHue except kBackGrey. Other
    // modes get fillColor, which is grey 0.5 for kBackGrey and black otherwise.
    return m_BackMode >= kBackBlackToWhite && m_BackMode <= kBackHue && m_BackMode != kBackGrey;
}

SliderRGB MultiSliderModel::fillColor() const {
    if (m_BackMode == kBackGrey) {
        return {0.5, 0.5, 0.5};
    }
    return {};
}

SliderRGB MultiSliderModel::stripColor(int i) const {
    const int n = stripCount();
    // The first l and last l strips, half the thumb's free thickness, take the end colours, so the
    // ramp runs between the outermost thumb centres. For 200 by 20, l = 7: strips 0 to 6 get t =
    // 0, strips 193 to 199 get t = 1, and strip 100 gets 93 / 186 = 0.5.
    const int l = (thickness() - kThumbInset) / 2;
    const bool before = i < l;
    const bool beyond = !before && i >= n - l;
    if (m_BackMode == kBackHue) {
        // A track too short for a scale has none: it draws black.
        if (m_vLChScale.empty()) {
            return {};
        }
        size_t k = 0;
        if (beyond) {
            k = m_vLChScale.size() - 1;
        } else if (!before) {
            // The table index scales the same way: width 200 gives 190 entries, and strip 100
            // takes entry 93 * 190 / 186 = 95.
            k = static_cast<size_t>(i - l) * m_vLChScale.size() / static_cast<size_t>(n - 2 * l);
            if (k >= m_vLChScale.size()) {
                k = m_vLChScale.size() - 1;
            }
        }
        const RGBColor& c = m_vLChScale[k];
        // The top 8 bits of each 16-bit channel give the 0 to 1 colour.
        return {(c.red >> 8) / 255.0, (c.green >> 8) / 255.0, (c.blue >> 8) / 255.0};
    }
    double t = 0.0;
    if (beyond) {
        t = 1.0;
    } else if (!before) {
        t = static_cast<double>(i - l) / static_cast<double>(n - 2 * l);
    }
    return rampColor(m_BackMode, t);
}

SliderPoint MultiSliderModel::thumbOrigin(int index) const {
    const int v = GetPos(index);
    // An empty range puts every thumb at the start.
    float frac = 0.0f;
    if (m_maxPos > m_minPos) {
        frac = static_cast<float>(v - m_minPos) / static_cast<float>(m_maxPos - m_minPos);
    }
    const int half = (thickness() - kThumbInset) / 2;
    if (m_fVert) {
        return {m_W - thumbWidth(), frac * (m_H - 2.0 * half) + half - thumbHeight() / 2.0};
    }
    // Thumb centres run from half to length - half. For 200 by 20, position 127 of 0 to 255
    // centres at about 0.498 * 186 + 7 = 99.6, which gives origin x 92.1.
    return {frac * (m_W - 2.0 * half) + half - thumbWidth() / 2.0, m_H - thumbHeight()};
}

void MultiSliderModel::MakeLChScale(std::vector<RGBColor>* scale) const {
    if (!scale) {
        return;
    }
    // There is one colour per pixel of track, less 10. Hue i * 360 / n spaces the colours evenly
    // from 0 up to but not including 360; a 200-pixel track gives 190 colours about 1.9 degrees
    // apart.
    const double length = (m_fVert ? m_H : m_W) - kHueScaleInset;
    const int n = clampToInt<int>(length, 0);
    scale->assign(static_cast<size_t>(n), RGBColor{0, 0, 0});
    for (int i = 0; i < n; ++i) {
        GetLChColor(static_cast<double>(i) * 360.0 / n, &(*scale)[static_cast<size_t>(i)]);
    }
}

void MultiSliderModel::GetLChColor(double hue, RGBColor* color) {
    if (!color) {
        return;
    }
    // The inverse matrix is computed once, on first use, and shared by every later call.
    static const Inverse3 toRGB = invert(kSRGBToXYZ);
    const CCIEXYZ xyz = CCIELCh(kHueL, kHueC, hue).GetCIELab().GetCIEXYZ();
    double rgb[3];
    for (int r = 0; r < 3; ++r) {
        // Each row of the inverse turns XYZ into one linear channel, which is divided by 100
        // before encoding.
        rgb[r] = (toRGB.m[r][0] * xyz[0] + toRGB.m[r][1] * xyz[1] + toRGB.m[r][2] * xyz[2]) / 100.0;
    }
    color->red = encodeHueChannel(rgb[0]);
    color->green = encodeHueChannel(rgb[1]);
    color->blue = encodeHueChannel(rgb[2]);
}

} // namespace qv
