#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

// A binary file with one position shared by reading and writing, over a POSIX descriptor.
// Reads go through a buffer of a quarter megabyte, so that rows read one after the other cost
// one system call per buffer rather than one per row, and the second copy, out of the buffer,
// comes from the processor's cache; writes go straight to the file and drop that buffer.
// As with the standard streams, a failed operation puts the stream in a failed state in which
// every later operation fails until the state is cleared.
class BinaryFileStream {
public:
    enum class Mode {
        Read,      // an existing file, read only
        Write,     // created or truncated, write only
        ReadWrite, // an existing file, read and write
    };

    BinaryFileStream() = default;
    ~BinaryFileStream();
    BinaryFileStream(const BinaryFileStream&) = delete;
    BinaryFileStream& operator=(const BinaryFileStream&) = delete;

    // Closes a file already open first. False, and failed, when the file cannot be opened.
    bool open(const std::string& path, Mode mode);
    bool isOpen() const { return m_fd >= 0; }
    // False, and failed, when nothing is open or the system reports an error on closing.
    bool close();

    bool fail() const { return m_failed; }
    bool good() const { return isOpen() && !m_failed; }
    void setFail() { m_failed = true; }
    void clearError() { m_failed = false; }

    void seek(uint64_t position) { m_pos = position; }
    uint64_t tell() const { return m_pos; }
    // The file's current length; 0 and failed when it cannot be had.
    uint64_t size();

    // All n bytes or failure: a read that meets the end of the file first fails.
    bool read(void* dst, uint64_t n);
    bool write(const void* src, uint64_t n);

private:
    static constexpr uint64_t kBufferBytes = uint64_t(256) << 10;

    bool readDirect(uint8_t* dst, uint64_t n, uint64_t at);

    int m_fd = -1;
    bool m_failed = false;
    uint64_t m_pos = 0;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint64_t m_bufferStart = 0;
    uint64_t m_bufferLength = 0;
};

} // namespace qv
