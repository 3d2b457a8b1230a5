#include "platform/UserDefaults.h"

#include "platform/AppFolders.h"
#include "platform/plist/PlistText.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <locale.h>
#include <sys/stat.h>

namespace qv {

namespace {

constexpr const char* kPreferencesFile = "Preferences.plist";
constexpr const char* kCorruptSuffix = ".corrupt";

int leadingInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (v <= static_cast<long long>(INT_MAX) + 1) {
            v = v * 10 + (s[i] - '0');
        }
    }
    v = negative ? -v : v;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

double leadingDouble(const std::string& s) {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return ::strtod_l(s.c_str(), nullptr, c);
}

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

std::string doubleText(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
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

void UserDefaults::loadLocked() const {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    m_values.clear();
    m_fileWasCorrupt = false;
    PlistValue root;
    switch (readPlistFile(m_path, root)) {
    case PlistFileStatus::Ok:
        if (PlistDict* dict = root.dict()) {
            m_values = std::move(*dict);
        } else {
            m_fileWasCorrupt = true;
        }
        break;
    case PlistFileStatus::Missing:
        break;
    case PlistFileStatus::Unreadable:
    case PlistFileStatus::Invalid:
        m_fileWasCorrupt = true;
        break;
    }
}

void UserDefaults::reload() {
    std::unique_lock lock(m_mutex);
    m_loaded = false;
    loadLocked();
}

bool UserDefaults::saveLocked() {
    const std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        // Settings are the user's own business: a folder made here is private. An existing
        // one is left as it is.
        if (std::filesystem::create_directories(folder, ec)) {
            ::chmod(folder.c_str(), 0700);
        }
    }
    if (m_fileWasCorrupt) {
        // Kept for the user rather than silently replaced.
        if (std::rename(m_path.c_str(), (m_path + kCorruptSuffix).c_str()) != 0) {
            struct stat st;
            if (::lstat(m_path.c_str(), &st) == 0) {
                return false;
            }
        }
        m_fileWasCorrupt = false;
    }
    return writePlistFile(m_path, PlistValue(m_values));
}

bool UserDefaults::contains(std::string_view key) const {
    return value(key).has_value();
}

std::optional<PlistValue> UserDefaults::value(std::string_view key) const {
    {
        std::shared_lock lock(m_mutex);
        if (m_loaded) {
            const auto it = m_values.find(key);
            return it == m_values.end() ? std::nullopt : std::optional<PlistValue>(it->second);
        }
    }
    std::unique_lock lock(m_mutex);
    loadLocked();
    const auto it = m_values.find(key);
    return it == m_values.end() ? std::nullopt : std::optional<PlistValue>(it->second);
}

std::string UserDefaults::getString(std::string_view key, std::string_view def) const {
    const std::optional<PlistValue> v = value(key);
    return v && v->isString() ? *v->string() : std::string(def);
}

int UserDefaults::getInt(std::string_view key, int def) const {
    const std::optional<PlistValue> v = value(key);
    return v && v->isString() ? leadingInt(*v->string()) : def;
}

double UserDefaults::getDouble(std::string_view key, double def) const {
    const std::optional<PlistValue> v = value(key);
    return v && v->isString() ? leadingDouble(*v->string()) : def;
}

bool UserDefaults::getBool(std::string_view key, bool def) const {
    const std::optional<PlistValue> v = value(key);
    return v && v->isString() ? textAsBool(*v->string()) : def;
}

std::vector<std::string> UserDefaults::getStringArray(std::string_view key) const {
    std::vector<std::string> out;
    const std::optional<PlistValue> v = value(key);
    if (v && v->isArray()) {
        for (const PlistValue& item : *v->array()) {
            if (item.isString()) {
                out.push_back(*item.string());
            }
        }
    }
    return out;
}

bool UserDefaults::setValue(std::string_view key, PlistValue v) {
    return update([&](PlistDict& values) { values.insert_or_assign(std::string(key), v); });
}

bool UserDefaults::setString(std::string_view key, std::string_view v) {
    return setValue(key, PlistValue(std::string(v)));
}

bool UserDefaults::setInt(std::string_view key, int v) {
    return setValue(key, PlistValue(std::to_string(v)));
}

bool UserDefaults::setDouble(std::string_view key, double v) {
    return setValue(key, PlistValue(doubleText(v)));
}

bool UserDefaults::setBool(std::string_view key, bool v) {
    return setValue(key, PlistValue(v ? "1" : "0"));
}

bool UserDefaults::setStringArray(std::string_view key, const std::vector<std::string>& v) {
    PlistArray items(v.begin(), v.end());
    return setValue(key, PlistValue(std::move(items)));
}

bool UserDefaults::remove(std::string_view key) {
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
    change(m_values);
    return saveLocked();
}

} // namespace qv
