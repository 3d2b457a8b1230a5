/*
 * Checks where the ICC profile folders lie, with XDG_DATA_HOME and HOME set for the test only
 * through ScopedEnv. userIccFolder creates its folder only when asked, and iccFolders puts the
 * user folder before the two system folders.
 */
#include "platform/cms/IccFolders.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(IccFoldersTest, UserFolderFollowsXdgDataHomeAndIsMadeOnRequest) {
    qv::test::TempDir dir;
    // The trailing slash must not give a doubled separator in the result.
    qv::test::ScopedEnv data("XDG_DATA_HOME", dir.file("data") + "/");
    const std::string expected = dir.file("data") + "/icc";
    // With false, only the path is worked out and nothing is created.
    EXPECT_EQ(qv::userIccFolder(false), expected);
    EXPECT_FALSE(std::filesystem::exists(expected));
    EXPECT_EQ(qv::userIccFolder(true), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));

    const std::vector<std::string> all = qv::iccFolders();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], expected);
    EXPECT_EQ(all[1], "/usr/share/color/icc");
    EXPECT_EQ(all[2], "/usr/local/share/color/icc");
}

TEST(IccFoldersTest, RelativeXdgDataHomeIsIgnoredAndAnUnmakeableFolderGivesNothing) {
    qv::test::TempDir dir;
    qv::test::ScopedEnv home("HOME", dir.path().string());
    qv::test::ScopedEnv data("XDG_DATA_HOME", "relative/data");
    // A relative XDG_DATA_HOME falls back to $HOME/.local/share/icc.
    EXPECT_EQ(qv::userIccFolder(false), dir.file(".local/share/icc"));

    // The folder cannot be created under /dev/null, which is not a directory, so asking for it to
    // be made gives an empty string.
    qv::test::ScopedEnv blocked("XDG_DATA_HOME", "/dev/null/nowhere");
    EXPECT_EQ(qv::userIccFolder(true), "");
}

} // namespace
