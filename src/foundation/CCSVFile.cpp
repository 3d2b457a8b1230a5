/*
 * Reads a separated-value text file line by line through a stdio stream, opened only on a regular
 * file within a size cap. Each parsed line is copied into m_lineStore and split in place there, so
 * the pointers appended to the caller's vector point into that copy, not into the read buffer.
 * GetColNum counts lines and GetRowNum counts the fields of the first line; both rewind and then
 * restore the read position. m_fieldsHandedOut caps the total number of fields across all calls.
 */
#include "foundation/CCSVFile.h"

#include "platform/ReadFile.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

CCSVFile::CCSVFile(const std::string& path) : m_path(path) {
    Open(path);
}

CCSVFile::~CCSVFile() {
    if (m_stream) {
        std::fclose(m_stream);
    }
}

bool CCSVFile::Open(const std::string& path) {
    // Opening again while a stream is open fails; the existing stream is not replaced.
    if (m_stream) {
        return false;
    }
    // Only a regular file is a table: a device such as /dev/zero would feed lines for ever.
    const int fd = qv::openRegularFile(path);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    // Until fdopen succeeds no stream owns the descriptor, so each failure path closes it by hand.
    if (::fstat(fd, &st) != 0 || st.st_size > kMaxFileBytes) {
        ::close(fd);
        return false;
    }
    // Once fdopen succeeds the stream owns fd, and the destructor's fclose closes both.
    m_stream = ::fdopen(fd, "rb");
    if (!m_stream) {
        ::close(fd);
        return false;
    }
    return true;
}

bool CCSVFile::readLine(char* buf) {
    // fgets stops after kLineBufferSize - 1 characters, so a longer line arrives in pieces, each
    // treated as a line; the newline stays in the last field.
    return m_stream && std::fgets(buf, kLineBufferSize, m_stream) != nullptr;
}

int CCSVFile::GetColNum() {
    if (!m_stream) {
        return 0;
    }
    // Saves the read position so counting does not disturb GetData's progress; if ftello fails,
    // reading resumes from the start.
    const off_t pos = ::ftello(m_stream);
    std::rewind(m_stream);
    int count = 0;
    char buf[kLineBufferSize];
    while (readLine(buf)) {
        ++count;
    }
    // Clears the end-of-file and error flags left by the counting loop before seeking back.
    std::clearerr(m_stream);
    ::fseeko(m_stream, pos < 0 ? 0 : pos, SEEK_SET);
    return count;
}

int CCSVFile::GetRowNum() {
    if (!m_stream) {
        return 0;
    }
    const off_t pos = ::ftello(m_stream);
    std::rewind(m_stream);
    int count = 0;
    char buf[kLineBufferSize];
    if (readLine(buf)) {
        count = 1;
        // Fields are the separators plus one: "a,b,c" gives 3, an empty first line gives 1 and an
        // empty file 0.
        for (const char* p = buf; *p; ++p) {
            count += *p == m_separator;
        }
    }
    std::clearerr(m_stream);
    ::fseeko(m_stream, pos < 0 ? 0 : pos, SEEK_SET);
    return count;
}

bool CCSVFile::GetData(std::vector<char*>& fields) {
    char buf[kLineBufferSize];
    if (!readLine(buf)) {
        return false;
    }
    return ParseString(buf, fields);
}

void CCSVFile::GetAllDatas(std::vector<char*>& fields) {
    if (!m_stream) {
        return;
    }
    // Appends every line's fields to the same vector, stopping at end of file or at the first line
    // that would pass the field cap.
    std::rewind(m_stream);
    while (GetData(fields)) {
    }
}

bool CCSVFile::ParseString(const char* line, std::vector<char*>& fields) {
    if (!line) {
        return true;
    }
    const size_t length = std::strlen(line);
    size_t count = 1;
    for (size_t i = 0; i < length; ++i) {
        count += line[i] == m_separator;
    }
    // Written as a subtraction so the sum cannot overflow; a line that would pass the cap is
    // refused whole and nothing is appended.
    if (count > kMaxFields - m_fieldsHandedOut) {
        return false;
    }
    const size_t oldSize = fields.size();
    try {
        // Room for the whole line first, so that nothing below can fail half way; growth
        // stays geometric, as push_back's would.
        if (fields.capacity() - oldSize < count) {
            fields.reserve(std::max(oldSize + count, 2 * fields.capacity()));
        }
        m_lineStore.emplace_back(line, length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The copy is split, not the caller's line: each separator becomes a terminator, so "a,,b"
    // yields "a", "" and "b".
    char* text = m_lineStore.back().data();
    fields.push_back(text);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == m_separator) {
            text[i] = '\0';
            fields.push_back(text + i + 1);
        }
    }
    // Counted only after success, so refused lines do not use up the cap.
    m_fieldsHandedOut += count;
    return true;
}
