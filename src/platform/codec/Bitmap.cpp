#include "platform/codec/Bitmap.h"

#include <cstring>
#include <new>

namespace qv {

bool Bitmap::sizeIsAcceptable(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        return false;
    }
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxBitmapPixels;
}

bool Bitmap::allocate(int width, int height) {
    reset();
    if (!sizeIsAcceptable(width, height)) {
        return false;
    }
    const size_t stride = static_cast<size_t>(width) * kSamplesPerPixel;
    // Left uninitialised on purpose: a decoder writes every byte, and clearing hundreds of
    // megabytes first would cost a noticeable share of the decode.
    m_pixels = makeLargeArray<uint8_t>(stride * static_cast<size_t>(height));
    if (!m_pixels) {
        return false;
    }
    m_width = width;
    m_height = height;
    m_bytesPerRow = stride;
    return true;
}

bool Bitmap::create(int width, int height) {
    if (!allocate(width, height)) {
        return false;
    }
    std::memset(m_pixels.get(), 0, byteCount());
    return true;
}

void Bitmap::reset() {
    m_pixels.reset();
    m_width = 0;
    m_height = 0;
    m_bytesPerRow = 0;
    resolutionX = 0.0;
    resolutionY = 0.0;
    iccProfile.clear();
}

} // namespace qv
