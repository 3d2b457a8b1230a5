/*
 * Wraps a POSIX descriptor in a stdio stream. Open maps the mode flags to open flags and an fdopen
 * mode, opens the file through qv::openRegularFile, takes an exclusive flock, truncates if the
 * mode asks for it, and then hands the descriptor to the stream. Every other member works only on
 * that stream and returns 0 or false when nothing is open. The lock belongs to the descriptor, so
 * the fclose in Close releases it.
 */
#include "foundation/CFile.h"

#include "platform/ReadFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

struct OpenMode {
    int flags;
    const char* stdioMode;
    bool truncate;
};

// O_TRUNC is never passed, even for "w" and "w+": emptying is done later by ftruncate, once the
// lock is held. Write without create appends, and because it carries O_CREAT it still makes a
// missing file.
OpenMode modeFor(unsigned flags) {
    const bool create = (flags & CFile::modeCreate) != 0;
    if (flags & CFile::modeReadWrite) {
        return create ? OpenMode{O_RDWR | O_CREAT, "w+b", true} : OpenMode{O_RDWR, "r+b", false};
    }
    if (flags & CFile::modeWrite) {
        return create ? OpenMode{O_WRONLY | O_CREAT, "wb", true}
                      : OpenMode{O_WRONLY | O_CREAT | O_APPEND, "ab", false};
    }
    return OpenMode{O_RDONLY, "rb", false};
}

} // namespace

CFile::~CFile() {
    Close();
}

// The moved-from object is left closed with an empty path, so its destructor and Close do nothing.
CFile::CFile(CFile&& other) noexcept
    : m_stream(std::exchange(other.m_stream, nullptr)), m_path(std::move(other.m_path)) {
    other.m_path.clear();
}

CFile& CFile::operator=(CFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_stream = std::exchange(other.m_stream, nullptr);
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

bool CFile::Open(const std::string& path, unsigned flags) {
    if (m_stream) {
        return false;
    }
    m_path.clear();
    const OpenMode mode = modeFor(flags);
    // Never through a link: the files named here are the program's own.
    const int fd = qv::openRegularFile(path, mode.flags, qv::FollowLinks::No);
    if (fd < 0) {
        return false;
    }
    int locked;
    // flock is retried when a signal interrupts the wait; any other failure ends Open.
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // Emptying waits for the lock: another holder may still be reading the file.
    if (locked != 0 || (mode.truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return false;
    }
    // On success the stream owns fd and Close releases both. On failure fd is closed here, because
    // no stream took it over.
    FILE* stream = ::fdopen(fd, mode.stdioMode);
    if (!stream) {
        ::close(fd);
        return false;
    }
    m_stream = stream;
    m_path = path;
    return true;
}

bool CFile::Close() {
    if (!m_stream) {
        return false;
    }
    const bool ok = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    return ok;
}

size_t CFile::Read(void* buf, size_t n) {
    if (!m_stream || !buf || n == 0) {
        return 0;
    }
    return std::fread(buf, 1, n, m_stream);
}

size_t CFile::Write(const void* buf, size_t n) {
    if (!m_stream || !buf || n == 0) {
        return 0;
    }
    return std::fwrite(buf, 1, n, m_stream);
}

uint64_t CFile::SeekToBegin() {
    if (!m_stream || ::fseeko(m_stream, 0, SEEK_SET) != 0) {
        return 0;
    }
    const off_t pos = ::ftello(m_stream);
    return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

uint64_t CFile::SeekToEnd() {
    if (!m_stream || ::fseeko(m_stream, 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t pos = ::ftello(m_stream);
    return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

// Seeks to the end to read the length, then back to pos. If the first ftello fails, nothing has
// moved and 0 is returned.
uint64_t CFile::GetLength() {
    if (!m_stream) {
        return 0;
    }
    const off_t pos = ::ftello(m_stream);
    if (pos < 0 || ::fseeko(m_stream, 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t end = ::ftello(m_stream);
    ::fseeko(m_stream, pos, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

uint64_t CFile::SetLength(uint64_t n) {
    if (!m_stream) {
        return 0;
    }
    // Buffered writes must reach the file before its length changes, or they would land
    // after the cut.
    std::fflush(m_stream);
    ::fseeko(m_stream, 0, SEEK_SET);
    // A length beyond off_t's range is not applied, so the GetLength call below reports the
    // unchanged size.
    if (n <= static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        ::ftruncate(::fileno(m_stream), static_cast<off_t>(n));
    }
    return GetLength();
}
