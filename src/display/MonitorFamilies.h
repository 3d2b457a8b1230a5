#pragma once

#include <cstdint>
#include <span>

// Monitor models that need their own handling in the wizard and the synchronisation.
//
// The product codes below are PLACEHOLDERS: the maker's own model codes are not known here.
// Each list has the size the maker's lists have, so code that walks them is exercised as it
// will be; replace the codes, not the sizes, when the real ones are known.
enum class MonitorFamily {
    QZL418AB,     // own operation items at the wizard's start; presets 10 and 12 left alone
    UseContrast,  // the brightness slider's lowest steps drive the contrast
    Borrak,       // no factory reset, no automatic set-up
    Dravick,      // luminance and contrast restored instead of the factory reset
    AnalogInput,  // automatic set-up at the wizard's start
    ColorTempBug, // brightness rewritten after a colour-preset change: UseContrast + Borrak
};

// The product codes of a family.
std::span<const uint16_t> monitorFamilyCodes(MonitorFamily family);

bool isInMonitorFamily(MonitorFamily family, int productCode);
