/*
 * Reads the structure of a classic TIFF held in memory: value sizes by type, byte order from the
 * header mark, 12-byte directory entries, and their integer or rational values. TiffMemoryReader
 * checks every read against the data's length through has(). readHeader must succeed first, since
 * it sets the byte order (little-endian until then) and the first directory's offset. Entries from
 * readDirectory point into the caller's buffer, so they stay valid only while it lives.
 */
#include "platform/codec/TiffDirectory.h"

namespace qv {

uint32_t tiffTypeSize(uint16_t type) {
    switch (type) {
    case kTiffByte:
    case kTiffAscii:
    case kTiffSByte:
    case kTiffUndefined:
        return 1;
    case kTiffShort:
    case kTiffSShort:
        return 2;
    case kTiffLong:
    case kTiffSLong:
    case kTiffFloat:
    case kTiffIfd:
        return 4;
    case kTiffRational:
    case kTiffSRational:
    case kTiffDouble:
        return 8;
    default:
        return 0;
    }
}

bool tiffTypeIsIntegral(uint16_t type) {
    switch (type) {
    case kTiffByte:
    case kTiffAscii:
    case kTiffShort:
    case kTiffLong:
    case kTiffSByte:
    case kTiffUndefined:
    case kTiffSShort:
    case kTiffSLong:
    case kTiffIfd:
        return true;
    default:
        return false;
    }
}

bool TiffByteOrder::fromMark(const uint8_t* mark, TiffByteOrder& order) {
    // Two equal bytes, each 'I' or 'M', are accepted; "IM" and "MI" fail.
    if (mark[0] != mark[1] || (mark[0] != 'I' && mark[0] != 'M')) {
        return false;
    }
    order = TiffByteOrder(mark[0] == 'I');
    return true;
}

TiffEntry decodeTiffEntry(const TiffByteOrder& order, const uint8_t* e) {
    TiffEntry entry;
    entry.tag = order.get16(e);
    entry.type = order.get16(e + 2);
    entry.count = order.get32(e + 4);
    // The entry keeps a pointer into the caller's bytes, not a copy of the value field.
    entry.field = e + 8;
    return entry;
}

void decodeTiffIntegers(const TiffByteOrder& order, const TiffEntry& entry,
                        const uint8_t* outOfLine, std::vector<uint32_t>& out) {
    // Sizes 1 and 2 are read as such and any other size as four bytes, so the caller must pass an
    // integral type. For example, two SHORTs take 4 bytes and are read inline at field and
    // field+2.
    const uint32_t size = tiffTypeSize(entry.type);
    const uint8_t* src = entry.isInline() ? entry.field : outOfLine;
    out.resize(entry.count);
    for (uint32_t i = 0; i < entry.count; ++i) {
        const uint8_t* p = src + size_t(i) * size;
        out[i] = size == 1 ? p[0] : size == 2 ? order.get16(p) : order.get32(p);
    }
}

bool TiffMemoryReader::readHeader() {
    if (!m_data || m_size < kTiffHeaderSize || !TiffByteOrder::fromMark(m_data, m_order) ||
        m_order.get16(m_data + 2) != kTiffVersion) {
        return false;
    }
    // The offset is not checked here; readDirectory checks it when it is used.
    m_firstDirectory = m_order.get32(m_data + 4);
    return true;
}

bool TiffMemoryReader::get16(uint64_t at, uint16_t& v) const {
    if (!has(at, 2)) {
        return false;
    }
    v = m_order.get16(m_data + at);
    return true;
}

bool TiffMemoryReader::get32(uint64_t at, uint32_t& v) const {
    if (!has(at, 4)) {
        return false;
    }
    v = m_order.get32(m_data + at);
    return true;
}

bool TiffMemoryReader::readDirectory(uint64_t offset, std::vector<TiffEntry>& entries,
                                     uint32_t* next) const {
    uint16_t n = 0;
    // The sum is taken in 64 bits so it cannot wrap. For example, n = 3 needs 2 + 36 + 4 = 42
    // bytes from offset.
    if (!get16(offset, n) || !has(offset + 2, uint64_t(n) * kTiffEntrySize + 4)) {
        return false;
    }
    entries.resize(n);
    for (uint16_t i = 0; i < n; ++i) {
        entries[i] = decodeTiffEntry(m_order, m_data + offset + 2 + size_t(i) * kTiffEntrySize);
    }
    // The link's four bytes were covered by the has() check above.
    if (next) {
        *next = m_order.get32(m_data + offset + 2 + size_t(n) * kTiffEntrySize);
    }
    return true;
}

bool TiffMemoryReader::integers(const TiffEntry& entry, std::vector<uint32_t>& out) const {
    if (!tiffTypeIsIntegral(entry.type)) {
        return false;
    }
    const uint8_t* outOfLine = nullptr;
    if (!entry.isInline()) {
        const uint32_t at = m_order.get32(entry.field);
        if (!has(at, entry.valueBytes())) {
            return false;
        }
        outOfLine = m_data + at;
    }
    decodeTiffIntegers(m_order, entry, outOfLine, out);
    return true;
}

bool TiffMemoryReader::rational(const TiffEntry& entry, uint32_t& numerator,
                                uint32_t& denominator) const {
    if (entry.type != kTiffRational || entry.count < 1) {
        return false;
    }
    // A RATIONAL takes 8 bytes, so it never fits inline; the field always holds its offset.
    const uint32_t at = m_order.get32(entry.field);
    return get32(at, numerator) && get32(uint64_t(at) + 4, denominator);
}

} // namespace qv
