/*
 * Hand-built ICC tag bodies for tests. Each icc* helper lays out the bytes of one tag type, and
 * s15 gives the signed fixed-point form they share. iccProfileBytes then writes the header fields
 * from IccHeaderFields into an empty IccProfile, adds each IccTag under its packed signature, and
 * serialises the result.
 */
#pragma once

#include "platform/cms/IccProfile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Builders of small ICC profiles for tests: a header and raw tag bodies, serialised through
// LittleCMS. Numbers are big-endian as in every ICC file.
namespace qv::test {

using IccBytes = std::vector<uint8_t>;

// Rounds to the nearest 1/65536 and keeps the two's-complement bits. For example, 0.9642 gives
// 63191 (0x0000F6D7) and -1.0 gives 0xFFFF0000.
inline uint32_t s15(double v) {
    return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0)));
}

inline IccBytes iccCurv(const std::vector<uint16_t>& entries) {
    // Twelve bytes of head (type signature, four zero bytes, entry count), then one 16-bit value
    // per entry.
    IccBytes b(12 + 2 * entries.size(), 0);
    std::memcpy(b.data(), "curv", 4);
    qv::writeBE32(b.data() + 8, static_cast<uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        qv::writeBE16(b.data() + 12 + 2 * i, entries[i]);
    }
    return b;
}

inline IccBytes iccGamma(double gamma) {
    // A single-entry curve holds the gamma in 8.8 fixed point, so 2.2 is stored as 563.
    return iccCurv({static_cast<uint16_t>(std::lround(gamma * 256.0))});
}

inline IccBytes iccPara(int type, const std::vector<double>& params) {
    IccBytes b(12 + 4 * params.size(), 0);
    std::memcpy(b.data(), "para", 4);
    // Bytes 8 and 9 hold the function type and bytes 10 and 11 stay zero. Each parameter then
    // takes four bytes from byte 12.
    qv::writeBE16(b.data() + 8, static_cast<uint16_t>(type));
    for (std::size_t i = 0; i < params.size(); ++i) {
        qv::writeBE32(b.data() + 12 + 4 * i, s15(params[i]));
    }
    return b;
}

inline IccBytes iccXyz(double x, double y, double z) {
    IccBytes b(20, 0);
    std::memcpy(b.data(), "XYZ ", 4);
    qv::writeBE32(b.data() + 8, s15(x));
    qv::writeBE32(b.data() + 12, s15(y));
    qv::writeBE32(b.data() + 16, s15(z));
    return b;
}

inline IccBytes iccTextDescription(const std::string& ascii) {
    IccBytes b(12, 0);
    std::memcpy(b.data(), "desc", 4);
    // The count includes the closing NUL, which is the first of the zero bytes appended below. The
    // other 78 zeros leave the Unicode and ScriptCode parts empty.
    qv::writeBE32(b.data() + 8, static_cast<uint32_t>(ascii.size() + 1));
    b.insert(b.end(), ascii.begin(), ascii.end());
    b.insert(b.end(), 1 + 8 + 3 + 67, 0);
    return b;
}

// entries: {"enUS", u"text"} ...
inline IccBytes iccMluc(const std::vector<std::pair<std::string, std::u16string>>& entries) {
    // Each code needs at least four characters. A record's offset is the buffer size just before
    // its text is appended, so texts follow the records in entry order. With two entries the first
    // text starts at 40, and if it is two characters long the second starts at 44.
    IccBytes b(16 + 12 * entries.size(), 0);
    std::memcpy(b.data(), "mluc", 4);
    qv::writeBE32(b.data() + 8, static_cast<uint32_t>(entries.size()));
    qv::writeBE32(b.data() + 12, 12);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& code = entries[i].first;
        uint8_t* rec = b.data() + 16 + 12 * i;
        rec[0] = static_cast<uint8_t>(code[0]);
        rec[1] = static_cast<uint8_t>(code[1]);
        rec[2] = static_cast<uint8_t>(code[2]);
        rec[3] = static_cast<uint8_t>(code[3]);
        qv::writeBE32(rec + 4, static_cast<uint32_t>(2 * entries[i].second.size()));
        qv::writeBE32(rec + 8, static_cast<uint32_t>(b.size()));
        for (char16_t c : entries[i].second) {
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c));
        }
    }
    return b;
}

struct IccTag {
    const char* signature;
    IccBytes body;
};

// The defaults are version 2.1, a monitor RGB profile with an XYZ connection space, and a D50
// illuminant.
struct IccHeaderFields {
    uint32_t version = 0x02100000;
    const char* profileClass = "mntr";
    const char* colorSpace = "RGB ";
    const char* pcs = "XYZ ";
    double illuminant[3] = {0.9642, 1.0, 0.8249};
};

inline uint32_t sig(const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// The serialised bytes of a profile with this header and these tags.
inline IccBytes iccProfileBytes(const IccHeaderFields& fields, const std::vector<IccTag>& tags) {
    qv::IccProfile p = qv::IccProfile::createEmpty();
    qv::IccProfile::Header h = p.header();
    // Fields go at their header offsets (version 8, class 12, colour space 16, connection space
    // 20, illuminant 68 to 79). The header is handed back through setHeader before any tag is
    // written.
    qv::writeBE32(h.data() + 8, fields.version);
    qv::writeBE32(h.data() + 12, sig(fields.profileClass));
    qv::writeBE32(h.data() + 16, sig(fields.colorSpace));
    qv::writeBE32(h.data() + 20, sig(fields.pcs));
    qv::writeBE32(h.data() + 68, s15(fields.illuminant[0]));
    qv::writeBE32(h.data() + 72, s15(fields.illuminant[1]));
    qv::writeBE32(h.data() + 76, s15(fields.illuminant[2]));
    p.setHeader(h);
    for (const IccTag& t : tags) {
        p.writeTag(sig(t.signature), t.body.data(), t.body.size());
    }
    IccBytes bytes;
    p.serialise(bytes);
    return bytes;
}

// sRGB primaries adapted to D50 (as in every sRGB profile), with the D65 media white.
inline std::vector<IccTag> srgbMatrixTags(const IccBytes& curve) {
    return {{"wtpt", iccXyz(0.9505, 1.0, 1.0891)},
            {"rXYZ", iccXyz(0.4361, 0.2225, 0.0139)},
            {"gXYZ", iccXyz(0.3851, 0.7169, 0.0971)},
            {"bXYZ", iccXyz(0.1431, 0.0606, 0.7141)},
            {"rTRC", curve},
            {"gTRC", curve},
            {"bTRC", curve},
            {"desc", iccTextDescription("Test RGB")}};
}

} // namespace qv::test
