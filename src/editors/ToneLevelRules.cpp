/*
 * Stateless level rules: black and white are bounded against each other, midKnob and gammaFromMid
 * convert between the gamma and the mid knob's position, and inputKnob applies them for whichever
 * knob was dragged, always ending with the mid knob strictly between black and white.
 */
#include "editors/ToneLevelRules.h"

#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
constexpr int kLevelMin = 0;
constexpr int kLevelMax = 255;

int keepMidInside(int black, int mid, int white) {
    if (mid <= black) {
        return black + 1;
    }
    if (mid >= white) {
        return white - 1;
    }
    return mid;
}
} // namespace

int ToneLevelRules::boundBlack(int value, int white) {
    // With white 100, a black of 80 becomes 68; with white 20, black holds at 0, so the span can
    // fall short of kMinSpan.
    if (value >= white - kMinSpan) {
        return std::max(white - kMinSpan, kLevelMin);
    }
    return std::max(value, kLevelMin);
}

int ToneLevelRules::boundWhite(int value, int black) {
    if (black + kMinSpan >= value) {
        return std::min(black + kMinSpan, kLevelMax);
    }
    return std::min(value, kLevelMax);
}

double ToneLevelRules::boundGamma(double gamma) {
    if (!std::isfinite(gamma)) {
        gamma = 0.0;
    }
    return std::clamp(gamma, kMinGamma, kMaxGamma);
}

int ToneLevelRules::midKnob(int black, int white, double gamma) {
    // Black 0 and white 128 put the mid at 64 for gamma 1 and at 96 for gamma 2.
    return white - clampToInt<int16_t>((white - black) * std::pow(0.5, gamma));
}

double ToneLevelRules::gammaFromMid(int black, int mid, int white) {
    // The inverse of midKnob: black 0, mid 96 and white 128 give gamma 2.
    return std::log(static_cast<double>(white - mid) / (white - black)) / std::log(0.5);
}

void ToneLevelRules::inputKnob(int& black, int& mid, int& white, int k, double& gamma) {
    if (k == 0) {
        if (black >= white - kMinSpan) {
            black = std::max(white - kMinSpan, kLevelMin);
        }
        mid = midKnob(black, white, gamma);
    } else if (k == 1) {
        mid = keepMidInside(black, mid, white);
        gamma = white > black ? gammaFromMid(black, mid, white) : kMaxGamma;
        // Negated so that a NaN gamma also takes the smallest-gamma branch.
        if (!(gamma >= kMinGamma)) {
            gamma = kMinGamma;
            mid = midKnob(black, white, kMinGamma);
        } else if (gamma > kMaxGamma) {
            gamma = kMaxGamma;
            // 0.0625 is 0.5 to the fourth power, matching midKnob at kMaxGamma.
            mid = white - clampToInt<int16_t>((white - black) * 0.0625);
        }
    } else if (k == 2) {
        if (white <= black + kMinSpan) {
            white = std::min(black + kMinSpan, kLevelMax);
        }
        mid = midKnob(black, white, gamma);
    }
    // Runs after every branch, including an unknown k.
    mid = keepMidInside(black, mid, white);
}

void ToneLevelRules::outputKnob(int& black, int& white, int k) {
    if (k == 0 && black >= white - kMinSpan) {
        black = std::max(white - kMinSpan, kLevelMin);
    } else if (k == 1 && white <= black + kMinSpan) {
        white = std::min(black + kMinSpan, kLevelMax);
    }
}

int ToneLevelRules::pointValue(double y) {
    return clampToInt<int>(y * 255.0 + 0.4, kLevelMin, kLevelMax);
}

int ToneLevelRules::stepNumber(int value, int count) {
    if (value > count) {
        return 1;
    }
    if (value <= 0) {
        return count;
    }
    return value;
}

int ToneLevelRules::holdNumber(int number, int count) {
    // A count of 0 still yields 1.
    return std::max(1, std::min(number, std::max(count, 1)));
}

int ToneLevelRules::markerLevel(double lightness) {
    return clampToInt<int16_t>(lightness / 100.0 * 255.0, kLevelMin, kLevelMax);
}

bool ToneLevelRules::linkGrayScale(_GrayCalibDocData& data, const std::vector<double>& levels,
                                   int& grayNumber) {
    if (levels.empty()) {
        return false;
    }
    // Levels past kMaxPoints are dropped; grayNumber only shrinks, so it stays a valid point
    // number.
    const int n = static_cast<int>(std::min<size_t>(levels.size(), kMaxPoints));
    data.ScaleCount = static_cast<int16_t>(n);
    if (grayNumber > n) {
        grayNumber = n;
    }
    // Slots from n on are zeroed so that no older point survives.
    for (int j = 0; j < kMaxPoints; ++j) {
        const double v = j < n ? levels[static_cast<size_t>(j)] : 0.0;
        data.ScaleTable[j] = _POINTD(v, v);
    }
    return true;
}

} // namespace qv
