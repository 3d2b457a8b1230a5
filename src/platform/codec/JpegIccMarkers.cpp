#include "platform/codec/JpegIccMarkers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace qv {
namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kApp2 = 0xE2;
constexpr uint8_t kDnl = 0xDC;
constexpr uint8_t kTem = 0x01;
constexpr uint8_t kRst0 = 0xD0;
constexpr uint8_t kRst7 = 0xD7;

// "ICC_PROFILE\0", then the chunk's sequence number (1-based) and the number of chunks.
constexpr uint8_t kIccId[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr size_t kIccOverhead = sizeof kIccId + 2;
// The sequence number and the count are single bytes.
constexpr int kMaxChunks = 255;

bool isStartOfFrame(uint8_t m) {
    // C4 (DHT), C8 (JPG) and CC (DAC) share the range but are not frames.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Segments the decoder skips by their length word alone: application data, comments and DNL.
bool isSkippedByLength(uint8_t m) {
    return (m >= 0xE0 && m <= 0xEF) || m == 0xFE || m == kDnl;
}

struct Chunk {
    uint64_t offset = 0; // of the chunk's data, after the overhead
    uint32_t length = 0;
    bool present = false;
};

// The first read of a file: a sound header, tables and profile included, is a few KB long.
constexpr size_t kFirstReadBytes = size_t(4) << 10;

// The part of the stream the walk is looking at, in memory: the whole stream when it is in
// memory already, else a window that a reader refills wherever the walk goes next, each read
// twice as large as the one before up to the window's capacity. The walk moves forward, so each
// byte of the header is read from the file about once.
class Window {
public:
    Window(const uint8_t* data, size_t size) : m_data(data), m_length(size), m_size(size) {}
    Window(const ByteReader& read, uint64_t size, uint8_t* buffer, size_t capacity)
        : m_read(&read), m_buffer(buffer), m_capacity(capacity), m_size(size) {}

    // Whether the byte at pos is in the window, after loading it when it is not.
    bool reach(uint64_t pos) {
        return (pos >= m_start && pos - m_start < m_length) || load(pos);
    }
    // Of the byte at pos, which reach() made available.
    const uint8_t* at(uint64_t pos) const { return m_data + (pos - m_start); }
    size_t availableFrom(uint64_t pos) const { return m_length - size_t(pos - m_start); }

    bool byteAt(uint64_t pos, uint8_t& b) {
        if (!reach(pos)) {
            return false;
        }
        b = *at(pos);
        return true;
    }

    // The n bytes at pos, in the window (moved there when they are not), or null when they are
    // not all in the stream. n is at most half the window.
    const uint8_t* span(uint64_t pos, size_t n) {
        if (inWindow(pos, n)) {
            return at(pos);
        }
        if (pos > m_size || n > m_size - pos || !load(pos, n) || !inWindow(pos, n)) {
            return nullptr;
        }
        return at(pos);
    }

    bool bytesAt(uint64_t pos, size_t n, uint8_t* dst) {
        if (pos > m_size || n > m_size - pos) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!inWindow(pos, n)) {
            // A small read that runs past the window moves the window on; a large one (a
            // chunk's data) goes straight to its destination.
            if (n > m_capacity / 2) {
                return readDirect(pos, n, dst);
            }
            if (!load(pos, n) || !inWindow(pos, n)) {
                return false;
            }
        }
        std::memcpy(dst, at(pos), n);
        return true;
    }

    // Moves pos to the first byte at or after it that equals value; false when there is none.
    bool find(uint64_t& pos, uint8_t value) {
        for (;;) {
            if (!reach(pos)) {
                return false;
            }
            const uint8_t* p = at(pos);
            const size_t n = availableFrom(pos);
            if (const void* hit = std::memchr(p, value, n)) {
                pos += static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - p);
                return true;
            }
            pos += n;
        }
    }

    // Moves pos past the run of bytes equal to value that starts there; false when the run
    // reaches the end of the stream.
    bool skipRun(uint64_t& pos, uint8_t value) {
        const uint64_t pattern = 0x0101010101010101ull * value;
        for (;;) {
            if (!reach(pos)) {
                return false;
            }
            const uint8_t* p = at(pos);
            const size_t n = availableFrom(pos);
            size_t k = 0;
            // A run of fill bytes can be as long as the file: compare a word at a time.
            for (uint64_t word; k + sizeof word <= n; k += sizeof word) {
                std::memcpy(&word, p + k, sizeof word);
                if (word != pattern) {
                    break;
                }
            }
            while (k < n && p[k] == value) {
                ++k;
            }
            pos += k;
            if (k < n) {
                return true;
            }
        }
    }

private:
    bool inWindow(uint64_t pos, size_t n) const {
        return pos >= m_start && pos - m_start <= m_length && n <= availableFrom(pos);
    }

    // Reads the window from pos, at least need bytes of it (need is at most the capacity).
    bool load(uint64_t pos, size_t need = 1) {
        if (!m_read) {
            return false; // the whole stream is in memory already
        }
        // A failed read may have left part of the buffer overwritten.
        m_length = 0;
        if (pos >= m_size) {
            return false;
        }
        const size_t step = std::min(m_capacity, std::max(m_nextRead, need));
        const size_t want = static_cast<size_t>(std::min<uint64_t>(step, m_size - pos));
        const size_t got = (*m_read)(pos, want, m_buffer);
        if (got == 0 || got > want) {
            return false;
        }
        m_nextRead = std::min(m_capacity, step * 2);
        m_data = m_buffer;
        m_start = pos;
        m_length = got;
        return true;
    }

    bool readDirect(uint64_t pos, size_t n, uint8_t* dst) {
        if (!m_read) {
            return false;
        }
        size_t done = 0;
        while (done < n) {
            const size_t got = (*m_read)(pos + done, n - done, dst + done);
            if (got == 0 || got > n - done) {
                return false;
            }
            done += got;
        }
        return true;
    }

    const ByteReader* m_read = nullptr;
    uint8_t* m_buffer = nullptr;
    size_t m_capacity = 0;
    size_t m_nextRead = kFirstReadBytes;
    const uint8_t* m_data = nullptr;
    uint64_t m_start = 0;
    size_t m_length = 0;
    uint64_t m_size = 0;
};

