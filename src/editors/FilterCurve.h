#pragma once

#include "engine/docs/CFilterDoc.h"

namespace qv {

// The sharpening editor's slider curve: slider positions 0 … smax give values that grow with
// the fourth power, so the small radii and amounts get most of the track.
class FilterCurve {
public:
    static constexpr long kSliderMax = 255;
    // The radius is shown in pixels, the document keeps tenths.
    static constexpr double kRadiusMax = CFilterDoc::GetMaxRadius() / 10.0;
    static constexpr double kRadiusMin = CFilterDoc::GetMinRadius() / 10.0;

    static double SliderValueToEditValue(long s, double max, double min, long smax);
    // The inverse, truncated; held to 0 … smax, so a value below min (or a NaN) never takes the
    // root of a negative number.
    static long EditValueToSliderValue(double v, double max, double min, long smax);
};

// What the sharpening pane's fields hold.
struct FilterFields {
    double radius = 0.0; // pixels
    long amount = 50;
    long threshold = 0;
};

// Fields to document and back, and the field limits of the sharpening editor.
class FilterModel {
public:
    // Field limits; true when the value had to be held (the limit goes back into the field).
    static bool boundRadius(double& radius);
    static bool boundAmount(long& amount);
    static bool boundThreshold(long& threshold);

    static void readView(const FilterFields& f, _FilterDocData& d);
    static FilterFields showView(const _FilterDocData& d);

    struct Sliders {
        long radius = 0;
        long amount = 0;
        long threshold = 0;
    };
    static Sliders sliderPositions(const _FilterDocData& d);
    // The field value a slider position gives: tag 0 radius, 1 amount, 2 threshold.
    static double radiusForSlider(long s);
    static long amountForSlider(long s);
};

} // namespace qv
