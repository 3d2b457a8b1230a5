#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// Builds classic TIFF files byte by byte, in either byte order, with the directory placed
// before or after the data it points to and with every entry's type chosen by the test. Writers
// such as libtiff always choose their own layout; a reader must also meet the others.
class TiffBuilder {
public:
    enum class Placement { DataFirst, DirectoryFirst };

    // One value of an array entry: a number, or the file offset of a blob plus a number, or
    // the file offset of a sub-directory (see addSubDirectory) plus a number.
    struct Value {
        uint32_t number = 0;
        int blob = -1;
        int dir = -1;
    };

    explicit TiffBuilder(bool bigEndian = false) : m_big(bigEndian) {}

    // Data the directory points to (pixels, a profile); returns its blob index.
    int addBlob(std::vector<uint8_t> bytes) {
        m_blobs.push_back(std::move(bytes));
        return static_cast<int>(m_blobs.size()) - 1;
    }

    // An entry of SHORT, LONG or another integer type from its values; the values go inline
    // when they fit the 4-byte field, else into an array after them.
    void entry(uint16_t tag, uint16_t type, std::vector<Value> values) {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.count = static_cast<uint32_t>(values.size());
        e.values = std::move(values);
        m_entries.push_back(std::move(e));
    }
    void shortEntry(uint16_t tag, uint16_t v) { entry(tag, 3, {Value{v}}); }
    void longEntry(uint16_t tag, uint32_t v) { entry(tag, 4, {Value{v}}); }
    void rationalEntry(uint16_t tag, uint32_t num, uint32_t den) {
        Entry e;
        e.tag = tag;
        e.type = 5;
        e.count = 1;
        e.raw = bytes32(num);
        const std::vector<uint8_t> d = bytes32(den);
        e.raw.insert(e.raw.end(), d.begin(), d.end());
        m_entries.push_back(std::move(e));
    }
    // An entry whose values are given as bytes already in the file's order (ASCII, UNDEFINED).
    void rawEntry(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> bytes) {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.raw = std::move(bytes);
        m_entries.push_back(std::move(e));
    }
    // An entry whose 4-byte field holds the offset of a blob (for instance a LONG Exif pointer
    // or an ICC profile given as a blob).
    void blobEntry(uint16_t tag, uint16_t type, uint32_t count, int blob) {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.fieldBlob = blob;
        m_entries.push_back(std::move(e));
    }

