/*
 * Implements myString's value operations and a process-wide double-byte character runtime.
 * myString keeps its text in m_value, and each substring operation builds a new std::string and
 * hands it to setResult. setResult parks it in m_result and returns its C string, so every such
 * call replaces the buffer the previous one returned. The mbcs part fills gCharAttributeTable and
 * the full-width ranges through InitMBCS or SetUpMBCS, and every byte test, case mapping and
 * string walk below reads those globals. Before setup all of them are zero, so no byte counts as a
 * lead byte and strings are walked one byte per character.
 */
#include "foundation/myString.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <langinfo.h>
#include <mutex>

namespace {

// Keeps the text before the first tab or line feed: "ab\tc" gives "ab", and text with neither
// comes back whole.
std::string_view cutAtTabOrLineFeed(std::string_view s) {
    const size_t end = s.find_first_of("\t\n");
    return end == std::string_view::npos ? s : s.substr(0, end);
}

} // namespace

myString& myString::operator=(const char* s) {
    m_value = s ? s : "";
    return *this;
}

myString& myString::operator=(const myString& other) {
    if (this != &other) {
        m_value = other.m_value;
    }
    return *this;
}

myString& myString::operator=(char c) {
    m_value.assign(1, c);
    return *this;
}

// A null s compares as the empty string, so a non-empty value is greater than null and an empty
// one equals it.
int myString::compare(const char* s) const {
    return std::strcmp(m_value.c_str(), s ? s : "");
}

myString& myString::operator+=(const char* s) {
    if (s) {
        m_value += s;
    }
    return *this;
}

myString& myString::operator+=(const myString& s) {
    m_value += s.m_value;
    return *this;
}

myString& myString::operator+=(char c) {
    m_value += c;
    return *this;
}

myString myString::operator+(const char* s) const {
    myString r(*this);
    r += s;
    return r;
}

myString myString::operator+(const myString& s) const {
    myString r(*this);
    r += s;
    return r;
}

// Each byte passes through unsigned char first, since a negative char is undefined input to
// toupper; bytes above 0x7F change only if the current C locale says so.
void myString::ToUpper() {
    for (char& c : m_value) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
}

void myString::ToLower() {
    for (char& c : m_value) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
}

char myString::operator[](int i) const {
    return i >= 0 && static_cast<size_t>(i) < m_value.size() ? m_value[static_cast<size_t>(i)]
                                                             : '\0';
}

// Works on s, not on the value; a null s gives null instead of reaching std::strchr.
const char* myString::strchr(const char* s, int c) const {
    return s ? std::strchr(s, c) : nullptr;
}

// A null s counts as length 0, and a null set as empty, which gives the whole length of s.
size_t myString::strcspn(const char* s, const char* set) const {
    return s ? std::strcspn(s, set ? set : "") : 0;
}

const char* myString::setResult(std::string result) {
    m_result = std::move(result);
    return m_result.c_str();
}

// n at or below zero gives the empty string and n past the length the whole value: Left(2) of
// "abcdef" is "ab".
const char* myString::Left(int n) {
    const size_t count = n > 0 ? std::min(static_cast<size_t>(n), m_value.size()) : 0;
    return setResult(m_value.substr(0, count));
}

const char* myString::Right(int n) {
    const size_t count = n > 0 ? std::min(static_cast<size_t>(n), m_value.size()) : 0;
    // count is clamped to the length before the subtraction, so size - count cannot wrap: Right(2)
    // of "abcdef" is "ef".
    return setResult(m_value.substr(m_value.size() - count));
}

const char* myString::Mid(int index, int count) {
    // The sum is taken in size_t from non-negative ints, so it cannot overflow. For "abcdef",
    // index 4 with count 2 gives "ef" and count 3 gives null; index 6 with count 0 gives an empty,
    // non-null result.
    if (index < 0 || count < 0 ||
        static_cast<size_t>(index) + static_cast<size_t>(count) > m_value.size()) {
        setResult({});
        return nullptr;
    }
    return setResult(m_value.substr(static_cast<size_t>(index), static_cast<size_t>(count)));
}

const char* myString::Insert(int index, const char* text) {
    // index equal to the length appends at the end; m_value itself is unchanged, and only the
    // result holds the insertion.
    if (index < 0 || static_cast<size_t>(index) > m_value.size()) {
        setResult({});
        return nullptr;
    }
    std::string r = m_value;
    r.insert(static_cast<size_t>(index), text ? text : "");
    return setResult(std::move(r));
}

const char* myString::Reverse() {
    return setResult(std::string(m_value.rbegin(), m_value.rend()));
}

