#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The raw development editor's sliders. The temperature slider runs on a power curve that gives
// the low temperatures more travel; the others are linear.
extern const double g_SliderXOffsert;
extern const double g_SliderGamma;
// g_SliderXOffsert to the power g_SliderGamma.
extern const double g_SliderYOffsert;

// Power curve, value to position on a slider of n steps; values outside min ... max take the
// nearer end.
long EditValueToSliderValue1(double value, double max, double min, long n);
// Power curve, position to value.
double SliderValueToEditValue1(long position, double max, double min, long n);
long EditValueToSliderValue2(double value, double max, double min, long n);
double SliderValueToEditValue2(long position, double max, double min, long n);

namespace qv {

// Slider lengths of the four values.
inline constexpr int kTemperatureSteps = 255;
inline constexpr int kTintSteps = 300;
inline constexpr int kExposureSteps = 800;
inline constexpr int kShadowSteps = 100;
// Field steps of the step buttons.
inline constexpr int kTemperatureStep = 50;
inline constexpr double kExposureStep = 0.01;

// The values the four controls show, converted both ways. Temperatures are shown in 50 K steps.
struct DNGParamConvert {
    // (t + 25) / 50 * 50 in integer arithmetic.
    static int temperatureShown(long t);

    // Document value to slider position, held to the slider.
    static int temperatureToSlider(int temperature);
    static int tintToSlider(int tint);
    static int exposureToSlider(int exposure);
    static int shadowToSlider(int shadow);

    // Slider position to the field's value.
    static int sliderToTemperature(long position);
    static int sliderToTint(long position);
    // Hundredths of an EV, a multiple of 5.
    static int sliderToExposure(long position);
    static int sliderToShadow(long position);

    // Exposure field value (EV) to hundredths: x * 100 moved 0.1 away from zero, truncated, held
    // to the document's limits.
    static int exposureFromField(double ev);
    // The exposure field's text for hundredths: "%.2f".
    static std::string exposureText(int hundredths);
    static std::string exposureText(double ev);

    // A field's value held to its limits; *outside tells whether it had to move.
    static int boundTemperature(int v, bool* outside);
    static int boundTint(int v, bool* outside);
    static double boundExposure(double ev, bool* outside);
    static int boundShadow(int v, bool* outside);

    // A step button's new value, or the old one when the step would leave the limits.
    static int stepTemperature(int v, int direction);
    static int stepTint(int v, int direction);
    static double stepExposure(double ev, int direction);
    static int stepShadow(int v, int direction);
};

// The raw histogram picture: four bands (red, green, blue, lightness) from the top, each scaled
// to four times the largest mean count of the three colour channels.
struct PhenoHistogram {
    // An 8-bit RGB picture of w x h, rows from the top, 3 bytes a pixel; black where no band is.
    static std::vector<uint8_t> MakeRGBL(const std::vector<unsigned long>& r,
                                         const std::vector<unsigned long>& g,
                                         const std::vector<unsigned long>& b,
                                         const std::vector<unsigned long>& l, int w, int h);
    // The scale: the largest of trunc(mean * 4) of red, green and blue, at least 1.
    static unsigned long scale(const std::vector<unsigned long>& r,
                               const std::vector<unsigned long>& g,
                               const std::vector<unsigned long>& b);
    // The bin under x of a histogram view width wide, 0 ... 255.
    static int binUnder(double x, double width);
    // The lightness marker of L* (0 ... 100 maps to 0 ... 255, held there).
    static unsigned char lightnessMarker(double L);
    // Marker quarter k (0 lightness at the bottom ... 3 red at the top), y up: x, y0, y1.
    struct Marker {
        int x;
        int y0;
        int y1;
    };
    static Marker marker(int k, unsigned char position, double originY, double width,
                         double height);
};

} // namespace qv