    // A directory of its own (a SubIFD, an Exif IFD) written into the same file by buildFile;
    // entries point at it with Value::dir. Children share the parent's byte order.
    int addSubDirectory(TiffBuilder child) {
        m_children.push_back(std::move(child));
        return static_cast<int>(m_children.size()) - 1;
    }
    // LONG (type 4) or SHORT entries whose values are the offsets of sub-directories.
    void subDirectoryEntry(uint16_t tag, uint16_t type, const std::vector<int>& dirs) {
        std::vector<Value> values;
        for (int d : dirs) {
            values.push_back(Value{0, -1, d});
        }
        entry(tag, type, std::move(values));
    }
    // The directory that the next-directory link of this one points to.
    void setNext(TiffBuilder next) { m_next = std::make_shared<TiffBuilder>(std::move(next)); }
    // A RATIONAL (5) or SRATIONAL (10) entry of any number of values.
    void rationalsEntry(uint16_t tag, uint16_t type,
                        const std::vector<std::pair<int64_t, int64_t>>& values) {
        std::vector<uint8_t> raw;
        for (const auto& [num, den] : values) {
            const std::vector<uint8_t> n = bytes32(static_cast<uint32_t>(num));
            const std::vector<uint8_t> d = bytes32(static_cast<uint32_t>(den));
            raw.insert(raw.end(), n.begin(), n.end());
            raw.insert(raw.end(), d.begin(), d.end());
        }
        rawEntry(tag, type, static_cast<uint32_t>(values.size()), std::move(raw));
    }
    bool hasEntry(uint16_t tag) const {
        for (const Entry& e : m_entries) {
            if (e.tag == tag) {
                return true;
            }
        }
        return false;
    }
    void removeEntry(uint16_t tag) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].tag == tag) {
                m_entries.erase(m_entries.begin() + static_cast<long>(i));
                return;
            }
        }
    }

    // The whole file with its sub-directories and next links: blobs first, then each
    // directory after what it points to; zero-padded to at least minSize bytes.
    std::vector<uint8_t> buildFile(size_t minSize = 0, uint32_t* ifdOffsetOut = nullptr,
                                   std::vector<uint32_t>* blobOffsetsOut = nullptr) const {
        std::vector<uint8_t> out(8, 0);
        const uint16_t mark = m_big ? 0x4D4D : 0x4949;
        std::memcpy(out.data(), &mark, 2);
        put16(out, 2, 42);
        std::vector<uint32_t> blobAt;
        const uint32_t ifd = emit(out, &blobAt);
        put32(out, 4, ifd);
        if (out.size() < minSize) {
            out.resize(minSize, 0);
        }
        if (ifdOffsetOut) {
            *ifdOffsetOut = ifd;
        }
        if (blobOffsetsOut) {
            *blobOffsetsOut = blobAt;
        }
        return out;
    }

    // Links the first directory of file, as built here, to a chain of count empty directories
    // appended at its end.
    void appendEmptyDirectoryChain(std::vector<uint8_t>& file, size_t count) const {
        const uint32_t first = get32(file, 4);
        size_t link = first + 2 + size_t(get16(file, first)) * 12;
        for (size_t d = 0; d < count; ++d) {
            const size_t at = file.size();
            put32(file, link, static_cast<uint32_t>(at));
            file.resize(at + 6, 0); // no entries, and a zero link ends the chain
            link = at + 2;
        }
    }

    // The file; ifdOffsetOut and blobOffsetsOut (when given) receive where the directory and
    // each blob were placed.
    std::vector<uint8_t> build(Placement placement, uint32_t* ifdOffsetOut = nullptr,
                               std::vector<uint32_t>* blobOffsetsOut = nullptr) const {
        // Sizes first: they do not depend on any offset.
        std::vector<std::vector<uint8_t>> arrays(m_entries.size());
        std::vector<size_t> arraySize(m_entries.size(), 0);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            arraySize[i] = outOfLineSize(m_entries[i]);
        }
        const size_t dirSize = 2 + 12 * m_entries.size() + 4;
        std::vector<uint32_t> blobAt(m_blobs.size());
        std::vector<uint32_t> arrayAt(m_entries.size());
        uint32_t pos = 8;
        uint32_t ifd = 0;
        auto placeData = [&]() {
            for (size_t b = 0; b < m_blobs.size(); ++b) {
                blobAt[b] = pos;
                pos += static_cast<uint32_t>(m_blobs[b].size());
                pos += pos & 1;
            }
        };
        auto placeArrays = [&]() {
            for (size_t i = 0; i < m_entries.size(); ++i) {
                if (arraySize[i] > 0) {
                    arrayAt[i] = pos;
                    pos += static_cast<uint32_t>(arraySize[i]);
                    pos += pos & 1;
                }
            }
        };
        if (placement == Placement::DataFirst) {
            placeData();
            placeArrays();
            ifd = pos;
            pos += static_cast<uint32_t>(dirSize);
        } else {
            ifd = pos;
            pos += static_cast<uint32_t>(dirSize);
            placeArrays();
            placeData();
        }

        std::vector<uint8_t> out(pos, 0);
        const uint16_t mark = m_big ? 0x4D4D : 0x4949;
        std::memcpy(out.data(), &mark, 2);
        put16(out, 2, 42);
        put32(out, 4, ifd);
        for (size_t b = 0; b < m_blobs.size(); ++b) {
            std::memcpy(out.data() + blobAt[b], m_blobs[b].data(), m_blobs[b].size());
        }
        put16(out, ifd, static_cast<uint16_t>(m_entries.size()));
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            const size_t at = ifd + 2 + 12 * i;
            put16(out, at, e.tag);
            put16(out, at + 2, e.type);
            put32(out, at + 4, e.count);
            std::vector<uint8_t> body = serialize(e, blobAt);
            if (e.fieldBlob >= 0) {
                put32(out, at + 8, blobAt[e.fieldBlob]);
            } else if (arraySize[i] > 0) {
                put32(out, at + 8, arrayAt[i]);
                std::memcpy(out.data() + arrayAt[i], body.data(), body.size());
            } else {
                std::memcpy(out.data() + at + 8, body.data(), body.size());
            }
        }
        put32(out, ifd + 2 + 12 * m_entries.size(), 0);
        if (ifdOffsetOut) {
            *ifdOffsetOut = ifd;
        }
        if (blobOffsetsOut) {
            *blobOffsetsOut = blobAt;
        }
        return out;
    }

    // Numbers in this file's byte order.
    std::vector<uint8_t> bytes16(uint16_t v) const {
        return m_big ? std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)}
                     : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)};
    }
    std::vector<uint8_t> bytes32(uint32_t v) const {
        return m_big ? std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8),
                                            uint8_t(v)}
                     : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                                            uint8_t(v >> 24)};
    }
    void put16(std::vector<uint8_t>& buf, size_t at, uint16_t v) const {
        const std::vector<uint8_t> b = bytes16(v);
        std::memcpy(buf.data() + at, b.data(), 2);
    }
    void put32(std::vector<uint8_t>& buf, size_t at, uint32_t v) const {
        const std::vector<uint8_t> b = bytes32(v);
        std::memcpy(buf.data() + at, b.data(), 4);
    }
    uint16_t get16(const std::vector<uint8_t>& buf, size_t at) const {
        return m_big ? uint16_t(buf[at] << 8 | buf[at + 1]) : uint16_t(buf[at] | buf[at + 1] << 8);
    }
    uint32_t get32(const std::vector<uint8_t>& buf, size_t at) const {
        return m_big ? (uint32_t(buf[at]) << 24 | uint32_t(buf[at + 1]) << 16 |
                        uint32_t(buf[at + 2]) << 8 | buf[at + 3])
                     : (uint32_t(buf[at]) | uint32_t(buf[at + 1]) << 8 |
                        uint32_t(buf[at + 2]) << 16 | uint32_t(buf[at + 3]) << 24);
    }

