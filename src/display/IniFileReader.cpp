/*
 * Loads one monitor model's INI file into a buffer once and answers every lookup by plain text
 * search over it. The constructor reads the file, or leaves no data; FromText wraps text already
 * in memory. find is the lookup the typed getters share: it locates the section header, then the
 * key after it, and cuts the value at the line feed. number and decimal turn values into integers
 * through one saturating parse.
 */
#include "display/IniFileReader.h"

#include "platform/AppFolders.h"
#include "platform/ReadFile.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace {

// Values are read through a 256-byte buffer in the maker's format.
constexpr size_t kMaxValue = 255;
// A model file is a page of text; anything near this size is not one.
constexpr size_t kMaxModelFile = 1 << 20;
// Digits kept after a decimal point: "0.6405" reads as 640.
constexpr int kDecimalDigits = 3;

// Masked to 16 bits, so any code gives four digits: 0x1ABCD becomes "ABCD" and -1 becomes "FFFF".
std::string hex4(int productID) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(productID) & 0xFFFFu);
    return buf;
}

// atoi's reading without its overflow: leading blanks, a sign, digits; saturated.
int leadingInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        v = v * 10 + (s[i] - '0');
        // Checked after each digit, so v never runs past long long: "-2147483648" already exceeds
        // INT_MAX and saturates to INT_MIN, and "99999999999" gives INT_MAX.
        if (v > INT_MAX) {
            return neg ? INT_MIN : INT_MAX;
        }
    }
    // With no digits v stays 0, so "", "-" and "abc" all read 0.
    return static_cast<int>(neg ? -v : v);
}

} // namespace

std::string IniFileReader::modelFolder(int productID, const std::string& dataFolder) {
    const std::string base = dataFolder.empty() ? qv::resourceDir() + "/Data" : dataFolder;
    return base + "/" + hex4(productID);
}

std::string IniFileReader::iniPath(int productID, const std::string& dataFolder) {
    return modelFolder(productID, dataFolder) + "/" + hex4(productID) + ".ini";
}

IniFileReader::IniFileReader(int productID, const std::string& dataFolder)
    : m_iProductID(productID) {
    // Any result but Ok counts as no data, and the buffer is emptied so nothing from the failed
    // read is ever searched.
    m_bHasData = qv::readWholeFile(iniPath(productID, dataFolder), m_buf, kMaxModelFile) ==
                 qv::ReadFileResult::Ok;
    if (!m_bHasData) {
        m_buf.clear();
    }
}

IniFileReader IniFileReader::FromText(int productID, std::string text) {
    IniFileReader r;
    r.m_iProductID = productID;
    r.m_buf = std::move(text);
    r.m_bHasData = true;
    return r;
}

std::optional<std::string> IniFileReader::find(std::string_view section,
                                               std::string_view key) const {
    if (!m_bHasData) {
        return std::nullopt;
    }
    // The first occurrence of the header text anywhere in the buffer is taken, not only one at a
    // line start.
    const size_t header = m_buf.find(section);
    if (header == std::string::npos) {
        return std::nullopt;
    }
    // A plain substring search, so "Count=" also matches the tail of a longer key such as
    // "MaxCount="; the first match after the header wins.
    const size_t at = m_buf.find(key, header + section.size());
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t start = at + key.size();
    const size_t end = m_buf.find('\n', start);
    if (end == std::string::npos) {
        return std::string();
    }
    // Values are cut to kMaxValue bytes: a 300-byte line yields its first 255.
    std::string value = m_buf.substr(start, std::min(end - start, kMaxValue));
    // The '\r' of a CRLF line is dropped only when the whole line fit; a cut value is returned as
    // it is.
    if (end - start <= kMaxValue && !value.empty() && value.back() == '\r') {
        value.pop_back();
    }
    return value;
}

int IniFileReader::number(const std::string& value) { return leadingInt(value); }

// Drops the first '.' and keeps at most three digits after it, without padding: "0.64" gives 64,
// not 640. A second '.' stays in the text and ends the number: "1.2.3" gives 12.
int IniFileReader::decimal(const std::string& value) {
    std::string digits;
    int after = -1;
    for (char c : value) {
        if (c == '.' && after < 0) {
            after = 0;
            continue;
        }
        if (after >= kDecimalDigits) {
            break;
        }
        digits.push_back(c);
        if (after >= 0) {
            ++after;
        }
    }
    return leadingInt(digits);
}

// Unlike find, both a missing key and a missing line feed give 0 here, and the same 255-byte cut
// applies before parsing.
int IniFileReader::countOfSetting() const {
    if (!m_bHasData) {
        return 0;
    }
    constexpr std::string_view kKey = "Count=";
    const size_t at = m_buf.find(kKey);
    if (at == std::string::npos) {
        return 0;
    }
    const size_t start = at + kKey.size();
    const size_t end = m_buf.find('\n', start);
    if (end == std::string::npos) {
        return 0;
    }
    return number(m_buf.substr(start, std::min(end - start, kMaxValue)));
}

std::optional<std::string> IniFileReader::getModelName() const {
    return find("[Settings]", "ModelName=");
}

std::optional<std::string> IniFileReader::getInput() const { return find("[Settings]", "Input="); }

std::optional<std::string> IniFileReader::textAtIndex(int n) const {
    char key[32];
    // %03d pads to three digits: index 7 looks up "007=", while 1234 looks up "1234=".
    std::snprintf(key, sizeof key, "%03d=", n);
    return find("[Text]", key);
}

void IniFileReader::colorPresetData(ColorPresetData& data) const {
    // Once the section exists, find on it never returns nullopt, so each dereference below has a
    // value and a missing key reads as 0.
    if (!find("[ColorPreset]", "Count=")) {
        return;
    }
    data.Count = number(*find("[ColorPreset]", "Count="));
    data.MinTemperature = number(*find("[ColorPreset]", "MinTemperature="));
    data.MaxTemperature = number(*find("[ColorPreset]", "MaxTemperature="));
}

int IniFileReader::getPresetTemp(const std::string& key) const {
    const auto v = find("[ColorPreset]", key);
    return v ? number(*v) : -1;
}

void IniFileReader::primaryColorData(PrimaryColorData& data) const {
    static constexpr const char* kSection = "[PrimaryColor]";
    // This passes whenever the section exists, even without Red_x=, because a missing key comes
    // back as an empty string, not nullopt.
    if (!find(kSection, "Red_x=")) {
        return;
    }
    // Pairs each key with a member pointer so one loop fills all nine fields through
    // data.*(f.field).
    const struct {
        const char* key;
        int PrimaryColorData::*field;
    } fields[] = {{"Red_x=", &PrimaryColorData::Red_x},     {"Red_y=", &PrimaryColorData::Red_y},
                  {"Green_x=", &PrimaryColorData::Green_x}, {"Green_y=", &PrimaryColorData::Green_y},
                  {"Blue_x=", &PrimaryColorData::Blue_x},   {"Blue_y=", &PrimaryColorData::Blue_y},
                  {"White_x=", &PrimaryColorData::White_x}, {"White_y=", &PrimaryColorData::White_y},
                  {"Gamma=", &PrimaryColorData::Gamma}};
    for (const auto& f : fields) {
        // A missing key gives an empty string, which decimal reads as 0.
        data.*(f.field) = decimal(*find(kSection, f.key));
    }
}
