/*
 * A thin wrapper over CFile: opening uses fixed flags, and closing always reports success.
 */
#include "foundation/CLogFile.h"

bool CLogFile::Open(const std::string& path) {
    return m_File.Open(path, kOpenFlags);
}

bool CLogFile::Close() {
    m_File.Close();
    return true;
}

bool CLogFile::AddString(const char* /*text*/) {
    m_File.SeekToEnd();
    return true;
}
