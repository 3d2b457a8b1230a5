#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <sys/stat.h>

struct tiff; // libtiff's handle

namespace qv {

// An image file opened once for what its header tells: its kind, size and resolution, and its
// profile. Every reader of the header goes through the one buffer here, which holds the start of
// the file as far as the readers have gone, so that a sound header is read from the file once,
// in a read or a few, however many readers walk it. Past kHeadBytes the buffer moves on a block
// at a time, and a reader that comes back to the start reads it again. The status is the one taken at the open: it describes the very file that is read,
// whatever comes to the path meanwhile.
class HeaderFile {
public:
    // The start of the file kept for all the readers: room for the headers of sound photos
    // (an EXIF segment with its thumbnail, a profile, the tables).
    static constexpr size_t kHeadBytes = size_t(64) << 10;
    // The first read: as long as most headers.
    static constexpr size_t kFirstReadBytes = size_t(4) << 10;
    // Each read past the head: long enough that fill bytes or a run of segments cost few reads,
    // short enough to stay in the processor's cache while they are walked.
    static constexpr size_t kBlockBytes = size_t(16) << 10;

    HeaderFile();
    ~HeaderFile();
    HeaderFile(const HeaderFile&) = delete;
    HeaderFile& operator=(const HeaderFile&) = delete;

    // Opens the regular file at path (links followed) for reading; false, with errno set, when
    // there is nothing there or something else than a regular file (see openRegularFile).
    bool open(const std::string& path);
    bool isOpen() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }
    // As fstat gave it at the open.
    const struct stat& status() const { return m_status; }
    // The size at the open, which bounds every read.
    uint64_t size() const { return m_size; }
    // How many times the file was read since the open: what a header costs, for the tests.
    size_t reads() const { return m_reads; }

    // The bytes from pos on that the buffer holds, read into it first when it does not hold
    // pos: how many (0 at the end of the file or when it cannot be read), data pointing at the
    // first. They stay valid until the next call of view or read.
    size_t view(uint64_t pos, const uint8_t*& data);
    // Copies up to n bytes at pos into dst: from the buffer, and where the buffer does not reach,
    // from the file straight into dst, or for fewer than kBlockBytes through a block of the file
    // kept apart from the buffer, so that a walk of many small pieces far into the file (a chain
    // of TIFF directories) costs a read per block and the start stays for the readers that come
    // back to it. Fewer only where the file ends or cannot be read.
    size_t read(uint64_t pos, size_t n, uint8_t* dst);

    // The file as libtiff reads it, through the buffer above: opened at the first call and kept
    // for every later reader, so that the readers of a TIFF's first directory (its kind, the
    // layout of its samples, its profile) cost one libtiff open between them. Null when libtiff
    // cannot read the file. Readers leave its first directory current. A tag that would need more
    // than kMaxTiffTagBytes is left unread, so a damaged directory cannot reserve the memory.
    struct tiff* tiff();
    static constexpr int64_t kMaxTiffTagBytes = int64_t(64) << 20;
    // libtiff's first complaint about the file; empty when it made none.
    const char* tiffError() const;

private:
    struct TiffReader;

    bool holds(uint64_t pos) const { return pos >= m_start && pos - m_start < m_length; }
    // Whether the buffer still holds the start of the file and can grow to reach pos.
    bool headReaches(uint64_t pos) const { return m_start == 0 && pos < kHeadBytes; }
    // Room for n bytes (at most kHeadBytes, at most the file), what is held kept.
    bool reserve(size_t n);
    size_t readAt(uint64_t pos, size_t n, uint8_t* dst) const;
    size_t readThroughBlock(uint64_t pos, size_t n, uint8_t* dst);

    int m_fd = -1;
    std::string m_path;
    struct stat m_status {};
    uint64_t m_size = 0;
    // Up to kHeadBytes (or the file's size when smaller), grown as the readers ask.
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_capacity = 0;
    uint64_t m_start = 0; // offset in the file of the buffer's first byte
    size_t m_length = 0;  // bytes of the file the buffer holds
    mutable size_t m_reads = 0;
    // The block of small pieces past the buffer, made at the first such read.
    std::unique_ptr<uint8_t[]> m_block;
    uint64_t m_blockStart = 0;
    size_t m_blockLength = 0;
    // Made at the first call of tiff(); closed before the descriptor.
    std::unique_ptr<TiffReader> m_tiff;
};

} // namespace qv
