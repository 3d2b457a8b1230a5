/*
 * Answers questions about the fixed table of camera-raw extensions (lookup, a file-dialog filter,
 * a plain list) and builds the option string for the outside converter from the manager's public
 * fields. The extension functions read only the table; BuildOptionString reads only the object's
 * fields and quotes every path it adds.
 */
#include "imagefiles/dng/CDNGConverterManager.h"

#include <strings.h>

const tagRAWInfo g_RAWInfo[] = {
    {".cr2", false}, {".crw", false}, {".dcr", false}, {".mrw", false}, {".nef", false},
    {".orf", false}, {".raw", false}, {".pef", false}, {".x3f", false},
};
// Must match the number of entries in g_RAWInfo, because every loop below is bounded by this count
// and not by the array's size.
const int g_RAWInfoCount = 9;

namespace {

// Inside double quotes a POSIX shell still gives $, ` and \ their meaning and ends the quote at
// ", so all four are escaped, the backslash first.
std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

// The match ignores case, so ".NEF" finds ".nef"; the extension must include its dot. A null flag
// pointer still lets the call serve as a plain yes/no test.
bool CDNGConverterManager::GetRawInfo(const char* extension, bool* flag) {
    if (!extension) {
        return false;
    }
    for (int i = 0; i < g_RAWInfoCount; ++i) {
        if (strcasecmp(extension, g_RAWInfo[i].extension) == 0) {
            if (flag) {
                *flag = g_RAWInfo[i].flag;
            }
            return true;
        }
    }
    return false;
}

// Appends to filter without clearing it, giving "*.cr2;*.crw;...;*.x3f" with no separator before
// the first entry.
void CDNGConverterManager::GetRAWFilterString(std::string& filter) {
    for (int i = 0; i < g_RAWInfoCount; ++i) {
        if (i > 0) {
            filter += ';';
        }
        filter += '*';
        filter += g_RAWInfo[i].extension;
    }
}

int CDNGConverterManager::GetRAWExt(std::vector<std::string>& extensions) {
    extensions.clear();
    for (int i = 0; i < g_RAWInfoCount; ++i) {
        extensions.emplace_back(g_RAWInfo[i].extension);
    }
    return g_RAWInfoCount;
}

// With the defaults the result is " -c -l -p2" followed by the quoted input file; a preview value
// outside 0..2 is left out. Always returns true.
bool CDNGConverterManager::BuildOptionString(std::string& options) const {
    options.clear();
    options += m_fCompressed ? " -c" : " -u";
    if (m_fLinear) {
        options += " -l";
    }
    if (m_fEmbedRaw) {
        options += " -e";
    }
    if (m_nPreview >= 0 && m_nPreview <= 2) {
        options += " -p" + std::to_string(m_nPreview);
    }
    if (!m_strOutputDir.empty()) {
        options += " -d " + quoted(m_strOutputDir);
    }
    if (!m_strOutputName.empty()) {
        options += " -o " + quoted(m_strOutputName);
    }
    options += " " + quoted(m_strInputFile);
    return true;
}
