/*
 * Reads fixed-offset fields out of an EDID base block and hashes a monitor identity from them with
 * FNV-1a. Only edidBlockIsValid checks for null; the other functions index the block directly, so
 * callers pass a full 128-byte block.
 */
#include "platform/Edid.h"

namespace qv {

namespace {

constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t kDescriptorOffsets[] = {72, 90, 108};
constexpr size_t kDescriptorTextOffset = 5;
constexpr size_t kDescriptorTextLength = 13;

constexpr uint32_t kFnvOffset = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

// Each byte is XORed in and then multiplied, wrapping modulo 2^32. Passing the previous result as
// h chains several pieces into the hash of their concatenation.
uint32_t fnv(uint32_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * kFnvPrime;
    }
    return h;
}

uint32_t fnv(uint32_t h, std::string_view s) {
    return fnv(h, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

} // namespace

bool edidBlockIsValid(const uint8_t* block) {
    if (!block) {
        return false;
    }
    for (size_t i = 0; i < sizeof kHeader; ++i) {
        if (block[i] != kHeader[i]) {
            return false;
        }
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < kEdidBlockSize; ++i) {
        // The uint8_t cast wraps the sum, so bytes totalling 512 give 0 and pass.
        sum = static_cast<uint8_t>(sum + block[i]);
    }
    return sum == 0;
}

bool edidDescriptorText(const uint8_t* block, uint8_t tag, std::string& text) {
    for (size_t offset : kDescriptorOffsets) {
        // Offset 108 plus 5 plus 13 reaches byte 126, within the 128-byte block.
        const uint8_t* d = block + offset;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != tag) {
            continue;
        }
        const uint8_t* t = d + kDescriptorTextOffset;
        size_t n = kDescriptorTextLength;
        // The search runs backward, so the last 0x0A wins. "ABC\n" followed by spaces gives n = 3
        // and the text "ABC".
        for (size_t i = kDescriptorTextLength; i > 0; --i) {
            if (t[i - 1] == 0x0A) {
                n = i - 1;
                break;
            }
        }
        size_t len = 0;
        while (len < n && t[len] != 0) {
            ++len;
        }
        text.assign(reinterpret_cast<const char*>(t), len);
        return true;
    }
    return false;
}

std::string edidMakerLetters(const uint8_t* block) {
    // Big-endian word of three 5-bit letters. For example, 0x0421 splits into 1, 1, 1, giving
    // "AAA".
    const unsigned w = static_cast<unsigned>(block[8]) << 8 | block[9];
    std::string s;
    for (unsigned letter : {(w >> 10) & 31u, (w >> 5) & 31u, w & 31u}) {
        if (letter >= 1 && letter <= 26) {
            s.push_back(static_cast<char>('A' + letter - 1));
        }
    }
    return s;
}

uint16_t edidProductCode(const uint8_t* block) {
    // Bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(block[10] | block[11] << 8);
}

EdidChromaticities edidChromaticities(const uint8_t* b) {
    // Eight high bits and two low bits. High 0xA0 = 160 with low bits 2 gives (640 | 2) / 1024 =
    // 642/1024 ≈ 0.627.
    auto c = [](uint8_t high, unsigned low) { return ((high << 2) | (low & 3)) / 1024.0; };
    EdidChromaticities e{};
    e.red[0] = c(b[27], b[25] >> 6);
    e.red[1] = c(b[28], b[25] >> 4);
    e.green[0] = c(b[29], b[25] >> 2);
    e.green[1] = c(b[30], b[25]);
    e.blue[0] = c(b[31], b[26] >> 6);
    e.blue[1] = c(b[32], b[26] >> 4);
    e.white[0] = c(b[33], b[26] >> 2);
    e.white[1] = c(b[34], b[26]);
    return e;
}

uint32_t displayIdentity(const uint8_t* block, std::string_view serial,
                         std::string_view connector, bool addConnector) {
    uint32_t h = kFnvOffset;
    // Without a block, the serial is ignored and only the connector is hashed.
    if (!block) {
        return fnv(h, connector);
    }
    h = fnv(h, block + 8, 10);
    h = fnv(h, serial);
    if (addConnector) {
        // A single zero byte is hashed between the serial text and the connector.
        h = fnv(h, std::string_view("\0", 1));
        h = fnv(h, connector);
    }
    return h;
}

} // namespace qv
