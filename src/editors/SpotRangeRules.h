#pragma once

#include <optional>
#include <string>

// The value rules of the spot colour editor's ranges: each entry has a low, centre and high of
// lightness (0 ... 100), chroma (0 ... 150) and hue (degrees, 0 ... 359.9, a range whose high
// lies below its low wraps through 0). Pure functions, so the editor's numbers can be checked
// without a window.
namespace qv::spot {

enum class End { Low = 0, Center = 1, High = 2 };
enum class Channel { Lum = 0, Chroma = 1, Hue = 2 };

inline constexpr double kLumFull = 100.0;
inline constexpr double kChromaFull = 150.0;
inline constexpr double kHueFull = 360.0;
inline constexpr double kHueTop = 359.9;
inline constexpr int kTopBin = 255;

// Full scale of a channel: 100, 150 or 360.
double fullScale(Channel c);

// A value's histogram bin: value / full x 255 truncated, held to 0 ... 255 (stored entries are not
// range-checked, and a wrapped bin would mark the wrong end of the histogram). NaN gives 0.
int valueToBin(double v, double full);
// A bin's value: bin / 255 x full.
double binToValue(int bin, double full);

// A typed lightness or chroma value corrected against the other two fields (M = 100 or 150).
double correctLinearField(End end, double x, double low, double centre, double high, double full);

// A typed or stepped hue held to 0 ... 359.9; NaN gives 0.
double clampHue(double x);
// A stepped hue wraps: below 0 it becomes 359.9, above 359.9 it becomes 0.
double wrapHueStep(double x);
// Whether a new hue for one end keeps the stored range holding its centre (stored L, C, H).
bool hueAccepted(End end, double x, double storedLow, double storedCentre, double storedHigh);
// The hue a field or stepper ends with: x when accepted, else the stored value of that end.
double hueResult(End end, double x, double storedLow, double storedCentre, double storedHigh);

// The value a lightness or chroma stepper ends with; lightness holds its low stepper below the
// centre with "at or above", chroma with "above", which gives the same value.
double stepLinear(End end, double v, double low, double centre, double high);

// A range holds its centre; a hue range whose high is not above its low wraps.
bool rangeHoldsCentre(double low, double centre, double high, bool hue);

// A range end from a histogram bin dragged to (hue ends are moved half a degree in, and never
// reach 360).
double dragValue(int bin, Channel c);

// One field a pick changes, and its new value.
struct FieldChange {
    End end;
    double value;
    bool operator==(const FieldChange&) const = default;
};

// Command-click: the end that moves to take in a hue h outside low a ... high b, 3 degrees past
// it. lowMin and highMax are the view's bounds of the low and high ends.
std::optional<FieldChange> widenHue(double a, double b, double h, double lowMin, double highMax);
// Command-click on lightness or chroma: the end that moves 3 past v (held to 0 ... full).
std::optional<FieldChange> widenLinear(double low, double high, double v, double full);
// Option-click: the end of a hue range that moves to h when exactly one side holds it.
std::optional<FieldChange> narrowHue(double a, double c, double b, double h);

// A position mark's bin for a picked value (chroma above 150 marks the last bin).
int markBin(double v, double full);

// The range a dropped colour starts with: the histogram peak around it (first and last bin)
// when one was found, else 5 either side held to 0 ... top; each end truncated to one decimal.
struct DropRange {
    double low;
    double high;
};
DropRange dropRange(double v, double full, double top, bool found, double firstBin, double lastBin);
// floor(v x 10) / 10 with v at least 0.
double truncTenth(double v);

// The variation dialog's sliders: effect positions 0 ... 40 give K = (position - 20) / 20, batch
// positions 0 ... 40 give that many Delta E and 41 no limit (the largest double).
inline constexpr int kEffectTop = 40;
inline constexpr int kBatchNoLimit = 41;
inline constexpr int kSliderMid = 20;
// Truncated toward zero; values past the ends or not numbers (a loaded entry is not checked)
// are held to the slider: NaN gives the middle.
int effectPosition(double k);
int batchPosition(double deltaE);
double effectValue(int position);
double batchValue(int position);

// A value as its field shows it: six significant digits in the C locale, whatever the desktop's.
std::string formatField(double v);

} // namespace qv::spot
