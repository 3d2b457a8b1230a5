#include "imagefiles/CImageEx.h"

#include "platform/codec/ImageCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <strings.h>

namespace {

// The extension of the last path component, after its last full stop; empty without one.
const char* extensionOf(const char* path) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : "";
}

bool extensionIs(const char* path, std::initializer_list<const char*> accepted) {
    if (!path) {
        return false;
    }
    const char* ext = extensionOf(path);
    for (const char* a : accepted) {
        if (strcasecmp(ext, a) == 0) {
            return true;
        }
    }
    return false;
}

// Columns [first, stop) of a bitmap `width` wide that a run of `count` from x0 covers; empty
// when first >= stop. Computed without overflow for any arguments.
void clipRun(int64_t x0, int64_t count, int64_t width, int64_t& first, int64_t& stop) {
    first = std::max<int64_t>(x0, 0);
    if (count <= 0) {
        stop = first;
        return;
    }
    stop = x0 > std::numeric_limits<int64_t>::max() - count ? std::numeric_limits<int64_t>::max()
                                                            : x0 + count;
    stop = std::min(stop, width);
}

} // namespace

CImageEx::CImageEx() : m_fValid(0) {}

CImageEx::~CImageEx() = default;

bool CImageEx::CheckExt(const char* path) {
    return extensionIs(path, {"jpg", "jpeg", "tif", "tiff"});
}

bool CImageEx::CheckJpegExt(const char* path) {
    return extensionIs(path, {"jpg", "jpeg"});
}

int CImageEx::Load(const char* path) {
    m_fValid = 0;
    m_pImageRep.reset();
    if (!path) {
        return -1;
    }
    std::unique_ptr<qv::Bitmap> bitmap(new (std::nothrow) qv::Bitmap);
    if (!bitmap) {
        return -1;
    }
    if (!qv::decodeImageFile(path, *bitmap)) {
        return -1;
    }
    m_pImageRep = std::move(bitmap);
    m_fValid = 1;
    return 0;
}

int CImageEx::Create(int width, int height, int /*bits*/) {
    m_fValid = 0;
    m_pImageRep.reset();
    std::unique_ptr<qv::Bitmap> bitmap(new (std::nothrow) qv::Bitmap);
    if (!bitmap || !bitmap->create(width, height)) {
        return 0;
    }
    m_pImageRep = std::move(bitmap);
    m_fValid = 1;
    return 1;
}

void CImageEx::GetBounds(CRect& r) const {
    r = CRect{};
    if (m_pImageRep) {
        r.right = m_pImageRep->width();
        r.bottom = m_pImageRep->height();
    }
}

void CImageEx::GetLine(long row, RGBColor* dst, long x0, long count) const {
    if (!m_pImageRep || !dst || row < 0 || row >= m_pImageRep->height()) {
        return;
    }
    int64_t first, stop;
    clipRun(x0, count, m_pImageRep->width(), first, stop);
    if (stop <= first) {
        return;
    }
    const uint8_t* p = m_pImageRep->row(static_cast<int>(row)) + first * 3;
    RGBColor* out = dst + (first - x0);
    for (int64_t n = stop - first; n > 0; --n, p += 3, ++out) {
        out->red = static_cast<uint16_t>(p[0] * 257);
        out->green = static_cast<uint16_t>(p[1] * 257);
        out->blue = static_cast<uint16_t>(p[2] * 257);
    }
}

void CImageEx::SetLine(long row, const RGBColor* src, long x0, long count) {
    if (!m_pImageRep || !src || row < 0 || row >= m_pImageRep->height()) {
        return;
    }
    int64_t first, stop;
    clipRun(x0, count, m_pImageRep->width(), first, stop);
    if (stop <= first) {
        return;
    }
    uint8_t* p = m_pImageRep->row(static_cast<int>(row)) + first * 3;
    const RGBColor* in = src + (first - x0);
    for (int64_t n = stop - first; n > 0; --n, p += 3, ++in) {
        p[0] = static_cast<uint8_t>(in->red >> 8);
        p[1] = static_cast<uint8_t>(in->green >> 8);
        p[2] = static_cast<uint8_t>(in->blue >> 8);
    }
}

unsigned char* CImageEx::GetPixelAddress(int x, int y) {
    if (!m_pImageRep || x < 0 || y < 0 || x >= m_pImageRep->width() || y >= m_pImageRep->height()) {
        return nullptr;
    }
    return m_pImageRep->row(y) + static_cast<size_t>(x) * 3;
}

void CImageEx::PaintAll(const RGBColor* colour) {
    if (!m_pImageRep || !colour) {
        return;
    }
    const uint8_t rgb[3] = {static_cast<uint8_t>(colour->red >> 8),
                            static_cast<uint8_t>(colour->green >> 8),
                            static_cast<uint8_t>(colour->blue >> 8)};
    const int width = m_pImageRep->width();
    uint8_t* first = m_pImageRep->row(0);
    for (int x = 0; x < width; ++x) {
        std::memcpy(first + static_cast<size_t>(x) * 3, rgb, 3);
    }
    for (int y = 1; y < m_pImageRep->height(); ++y) {
        std::memcpy(m_pImageRep->row(y), first, m_pImageRep->bytesPerRow());
    }
}

bool CImageEx::Save(const char*, float, float) const {
    return false;
}

bool CImageEx::DrawExNoCMS(unsigned short, const CRect&, double) {
    return m_pImageRep != nullptr;
}

bool CImageEx::DrawExInsideDC(unsigned short, const CRect&, double) {
    return m_pImageRep != nullptr;
}

bool CImageEx::DrawExOutsideDC(unsigned short, const CRect&, double, char*) {
    return m_pImageRep != nullptr;
}
