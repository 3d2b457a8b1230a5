/*
 * Tests a set of unrelated helpers: collision-free file naming, time strings, hue-to-colour
 * conversion, radian wrapping and byte swapping. It also covers memory handle copying and saving,
 * splitting a block of zero-terminated strings, and the debug log location. File tests work inside
 * a TempDir. The debug log test points the application folder at that directory through an
 * environment variable scoped to the test.
 */
#include "foundation/CUtils.h"

#include "platform/Handle.h"
#include "support/FileUtil.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

using qv::test::TempDir;
using qv::test::writeFileBytes;

TEST(CUtilsTest, UniqueNamesSkipEverythingThatExists) {
    TempDir dir;
    writeFileBytes(dir.file("a.jpeg"), "x");
    writeFileBytes(dir.file("a_00002.jpeg"), "x");
    // A dangling link is not a file, but its name is taken all the same.
    ASSERT_EQ(::symlink("nowhere", dir.file("a_00003.jpeg").c_str()), 0);
    writeFileBytes(dir.file("noext"), "x");

    struct Case {
        std::string in;
        bool changed;
        std::string out;
    };
    // a.jpeg, a_00002.jpeg and the dangling link a_00003.jpeg occupy names, so the first free
    // suffix is 00004. A name without an extension gains the suffix plus a trailing dot. A free
    // name is returned unchanged, with false.
    const Case cases[] = {
        {dir.file("a.jpeg"), true, dir.file("a_00004.jpeg")},
        {dir.file("noext"), true, dir.file("noext_00002.")},
        {dir.file("free.jpeg"), false, dir.file("free.jpeg")},
    };
    for (const Case& c : cases) {
        std::string path = c.in;
        EXPECT_EQ(CUtils::GetUniqFileName(path), c.changed) << c.in;
        EXPECT_EQ(path, c.out);
    }

    // A bare name stays in the current folder.
    const std::string cwd = std::filesystem::current_path().string();
    // The working folder belongs to the whole process, so it is restored right after the call and
    // before any check.
    std::filesystem::current_path(dir.path());
    std::string bare = "a.jpeg";
    const bool changed = CUtils::GetUniqFileName(bare);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(changed);
    EXPECT_EQ(bare, "a_00004.jpeg");
}

TEST(CUtilsTest, UniqueNamesRunOutAfter9998) {
    TempDir dir;
    const std::string path = dir.file("Batch_log.txt");
    writeFileBytes(path, "");
    // Creates every suffix from 2 through 9999, so no candidate remains. GetUniqFileName must then
    // return false and leave the path as given.
    for (int n = 2; n <= 9999; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "Batch_log_%05d.txt", n);
        const int fd = ::open(dir.file(name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    std::string p = path;
    EXPECT_FALSE(CUtils::GetUniqFileName(p));
    EXPECT_EQ(p, path);
}

TEST(CUtilsTest, TimeStringNamesTheDay) {
    struct Case {
        int year, month, day, wday, hour, minute, second;
        const char* text;
    };
    const Case cases[] = {
        {2026, 12, 16, 3, 17, 5, 6, "Wed Dec 16 17:05:06 2026"},
        {2027, 3, 1, 1, 0, 0, 0, "Mon Mar 01 00:00:00 2027"},
        {2028, 2, 29, 2, 23, 59, 59, "Tue Feb 29 23:59:59 2028"},
    };
    for (const Case& c : cases) {
        // Only the printed fields are set, with the weekday supplied in tm_wday. The text follows
        // the C asctime layout without its newline, with a two-digit zero-padded day of the month.
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_wday = c.wday;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(CUtils::FormatTimeString(t), c.text);
    }
    // Now, in the same form: English names, the day of the month and the year.
    const std::string s = CUtils::GetCurrentTimeString();
    ASSERT_EQ(s.size(), 24u) << s;
    const std::string days = "Mon Tue Wed Thu Fri Sat Sun";
    const std::string months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
    EXPECT_NE(days.find(s.substr(0, 3)), std::string::npos) << s;
    EXPECT_NE(months.find(s.substr(4, 3)), std::string::npos) << s;
    // A '9' marks a digit and an 'x' skips a name letter; every other character must match
    // exactly. The loop starts at 3 because the weekday was already checked against the list.
    const std::string pattern = "xxx xxx 99 99:99:99 9999";
    for (size_t i = 3; i < s.size(); ++i) {
        if (pattern[i] == '9') {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(s[i]))) << s;
        } else if (pattern[i] != 'x') {
            EXPECT_EQ(s[i], pattern[i]) << s;
        }
    }
}

