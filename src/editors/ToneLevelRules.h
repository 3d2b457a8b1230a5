#pragma once

#include "engine/docs/CGrayCalibDoc.h"

#include <vector>

namespace qv {

// The tone editor's value rules: level bounds, the mid knob that shows the gamma, the free-curve
// point selection and the chart link. Levels run 0 ... 255 and a black level stays at least
// kMinSpan below its white level.
struct ToneLevelRules {
    static constexpr int kMinSpan = 32;
    static constexpr double kMinGamma = 0.1;
    static constexpr double kMaxGamma = 4.0;
    static constexpr int kMaxPoints = _GrayCalibDocData::kMaxScalePoints;

    static int boundBlack(int value, int white);
    static int boundWhite(int value, int black);
    // A gamma that is not a finite number reads as 0, and so becomes the smallest gamma.
    static double boundGamma(double gamma);

    // The mid knob's position for a gamma, and the gamma a mid knob position stands for.
    static int midKnob(int black, int white, double gamma);
    static double gammaFromMid(int black, int mid, int white);

    // A drag of input knob k (0 black, 1 mid, 2 white) with the gamma g shown: moves the knobs in
    // place and updates g when the mid knob moved. Every level stays in 0 ... 255.
    static void inputKnob(int& black, int& mid, int& white, int k, double& gamma);
    // A drag of output knob k (0 black, 1 white).
    static void outputKnob(int& black, int& white, int k);

    // A free-curve point's output 0 ... 1 as shown on the 0 ... 255 scale.
    static int pointValue(double y);
    // The point number a step button lands on: past the last point wraps to 1, below 1 to the
    // last.
    static int stepNumber(int value, int count);
    // A point number held to 1 ... count.
    static int holdNumber(int number, int count);
    // The graph marker's level for a lightness L* 0 ... 100.
    static int markerLevel(double lightness);

    // Seeds the free curve from the chart's grey levels, identity through each (at most
    // kMaxPoints); false and nothing changed with none.
    static bool linkGrayScale(_GrayCalibDocData& data, const std::vector<double>& levels,
                              int& grayNumber);
};

} // namespace qv
