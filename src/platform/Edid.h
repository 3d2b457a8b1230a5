#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

constexpr size_t kEdidBlockSize = 128;

// The fixed 8-byte header and the block checksum (all 128 bytes sum to 0 modulo 256). A block
// that fails either is not an EDID base block and none of its fields can be trusted.
bool edidBlockIsValid(const uint8_t* block);

// The text of the first display descriptor at offsets 72, 90 and 108 with the given tag
// (0xFC name, 0xFF serial): 13 bytes from descriptor offset 5, cut at the last 0x0A among
// them and at a NUL. Only an 18-byte block whose bytes 0 to 2 are zero is a display
// descriptor; the others are detailed timings, whose byte 3 can hold any value.
bool edidDescriptorText(const uint8_t* block, uint8_t tag, std::string& text);

// The maker's three letters from bytes 8-9 (5 bits each, 1 = A); codes 0 and 27-31 give no
// letter.
std::string edidMakerLetters(const uint8_t* block);

// The product code from bytes 10-11 (little-endian).
uint16_t edidProductCode(const uint8_t* block);

// The ten-bit chromaticities of bytes 25-34: red, green, blue and white (x, y), each
// (high byte × 4 + low bits) / 1024.
struct EdidChromaticities {
    double red[2], green[2], blue[2], white[2];
};
EdidChromaticities edidChromaticities(const uint8_t* block);

// The identity of a monitor: a 32-bit FNV-1a hash over EDID bytes 8 to 17 (maker, product,
// serial number, week and year) and the serial text, and over the connector too when salt
// is given (two displays with identical EDIDs). Without an EDID, the connector alone.
uint32_t displayIdentity(const uint8_t* block, std::string_view serial,
                         std::string_view connector, bool addConnector);

} // namespace qv
