/*
 * Stateless functions over plain doubles that hold the spot editor's range rules. Values and
 * histogram bins convert through bin / 255 x full scale. Typed and stepped values are held against
 * the range's other fields, and hue rules read a range whose high is not above its low as passing
 * through 0. The click helpers answer the one field to change, or nothing. The slider helpers
 * convert dialog positions to and from effect K and Delta E.
 */
#include "editors/SpotRangeRules.h"

#include "foundation/NumberConv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qv::spot {

namespace {
// How far a command-click moves an end past the clicked value.
constexpr double kWidenMargin = 3.0;
// How far either side of a dropped colour its range reaches without a histogram peak.
constexpr double kDropMargin = 5.0;
// A hue dragged from the histogram sits in the middle of its degree.
constexpr double kHueBinOffset = 0.5;
} // namespace

// Hue, and any value outside the listed channels, falls through to 360.
double fullScale(Channel c) {
    switch (c) {
    case Channel::Lum:
        return kLumFull;
    case Channel::Chroma:
        return kChromaFull;
    case Channel::Hue:
        break;
    }
    return kHueFull;
}

int valueToBin(double v, double full) {
    return clampToInt<int>(v / full * kTopBin, 0, kTopBin);
}

double binToValue(int bin, double full) {
    return bin / static_cast<double>(kTopBin) * full;
}

// Low is held to 0 ... centre, high to centre ... full, the centre to low ... high; a low typed as
// 60 with centre 50 becomes 50.
double correctLinearField(End end, double x, double low, double centre, double high, double full) {
    switch (end) {
    case End::Low:
        return x > centre ? centre : (x < 0.0 ? 0.0 : x);
    case End::High:
        return x < centre ? centre : (x > full ? full : x);
    case End::Center:
        break;
    }
    return x < low ? low : (x > high ? high : x);
}

double clampHue(double x) {
    if (std::isnan(x) || x < 0.0) {
        return 0.0;
    }
    return x > kHueTop ? kHueTop : x;
}

double wrapHueStep(double x) {
    if (std::isnan(x)) {
        return 0.0;
    }
    if (x < 0.0) {
        return kHueTop;
    }
    return x > kHueTop ? 0.0 : x;
}

bool hueAccepted(End end, double x, double L, double C, double H) {
    switch (end) {
    case End::Low:
        // A new low x must keep the centre in x ... H, wrapping through 0 when x is not below H,
        // so x equal to H holds any centre. Low 350, high 10, centre 5: 350 is not below 10, and 5
        // <= 10 accepts it.
        return x < H ? (x <= C && C <= H) : (C >= x || C <= H);
    case End::High:
        return L < x ? (L <= C && C <= x) : (C >= L || C <= x);
    case End::Center:
        break;
    }
    return L <= H ? (L <= x && x <= H) : (x >= L || x <= H);
}

double hueResult(End end, double x, double L, double C, double H) {
    if (hueAccepted(end, x, L, C, H)) {
        return x;
    }
    return end == End::Low ? L : (end == End::High ? H : C);
}

double stepLinear(End end, double v, double low, double centre, double high) {
    switch (end) {
    case End::Low:
        return v >= centre ? centre : v;
    case End::High:
        return centre > v ? centre : v;
    case End::Center:
        break;
    }
    return v < low ? low : (v > high ? high : v);
}

bool rangeHoldsCentre(double low, double centre, double high, bool hue) {
    if (hue && high <= low) {
        return centre >= low || centre <= high;
    }
    return low <= centre && centre <= high;
}

double dragValue(int bin, Channel c) {
    // Bin 128 of hue gives 128 / 255 x 360 = 180.71, then 181.21 with the half-degree offset.
    const double v = binToValue(bin, fullScale(c));
    if (c != Channel::Hue) {
        return v;
    }
    // Bin 255 is 360 degrees; half a degree on would leave the circle.
    return clampHue(v + kHueBinOffset);
}

