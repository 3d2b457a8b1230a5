/*
 * Bounds and conversions behind the colour editor's fields. Each bound returns the limit a field
 * should show, or nothing when the typed value stands. hueBetween keeps a free colour's hue
 * between its neighbours across the 0/360 wrap, and linkColorChart copies chart pairs into the
 * document's colour arrays.
 */
#include "editors/ColorCalibRules.h"

#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
constexpr double kPi = 3.14159265358;
double rad(double degrees) { return degrees / 180.0 * kPi; }
} // namespace

std::optional<double> ColorCalibRules::boundHue(double v) {
    if (v < 0.0) {
        return 0.0;
    }
    if (v > kMaxHue) {
        return kMaxHue;
    }
    return std::nullopt;
}

std::optional<double> ColorCalibRules::boundOffset(double v) {
    // The integer from clampToInt is what gets compared, so a fraction whose integer lies within
    // 0..99 keeps its typed text.
    const int i = clampToInt<int>(v);
    if (i < 0) {
        return 0.0;
    }
    if (i > kMaxOffset) {
        return kMaxOffset;
    }
    return std::nullopt;
}

std::optional<double> ColorCalibRules::boundSatAll(double v) {
    const int i = clampToInt<int>(v);
    if (i < kMinSat) {
        return kMinSat;
    }
    if (i > kMaxSat) {
        return kMaxSat;
    }
    return std::nullopt;
}

std::optional<double> ColorCalibRules::boundSat(double v) {
    if (v < kMinSat) {
        return kMinSat;
    }
    if (v > kMaxSat) {
        return kMaxSat;
    }
    return std::nullopt;
}

std::optional<int> ColorCalibRules::boundCount(int v) {
    if (v < kMinColors) {
        return kMinColors;
    }
    if (v > kMaxColors) {
        return kMaxColors;
    }
    return std::nullopt;
}

// Clamps into 1..count, with a count below 1 treated as 1: v 7 with count 5 gives 5, and any v
// with count 0 gives 1.
int ColorCalibRules::boundNumber(int v, int count) {
    return std::min(std::max(v, 1), std::max(count, 1));
}

// Sines make the test wrap round 360. With prev 350, next 10 and v 0, both sin(10°) values exceed
// the margin, so it passes. v must lie more than the margin past prev and before next, each gap
// under 180°.
bool ColorCalibRules::hueBetween(double v, double prev, double next) {
    const double margin = std::sin(rad(kHueMargin));
    return std::sin(rad(v - prev)) > margin && std::sin(rad(next - v)) > margin;
}

void ColorCalibRules::fixedFromMark(const CCIELCh& first, double& sat, double& hue) {
    // Both are cut to tenths before the hue is reduced: hue 370.0 becomes 10.0 and -30.0 becomes
    // 330.0.
    sat = clampToInt<int>(first[1] * 10.0) / 10.0;
    double h = clampToInt<int>(first[2] * 10.0) / 10.0;
    h = std::fmod(h, 360.0);
    if (h < 0) {
        h += 360.0;
    }
    hue = h;
}

bool ColorCalibRules::linkColorChart(_ColorCalibDocData& data, const std::vector<_TwoCIELCh>& pairs,
                                     int& colorNumber) {
    // Fewer pairs return before anything is written, so data and colorNumber stay as they were.
    if (pairs.size() < static_cast<size_t>(kMinColors)) {
        return false;
    }
    const int n = static_cast<int>(std::min<size_t>(pairs.size(), kMaxColors));
    data.ColorCount = static_cast<short>(n);
    // With 5 pairs the count becomes 5 and a selected colour 8 becomes 5; slots from n on are
    // zeroed below.
    if (colorNumber > n) {
        colorNumber = n;
    }
    for (int j = 0; j < kMaxColors; ++j) {
        if (j < n) {
            // The pair's second becomes the reference and its first both the before and the after
            // colour, so after starts equal to before.
            data.ChartLchRef[j] = pairs[static_cast<size_t>(j)].second;
            data.LchBefore[j] = pairs[static_cast<size_t>(j)].first;
            data.LchAfter[j] = pairs[static_cast<size_t>(j)].first;
        } else {
            data.ChartLchRef[j] = CCIELCh(0, 0, 0);
            data.LchBefore[j] = CCIELCh(0, 0, 0);
            data.LchAfter[j] = CCIELCh(0, 0, 0);
        }
    }
    // The start hue follows the first colour's hue, cut to tenths.
    data.StartPos = clampToInt<int>(data.LchAfter[0][2] * 10.0) / 10.0;
    return true;
}

// Only the upper limit is held.
double ColorCalibRules::holdOffset(double offset) { return std::min(offset, kMaxOffset); }

} // namespace qv
