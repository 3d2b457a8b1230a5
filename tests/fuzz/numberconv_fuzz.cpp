/*
 * Reads the first eight bytes as a double, NaN and infinities included, and converts it to a
 * 16-bit channel, an int and a short. Shorter inputs are skipped.
 */
#include "foundation/NumberConv.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(double)) {
        return 0;
    }
    double v;
    std::memcpy(&v, data, sizeof v);
    volatile uint16_t c = qv::toChannel16(v);
    volatile int i = qv::clampToInt<int>(v);
    volatile short s = qv::roundToInt<short>(v);
    (void)c;
    (void)i;
    (void)s;
    return 0;
}
