#pragma once

#include "platform/SettingsFile.h"
#include "platform/plist/PlistValue.h"

#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The user's preferences: flat keys in one property-list file, read once and kept in
// memory, saved (safe save) after every change. Any thread may read and write.
//
// A damaged preferences file reads as empty and is kept beside before the first save replaces
// it; one that cannot be read is never replaced (see SettingsFile.h). Saving makes the
// missing folders above the file, readable by the user alone.
class UserDefaults {
public:
    // The program's preferences: configDir()/Preferences.plist.
    static UserDefaults& standard();
    static std::string standardPath();

    explicit UserDefaults(std::string path);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& path() const { return m_path; }

    bool contains(std::string_view key) const;
    std::optional<PlistValue> value(std::string_view key) const;

    // Typed reads give def when the key is missing or holds no string.
    std::string getString(std::string_view key, std::string_view def = {}) const;
    // The leading integer (saturated), 0 when there is none.
    int getInt(std::string_view key, int def = 0) const;
    double getDouble(std::string_view key, double def = 0.0) const;
    // True for texts starting (after blanks, signs and zeros) with Y, y, T, t or 1 to 9.
    bool getBool(std::string_view key, bool def = false) const;
    // The strings of an array; empty when missing or not an array.
    std::vector<std::string> getStringArray(std::string_view key) const;

    // Each sets one key and saves; false when the save failed (the value stays set in
    // memory and goes out with the next successful save).
    bool setString(std::string_view key, std::string_view v);
    bool setInt(std::string_view key, int v);
    bool setDouble(std::string_view key, double v);
    bool setBool(std::string_view key, bool v);
    bool setStringArray(std::string_view key, const std::vector<std::string>& v);
    bool setValue(std::string_view key, PlistValue v);
    bool remove(std::string_view key);
    // Several changes with one save.
    bool update(const std::function<void(PlistDict&)>& change);

    // Drops what is in memory and reads the file again.
    void reload();

private:
    void loadLocked() const;
    // read(value or null) under the lock: typed reads take what they need in place, since a
    // copy of a whole value could double what a large file takes.
    template <class Read> auto readValue(std::string_view key, Read read) const;
    bool saveLocked();

    std::string m_path;
    mutable std::shared_mutex m_mutex;
    mutable bool m_loaded = false;
    mutable SettingsFileState m_fileState = SettingsFileState::Missing;
    mutable PlistDict m_values;
};

} // namespace qv
