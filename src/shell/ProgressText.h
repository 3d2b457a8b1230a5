#pragma once

#include <QString>

#include <optional>

// The values the progress panels show, kept apart from the widgets.
namespace qv {

// The stage and batch panels: "%d %%" of the value.
QString percentText(int percent);
// The file panel: "%.0f %%" of 100 x fraction.
QString fractionPercentText(double fraction);
// The batch bar: values above 100 count as 100 (a save's end mark arrives as 10000); below 0
// and NaN count as 0.
double clampBatchPercent(double percent);
// "%H : %M : %S" of a number of seconds, as a time of day in GMT (hours modulo 24).
QString clockText(double seconds);
// (total - done) x elapsed / done; nothing before the first image is done.
std::optional<double> remainingSeconds(int done, int total, double elapsed);

} // namespace qv
