#pragma once

#include <cstdint>

// The pixel of every working image: three unsigned 16-bit channels. 8-bit samples are widened by
// 257 (0xAB becomes 0xABAB) and narrowed to their high byte. Arrays of it are plain interleaved
// 16-bit R, G, B, six bytes a pixel with no padding, which is what the colour transforms of the
// platform layer read and write.
struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

static_assert(sizeof(RGBColor) == 6, "rows of RGBColor are handed to code that expects 6 bytes");
