/*
 * Checks how the app, resource, config, pictures and private temp folders are worked out from
 * environment variables, the executable's own path and the XDG user-dirs file. Each case sets or
 * clears variables through ScopedEnv, so every test leaves the environment as it found it. The
 * last test forks a child to check that a process's private temp folder is removed when that
 * process exits, and only then.
 */
#include "platform/AppFolders.h"

#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qv::test::ScopedEnv;
using qv::test::TempDir;
using qv::test::writeFileBytes;

TEST(AppFoldersTest, AppFolderComesFromTheOverrideElseTheExecutable) {
    {
        // The trailing slash of the override is dropped, and the resource folder is the app folder
        // plus "/resources".
        ScopedEnv env("QUORVEL_APP_DIR", "/opt/quorvel2/");
        EXPECT_EQ(qv::appDir(), "/opt/quorvel2");
        EXPECT_EQ(qv::resourceDir(), "/opt/quorvel2/resources");
    }
    // With the override unset, the app folder is the executable's path cut at its last slash.
    ScopedEnv env("QUORVEL_APP_DIR", std::nullopt);
    const std::string exe = qv::executablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(qv::appDir(), exe.substr(0, exe.rfind('/')));
}

TEST(AppFoldersTest, ConfigFolderFollowsTheEnvironment) {
    struct Case {
        std::optional<std::string> override_, xdg, home;
        const char* expected;
    };
    // Each case reads in order: the config override wins, then an absolute XDG_CONFIG_HOME, then
    // HOME plus ".config". A relative XDG path is skipped, empty values count as unset, and
    // trailing slashes are trimmed.
    const Case cases[] = {
        {"/cfg/q", "/x", "/h", "/cfg/q"},
        {std::nullopt, "/x/", "/h", "/x/Quorvel!2"},
        {std::nullopt, "relative", "/h", "/h/.config/Quorvel!2"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.config/Quorvel!2"},
        {"", "", "/home/u/", "/home/u/.config/Quorvel!2"},
    };
    for (const Case& c : cases) {
        ScopedEnv a("QUORVEL_CONFIG_DIR", c.override_);
        ScopedEnv b("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv h("HOME", c.home);
        EXPECT_EQ(qv::configDir(), c.expected);
    }
}

TEST(AppFoldersTest, PictureFolderIsExpanded) {
    TempDir dir;
    ScopedEnv home("HOME", "/home/u");
    // Pointing XDG_CONFIG_HOME at an empty temp folder means no user-dirs file exists yet, so the
    // first check gets the HOME default.
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_EQ(qv::picturesDir(), "/home/u/Pictures");

    struct Case {
        const char* line;
        const char* expected;
    };
    // Only a quoted XDG_PICTURES_DIR line that is absolute or starts with $HOME counts. Comment
    // lines are skipped, and a relative, unterminated or missing entry gives the HOME default.
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
        {"# comment\nXDG_PICTURES_DIR=\"/data/photos/\"\n", "/data/photos"},
        {"XDG_PICTURES_DIR=\"relative/x\"\n", "/home/u/Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/unterminated\n", "/home/u/Pictures"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Pictures"},
    };
    for (const Case& c : cases) {
        writeFileBytes(dir.file("user-dirs.dirs"), c.line);
        EXPECT_EQ(qv::picturesDir(), c.expected) << c.line;
    }
    // A FIFO in its place has no writer: the default, without waiting for one.
    std::filesystem::remove(dir.file("user-dirs.dirs"));
    ASSERT_EQ(::mkfifo(dir.file("user-dirs.dirs").c_str(), 0600), 0);
    // Opening a FIFO for reading would block until a writer came, so the call must not wait on it
    // and must return the default in time.
    EXPECT_TRUE(qv::test::returnsInTime([] { return qv::picturesDir() == "/home/u/Pictures"; }));
}

TEST(AppFoldersTest, TildeExpansion) {
    ScopedEnv home("HOME", "/home/u");
    struct Case {
        const char* in;
        const char* out;
    };
    // Only a bare "~" or a leading "~/" is expanded. "~user", a "~" in the middle and the empty
    // string pass through unchanged.
    const Case cases[] = {
        {"~", "/home/u"},
        {"~/Pictures", "/home/u/Pictures"},
        {"~other/x", "~other/x"},
        {"/a/~/b", "/a/~/b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::expandTilde(c.in), c.out) << c.in;
    }
}

TEST(AppFoldersTest, PrivateTempFolderIsPrivateAndStable) {
    const std::string dir = qv::privateTempDir();
    struct stat st;
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The folder must be mode 0700, owned by the current user, and named with a prefix that holds
    // the process ID.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    const std::string name = dir.substr(dir.rfind('/') + 1);
    EXPECT_EQ(name.rfind("Quorvel!2-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
    EXPECT_EQ(qv::privateTempDir(), dir);
    EXPECT_TRUE(qv::isInPrivateTempDir(dir + "/x.tmp"));
    EXPECT_FALSE(qv::isInPrivateTempDir(dir));
    // A sibling path that merely shares the folder name as a prefix, such as "...x/y", does not
    // count as inside it.
    EXPECT_FALSE(qv::isInPrivateTempDir(dir + "x/y"));
}

// The folder goes away when its process exits, and a forked child's exit leaves the
// parent's folder alone.
TEST(AppFoldersTest, PrivateTempFolderIsRemovedAtExitByItsOwnerOnly) {
    // The parent's folder is made before the fork, so a child that only repeated it would fail the
    // inequality check below.
    const std::string parentDir = qv::privateTempDir();
    TempDir base;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        ::setenv("XDG_RUNTIME_DIR", base.path().c_str(), 1);
        const std::string mine = qv::privateTempDir();
        // The scratch file makes the folder non-empty, so removing it at exit has to remove its
        // contents too.
        writeFileBytes(mine + "/scratch.tmp", "x");
        const bool ok =
            ::write(fds[1], mine.data(), mine.size()) == static_cast<ssize_t>(mine.size());
        ::close(fds[1]);
        std::exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    char buf[4096];
    // One read takes the child's path, which has to fit in 4096 bytes.
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    ::close(fds[0]);
    int status = 0;
    // After waitpid the child has exited, so its exit-time cleanup has already run before the
    // existence checks.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_GT(n, 0);
    const std::string childDir(buf, static_cast<size_t>(n));
    EXPECT_NE(childDir, parentDir);
    EXPECT_EQ(childDir.rfind(base.path().string() + "/", 0), 0u) << childDir;
    EXPECT_FALSE(std::filesystem::exists(childDir));
    EXPECT_TRUE(std::filesystem::is_directory(parentDir));
}

} // namespace
