#include "imagefiles/ResolutionPatch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Patches arbitrary bytes as a TIFF and as a JPEG. A file the TIFF patch accepted must take a
// second patch in place, without growing: the first one left sound resolution entries behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> tiff(data, data + size);
    if (qv::patchTiffResolution(tiff, 300.0f, 200.0f)) {
        const size_t patched = tiff.size();
        if (!qv::patchTiffResolution(tiff, 72.0f, 96.0f) || tiff.size() != patched) {
            __builtin_trap();
        }
    } else if (tiff != std::vector<uint8_t>(data, data + size)) {
        __builtin_trap(); // a refused file must be left as it was
    }
    std::vector<uint8_t> jpeg(data, data + size);
    qv::patchJpegDensity(jpeg, 70000.0f, -1.0f);
    return 0;
}
