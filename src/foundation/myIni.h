#pragma once

#include <string>
#include <string_view>
#include <vector>

// Plain-text INI files of section header lines ("[name]") and key lines ("key = value"),
// with operations named after the private-profile functions. Every read scans the file;
// every write rebuilds its text with the one key set and replaces it by a safe save.
//
// Reading rules: a line's text ends at its first tab or line feed; a section starts at the
// line whose text is exactly "[section]"; inside it, a line holding "[" and at least one more
// character ends it; a key line holds "=", its key is the text before the first "=" less one
// trailing space, its value the text after it less one leading space; only the first match
// counts; lines starting with "#" are comments.
//
// Writing rules: comment lines stay where they are, blank lines are dropped, every header
// but the first follows one blank line, key lines are written "key = value".
//
// The last value found is kept in the object, so one object serves one thread at a time.
class myIni {
public:
    myIni() = default;
    virtual ~myIni() = default;

    // The value, or def when the key is missing or empty, copied into buffer (at most
    // size - 1 bytes and a terminating NUL); gives the length copied.
    long GetPrivateProfileString(const char* section, const char* key, const char* def,
                                 char* buffer, long size, const char* path);
    std::string GetPrivateProfileString(const char* section, const char* key, const char* def,
                                        const char* path);
    // The value's leading integer (saturated), or def when the key is missing or empty.
    int GetPrivateProfileInt(const char* section, const char* key, int def, const char* path);
    double GetPrivateProfileDouble(const char* section, const char* key, double def,
                                   const char* path);
    // out = the numbers before each comma of the value; true when their count equals def's
    // size, otherwise out = def and false.
    bool GetPrivateProfileDoubleVector(const char* section, const char* key,
                                       const std::vector<double>& def, std::vector<double>& out,
                                       const char* path);

    // Each gives true once the file holds the value. Nothing is written when the file exists
    // but cannot be read, or when the section, key or value could not be read back as
    // written (a tab or line feed in the section or key, "=" or "[" in the key, a key
    // starting with "#", or "[" followed by more text in the value). A value is cut at its
    // first tab or line feed, as a reader would cut it.
    bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                                   const char* path);
    bool WritePrivateProfileInt(const char* section, const char* key, int value, const char* path);
    bool WritePrivateProfileDouble(const char* section, const char* key, double value,
                                   const char* path);
    bool WritePrivateProfileDoubleVector(const char* section, const char* key,
                                         const std::vector<double>& values, const char* path);
    // keyAndValue is split at its first "=" (no blanks removed).
    bool WritePrivateProfileSection(const char* section, const char* keyAndValue, const char* path);

    // The scan of every read: leaves the value found (or the empty string) in the object.
    void SearchIniR(const char* section, const char* key, const char* path);
    // The rewrite of every write.
    bool SearchIniW(const char* section, const char* key, const char* value, const char* path);

    const std::string& GetValue() const { return m_strValue; }

    // The text forms of the two algorithms. FindValue: true when the key is found.
    static bool FindValue(std::string_view text, std::string_view section, std::string_view key,
                          std::string& value);
    // The new text of a file holding text (null for a file that does not exist) once key is
    // set; false when the write is refused (see above).
    static bool Rewrite(const std::string* text, std::string_view section, std::string_view key,
                        std::string_view value, std::string& out);

private:
    std::string m_strValue;
};
