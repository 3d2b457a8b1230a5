/*
 * Reads and rewrites INI-style text files made of "[section]" headers and "key = value" lines.
 * Each read loads the whole file, up to 16 MiB, and FindValue leaves the value in m_strValue,
 * which the typed getters turn into a string, int, double or list; every getter call therefore
 * replaces m_strValue. Each write reads the file again, builds the complete new text with Rewrite
 * and passes it to qv::writeFileAtomically. An empty stored value reads like a missing key: the
 * getter returns its default.
 */
#include "foundation/myIni.h"

#include "platform/NumberText.h"
#include "platform/ReadFile.h"
#include "platform/SafeSave.h"

#include <charconv>
#include <cstring>
#include <new>

namespace {

// INI files are a few sections of a few keys; anything larger is not one.
constexpr size_t kMaxIniFileBytes = size_t{16} << 20;
// What a missing value reads as in the vector read, so that an empty stored value and a
// missing key behave alike.
constexpr std::string_view kNoData = "NoData!";

std::string_view orEmpty(const char* s) {
    return s ? std::string_view(s) : std::string_view();
}

// A line's text: up to the first tab or line feed (a NUL ends it too, as it ends a C string).
std::string_view lineText(std::string_view line) {
    const size_t end = line.find_first_of(std::string_view("\t\n\0", 3));
    return end == std::string_view::npos ? line : line.substr(0, end);
}

bool isComment(std::string_view text) {
    return !text.empty() && text[0] == '#';
}

// "[" followed by at least one more character.
bool isHeader(std::string_view text) {
    const size_t bracket = text.find('[');
    return bracket != std::string_view::npos && bracket + 1 < text.size();
}

// Only one space is trimmed on each side of '='. "gamma = 2.2" gives "gamma" and "2.2", while "a
// =  b" gives "a " and " b", which then matches no key "a".
bool splitKeyLine(std::string_view text, std::string_view& key, std::string_view& value) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    key = text.substr(0, eq);
    if (!key.empty() && key.back() == ' ') {
        key.remove_suffix(1);
    }
    value = text.substr(eq + 1);
    if (!value.empty() && value.front() == ' ') {
        value.remove_prefix(1);
    }
    return true;
}

// Calls f(text) for every line of the file's text.
template <typename F> void forEachLine(std::string_view text, F&& f) {
    // Text after the last line feed still forms a line. An empty text gives no lines, and "a\n"
    // gives just "a".
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? text.size() : nl;
        f(lineText(text.substr(pos, end - pos)));
        pos = end + 1;
    }
}

std::string fixed10(double v) {
    char buf[512];
    // Fixed notation with ten decimals; a failed conversion writes zero in the same form.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 10);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0.0000000000");
}

} // namespace

using qv::leadingDouble;
using qv::leadingInt;

// Lines before the one equal to "[section]" are ignored. Inside the section, comments are skipped,
// the next header ends the search and the first matching key wins. A key found with an empty value
// still returns true, with value left empty.
bool myIni::FindValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string& value) {
    const std::string header = "[" + std::string(section) + "]";
    bool inSection = false;
    bool done = false;
    bool found = false;
    forEachLine(text, [&](std::string_view t) {
        if (done) {
            return;
        }
        if (!inSection) {
            inSection = t == header;
            return;
        }
        if (isComment(t)) {
            return;
        }
        if (isHeader(t)) {
            done = true;
            return;
        }
        std::string_view k, v;
        if (splitKeyLine(t, k, v) && k == key) {
            value.assign(v);
            found = true;
            done = true;
        }
    });
    if (!found) {
        value.clear();
    }
    return found;
}

bool myIni::Rewrite(const std::string* text, std::string_view section, std::string_view key,
                    std::string_view value, std::string& out) {
    // A tab or line feed would end the header or key line early, and an '=' in the key would move
    // the split. A '[' followed by another character, or a leading '#', would make the key line
    // read back as a header or a comment.
    if (section.find_first_of("\t\n") != std::string_view::npos ||
        key.find_first_of("\t\n=[") != std::string_view::npos || isComment(key)) {
        return false;
    }
    // The value is cut at its first tab or line feed. It must not pass isHeader, because the whole
    // key line containing it would then pass isHeader too.
    value = lineText(value);
    if (isHeader(value)) {
        return false;
    }
    const std::string header = "[" + std::string(section) + "]";
    const std::string keyLine = std::string(key) + " = " + std::string(value) + "\n";
    out.clear();
    // With no readable text, the result is just the header and the key line.
    if (!text) {
        out = header + "\n" + keyLine;
        return true;
    }

    bool firstHeader = true;
    bool keyWritten = false;
    bool sectionSeen = false;
    bool inTarget = false;
    // Outside the target section, empty lines are dropped and each header after the first gets one
    // blank line before it. Inside the target section, every line with the key is replaced by
    // keyLine.
    forEachLine(*text, [&](std::string_view t) {
        if (inTarget) {
            if (isComment(t)) {
                out.append(t).append("\n");
            } else if (isHeader(t)) {
                // The key was not in the section, so it goes at the section's end. "[A]\nx =
                // 1\n[B]\ny = 2\n" with section A, key y and value 3 gives "[A]\nx = 1\ny =
                // 3\n\n[B]\ny = 2\n".
                if (!keyWritten) {
                    out += keyLine;
                    keyWritten = true;
                }
                out.append("\n").append(t).append("\n");
                sectionSeen = true;
                inTarget = false;
            } else if (!t.empty()) {
                std::string_view k, v;
                if (splitKeyLine(t, k, v) && k == key) {
                    out += keyLine;
                    keyWritten = true;
                } else {
                    out.append(t).append("\n");
                }
            }
            return;
        }
        if (isComment(t)) {
            out.append(t).append("\n");
            return;
        }
        if (isHeader(t)) {
            if (firstHeader) {
                firstHeader = false;
            } else {
                out += "\n";
            }
        }
        if (t.empty()) {
            return;
        }
        out.append(t).append("\n");
        if (t == header) {
            inTarget = true;
        }
    });
    // The text ended inside the target section, so the key is appended without a second header.
    if (inTarget) {
        sectionSeen = true;
    }
    if (!keyWritten) {
        if (!sectionSeen) {
            out += header + "\n";
        }
        out += keyLine;
    }
    return true;
}

