/*
 * Turns progress values into the panels' text and estimates the time a batch has left.
 */
#include "shell/ProgressText.h"

#include <cmath>

namespace qv {

QString percentText(int percent) {
    return QString::asprintf("%d %%", percent);
}

QString fractionPercentText(double fraction) {
    return QString::asprintf("%.0f %%", 100.0 * fraction);
}

double clampBatchPercent(double percent) {
    if (!(percent > 0.0)) {
        return 0.0;
    }
    return percent > 100.0 ? 100.0 : percent;
}

QString clockText(double seconds) {
    constexpr long long kDay = 24 * 60 * 60;
    long long s = 0;
    if (std::isfinite(seconds) && seconds > 0.0) {
        // Whole seconds are wrapped to one day, so 90061.7 seconds gives 01 : 01 : 01; non-finite
        // or non-positive values give all zeros.
        s = static_cast<long long>(std::fmod(std::floor(seconds), double(kDay)));
    }
    return QString::asprintf("%02lld : %02lld : %02lld", s / 3600, s / 60 % 60, s % 60);
}

std::optional<double> remainingSeconds(int done, int total, double elapsed) {
    if (done == 0) {
        return std::nullopt;
    }
    // The average time per finished image times the images left; for example, 2 of 10 done in 30 s
    // gives 120 s.
    return double(total - done) * elapsed / done;
}

} // namespace qv