// The next marker code at pos, skipped over as libjpeg's next_marker does: bytes other than
// 0xFF, then 0xFF fill bytes; an 0xFF 0x00 pair is stuffed scan data and is skipped too.
bool nextMarker(Window& w, uint64_t& pos, uint8_t& marker) {
    // The usual case, a marker right where the previous segment ended, costs no search.
    if (w.reach(pos) && w.availableFrom(pos) >= 2) {
        const uint8_t* p = w.at(pos);
        if (p[0] == kMarkerPrefix && p[1] != kMarkerPrefix && p[1] != 0) {
            marker = p[1];
            pos += 2;
            return true;
        }
    }
    do {
        if (!w.find(pos, kMarkerPrefix) || !w.skipRun(pos, kMarkerPrefix) ||
            !w.byteAt(pos, marker)) {
            return false;
        }
        ++pos;
    } while (marker == 0);
    return true;
}

bool walkMarkers(Window& w, uint64_t fileSize, std::vector<uint8_t>& out) {
    uint8_t head[2];
    if (!w.bytesAt(0, 2, head) || head[0] != kMarkerPrefix || head[1] != kSoi) {
        return false;
    }
    std::array<Chunk, kMaxChunks + 1> chunks{};
    int count = 0;
    bool countSet = false;
    bool frameSeen = false;
    uint64_t pos = 2;
    for (;;) {
        uint8_t marker = 0;
        if (!nextMarker(w, pos, marker)) {
            return false;
        }
        if (marker == kSoi || marker == kEoi) {
            return false;
        }
        if (marker == kTem || (marker >= kRst0 && marker <= kRst7)) {
            continue; // segments without a length
        }
        const uint8_t* lengthBytes = w.span(pos, 2);
        if (!lengthBytes) {
            return false;
        }
        const uint32_t length = (uint32_t(lengthBytes[0]) << 8) | lengthBytes[1];
        if (length < 2) {
            // The decoder reads a segment it skips with a length word below 2 as an empty one;
            // for every table, frame or scan header it is an error.
            if (!isSkippedByLength(marker)) {
                return false;
            }
            pos += 2;
            continue;
        }
        if (length > fileSize - pos) {
            return false;
        }
        const uint64_t body = pos + 2;
        const uint32_t bodyLength = length - 2;
        if (marker == kSos) {
            if (!frameSeen) {
                return false;
            }
            break;
        }
        if (isStartOfFrame(marker)) {
            if (frameSeen) {
                return false;
            }
            frameSeen = true;
        }
        if (marker == kApp2 && bodyLength >= kIccOverhead) {
            const uint8_t* id = w.span(body, kIccOverhead);
            if (!id) {
                return false;
            }
            if (std::memcmp(id, kIccId, sizeof kIccId) == 0) {
                const int seq = id[12];
                const int of = id[13];
                if (!countSet) {
                    count = of;
                    countSet = true;
                } else if (of != count) {
                    return false;
                }
                if (seq <= 0 || seq > count || chunks[seq].present) {
                    return false;
                }
                chunks[seq] = {body + kIccOverhead, bodyLength - uint32_t(kIccOverhead), true};
            }
        }
        pos = body + bodyLength;
    }
    if (count == 0) {
        return false;
    }
    uint64_t total = 0;
    for (int k = 1; k <= count; ++k) {
        if (!chunks[k].present) {
            return false;
        }
        total += chunks[k].length;
    }
    // Every chunk lies inside the file, so the total is bounded by its size.
    if (total == 0 || total > fileSize) {
        return false;
    }
    std::vector<uint8_t> profile;
    try {
        profile.resize(static_cast<size_t>(total));
    } catch (const std::exception&) {
        return false;
    }
    size_t at = 0;
    for (int k = 1; k <= count; ++k) {
        if (!w.bytesAt(chunks[k].offset, chunks[k].length, profile.data() + at)) {
            return false;
        }
        at += chunks[k].length;
    }
    out = std::move(profile);
    return true;
}

} // namespace

bool readJpegIccFromMarkers(const ByteReader& read, uint64_t fileSize, std::vector<uint8_t>& out) {
    const size_t capacity = static_cast<size_t>(std::min<uint64_t>(fileSize, kMarkerWindowBytes));
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[capacity == 0 ? 1 : capacity]);
    if (!buffer) {
        return false;
    }
    Window window(read, fileSize, buffer.get(), capacity);
    return walkMarkers(window, fileSize, out);
}

bool readJpegIccFromMarkers(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    if (!data) {
        return false;
    }
    Window window(data, size);
    return walkMarkers(window, size, out);
}

} // namespace qv
