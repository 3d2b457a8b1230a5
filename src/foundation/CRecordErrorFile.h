#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// A program-wide list of the names of files that failed, recorded while a recorder object
// exists: creating one switches recording on and empties the list, destroying one switches
// it off.
class CRecordErrorFile {
public:
    CRecordErrorFile();
    virtual ~CRecordErrorFile();

    static void AddErrorFile(const char* name);
    static void ClearErrorFile();
    static void ShowErrorFile() {}
    static bool CheckDNGConverter() { return false; }
    static std::vector<std::string> GetErrorFiles();

    static std::atomic<bool> m_fErrorRecord;
    static std::vector<std::string> m_vErrorFile;

private:
    static std::mutex s_mutex;
};
