#pragma once

#include "platform/LargeBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// Upper bounds on a decoded or created bitmap. A file header can ask for any size; these keep a
// hostile or damaged one from reserving gigabytes before a single pixel has been read. 2^28
// pixels is 805 MB of 8-bit RGB (and 1.6 GB once widened to the 16-bit working image), far
// beyond any photograph this program works on.
inline constexpr uint64_t kMaxBitmapPixels = uint64_t(1) << 28;
inline constexpr int kMaxBitmapSide = 1 << 20;

// An 8-bit RGB raster: three interleaved samples a pixel (red, green, blue), rows of
// bytesPerRow() bytes one after the other, top row first. It also carries what a file says about
// the picture besides its pixels: the resolution and the embedded ICC profile, so that a decode
// followed by an encode keeps them.
class Bitmap {
public:
    static constexpr int kSamplesPerPixel = 3;
    static constexpr int kBitsPerPixel = 24;

    Bitmap() = default;
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // True when width x height lies within the limits above (both sides at least 1).
    static bool sizeIsAcceptable(int64_t width, int64_t height);

    // Reserves width x height pixels with undefined contents, for a decoder that writes every
    // row. Resolution and profile are cleared. False, and empty, when the size is out of limits
    // or the memory cannot be had.
    bool allocate(int width, int height);
    // As allocate, with every sample 0 (a blank black picture).
    bool create(int width, int height);
    // Drops the pixels and the metadata.
    void reset();

    bool empty() const { return !m_pixels; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t bytesPerRow() const { return m_bytesPerRow; }
    size_t byteCount() const { return m_bytesPerRow * static_cast<size_t>(m_height); }
    uint8_t* data() { return m_pixels.get(); }
    const uint8_t* data() const { return m_pixels.get(); }
    // Address of row y (0 <= y < height()); no check.
    uint8_t* row(int y) { return m_pixels.get() + m_bytesPerRow * static_cast<size_t>(y); }
    const uint8_t* row(int y) const {
        return m_pixels.get() + m_bytesPerRow * static_cast<size_t>(y);
    }

    // Dots per inch; 0 when unknown.
    double resolutionX = 0.0;
    double resolutionY = 0.0;
    // The ICC profile bytes as stored in the file; empty when there is none.
    std::vector<uint8_t> iccProfile;

private:
    LargeArray<uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    size_t m_bytesPerRow = 0;
};

} // namespace qv
