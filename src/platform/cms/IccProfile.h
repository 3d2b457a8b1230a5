#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// Big-endian four-character signature, as ICC writes them: iccSignature("desc").
constexpr uint32_t iccSignature(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// One open LittleCMS profile. Copies share the same open profile, as ColorSync profile
// references do: a tag written through one copy is seen by all, and the profile closes when
// the last copy goes. An empty object (isValid() false) is the failure result of every opener.
//
// Tag bodies are read and written raw (cmsReadRawTag / cmsWriteRawTag), byte for byte. The
// 128-byte header is kept here as bytes, because LittleCMS has no setter for several of its
// fields (CMM type, creation date, platform, illuminant, creator): serialising a changed
// profile lets LittleCMS lay out the tags and then puts these header bytes back.
//
// A profile that has never been changed serialises to exactly the bytes it was opened from.
class IccProfile {
public:
    using Header = std::array<uint8_t, 128>;

    IccProfile() = default;

    // Reads the whole file first, so a file that changes or vanishes later cannot disturb the
    // open profile; empty files and files above kMaxProfileBytes are refused.
    static IccProfile fromFile(const std::string& path);
    // The bytes are copied.
    static IccProfile fromMemory(const void* data, std::size_t size);
    // LittleCMS's own sRGB (ICC version 4, parametric curves).
    static IccProfile sRGB();
    // A new profile without tags: version 2.1, D50 illuminant, every other field zero or as
    // LittleCMS sets it. Callers fill in the header and the tags.
    static IccProfile createEmpty();

    bool isValid() const { return m_state != nullptr; }
    explicit operator bool() const { return isValid(); }

    // True when both objects share one open profile.
    bool isSameProfile(const IccProfile& other) const { return m_state == other.m_state; }

    // An independent profile with the same bytes (serialised and opened again).
    IccProfile clone() const;

    // --- tags ---
    bool hasTag(uint32_t signature) const;
    std::vector<uint32_t> tagSignatures() const;
    // The tag body as stored; false when the tag is missing or cannot be read. Linked tags give
    // the body they share.
    bool readTag(uint32_t signature, std::vector<uint8_t>& body) const;
    // Stores `size` bytes as the body of `signature`, replacing any tag of that name. False for
    // an empty body or one LittleCMS refuses.
    bool writeTag(uint32_t signature, const void* body, std::size_t size);

    // --- header ---
    // The header this profile serialises with (the size field as last serialised or opened).
    Header header() const;
    // Replaces bytes 4..127 of the header; bytes 0..3 (the size) are always computed.
    bool setHeader(const Header& header);

    // --- bytes ---
    // The whole profile as ICC file bytes.
    bool serialise(std::vector<uint8_t>& bytes) const;
    // When the profile has changed since it was opened, a fresh profile opened from its
    // serialised bytes: LittleCMS reads raw-written tags only after such a round trip, so
    // transforms are built from this. An unchanged profile answers itself.
    IccProfile settled() const;
    bool isModified() const;

    // The LittleCMS handle (a cmsHPROFILE), for the other wrappers of this folder.
    void* handle() const;

    // Profiles larger than this are not real display, working-space or device-link profiles.
    static constexpr std::size_t kMaxProfileBytes = 64u * 1024u * 1024u;

private:
    struct State;
    explicit IccProfile(std::shared_ptr<State> state);
    static IccProfile adopt(void* handle, const uint8_t* original, std::size_t size);

    std::shared_ptr<State> m_state;
};

// Big-endian helpers for reading and writing tag bodies and headers.
inline uint32_t readBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t readBE16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
inline void writeBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void writeBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

} // namespace qv
