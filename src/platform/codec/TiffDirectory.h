#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The one reader of classic TIFF structure (byte order, entry types and sizes, directories)
// that every part of the program reading TIFF bytes itself goes through: the 16-bit TIFF
// reader, the resolution patch of written files, the EXIF resolution of JPEGs and the older
// classification path. libtiff reads the rest.
namespace qv {

inline constexpr uint16_t kTiffVersion = 42;
inline constexpr size_t kTiffHeaderSize = 8;
inline constexpr size_t kTiffEntrySize = 12;

// Entry types of TIFF 6.0.
enum TiffType : uint16_t {
    kTiffByte = 1,
    kTiffAscii = 2,
    kTiffShort = 3,
    kTiffLong = 4,
    kTiffRational = 5,
    kTiffSByte = 6,
    kTiffUndefined = 7,
    kTiffSShort = 8,
    kTiffSLong = 9,
    kTiffSRational = 10,
    kTiffFloat = 11,
    kTiffDouble = 12,
    kTiffIfd = 13,
};

// Bytes of one value of a type; 0 for a type TIFF 6.0 does not define.
uint32_t tiffTypeSize(uint16_t type);
// Types whose values are whole numbers of one, two or four bytes (bytes, text, integers,
// directory offsets), the ones readTiffIntegers takes.
bool tiffTypeIsIntegral(uint16_t type);

// Numbers of a file in its byte order: "II" little-endian, "MM" big-endian.
class TiffByteOrder {
public:
    explicit TiffByteOrder(bool littleEndian = true) : m_little(littleEndian) {}
    // From the first two bytes of a header; false for anything but "II" and "MM".
    static bool fromMark(const uint8_t* mark, TiffByteOrder& order);

    bool littleEndian() const { return m_little; }
    uint16_t get16(const uint8_t* p) const {
        return m_little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
    }
    uint32_t get32(const uint8_t* p) const {
        return m_little ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                           uint32_t(p[3]) << 24)
                        : (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                           uint32_t(p[3]));
    }
    void put16(uint8_t* p, uint16_t v) const {
        p[m_little ? 0 : 1] = uint8_t(v);
        p[m_little ? 1 : 0] = uint8_t(v >> 8);
    }
    void put32(uint8_t* p, uint32_t v) const {
        for (int i = 0; i < 4; ++i) {
            p[m_little ? i : 3 - i] = uint8_t(v >> (8 * i));
        }
    }

private:
    bool m_little;
};

// One 12-byte directory entry. `field` points at its 4-byte value field, which holds the
// values themselves when they fit (valueBytes() <= 4), else their offset.
struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    const uint8_t* field = nullptr;

    // 0 for an unknown type.
    uint64_t valueBytes() const { return uint64_t(count) * tiffTypeSize(type); }
    bool isInline() const { return valueBytes() <= 4; }
};
TiffEntry decodeTiffEntry(const TiffByteOrder& order, const uint8_t* entry);

// Values of an integral entry (tiffTypeIsIntegral) from its inline field or from `outOfLine`,
// the valueBytes() bytes at its offset, which the caller has read; signed values are given as
// their bit pattern.
void decodeTiffIntegers(const TiffByteOrder& order, const TiffEntry& entry,
                        const uint8_t* outOfLine, std::vector<uint32_t>& out);

// A classic TIFF held in memory, every read checked against its length.
class TiffMemoryReader {
public:
    TiffMemoryReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Byte order, version 42 and the first directory's offset; false for anything else.
    bool readHeader();
    const TiffByteOrder& order() const { return m_order; }
    uint32_t firstDirectory() const { return m_firstDirectory; }

    bool has(uint64_t at, uint64_t n) const { return at <= m_size && n <= m_size - at; }
    // Reads that fail outside the data.
    bool get16(uint64_t at, uint16_t& v) const;
    bool get32(uint64_t at, uint32_t& v) const;

    // The entries of the directory at `offset` and its next-directory link; false when the
    // count, the entries or the link lie outside the data.
    bool readDirectory(uint64_t offset, std::vector<TiffEntry>& entries,
                       uint32_t* next = nullptr) const;
    // The values of an integral entry; false for another type or values outside the data.
    bool integers(const TiffEntry& entry, std::vector<uint32_t>& out) const;
    // The first value of a RATIONAL entry; false for another type or a value outside the data.
    bool rational(const TiffEntry& entry, uint32_t& numerator, uint32_t& denominator) const;

private:
    const uint8_t* m_data;
    size_t m_size;
    TiffByteOrder m_order;
    uint32_t m_firstDirectory = 0;
};

} // namespace qv
