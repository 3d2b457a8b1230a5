/*
 * Reads a property-list file whose root is a dictionary into a table of texts, where lookup falls
 * back to the key itself. A process-wide table is built from it lazily, and placeholders are
 * filled by a single left-to-right pass.
 */
#include "platform/StringTable.h"

#include "platform/AppFolders.h"
#include "platform/plist/PlistText.h"

namespace qv {

bool StringTable::load(const std::string& path) {
    m_entries.clear();
    PlistValue root;
    if (readPlistFile(path, root) != PlistFileStatus::Ok || !root.isDict()) {
        return false;
    }
    m_entries = std::move(*root.dict());
    return true;
}

bool StringTable::contains(std::string_view key) const {
    const auto it = m_entries.find(key);
    return it != m_entries.end() && it->second.isString();
}

std::string StringTable::lookup(std::string_view key) const {
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || !it->second.isString()) {
        return std::string(key);
    }
    return *it->second.string();
}

std::string localizedString(std::string_view key) {
    // Thread-safe initialisation; the table never changes after it.
    static const StringTable table = [] {
        StringTable t;
        // The result of load is ignored, so a missing or unreadable file leaves the table empty
        // and every key comes back as itself.
        t.load(resourceDir() + "/Localizable.strings");
        return t;
    }();
    return table.lookup(key);
}

std::string fillPlaces(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "%1" takes values[0]: for "Open %1 in %2" with one value "a", %1 becomes "a", while %2
        // has no value, so its '%' and '2' are copied as they are; "%0" is never a place.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const size_t n = static_cast<size_t>(text[i + 1] - '1');
            if (n < values.size()) {
                out += *(values.begin() + n);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace qv