private:
    static void align(std::vector<uint8_t>& out) {
        if (out.size() & 1) {
            out.push_back(0);
        }
    }

    // Appends this directory (and everything it points to) and returns its offset.
    uint32_t emit(std::vector<uint8_t>& out, std::vector<uint32_t>* blobAtOut) const {
        std::vector<uint32_t> blobAt(m_blobs.size());
        for (size_t b = 0; b < m_blobs.size(); ++b) {
            align(out);
            blobAt[b] = static_cast<uint32_t>(out.size());
            out.insert(out.end(), m_blobs[b].begin(), m_blobs[b].end());
        }
        std::vector<uint32_t> childAt(m_children.size());
        for (size_t c = 0; c < m_children.size(); ++c) {
            align(out);
            childAt[c] = m_children[c].emit(out, nullptr);
        }
        uint32_t nextAt = 0;
        if (m_next) {
            align(out);
            nextAt = m_next->emit(out, nullptr);
        }
        std::vector<uint32_t> arrayAt(m_entries.size(), 0);
        std::vector<std::vector<uint8_t>> bodies(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            bodies[i] = serialize(m_entries[i], blobAt, childAt);
            if (outOfLineSize(m_entries[i]) > 0) {
                align(out);
                arrayAt[i] = static_cast<uint32_t>(out.size());
                out.insert(out.end(), bodies[i].begin(), bodies[i].end());
            }
        }
        align(out);
        const uint32_t ifd = static_cast<uint32_t>(out.size());
        out.resize(out.size() + 2 + 12 * m_entries.size() + 4, 0);
        put16(out, ifd, static_cast<uint16_t>(m_entries.size()));
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            const size_t at = ifd + 2 + 12 * i;
            put16(out, at, e.tag);
            put16(out, at + 2, e.type);
            put32(out, at + 4, e.count);
            if (e.fieldBlob >= 0) {
                put32(out, at + 8, blobAt[e.fieldBlob]);
            } else if (arrayAt[i] > 0) {
                put32(out, at + 8, arrayAt[i]);
            } else {
                std::memcpy(out.data() + at + 8, bodies[i].data(), std::min<size_t>(4, bodies[i].size()));
            }
        }
        put32(out, ifd + 2 + 12 * m_entries.size(), nextAt);
        if (blobAtOut) {
            *blobAtOut = blobAt;
        }
        return ifd;
    }

    struct Entry {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        std::vector<Value> values;
        std::vector<uint8_t> raw;
        int fieldBlob = -1;
    };

    static size_t typeSize(uint16_t type) {
        switch (type) {
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 13:
            return 4;
        default:
            return 1;
        }
    }
    size_t outOfLineSize(const Entry& e) const {
        if (e.fieldBlob >= 0) {
            return 0;
        }
        const size_t n = e.values.empty() ? e.raw.size() : e.values.size() * typeSize(e.type);
        return n > 4 ? n : 0;
    }
    std::vector<uint8_t> serialize(const Entry& e, const std::vector<uint32_t>& blobAt,
                                   const std::vector<uint32_t>& childAt = {}) const {
        if (e.values.empty()) {
            return e.raw;
        }
        std::vector<uint8_t> out;
        for (const Value& v : e.values) {
            const uint32_t n = v.number + (v.blob >= 0 ? blobAt[v.blob] : 0) +
                               (v.dir >= 0 ? childAt[v.dir] : 0);
            const size_t size = typeSize(e.type);
            const std::vector<uint8_t> b = size == 2   ? bytes16(uint16_t(n))
                                           : size == 4 ? bytes32(n)
                                                       : std::vector<uint8_t>{uint8_t(n)};
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }

    bool m_big;
    std::vector<std::vector<uint8_t>> m_blobs;
    std::vector<Entry> m_entries;
    std::vector<TiffBuilder> m_children;
    std::shared_ptr<TiffBuilder> m_next;
};

} // namespace qv::test
