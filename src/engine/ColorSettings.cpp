/*
 * Reads and writes two user-default values through UserDefaults::standard(), keeping their key
 * strings together in one place.
 */
#include "engine/ColorSettings.h"

#include "platform/UserDefaults.h"

namespace qv {

namespace {
constexpr const char* kUseOsCmmKey = "IsUseOsCmm";
constexpr const char* kDefaultWcsProfilePathKey = "DefaultWcsProfilePath";
} // namespace

std::optional<int> useOsCmmSetting() {
    const UserDefaults& defaults = UserDefaults::standard();
    // An absent key gives nullopt, so callers can tell unset from stored; removeUseOsCmmSetting
    // restores that state.
    if (!defaults.contains(kUseOsCmmKey)) {
        return std::nullopt;
    }
    return defaults.getInt(kUseOsCmmKey);
}

void setUseOsCmmSetting(int value) {
    UserDefaults::standard().setInt(kUseOsCmmKey, value);
}

void removeUseOsCmmSetting() {
    UserDefaults::standard().remove(kUseOsCmmKey);
}

std::string defaultWcsProfilePathSetting() {
    return UserDefaults::standard().getString(kDefaultWcsProfilePathKey);
}

} // namespace qv
