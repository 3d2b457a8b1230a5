/*
 * Converts the raw development editor's four document values between text fields and slider
 * positions, and draws the raw histogram picture. The temperature slider uses the power-curve pair
 * EditValueToSliderValue1 and SliderValueToEditValue1, while tint, exposure and shadow map
 * linearly between limits read from CDNGParamDoc. The bound functions clamp a value and report
 * whether it moved, and the step functions refuse any step that would leave the limits. The
 * PhenoHistogram functions keep no state: scale picks one height scale from the red, green and
 * blue counts, MakeRGBL stacks four bands, and binUnder and marker map between view coordinates,
 * bins and marker lines.
 */
#include "editors/DNGParamModel.h"

#include "editors/FieldNumber.h"
#include "engine/docs/CDNGParamDoc.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>

const double g_SliderXOffsert = 0.3;
const double g_SliderGamma = 5.0;
// Y0 = 0.3^5 = 0.00243; it is the curve's value at the slider's left end.
const double g_SliderYOffsert = std::pow(g_SliderXOffsert, g_SliderGamma);

// Computes t = (value - min) / (max - min), then u = ((1 - Y0) t + Y0 (1 - Y0))^(1/5), and rounds
// (u - 0.3) / 0.7 * n. For t = 0, u ≈ 0.29985, which rounds to position 0. For t = 0.5 and n =
// 255, u ≈ 0.871, which gives position 208, so the lower half of the range takes about 208 of the
// 255 steps. A max not above min, or n ≤ 0, gives 0.
long EditValueToSliderValue1(double value, double max, double min, long n) {
    if (!(max > min) || n <= 0) {
        return 0;
    }
    const double Y0 = g_SliderYOffsert;
    // A value beyond the ends (an as-shot temperature outside the limits) would give the power
    // a negative base.
    const double t = std::clamp((value - min) / (max - min), 0.0, 1.0);
    const double u = std::pow((1.0 - Y0) * t + Y0 * (1.0 - Y0), 1.0 / g_SliderGamma);
    const double p = std::trunc((u - g_SliderXOffsert) / (1.0 - g_SliderXOffsert) * n + 0.5);
    return std::min(qv::clampToInt<long>(p, 0, n, 0), n);
}

// Inverts EditValueToSliderValue1: e = (0.7 * position / n + 0.3)^5, then t = e / (1 - Y0) - Y0.
// The ends land a hair beyond the limits: position 0 gives t = Y0² / (1 - Y0) ≈ 0.0000059, and
// position n gives t ≈ 1.0000059. The position itself is not clamped.
double SliderValueToEditValue1(long position, double max, double min, long n) {
    if (n <= 0) {
        return min;
    }
    const double Y0 = g_SliderYOffsert;
    const double e = std::pow((1.0 - g_SliderXOffsert) * static_cast<double>(position) / n +
                                  g_SliderXOffsert,
                              g_SliderGamma);
    return min + (max - min) * (e / (1.0 - Y0) - Y0);
}

// Linear mapping: min goes to 0 and max goes to n, with values outside clamped to 0 ... n.
long EditValueToSliderValue2(double value, double max, double min, long n) {
    if (!(max > min)) {
        return 0;
    }
    return qv::clampToInt<long>((value - min) * static_cast<double>(n) / (max - min), 0, n, 0);
}

// Linear inverse of EditValueToSliderValue2. A slider with no steps answers min.
double SliderValueToEditValue2(long position, double max, double min, long n) {
    if (n <= 0) {
        return min;
    }
    return min + (max - min) * static_cast<double>(position) / static_cast<double>(n);
}

