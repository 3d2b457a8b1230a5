#pragma once

// Progress of the row-by-row stage transforms.
namespace qv {

// The transforms report after every this many rows (rows 0, 20, 40 ...).
inline constexpr int kStageProgressRows = 20;

// Row / (height - 1) x 100. An area of one row reports 0 for its only row instead of dividing
// by zero and handing NaN to the progress panel.
inline double stageRowPercent(int row, int height) {
    const int last = height > 1 ? height - 1 : 1;
    return static_cast<double>(row) / last * 100.0;
}

} // namespace qv
