/*
 * Defines the program-wide recorder state. Every access to the list takes the one mutex, while the
 * on/off switch is atomic, so the destructor can clear it without locking.
 */
#include "foundation/CRecordErrorFile.h"

std::atomic<bool> CRecordErrorFile::m_fErrorRecord{false};
std::vector<std::string> CRecordErrorFile::m_vErrorFile;
std::mutex CRecordErrorFile::s_mutex;

CRecordErrorFile::CRecordErrorFile() {
    std::lock_guard<std::mutex> lock(s_mutex);
    m_fErrorRecord = true;
    m_vErrorFile.clear();
}

CRecordErrorFile::~CRecordErrorFile() {
    m_fErrorRecord = false;
}

void CRecordErrorFile::AddErrorFile(const char* name) {
    std::lock_guard<std::mutex> lock(s_mutex);
    // Names that arrive while no recorder exists, and null names, are dropped.
    if (m_fErrorRecord && name) {
        m_vErrorFile.emplace_back(name);
    }
}

void CRecordErrorFile::ClearErrorFile() {
    std::lock_guard<std::mutex> lock(s_mutex);
    m_vErrorFile.clear();
}

std::vector<std::string> CRecordErrorFile::GetErrorFiles() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return m_vErrorFile;
}
