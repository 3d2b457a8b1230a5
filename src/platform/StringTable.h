#pragma once

#include "platform/plist/PlistValue.h"

#include <initializer_list>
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

// A text with its numbered places ("%1" ... "%9") filled with the values in order, in one pass:
// a value holding "%2" (a folder's name may) stays as it is. A place without a value is left.
// Texts are never printf formats, so a value is never read as one.
std::string fillPlaces(std::string_view text, std::initializer_list<std::string_view> values);

} // namespace qv
