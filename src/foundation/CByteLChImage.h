#pragma once

#include "platform/LargeBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>

// One pixel of lightness, chroma and hue, each coded into a byte: L = floor(L* / 100 x 255)
// limited to 255, C = floor(min(255, C / 150 x 255)), h = floor(h / 360 x 255).
struct tagByteLCh {
    uint8_t L;
    uint8_t C;
    uint8_t h;
};

static_assert(sizeof(tagByteLCh) == 3);

// A compact copy of an image in byte-coded L, C, h, so that chroma histograms of any lightness
// and hue window can be counted again quickly. Row-major, three bytes a pixel, no gaps.
class CByteLChImage {
public:
    // Fewer pixels than this: the byte count of the original 32-bit arithmetic.
    static constexpr uint64_t kPixelLimit = (uint64_t(1) << 32) / 3;

    CByteLChImage();
    CByteLChImage(uint32_t width, uint32_t height);
    CByteLChImage(const CByteLChImage& other);
    CByteLChImage& operator=(const CByteLChImage& other);
    virtual ~CByteLChImage();

    // Keeps the block when its byte size already fits (contents kept); otherwise frees it and,
    // unless width x height is 0, allocates a new one. Sizes are set only when a block exists.
    // Returns whether a block exists; a request at or beyond kPixelLimit fails like an
    // allocation.
    bool Init(uint32_t width, uint32_t height);

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint64_t GetSize() const { return uint64_t(m_Width) * m_Height; }

    // Address of the first pixel (null when empty); counted, so that several cursors may hold
    // the image at once and IsLocking stays true until the last lets go.
    tagByteLCh* Lock();
    void Unlock();
    bool IsLocking() const { return m_Locking.load() > 0; }

    // Writes one value into every pixel.
    void Fill(const tagByteLCh& value);

private:
    qv::LargeArray<tagByteLCh> m_hImage;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    std::atomic<int> m_Locking{0};
};

// Sequential access to a CByteLChImage, holding it locked for the cursor's lifetime. Reads and
// writes stop at the end of the image: past it they do nothing.
class CAccessByteLChImage {
public:
    explicit CAccessByteLChImage(CByteLChImage* image);
    virtual ~CAccessByteLChImage();
    CAccessByteLChImage(const CAccessByteLChImage&) = delete;
    CAccessByteLChImage& operator=(const CAccessByteLChImage&) = delete;

    // Store at / copy from the current pixel, then advance one pixel.
    void WritePixel(const tagByteLCh& value);
    void ReadPixel(tagByteLCh& value);

    // Makes pixel x + y x width current and returns its address (x beyond the width carries
    // into the following rows); offsets outside the image make the end current (and return
    // null), so that nothing is read or written.
    tagByteLCh* SetCurrentPos(uint32_t x, uint32_t y);

    // Sets hist[0 ... n-1] to 0, then for every pixel from the current one to the end of the
    // image (advancing) with Lmin <= L <= Lmax and h inside the hue window, adds 1 to
    // hist[C]. The hue window is hMin ... hMax, or wraps through 0 (h >= hMin or h <= hMax) when
    // hMax < hMin. Callers pass 256 cells; with fewer, chroma bytes at or above n are not
    // counted.
    void GetHistgramC(unsigned long* hist, short n, uint8_t Lmin, uint8_t Lmax, uint8_t hMin,
                      uint8_t hMax);

private:
    CByteLChImage* m_pImage;
    tagByteLCh* m_pFirst = nullptr;
    tagByteLCh* m_pCurrent = nullptr;
    tagByteLCh* m_pEnd = nullptr;
};
