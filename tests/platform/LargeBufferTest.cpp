#include "platform/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Every byte asked for is usable (the sanitizer sees a write past a short buffer), also where
// a large buffer's size is rounded up to whole huge pages; sizes whose byte count or rounding
// would overflow are refused rather than wrapped into a small buffer.
TEST(LargeBufferTest, SmallAndLargeBuffersAreUsableAndOverflowIsRefused) {
    constexpr size_t kMiB = size_t(1) << 20;
    for (size_t bytes : {size_t(0), size_t(100), 4 * kMiB - 1, 4 * kMiB, 5 * kMiB + 3}) {
        qv::LargeArray<uint8_t> a = qv::makeLargeArray<uint8_t>(bytes);
        ASSERT_NE(a, nullptr) << bytes;
        std::memset(a.get(), 0xAB, bytes);
        EXPECT_TRUE(bytes == 0 || a[bytes - 1] == 0xAB) << bytes;
    }
    struct Six {
        uint16_t v[3];
    };
    EXPECT_EQ(qv::makeLargeArray<Six>(SIZE_MAX / 3), nullptr);
    for (size_t bytes : {SIZE_MAX, SIZE_MAX - kMiB, SIZE_MAX - 2 * kMiB + 2}) {
        void* p = qv::allocateLarge(bytes);
        EXPECT_EQ(p, nullptr) << bytes;
        std::free(p);
    }
}

} // namespace
