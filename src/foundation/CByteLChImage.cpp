/*
 * Keeps a width x height block of byte-coded L, C, h pixels and a cursor that walks it in
 * row-major order. Init either reuses the block or replaces it, and copy assignment goes through
 * Init before copying raw bytes. A CAccessByteLChImage raises the image's lock counter while it
 * lives and lowers it when destroyed; the counter only records holders and blocks nothing. The
 * cursor's current pointer runs from the first pixel to one past the last. ReadPixel, WritePixel
 * and GetHistgramC all advance it, so a histogram counts only the pixels from the current position
 * on.
 */
#include "foundation/CByteLChImage.h"

#include <algorithm>
#include <cstring>
#include <new>

CByteLChImage::CByteLChImage() = default;

CByteLChImage::CByteLChImage(uint32_t width, uint32_t height) {
    Init(width, height);
}

// Starts from the default 0 x 0 members and lets assignment allocate and copy.
CByteLChImage::CByteLChImage(const CByteLChImage& other) {
    *this = other;
}

CByteLChImage& CByteLChImage::operator=(const CByteLChImage& other) {
    if (this == &other) {
        return *this;
    }
    // Same pixel count with a different shape keeps the block: 4 x 6 assigned onto 3 x 8 reuses
    // the 24 pixels.
    if (m_Width != other.m_Width || m_Height != other.m_Height) {
        Init(other.m_Width, other.m_Height);
    }
    // If Init failed, or the other image is empty, this image ends up with no block and nothing is
    // copied.
    if (m_hImage && other.m_hImage) {
        std::memcpy(m_hImage.get(), other.m_hImage.get(), GetSize() * sizeof(tagByteLCh));
    }
    return *this;
}

CByteLChImage::~CByteLChImage() = default;

bool CByteLChImage::Init(uint32_t width, uint32_t height) {
    // Widened to 64 bits, so 65536 x 65536 gives 4294967296 instead of wrapping to 0.
    const uint64_t pixels = uint64_t(width) * height;
    if (m_hImage && pixels == GetSize()) {
        m_Width = width;
        m_Height = height;
        return true;
    }
    // The old block is freed before allocating, so two blocks never exist at once; on any failure
    // the image stays 0 x 0.
    m_hImage.reset();
    m_Width = 0;
    m_Height = 0;
    // kPixelLimit is about 1.43 billion pixels, so 40000 x 40000 (1.6 billion) is refused.
    if (pixels == 0 || pixels >= kPixelLimit) {
        return false;
    }
    m_hImage = qv::makeLargeArray<tagByteLCh>(pixels);
    if (m_hImage) {
        m_Width = width;
        m_Height = height;
    }
    return m_hImage != nullptr;
}

tagByteLCh* CByteLChImage::Lock() {
    m_Locking.fetch_add(1);
    return m_hImage.get();
}

void CByteLChImage::Unlock() {
    // Never below 0, so an unbalanced Unlock cannot hide a later Lock.
    int count = m_Locking.load();
    // compare_exchange_weak reloads count on every failure, spurious ones included, so the loop
    // retries with the fresh value until it decrements or reads 0.
    while (count > 0 && !m_Locking.compare_exchange_weak(count, count - 1)) {
    }
}

void CByteLChImage::Fill(const tagByteLCh& value) {
    // Without a block the count is 0, so fill_n writes nothing.
    std::fill_n(m_hImage.get(), m_hImage ? GetSize() : 0, value);
}

// A null image, or an image with no block, leaves all three pointers null, so current equals end
// and reads and writes do nothing.
CAccessByteLChImage::CAccessByteLChImage(CByteLChImage* image) : m_pImage(image) {
    if (m_pImage) {
        m_pFirst = m_pImage->Lock();
        m_pCurrent = m_pFirst;
        m_pEnd = m_pFirst ? m_pFirst + m_pImage->GetSize() : nullptr;
    }
}

CAccessByteLChImage::~CAccessByteLChImage() {
    if (m_pImage) {
        m_pImage->Unlock();
    }
}

void CAccessByteLChImage::WritePixel(const tagByteLCh& value) {
    if (m_pCurrent != m_pEnd) {
        *m_pCurrent++ = value;
    }
}

// At the end value is left untouched, so it does not show that nothing was read.
void CAccessByteLChImage::ReadPixel(tagByteLCh& value) {
    if (m_pCurrent != m_pEnd) {
        value = *m_pCurrent++;
    }
}

tagByteLCh* CAccessByteLChImage::SetCurrentPos(uint32_t x, uint32_t y) {
    // An offset into the pixel block: x past the row's end carries into the next row.
    const uint64_t index = uint64_t(x) + uint64_t(y) * m_pImage->GetWidth();
    // For a 10 x 5 image, (3, 2) is index 23 and (12, 0) is index 12, which is pixel (2, 1); (0,
    // 5) is index 50 and makes the end current.
    if (!m_pFirst || index >= m_pImage->GetSize()) {
        m_pCurrent = m_pEnd;
        return nullptr;
    }
    m_pCurrent = m_pFirst + index;
    return m_pCurrent;
}

void CAccessByteLChImage::GetHistgramC(unsigned long* hist, short n, uint8_t Lmin, uint8_t Lmax,
                                       uint8_t hMin, uint8_t hMax) {
    if (!hist || n <= 0) {
        return;
    }
    std::fill_n(hist, n, 0UL);
    // hMin 240 with hMax 16 accepts 240 ... 255 and 0 ... 16; hMin == hMax accepts that single
    // hue.
    const bool wraps = hMax < hMin;
    for (; m_pCurrent != m_pEnd; ++m_pCurrent) {
        const tagByteLCh p = *m_pCurrent;
        if (p.L < Lmin || p.L > Lmax) {
            continue;
        }
        const bool inHue = wraps ? (p.h >= hMin || p.h <= hMax) : (p.h >= hMin && p.h <= hMax);
        // Chroma is a byte, so n = 256 gives every value a cell, and a larger n leaves the cells
        // above 255 at 0.
        if (inHue && p.C < n) {
            ++hist[p.C];
        }
    }
}
