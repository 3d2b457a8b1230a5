#include "display/IniFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Any text as a model's INI file: every query answers, and string values stay within 255 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto r = IniFileReader::FromText(0x2417, std::string(reinterpret_cast<const char*>(data), size));
    r.countOfSetting();
    for (const auto& v : {r.getModelName(), r.getInput(), r.textAtIndex(1), r.textAtIndex(999)}) {
        if (v && v->size() > 255) {
            std::abort();
        }
    }
    ColorPresetData p;
    r.colorPresetData(p);
    r.getPresetTemp("Preset1=");
    PrimaryColorData c;
    r.primaryColorData(c);
    return 0;
}
