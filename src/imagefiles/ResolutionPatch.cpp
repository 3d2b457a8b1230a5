#include "imagefiles/ResolutionPatch.h"

#include "foundation/NumberConv.h"
#include "platform/codec/TiffDirectory.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace qv {
namespace {

constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagFreeOffsets = 288;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagSubIfds = 330;
constexpr uint16_t kTagJpegInterchange = 513;
constexpr uint16_t kTagXResolution = 282;
constexpr uint16_t kTagYResolution = 283;
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint16_t kTagExifIfd = 34665;
constexpr uint16_t kTagGpsIfd = 34853;
constexpr uint16_t kTagInteropIfd = 40965;

constexpr uint16_t kUnitInch = 2;

// Bounds on the directory tree walked for offsets: Exif, GPS and interoperability directories
// and a thumbnail directory are a handful; a file that claims more is not ours to patch.
constexpr size_t kMaxDirectories = 256;
constexpr int kMaxDepth = 8;

// JFIF APP0 layout: FF D8, FF E0, segment length, "JFIF\0", major and minor version (byte 11
// keeps the encoder's major version), unit, densities.
constexpr size_t kJfifMinor = 12;
constexpr size_t kJfifUnit = 13;
constexpr size_t kJfifXDensity = 14;
constexpr size_t kJfifYDensity = 16;
constexpr size_t kJfifFixedEnd = 18;
constexpr uint8_t kJfifMinorVersion = 0x02;
constexpr uint8_t kJfifUnitInch = 1;

bool holdsOffsets(uint16_t tag, uint16_t type) {
    return type == kTiffIfd || tag == kTagStripOffsets || tag == kTagFreeOffsets ||
           tag == kTagTileOffsets || tag == kTagSubIfds || tag == kTagJpegInterchange ||
           tag == kTagExifIfd || tag == kTagGpsIfd || tag == kTagInteropIfd;
}

bool pointsToDirectories(uint16_t tag, uint16_t type) {
    return type == kTiffIfd || tag == kTagSubIfds || tag == kTagExifIfd || tag == kTagGpsIfd ||
           tag == kTagInteropIfd;
}

// The file being patched, read and written through the shared byte-order rules.
class Tiff {
public:
    Tiff(std::vector<uint8_t>& bytes, TiffByteOrder order) : m_b(bytes), m_order(order) {}

