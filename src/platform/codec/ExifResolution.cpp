#include "platform/codec/ExifResolution.h"

#include <cmath>
#include <cstring>

namespace qv {
namespace {

constexpr uint8_t kExifName[6] = {'E', 'x', 'i', 'f', 0, 0};

constexpr uint16_t kTagXResolution = 282;
constexpr uint16_t kTagYResolution = 283;
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeRational = 5;
constexpr uint16_t kUnitCentimetre = 3;

class Reader {
public:
    Reader(const uint8_t* p, size_t n, bool bigEndian) : m_p(p), m_n(n), m_big(bigEndian) {}

    bool u16(size_t at, uint16_t& v) const {
        if (at > m_n || m_n - at < 2) {
            return false;
        }
        v = m_big ? static_cast<uint16_t>(m_p[at] << 8 | m_p[at + 1])
                  : static_cast<uint16_t>(m_p[at + 1] << 8 | m_p[at]);
        return true;
    }
    bool u32(size_t at, uint32_t& v) const {
        uint16_t a, b;
        if (!u16(at, a) || !u16(at + 2, b)) {
            return false;
        }
        v = m_big ? (uint32_t(a) << 16 | b) : (uint32_t(b) << 16 | a);
        return true;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
    bool m_big;
};

// The byte order and first directory of the TIFF structure inside an APP1 "Exif" body.
bool openExif(const uint8_t* data, size_t size, const uint8_t*& tiff, size_t& n, bool& big,
              uint32_t& ifd, uint16_t& count) {
    if (!data || size < sizeof kExifName + 8 || std::memcmp(data, kExifName, sizeof kExifName)) {
        return false;
    }
    tiff = data + sizeof kExifName;
    n = size - sizeof kExifName;
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        big = true;
    } else if (tiff[0] == 'I' && tiff[1] == 'I') {
        big = false;
    } else {
        return false;
    }
    const Reader r(tiff, n, big);
    return r.u32(4, ifd) && r.u16(ifd, count);
}

} // namespace

bool exifResolution(const uint8_t* data, size_t size, double& x, double& y) {
    const uint8_t* tiff;
    size_t n;
    bool big;
    uint32_t ifd;
    uint16_t count;
    if (!openExif(data, size, tiff, n, big, ifd, count)) {
        return false;
    }
    const Reader r(tiff, n, big);
    double res[2] = {0.0, 0.0};
    bool found[2] = {false, false};
    uint16_t unit = 2;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
        uint16_t tag, type;
        uint32_t cnt;
        if (!r.u16(entry, tag) || !r.u16(entry + 2, type) || !r.u32(entry + 4, cnt)) {
            break;
        }
        if ((tag == kTagXResolution || tag == kTagYResolution) && type == kTypeRational &&
            cnt >= 1) {
            uint32_t at, num, den;
            if (r.u32(entry + 8, at) && r.u32(at, num) && r.u32(size_t(at) + 4, den) && den) {
                const int k = tag == kTagXResolution ? 0 : 1;
                res[k] = double(num) / double(den);
                found[k] = true;
            }
        } else if (tag == kTagResolutionUnit && type == kTypeShort) {
            r.u16(entry + 8, unit);
        }
    }
    if (!found[0] && !found[1]) {
        return false;
    }
    const double scale = unit == kUnitCentimetre ? 2.54 : 1.0;
    x = found[0] ? res[0] * scale : 0.0;
    y = found[1] ? res[1] * scale : 0.0;
    return true;
}

int exifOrientation(const uint8_t* data, size_t size) {
    const uint8_t* tiff;
    size_t n;
    bool big;
    uint32_t ifd;
    uint16_t count;
    if (!openExif(data, size, tiff, n, big, ifd, count)) {
        return 0;
    }
    const Reader r(tiff, n, big);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
        uint16_t tag, type, value;
        if (!r.u16(entry, tag) || !r.u16(entry + 2, type)) {
            break;
        }
        if (tag == kTagOrientation && type == kTypeShort && r.u16(entry + 8, value)) {
            return value >= 1 && value <= 8 ? value : 0;
        }
    }
    return 0;
}

} // namespace qv
