#include "platform/SafeSave.h"

#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qv::test::folderEntries;
using qv::test::readFileBytes;
using qv::test::TempDir;
using qv::test::writeFileBytes;

mode_t modeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(SafeSaveTest, CreatesAndReplacesFilesKeepingTheirPermissions) {
    TempDir dir;
    const std::string path = dir.file("doc.hbp");
    const mode_t oldMask = ::umask(027);
    EXPECT_TRUE(qv::writeFileAtomically(path, "first"));
    ::umask(oldMask);
    EXPECT_EQ(readFileBytes(path), "first");
    EXPECT_EQ(modeOf(path), 0640u);

    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    EXPECT_TRUE(qv::writeFileAtomically(path, std::string("sec\0ond", 7)));
    EXPECT_EQ(readFileBytes(path), std::string("sec\0ond", 7));
    EXPECT_EQ(modeOf(path), 0604u);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"doc.hbp"});
}

TEST(SafeSaveTest, FailedSavesLeaveTheOldFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.file("keep.txt");
    writeFileBytes(path, "old contents");

    {
        // Abandoned: written but never committed.
        qv::SafeSave save(path);
        ASSERT_TRUE(save.open());
        EXPECT_TRUE(save.write("new"));
    }
    EXPECT_EQ(readFileBytes(path), "old contents");

    // A folder in the way of the rename.
    std::filesystem::create_directory(dir.file("sub"));
    EXPECT_FALSE(qv::writeFileAtomically(dir.file("sub"), "x"));

    // A folder that does not exist.
    qv::SafeSave missing(dir.file("nowhere/file.txt"));
    EXPECT_FALSE(missing.open());
    EXPECT_NE(missing.error(), 0);
    EXPECT_FALSE(missing.commit());

    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"keep.txt", "sub"}));
    EXPECT_EQ(readFileBytes(path), "old contents");
}

TEST(SafeSaveTest, StreamWritesAreCommittedWhole) {
    TempDir dir;
    const std::string path = dir.file("stream.bin");
    qv::SafeSave save(path);
    ASSERT_TRUE(save.open());
    FILE* f = save.stream();
    ASSERT_NE(f, nullptr);
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        std::fprintf(f, "%d,", i);
        expected += std::to_string(i) + ",";
    }
    EXPECT_TRUE(save.write("end"));
    expected += "end";
    EXPECT_TRUE(save.commit());
    EXPECT_EQ(readFileBytes(path), expected);
}

TEST(SafeSaveTest, SavingThroughASymbolicLinkKeepsTheLink) {
    TempDir dir;
    const std::string real = dir.file("real.txt");
    const std::string link = dir.file("link.txt");
    writeFileBytes(real, "old");
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
    EXPECT_TRUE(qv::writeFileAtomically(link, "new"));
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFileBytes(real), "new");
}

// A write that fails half way (file size limit) must fail the save and leave nothing behind.
TEST(SafeSaveTest, AShortWriteFailsTheSave) {
    TempDir dir;
    const std::string path = dir.file("big.bin");
    writeFileBytes(path, "good");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const bool ok = qv::writeFileAtomically(path, std::string(100000, 'x'));
        ::_exit(ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the oversized save reported success";
    EXPECT_EQ(readFileBytes(path), "good");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"big.bin"});
}

} // namespace
