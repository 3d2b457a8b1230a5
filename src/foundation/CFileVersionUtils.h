#pragma once

#include <string>
#include <vector>

// A file-version reader whose version block is never filled: Init gives false and GetInfo
// finds nothing.
class CFileVersionUtils {
public:
    CFileVersionUtils() = default;
    virtual ~CFileVersionUtils() = default;

    bool Init(const char* path);
    bool GetInfo(const char* name, const char*& value) const;

private:
    std::string m_strText;
    std::vector<unsigned char> m_vBuffer;
};
