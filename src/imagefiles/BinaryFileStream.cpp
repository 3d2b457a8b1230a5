/*
 * Implements the buffered binary file over a POSIX descriptor, reading and writing with pread and
 * pwrite at m_pos, so a seek only moves a number. read serves bytes from the buffer while m_pos
 * lies inside [m_bufferStart, m_bufferStart + m_bufferLength); otherwise it refills the buffer or
 * bypasses it. open and write set m_bufferLength to 0, so bytes are never served from an earlier
 * state of the file.
 */
#include "imagefiles/BinaryFileStream.h"

#include "platform/ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace qv {

BinaryFileStream::~BinaryFileStream() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool BinaryFileStream::open(const std::string& path, Mode mode) {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_failed = false;
    m_pos = 0;
    m_bufferLength = 0;
    int flags = O_RDONLY;
    switch (mode) {
    case Mode::Read:
        break;
    case Mode::Write:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case Mode::ReadWrite:
        flags = O_RDWR;
        break;
    }
    m_fd = openRegularFile(path, flags);
    m_failed = m_fd < 0;
    return !m_failed;
}

bool BinaryFileStream::close() {
    if (m_fd < 0) {
        m_failed = true;
        return false;
    }
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    const int rc = ::close(m_fd);
    m_fd = -1;
    m_bufferLength = 0;
    // EINTR counts as success because the descriptor is released either way.
    if (rc != 0 && errno != EINTR) {
        m_failed = true;
        return false;
    }
    return true;
}

uint64_t BinaryFileStream::size() {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size < 0) {
        m_failed = true;
        return 0;
    }
    return static_cast<uint64_t>(st.st_size);
}

bool BinaryFileStream::readDirect(uint8_t* dst, uint64_t n, uint64_t at) {
    // The SIZE_MAX check keeps the cast from cutting n where size_t is narrower than 64 bits; any
    // count other than n is failure.
    return n <= SIZE_MAX && qv::readFullyAt(m_fd, at, dst, static_cast<size_t>(n)) == n;
}

bool BinaryFileStream::read(void* dst, uint64_t n) {
    if (!good()) {
        m_failed = true;
        return false;
    }
    auto* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
        // With the buffer holding bytes 0 to 262143 and m_pos = 262000, a read of 1000 takes 144
        // here, then refills from 262144 for the other 856.
        if (m_pos >= m_bufferStart && m_pos < m_bufferStart + m_bufferLength) {
            const uint64_t within = m_pos - m_bufferStart;
            const uint64_t take = std::min(n, m_bufferLength - within);
            std::memcpy(out, m_buffer.get() + within, static_cast<size_t>(take));
            out += take;
            m_pos += take;
            n -= take;
            continue;
        }
        // A remainder of a whole buffer or more goes straight into dst, saving the copy; the
        // buffer keeps its old range, which still matches the file.
        if (n >= kBufferBytes) {
            if (!readDirect(out, n, m_pos)) {
                m_failed = true;
                return false;
            }
            m_pos += n;
            return true;
        }
        if (!m_buffer) {
            m_buffer.reset(new (std::nothrow) uint8_t[kBufferBytes]);
            if (!m_buffer) {
                m_failed = true;
                return false;
            }
        }
        // Fill the buffer from the position on; near the end of the file it holds less.
        m_bufferStart = m_pos;
        m_bufferLength = 0;
        ssize_t got;
        do {
            got = ::pread(m_fd, m_buffer.get(), kBufferBytes, static_cast<off_t>(m_pos));
        } while (got < 0 && errno == EINTR);
        // 0 means the file ended before all n bytes, which fails the whole read.
        if (got <= 0) {
            m_failed = true;
            return false;
        }
        m_bufferLength = static_cast<uint64_t>(got);
    }
    return true;
}

bool BinaryFileStream::write(const void* src, uint64_t n) {
    if (!good()) {
        m_failed = true;
        return false;
    }
    // Drops the buffered range, which might hold bytes this write replaces.
    m_bufferLength = 0;
    const auto* in = static_cast<const uint8_t*>(src);
    while (n > 0) {
        // Each call asks for at most 1 GiB, and partial writes advance and loop; a return of 0
        // fails rather than looping forever.
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, uint64_t(1) << 30));
        const ssize_t put = ::pwrite(m_fd, in, chunk, static_cast<off_t>(m_pos));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            m_failed = true;
            return false;
        }
        in += put;
        m_pos += static_cast<uint64_t>(put);
        n -= static_cast<uint64_t>(put);
    }
    return true;
}

} // namespace qv