namespace qv {
namespace {

// The kelvin ends that sliderToTemperature maps positions over.
constexpr double kMinT = 2000.0;
constexpr double kMaxT = 50000.0;
// x * 100 of an exposure field is moved this far from zero before truncation.
constexpr double kExposureNudge = 0.1;
// A step lands on a limit exactly only up to the rounding of the decimal step.
constexpr double kStepSlack = 1e-9;

// Works in double, so hi - lo cannot overflow int. lo goes to 0, hi goes to n, and anything beyond
// is held to 0 ... n.
int linearToSlider(int v, int lo, int hi, int n) {
    const double p = (static_cast<double>(v) - lo) * n / (static_cast<double>(hi) - lo);
    return clampToInt<int>(p, 0, n, 0);
}

// Inverse of linearToSlider: position 0 gives lo and position n gives hi.
int sliderToLinear(long position, int lo, int hi, int n) {
    const double v = lo + (static_cast<double>(hi) - lo) * static_cast<double>(position) / n;
    return clampToInt<int>(v);
}

// outside may be null when the caller only wants the clamped value.
int boundInt(int v, int lo, int hi, bool* outside) {
    const int b = std::clamp(v, lo, hi);
    if (outside) {
        *outside = b != v;
    }
    return b;
}

} // namespace

// Integer division rounds non-negative values to the nearest 50: 5524 gives 5549 / 50 = 110, so
// 5500; 5525 gives 111, so 5550. Negative values truncate toward zero, so -30 gives 0.
int DNGParamConvert::temperatureShown(long t) {
    return clampToInt<int>(static_cast<double>((t + 25) / 50 * 50));
}

// Places a document temperature on the power curve between the document's own temperature limits.
int DNGParamConvert::temperatureToSlider(int temperature) {
    return static_cast<int>(EditValueToSliderValue1(temperature, CDNGParamDoc::GetMaxTemperature(),
                                                    CDNGParamDoc::GetMinTemperature(),
                                                    kTemperatureSteps));
}

int DNGParamConvert::tintToSlider(int tint) {
    return linearToSlider(tint, CDNGParamDoc::GetMinTint(), CDNGParamDoc::GetMaxTint(), kTintSteps);
}

int DNGParamConvert::exposureToSlider(int exposure) {
    return linearToSlider(exposure, CDNGParamDoc::GetMinExposure(),
                          CDNGParamDoc::GetMaxExposure(), kExposureSteps);
}

int DNGParamConvert::shadowToSlider(int shadow) {
    return linearToSlider(shadow, CDNGParamDoc::GetMinShadow(), CDNGParamDoc::GetMaxShadow(),
                          kShadowSteps);
}

// The position runs through the power curve over kMinT ... kMaxT and is then rounded to 50 K
// steps.
int DNGParamConvert::sliderToTemperature(long position) {
    const double x = SliderValueToEditValue1(position, kMaxT, kMinT, kTemperatureSteps);
    return temperatureShown(clampToInt<int>(x));
}

int DNGParamConvert::sliderToTint(long position) {
    return sliderToLinear(position, CDNGParamDoc::GetMinTint(), CDNGParamDoc::GetMaxTint(),
                          kTintSteps);
}

// Division truncates toward zero, so 37 gives 35 and -37 gives -35.
int DNGParamConvert::sliderToExposure(long position) {
    const int h = sliderToLinear(position, CDNGParamDoc::GetMinExposure(),
                                 CDNGParamDoc::GetMaxExposure(), kExposureSteps);
    return h / 5 * 5;
}

int DNGParamConvert::sliderToShadow(long position) {
    return sliderToLinear(position, CDNGParamDoc::GetMinShadow(), CDNGParamDoc::GetMaxShadow(),
                          kShadowSteps);
}

// The nudge keeps binary fractions from losing a hundredth: 0.29 * 100 is 28.999999999999996,
// which becomes 29.0999… and then 29. Likewise -0.29 gives -29.
int DNGParamConvert::exposureFromField(double ev) {
    const double x = ev * 100.0;
    const double nudged = x >= 0.0 ? x + kExposureNudge : x - kExposureNudge;
    return clampToInt<int>(nudged, CDNGParamDoc::GetMinExposure(), CDNGParamDoc::GetMaxExposure());
}

std::string DNGParamConvert::exposureText(int hundredths) {
    return formatFixed(static_cast<double>(hundredths) / 100.0, 2);
}

std::string DNGParamConvert::exposureText(double ev) {
    return formatFixed(ev, 2);
}

int DNGParamConvert::boundTemperature(int v, bool* outside) {
    return boundInt(v, CDNGParamDoc::GetMinTemperature(), CDNGParamDoc::GetMaxTemperature(),
                    outside);
}

int DNGParamConvert::boundTint(int v, bool* outside) {
    return boundInt(v, CDNGParamDoc::GetMinTint(), CDNGParamDoc::GetMaxTint(), outside);
}

// The limits are stored in hundredths and compared here in EV. A NaN or infinite entry becomes 0,
// and outside then reports true because 0 never equals it.
double DNGParamConvert::boundExposure(double ev, bool* outside) {
    const double lo = CDNGParamDoc::GetMinExposure() / 100.0;
    const double hi = CDNGParamDoc::GetMaxExposure() / 100.0;
    const double b = std::isfinite(ev) ? std::clamp(ev, lo, hi) : 0.0;
    if (outside) {
        *outside = b != ev;
    }
    return b;
}

int DNGParamConvert::boundShadow(int v, bool* outside) {
    return boundInt(v, CDNGParamDoc::GetMinShadow(), CDNGParamDoc::GetMaxShadow(), outside);
}

// The sum is formed in long before the limit check; a step past either limit answers the value
// unchanged.
int DNGParamConvert::stepTemperature(int v, int direction) {
    const long next = static_cast<long>(v) + static_cast<long>(direction) * kTemperatureStep;
    if (next < CDNGParamDoc::GetMinTemperature() || next > CDNGParamDoc::GetMaxTemperature()) {
        return v;
    }
    return static_cast<int>(next);
}

int DNGParamConvert::stepTint(int v, int direction) {
    const long next = static_cast<long>(v) + direction;
    if (next < CDNGParamDoc::GetMinTint() || next > CDNGParamDoc::GetMaxTint()) {
        return v;
    }
    return static_cast<int>(next);
}

// The slack allows a step that lands on a limit only through the decimal rounding of 0.01 sums.
double DNGParamConvert::stepExposure(double ev, int direction) {
    const double next = ev + direction * kExposureStep;
    if (next < CDNGParamDoc::GetMinExposure() / 100.0 - kStepSlack ||
        next > CDNGParamDoc::GetMaxExposure() / 100.0 + kStepSlack) {
        return ev;
    }
    return next;
}

int DNGParamConvert::stepShadow(int v, int direction) {
    const long next = static_cast<long>(v) + direction;
    if (next < CDNGParamDoc::GetMinShadow() || next > CDNGParamDoc::GetMaxShadow()) {
        return v;
    }
    return static_cast<int>(next);
}

// Each colour channel gives trunc(mean * 4), raised to 1 when zero, and the largest wins.
// Lightness is not counted. For example, 256 bins totalling 25600 give a mean of 100, so a scale
// of 400. An empty channel counts as mean 0.
unsigned long PhenoHistogram::scale(const std::vector<unsigned long>& r,
                                    const std::vector<unsigned long>& g,
                                    const std::vector<unsigned long>& b) {
    unsigned long S = 0;
    for (const std::vector<unsigned long>* h : {&r, &g, &b}) {
        double sum = 0.0;
        for (unsigned long c : *h) {
            sum += static_cast<double>(c);
        }
        const double mean = h->empty() ? 0.0 : sum / static_cast<double>(h->size());
        unsigned long s = clampToInt<unsigned long>(mean * 4.0);
        if (s == 0) {
            s = 1;
        }
        S = std::max(S, s);
    }
    return S;
}

std::vector<uint8_t> PhenoHistogram::MakeRGBL(const std::vector<unsigned long>& r,
                                              const std::vector<unsigned long>& g,
                                              const std::vector<unsigned long>& b,
                                              const std::vector<unsigned long>& l, int w, int h) {
    if (w <= 0 || h <= 0) {
        return {};
    }
    // The picture starts black; rows below 4q and bands with empty counts stay black.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
    const unsigned long S = scale(r, g, b);
    // q rows per band, using h - 1. With h = 160, q = 39, so the bands cover rows 0 ... 155 and
    // rows 156 ... 159 stay black.
    const long long q = (h - 1) / 4;
    const std::vector<unsigned long>* bands[4] = {&r, &g, &b, &l};
    static const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int k = 0; k < 4; ++k) {
        const std::vector<unsigned long>& hist = *bands[k];
        if (hist.empty()) {
            continue;
        }
        // Band k spans rows k*q up to (k + 1)*q, with red at the top and lightness at the bottom.
        const long long bottom = (k + 1) * q;
        for (int x = 0; x < w; ++x) {
            // Each column samples one bin, spread evenly over the width; 256 bins on 384 columns
            // repeat some bins.
            const size_t bin = static_cast<size_t>(x) * hist.size() / static_cast<size_t>(w);
            const unsigned long long v = hist[bin];
            // A count far above the scale only fills its band.
            const unsigned long long rise =
                std::min<unsigned long long>(v, static_cast<unsigned long long>(q) * S + S) *
                static_cast<unsigned long long>(q) / S;
            // Capping the count at (q + 1) * S bounds the product, and the max keeps the column
            // inside its own band. For example, q = 39, S = 400 and a count of 200 give a rise of
            // 200 * 39 / 400 = 19 rows.
            const long long top = std::max(bottom - static_cast<long long>(rise), k * q);
            for (long long y = top; y < bottom; ++y) {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) +
                                      static_cast<size_t>(x)) * 3];
                p[0] = colours[k][0];
                p[1] = colours[k][1];
                p[2] = colours[k][2];
            }
        }
    }
    return pixels;
}

// Maps x across the width onto 256 bins. A width that is zero, negative or NaN gives bin 0.
int PhenoHistogram::binUnder(double x, double width) {
    if (!(width > 0.0)) {
        return 0;
    }
    // The right edge itself would read 256.
    return clampToInt<int>(x / width * 256.0, 0, 255, 0);
}

// Maps L* 0 ... 100 onto 0 ... 255 by truncation; for example, L* 50 gives trunc(127.5) = 127.
unsigned char PhenoHistogram::lightnessMarker(double L) {
    return clampToInt<unsigned char>(std::trunc(L * 255.0 / 100.0), 0, 255, 0);
}

PhenoHistogram::Marker PhenoHistogram::marker(int k, unsigned char position, double originY,
                                              double width, double height) {
    Marker m;
    // y0 and y1 bound quarter k measured from originY upward; the caller flips them for drawing.
    m.y0 = clampToInt<int>(originY + height * k / 4.0);
    m.y1 = clampToInt<int>(originY + height * (k + 1) / 4.0);
    // The position scales from 0 ... 255 onto the width, with 0.5 added before the integer
    // conversion.
    m.x = clampToInt<int>(position / 255.0 * width + 0.5);
    return m;
}

} // namespace qv
