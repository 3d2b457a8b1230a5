/*
 * Keeps the preferences in memory as one dictionary behind a shared mutex, loaded from the file on
 * first access. Reads take the shared lock once loaded and otherwise take the exclusive lock to
 * load first. Every write goes through update, which loads, applies the change and saves under the
 * exclusive lock, passing on the state the read reported.
 */
#include "platform/UserDefaults.h"

#include "platform/AppFolders.h"
#include "platform/NumberText.h"
#include "platform/SettingsFile.h"

#include <cctype>
#include <filesystem>
#include <new>

namespace qv {

namespace {

constexpr const char* kPreferencesFile = "Preferences.plist";

// Skips leading blanks, signs and zeros, then decides by the next character: "  -0y" is true at
// 'y', "000" skips everything and is false, and "0.5" stops at '.' and is false.
bool textAsBool(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == '+' ||
                            s[i] == '-' || s[i] == '0')) {
        ++i;
    }
    if (i >= s.size()) {
        return false;
    }
    const char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace

std::string UserDefaults::standardPath() {
    return configDir() + "/" + kPreferencesFile;
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(standardPath());
    return defaults;
}

UserDefaults::UserDefaults(std::string path) : m_path(std::move(path)) {}

// Caller holds the exclusive lock; m_loaded is set before the read, so a failed read is not
// retried until reload().
void UserDefaults::loadLocked() const {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    m_fileState = readSettingsFile(m_path, m_values);
}

void UserDefaults::reload() {
    std::unique_lock lock(m_mutex);
    m_loaded = false;
    loadLocked();
}

bool UserDefaults::saveLocked() {
    // A path without a folder part gives an empty folder, and then nothing is created.
    const std::string folder = std::filesystem::path(m_path).parent_path().string();
    if (!folder.empty() && !makePrivateFolders(folder)) {
        return false;
    }
    if (!writeSettingsFile(m_path, m_values, m_fileState)) {
        return false;
    }
    m_fileState = SettingsFileState::Ok;
    return true;
}

template <class Read> auto UserDefaults::readValue(std::string_view key, Read read) const {
    {
        std::shared_lock lock(m_mutex);
        if (m_loaded) {
            const auto it = m_values.find(key);
            return read(it == m_values.end() ? nullptr : &it->second);
        }
    }
    std::unique_lock lock(m_mutex);
    loadLocked();
    const auto it = m_values.find(key);
    return read(it == m_values.end() ? nullptr : &it->second);
}

bool UserDefaults::contains(std::string_view key) const {
    return readValue(key, [](const PlistValue* v) { return v != nullptr; });
}

std::optional<PlistValue> UserDefaults::value(std::string_view key) const try {
    return readValue(
        key, [](const PlistValue* v) { return v ? std::optional<PlistValue>(*v) : std::nullopt; });
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

std::string UserDefaults::getString(std::string_view key, std::string_view def) const try {
    return readValue(key, [&](const PlistValue* v) {
        return v && v->isString() ? *v->string() : std::string(def);
    });
} catch (const std::bad_alloc&) {
    return {};
}

int UserDefaults::getInt(std::string_view key, int def) const {
    return readValue(key, [&](const PlistValue* v) {
        // A string with no leading number gives 0, not def.
        return v && v->isString() ? leadingInt(*v->string()) : def;
    });
}

double UserDefaults::getDouble(std::string_view key, double def) const {
    return readValue(key, [&](const PlistValue* v) {
        return v && v->isString() ? leadingDouble(*v->string()) : def;
    });
}

bool UserDefaults::getBool(std::string_view key, bool def) const {
    return readValue(key, [&](const PlistValue* v) {
        return v && v->isString() ? textAsBool(*v->string()) : def;
    });
}

std::vector<std::string> UserDefaults::getStringArray(std::string_view key) const try {
    return readValue(key, [](const PlistValue* v) {
        std::vector<std::string> out;
        // Non-string items are dropped: an array of "a", a dictionary and "b" gives {"a", "b"}.
        if (v && v->isArray()) {
            for (const PlistValue& item : *v->array()) {
                if (item.isString()) {
                    out.push_back(*item.string());
                }
            }
        }
        return out;
    });
} catch (const std::bad_alloc&) {
    return {};
}

bool UserDefaults::setValue(std::string_view key, PlistValue v) {
    return update([&](PlistDict& values) { values.insert_or_assign(std::string(key), v); });
}

bool UserDefaults::setString(std::string_view key, std::string_view v) try {
    return setValue(key, PlistValue(std::string(v)));
} catch (const std::bad_alloc&) {
    return false;
}

bool UserDefaults::setInt(std::string_view key, int v) {
    return setValue(key, PlistValue(std::to_string(v)));
}

bool UserDefaults::setDouble(std::string_view key, double v) {
    return setValue(key, PlistValue(shortestDoubleText(v)));
}

bool UserDefaults::setBool(std::string_view key, bool v) {
    // Written as "1" or "0", which textAsBool reads back as true and false.
    return setValue(key, PlistValue(v ? "1" : "0"));
}

bool UserDefaults::setStringArray(std::string_view key, const std::vector<std::string>& v) try {
    PlistArray items(v.begin(), v.end());
    return setValue(key, PlistValue(std::move(items)));
} catch (const std::bad_alloc&) {
    return false;
}

bool UserDefaults::remove(std::string_view key) {
    // Removing a missing key changes nothing, yet update still saves the file.
    return update([&](PlistDict& values) {
        const auto it = values.find(key);
        if (it != values.end()) {
            values.erase(it);
        }
    });
}

bool UserDefaults::update(const std::function<void(PlistDict&)>& change) {
    std::unique_lock lock(m_mutex);
    loadLocked();
    // The lock stays held through change and save, so writes run one at a time; running out of
    // memory returns false without saving, keeping whatever the change had already altered.
    try {
        change(m_values);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return saveLocked();
}

} // namespace qv
