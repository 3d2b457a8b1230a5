#pragma once

#include "engine/docs/CBaseDoc.h"

namespace qv {

// Share of a row loop done after row `row` of `rows`, as 0 ... 1. The last row of a loop is
// 1.0; a loop of a single row reports 1.0 rather than dividing by zero.
inline double rowFraction(long row, long rows) {
    if (rows <= 1) {
        return 1.0;
    }
    return static_cast<double>(row) / static_cast<double>(rows - 1);
}

// Calls an optional progress callback; false means the caller asked to stop.
inline bool reportProgress(PercentProgressProc progress, void* context, double percent) {
    return progress == nullptr || progress(percent, context) != 0;
}

// The whole-image transforms report after every this many rows (rows 0, 20, 40 ...).
constexpr long kRowsPerReport = 20;

// Reports row / (rows - 1) x 100 on every kRowsPerReport-th row; false means stop.
inline bool reportRowProgress(PercentProgressProc progress, void* context, long row, long rows) {
    return row % kRowsPerReport != 0 ||
           reportProgress(progress, context, rowFraction(row, rows) * 100.0);
}

// True when the region lies inside the cursor's image: the transforms write through raw rows
// and must not step outside them, whatever a caller passes.
bool regionInside(CAccessRGBImageByLab* cursor, long left, long top, long width, long height);

} // namespace qv