    bool has(uint64_t at, uint64_t n) const { return at <= m_b.size() && n <= m_b.size() - at; }
    uint16_t read16(const uint8_t* p) const { return m_order.get16(p); }
    uint16_t get16(uint64_t at) const { return m_order.get16(m_b.data() + at); }
    uint32_t get32(uint64_t at) const { return m_order.get32(m_b.data() + at); }
    void put16(uint8_t* p, uint16_t v) const { m_order.put16(p, v); }
    void put32(uint8_t* p, uint32_t v) const { m_order.put32(p, v); }
    void set16(uint64_t at, uint16_t v) { put16(m_b.data() + at, v); }
    void set32(uint64_t at, uint32_t v) { put32(m_b.data() + at, v); }
    TiffEntry entry(uint64_t at) const { return decodeTiffEntry(m_order, m_b.data() + at); }

private:
    std::vector<uint8_t>& m_b;
    TiffByteOrder m_order;
};

// Positions of every field in the file that holds a file offset, 32-bit or 16-bit.
struct OffsetFields {
    std::set<uint64_t> wide;
    std::set<uint64_t> narrow;
};

// Walks a directory chain and the directories its entries point to, noting offset fields.
bool collectOffsets(const Tiff& t, uint32_t ifd, int depth, OffsetFields& fields,
                    std::set<uint32_t>& visited) {
    if (depth > kMaxDepth) {
        return false;
    }
    while (ifd != 0) {
        if (!visited.insert(ifd).second) {
            return true; // a chain that comes back to a directory already walked
        }
        if (visited.size() > kMaxDirectories || !t.has(ifd, 2)) {
            return false;
        }
        const uint16_t n = t.get16(ifd);
        if (!t.has(uint64_t(ifd) + 2, kTiffEntrySize * n + 4)) {
            return false;
        }
        for (uint16_t i = 0; i < n; ++i) {
            const uint64_t e = uint64_t(ifd) + 2 + kTiffEntrySize * i;
            const TiffEntry entry = t.entry(e);
            const uint16_t tag = entry.tag;
            const uint16_t type = entry.type;
            const uint64_t count = entry.count;
            const uint64_t size = tiffTypeSize(type);
            const uint64_t bytes = entry.valueBytes();
            const bool outOfLine = !entry.isInline();
            if (outOfLine) {
                fields.wide.insert(e + 8);
            }
            if (!holdsOffsets(tag, type) ||
                (type != kTiffShort && type != kTiffLong && type != kTiffIfd)) {
                continue;
            }
            const uint64_t base = outOfLine ? t.get32(e + 8) : e + 8;
            if (!t.has(base, bytes)) {
                return false;
            }
            for (uint64_t k = 0; k < count; ++k) {
                const uint64_t at = base + k * size;
                (size == 2 ? fields.narrow : fields.wide).insert(at);
                if (pointsToDirectories(tag, type)) {
                    const uint32_t sub = size == 2 ? t.get16(at) : t.get32(at);
                    if (!collectOffsets(t, sub, depth + 1, fields, visited)) {
                        return false;
                    }
                }
            }
        }
        const uint64_t link = uint64_t(ifd) + 2 + kTiffEntrySize * n;
        fields.wide.insert(link);
        ifd = t.get32(link);
    }
    return true;
}

// Offset fields of a sound file never share bytes with each other, with the header, or with the
// first directory's entries other than their value fields. In a file whose directories overlap,
// moving one offset would change another structure's bytes; such a file is not patched.
bool fieldsAreDisjoint(const OffsetFields& fields, uint32_t ifd0, uint64_t q) {
    std::vector<std::pair<uint64_t, uint64_t>> spans; // begin, end
    for (uint64_t at : fields.wide) {
        spans.emplace_back(at, at + 4);
    }
    for (uint64_t at : fields.narrow) {
        spans.emplace_back(at, at + 2);
    }
    std::sort(spans.begin(), spans.end());
    const uint64_t entries = uint64_t(ifd0) + 2;
    for (size_t i = 0; i < spans.size(); ++i) {
        const auto [begin, end] = spans[i];
        if (begin < 8 || (i > 0 && begin < spans[i - 1].second)) {
            return false;
        }
        if (end > ifd0 && begin < q + 4) {
            const bool link = begin == q && end == q + 4;
            const bool valueField =
                begin >= entries && end <= q && (begin - entries) % kTiffEntrySize >= 8 &&
                (end - 1 - entries) / kTiffEntrySize == (begin - entries) / kTiffEntrySize;
            if (!link && !valueField) {
                return false;
            }
        }
    }
    return true;
}

struct Entry {
    uint8_t bytes[kTiffEntrySize];
};

// A RATIONAL entry whose value can be overwritten where it stands: inside the file, and neither
// on the header nor on the directory that holds the entry.
bool soundRational(const Tiff& t, uint32_t dir, uint64_t entry) {
    if (t.get16(entry + 2) != kTiffRational || t.get32(entry + 4) < 1) {
        return false;
    }
    const uint64_t at = t.get32(entry + 8);
    const uint64_t dirEnd = uint64_t(dir) + 2 + kTiffEntrySize * t.get16(dir) + 4;
    return at >= 8 && t.has(at, 8) && (at + 8 <= dir || at >= dirEnd);
}

} // namespace

double jpegCompressionFactor(int quality) {
    // 64-bit so that no quality value overflows; the division by 4 is an integer one.
    return static_cast<double>(static_cast<int64_t>(quality) * 50 / 4 + 50) / 100.0;
}

uint32_t resolutionToUInt32(float dpi) {
    return clampToInt<uint32_t>(dpi, 0, UINT32_MAX);
}

uint16_t resolutionToUInt16(float dpi) {
    return clampToInt<uint16_t>(dpi, 0, UINT16_MAX);
}

