#include "platform/codec/JpegIccMarkers.h"

#include <array>
#include <cstring>
#include <new>

namespace qv {
namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kApp2 = 0xE2;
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

bool isApplicationOrComment(uint8_t m) {
    return (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
}

struct Chunk {
    uint64_t offset = 0; // of the chunk's data, after the overhead
    uint32_t length = 0;
    bool present = false;
};

} // namespace

bool readJpegIccFromMarkers(const ByteReader& read, uint64_t fileSize, std::vector<uint8_t>& out) {
    auto bytesAt = [&](uint64_t offset, size_t n, uint8_t* dst) {
        return offset <= fileSize && n <= fileSize - offset && read(offset, n, dst);
    };
    uint8_t head[2];
    if (!bytesAt(0, 2, head) || head[0] != kMarkerPrefix || head[1] != kSoi) {
        return false;
    }
    std::array<Chunk, kMaxChunks + 1> chunks{};
    int count = 0;
    bool countSet = false;
    bool frameSeen = false;
    uint64_t pos = 2;
    for (;;) {
        // Bytes other than fill bytes between segments are damage (the decoder warns about them,
        // and the profile reader takes warnings as failures).
        uint8_t b = 0;
        if (!bytesAt(pos, 1, &b) || b != kMarkerPrefix) {
            return false;
        }
        while (b == kMarkerPrefix) {
            ++pos;
            if (!bytesAt(pos, 1, &b)) {
                return false;
            }
        }
        const uint8_t marker = b;
        ++pos;
        if (marker == kSoi || marker == kEoi || marker == 0) {
            return false;
        }
        if (marker == kTem || (marker >= kRst0 && marker <= kRst7)) {
            continue; // segments without a length
        }
        uint8_t lengthBytes[2];
        if (!bytesAt(pos, 2, lengthBytes)) {
            return false;
        }
        const uint32_t length = (uint32_t(lengthBytes[0]) << 8) | lengthBytes[1];
        if (length < 2) {
            // The decoder reads an application or comment segment with a length word below
            // 2 as an empty one; for every table, frame or scan header it is an error.
            if (!isApplicationOrComment(marker)) {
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
            uint8_t id[kIccOverhead];
            if (!bytesAt(body, kIccOverhead, id)) {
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
        if (chunks[k].length != 0 && !bytesAt(chunks[k].offset, chunks[k].length, &profile[at])) {
            return false;
        }
        at += chunks[k].length;
    }
    out = std::move(profile);
    return true;
}

bool readJpegIccFromMarkers(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    if (!data) {
        return false;
    }
    const ByteReader read = [data](uint64_t offset, size_t n, uint8_t* dst) {
        if (n != 0) {
            std::memcpy(dst, data + offset, n);
        }
        return true;
    };
    return readJpegIccFromMarkers(read, size, out);
}

} // namespace qv
