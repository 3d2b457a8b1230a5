/*
 * Tests readWholeFile and openRegularFile, which open only regular files. A directory, a device or
 * a FIFO gives an error result or -1 with errno set, and never blocks waiting for a FIFO's other
 * end. Descriptors that succeed come back blocking and close-on-exec, keep the access and status
 * flags the caller asked for, and report the stat of the file reached through a link.
 * FollowLinks::No refuses links. returnsInTime guards each call that could hang.
 */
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
    // The 17-byte file is over the 16-byte limit, so the read fails and the output is emptied
    // rather than left holding old text.
    EXPECT_EQ(qv::readWholeFile(dir.file("a.txt"), out, 16), qv::ReadFileResult::Failed);
    EXPECT_EQ(out, "");
    EXPECT_EQ(qv::readWholeFile(dir.file("none"), out), qv::ReadFileResult::Missing);
    // A path running through a regular file as if it were a directory counts as Missing, the same
    // as a name that does not exist.
    EXPECT_EQ(qv::readWholeFile(dir.file("a.txt/x"), out), qv::ReadFileResult::Missing);
    EXPECT_EQ(qv::readWholeFile(dir.path().string(), out), qv::ReadFileResult::Failed);
    // /dev/zero would never end; it is refused because it is not a regular file, before any bytes
    // are read.
    EXPECT_EQ(qv::readWholeFile("/dev/zero", out), qv::ReadFileResult::Failed);
}

// A FIFO where a settings or table file is expected has no writer: opening it for reading
// must not wait for one.
TEST(ReadFileTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    TempDir dir;
    const std::string fifo = dir.file("Preferences.plist");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // readPlistFile goes through the same refusal, and reports the FIFO as Unreadable rather than
    // Invalid.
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
    // Opening through the link still gives a plain blocking descriptor that is closed on exec.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);

    // The other status flags asked for stay.
    const int appender = qv::openRegularFile(dir.file("a"), O_WRONLY | O_APPEND);
    ASSERT_GE(appender, 0);
    EXPECT_EQ(::fcntl(appender, F_GETFL) & (O_NONBLOCK | O_APPEND | O_ACCMODE),
              O_APPEND | O_WRONLY);
    ::close(appender);

    // The status given is that of the file opened, where the link leads.
    struct stat status {};
    struct stat target {};
    ASSERT_EQ(::stat(dir.file("a").c_str(), &target), 0);
    const int reader = qv::openRegularFile(dir.file("link"), status);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(status.st_ino, target.st_ino);
    EXPECT_EQ(status.st_dev, target.st_dev);
    EXPECT_EQ(::fcntl(reader, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDONLY);
    ::close(reader);
    errno = 0;
    // With FollowLinks::No a symlink is refused with ELOOP, even though its target is a regular
    // file.
    EXPECT_EQ(qv::openRegularFile(dir.file("link"), status, qv::FollowLinks::No), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(returnsInTime([&] {
        errno = 0;
        // A FIFO opened for reading is refused with ENODEV at once instead of waiting for a
        // writer.
        return qv::openRegularFile(dir.file("fifo"), status) == -1 && errno == ENODEV;
    }));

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
            // errno is cleared first so that a value left over from an earlier call cannot satisfy
            // the check.
            errno = 0;
            return qv::openRegularFile(c.path, c.flags, c.links) == -1 && errno == c.error;
        })) << c.path;
    }
    // The stream form refuses the FIFO as well, giving a null stream.
    EXPECT_TRUE(returnsInTime([&] { return qv::openRegularFileStream(dir.file("fifo")) == nullptr; }));
}

} // namespace
