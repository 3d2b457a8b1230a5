#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

// Reads comma-separated text line by line. Fields are cut at every comma and nothing else:
// no quoting, no trimming, and the line end stays on the last field. In this system's
// vocabulary a column is a line of the table and a row is a field of a line.
//
// Tables are small: a file larger than kMaxFileBytes does not open, and one reader hands
// out at most kMaxFields fields, so that a file of commas cannot take memory many times its
// size. No allocation failure leaves an operation: it ends the reading as the end of the
// file would.
class CCSVFile {
public:
    CCSVFile() = default;
    explicit CCSVFile(const std::string& path);
    virtual ~CCSVFile();
    CCSVFile(const CCSVFile&) = delete;
    CCSVFile& operator=(const CCSVFile&) = delete;

    static constexpr long long kMaxFileBytes = 16LL << 20;
    static constexpr size_t kMaxFields = size_t{1} << 20;

    // Opens the file for reading; fails on an object that is already open.
    bool Open(const std::string& path);

    // The number of lines from the start of the file (a line longer than the read buffer
    // counts once per piece); the position is kept.
    int GetColNum();
    // The number of fields of the first line, 0 for an empty file; the position is kept.
    int GetRowNum();

    // Appends the fields of the next line; false at the end of the file, and once the
    // reader has handed out kMaxFields fields.
    bool GetData(std::vector<char*>& fields);
    // From the start of the file, appends the fields of every line.
    void GetAllDatas(std::vector<char*>& fields);
    // Splits line at every separator and appends the pieces; false, appending nothing, when
    // they would take the reader past kMaxFields or memory runs out.
    bool ParseString(const char* line, std::vector<char*>& fields);

    // The path given to the path constructor.
    const std::string& GetPath() const { return m_path; }
    // Kept for readers of comment lines; the splitting above does not skip any.
    const std::string& GetCommentChars() const { return m_commentChars; }

private:
    // One read takes at most this many characters of a line.
    static constexpr int kLineBufferSize = 4096;

    bool readLine(char* buf);

    std::string m_path;
    char m_separator = ',';
    std::string m_commentChars = "#;";
    FILE* m_stream = nullptr;
    // Field texts handed out stay valid until the reader is destroyed: each line is kept
    // once, its separators turned into string ends.
    std::deque<std::string> m_lineStore;
    size_t m_fieldsHandedOut = 0;
};
