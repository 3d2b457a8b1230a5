#pragma once

#include <map>
#include <string>

// An INI reader without a reader: every read gives its default.
class CReadIni {
public:
    CReadIni(const char* first, const char* second);
    virtual ~CReadIni() = default;

    void Load() {}
    int ReadInt(const char* /*section*/, const char* /*key*/, int def) const { return def; }
    const char* ReadString(const char* /*section*/, const char* /*key*/, const char* def) const {
        return def;
    }

    const std::string& GetFirst() const { return m_strFirst; }
    const std::string& GetSecond() const { return m_strSecond; }

private:
    std::string m_strFirst;
    std::string m_strSecond;
    std::map<std::string, std::string> m_mapValues; // nothing fills it
};
