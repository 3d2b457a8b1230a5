#include "platform/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(LargeBufferTest, SmallAndLargeBuffersAreUsableAndOverflowIsRefused) {
    for (size_t bytes : {size_t(0), size_t(100), size_t(5) << 20}) {
        qv::LargeArray<uint8_t> a = qv::makeLargeArray<uint8_t>(bytes);
        ASSERT_NE(a, nullptr) << bytes;
        std::memset(a.get(), 0xAB, bytes);
        if (bytes >= (size_t(4) << 20)) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % (size_t(2) << 20), 0u);
        }
    }
    struct Six {
        uint16_t v[3];
    };
    EXPECT_EQ(qv::makeLargeArray<Six>(SIZE_MAX / 3), nullptr);
}

} // namespace
