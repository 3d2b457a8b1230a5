/*
 * Holds each monitor family's product codes as compile-time arrays and answers which codes a
 * family has and whether a code belongs to one. ColorTempBug is not listed by hand: it joins
 * UseContrast and Borrak, so editing either list changes it too. Membership is a linear search.
 */
#include "display/MonitorFamilies.h"

#include <algorithm>
#include <array>

namespace {

// Placeholder codes (see the header): 0xF0xx is kept free of every real model we ship.
constexpr std::array<uint16_t, 9> kQZL418AB = {0xF001, 0xF002, 0xF003, 0xF004, 0xF005,
                                               0xF006, 0xF007, 0xF008, 0xF009};
constexpr std::array<uint16_t, 3> kUseContrast = {0xF011, 0xF012, 0xF013};
constexpr std::array<uint16_t, 32> kBorrak = {
    0xF020, 0xF021, 0xF022, 0xF023, 0xF024, 0xF025, 0xF026, 0xF027, 0xF028, 0xF029, 0xF02A,
    0xF02B, 0xF02C, 0xF02D, 0xF02E, 0xF02F, 0xF030, 0xF031, 0xF032, 0xF033, 0xF034, 0xF035,
    0xF036, 0xF037, 0xF038, 0xF039, 0xF03A, 0xF03B, 0xF03C, 0xF03D, 0xF03E, 0xF03F};
constexpr std::array<uint16_t, 3> kDravick = {0xF041, 0xF042, 0xF043};
constexpr std::array<uint16_t, 11> kAnalogInput = {0xF050, 0xF051, 0xF052, 0xF053,
                                                   0xF054, 0xF055, 0xF056, 0xF057,
                                                   0xF058, 0xF059, 0xF05A};

// Sized from the two lists, so the join always holds exactly their codes: 3 plus 32 gives 35.
constexpr std::array<uint16_t, kUseContrast.size() + kBorrak.size()> makeColorTempBug() {
    std::array<uint16_t, kUseContrast.size() + kBorrak.size()> all{};
    size_t i = 0;
    for (uint16_t c : kUseContrast) all[i++] = c;
    for (uint16_t c : kBorrak) all[i++] = c;
    return all;
}
constexpr auto kColorTempBug = makeColorTempBug();

} // namespace

std::span<const uint16_t> monitorFamilyCodes(MonitorFamily family) {
    switch (family) {
    case MonitorFamily::QZL418AB: return kQZL418AB;
    case MonitorFamily::UseContrast: return kUseContrast;
    case MonitorFamily::Borrak: return kBorrak;
    case MonitorFamily::Dravick: return kDravick;
    case MonitorFamily::AnalogInput: return kAnalogInput;
    case MonitorFamily::ColorTempBug: return kColorTempBug;
    }
    // Reached only for a value outside the enumerators, which gets an empty span.
    return {};
}

bool isInMonitorFamily(MonitorFamily family, int productCode) {
    const auto codes = monitorFamilyCodes(family);
    // The int productCode is compared against uint16_t codes, so a negative value or one above
    // 0xFFFF never matches.
    return std::find(codes.begin(), codes.end(), productCode) != codes.end();
}
