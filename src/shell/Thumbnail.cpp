/*
 * Sizes a list thumbnail so its longer side is 160, shrinks a source to that size, and maps a
 * thumbnail choice to a list row height.
 */
#include "shell/Thumbnail.h"

#include <algorithm>

namespace qv {

PixelSize thumbnailSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const double x = static_cast<double>(width) / height;
    // A square source (x = 1) takes the second branch and gives 160 x 160.
    if (x > 1.0) {
        return {kThumbnailSide, std::max(1, static_cast<int>(kThumbnailSide / x))};
    }
    // For example, 100 x 300 gives x = 0.333…, and 0.333… x 160 truncates to 53, so the thumbnail
    // is 53 x 160.
    return {std::max(1, static_cast<int>(x * kThumbnailSide)), kThumbnailSide};
}

bool makeThumbnail(const Bitmap& source, Bitmap& out) {
    const PixelSize size = thumbnailSize(source.width(), source.height());
    return resampleNearest(source, size.width, size.height, out);
}

int thumbnailRowHeight(int tag) {
    switch (tag) {
    case 0:
        return 20;
    case 1:
        return 80;
    case 2:
        return 180;
    default:
        return 0;
    }
}

} // namespace qv