void myIni::SearchIniR(const char* section, const char* key, const char* path) {
    try {
        std::string text;
        // A null path or any unsuccessful read leaves the value empty, which the getters treat as
        // missing.
        if (!path || qv::readWholeFile(path, text, kMaxIniFileBytes) != qv::ReadFileResult::Ok) {
            m_strValue.clear();
            return;
        }
        FindValue(text, orEmpty(section), orEmpty(key), m_strValue);
    } catch (const std::bad_alloc&) {
        m_strValue.clear();
    }
}

bool myIni::SearchIniW(const char* section, const char* key, const char* value,
                       const char* path) try {
    if (!path) {
        return false;
    }
    std::string text;
    const qv::ReadFileResult read = qv::readWholeFile(path, text, kMaxIniFileBytes);
    if (read == qv::ReadFileResult::Failed) {
        // Something is there that cannot be read: rewriting it from nothing would lose it.
        return false;
    }
    std::string out;
    // Any result other than Ok or Failed starts from no text, which creates the section and the
    // key.
    if (!Rewrite(read == qv::ReadFileResult::Ok ? &text : nullptr, orEmpty(section), orEmpty(key),
                 orEmpty(value), out)) {
        return false;
    }
    return qv::writeFileAtomically(path, out);
} catch (const std::bad_alloc&) {
    return false;
}

// Copies at most size - 1 bytes plus a NUL and returns the count, so size 4 and "hello" give "hel"
// and 3. The file is read even when buffer is null.
long myIni::GetPrivateProfileString(const char* section, const char* key, const char* def,
                                    char* buffer, long size, const char* path) {
    const std::string value = GetPrivateProfileString(section, key, def, path);
    if (!buffer || size <= 0) {
        return 0;
    }
    const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<long>(n);
}

std::string myIni::GetPrivateProfileString(const char* section, const char* key, const char* def,
                                           const char* path) try {
    SearchIniR(section, key, path);
    // An empty or missing value gives def, and a null def gives an empty string.
    return m_strValue.empty() ? std::string(orEmpty(def)) : m_strValue;
} catch (const std::bad_alloc&) {
    return {};
}

int myIni::GetPrivateProfileInt(const char* section, const char* key, int def, const char* path) {
    SearchIniR(section, key, path);
    return m_strValue.empty() ? def : leadingInt(m_strValue);
}

double myIni::GetPrivateProfileDouble(const char* section, const char* key, double def,
                                      const char* path) {
    SearchIniR(section, key, path);
    return m_strValue.empty() ? def : leadingDouble(m_strValue);
}

bool myIni::GetPrivateProfileDoubleVector(const char* section, const char* key,
                                          const std::vector<double>& def, std::vector<double>& out,
                                          const char* path) try {
    // kNoData as the default lets a missing or empty value be told apart from a stored list.
    const std::string value =
        GetPrivateProfileString(section, key, std::string(kNoData).c_str(), path);
    std::vector<double> numbers;
    numbers.reserve(def.size());
    size_t start = 0;
    // A value of more numbers than def is refused however many it holds, so counting stops
    // one past def's size rather than keep a double for every comma of a hostile file.
    for (size_t comma = value.find(','); comma != std::string::npos && numbers.size() <= def.size();
         comma = value.find(',', start)) {
        numbers.push_back(leadingDouble(std::string_view(value).substr(start, comma - start)));
        start = comma + 1;
    }
    // Any count other than def's, including the one-past count where the loop stopped, puts def in
    // out and returns false.
    if (value == kNoData || numbers.size() != def.size()) {
        out = def;
        return false;
    }
    out = std::move(numbers);
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

bool myIni::WritePrivateProfileString(const char* section, const char* key, const char* value,
                                      const char* path) {
    return SearchIniW(section, key, value, path);
}

bool myIni::WritePrivateProfileInt(const char* section, const char* key, int value,
                                   const char* path) {
    return SearchIniW(section, key, std::to_string(value).c_str(), path);
}

bool myIni::WritePrivateProfileDouble(const char* section, const char* key, double value,
                                      const char* path) {
    return SearchIniW(section, key, fixed10(value).c_str(), path);
}

bool myIni::WritePrivateProfileDoubleVector(const char* section, const char* key,
                                            const std::vector<double>& values, const char* path) {
    std::string text;
    for (const double v : values) {
        // Each number is followed by a comma, which is the form GetPrivateProfileDoubleVector
        // counts.
        text += fixed10(v) + ",";
    }
    return SearchIniW(section, key, text.c_str(), path);
}

bool myIni::WritePrivateProfileSection(const char* section, const char* keyAndValue,
                                       const char* path) {
    const std::string_view kv = orEmpty(keyAndValue);
    // Splits at the first '=' without trimming, so "gamma=2.2" writes key "gamma" and value "2.2".
    // A null argument, or one with no '=', writes nothing.
    const size_t eq = kv.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    const std::string key(kv.substr(0, eq));
    const std::string value(lineText(kv.substr(eq + 1)));
    return SearchIniW(section, key.c_str(), value.c_str(), path);
}
