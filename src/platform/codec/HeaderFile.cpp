#include "platform/codec/HeaderFile.h"

#include "platform/ReadFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

namespace qv {

HeaderFile::~HeaderFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool HeaderFile::open(const std::string& path) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_path = path;
    m_buffer.reset();
    m_capacity = 0;
    m_start = 0;
    m_length = 0;
    m_fd = openRegularFile(path, m_status);
    m_size = m_fd >= 0 && m_status.st_size > 0 ? static_cast<uint64_t>(m_status.st_size) : 0;
    return m_fd >= 0;
}

bool HeaderFile::allocate() {
    if (!m_buffer) {
        // Pages are touched only as the reads fill them: a short header costs one.
        const size_t capacity = static_cast<size_t>(std::min<uint64_t>(kHeadBytes, m_size));
        m_buffer.reset(new (std::nothrow) uint8_t[capacity]);
        m_capacity = m_buffer ? capacity : 0;
    }
    return m_buffer != nullptr;
}

size_t HeaderFile::readAt(uint64_t pos, size_t n, uint8_t* dst) const {
    if (m_fd < 0 || pos >= m_size) {
        return 0;
    }
    n = static_cast<size_t>(std::min<uint64_t>(n, m_size - pos));
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, dst + done, n - done, static_cast<off_t>(pos + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t HeaderFile::view(uint64_t pos, const uint8_t*& data) {
    if (!holds(pos)) {
        if (pos >= m_size || !allocate()) {
            return 0;
        }
        if (headReaches(pos)) {
            // The start of the file grows, each read as long as what is held, so that a header
            // is read in a few reads and then stays for the next reader.
            size_t want = std::max(m_length * 2, kFirstReadBytes);
            while (want <= pos) {
                want *= 2;
            }
            want = std::min(want, m_capacity);
            m_length += readAt(m_length, want - m_length, m_buffer.get() + m_length);
        } else {
            // Far into the file (fill bytes, a long run of segments): a block from pos on.
            m_start = pos;
            m_length = readAt(pos, std::min(kBlockBytes, m_capacity), m_buffer.get());
        }
        if (!holds(pos)) {
            return 0;
        }
    }
    const size_t offset = static_cast<size_t>(pos - m_start);
    data = m_buffer.get() + offset;
    return m_length - offset;
}

size_t HeaderFile::read(uint64_t pos, size_t n, uint8_t* dst) {
    size_t done = 0;
    while (done < n && (holds(pos + done) || headReaches(pos + done))) {
        const uint8_t* data = nullptr;
        const size_t got = view(pos + done, data);
        if (got == 0) {
            return done;
        }
        const size_t k = std::min(got, n - done);
        std::memcpy(dst + done, data, k);
        done += k;
    }
    // What lies beyond the buffer is read once by whoever asks, straight where it goes.
    return done + readAt(pos + done, n - done, dst + done);
}

} // namespace qv
