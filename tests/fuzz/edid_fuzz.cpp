/*
 * Copies the input into a zeroed EDID block, leaving trailing zeros when the input is short and
 * cutting it when it is long. The descriptor texts for tags 0xFC, 0xFF and 0xFE must be at most 13
 * characters, the maker letters at most 3, and every chromaticity in [0, 1).
 */
#include "platform/Edid.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Any 128 bytes: the readers stay inside the block and the texts inside their descriptors.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t block[qv::kEdidBlockSize] = {};
    std::memcpy(block, data, size < sizeof block ? size : sizeof block);
    qv::edidBlockIsValid(block);
    for (uint8_t tag : {uint8_t{0xFC}, uint8_t{0xFF}, uint8_t{0xFE}}) {
        std::string text;
        if (qv::edidDescriptorText(block, tag, text) && text.size() > 13) {
            std::abort();
        }
    }
    if (qv::edidMakerLetters(block).size() > 3) {
        std::abort();
    }
    const auto c = qv::edidChromaticities(block);
    for (double v : {c.red[0], c.red[1], c.green[0], c.green[1], c.blue[0], c.blue[1], c.white[0], c.white[1]}) {
        // Written as a negation so that NaN, which fails both comparisons, also aborts.
        if (!(v >= 0 && v < 1)) {
            std::abort();
        }
    }
    qv::displayIdentity(block, "serial", "card0-DP-1", true);
    return 0;
}
