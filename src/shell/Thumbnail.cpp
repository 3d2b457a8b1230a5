#include "shell/Thumbnail.h"

#include <algorithm>
#include <cstring>

namespace qv {

PixelSize thumbnailSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const double x = static_cast<double>(width) / height;
    if (x > 1.0) {
        return {kThumbnailSide, std::max(1, static_cast<int>(kThumbnailSide / x))};
    }
    return {std::max(1, static_cast<int>(x * kThumbnailSide)), kThumbnailSide};
}

bool makeThumbnail(const Bitmap& source, Bitmap& out) {
    const PixelSize size = thumbnailSize(source.width(), source.height());
    if (source.empty() || size.width == 0 || !out.allocate(size.width, size.height)) {
        return false;
    }
    for (int j = 0; j < size.height; ++j) {
        const uint8_t* from = source.row(nearestSource(source.height(), size.height, j));
        uint8_t* to = out.row(j);
        for (int k = 0; k < size.width; ++k) {
            std::memcpy(to + 3 * k, from + 3 * nearestSource(source.width(), size.width, k), 3);
        }
    }
    return true;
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
