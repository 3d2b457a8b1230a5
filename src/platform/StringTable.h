#pragma once

#include "platform/plist/PlistValue.h"

#include <string>
#include <string_view>

namespace qv {

// A table of user-visible texts by key, read from a .strings file ("key" = "text";).
class StringTable {
public:
    // Replaces the table with the file's entries; false (and an empty table) when the file
    // is missing or not a strings file.
    bool load(const std::string& path);

    bool contains(std::string_view key) const;
    // The text of key; the key itself when the table has none.
    std::string lookup(std::string_view key) const;

private:
    PlistDict m_entries;
};

// The program's texts: resourceDir()/Localizable.strings, read on first use.
std::string localizedString(std::string_view key);

} // namespace qv
