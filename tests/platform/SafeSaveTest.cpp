#include "platform/SafeSave.h"

#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// A save of a new file never replaces what another writer put at its name after the name was
// chosen: the file goes to the next name offered, the other stays byte for byte, and a save
// offered no free name fails and leaves nothing. A replacing save still replaces.
TEST(SafeSaveTest, ANewFileNeverReplacesWhatAppearedAtItsName) {
    using Placement = qv::SafeSave::Placement;
    enum class InTheWay { File, DanglingLink };
    struct Case {
        const char* name;
        bool named; // as on a file system without unnamed files
        Placement placement;
        InTheWay inTheWay;
        int namesOffered; // after the first
        const char* written; // empty: the save fails
    };
    const Case cases[] = {
        {"unnamed, new file", false, Placement::NewFile, InTheWay::File, 3, "out_00003.jpg"},
        {"named, new file", true, Placement::NewFile, InTheWay::File, 3, "out_00003.jpg"},
        {"unnamed, a link in the way", false, Placement::NewFile, InTheWay::DanglingLink, 3,
         "out_00003.jpg"},
        {"named, a link in the way", true, Placement::NewFile, InTheWay::DanglingLink, 3,
         "out_00003.jpg"},
        {"unnamed, no other name", false, Placement::NewFile, InTheWay::File, 0, ""},
        {"named, no other name", true, Placement::NewFile, InTheWay::File, 0, ""},
        {"unnamed, replacing", false, Placement::Replace, InTheWay::File, 0, "out.jpg"},
        {"named, replacing", true, Placement::Replace, InTheWay::File, 0, "out.jpg"},
    };
    const std::string theirs("their \0bytes", 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("out.jpg");
        qv::SafeSave::useNamedTemporaries(c.named);
        int offered = 0;
        // The first name offered is taken too, by the time it is tried.
        qv::SafeSave save(path, c.placement, [&](std::string& next) {
            if (offered == c.namesOffered) {
                return false;
            }
            next = dir.file("out_0000" + std::to_string(++offered + 1) + ".jpg");
            if (offered == 1) {
                writeFileBytes(next, theirs);
            }
            return true;
        });
        ASSERT_TRUE(save.open());
        ASSERT_TRUE(save.write("ours"));
        if (c.inTheWay == InTheWay::File) {
            writeFileBytes(path, theirs);
        } else {
            ASSERT_EQ(::symlink("nowhere", path.c_str()), 0);
        }
        const bool committed = save.commit();
        qv::SafeSave::useNamedTemporaries(false);

        std::vector<std::string> expected = {"out.jpg"};
        if (*c.written == '\0') {
            EXPECT_FALSE(committed);
            EXPECT_EQ(save.error(), EEXIST);
        } else {
            ASSERT_TRUE(committed) << save.error();
            EXPECT_EQ(save.target(), dir.file(c.written));
            EXPECT_EQ(readFileBytes(dir.file(c.written)), "ours");
            if (c.placement == Placement::NewFile) {
                EXPECT_TRUE(readFileBytes(dir.file("out_00002.jpg")) == theirs);
                expected = {"out.jpg", "out_00002.jpg", c.written};
            }
        }
        if (c.placement == Placement::NewFile) {
            struct stat st;
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            if (c.inTheWay == InTheWay::File) {
                EXPECT_TRUE(readFileBytes(path) == theirs) << "the other writer's file was replaced";
            } else {
                EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
            }
        }
        EXPECT_EQ(folderEntries(dir.path()), expected);
    }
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

// A writer in a process of its own: this test program run again with only
// SafeSaveWriterChild.Run, which saves to the file named by kWriterVar with a named temporary,
// reports the temporary's path on descriptor 3, and commits once a line arrives on its
// standard input (or gives up when that closes).
constexpr const char* kWriterVar = "QV_SAFESAVE_WRITER";
constexpr int kReportFd = 3;
constexpr const char* kWriterData = "from the other writer";

class WriterProcess {
public:
    explicit WriterProcess(const std::string& target) {
        int commands[2], reports[2];
        if (::pipe2(commands, O_CLOEXEC) != 0) return;
        if (::pipe2(reports, O_CLOEXEC) != 0) {
            ::close(commands[0]);
            ::close(commands[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, commands[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, reports[1], kReportFd);
        // Its test report would mix into ours; errors and sanitizer reports still show.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=SafeSaveWriterChild.Run";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back(std::string(kWriterVar) + "=" + target);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {self.data(), filter.data(), nullptr};
        if (::posix_spawn(&m_pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(commands[0]);
        ::close(reports[1]);
        m_commands = commands[1];
        m_reports = reports[0];
    }
    ~WriterProcess() { finish(); }

    bool started() const { return m_pid > 0; }

    // The temporary the writer holds open; empty when it could not start its save.
    std::string tempPath() {
        std::string line;
        char c;
        while (::read(m_reports, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // Tells the writer to commit (or, with commit false, to give up) and waits for it: true
    // when its commit succeeded.
    bool finish(bool commit = false) {
        if (m_commands >= 0) {
            if (commit) {
                const ssize_t written = ::write(m_commands, "commit\n", 7);
                (void)written;
            }
            ::close(m_commands);
            m_commands = -1;
        }
        if (m_reports >= 0) {
            ::close(m_reports);
            m_reports = -1;
        }
        if (m_pid <= 0) return false;
        int status = 0;
        const pid_t waited = ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_pid = -1;
    int m_commands = -1;
    int m_reports = -1;
};

TEST(SafeSaveWriterChild, Run) {
    const char* target = std::getenv(kWriterVar);
    if (!target || !*target) {
        GTEST_SKIP() << "runs only as the writer process of SafeSaveTest";
    }
    qv::SafeSave::useNamedTemporaries(true);
    qv::SafeSave save(target);
    if (!save.open() || !save.write(kWriterData)) {
        std::_Exit(2);
    }
    const std::string report = save.tempPath() + "\n";
    if (::write(kReportFd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
        std::_Exit(3);
    }
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) {
        std::_Exit(4);
    }
    std::_Exit(save.commit() ? 0 : 1);
}

// The process ID of a process that has ended.
pid_t deadProcessId() {
    pid_t pid = -1;
    char name[] = "true";
    char* argv[] = {name, nullptr};
    if (::posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) return -1;
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A writer in another PID namespace or on another machine carries a process ID that is not
// alive here (or is another process's). Its temporary is locked for as long as it has a name,
// so a sweep keeps it and the writer's save completes, while an unlocked leftover of a
// process that is gone still goes.
TEST(SafeSaveTest, ALiveWritersTemporaryStaysWhereverItsProcessRuns) {
    TempDir dir;
    const std::string target = dir.file("photo.jpg");
    writeFileBytes(target, "old");
    const pid_t dead = deadProcessId();
    ASSERT_GT(dead, 0);
    const std::string d = std::to_string(dead);

    WriterProcess writer(target);
    ASSERT_TRUE(writer.started());
    const std::string temp = writer.tempPath();
    ASSERT_FALSE(temp.empty()) << "the writer could not start its save";
    // The writer's temporary as a sweep elsewhere sees it: under a process ID gone here.
    const std::string seenElsewhere = dir.file(".photo.jpg.qv2tmp-" + d + "-Ab3dE9");
    ASSERT_EQ(::rename(temp.c_str(), seenElsewhere.c_str()), 0);
    const std::string leftover = dir.file(".list.qvl.qv2tmp-" + d + "-zzzzzz");
    writeFileBytes(leftover, "partial");

    // The first save into the folder sweeps it.
    EXPECT_TRUE(qv::writeFileAtomically(dir.file("other.txt"), "saved"));
    EXPECT_TRUE(std::filesystem::exists(seenElsewhere)) << "a live writer's temporary was removed";
    EXPECT_FALSE(std::filesystem::exists(leftover)) << "a dead process's leftover was kept";

    EXPECT_EQ(::rename(seenElsewhere.c_str(), temp.c_str()), 0);
    EXPECT_TRUE(writer.finish(true)) << "the writer's commit failed";
    EXPECT_EQ(readFileBytes(target), kWriterData);
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"other.txt", "photo.jpg"}));
}

} // namespace
