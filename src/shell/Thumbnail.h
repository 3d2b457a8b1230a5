#pragma once

#include "platform/codec/Bitmap.h"
#include "platform/codec/BitmapOps.h"

namespace qv {

// The longer side of a list thumbnail.
inline constexpr int kThumbnailSide = 160;

// The thumbnail's size for a source of width x height: with x = width / height in double, a
// landscape source (x > 1) gives 160 x (int)(160 / x), any other (int)(x x 160) x 160. The
// truncation is kept (160 x 53 gives 160 x 52); a side that would truncate to 0 is 1, since a
// bitmap of no rows cannot be made. Empty for an empty source.
PixelSize thumbnailSize(int width, int height);

// The thumbnail of source: thumbnailSize, filled by nearest neighbour, target pixel (k, j)
// taking source column (w x k) / width and row (h x j) / height. False for an empty source.
bool makeThumbnail(const Bitmap& source, Bitmap& out);

// Row height of the list for a thumbnail choice: 20 for tag 0 (no pictures), 80 for tag 1,
// 180 for tag 2; 0 for any other tag, which leaves the height as it is.
int thumbnailRowHeight(int tag);

} // namespace qv
