/*
 * Checks how CFilePathUtils splits a path into directory, file name, title and extension, over
 * awkward inputs. It also checks that program and user folders follow QUORVEL_APP_DIR and HOME,
 * which ScopedEnv sets only for the test's scope. The temporary folder must be a real directory
 * that only its owner can use.
 */
#include "foundation/CFilePathUtils.h"

#include "platform/AppFolders.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(CFilePathUtilsTest, SplitsPaths) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* title;
        const char* ext;
    };
    // The rows show the rules. Trailing and doubled slashes are dropped before splitting. A name
    // that is only a leading dot plus text has no extension. The last dot divides title from
    // extension. A trailing dot gives an empty extension and is cut from the title. "/" stands for
    // its own directory, name and title.
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt", "c", "txt"},
        {"/x/y.tar.gz", "/x", "y.tar.gz", "y.tar", "gz"},
        {"/x/", "/", "x", "x", ""},
        {"/x", "/", "x", "x", ""},
        {"/", "/", "/", "/", ""},
        {"", "", "", "", ""},
        {"c.txt", "", "c.txt", "c", "txt"},
        {"a/b", "a", "b", "b", ""},
        {"/tmp/lock/", "/tmp", "lock", "lock", ""},
        {"/tmp/scratch..tiff", "/tmp", "scratch..tiff", "scratch.", "tiff"},
        {"/home/u/.hidden", "/home/u", ".hidden", ".hidden", ""},
        {"/home/u/.hidden.txt", "/home/u", ".hidden.txt", ".hidden", "txt"},
        {"/a.b/c", "/a.b", "c", "c", ""},
        {"/a//b.jpg//", "/a", "b.jpg", "b", "jpg"},
        {"/out/a.", "/out", "a.", "a", ""},
        {"/p/\xe5\x86\x99\xe7\x9c\x9f.JPG", "/p", "\xe5\x86\x99\xe7\x9c\x9f.JPG",
         "\xe5\x86\x99\xe7\x9c\x9f", "JPG"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFilePathUtils::GetPath(c.path), c.dir) << c.path;
        EXPECT_EQ(CFilePathUtils::GetFilename(c.path), c.name) << c.path;
        EXPECT_EQ(CFilePathUtils::GetFileTitle(c.path), c.title) << c.path;
        EXPECT_EQ(CFilePathUtils::GetFileExt(c.path), c.ext) << c.path;
    }
    // Each part is 300 characters, so both parts must come back whole rather than cut at a fixed
    // length.
    const std::string longPath = "/" + std::string(300, 'd') + "/" + std::string(300, 'n') + ".x";
    EXPECT_EQ(CFilePathUtils::GetPath(longPath), "/" + std::string(300, 'd'));
    EXPECT_EQ(CFilePathUtils::GetFileTitle(longPath), std::string(300, 'n'));
}

TEST(CFilePathUtilsTest, ProgramFolders) {
    qv::test::ScopedEnv app("QUORVEL_APP_DIR", "/opt/quorvel2");
    qv::test::ScopedEnv home("HOME", "/home/u");
    // With the config folder pointing nowhere, the Pictures and Desktop folders expected below are
    // the ones under HOME.
    qv::test::ScopedEnv xdg("XDG_CONFIG_HOME", "/nonexistent-config");
    // The file name comes from the running test binary, while its directory must come from
    // QUORVEL_APP_DIR.
    const std::string exeName = CFilePathUtils::GetFilename(qv::executablePath());
    EXPECT_EQ(CFilePathUtils::GetAppFullPath(), "/opt/quorvel2/" + exeName);
    EXPECT_EQ(CFilePathUtils::GetAppPath(), "/opt/quorvel2");
    EXPECT_EQ(CFilePathUtils::GetAppTitle(), CFilePathUtils::GetFileTitle(exeName));
    EXPECT_EQ(CFilePathUtils::GetPictrePath(), "/home/u/Pictures");
    std::string desk = "unchanged";
    EXPECT_EQ(CFilePathUtils::GetDeskTopDir(desk), 1);
    EXPECT_EQ(desk, "/home/u/Desktop");
    std::string other = "unchanged";
    // GetAppDataDir reports 1 here but leaves its argument as it was, unlike GetDeskTopDir, which
    // fills it in.
    EXPECT_EQ(CFilePathUtils::GetAppDataDir(other), 1);
    EXPECT_EQ(other, "unchanged");
    EXPECT_EQ(CFilePathUtils::GetCompanyName(), "KTX");

    const std::string temp = CFilePathUtils::GetTempPath();
    EXPECT_EQ(temp, qv::privateTempDir());
    struct stat st;
    // lstat does not follow a link, so the mode checked is the directory's own and not that of a
    // link's target.
    ASSERT_EQ(::lstat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
