/*
 * Checks the per-process cache folders: how folders left by ended processes are cleaned up, and
 * that the process folder is private and sits under the cache home.
 */
#include "platform/CacheFolder.h"

#include "support/FileUtil.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace qv::test;
namespace fs = std::filesystem;

TEST(CacheFolderTest, StaleFoldersOfEndedProcessesAreRemovedAndOthersKept) {
    TempDir dir;
    const std::string base = dir.file("base");
    fs::create_directories(base);
    // Process IDs at the top of the range do not run here; our own does.
    const std::string dead = base + "/2147483646-abcdef";
    const std::string alive = base + "/" + std::to_string(::getpid()) + "-abcdef";
    const std::string other = base + "/notes";
    // The short "abc" suffix does not match the shape of a process folder name, so it is kept even
    // though its process ID is not running.
    const std::string odd = base + "/2147483646-abc";
    // Each folder gets a file, so removal has to handle non-empty folders.
    for (const std::string& d : {dead, alive, other, odd}) {
        fs::create_directories(d);
        writeFileBytes(d + "/x", "x");
    }
    // Only "dead" matches a process folder name for a process that is not running. The live one,
    // the unrelated name and the odd suffix all survive.
    qv::removeStaleCacheFolders(base);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(odd));
}

TEST(CacheFolderTest, ProcessFolderIsPrivateAndUnderTheCacheHome) {
    TempDir dir;
    ScopedEnv cache{"XDG_CACHE_HOME", dir.file("cache")};
    const std::string folder = qv::privateCacheDir();
    // The process folder sits directly in the application folder under XDG_CACHE_HOME, has mode
    // 0700, and its name starts with the process ID and a dash.
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(dir.file("cache")) / "Quorvel!2");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::path(folder).filename().string().rfind(std::to_string(::getpid()) + "-", 0), 0u);
    const std::string inner = qv::makePrivateFolder(folder, "x-");
    ASSERT_FALSE(inner.empty());
    // Two calls with the same prefix give two distinct folders, so makePrivateFolder makes a new
    // unique name each time.
    EXPECT_NE(inner, qv::makePrivateFolder(folder, "x-"));
}

} // namespace