const char* myString::DivisionLeft(int c) {
    // A 0 byte is treated as absent, and an absent byte gives the empty string, not the whole
    // value: '=' in "key=val" gives "key".
    const size_t pos = c == 0 ? std::string::npos : m_value.find(static_cast<char>(c));
    return setResult(pos == std::string::npos ? std::string() : m_value.substr(0, pos));
}

// The rest starts one past the byte, so a byte at the very end gives empty. For "k=v\tx" and '=',
// cut gives "v" and no cut gives "v\tx".
const char* myString::DivisionRight(int c, bool cut) {
    const size_t pos = c == 0 ? std::string::npos : m_value.find(static_cast<char>(c));
    if (pos == std::string::npos) {
        return setResult({});
    }
    std::string_view rest = std::string_view(m_value).substr(pos + 1);
    return setResult(std::string(cut ? cutAtTabOrLineFeed(rest) : rest));
}

const char* myString::AddBoth(const char* prefix, const char* suffix) {
    return setResult(std::string(prefix ? prefix : "") + m_value + (suffix ? suffix : ""));
}

const char* myString::TrimRight() {
    return setResult(std::string(cutAtTabOrLineFeed(m_value)));
}

// Each mixed-order comparison swaps its operands and flips the operator, so "a" < s asks whether s
// > "a".
bool operator<(const char* a, const myString& b) {
    return b > a;
}
bool operator<=(const char* a, const myString& b) {
    return b >= a;
}
bool operator>(const char* a, const myString& b) {
    return b < a;
}
bool operator>=(const char* a, const myString& b) {
    return b <= a;
}
bool operator==(const char* a, const myString& b) {
    return b == a;
}
bool operator!=(const char* a, const myString& b) {
    return b != a;
}

myString operator+(const char* a, const myString& b) {
    myString r(a);
    r += b;
    return r;
}

namespace mbcs {

namespace {

// Shift-JIS: lead bytes 0x81-0x9F and 0xE0-0xFC, trail bytes 0x40-0xFC without 0x7F.
constexpr unsigned kLeadRanges[2][2] = {{0x81, 0x9F}, {0xE0, 0xFC}};
constexpr unsigned kTrailFirst = 0x40, kTrailLast = 0xFC, kTrailGap = 0x7F;
// Full-width Latin letters and digits of Shift-JIS.
constexpr int kJapaneseUpper[2] = {0x8260, 0x8279};
constexpr int kJapaneseLower[2] = {0x8281, 0x829A};
constexpr int kJapaneseDigit[2] = {0x824F, 0x8258};
// The step from each full-width upper-case letter to its lower-case one: 0x8281 - 0x8260 = 0x21.
constexpr int kJapaneseCaseDiff = 0x21;

// Serialises table building, because SetUpMBCS writes several plain, non-atomic globals.
std::mutex gSetUpMutex;

// The range[1] != 0 test makes an unset {0, 0} range match nothing, so with no Japanese setup no
// double-byte code counts as upper, lower or a digit.
bool inRange(unsigned int c, const int range[2]) {
    return c >= static_cast<unsigned>(range[0]) && c <= static_cast<unsigned>(range[1]) &&
           range[1] != 0;
}

// Returns one character and moves p past it. A lead byte followed by NUL comes back alone with p
// left on the NUL; at the NUL itself p stays put and 0 comes back.
unsigned int nextChar(const unsigned char*& p) {
    unsigned int c = *p;
    if (c == 0) {
        return 0;
    }
    ++p;
    if (_ismbblead(c) && *p != 0) {
        c = c * 256 + *p;
        ++p;
    }
    return c;
}

} // namespace

// Written last by SetUpMBCS, so a set value also marks the tables as filled.
std::atomic<int> gSystemLanguage{kLanguageUnset};
unsigned char gCharAttributeTable[256] = {};
int cMBUpper1[2] = {0, 0};
int cMBLower1[2] = {0, 0};
int cMBDigit[2] = {0, 0};
int cMB1Diff = 0;

// Keeps only letters and digits, upper-cased, so "Shift_JIS", "shift-jis" and "sjis" all match.
bool IsJapaneseCodeSet(const char* codeset) {
    if (!codeset) {
        return false;
    }
    std::string name;
    for (const char* p = codeset; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        }
    }
    return name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS31J" ||
           name == "MSKANJI";
}

