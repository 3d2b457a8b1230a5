#pragma once

#include <atomic>
#include <cstddef>
#include <string>

// A heap string of bytes with comparison and concatenation, and substring operations that
// leave their result in a second buffer owned by the string: a result pointer stays valid
// until the next such operation on the same string or its destruction.
class myString {
public:
    myString() = default;
    myString(const char* s) : m_value(s ? s : "") {}
    myString(const myString& other) : m_value(other.m_value) {}
    myString(char c) : m_value(1, c) {}
    virtual ~myString() = default;

    myString& operator=(const char* s);
    myString& operator=(const myString& other);
    myString& operator=(char c);

    operator const char*() const { return m_value.c_str(); }
    operator char*() { return m_value.data(); }

    // Byte-wise comparisons (strcmp); a null C string compares as empty.
    bool operator<(const char* s) const { return compare(s) < 0; }
    bool operator<=(const char* s) const { return compare(s) <= 0; }
    bool operator>(const char* s) const { return compare(s) > 0; }
    bool operator>=(const char* s) const { return compare(s) >= 0; }
    bool operator==(const char* s) const { return compare(s) == 0; }
    bool operator!=(const char* s) const { return compare(s) != 0; }
    bool operator<(const myString& s) const { return compare(s.m_value.c_str()) < 0; }
    bool operator<=(const myString& s) const { return compare(s.m_value.c_str()) <= 0; }
    bool operator>(const myString& s) const { return compare(s.m_value.c_str()) > 0; }
    bool operator>=(const myString& s) const { return compare(s.m_value.c_str()) >= 0; }
    bool operator==(const myString& s) const { return compare(s.m_value.c_str()) == 0; }
    bool operator!=(const myString& s) const { return compare(s.m_value.c_str()) != 0; }

    myString& operator+=(const char* s);
    myString& operator+=(const myString& s);
    myString& operator+=(char c);
    myString operator+(const char* s) const;
    myString operator+(const myString& s) const;

    void ToUpper();
    void ToLower();

    // The byte at i; 0 outside the value.
    char operator[](int i) const;
    bool IsEmpty() const { return m_value.empty(); }
    int GetLength() const { return static_cast<int>(m_value.size()); }

    // The first position of byte c in s (as the C library's strchr), null when absent.
    const char* strchr(const char* s, int c) const;
    // The index of the first byte of s that is in set, or the length of s.
    size_t strcspn(const char* s, const char* set) const;

    // Substrings into the result buffer.
    const char* Left(int n);
    const char* Right(int n);
    // Null (and an empty result) when index + count runs past the end.
    const char* Mid(int index, int count);
    // Null (and an empty result) when index lies past the end.
    const char* Insert(int index, const char* text);
    const char* Reverse();
    // The part before the first byte c; empty when c is 0 or absent.
    const char* DivisionLeft(int c);
    // The part after the first byte c, cut at its first tab or line feed when cut is set;
    // empty when c is 0 or absent.
    const char* DivisionRight(int c, bool cut);
    const char* AddBoth(const char* prefix, const char* suffix);
    // The value up to its first tab or line feed.
    const char* TrimRight();

    const std::string& str() const { return m_value; }

private:
    int compare(const char* s) const;
    const char* setResult(std::string result);

    std::string m_value;
    std::string m_result;
};

bool operator<(const char* a, const myString& b);
bool operator<=(const char* a, const myString& b);
bool operator>(const char* a, const myString& b);
bool operator>=(const char* a, const myString& b);
bool operator==(const char* a, const myString& b);
bool operator!=(const char* a, const myString& b);
myString operator+(const char* a, const myString& b);

// A double-byte character-set runtime: the attribute table of the system's script (Shift-JIS
// when the locale's code set is Japanese, single-byte otherwise) and the byte and character
// tests built on it. A double-byte character is lead byte * 256 + trail byte.
namespace mbcs {

enum : int { kLanguageUnset = 0, kLanguageSingleByte = 1, kLanguageJapanese = 2 };
enum : unsigned char { kLeadByte = 0x80, kTrailByte = 0x40, kUpper = 0x20, kLower = 0x10 };

extern std::atomic<int> gSystemLanguage;
extern unsigned char gCharAttributeTable[256];
extern int cMBUpper1[2];
extern int cMBLower1[2];
extern int cMBDigit[2];
extern int cMB1Diff;

// Sets up the tables once from the locale's code set; gives gSystemLanguage.
int InitMBCS();
// Builds the tables for the given script whatever was set before.
void SetUpMBCS(bool japanese);
// Whether a code set name (nl_langinfo(CODESET)) is a Japanese double-byte one.
bool IsJapaneseCodeSet(const char* codeset);

bool _ismbblead(unsigned int c);
bool _ismbbtrail(unsigned int c);
bool _ismbcupper(unsigned int c);
bool _ismbclower(unsigned int c);
bool _ismbcdigit(unsigned int c);
unsigned int _mbctoupper(unsigned int c);
unsigned int _mbctolower(unsigned int c);
// s advanced by n characters, never past the terminating NUL and never into a double-byte
// character whose trail byte is missing; null for a null s.
const unsigned char* _mbsninc(const unsigned char* s, size_t n);
// Copies at most n bytes without splitting a double-byte character and fills the rest of
// the n bytes with NULs.
unsigned char* _mbsnbcpy(unsigned char* dst, const unsigned char* src, size_t n);
int _mbsicmp(const unsigned char* a, const unsigned char* b);

} // namespace mbcs
