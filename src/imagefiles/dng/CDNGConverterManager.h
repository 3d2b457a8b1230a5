#pragma once

#include <string>
#include <vector>

// One camera-raw extension the converter takes, with its flag.
struct tagRAWInfo {
    const char* extension;
    bool flag;
};

extern const tagRAWInfo g_RAWInfo[];
extern const int g_RAWInfoCount;

// The camera-raw extensions known to the system, the file-dialog filter for them and the option
// string of the outside converter's command line. Nothing starts the converter; whatever ever
// does must pass an argument vector to it, never this string to a shell.
class CDNGConverterManager {
public:
    CDNGConverterManager() = default;
    virtual ~CDNGConverterManager() = default;

    static bool GetRawInfo(const char* extension, bool* flag);
    static bool CheckEnv() { return false; }
    static void GetRAWFilterString(std::string& filter);
    static int GetRAWExt(std::vector<std::string>& extensions);

    bool BuildOptionString(std::string& options) const;

    bool m_fCompressed = true;
    bool m_fLinear = true;
    bool m_fEmbedRaw = false;
    int m_nPreview = 2;
    std::string m_strOutputDir;
    std::string m_strOutputName;
    std::string m_strSpare;
    std::string m_strInputFile;
    int m_nSpare = 1;
};
