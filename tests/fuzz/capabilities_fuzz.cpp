#include "display/CCapabilityString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any bytes as a capability string: the parse ends, and what it declares is consistent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCapabilityString caps;
    const int r = caps.SetCCapabilityData(data, size);
    if ((r == 0) != caps.IsParsedOK() || caps.Text().size() != size) {
        std::abort();
    }
    for (int code : caps.GetArrayOfEnumeratedVCPsFound()) {
        if (caps.GetNumberOfEnumeratedValuesFound(code) > 255) {
            std::abort();
        }
    }
    for (int code : caps.GetArrayOfVCPsFound()) {
        // Page groups alone declare codes, but without a "vcp(" group nothing counts as parsed.
        if (caps.CheckVcpContain(code) != (caps.IsParsedOK() ? 1 : -1)) {
            std::abort();
        }
    }
    return 0;
}
