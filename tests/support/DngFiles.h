#pragma once

#include "support/DngBuilder.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <typename T> std::vector<T> readValues(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> v(bytes.size() / sizeof(T));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}

// Where the 12-byte entry of a tag lies in the little-endian directory at ifd; 0 when absent.
inline size_t findEntry(const std::vector<uint8_t>& file, uint32_t ifd, uint16_t tag) {
    const uint16_t count = uint16_t(file[ifd] | file[ifd + 1] << 8);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = ifd + 2 + 12 * i;
        if (uint16_t(file[at] | file[at + 1] << 8) == tag) {
            return at;
        }
    }
    return 0;
}

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
inline void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = uint8_t(v >> (8 * i));
    }
}

// A ramp of distinct values for a width x height x spp image, below the given ceiling.
inline std::vector<uint16_t> rampSamples(uint32_t width, uint32_t height, int spp, uint32_t ceiling) {
    std::vector<uint16_t> v(size_t(width) * height * spp);
    for (size_t i = 0; i < v.size(); ++i) {
        v[i] = uint16_t((i * 2654435761u >> 7) % ceiling);
    }
    return v;
}

} // namespace qv::test