std::optional<FieldChange> widenHue(double a, double b, double h, double lowMin, double highMax) {
    const FieldChange high{End::High, std::min(h + kWidenMargin, highMax)};
    const FieldChange low{End::Low, std::max(h - kWidenMargin, lowMin)};
    // A wrapped range covers a through 360 to b, so only b < h < a lies outside it; the nearer end
    // moves, the high one on a tie.
    if (a > b) {
        if (b < h && h < a) {
            return std::fabs(b - h) <= std::fabs(a - h) ? high : low;
        }
        return std::nullopt;
    }
    if (h < a) {
        // For h below a plain range, the way down through 0 to b is weighed against the way up to
        // a. Low 100, high 200, h 20 gives 180 against 80, so the low moves to 17, or to lowMin if
        // that is higher.
        return kHueFull - b + h <= a - h ? high : low;
    }
    if (h > b) {
        return kHueFull - h + a <= h - b ? low : high;
    }
    return std::nullopt;
}

std::optional<FieldChange> widenLinear(double low, double high, double v, double full) {
    if (v < low) {
        return FieldChange{End::Low, std::max(v - kWidenMargin, 0.0)};
    }
    if (v > high) {
        return FieldChange{End::High, std::min(v + kWidenMargin, full)};
    }
    return std::nullopt;
}

std::optional<FieldChange> narrowHue(double a, double c, double b, double h) {
    // Each side leaves one degree free beside the centre and wraps when its end lies across the
    // centre. Low 10, centre 50, high 90: h 70 lies only on the high side and becomes the high
    // end; h 50.5 lies on neither.
    const bool highSide = b > c ? (c + 1.0 < h && h < b) : (h < b || h > c + 1.0);
    const bool lowSide = c > a ? (a < h && h < c - 1.0) : (h > a || h < c - 1.0);
    if (highSide && !lowSide) {
        return FieldChange{End::High, h};
    }
    if (lowSide && !highSide) {
        return FieldChange{End::Low, h};
    }
    return std::nullopt;
}

int markBin(double v, double full) {
    return valueToBin(std::min(v, full), full);
}

DropRange dropRange(double v, double full, double top, bool found, double firstBin,
                    double lastBin) {
    DropRange r{};
    if (found) {
        // Bins 51 and 77 of lightness give 20 and 30.196, truncated below to 20.0 and 30.1.
        r.low = firstBin / kTopBin * full;
        r.high = lastBin / kTopBin * full;
    } else {
        r.low = std::max(v - kDropMargin, 0.0);
        r.high = std::min(v + kDropMargin, top);
    }
    r.low = truncTenth(r.low);
    r.high = truncTenth(r.high);
    return r;
}

double truncTenth(double v) {
    // The negated test sends NaN, as well as negatives, to 0.
    if (!(v > 0.0)) {
        return 0.0;
    }
    return std::floor(v * 10.0) / 10.0;
}

int effectPosition(double k) {
    if (std::isnan(k)) {
        return kSliderMid;
    }
    // K 0.5 gives 10 + 20 = 30; K -3 gives -60, held to -20, so position 0.
    return clampToInt<int>(kSliderMid * k, -kSliderMid, kSliderMid) + kSliderMid;
}

int batchPosition(double deltaE) {
    if (std::isnan(deltaE)) {
        return kSliderMid;
    }
    if (deltaE < 0.0) {
        return 0;
    }
    return deltaE > kBatchNoLimit ? kBatchNoLimit : clampToInt<int>(deltaE);
}

double effectValue(int position) {
    return (position - kSliderMid) / static_cast<double>(kSliderMid);
}

double batchValue(int position) {
    return position >= kBatchNoLimit ? std::numeric_limits<double>::max() : position;
}

// printf would follow the desktop's decimal separator (Qt sets the C library's locale).
std::string formatField(double v) {
    // General format with six digits: 1234567 gives 1.23457e+06; to_chars writes no terminator, so
    // the string ends at res.ptr.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, res.ptr);
}

} // namespace qv::spot
