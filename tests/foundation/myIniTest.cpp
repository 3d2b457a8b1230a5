/*
 * Exercises myIni, which reads and rewrites section/key text files at the path given on each call.
 * Writes are checked against exact expected file bytes, and reads against the matching rules for
 * headers, keys and values. Number and vector helpers are checked against their text forms.
 * Further cases show that refused writes leave the file untouched, and that a directory, a missing
 * folder, a FIFO or a huge comma value is not replaced, does not block and does not exhaust
 * memory.
 */
#include "foundation/myIni.h"

#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

namespace {

using qv::test::readFileBytes;
using qv::test::TempDir;
using qv::test::writeFileBytes;

// Golden files: the text before and after one WritePrivateProfileString.
TEST(myIniTest, WritesGiveTheExpectedFiles) {
    // A 300-character value, so the case using it shows that a long existing line is copied
    // through unchanged.
    const std::string longValue(300, 'L');
    struct Case {
        const char* name;
        std::optional<std::string> before;
        const char *section, *key, *value;
        std::string after;
    };
    // The expected texts show the rewrite rules. Entries are written "key = value", and every line
    // matching the key is replaced. Runs of blank lines shrink to one, kept only before a later
    // existing header. A new key follows its section's last entry, and a new section is appended
    // with no blank line before it. Text after a tab is dropped, and a missing final line feed is
    // added.
    const Case cases[] = {
        {"new file", std::nullopt, "SETTINGS", "MODE", "1", "[SETTINGS]\nMODE = 1\n"},
        {"empty file", "", "S", "K", "V", "[S]\nK = V\n"},
        {"new key, last section", "[A]\nx = 1\n\n[B]\ny = 2\n", "B", "z", "3",
         "[A]\nx = 1\n\n[B]\ny = 2\nz = 3\n"},
        {"new key, earlier section", "[A]\nx = 1\n\n[B]\ny = 2\n", "A", "z", "3",
         "[A]\nx = 1\nz = 3\n\n[B]\ny = 2\n"},
        {"existing key, comments kept, blank lines made regular",
         "# head\n\n[A]\n\nx=1\n# note\ny = 2\n\n\n[B]\n# tail\nk = v\n", "A", "x", "5",
         "# head\n[A]\nx = 5\n# note\ny = 2\n\n[B]\n# tail\nk = v\n"},
        {"new section without a blank line", "[A]\nx = 1\n", "C", "k", "v",
         "[A]\nx = 1\n[C]\nk = v\n"},
        {"every matching line replaced", "[A]\nx = 1\nx = 2\n", "A", "x", "3",
         "[A]\nx = 3\nx = 3\n"},
        {"text after a tab dropped", "[A]\nx = 1\tnote\n", "A", "y", "2", "[A]\nx = 1\ny = 2\n"},
        {"long line kept whole", "[A]\nlong = " + longValue + "\n", "A", "x", "1",
         "[A]\nlong = " + longValue + "\nx = 1\n"},
        {"value cut at a tab", "[A]\n", "A", "x", "a b\tc", "[A]\nx = a b\n"},
        {"no final line feed", "[A]\nx = 1", "A", "x", "2", "[A]\nx = 2\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("PSYN.INI");
        if (c.before) {
            writeFileBytes(path, *c.before);
        }
        myIni ini;
        // After a successful write, reading the key back gives the value up to its first tab. find
        // returns npos when there is no tab, so substr keeps the whole value.
        EXPECT_TRUE(ini.WritePrivateProfileString(c.section, c.key, c.value, path.c_str()))
            << c.name;
        EXPECT_EQ(readFileBytes(path), c.after) << c.name;
        EXPECT_EQ(ini.GetPrivateProfileString(c.section, c.key, "", path.c_str()),
                  std::string(c.value).substr(0, std::string(c.value).find('\t')))
            << c.name;
    }
}

TEST(myIniTest, ReadsFollowTheMatchingRules) {
    TempDir dir;
    const std::string path = dir.file("PSYN.INI");
    // Covers a key before any header, space-sensitive keys, a tab inside a value, whitespace-only
    // and empty values, a comment line holding '[', a value starting with '[', and a header ending
    // in CR LF.
    writeFileBytes(path, "MODE = 0\n"
                         "[SETTINGS]\n"
                         "MODE=1\n"
                         " KEY = v\n"
                         "A  = 2\n"
                         "TAB = x\ty\n"
                         "SP=   \n"
                         "EMPTY =\n"
                         "# [comment, not a header\n"
                         "MODE = 7\n"
                         "NEXT = [x\n"
                         "AFTER = 1\n"
                         "[OTHER]\n"
                         "MODE = 9\n"
                         "[CR]\r\n"
                         "K = 1\n");
    struct Case {
        const char *section, *key, *expected;
    };
    // Keys match with their spaces, so " KEY" and "A " are found while "KEY" and "A" give the
    // default; section names are case-sensitive. The first MODE in SETTINGS wins over the later 7.
    // "SP=   " gives two spaces. An empty value gives the default. After "NEXT = [x", both NEXT
    // and AFTER give the default. The "[CR]" header with its trailing CR is not matched.
    const Case cases[] = {
        {"SETTINGS", "MODE", "1"},     {"SETTINGS", " KEY", "v"},     {"SETTINGS", "KEY", "dflt"},
        {"SETTINGS", "A ", "2"},       {"SETTINGS", "A", "dflt"},     {"SETTINGS", "TAB", "x"},
        {"SETTINGS", "SP", "  "},      {"SETTINGS", "EMPTY", "dflt"}, {"SETTINGS", "NEXT", "dflt"},
        {"SETTINGS", "AFTER", "dflt"}, {"OTHER", "MODE", "9"},        {"settings", "MODE", "dflt"},
        {"MISSING", "MODE", "dflt"},   {"CR", "K", "dflt"},
    };
    myIni ini;
    for (const Case& c : cases) {
        EXPECT_EQ(ini.GetPrivateProfileString(c.section, c.key, "dflt", path.c_str()), c.expected)
            << c.section << "/" << c.key;
    }

    // A 4-byte buffer holds three characters plus the terminator. The call returns the copied
    // length 3, while GetValue keeps the full "abcdef" from that read.
    char buf[4];
    writeFileBytes(dir.file("six.ini"), "[S]\nK = abcdef\n");
    EXPECT_EQ(
        ini.GetPrivateProfileString("S", "K", "", buf, sizeof buf, dir.file("six.ini").c_str()), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(ini.GetValue(), "abcdef");
    EXPECT_EQ(ini.GetPrivateProfileInt("SETTINGS", "MODE", -1, path.c_str()), 1);
    // An empty value, a non-numeric value and a file that does not exist all give the default.
    EXPECT_EQ(ini.GetPrivateProfileInt("SETTINGS", "EMPTY", -1, path.c_str()), -1);
    EXPECT_EQ(ini.GetPrivateProfileInt("SETTINGS", "KEY", -1, path.c_str()), -1);
    EXPECT_EQ(ini.GetPrivateProfileInt("S", "K", -1, dir.file("none.ini").c_str()), -1);
}

TEST(myIniTest, NumbersAndVectors) {
    TempDir dir;
    const std::string path = dir.file("n.ini");
    myIni ini;
    // Doubles are written with ten decimals and vectors as comma-terminated lists. 0.1 reads back
    // equal because "0.1000000000" parses to the same double.
    ASSERT_TRUE(ini.WritePrivateProfileDouble("N", "d", 0.1, path.c_str()));
    ASSERT_TRUE(ini.WritePrivateProfileInt("N", "i", -42, path.c_str()));
    ASSERT_TRUE(ini.WritePrivateProfileDoubleVector("N", "v", {1.5, -2, 3}, path.c_str()));
    std::vector<double> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(i * 1.25);
    }
    ASSERT_TRUE(ini.WritePrivateProfileDoubleVector("N", "many", many, path.c_str()));
    EXPECT_EQ(ini.GetPrivateProfileString("N", "d", "", path.c_str()), "0.1000000000");
    EXPECT_EQ(ini.GetPrivateProfileString("N", "v", "", path.c_str()),
              "1.5000000000,-2.0000000000,3.0000000000,");
    EXPECT_EQ(ini.GetPrivateProfileDouble("N", "d", 9, path.c_str()), 0.1);
    EXPECT_EQ(ini.GetPrivateProfileInt("N", "i", 9, path.c_str()), -42);

    std::vector<double> out;
    // A vector read succeeds only when the stored count equals the default's count. Otherwise out
    // becomes the default and the call returns false, as with two defaults against three stored
    // values or a missing key.
    EXPECT_TRUE(ini.GetPrivateProfileDoubleVector("N", "v", {0, 0, 0}, out, path.c_str()));
    EXPECT_EQ(out, (std::vector<double>{1.5, -2, 3}));
    EXPECT_FALSE(ini.GetPrivateProfileDoubleVector("N", "v", {7, 8}, out, path.c_str()));
    EXPECT_EQ(out, (std::vector<double>{7, 8}));
    EXPECT_FALSE(ini.GetPrivateProfileDoubleVector("N", "none", {7}, out, path.c_str()));
    EXPECT_EQ(out, std::vector<double>{7});
    EXPECT_TRUE(
        ini.GetPrivateProfileDoubleVector("N", "many", std::vector<double>(20), out, path.c_str()));
    EXPECT_EQ(out, many);

    // The entry "key=value" is split at '=' and stored with its value cut at the tab; text with no
    // '=' is refused.
    ASSERT_TRUE(ini.WritePrivateProfileSection("N", "s=a b\tc", path.c_str()));
    EXPECT_EQ(ini.GetPrivateProfileString("N", "s", "", path.c_str()), "a b");
    EXPECT_FALSE(ini.WritePrivateProfileSection("N", "no separator", path.c_str()));
}

TEST(myIniTest, RefusedWritesLeaveTheFileAlone) {
    TempDir dir;
    const std::string path = dir.file("PSYN.INI");
    const std::string before = "[A]\nx = 1\ny = 2\n";
    struct Case {
        const char *section, *key, *value;
    };
    // Each case puts '=', '[', a leading '#' or a line feed into a key, section or value. Every
    // such write returns false, and the file bytes and the other keys stay as before.
    const Case cases[] = {
        {"A", "k=v", "1"},  {"A", "k[1]", "1"}, {"A", "#k", "1"},   {"A\n[B]", "k", "1"},
        {"A", "k\nz", "1"}, {"A", "x", "[ab"},  {"A", "x", "a [b"},
    };
    myIni ini;
    for (const Case& c : cases) {
        writeFileBytes(path, before);
        EXPECT_FALSE(ini.WritePrivateProfileString(c.section, c.key, c.value, path.c_str()))
            << c.key << " = " << c.value;
        EXPECT_EQ(readFileBytes(path), before);
        EXPECT_EQ(ini.GetPrivateProfileString("A", "y", "", path.c_str()), "2");
    }

    // Something that cannot be read is not replaced by a file made from nothing.
    std::filesystem::create_directory(dir.file("folder.ini"));
    // A directory at the path makes the write fail and stays a directory. A path in a missing
    // folder also fails, and the folder listing shows that neither call created anything.
    EXPECT_FALSE(ini.WritePrivateProfileInt("A", "x", 1, dir.file("folder.ini").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.ini")));
    EXPECT_FALSE(ini.WritePrivateProfileInt("A", "x", 1, dir.file("missing/x.ini").c_str()));
    EXPECT_EQ(qv::test::folderEntries(dir.path()),
              (std::vector<std::string>{"PSYN.INI", "folder.ini"}));
}

// A FIFO at the path has no writer: neither a read nor a write may wait for one.
TEST(myIniTest, AFifoIsNeitherWaitedForNorReplaced) {
    TempDir dir;
    const std::string fifo = dir.file("PSYN.INI");
    // returnsInTime fails the test if opening the FIFO blocks waiting for a writer; the read must
    // give the default and the write must return false.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(qv::test::returnsInTime([&] {
        myIni ini;
        return ini.GetPrivateProfileInt("A", "x", -1, fifo.c_str()) == -1 &&
               !ini.WritePrivateProfileInt("A", "x", 1, fifo.c_str());
    }));
    struct stat st;
    // lstat examines the path itself, so this shows the FIFO is still there and no regular file
    // took its place.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace

namespace {

// A vector value of fifteen million commas: the read is refused (its count is not the
// default's) without holding a double for every comma.
TEST(myIniTest, AValueOfCommasStaysWithinMemory) {
    constexpr size_t kMB = size_t{1} << 20;
    TempDir dir;
    const std::string path = dir.file("PSYN.INI");
    // Fifteen MiB of commas after "v = ".
    writeFileBytes(path, "[A]\nv = " + std::string(15 * kMB, ',') + "\n");
    // The read must refuse the count mismatch against two defaults while peak memory stays under
    // 150 MiB. One double per comma alone would need 15 MiB * 8 = 120 MiB.
    EXPECT_TRUE(qv::test::returnsWithinMemory(
        [&] {
            myIni ini;
            std::vector<double> out;
            return !ini.GetPrivateProfileDoubleVector("A", "v", {1.0, 2.0}, out, path.c_str()) &&
                   out == std::vector<double>{1.0, 2.0};
        },
        150 * kMB));
}

} // namespace
