#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace qv {

// Gives back memory from allocateLarge or malloc: std::free, or into the reuse of
// LargeBufferReuse while one is alive.
void releaseLarge(void* p);

struct FreeDeleter {
    void operator()(void* p) const { releaseLarge(p); }
};

// While an object of this class lives (on any thread), large buffers allocated and then freed
// are kept and handed out again for the next request of the same size, without going back to
// the kernel, which would give fresh pages that it first clears. A batch that decodes, converts
// and encodes one 24-megapixel image after the other so reuses the same few blocks instead of
// mapping and clearing hundreds of megabytes an image. What is kept is freed when the last
// such object ends.
class LargeBufferReuse {
public:
    LargeBufferReuse();
    ~LargeBufferReuse();
    LargeBufferReuse(const LargeBufferReuse&) = delete;
    LargeBufferReuse& operator=(const LargeBufferReuse&) = delete;
};

// An array of plain pixel records held in memory from allocateLarge.
template <typename T> using LargeArray = std::unique_ptr<T[], FreeDeleter>;

// Uninitialised memory for a pixel buffer; null when it cannot be had. Buffers of several
// megabytes are aligned to 2 MiB and advised as transparent huge pages: touching a fresh
// 100-megabyte image page by page otherwise costs tens of thousands of page faults, more than
// decoding the picture. Free with releaseLarge (FreeDeleter).
void* allocateLarge(size_t bytes);

// count elements of a trivial type, or null (also when the byte count would overflow).
template <typename T> LargeArray<T> makeLargeArray(size_t count) {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
    if (count > SIZE_MAX / sizeof(T)) {
        return LargeArray<T>();
    }
    return LargeArray<T>(static_cast<T*>(allocateLarge(count * sizeof(T))));
}

} // namespace qv
