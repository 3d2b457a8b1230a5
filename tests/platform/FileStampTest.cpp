#include "platform/FileStamp.h"

#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Puts both file times of path at a fixed second, as a copy tool keeping times would.
void setTimes(const std::string& path) {
    const timespec times[2] = {{1600000000, 123}, {1600000000, 123}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Every way a file's contents can change shows in its stamp, even when the size and the
// modification time are made to look as before; reading it or doing nothing does not.
TEST(FileStampTest, AnyChangeOfTheContentsChangesTheStamp) {
    qv::test::TempDir dir;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        bool differs;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, false},
        {"read", [](const std::string& p) { (void)qv::test::readBytes(p); }, false},
        {"grown", [](const std::string& p) { fs::resize_file(p, 9); }, true},
        {"rewritten to the same size, times set back",
         [](const std::string& p) {
             ASSERT_TRUE(qv::test::writeBytes(p, {7, 7, 7, 7}));
             setTimes(p);
         },
         true},
        {"replaced by a copy with the same times",
         [&](const std::string& p) {
             const std::string copy = p + ".new";
             ASSERT_TRUE(qv::test::writeBytes(copy, {1, 2, 3, 4}));
             setTimes(copy);
             fs::rename(copy, p);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("file.bin");
        ASSERT_TRUE(qv::test::writeBytes(path, {1, 2, 3, 4}));
        setTimes(path);
        qv::FileStamp before;
        ASSERT_TRUE(qv::readFileStamp(path, before));
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(qv::fileStampOf(status), before);
        // The status-change time moves in coarse steps: let one pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c.change(path);
        qv::FileStamp after;
        ASSERT_TRUE(qv::readFileStamp(path, after));
        EXPECT_EQ(before != after, c.differs);
    }
    qv::FileStamp none;
    EXPECT_FALSE(qv::readFileStamp(dir.file("missing"), none));
}

// A stamp vouches for a read only when both times lie more than the margin before the read
// began: a change within the same timestamp step would not show.
TEST(FileStampTest, OnlyTimesWellBeforeTheReadAreSettled) {
    constexpr int64_t start = 1000000;
    constexpr int64_t margin = 1000;
    struct Case {
        int64_t modified, changed;
        bool settled;
    };
    const Case cases[] = {
        {start - 5000, start - 5000, true},
        {start - margin - 1, start - margin - 1, true},
        {start - margin, start - 5000, false},
        {start - 5000, start - margin, false},
        {start - 5000, start + 10, false},
        {start + 10, start - 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modified << " " << c.changed);
        qv::FileStamp s;
        s.modifiedNs = c.modified;
        s.changedNs = c.changed;
        EXPECT_EQ(s.isSettledAt(start, margin), c.settled);
    }
}

} // namespace
