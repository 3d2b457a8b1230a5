/*
 * Maps slider positions to field values along a fourth-power curve and back, and moves the
 * sharpening fields between the pane and the document record. The record keeps the radius in
 * tenths, so readView multiplies the pixel field by 10 while showView and sliderPositions divide
 * by 10. Radius and amount sliders go through the curve; the threshold's slider position is the
 * threshold itself.
 */
#include "editors/FilterCurve.h"

#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The curve starts at 0.3 of its fourth-power range.
constexpr double kCurveStart = 0.3;
constexpr double kCurveSpan = 1.0 - kCurveStart;

// 0.3 to the fourth, 0.0081: the curve's value at slider position 0.
double curveFloor() { return std::pow(kCurveStart, 4.0); }

// Pulls v into lo … hi and reports whether it moved it; a NaN fails both comparisons, so it stays
// as it is and false comes back.
template <class T>
bool holdTo(T& v, T lo, T hi) {
    if (v > hi) {
        v = hi;
        return true;
    }
    if (v < lo) {
        v = lo;
        return true;
    }
    return false;
}

} // namespace

double FilterCurve::SliderValueToEditValue(long s, double max, double min, long smax) {
    if (smax <= 0) {
        return min;
    }
    // u runs from 0.3 at s = 0 to 1.0 at s = smax; with s at half the track u = 0.65, a = 0.1785
    // and the result is min + 0.1719 × (max − min), so half the track covers about a sixth of the
    // range.
    const double u = static_cast<double>(s) / static_cast<double>(smax) * kCurveSpan + kCurveStart;
    const double a = std::pow(u, 4.0);
    const double f = curveFloor();
    return min + (a / (1.0 - f) - f) * (max - min);
}

long FilterCurve::EditValueToSliderValue(double v, double max, double min, long smax) {
    // A NaN or empty range fails max > min and gets position 0 rather than a division by zero.
    if (smax <= 0 || !(max > min)) {
        return 0;
    }
    const double f = curveFloor();
    const double t = (v - min) / (max - min);
    // Solves a / (1 − f) − f = t for a = u⁴: t = 0.1719 gives 0.1785, whose fourth root 0.65 puts
    // pos at 255 × 0.35 / 0.7 = 127.5.
    const double base = (t + f) * (1.0 - f);
    if (!(base > 0.0)) {
        return 0;
    }
    const double r = std::pow(base, 0.25);
    const double pos = static_cast<double>(smax) * (r - kCurveStart) / kCurveSpan;
    return clampToInt<long>(pos, 0, smax);
}

bool FilterModel::boundRadius(double& radius) {
    return holdTo(radius, FilterCurve::kRadiusMin, FilterCurve::kRadiusMax);
}

bool FilterModel::boundAmount(long& amount) {
    return holdTo<long>(amount, CFilterDoc::GetMinAmount(), CFilterDoc::GetMaxAmount());
}

bool FilterModel::boundThreshold(long& threshold) {
    return holdTo<long>(threshold, CFilterDoc::GetMinThreshold(), CFilterDoc::GetMaxThreshold());
}

void FilterModel::readView(const FilterFields& f, _FilterDocData& d) {
    d.Radius = clampToInt<int>(f.radius * 10.0);
    d.Amount = clampToInt<int>(static_cast<double>(f.amount));
    d.Threshold = clampToInt<int>(static_cast<double>(f.threshold));
}

FilterFields FilterModel::showView(const _FilterDocData& d) {
    FilterFields f;
    f.radius = d.Radius / 10.0;
    f.amount = d.Amount;
    f.threshold = d.Threshold;
    return f;
}

FilterModel::Sliders FilterModel::sliderPositions(const _FilterDocData& d) {
    Sliders s;
    s.radius = FilterCurve::EditValueToSliderValue(d.Radius / 10.0, FilterCurve::kRadiusMax,
                                                   FilterCurve::kRadiusMin,
                                                   FilterCurve::kSliderMax);
    s.amount = FilterCurve::EditValueToSliderValue(d.Amount, CFilterDoc::GetMaxAmount(),
                                                   CFilterDoc::GetMinAmount(),
                                                   FilterCurve::kSliderMax);
    // A loaded threshold outside the slider's track sits at its end.
    s.threshold = std::clamp<long>(d.Threshold, 0, FilterCurve::kSliderMax);
    return s;
}

double FilterModel::radiusForSlider(long s) {
    return FilterCurve::SliderValueToEditValue(s, FilterCurve::kRadiusMax, FilterCurve::kRadiusMin,
                                               FilterCurve::kSliderMax);
}

long FilterModel::amountForSlider(long s) {
    return clampToInt<long>(FilterCurve::SliderValueToEditValue(
        s, CFilterDoc::GetMaxAmount(), CFilterDoc::GetMinAmount(), FilterCurve::kSliderMax));
}

} // namespace qv
