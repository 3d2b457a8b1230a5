#include "platform/codec/HeaderFile.h"

#include "platform/ReadFile.h"
#include "platform/codec/CodecSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>


namespace qv {

// libtiff's view of the file: a position of its own over the shared buffer. The handle goes
// before the messages its closing may still write to.
struct HeaderFile::TiffReader {
    HeaderFile* file = nullptr;
    uint64_t pos = 0;
    TiffMessages messages;
    TiffHandle handle;

    static tmsize_t read(thandle_t h, void* dst, tmsize_t n) {
        auto* r = static_cast<TiffReader*>(h);
        if (n < 0) {
            return -1;
        }
        const size_t got =
            r->file->read(r->pos, static_cast<size_t>(n), static_cast<uint8_t*>(dst));
        r->pos += got;
        return static_cast<tmsize_t>(got);
    }
    static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }
    static toff_t seek(thandle_t h, toff_t off, int whence) {
        auto* r = static_cast<TiffReader*>(h);
        return seekTiffStream(r->pos, r->file->size(), off, whence);
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return static_cast<TiffReader*>(h)->file->size(); }
    // Never mapped: every byte comes through the buffer, and a file cut short under our feet is
    // a short read, not a signal.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
};

HeaderFile::HeaderFile() = default;

HeaderFile::~HeaderFile() {
    m_tiff.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool HeaderFile::open(const std::string& path) {
    m_tiff.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_path = path;
    m_buffer.reset();
    m_capacity = 0;
    m_start = 0;
    m_length = 0;
    m_blockStart = 0;
    m_blockLength = 0;
    m_reads = 0;
    m_fd = openRegularFile(path, m_status);
    m_size = m_fd >= 0 && m_status.st_size > 0 ? static_cast<uint64_t>(m_status.st_size) : 0;
    return m_fd >= 0;
}

bool HeaderFile::reserve(size_t n) {
    n = static_cast<size_t>(std::min<uint64_t>(n, std::min<uint64_t>(kHeadBytes, m_size)));
    if (m_buffer && n <= m_capacity) {
        return true;
    }
    // Grown as the readers go, so that a short header holds little memory.
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[n]);
    if (!grown) {
        return false;
    }
    if (m_length > 0) {
        std::memcpy(grown.get(), m_buffer.get(), m_length);
    }
    m_buffer = std::move(grown);
    m_capacity = n;
    return true;
}

size_t HeaderFile::readAt(uint64_t pos, size_t n, uint8_t* dst) const {
    if (m_fd < 0 || pos >= m_size || n == 0) {
        return 0;
    }
    ++m_reads;
    return readFullyAt(m_fd, pos, dst, static_cast<size_t>(std::min<uint64_t>(n, m_size - pos)));
}

size_t HeaderFile::view(uint64_t pos, const uint8_t*& data) {
    if (!holds(pos)) {
        if (pos >= m_size) {
            return 0;
        }
        if (headReaches(pos)) {
            // The start of the file grows, each read as long as what is held, so that a header
            // is read in a few reads and then stays for the next reader.
            size_t want = std::max(m_length * 2, kFirstReadBytes);
            while (want <= pos) {
                want *= 2;
            }
            if (!reserve(want)) {
                return 0;
            }
            want = std::min(want, m_capacity);
            m_length += readAt(m_length, want - m_length, m_buffer.get() + m_length);
        } else {
            // Far into the file (fill bytes, a long run of segments): a block from pos on.
            if (!reserve(kBlockBytes)) {
                return 0;
            }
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
    if (done < n && n < kBlockBytes) {
        return done + readThroughBlock(pos + done, n - done, dst + done);
    }
    // What lies beyond the buffer is read once by whoever asks, straight where it goes.
    return done + readAt(pos + done, n - done, dst + done);
}

size_t HeaderFile::readThroughBlock(uint64_t pos, size_t n, uint8_t* dst) {
    size_t done = 0;
    while (done < n) {
        const uint64_t at = pos + done;
        if (at < m_blockStart || at - m_blockStart >= m_blockLength) {
            if (at >= m_size) {
                break;
            }
            if (!m_block) {
                m_block.reset(new (std::nothrow) uint8_t[kBlockBytes]);
                if (!m_block) {
                    return done + readAt(at, n - done, dst + done);
                }
            }
            m_blockStart = at;
            m_blockLength = readAt(at, kBlockBytes, m_block.get());
            if (m_blockLength == 0) {
                break;
            }
        }
        const size_t offset = static_cast<size_t>(at - m_blockStart);
        const size_t k = std::min(m_blockLength - offset, n - done);
        std::memcpy(dst + done, m_block.get() + offset, k);
        done += k;
    }
    return done;
}

TIFF* HeaderFile::tiff() {
    if (m_tiff) {
        return m_tiff->handle.get();
    }
    m_tiff.reset(new (std::nothrow) TiffReader);
    if (!m_tiff || m_fd < 0) {
        return nullptr;
    }
    m_tiff->file = this;
    TIFFOpenOptions* opts = makeTiffOptions(m_tiff->messages, kMaxTiffTagBytes);
    if (!opts) {
        return nullptr;
    }
    // The options are copied into the handle, so they can go at once.
    m_tiff->handle.reset(TIFFClientOpenExt(m_path.c_str(), "rm", m_tiff.get(), &TiffReader::read,
                                           &TiffReader::write, &TiffReader::seek,
                                           &TiffReader::close, &TiffReader::size,
                                           &TiffReader::map, &TiffReader::unmap, opts));
    TIFFOpenOptionsFree(opts);
    return m_tiff->handle.get();
}

const char* HeaderFile::tiffError() const {
    return m_tiff && m_tiff->messages.hasError ? m_tiff->messages.error : "";
}

} // namespace qv
