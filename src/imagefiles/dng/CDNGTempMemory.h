#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The DNG reader's scratch block: a heap array described by its element size and count.
class CDNGTempMemory {
public:
    CDNGTempMemory() = default;
    CDNGTempMemory(const CDNGTempMemory&) = delete;
    CDNGTempMemory& operator=(const CDNGTempMemory&) = delete;
    virtual ~CDNGTempMemory();

    // When the byte size stays the same only the two numbers change, and the result tells
    // whether a block exists; otherwise a new block replaces the old one. The product is taken
    // in 64 bits, so a count read from a file cannot wrap into a small block.
    bool Alloc(uint64_t elementSize, uint64_t count);
    void Free();

    uint8_t* Begin() const { return m_pData; }
    uint8_t* End() const { return m_pData ? m_pData + m_nSize * m_nCount : nullptr; }
    template <typename T> T* As() const { return reinterpret_cast<T*>(m_pData); }

    uint64_t GetElementSize() const { return m_nSize; }
    uint64_t GetCount() const { return m_nCount; }
    uint64_t GetByteSize() const { return m_nSize * m_nCount; }

private:
    uint8_t* m_pData = nullptr;
    uint64_t m_nSize = 0;
    uint64_t m_nCount = 0;
};

// One C stream, closed when the object goes. Offsets are 64-bit: pass files of a large raw
// image pass 4 GB.
class CDNGTempFile {
public:
    CDNGTempFile() = default;
    CDNGTempFile(const CDNGTempFile&) = delete;
    CDNGTempFile& operator=(const CDNGTempFile&) = delete;
    virtual ~CDNGTempFile();

    bool Open(const char* path, const char* mode);
    void Close();
    bool IsOpen() const { return m_pFile != nullptr; }
    bool SeekTo(uint64_t offset, int origin = SEEK_SET);
    // True when every item was read, or when the stream stopped at its end without an error:
    // a short read at the end of the file counts as success.
    bool Read(void* buffer, size_t itemSize, size_t count);
    bool Write(const void* buffer, size_t itemSize, size_t count);

private:
    FILE* m_pFile = nullptr;
};
