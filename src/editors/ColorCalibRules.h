#pragma once

#include "engine/CProjectManage.h"
#include "engine/docs/CColorCalibDoc.h"

#include <optional>
#include <vector>

namespace qv {

// The colour editor's value rules. Each bound answers the value the field must show instead of
// what was typed, or nothing when the typed value stands.
struct ColorCalibRules {
    static constexpr int kMinColors = 3;
    static constexpr int kMaxColors = _ColorCalibDocData::kMaxColors;
    static constexpr double kMaxHue = 359.9;
    static constexpr double kMaxOffset = 99.0;
    static constexpr double kMinSat = 0.1;
    static constexpr double kMaxSat = 100.0;
    // How close (in degrees) a free colour may come to its neighbours' hues.
    static constexpr double kHueMargin = 0.099;

    static std::optional<double> boundHue(double v);       // direction, hue-all, start, hue
    static std::optional<double> boundOffset(double v);    // tested as an integer
    static std::optional<double> boundSatAll(double v);    // tested as an integer
    static std::optional<double> boundSat(double v);
    static std::optional<int> boundCount(int v);
    static int boundNumber(int v, int count);

    // Whether hue v (degrees) may be given to a colour between the hues prev and next.
    static bool hueBetween(double v, double prev, double next);

    // The fixed mode's chroma and rotation from its first mark, each cut to 0.1 and the hue
    // reduced below 360.
    static void fixedFromMark(const CCIELCh& first, double& sat, double& hue);

    // Takes the chart pairs as free colours (at most kMaxColors); false and nothing changed with
    // fewer than three.
    static bool linkColorChart(_ColorCalibDocData& data, const std::vector<_TwoCIELCh>& pairs,
                               int& colorNumber);
    // The link is offered in free mode once three pairs are known.
    static bool linkOffered(bool freeMode, size_t pairs) { return freeMode && pairs >= 3; }

    // A picked white's offset, held to the slider's range.
    static double holdOffset(double offset);
};

} // namespace qv
