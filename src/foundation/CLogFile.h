#pragma once

#include "foundation/CFile.h"

#include <string>

// A log file opened empty under its lock. AddString only moves to the end of the file: the
// text itself is not written, which is all the debug log of this program asks of it.
class CLogFile {
public:
    CLogFile() = default;
    virtual ~CLogFile() = default;

    // Creates or empties the file (write and create flags) and takes its lock.
    bool Open(const std::string& path);
    bool Close();
    bool AddString(const char* text);

private:
    static constexpr unsigned kOpenFlags = 0x3001;

    CFile m_File;
};
