#include "platform/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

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

// Runs threads: LargeBufferTest.ReuseScopeHandsBackFreedBlocksOfTheSameSize
// Inside a reuse scope a freed large block comes back for the next request of its size (and
// only of its size), also across threads; small blocks and blocks from before the scope go back
// to the allocator; nothing kept outlives the scope (the leak checker sees a block left over),
// and blocks still in use when it ends are freed as usual later.
TEST(LargeBufferTest, ReuseScopeHandsBackFreedBlocksOfTheSameSize) {
    constexpr size_t kMiB = size_t(1) << 20;
    qv::LargeArray<uint8_t> before = qv::makeLargeArray<uint8_t>(8 * kMiB);
    qv::LargeArray<uint8_t> outlives;
    {
        qv::LargeBufferReuse scope;
        qv::LargeArray<uint8_t> a = qv::makeLargeArray<uint8_t>(18 * kMiB);
        ASSERT_NE(a, nullptr);
        std::memset(a.get(), 1, 18 * kMiB);
        void* const first = a.get();
        a.reset();
        // Sizes that round to the same whole huge pages share a block.
        qv::LargeArray<uint8_t> b = qv::makeLargeArray<uint8_t>(18 * kMiB - 5);
        EXPECT_EQ(b.get(), first);
        qv::LargeArray<uint8_t> other = qv::makeLargeArray<uint8_t>(30 * kMiB);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other.get(), first);
        std::memset(other.get(), 2, 30 * kMiB);
        b.reset();
        std::thread([&] {
            qv::LargeArray<uint8_t> c = qv::makeLargeArray<uint8_t>(18 * kMiB);
            EXPECT_EQ(c.get(), first);
        }).join();
        before.reset();
        outlives = qv::makeLargeArray<uint8_t>(6 * kMiB);
        std::memset(outlives.get(), 3, 6 * kMiB);
        qv::LargeArray<uint8_t> small = qv::makeLargeArray<uint8_t>(1000);
        ASSERT_NE(small, nullptr);
    }
    EXPECT_EQ(outlives[6 * kMiB - 1], 3);
    outlives.reset();
    // With no scope alive a freed block is not kept for the next caller.
    qv::LargeArray<uint8_t> after = qv::makeLargeArray<uint8_t>(7 * kMiB);
    ASSERT_NE(after, nullptr);
    std::memset(after.get(), 4, 7 * kMiB);
}

} // namespace
