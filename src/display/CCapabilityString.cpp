/*
 * Parses a monitor's capability string into lists of VCP codes, enumerated codes with their value
 * lists, commands, display type and a few maker fields. ParseString clears every parsed field,
 * then uses FindToken to cut out each named group by matching parentheses. It hands the "vcp(",
 * "vcp_pXX(" and "cmds_c2(" groups to scanGroup, which fills a Lists. Each page group is scanned
 * with its page × 256 offset and merged into the main VCP lists. The parse counts as successful
 * only when a "vcp(" group exists. The queries read the stored lists and fall back to a shared
 * empty list.
 */
#include "display/CCapabilityString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// A value list holds at most this many values (the maker's lists are far shorter).
constexpr size_t kMaxValues = 255;
// Page tokens run from "vcp_p00(" to "vcp_pFF(", one per byte value.
constexpr int kPageCount = 256;

// Static, so the lookups can return a reference for a code that has no entry, without inserting
// one into the map.
const std::vector<int>& emptyList() {
    static const std::vector<int> empty;
    return empty;
}

// Digit value 0 to 15, or -1 for any character that is not a hexadecimal digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hexadecimal number at the start of s, as "%X" reads it (blanks first); false without one.
bool readHex(std::string_view s, unsigned& out) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // The "0x" prefix is skipped only when a digit follows it. A bare "0x" therefore reads as 0,
    // stopping at the 'x'.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        i + 2 < s.size() && hexValue(s[i + 2]) >= 0) {
        i += 2;
    }
    if (i >= s.size() || hexValue(s[i]) < 0) {
        return false;
    }
    // Digits are read until the first non-digit, so "1F)" gives 31.
    unsigned long long v = 0;
    for (; i < s.size() && hexValue(s[i]) >= 0; ++i) {
        v = v * 16 + hexValue(s[i]);
        // Saturates at 0xFFFFFFFF instead of wrapping, so a long run of digits still fits the
        // unsigned output.
        if (v > 0xFFFFFFFFull) {
            v = 0xFFFFFFFFull;
        }
    }
    out = static_cast<unsigned>(v);
    return true;
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

} // namespace

void CCapabilityString::Clear() {
    m_bParsed = false;
    m_vcp = Lists{};
    m_cmds = Lists{};
    m_nDisplayType = 0;
    m_nAssetSize = 0;
    m_nTempOffset = 0;
    m_strType.clear();
    m_strMccsVer.clear();
    m_strMpuVer.clear();
    m_Gamma = GammaTable{};
}

// Only the first occurrence of the token is used. Parentheses are depth-counted, so nested groups
// stay inside the result: token "vcp(" on "vcp(14(01 05) 10)" gives "14(01 05) 10". When the group
// never closes, out is left untouched.
bool CCapabilityString::FindToken(std::string_view token, std::string_view text, std::string& out) {
    const size_t at = text.find(token);
    if (at == std::string_view::npos) {
        return false;
    }
    const size_t start = at + token.size();
    int depth = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            if (depth == 0) {
                out.assign(text.substr(start, i - start));
                return true;
            }
            --depth;
        }
    }
    return false;
}