void SetUpMBCS(bool japanese) {
    std::lock_guard<std::mutex> lock(gSetUpMutex);
    // Every one of the 256 bytes is reclassified, so a later call for the other script clears the
    // attributes left by an earlier one.
    for (unsigned c = 0; c < 256; ++c) {
        unsigned char a = 0;
        if (std::isupper(static_cast<int>(c))) {
            a |= kUpper;
        }
        if (std::islower(static_cast<int>(c))) {
            a |= kLower;
        }
        if (japanese) {
            for (const auto& r : kLeadRanges) {
                if (c >= r[0] && c <= r[1]) {
                    a |= kLeadByte;
                }
            }
            // A byte can hold both bits: 0x81 is a lead byte and also in the trail range.
            if (c >= kTrailFirst && c <= kTrailLast && c != kTrailGap) {
                a |= kTrailByte;
            }
        }
        gCharAttributeTable[c] = a;
    }
    for (int i = 0; i < 2; ++i) {
        cMBUpper1[i] = japanese ? kJapaneseUpper[i] : 0;
        cMBLower1[i] = japanese ? kJapaneseLower[i] : 0;
        cMBDigit[i] = japanese ? kJapaneseDigit[i] : 0;
    }
    cMB1Diff = japanese ? kJapaneseCaseDiff : 0;
    // Stored after the tables so that a thread seeing a set language through InitMBCS also sees
    // them filled.
    gSystemLanguage = japanese ? kLanguageJapanese : kLanguageSingleByte;
}

// The fast path reads the atomic without locking. Two threads that both see it unset each run
// SetUpMBCS in turn under the mutex, each from the locale's code set at that moment.
int InitMBCS() {
    const int language = gSystemLanguage;
    if (language != kLanguageUnset) {
        return language;
    }
    SetUpMBCS(IsJapaneseCodeSet(::nl_langinfo(CODESET)));
    return gSystemLanguage;
}

bool _ismbblead(unsigned int c) {
    return c < 256 && (gCharAttributeTable[c] & kLeadByte);
}

bool _ismbbtrail(unsigned int c) {
    return c < 256 && (gCharAttributeTable[c] & kTrailByte);
}

bool _ismbcupper(unsigned int c) {
    return c < 256 ? std::isupper(static_cast<int>(c)) != 0 : inRange(c, cMBUpper1);
}

bool _ismbclower(unsigned int c) {
    return c < 256 ? std::islower(static_cast<int>(c)) != 0 : inRange(c, cMBLower1);
}

bool _ismbcdigit(unsigned int c) {
    return c < 256 ? (c >= '0' && c <= '9') : inRange(c, cMBDigit);
}

unsigned int _mbctoupper(unsigned int c) {
    if (c < 256) {
        return static_cast<unsigned int>(std::toupper(static_cast<int>(c)));
    }
    // Only codes in the full-width lower-case range whose high byte is a lead byte move down by
    // cMB1Diff: 0x8281 becomes 0x8260.
    if (inRange(c, cMBLower1) && _ismbblead(c >> 8)) {
        return c - static_cast<unsigned>(cMB1Diff);
    }
    return c;
}

unsigned int _mbctolower(unsigned int c) {
    if (c < 256) {
        return static_cast<unsigned int>(std::tolower(static_cast<int>(c)));
    }
    // 0x8260 becomes 0x8281; single-byte mode leaves every double-byte code unchanged.
    if (inRange(c, cMBUpper1)) {
        return c + static_cast<unsigned>(cMB1Diff);
    }
    return c;
}

// For the bytes 'A', L, T, 'B', with L a lead byte, n = 2 returns s + 3, just past T.
const unsigned char* _mbsninc(const unsigned char* s, size_t n) {
    if (!s) {
        return nullptr;
    }
    for (; n > 0 && *s != 0; --n) {
        if (_ismbblead(*s)) {
            if (s[1] == 0) {
                break;
            }
            s += 2;
        } else {
            ++s;
        }
    }
    return s;
}

// The loop leaves i at the count of bytes copied, and memset clears the rest of the n. A lead byte
// in the last of the n places is not copied: 'A', L, T with n = 2 gives 'A' and one NUL. A null
// src fills all n with NULs.
unsigned char* _mbsnbcpy(unsigned char* dst, const unsigned char* src, size_t n) {
    if (!dst) {
        return dst;
    }
    size_t i = 0;
    if (src) {
        while (i < n && src[i] != 0) {
            if (_ismbblead(src[i])) {
                if (i + 1 >= n || src[i + 1] == 0) {
                    break;
                }
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
                i += 2;
            } else {
                dst[i] = src[i];
                ++i;
            }
        }
    }
    std::memset(dst + i, 0, n - i);
    return dst;
}

// Null strings compare as empty. Both sides are lowered one character at a time, so single-byte
// and full-width letters compare without case; the result is the difference of the first lowered
// codes that differ.
int _mbsicmp(const unsigned char* a, const unsigned char* b) {
    static const unsigned char empty[1] = {0};
    a = a ? a : empty;
    b = b ? b : empty;
    for (;;) {
        const unsigned int ca = _mbctolower(nextChar(a));
        const unsigned int cb = _mbctolower(nextChar(b));
        if (ca != cb) {
            return static_cast<int>(ca) - static_cast<int>(cb);
        }
        if (ca == 0) {
            return 0;
        }
    }
}

} // namespace mbcs