TEST(CUtilsTest, HueColours) {
    RGBColor c{};
    // Hue 0 is full red with no green, and 180 has no red but some green and blue. 390 must give
    // the same bytes as 30, so hues wrap every 360.
    CUtils::GetLChColor(0.0, c);
    EXPECT_EQ(c.red, 65535);
    EXPECT_EQ(c.green, 0);
    CUtils::GetLChColor(180.0, c);
    EXPECT_EQ(c.red, 0);
    EXPECT_GT(c.green, 0);
    EXPECT_GT(c.blue, 0);
    RGBColor a{}, b{};
    CUtils::GetLChColor(30.0, a);
    CUtils::GetLChColor(390.0, b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // Only the absence of a trap is checked for NaN and huge magnitudes; the colour written is not
    // compared.
    for (double h : {std::nan(""), 1e300, -1e300}) {
        CUtils::GetLChColor(h, c); // must not trap on values that are not angles
    }
}

TEST(CUtilsTest, AnglesAndByteOrder) {
    // CLipRadian wraps into [0, twoPi). -0.5 becomes twoPi - 0.5, both twoPi and -twoPi become 0,
    // and 7 becomes 7 - twoPi.
    const double twoPi = 6.28318530716;
    struct Case {
        double in, out;
    };
    const Case cases[] = {
        {-0.5, twoPi - 0.5}, {twoPi, 0.0},  {7.0, 7.0 - twoPi},
        {0.0, 0.0},          {-twoPi, 0.0}, {1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(CUtils::CLipRadian(c.in), c.out) << c.in;
    }
    // Switch reverses the byte order at 32 and 16 bits. ScaleX and ScaleY return their input
    // unchanged, and IsWin9x is false.
    EXPECT_EQ(CUtils::Switch(uint32_t{0x11223344}), 0x44332211u);
    EXPECT_EQ(CUtils::Switch(uint16_t{0x1122}), 0x2211);
    EXPECT_EQ(CUtils::ScaleX(-7), -7);
    EXPECT_EQ(CUtils::ScaleY(12), 12);
    EXPECT_FALSE(CUtils::IsWin9x());
}

TEST(CUtilsTest, MemoryBlocks) {
    char** src = qv::newHandle(5);
    ASSERT_NE(src, nullptr);
    std::memcpy(*src, "abcde", 5);
    char** dst = qv::newHandle(1);
    // CopyHandle resizes dst from 1 byte to the 5 bytes of src, then copies the contents.
    ASSERT_TRUE(CUtils::CopyHandle(src, dst));
    ASSERT_EQ(qv::getHandleSize(dst), 5u);
    EXPECT_EQ(std::memcmp(*dst, "abcde", 5), 0);
    // FillHandle with a second argument of 0 is expected to leave the bytes as they were.
    CUtils::FillHandle(dst, 0);
    EXPECT_EQ(std::memcmp(*dst, "abcde", 5), 0);

    char** copy = CUtils::CopyHandle(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(*copy, "abcde", 5), 0);
    // A null source sets the destination handle to null and still reports success.
    EXPECT_TRUE(CUtils::CopyHandle(nullptr, copy));
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(CUtils::CopyHandle(nullptr), nullptr);

    TempDir dir;
    EXPECT_TRUE(CUtils::SaveHandle(src, dir.file("dump.bin")));
    EXPECT_EQ(qv::test::readFileBytes(dir.file("dump.bin")), "abcde");
    // Saving into a folder that does not exist fails rather than creating the folder.
    EXPECT_FALSE(CUtils::SaveHandle(src, dir.file("missing/dump.bin")));
    qv::disposeHandle(src);
    qv::disposeHandle(dst);
}

TEST(CUtilsTest, SplitsZeroTerminatedStrings) {
    struct Case {
        std::string block;
        unsigned long length;
        std::vector<std::string> out;
    };
    // A string counts only if its terminating zero lies within length. An empty string, or a
    // double zero, ends the list, and a length of 0 gives nothing. out starts with one nullptr,
    // and each expected result lacks it, so MultiToCStrings replaces the contents.
    const Case cases[] = {
        {std::string("ab\0cd\0\0", 7), 7, {"ab", "cd"}},
        {std::string("ab\0cd\0", 6), 6, {"ab", "cd"}},
        {std::string("ab\0cdef", 7), 7, {"ab"}}, // the last string runs past the end
        {std::string("ab\0cd\0", 6), 4, {"ab"}},
        {std::string("\0ab\0", 4), 4, {}},
        {std::string("x\0", 2), 0, {}},
    };
    for (const Case& c : cases) {
        std::string block = c.block;
        std::vector<char*> out{nullptr};
        CUtils::MultiToCStrings(reinterpret_cast<unsigned char*>(block.data()), c.length, out);
        EXPECT_EQ(std::vector<std::string>(out.begin(), out.end()), c.out);
    }
}

TEST(CUtilsTest, DebugLogIsCreatedEmptyInTheApplicationFolder) {
    TempDir dir;
    qv::test::ScopedEnv app("QUORVEL_APP_DIR", dir.path().string());
    writeFileBytes(dir.file("debug_log.txt"), "old");
    // The log file already holds "old", and after this call it is expected to exist and be empty.
    CUtils::DebugLogOut("text");
    EXPECT_EQ(qv::test::readFileBytes(dir.file("debug_log.txt")), "");

    std::string item, list;
    // Both generated names are expected to end in " item" and " list".
    CUtils::GetSerialFileName(item, list);
    EXPECT_EQ(item.substr(item.size() - 5), " item");
    EXPECT_EQ(list.substr(list.size() - 5), " list");
}

} // namespace
