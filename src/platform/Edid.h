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

// The identity of a monitor: a 32-bit FNV-1a hash over EDID bytes 8 to 17 (maker, product,
// serial number, week and year) and the serial text, and over the connector too when salt
// is given (two displays with identical EDIDs). Without an EDID, the connector alone.
uint32_t displayIdentity(const uint8_t* block, std::string_view serial,
                         std::string_view connector, bool addConnector);

} // namespace qv
