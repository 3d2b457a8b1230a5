/*
 * Keeps a raw heap block and a C stdio stream for the DNG reader's scratch data. Alloc keeps the
 * existing block when the byte size is unchanged. Otherwise it frees the block before a fresh
 * nothrow allocation, so a failed Alloc leaves the object empty. Modes that do not start with 'w'
 * go straight to fopen. A 'w' mode goes through open, which makes an owner-only file and refuses
 * symbolic links, and the descriptor is then wrapped in a stream.
 */
#include "imagefiles/dng/CDNGTempMemory.h"


#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <limits>
#include <new>

CDNGTempMemory::~CDNGTempMemory() { Free(); }

bool CDNGTempMemory::Alloc(uint64_t elementSize, uint64_t count) {
    // The product is checked before it is formed: with elementSize 4, any count above max/4 would
    // wrap. A zero element size skips the check and gives zero bytes.
    if (elementSize != 0 && count > std::numeric_limits<uint64_t>::max() / elementSize) {
        Free();
        return false;
    }
    const uint64_t bytes = elementSize * count;
    // For the same byte size, such as 2x8 becoming 4x4, the block is kept and only its description
    // changes. With no block and zero bytes this returns false.
    if (bytes == GetByteSize()) {
        m_nSize = elementSize;
        m_nCount = count;
        return m_pData != nullptr;
    }
    Free();
    // This guards the cast to size_t where that type is narrower than 64 bits. The old block is
    // already freed by this point.
    if (bytes > std::numeric_limits<size_t>::max()) {
        return false;
    }
    m_pData = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
    if (!m_pData) {
        return false;
    }
    m_nSize = elementSize;
    m_nCount = count;
    return true;
}

void CDNGTempMemory::Free() {
    delete[] m_pData;
    m_pData = nullptr;
    m_nSize = 0;
    m_nCount = 0;
}

CDNGTempFile::~CDNGTempFile() { Close(); }

bool CDNGTempFile::Open(const char* path, const char* mode) {
    Close();
    if (!path || !mode) {
        return false;
    }
    if (mode[0] != 'w') {
        m_pFile = std::fopen(path, mode);
        return m_pFile != nullptr;
    }
    // Pass files hold scratch data: never written through a symbolic link, and private.
    const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The descriptor was opened read-write, so the stream can read back what it wrote.
    m_pFile = fdopen(fd, "w+b");
    // No stream owns the descriptor when fdopen fails, so it is closed here.
    if (!m_pFile) {
        ::close(fd);
    }
    return m_pFile != nullptr;
}

void CDNGTempFile::Close() {
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

bool CDNGTempFile::SeekTo(uint64_t offset, int origin) {
    // An offset too large for off_t is refused rather than cast into a negative value.
    if (!m_pFile || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    return fseeko(m_pFile, static_cast<off_t>(offset), origin) == 0;
}

bool CDNGTempFile::Read(void* buffer, size_t itemSize, size_t count) {
    if (!m_pFile) {
        return false;
    }
    if (std::fread(buffer, itemSize, count, m_pFile) == count) {
        return true;
    }
    // A short read counts as success unless the error flag is set. Clearing the flags lets the
    // next call start from clean stream flags.
    const bool ok = !std::ferror(m_pFile);
    std::clearerr(m_pFile);
    return ok;
}

bool CDNGTempFile::Write(const void* buffer, size_t itemSize, size_t count) {
    return m_pFile && std::fwrite(buffer, itemSize, count, m_pFile) == count;
}
