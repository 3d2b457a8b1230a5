/*
 * Exercises CFile against real files in a scratch directory. It checks how each Open flag
 * combination picks a stream mode, that a closed object does nothing, and how length and position
 * behave. It also checks that links and FIFOs are refused, that a lock held from Open to Close
 * makes another process wait, and that moving an object hands over its stream and path. Each case
 * builds a fresh TempDir, so no file carries over between cases.
 */
#include "foundation/CFile.h"

#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using qv::test::readFileBytes;
using qv::test::TempDir;
using qv::test::writeFileBytes;

TEST(CFileTest, FlagsChooseTheStreamMode) {
    struct Case {
        unsigned flags;
        bool onExisting;
        bool opens;
        size_t written;
        const char* after;
    };
    // From the rows: 0x0001 appends, 0x1000 creates or empties, and 0x0002 reads and writes in
    // place, overriding 0x0001. Plain 0 reads, so the write returns 0 and the file is unchanged.
    // On a missing file, only modes that create or append succeed.
    const Case cases[] = {
        {0x0000, true, true, 0, "hello world"},   // read
        {0x0001, true, true, 2, "hello worldXY"}, // append
        {0x1001, true, true, 2, "XY"},            // create or empty
        {0x3001, true, true, 2, "XY"},            // the log file's flags
        {0x0002, true, true, 2, "XYllo world"},   // read and write in place
        {0x0003, true, true, 2, "XYllo world"},   // 0x0002 wins
        {0x1002, true, true, 2, "XY"},            // create or empty, read and write
        {0x0000, false, false, 0, nullptr},
        {0x0002, false, false, 0, nullptr},
        {0x0001, false, true, 2, "XY"},
        {0x1002, false, true, 2, "XY"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("f.bin");
        if (c.onExisting) {
            writeFileBytes(path, "hello world");
        }
        CFile f;
        ASSERT_EQ(f.Open(path, c.flags), c.opens) << std::hex << c.flags;
        if (!c.opens) {
            EXPECT_EQ(f.GetFilePath(), "");
            continue;
        }
        EXPECT_EQ(f.GetFilePath(), path);
        EXPECT_EQ(f.Write("XY", 2), c.written) << std::hex << c.flags;
        // A close that follows a refused write may report failure, so Close is checked only when
        // bytes were written.
        EXPECT_TRUE(f.Close() || c.written == 0);
        EXPECT_EQ(readFileBytes(path), c.after) << std::hex << c.flags;
    }
}

TEST(CFileTest, ClosedObjectsDoNothing) {
    TempDir dir;
    CFile f;
    char buf[4];
    // Every call on an object that was never opened returns 0 or false.
    EXPECT_EQ(f.Read(buf, 4), 0u);
    EXPECT_EQ(f.Write("ab", 2), 0u);
    EXPECT_EQ(f.SeekToEnd(), 0u);
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.SetLength(10), 0u);
    EXPECT_FALSE(f.Close());

    ASSERT_TRUE(f.Open(dir.file("a"), 0x1002));
    // The second Open fails and leaves the first file open, which is why the next Close succeeds.
    EXPECT_FALSE(f.Open(dir.file("b"), 0x1002)) << "an open object must be closed first";
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());
    // An Open that fails because the directory does not exist leaves the path empty.
    EXPECT_FALSE(f.Open(dir.file("missing/x"), 0x1002));
    EXPECT_EQ(f.GetFilePath(), "");
}

