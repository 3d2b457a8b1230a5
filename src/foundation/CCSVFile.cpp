#include "foundation/CCSVFile.h"

#include "platform/ReadFile.h"

#include <cstring>
#include <fcntl.h>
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
    if (m_stream) {
        return false;
    }
    // Only a regular file is a table: a device such as /dev/zero would feed lines for ever.
    const int fd = qv::openRegularFile(path);
    if (fd < 0) {
        return false;
    }
    m_stream = ::fdopen(fd, "rb");
    if (!m_stream) {
        ::close(fd);
        return false;
    }
    return true;
}

bool CCSVFile::readLine(char* buf) {
    return m_stream && std::fgets(buf, kLineBufferSize, m_stream) != nullptr;
}

int CCSVFile::GetColNum() {
    if (!m_stream) {
        return 0;
    }
    const off_t pos = ::ftello(m_stream);
    std::rewind(m_stream);
    int count = 0;
    char buf[kLineBufferSize];
    while (readLine(buf)) {
        ++count;
    }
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
    ParseString(buf, fields);
    return true;
}

void CCSVFile::GetAllDatas(std::vector<char*>& fields) {
    if (!m_stream) {
        return;
    }
    std::rewind(m_stream);
    while (GetData(fields)) {
    }
}

void CCSVFile::ParseString(const char* line, std::vector<char*>& fields) {
    if (!line) {
        return;
    }
    const char* start = line;
    for (;;) {
        const char* sep = std::strchr(start, m_separator);
        const size_t len = sep ? static_cast<size_t>(sep - start) : std::strlen(start);
        m_fieldStore.emplace_back(start, len);
        fields.push_back(m_fieldStore.back().data());
        if (!sep) {
            return;
        }
        start = sep + 1;
    }
}