// Walks the group one character at a time. The stack records what each "(" opened (a page, a value
// list, or anything else), so each ")" undoes exactly that. lastCode is the code a following "("
// would turn into an enumerated code. valuesOf is the code whose value list is open, or -1.
void CCapabilityString::scanGroup(std::string_view g, int pageOffset, Lists& out) {
    enum class Open { Page, Values, Other };
    std::vector<Open> stack;
    int page = 0;
    int lastCode = -1;     // the code a "(" would open a value list for
    int valuesOf = -1;     // the code whose value list is open
    std::vector<int> pagesBefore;
    size_t i = 0;
    while (i < g.size()) {
        const char c = g[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        // "page", optional blanks, one to three decimal digits, then "(" opens a page, but not
        // inside a value list. Codes inside it get page × 256 added: "page 1(10)" yields code 272.
        // Text that does not match this form is scanned like any other.
        if (g.compare(i, 4, "page") == 0) {
            size_t j = i + 4;
            while (j < g.size() && g[j] == ' ') ++j;
            size_t d = j;
            int n = 0;
            while (d < g.size() && std::isdigit(static_cast<unsigned char>(g[d])) && d - j < 3) {
                n = n * 10 + (g[d] - '0');
                ++d;
            }
            if (d > j && d < g.size() && g[d] == '(' && valuesOf < 0) {
                pagesBefore.push_back(page);
                page = n;
                stack.push_back(Open::Page);
                lastCode = -1;
                i = d + 1;
                continue;
            }
        }
        // A "(" directly after a code opens that code's value list: "14(01 05)" marks 0x14 as
        // enumerated with values 1 and 5. Any other "(" is pushed as Other so that its ")" stays
        // balanced.
        if (c == '(') {
            if (lastCode >= 0 && valuesOf < 0) {
                valuesOf = lastCode;
                stack.push_back(Open::Values);
                if (!contains(out.enumerated, lastCode + pageOffset)) {
                    out.enumerated.push_back(lastCode + pageOffset);
                }
                // operator[] creates an empty list, so an enumerated code written with "()" still
                // has an entry.
                out.values[lastCode + pageOffset];
            } else {
                stack.push_back(Open::Other);
            }
            lastCode = -1;
            ++i;
            continue;
        }
        if (c == ')') {
            // A stray ")" with nothing open is ignored, apart from clearing lastCode.
            if (!stack.empty()) {
                const Open top = stack.back();
                stack.pop_back();
                if (top == Open::Values) {
                    valuesOf = -1;
                } else if (top == Open::Page && !pagesBefore.empty()) {
                    page = pagesBefore.back();
                    pagesBefore.pop_back();
                }
            }
            lastCode = -1;
            ++i;
            continue;
        }
        // One or two hexadecimal digits make one number, and a third digit starts the next: "123"
        // gives 0x12, then 0x3.
        if (hexValue(c) >= 0) {
            int v = hexValue(c);
            size_t n = 1;
            if (i + 1 < g.size() && hexValue(g[i + 1]) >= 0) {
                v = v * 16 + hexValue(g[i + 1]);
                n = 2;
            }
            i += n;
            if (valuesOf >= 0) {
                // Only values at the list's own level are kept; values inside a deeper group are
                // dropped. Each list holds at most kMaxValues values.
                if (stack.back() == Open::Values) {
                    auto& list = out.values[valuesOf + pageOffset];
                    if (list.size() < kMaxValues) {
                        list.push_back(v);
                    }
                }
                lastCode = -1;
            } else {
                // Outside a value list the number is a code: page × 256 plus the digits, plus
                // pageOffset, added once only. It also becomes the code a following "(" would
                // enumerate.
                const int code = page * 256 + v;
                if (!contains(out.codes, code + pageOffset)) {
                    out.codes.push_back(code + pageOffset);
                }
                lastCode = v;
            }
            continue;
        }
        // Commas, "x", NULs and the like separate nothing the grammar knows.
        ++i;
    }
}

// Returns 0 when a "vcp(" group was found and -1 otherwise. Fields from the other groups are
// filled either way.
int CCapabilityString::ParseString(std::string_view text) {
    Clear();
    std::string group;
    if (FindToken("type(", text, group)) {
        m_strType = group;
        // The type text is always kept. Only these spellings set the numeric type: 2 for LCD, 1
        // for CRT, and 0 for anything else.
        if (group == "LCD" || group == "lcd") {
            m_nDisplayType = 2;
        } else if (group == "CRT" || group == "CRT_AG" || group == "crt" || group == "crt_ag") {
            m_nDisplayType = 1;
        }
    }
    bool found = false;
    if (FindToken("vcp(", text, group)) {
        scanGroup(group, 0, m_vcp);
        found = true;
    }
    // Searches all 256 page tokens. "vcp_p02(10)" adds code 2 × 256 + 16 = 528 to the main list,
    // without duplicates.
    for (int p = 0; p < kPageCount; ++p) {
        char token[16];
        std::snprintf(token, sizeof token, "vcp_p%02X(", p);
        if (!FindToken(token, text, group)) {
            continue;
        }
        Lists l;
        scanGroup(group, p * 256, l);
        for (int c : l.codes) {
            if (!contains(m_vcp.codes, c)) m_vcp.codes.push_back(c);
        }
        for (int c : l.enumerated) {
            if (!contains(m_vcp.enumerated, c)) m_vcp.enumerated.push_back(c);
            // A page's value list replaces any list already stored for the same code.
            m_vcp.values[c] = l.values[c];
        }
    }
    if (FindToken("mccs_ver(", text, group)) {
        m_strMccsVer = group;
    }
    if (FindToken("mpu_ver(", text, group)) {
        m_strMpuVer = group;
    }
    unsigned n = 0;
    if (FindToken("c_tmp_ofst(", text, group) && readHex(group, n)) {
        m_nTempOffset = n;
    }
    if (FindToken("cmds_c2(", text, group)) {
        scanGroup(group, 0, m_cmds);
    }
    // The field is read as hexadecimal, so "64" gives n = 100, which is stored as 64, and "32"
    // gives 50, stored as 32. Any other value is stored as read and capped to the int range: "100"
    // gives 256.
    if (FindToken("asset_eep(", text, group) && readHex(group, n)) {
        m_nAssetSize = n == 100 ? 64 : n == 50 ? 32 : static_cast<int>(std::min(n, 0x7FFFFFFFu));
    }
    // The keys must appear in this order, each holding a hexadecimal number. The first key that is
    // missing or unreadable stops the reading and leaves the later fields 0. present is set even
    // when no key is read.
    if (FindToken("gamma_table(", text, group)) {
        m_Gamma.present = 1;
        unsigned v[4] = {};
        static constexpr std::string_view keys[4] = {"size(", "r_ofs(", "g_ofs(", "b_ofs("};
        std::string_view rest = group;
        for (int k = 0; k < 4; ++k) {
            if (rest.substr(0, keys[k].size()) != keys[k]) break;
            rest.remove_prefix(keys[k].size());
            if (!readHex(rest, v[k])) break;
            const size_t close = rest.find(')');
            if (close == std::string_view::npos) break;
            rest.remove_prefix(close + 1);
        }
        m_Gamma.size = static_cast<int>(std::min(v[0], 0x7FFFFFFFu));
        m_Gamma.redOffset = static_cast<int>(std::min(v[1], 0x7FFFFFFFu));
        m_Gamma.greenOffset = static_cast<int>(std::min(v[2], 0x7FFFFFFFu));
        m_Gamma.blueOffset = static_cast<int>(std::min(v[3], 0x7FFFFFFFu));
    }
    // Success depends only on the "vcp(" group.
    m_bParsed = found;
    return found ? 0 : -1;
}

// The text is kept even when parsing fails. HasData becomes true only when the parse succeeds.
int CCapabilityString::SetCCapabilityData(const unsigned char* bytes, size_t length) {
    m_strText.assign(reinterpret_cast<const char*>(bytes), length);
    const int r = ParseString(m_strText);
    m_bHasData = r == 0;
    return r;
}

// The -1 case lets callers tell "not declared" apart from "no usable string".
int CCapabilityString::CheckVcpContain(int code) const {
    if (!m_bParsed) {
        return -1;
    }
    return IsVCPSupported(code) ? 1 : 0;
}

bool CCapabilityString::IsVCPSupported(int code) const { return contains(m_vcp.codes, code); }

bool CCapabilityString::IsVCPEnumerated(int code) const { return contains(m_vcp.enumerated, code); }

int CCapabilityString::GetNumberOfEnumeratedValuesFound(int code) const {
    return static_cast<int>(GetArrrayOfEnumeratedVCPValues(code).size());
}

// The reference points into m_vcp.values or at the shared empty list. It is replaced by the next
// Clear or ParseString.
const std::vector<int>& CCapabilityString::GetArrrayOfEnumeratedVCPValues(int code) const {
    auto it = m_vcp.values.find(code);
    return it == m_vcp.values.end() ? emptyList() : it->second;
}

bool CCapabilityString::ContainsEnumeratedVCPofValue(int code, int value) const {
    return contains(GetArrrayOfEnumeratedVCPValues(code), value);
}

int CCapabilityString::GetNumberOfEnumeratedVCPsForCommandFound(int command) const {
    return static_cast<int>(GetArrrayOfEnumeratedVCPsForCommandFound(command).size());
}

const std::vector<int>& CCapabilityString::GetArrrayOfEnumeratedVCPsForCommandFound(
    int command) const {
    // Looks up the value lists of the "cmds_c2(" group, where a command's enumerated values are
    // the VCP codes it accepts.
    auto it = m_cmds.values.find(command);
    return it == m_cmds.values.end() ? emptyList() : it->second;
}

bool CCapabilityString::IsCommandAndVCPSupported(int command, int code) const {
    return contains(GetArrrayOfEnumeratedVCPsForCommandFound(command), code);
}
