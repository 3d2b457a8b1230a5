#include "imagefiles/dng/CLJDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes arbitrary bytes as one lossless-JPEG tile; the copy ends exactly where the input does,
// so a read past it is caught.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    tagLJDecodeData result;
    CLJDecoder::Do(copy.data(), copy.size(), result);
    return 0;
}
