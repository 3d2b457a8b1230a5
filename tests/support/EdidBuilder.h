#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// Builds EDID base blocks (with extension blocks when asked) for tests: a valid header,
// version 1.4, the fields the monitor code reads and a correct checksum unless told otherwise.
class EdidBuilder {
public:
    EdidBuilder() {
        static constexpr uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        for (int i = 0; i < 8; ++i) m_b[i] = header[i];
        m_b[18] = 1;
        m_b[19] = 4;
        maker("QXR").product(0x2417).gamma(120);
        primaries({640, 330}, {300, 600}, {150, 60}, {313, 329});
        // A detailed timing in the first slot, as every real EDID has.
        timing(54);
    }

    EdidBuilder& maker(const std::string& three) {
        uint16_t w = 0;
        for (char c : three) w = static_cast<uint16_t>(w << 5 | ((c - 'A' + 1) & 31));
        m_b[8] = static_cast<uint8_t>(w >> 8);
        m_b[9] = static_cast<uint8_t>(w);
        return *this;
    }
    EdidBuilder& makerBytes(uint8_t hi, uint8_t lo) {
        m_b[8] = hi;
        m_b[9] = lo;
        return *this;
    }
    EdidBuilder& product(uint16_t code) {
        m_b[10] = static_cast<uint8_t>(code);
        m_b[11] = static_cast<uint8_t>(code >> 8);
        return *this;
    }
    EdidBuilder& serialNumber(uint32_t n) {
        for (int i = 0; i < 4; ++i) m_b[12 + i] = static_cast<uint8_t>(n >> (8 * i));
        return *this;
    }
    EdidBuilder& gamma(uint8_t byte) {
        m_b[23] = byte;
        return *this;
    }
    // Chromaticities in 1/1024 (10-bit values): red, green, blue, white.
    struct Xy10 {
        unsigned x, y;
    };
    EdidBuilder& primaries10(Xy10 r, Xy10 g, Xy10 b, Xy10 w) {
        m_b[25] = static_cast<uint8_t>((r.x & 3) << 6 | (r.y & 3) << 4 | (g.x & 3) << 2 | (g.y & 3));
        m_b[26] = static_cast<uint8_t>((b.x & 3) << 6 | (b.y & 3) << 4 | (w.x & 3) << 2 | (w.y & 3));
        const unsigned v[8] = {r.x, r.y, g.x, g.y, b.x, b.y, w.x, w.y};
        for (int i = 0; i < 8; ++i) m_b[27 + i] = static_cast<uint8_t>(v[i] >> 2);
        return *this;
    }
    // Chromaticities in thousandths.
    EdidBuilder& primaries(Xy10 r, Xy10 g, Xy10 b, Xy10 w) {
        auto c = [](Xy10 p) { return Xy10{p.x * 1024 / 1000, p.y * 1024 / 1000}; };
        return primaries10(c(r), c(g), c(b), c(w));
    }
    // A text descriptor (0xFC name, 0xFF serial, 0xFE text) at offset 54, 72, 90 or 108;
    // shorter text gets 0x0A and space padding as the standard asks.
    EdidBuilder& text(int offset, uint8_t tag, const std::string& t, bool pad = true) {
        for (int i = 0; i < 18; ++i) m_b[offset + i] = 0;
        m_b[offset + 3] = tag;
        for (int i = 0; i < 13; ++i) {
            uint8_t c = 0x20;
            if (i < static_cast<int>(t.size())) c = static_cast<uint8_t>(t[i]);
            else if (i == static_cast<int>(t.size())) c = pad ? 0x0A : 0x20;
            m_b[offset + 5 + i] = c;
        }
        return *this;
    }
    // A detailed timing descriptor (1920x1200 at 60 Hz) at offset.
    EdidBuilder& timing(int offset) {
        static constexpr uint8_t dtd[18] = {0x28, 0x3C, 0x80, 0xA0, 0x70, 0xB0, 0x23, 0x40, 0x30,
                                            0x20, 0x36, 0x00, 0x06, 0x44, 0x21, 0x00, 0x00, 0x1A};
        for (int i = 0; i < 18; ++i) m_b[offset + i] = dtd[i];
        return *this;
    }
    EdidBuilder& set(int offset, uint8_t value) {
        m_b[offset] = value;
        return *this;
    }
    EdidBuilder& extensions(uint8_t n) {
        m_b[126] = n;
        return *this;
    }

    std::vector<uint8_t> block(bool fixChecksum = true) const {
        std::vector<uint8_t> v(m_b.begin(), m_b.end());
        if (fixChecksum) {
            uint8_t sum = 0;
            for (int i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + v[i]);
            v[127] = static_cast<uint8_t>(0x100 - sum);
        }
        return v;
    }
    // The base block followed by its extension blocks (empty CTA blocks with checksums).
    std::vector<uint8_t> withExtensions() const {
        std::vector<uint8_t> v = block();
        for (int e = 0; e < m_b[126]; ++e) {
            std::vector<uint8_t> x(128, 0);
            x[0] = 0x02;
            x[1] = 0x03;
            x[2] = 0x04;
            uint8_t sum = 0;
            for (int i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + x[i]);
            x[127] = static_cast<uint8_t>(0x100 - sum);
            v.insert(v.end(), x.begin(), x.end());
        }
        return v;
    }

private:
    std::array<uint8_t, 128> m_b{};
};

} // namespace qv::test