bool patchJpegDensity(std::vector<uint8_t>& jpeg, float dpiX, float dpiY) {
    static const uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0};
    if (jpeg.size() < kJfifFixedEnd || std::memcmp(jpeg.data(), kStart, 4) != 0 ||
        std::memcmp(jpeg.data() + 6, "JFIF", 5) != 0) {
        return false;
    }
    // The densities must lie inside the segment, whose length counts from byte 4.
    const size_t length = size_t(jpeg[4]) << 8 | jpeg[5];
    if (length + 4 < kJfifFixedEnd) {
        return false;
    }
    const uint16_t x = resolutionToUInt16(dpiX);
    const uint16_t y = resolutionToUInt16(dpiY);
    jpeg[kJfifMinor] = kJfifMinorVersion;
    jpeg[kJfifUnit] = kJfifUnitInch;
    jpeg[kJfifXDensity] = uint8_t(x >> 8);
    jpeg[kJfifXDensity + 1] = uint8_t(x);
    jpeg[kJfifYDensity] = uint8_t(y >> 8);
    jpeg[kJfifYDensity + 1] = uint8_t(y);
    return true;
}

bool patchTiffResolution(std::vector<uint8_t>& bytes, float dpiX, float dpiY) {
    TiffByteOrder order;
    if (bytes.size() < kTiffHeaderSize || !TiffByteOrder::fromMark(bytes.data(), order)) {
        return false;
    }
    Tiff t(bytes, order);
    if (t.get16(2) != kTiffVersion) {
        return false;
    }
    const uint32_t ifd0 = t.get32(4);
    if (ifd0 < 8 || !t.has(ifd0, 2)) {
        return false;
    }
    const uint16_t n = t.get16(ifd0);
    const uint64_t q = uint64_t(ifd0) + 2 + kTiffEntrySize * n; // the next-directory link
    if (!t.has(q, 4)) {
        return false;
    }
    const uint32_t res[2] = {resolutionToUInt32(dpiX), resolutionToUInt32(dpiY)};
    const uint16_t resTags[2] = {kTagXResolution, kTagYResolution};

    // Which entries can take the new values where they stand.
    auto entryPos = [&](uint16_t i) { return uint64_t(ifd0) + 2 + kTiffEntrySize * i; };
    auto unitInPlace = [&](uint16_t i) {
        const uint64_t e = entryPos(i);
        const uint16_t type = t.get16(e + 2);
        return (type == kTiffShort || type == kTiffLong) && t.get32(e + 4) == 1;
    };
    bool have[2] = {false, false};
    bool haveUnit = false;
    std::vector<uint16_t> dropped;
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t tag = t.get16(entryPos(i));
        for (int k = 0; k < 2; ++k) {
            if (tag == resTags[k]) {
                if (soundRational(t, ifd0, entryPos(i))) {
                    have[k] = true;
                } else {
                    dropped.push_back(i); // replaced by a sound entry
                }
            }
        }
        if (tag == kTagResolutionUnit) {
            if (unitInPlace(i)) {
                haveUnit = true;
            } else {
                dropped.push_back(i);
            }
        }
    }
    // Writes the values into the sound entries of the directory at `dir`.
    auto writeInPlace = [&](Tiff& w, uint32_t dir) {
        const uint16_t count = w.get16(dir);
        for (uint16_t i = 0; i < count; ++i) {
            const uint64_t e = uint64_t(dir) + 2 + kTiffEntrySize * i;
            const uint16_t tag = w.get16(e);
            for (int k = 0; k < 2; ++k) {
                if (tag == resTags[k] && soundRational(w, dir, e)) {
                    w.set32(w.get32(e + 8), res[k]);
                    w.set32(uint64_t(w.get32(e + 8)) + 4, 1);
                }
            }
            // The values written are dots per inch, whatever unit the encoder chose.
            if (tag == kTagResolutionUnit) {
                if (w.get16(e + 2) == kTiffShort) {
                    w.set16(e + 8, kUnitInch);
                    w.set16(e + 10, 0);
                } else if (w.get16(e + 2) == kTiffLong) {
                    w.set32(e + 8, kUnitInch);
                }
            }
        }
    };

    if (have[0] && have[1] && dropped.empty()) {
        writeInPlace(t, ifd0);
        return true;
    }

    // Insertion: new entries among the old ones in tag order, their RATIONAL values right after
    // the next-directory link. Everything from q + 4 on moves by `delta`.
    std::vector<Entry> added;
    auto makeEntry = [&](uint16_t tag, uint16_t type, uint32_t value, bool shortValue) {
        Entry e{};
        t.put16(e.bytes, tag);
        t.put16(e.bytes + 2, type);
        t.put32(e.bytes + 4, 1);
        if (shortValue) {
            t.put16(e.bytes + 8, static_cast<uint16_t>(value));
        } else {
            t.put32(e.bytes + 8, value);
        }
        return e;
    };
    const uint64_t newCount =
        uint64_t(n) - dropped.size() + (have[0] ? 0 : 1) + (have[1] ? 0 : 1) + (haveUnit ? 0 : 1);
    if (newCount > 0xFFFF) {
        return false;
    }
    const uint64_t newLink = uint64_t(ifd0) + 2 + kTiffEntrySize * newCount;
    const uint64_t rationals = (have[0] ? 0 : 1) + (have[1] ? 0 : 1);
    const uint64_t delta = (newLink - q) + 8 * rationals;
    uint64_t valueAt = newLink + 4;
    if (!haveUnit) {
        added.push_back(makeEntry(kTagResolutionUnit, kTiffShort, kUnitInch, true));
    }
    for (int k = 0; k < 2; ++k) {
        if (!have[k]) {
            if (valueAt > UINT32_MAX) {
                return false;
            }
            added.push_back(
                makeEntry(resTags[k], kTiffRational, static_cast<uint32_t>(valueAt), false));
            valueAt += 8;
        }
    }

    OffsetFields fields;
    std::set<uint32_t> visited;
    if (!collectOffsets(t, ifd0, 0, fields, visited) || !fieldsAreDisjoint(fields, ifd0, q)) {
        return false;
    }
    // Every shifted offset must still fit its field before anything is changed.
    for (uint64_t at : fields.wide) {
        if (t.get32(at) >= q && uint64_t(t.get32(at)) + delta > UINT32_MAX) {
            return false;
        }
    }
    for (uint64_t at : fields.narrow) {
        if (t.get16(at) >= q && uint64_t(t.get16(at)) + delta > UINT16_MAX) {
            return false;
        }
    }
    if (uint64_t(bytes.size()) + delta > UINT32_MAX) {
        return false;
    }
    for (uint64_t at : fields.wide) {
        if (t.get32(at) >= q) {
            t.set32(at, static_cast<uint32_t>(t.get32(at) + delta));
        }
    }
    for (uint64_t at : fields.narrow) {
        if (t.get16(at) >= q) {
            t.set16(at, static_cast<uint16_t>(t.get16(at) + delta));
        }
    }

    // The merged directory: old entries in their order, each new one before the first old
    // entry with a larger tag.
    std::vector<Entry> entries;
    entries.reserve(newCount);
    for (uint16_t i = 0; i < n; ++i) {
        if (std::find(dropped.begin(), dropped.end(), i) != dropped.end()) {
            continue;
        }
        Entry e;
        std::memcpy(e.bytes, bytes.data() + entryPos(i), kTiffEntrySize);
        entries.push_back(e);
    }
    auto tagOf = [&](const Entry& e) { return t.read16(e.bytes); };
    for (const Entry& a : added) {
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [&](const Entry& e) { return tagOf(e) > tagOf(a); });
        entries.insert(at, a);
    }

    std::vector<uint8_t> out;
    out.reserve(bytes.size() + delta);
    out.insert(out.end(), bytes.begin(), bytes.begin() + ifd0);
    uint8_t count[2];
    t.put16(count, static_cast<uint16_t>(newCount));
    out.insert(out.end(), count, count + 2);
    for (const Entry& e : entries) {
        out.insert(out.end(), e.bytes, e.bytes + kTiffEntrySize);
    }
    out.insert(out.end(), bytes.begin() + q, bytes.begin() + q + 4);
    for (int k = 0; k < 2; ++k) {
        if (!have[k]) {
            uint8_t r[8];
            t.put32(r, res[k]);
            t.put32(r + 4, 1);
            out.insert(out.end(), r, r + 8);
        }
    }
    out.insert(out.end(), bytes.begin() + q + 4, bytes.end());
    bytes.swap(out);
    Tiff patched(bytes, order);
    writeInPlace(patched, ifd0);
    return true;
}

} // namespace qv
