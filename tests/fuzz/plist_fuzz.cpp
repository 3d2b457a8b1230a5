#include "platform/plist/PlistText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Whatever the reader accepts, the writer must write so that it reads back the same; and the
// check the writer makes without building values must give the reader's verdict.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<qv::PlistValue> value = qv::parsePlist(text);
    if (qv::plistReadsBack(text) != value.has_value()) {
        std::abort();
    }
    if (!value) {
        return 0;
    }
    const std::string written = qv::writePlist(*value);
    const std::optional<qv::PlistValue> back = qv::parsePlist(written);
    if (!back || *back != *value || qv::writePlist(*back) != written) {
        std::abort();
    }
    return 0;
}