TEST(CFileTest, LengthAndPosition) {
    TempDir dir;
    const std::string path = dir.file("len.bin");
    writeFileBytes(path, std::string(100, 'a'));
    CFile f;
    ASSERT_TRUE(f.Open(path, 0x0002));
    char buf[40];
    ASSERT_EQ(f.Read(buf, 40), 40u);
    EXPECT_EQ(f.GetLength(), 100u);
    // After 40 of the 100 bytes are read, the next read still gets 10 bytes, so GetLength must not
    // move the position.
    ASSERT_EQ(f.Read(buf, 10), 10u) << "GetLength must keep the position";
    EXPECT_EQ(f.SeekToEnd(), 100u);
    EXPECT_EQ(f.SeekToBegin(), 0u);

    EXPECT_EQ(f.SetLength(0), 0u);
    EXPECT_EQ(f.Write("12345678", 8), 8u);
    EXPECT_EQ(f.GetLength(), 8u);
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(readFileBytes(path), "12345678");

    // Buffered writes reach the file before it is cut, and extending pads with zeros.
    ASSERT_TRUE(f.Open(path, 0x1002));
    const std::string data(1000, 'w');
    EXPECT_EQ(f.Write(data.data(), data.size()), data.size());
    // 1,000 bytes are written, cut to 600, then extended to 700, and each SetLength returns the
    // new length.
    EXPECT_EQ(f.SetLength(600), 600u);
    EXPECT_EQ(f.SetLength(700), 700u);
    ASSERT_EQ(f.Read(buf, 1), 1u) << "the position is 0 after SetLength";
    EXPECT_EQ(buf[0], 'w');
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(readFileBytes(path), std::string(600, 'w') + std::string(100, '\0'));
}

TEST(CFileTest, NeverOpensThroughASymbolicLinkOrAFifo) {
    TempDir dir;
    const std::string victim = dir.file("victim.txt");
    writeFileBytes(victim, "precious");
    // The link gets an ordinary temporary name, so the name alone gives no reason to refuse it.
    const std::string link = dir.file("PMSIMG-0.tmp");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    for (unsigned flags : {0x0000u, 0x0001u, 0x1001u, 0x0002u, 0x1002u}) {
        CFile f;
        EXPECT_FALSE(f.Open(link, flags)) << std::hex << flags;
    }
    EXPECT_EQ(readFileBytes(victim), "precious");

    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CFile f;
    // A FIFO is refused even when opened only for reading.
    EXPECT_FALSE(f.Open(fifo, 0));
}

// The lock is held from Open to Close across processes, and a waiting "w+" open does not
// empty the file before it holds the lock.
TEST(CFileTest, LockMakesASecondProcessWaitBeforeTruncating) {
    TempDir dir;
    const std::string path = dir.file("shared.tmp");
    writeFileBytes(path, "held by the parent");
    CFile parent;
    ASSERT_TRUE(parent.Open(path, 0x0002));

    // The child writes one byte to this pipe once it has closed its inherited copy, so the parent
    // knows the child's Open is about to start.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The inherited descriptor shares the parent's lock; only the parent's close may
        // release it.
        parent.Close();
        ::close(ready[0]);
        (void)::write(ready[1], "r", 1);
        ::close(ready[1]);
        CFile mine;
        // 0x1002 would empty the file, so this Open must block until the parent releases the lock.
        bool ok = mine.Open(path, 0x1002);
        ok = ok && mine.Write("child", 5) == 5;
        ok = mine.Close() && ok;
        ::_exit(ok ? 0 : 1);
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // Give the child every chance to get past its Open if the lock did not stop it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    // WNOHANG returning 0 means the child is still alive, which here means it is still blocked in
    // Open after 300 ms.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child did not wait for the lock";
    EXPECT_EQ(readFileBytes(path), "held by the parent");
    EXPECT_TRUE(parent.Close());

    // Once the parent closes, the child gets the lock, empties the file, writes, and exits with 0.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFileBytes(path), "child");
}

TEST(CFileTest, MovedFileKeepsItsStreamAndPath) {
    TempDir dir;
    CFile a;
    ASSERT_TRUE(a.Open(dir.file("m.bin"), 0x1002));
    // The moved-from object ends closed with an empty path, and the new object writes through the
    // same stream.
    CFile b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(a.GetFilePath(), "");
    EXPECT_EQ(b.GetFilePath(), dir.file("m.bin"));
    EXPECT_EQ(b.Write("z", 1), 1u);
    EXPECT_TRUE(b.Close());
    EXPECT_EQ(readFileBytes(dir.file("m.bin")), "z");
}

} // namespace
