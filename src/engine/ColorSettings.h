#pragma once

#include <optional>
#include <string>

// The user defaults the colour code reads and writes (UserDefaults::standard()), in one place.
namespace qv {

// "IsUseOsCmm": 1 (or absent) matches colours through LittleCMS transforms, 0 through the
// converter's own matrix and tone tables.
std::optional<int> useOsCmmSetting();
void setUseOsCmmSetting(int value);
void removeUseOsCmmSetting();

// "DefaultWcsProfilePath": the default working-space profile; empty when absent.
std::string defaultWcsProfilePathSetting();

} // namespace qv
