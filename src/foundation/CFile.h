#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A buffered stream on one file, held under an exclusive advisory lock (flock) from Open to
// Close, so a second Open of the same file by any process waits until the first is closed.
// Files are never opened through a symbolic link: the files opened here are the program's
// own temporary and scratch files, and a planted link must not redirect them.
class CFile {
public:
    // Open flags; 0x0002 is tested after 0x0001 and wins when both are set.
    static constexpr unsigned modeRead = 0x0000;
    static constexpr unsigned modeWrite = 0x0001;
    static constexpr unsigned modeReadWrite = 0x0002;
    static constexpr unsigned modeCreate = 0x1000;
    static constexpr unsigned modeNoTruncate = 0x2000; // accepted, no effect

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    CFile(CFile&& other) noexcept;
    CFile& operator=(CFile&& other) noexcept;

    // Opens the file in the mode of the flags:
    //   read "r", write+create "w", write "a", read-write+create "w+", read-write "r+".
    // A file that "w" or "w+" empties is emptied only once its lock is held. Waits for the
    // lock. Fails on an object that is already open.
    bool Open(const std::string& path, unsigned flags);
    // Flushes and closes; false when nothing was open or the last writes failed.
    bool Close();
    bool IsOpen() const { return m_stream != nullptr; }

    size_t Read(void* buf, size_t n);
    size_t Write(const void* buf, size_t n);

    uint64_t SeekToBegin();
    uint64_t SeekToEnd();
    // The length; the position is kept.
    uint64_t GetLength();
    // Cuts or extends the file to n bytes (buffered writes go first) and moves to offset 0.
    // Gives the file's new length, which is n unless the change failed.
    uint64_t SetLength(uint64_t n);

    // The path of the last successful Open; empty after a failed one.
    const std::string& GetFilePath() const { return m_path; }

private:
    FILE* m_stream = nullptr;
    std::string m_path;
};
