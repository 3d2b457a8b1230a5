#pragma once

#include "platform/codec/Bitmap.h"

namespace qv {

struct PixelSize {
    int width = 0;
    int height = 0;
};

// The size of a picture of width x height fitted into maxSide on its longer side: unchanged
// when it already fits, else the longer side becomes maxSide and the shorter one keeps the
// proportion (rounded, at least 1).
PixelSize reducedSize(int width, int height, int maxSide);

// Source column (row) of target column (row) k of a nearest-neighbour resampling from
// `from` to `to` pixels: (from x k) / to in integers, as the thumbnails have always sampled.
inline int nearestSource(int from, int to, int k) {
    return static_cast<int>(static_cast<int64_t>(from) * k / to);
}

// Nearest-neighbour copy of src at width x height, pixel (k, j) taking nearestSource's column
// and row; false when src is empty, the size is not positive or the memory cannot be had.
bool resampleNearest(const Bitmap& src, int width, int height, Bitmap& out);

// resampleNearest at reducedSize(src, maxSide).
bool reduceNearest(const Bitmap& src, int maxSide, Bitmap& out);

// Turns a picture stored with the given EXIF/TIFF Orientation (1 to 8) upright. Other values
// count as 1 (a plain copy).
bool applyOrientation(const Bitmap& src, int orientation, Bitmap& out);

} // namespace qv
