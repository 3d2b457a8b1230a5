#include "platform/ReadFile.h"

#include "platform/plist/PlistText.h"
#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qv::test::returnsInTime;
using qv::test::TempDir;

TEST(ReadFileTest, ReadsRegularFilesWholeAndRefusesEverythingElse) {
    TempDir dir;
    std::string out = "stale";
    const std::string bytes("bytes\0as they are", 17);
    qv::test::writeFileBytes(dir.file("a.txt"), bytes);
    EXPECT_EQ(qv::readWholeFile(dir.file("a.txt"), out), qv::ReadFileResult::Ok);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(qv::readWholeFile(dir.file("a.txt"), out, 16), qv::ReadFileResult::Failed);
    EXPECT_EQ(out, "");
    EXPECT_EQ(qv::readWholeFile(dir.file("none"), out), qv::ReadFileResult::Missing);
    EXPECT_EQ(qv::readWholeFile(dir.file("a.txt/x"), out), qv::ReadFileResult::Missing);
    EXPECT_EQ(qv::readWholeFile(dir.path().string(), out), qv::ReadFileResult::Failed);
    EXPECT_EQ(qv::readWholeFile("/dev/zero", out), qv::ReadFileResult::Failed);
}

// A FIFO where a settings or table file is expected has no writer: opening it for reading
// must not wait for one.
TEST(ReadFileTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    TempDir dir;
    const std::string fifo = dir.file("Preferences.plist");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(returnsInTime([&] {
        std::string out;
        return qv::readWholeFile(fifo, out) == qv::ReadFileResult::Failed;
    }));
    EXPECT_TRUE(returnsInTime([&] {
        qv::PlistValue v;
        return qv::readPlistFile(fifo, v) == qv::PlistFileStatus::Unreadable;
    }));
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left where it was";
}

TEST(ReadFileTest, OpensRegularFilesBlockingAndLinksOnlyWhereAllowed) {
    TempDir dir;
    qv::test::writeFileBytes(dir.file("a"), "abc");
    ASSERT_EQ(::symlink(dir.file("a").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

    const int fd = qv::openRegularFile(dir.file("link"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);

    struct Case {
        std::string path;
        int flags;
        qv::FollowLinks links;
        int error;
    };
    const Case refused[] = {
        {dir.file("link"), O_RDONLY, qv::FollowLinks::No, ELOOP},
        {dir.file("none"), O_RDONLY, qv::FollowLinks::Yes, ENOENT},
        {dir.path().string(), O_RDONLY, qv::FollowLinks::Yes, EISDIR},
        {"/dev/null", O_RDWR, qv::FollowLinks::Yes, ENODEV},
        // A FIFO opened for writing with no reader: refused, never waited on.
        {dir.file("fifo"), O_WRONLY, qv::FollowLinks::Yes, ENXIO},
    };
    for (const Case& c : refused) {
        EXPECT_TRUE(returnsInTime([&] {
            errno = 0;
            return qv::openRegularFile(c.path, c.flags, c.links) == -1 && errno == c.error;
        })) << c.path;
    }
    EXPECT_TRUE(returnsInTime([&] { return qv::openRegularFileStream(dir.file("fifo")) == nullptr; }));
}

} // namespace
