#include "platform/codec/ThumbnailSource.h"

#include <cstddef>
#include <cstdint>

// The list's thumbnail thread hands every file the user adds to the reduced decoder; a damaged
// one must fail cleanly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::Bitmap out;
    if (qv::decodeThumbnailSource(data, size, qv::kThumbnailSourceSide, out)) {
        // Touching the first and last byte of every row lets the sanitizer see a row that
        // was not allocated whole.
        unsigned sum = 0;
        for (int y = 0; y < out.height(); ++y) {
            sum += out.row(y)[0] + out.row(y)[out.bytesPerRow() - 1];
        }
        volatile unsigned sink = sum;
        (void)sink;
    }
    return 0;
}
