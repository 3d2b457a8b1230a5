/*
 * Checks that internProfileBytes gives one shared read-only block for each distinct byte content,
 * and null for empty input. It also checks that internedProfileCount counts only the blocks some
 * holder still keeps. The first test covers sharing, blocks that differ in one byte, release after
 * the last holder drops its pointer, and interning the same bytes again. The second runs eight
 * threads that intern and drop three profiles at once.
 */
#include "engine/ProfileBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes pattern(size_t size, unsigned char seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        b[i] = static_cast<unsigned char>(seed + i * 7);
    }
    return b;
}

TEST(ProfileBytesTest, EqualBytesShareOneBlockWhileAnyHolderKeepsIt) {
    const size_t before = qv::internedProfileCount();
    const Bytes bytes = pattern(18600, 3);
    Bytes lastDiffers = bytes;
    // Only the lowest bit of the last byte differs, so c gets its own block only if the whole
    // content is compared.
    lastDiffers.back() ^= 1;

    qv::ProfileBytes a = qv::internProfileBytes(Bytes(bytes));
    qv::ProfileBytes b = qv::internProfileBytes(bytes.data(), bytes.size());
    qv::ProfileBytes c = qv::internProfileBytes(Bytes(lastDiffers));
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a, b);
    EXPECT_EQ(*a, bytes);
    EXPECT_NE(a, c);
    EXPECT_EQ(*c, lastDiffers);
    EXPECT_EQ(qv::internProfileBytes(Bytes{}), nullptr);
    EXPECT_EQ(qv::internProfileBytes(bytes.data(), 0), nullptr);
    EXPECT_EQ(qv::internedProfileCount(), before + 2);

    // The weak pointer does not keep the block alive, so its expiry shows the moment the last of a
    // and b lets go.
    const std::weak_ptr<const Bytes> block = a;
    a.reset();
    EXPECT_FALSE(block.expired());
    b.reset();
    EXPECT_TRUE(block.expired());
    EXPECT_EQ(qv::internedProfileCount(), before + 1);
    qv::ProfileBytes again = qv::internProfileBytes(bytes.data(), bytes.size());
    EXPECT_EQ(*again, bytes);
    EXPECT_EQ(qv::internedProfileCount(), before + 2);
    again.reset();
    c.reset();
    EXPECT_EQ(qv::internedProfileCount(), before);
}

// Runs threads: ProfileBytesTest.ThreadsFindTheOneLiveBlockWhileOthersDropTheirs
// Threads intern, keep and drop three profiles at once, one of them also held throughout: each
// finds the one live block of its bytes, and nothing is left listed afterwards.
TEST(ProfileBytesTest, ThreadsFindTheOneLiveBlockWhileOthersDropTheirs) {
    const size_t before = qv::internedProfileCount();
    const Bytes profiles[] = {pattern(4000, 1), pattern(4000, 2), pattern(20, 1)};
    // kept holds profiles[0] for the whole run, so every intern of those bytes in any thread must
    // return exactly this block.
    const qv::ProfileBytes kept = qv::internProfileBytes(profiles[0].data(), profiles[0].size());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::vector<qv::ProfileBytes> held;
            for (int i = 0; i < 3000; ++i) {
                const Bytes& want = profiles[(i + t) % 3];
                qv::ProfileBytes got = qv::internProfileBytes(want.data(), want.size());
                if (!got || *got != want || (&want == &profiles[0] && got != kept)) {
                    ++wrong;
                }
                // Every fifth result is kept, in a window of at most four, so the blocks for
                // profiles 1 and 2 keep coming and going while other threads intern them.
                if (i % 5 == 0) {
                    held.push_back(std::move(got));
                }
                if (held.size() > 4) {
                    held.erase(held.begin());
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(qv::internedProfileCount(), before + 1);
}

} // namespace
