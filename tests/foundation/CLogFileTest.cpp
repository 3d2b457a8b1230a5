/*
 * Checks CLogFile, the program-wide error-file list of CRecordErrorFile, and the default-returning
 * readers CReadIni and CFileVersionUtils.
 */
#include "foundation/CLogFile.h"
#include "foundation/CFileVersionUtils.h"
#include "foundation/CReadIni.h"
#include "foundation/CRecordErrorFile.h"

#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Open empties an existing file. AddString reports success, yet the file is still empty after
// Close. Open in a missing folder fails.
TEST(CLogFileTest, OpenEmptiesAndAddStringWritesNothing) {
    qv::test::TempDir dir;
    const std::string path = dir.file("log.txt");
    qv::test::writeFileBytes(path, "earlier run");
    CLogFile log;
    ASSERT_TRUE(log.Open(path));
    EXPECT_EQ(qv::test::readFileBytes(path), "");
    EXPECT_TRUE(log.AddString("hello"));
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(qv::test::readFileBytes(path), "");
    EXPECT_FALSE(log.Open(dir.file("missing/log.txt")));
}

// AddErrorFile records a name only while a CRecordErrorFile object exists. The list itself
// outlives the recorder, so c.jpg is still there afterwards, while before.jpg and after.jpg were
// dropped.
TEST(CLogFileTest, ErrorFilesAreRecordedOnlyWhileARecorderLives) {
    CRecordErrorFile::AddErrorFile("before.jpg");
    EXPECT_TRUE(CRecordErrorFile::GetErrorFiles().empty());
    {
        CRecordErrorFile recorder;
        CRecordErrorFile::AddErrorFile("a.jpg");
        CRecordErrorFile::AddErrorFile("b.tif");
        EXPECT_EQ(CRecordErrorFile::GetErrorFiles(), (std::vector<std::string>{"a.jpg", "b.tif"}));
        CRecordErrorFile::ClearErrorFile();
        EXPECT_TRUE(CRecordErrorFile::GetErrorFiles().empty());
        CRecordErrorFile::AddErrorFile("c.jpg");
        EXPECT_FALSE(CRecordErrorFile::CheckDNGConverter());
    }
    CRecordErrorFile::AddErrorFile("after.jpg");
    EXPECT_EQ(CRecordErrorFile::GetErrorFiles(), std::vector<std::string>{"c.jpg"});
    // The list is the program's: left filled, it would be what the next test finds first.
    CRecordErrorFile::ClearErrorFile();
}

// CReadIni gives back the defaults even after Load, and ReadString returns the very pointer passed
// in. CFileVersionUtils fails Init and leaves GetInfo's output as it was.
TEST(CLogFileTest, StubReadersGiveTheirDefaults) {
    CReadIni ini("a", "b");
    ini.Load();
    EXPECT_EQ(ini.ReadInt("S", "k", 17), 17);
    const char* def = "dflt";
    EXPECT_EQ(ini.ReadString("S", "k", def), def);

    CFileVersionUtils version;
    EXPECT_FALSE(version.Init("/bin/sh"));
    const char* value = "untouched";
    EXPECT_FALSE(version.GetInfo("FileVersion", value));
    EXPECT_STREQ(value, "untouched");
}

} // namespace
