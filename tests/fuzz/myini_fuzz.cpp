#include "foundation/myIni.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Input: section NUL key NUL file text (missing parts default). Reading must never fail, and
// an accepted write must read back as written, whatever the file held before.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string_view section = "SETTINGS";
    std::string_view key = "MODE";
    if (const size_t a = in.find('\0'); a != std::string_view::npos) {
        section = in.substr(0, a);
        in.remove_prefix(a + 1);
        if (const size_t b = in.find('\0'); b != std::string_view::npos) {
            key = in.substr(0, b);
            in.remove_prefix(b + 1);
        }
    }
    const std::string text(in);

    std::string value;
    myIni::FindValue(text, section, key, value);

    std::string written;
    if (myIni::Rewrite(&text, section, key, "fuzz value", written)) {
        std::string back;
        if (!myIni::FindValue(written, section, key, back) || back != "fuzz value") {
            std::abort();
        }
    }
    return 0;
}
