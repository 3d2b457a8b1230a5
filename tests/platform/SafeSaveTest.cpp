#include "platform/SafeSave.h"

#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// A process killed half way through a save leaves the old file, and at most a temporary that
// carries its process ID, which the next save into the folder (by another process) removes.
TEST(SafeSaveTest, ASaveKilledHalfWayLeavesNothingAfterTheNextSave) {
    struct Case {
        const char* name;
        bool named; // as on a file system without unnamed files
    };
    const Case cases[] = {{"unnamed temporary", false}, {"named temporary", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("q12.jpg");
        writeFileBytes(path, "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qv::SafeSave::useNamedTemporaries(c.named);
            qv::SafeSave save(path);
            if (save.open() && save.write(std::string(100000, 'x'))) {
                ::raise(SIGKILL);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not start its save";
        EXPECT_EQ(readFileBytes(path), "old");
        if (c.named) {
            EXPECT_EQ(folderEntries(dir.path()).size(), 2u) << "the kill left its temporary";
        }
        EXPECT_TRUE(qv::writeFileAtomically(path, "new"));
        EXPECT_EQ(readFileBytes(path), "new");
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"q12.jpg"});
    }
    qv::SafeSave::useNamedTemporaries(false);
}

// Only our own pattern with a process that is gone is removed: never a live process's file,
// a link, a folder, another program's file of a similar name or one of the older pattern
// without a process ID.
TEST(SafeSaveTest, OnlyTemporariesOfDeadProcessesAreRemoved) {
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string d = std::to_string(dead);
    const std::string l = std::to_string(live);
    TempDir dir;
    TempDir elsewhere;
    writeFileBytes(elsewhere.file("target"), "keep me");
    struct Entry {
        std::string name;
        enum Kind { File, Link, Folder } kind;
        bool removed;
    };
    const Entry entries[] = {
        {".a.jpg.qv2tmp-" + d + "-Ab3dE9", Entry::File, true},
        {".list.qvl.qv2tmp-" + d + "-zzzzzz", Entry::File, true},
        {".a.jpg.qv2tmp-" + l + "-Ab3dE9", Entry::File, false},
        {".b.jpg.qv2tmp-" + d + "-linked", Entry::Link, false},
        {".c.jpg.qv2tmp-" + d + "-folder", Entry::Folder, false},
        {"a.jpg.qv2tmp-" + d + "-Ab3dE9", Entry::File, false},
        {".a.jpg.qv2tmp-" + d + "-Ab3dE", Entry::File, false},
        {".a.jpg.qv2tmp-" + d + "-Ab3dE99", Entry::File, false},
        {".a.jpg.qv2tmp-" + d + "x-Ab3dE9", Entry::File, false},
        {".a.jpg.Ab3dE9", Entry::File, false},
    };
    for (const Entry& e : entries) {
        const std::string path = dir.file(e.name);
        if (e.kind == Entry::File) {
            writeFileBytes(path, "partial");
        } else if (e.kind == Entry::Link) {
            ASSERT_EQ(::symlink(elsewhere.file("target").c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        }
    }
    EXPECT_TRUE(qv::writeFileAtomically(dir.file("a.jpg"), "saved"));
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    const std::vector<std::string> left = folderEntries(dir.path());
    for (const Entry& e : entries) {
        EXPECT_EQ(std::find(left.begin(), left.end(), e.name) == left.end(), e.removed) << e.name;
    }
    EXPECT_EQ(readFileBytes(elsewhere.file("target")), "keep me");
}

} // namespace
