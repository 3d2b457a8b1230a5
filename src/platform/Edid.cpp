#include "platform/Edid.h"

namespace qv {

namespace {

constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t kDescriptorOffsets[] = {72, 90, 108};
constexpr size_t kDescriptorTextOffset = 5;
constexpr size_t kDescriptorTextLength = 13;

constexpr uint32_t kFnvOffset = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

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
        sum = static_cast<uint8_t>(sum + block[i]);
    }
    return sum == 0;
}

bool edidDescriptorText(const uint8_t* block, uint8_t tag, std::string& text) {
    for (size_t offset : kDescriptorOffsets) {
        const uint8_t* d = block + offset;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != tag) {
            continue;
        }
        const uint8_t* t = d + kDescriptorTextOffset;
        size_t n = kDescriptorTextLength;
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

uint32_t displayIdentity(const uint8_t* block, std::string_view serial,
                         std::string_view connector, bool addConnector) {
    uint32_t h = kFnvOffset;
    if (!block) {
        return fnv(h, connector);
    }
    h = fnv(h, block + 8, 10);
    h = fnv(h, serial);
    if (addConnector) {
        h = fnv(h, std::string_view("\0", 1));
        h = fnv(h, connector);
    }
    return h;
}

} // namespace qv
