/*
 * Geometry helpers for 8-bit RGB bitmaps. reducedSize fits a size inside a square bound and keeps
 * its proportions, resampleNearest fills a freshly allocated bitmap with nearest source pixels,
 * and reduceNearest joins the two. applyOrientation remaps pixels for orientation codes 2 to 8;
 * any other code copies the picture unchanged.
 */
#include "platform/codec/BitmapOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

PixelSize reducedSize(int width, int height, int maxSide) {
    if (width <= 0 || height <= 0 || maxSide <= 0) {
        return {};
    }
    if (width <= maxSide && height <= maxSide) {
        return {width, height};
    }
    const auto scaled = [&](int shorter, int longer) {
        // Rounds shorter*maxSide/longer to the nearest integer. For example, 4000x3000 with
        // maxSide 1000 gives (3000*1000*2+4000)/8000 = 750. The 64-bit product avoids overflow,
        // and the floor of 1 keeps a thin strip from shrinking to 0.
        const int64_t v = (static_cast<int64_t>(shorter) * maxSide * 2 + longer) / (2 * int64_t(longer));
        return static_cast<int>(std::max<int64_t>(1, v));
    };
    // Equal sides take this branch, so a square gives maxSide by maxSide.
    if (width >= height) {
        return {maxSide, scaled(height, width)};
    }
    return {scaled(width, height), maxSide};
}

bool resampleNearest(const Bitmap& src, int width, int height, Bitmap& out) {
    // Once the size checks pass, allocate resets out, so out must be a different bitmap from src.
    if (src.empty() || width <= 0 || height <= 0 || !out.allocate(width, height)) {
        return false;
    }
    for (int j = 0; j < height; ++j) {
        const uint8_t* from = src.row(nearestSource(src.height(), height, j));
        uint8_t* to = out.row(j);
        for (int k = 0; k < width; ++k) {
            std::memcpy(to + 3 * k, from + 3 * nearestSource(src.width(), width, k), 3);
        }
    }
    return true;
}

bool reduceNearest(const Bitmap& src, int maxSide, Bitmap& out) {
    const PixelSize size = reducedSize(src.width(), src.height(), maxSide);
    return resampleNearest(src, size.width, size.height, out);
}

bool applyOrientation(const Bitmap& src, int orientation, Bitmap& out) {
    if (src.empty()) {
        return false;
    }
    const int w = src.width();
    const int h = src.height();
    // Orientations 5 to 8 store the picture turned on its side.
    const bool swap = orientation >= 5 && orientation <= 8;
    // For the turned orientations the width and height are swapped.
    if (!out.allocate(swap ? h : w, swap ? w : h)) {
        return false;
    }
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* to = out.row(y);
        for (int x = 0; x < out.width(); ++x) {
            // Each case maps an output pixel (x, y) to its source (sx, sy). For example, with
            // orientation 6 a 4x3 source gives a 3x4 output, and output (0, 0) reads source (0,
            // 2), the bottom-left pixel, which turns the picture a quarter turn clockwise.
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            std::memcpy(to + 3 * x, src.row(sy) + 3 * sx, 3);
        }
    }
    return true;
}

} // namespace qv
