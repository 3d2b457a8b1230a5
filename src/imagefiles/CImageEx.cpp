/*
 * Implements CImageEx over a qv::Bitmap of three bytes per pixel, red, green and blue, held in
 * m_pImageRep. Each load or create call first drops the current bitmap and sets m_fValid to 0, and
 * installs the new bitmap only once it is fully built, so any failure leaves the object empty and
 * invalid. GetLine and SetLine move one clipped run of a row between the bitmap's 8-bit samples
 * and RGBColor's 16-bit ones. Widening repeats each byte, and narrowing keeps the high byte.
 */
#include "imagefiles/CImageEx.h"

#include "platform/codec/ImageCodec.h"
#include "platform/codec/JpegCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <strings.h>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The extension of the last path component, after its last full stop; empty without one.
const char* extensionOf(const char* path) {
    // Only the last path component is searched, so a dot in a directory is ignored: "a.d/file"
    // gives "" and "x.tar.JPG" gives "JPG".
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
        // Compared without case, so "Photo.JPEG" passes.
        if (strcasecmp(ext, a) == 0) {
            return true;
        }
    }
    return false;
}

// Columns [first, stop) of a bitmap `width` wide that a run of `count` from x0 covers; empty
// when first >= stop. Computed without overflow for any arguments.
void clipRun(int64_t x0, int64_t count, int64_t width, int64_t& first, int64_t& stop) {
    // x0 = -5, count = 10, width = 8 gives first 0 and stop 5; x0 = 6 gives first 6 and stop 8.
    first = std::max<int64_t>(x0, 0);
    if (count <= 0) {
        stop = first;
        return;
    }
    // x0 + count overflows only past the int64 maximum, so the stop is pinned there before the
    // width clamps it.
    stop = x0 > std::numeric_limits<int64_t>::max() - count ? std::numeric_limits<int64_t>::max()
                                                            : x0 + count;
    stop = std::min(stop, width);
}

// A run of pixels as its interleaved samples. The bitmap's bytes and RGBColor's channels come in
// the same order (red, green, blue, no padding), so widening and narrowing are one flat pass
// over samples.
static_assert(sizeof(RGBColor) == 3 * sizeof(uint16_t) && std::is_standard_layout_v<RGBColor>);

uint16_t* samplesOf(RGBColor* p) {
    return reinterpret_cast<uint16_t*>(p);
}
const uint16_t* samplesOf(const RGBColor* p) {
    return reinterpret_cast<const uint16_t*>(p);
}

// b x 257 is b in both bytes: interleaving a vector of bytes with itself widens 16 at once.
void widen(const uint8_t* in, uint16_t* out, size_t n) {
    size_t i = 0;
#ifdef __SSE2__
    // Unpacking v with itself pairs each byte with its copy, which on the little-endian processors
    // with SSE2 is the 16-bit value b * 257, the same as the scalar tail.
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, v));
    }
#endif
    for (; i < n; ++i) {
        // 0xAB becomes 0xABAB and 0xFF becomes 0xFFFF, so full intensity stays full.
        out[i] = static_cast<uint16_t>(in[i] * 257);
    }
}

// The high byte of each sample.
void narrow(const uint16_t* in, uint8_t* out, size_t n) {
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        // After the shift each lane is at most 255, so the saturating pack copies it unchanged.
        const __m128i a =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), 8);
        const __m128i b =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i) {
        // 0xABCD becomes 0xAB.
        out[i] = static_cast<uint8_t>(in[i] >> 8);
    }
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

// Gives 0 on success and -1 on failure, while Create and CreateForOverwrite give 1 and 0.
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

int CImageEx::LoadReducedJpeg(const char* path, int scaleDenom) {
    m_fValid = 0;
    m_pImageRep.reset();
    if (!path) {
        return -1;
    }
    std::unique_ptr<qv::Bitmap> bitmap(new (std::nothrow) qv::Bitmap);
    std::vector<uint8_t> bytes;
    // The bytes must sniff as JPEG whatever the extension; scaleDenom goes to the reduced decoder
    // unchanged.
    if (!bitmap || !qv::readFileBytes(path, bytes) ||
        qv::sniffImageFormat(bytes.data(), bytes.size()) != qv::ImageFormat::Jpeg ||
        !qv::decodeJpegReduced(bytes.data(), bytes.size(), scaleDenom, *bitmap)) {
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

int CImageEx::CreateForOverwrite(int width, int height) {
    m_fValid = 0;
    m_pImageRep.reset();
    std::unique_ptr<qv::Bitmap> bitmap(new (std::nothrow) qv::Bitmap);
    if (!bitmap || !bitmap->allocate(width, height)) {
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
    // dst[i] stands for column x0 + i, so only entries for columns inside the bitmap are written.
    clipRun(x0, count, m_pImageRep->width(), first, stop);
    if (stop <= first) {
        return;
    }
    const uint8_t* p = m_pImageRep->row(static_cast<int>(row)) + first * 3;
    // The widened samples start at the entry for column first: x0 = -2 writes from dst[2].
    widen(p, samplesOf(dst + (first - x0)), static_cast<size_t>(stop - first) * 3);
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
    // As in GetLine, src is read from the entry for column first, and each sample is narrowed to
    // its high byte.
    narrow(samplesOf(src + (first - x0)), p, static_cast<size_t>(stop - first) * 3);
}

unsigned char* CImageEx::GetPixelAddress(int x, int y) {
    // Coordinates outside the bitmap give null; a pixel's three bytes start with red.
    if (!m_pImageRep || x < 0 || y < 0 || x >= m_pImageRep->width() || y >= m_pImageRep->height()) {
        return nullptr;
    }
    return m_pImageRep->row(y) + static_cast<size_t>(x) * 3;
}

void CImageEx::PaintAll(const RGBColor* colour) {
    if (!m_pImageRep || !colour) {
        return;
    }
    // Narrowed as SetLine does: a red of 0x80FF becomes 0x80.
    const uint8_t rgb[3] = {static_cast<uint8_t>(colour->red >> 8),
                            static_cast<uint8_t>(colour->green >> 8),
                            static_cast<uint8_t>(colour->blue >> 8)};
    const int width = m_pImageRep->width();
    uint8_t* first = m_pImageRep->row(0);
    for (int x = 0; x < width; ++x) {
        std::memcpy(first + static_cast<size_t>(x) * 3, rgb, 3);
    }
    // Rows after the first are copied whole from row 0, bytesPerRow bytes each, instead of being
    // filled pixel by pixel.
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
