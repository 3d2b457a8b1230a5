#include "foundation/CCSVFile.h"

#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using qv::test::TempDir;
using qv::test::writeFileBytes;

std::vector<std::string> texts(const std::vector<char*>& fields) {
    return std::vector<std::string>(fields.begin(), fields.end());
}

TEST(CCSVFileTest, SplitsAtEveryCommaAndNothingElse) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"1,2,3\n", {"1", "2", "3\n"}},
        {"a,,b\n", {"a", "", "b\n"}},
        {"", {""}},
        {",", {"", ""}},
        {" a , b ", {" a ", " b "}},
        {"\"q,u\"", {"\"q", "u\""}},
        {"# not a comment;x", {"# not a comment;x"}},
        {"0.5\r\n", {"0.5\r\n"}},
    };
    CCSVFile csv;
    for (const Case& c : cases) {
        std::vector<char*> fields;
        csv.ParseString(c.line, fields);
        EXPECT_EQ(texts(fields), c.fields) << c.line;
    }
}

TEST(CCSVFileTest, CountsLinesAndFieldsWithoutLosingItsPlace) {
    TempDir dir;
    const std::string path = dir.file("lut.csv");
    writeFileBytes(path, "a,b,c,d,e,f\n1,2\n3");
    CCSVFile csv(path);
    EXPECT_EQ(csv.GetPath(), path);
    std::vector<char*> fields;
    ASSERT_TRUE(csv.GetData(fields));
    EXPECT_EQ(csv.GetColNum(), 3);
    EXPECT_EQ(csv.GetRowNum(), 6);
    ASSERT_TRUE(csv.GetData(fields));
    ASSERT_TRUE(csv.GetData(fields));
    EXPECT_FALSE(csv.GetData(fields));
    EXPECT_EQ(texts(fields),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f\n", "1", "2\n", "3"}));

    // Earlier fields stay valid after more lines are read.
    std::vector<char*> all;
    csv.GetAllDatas(all);
    EXPECT_EQ(texts(all), texts(fields));
    EXPECT_EQ(texts(fields)[0], "a");
}

TEST(CCSVFileTest, EmptyMissingAndOverlongFiles) {
    TempDir dir;
    writeFileBytes(dir.file("empty.csv"), "");
    CCSVFile empty;
    ASSERT_TRUE(empty.Open(dir.file("empty.csv")));
    std::vector<char*> fields;
    EXPECT_FALSE(empty.GetData(fields));
    EXPECT_TRUE(fields.empty());
    EXPECT_EQ(empty.GetColNum(), 0);
    EXPECT_EQ(empty.GetRowNum(), 0);

    CCSVFile missing;
    EXPECT_FALSE(missing.Open(dir.file("none.csv")));
    EXPECT_FALSE(missing.GetData(fields));
    EXPECT_EQ(missing.GetColNum(), 0);

    // A line longer than the 4,095-character read is taken in pieces, each as a line.
    writeFileBytes(dir.file("long.csv"), std::string(5000, 'x') + ",y\n");
    CCSVFile longLines(dir.file("long.csv"));
    EXPECT_EQ(longLines.GetColNum(), 2);
    ASSERT_TRUE(longLines.GetData(fields));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(std::string(fields[0]).size(), 4095u);
}

// Only regular files are tables: a FIFO (no writer) or a device must not hang or feed the
// reader for ever.
TEST(CCSVFileTest, OnlyRegularFilesOpen) {
    TempDir dir;
    const std::string fifo = dir.file("lut.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(qv::test::returnsInTime([&] {
        CCSVFile csv;
        return !csv.Open(fifo);
    }));
    CCSVFile device;
    EXPECT_FALSE(device.Open("/dev/zero"));
    CCSVFile folder;
    EXPECT_FALSE(folder.Open(dir.path().string()));
}

} // namespace

namespace {

// A file of commas: each byte is a field, so a reader that kept a separate string per field
// would take some forty times the file's size. Read under an address-space limit of ten
// times the file, the reader refuses a file over its size cap and stops handing out fields
// at its field cap, and everything it handed out is still there.
TEST(CCSVFileTest, AFileOfCommasStaysWithinMemory) {
    constexpr size_t kMB = size_t{1} << 20;
    TempDir dir;
    writeFileBytes(dir.file("over.csv"), std::string(20 * kMB, ','));
    std::string justUnder(CCSVFile::kMaxFileBytes - 1, ',');
    justUnder[0] = 'a';
    writeFileBytes(dir.file("under.csv"), justUnder);

    EXPECT_TRUE(qv::test::returnsWithinMemory(
        [&] {
            CCSVFile over;
            if (over.Open(dir.file("over.csv"))) {
                return false;
            }
            CCSVFile under;
            if (!under.Open(dir.file("under.csv"))) {
                return false;
            }
            std::vector<char*> fields;
            under.GetAllDatas(fields);
            std::vector<char*> more;
            // Lines are handed out whole, so the cap is met within one line of 4,096 fields.
            return fields.size() <= CCSVFile::kMaxFields &&
                   fields.size() > CCSVFile::kMaxFields - 4096 && std::string(fields[0]) == "a" &&
                   *fields.back() == '\0' && !under.GetData(more) && more.empty();
        },
        200 * kMB));
}

} // namespace
