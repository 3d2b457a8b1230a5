/*
 * Tests UserDefaults, a keyed store kept in a plist text file. Values are set and saved on each
 * call, then read back by another instance at the same path. It creates missing folders with mode
 * 0700 and reads strings as booleans and numbers. A damaged file is moved aside to a .corrupt
 * name, while an unreadable path is left alone. Reads go on while another thread writes, and reads
 * of large values are checked in a child process whose heap is capped.
 */
#include "platform/UserDefaults.h"

#include "platform/plist/PlistText.h"
#include "support/FileUtil.h"
#include "support/ReadAllowance.h"
#include "support/ReadProbe.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

using qv::UserDefaults;
using qv::test::readFileBytes;
using qv::test::TempDir;
using qv::test::writeFileBytes;

TEST(UserDefaultsTest, TypedValuesPersistAndReadBack) {
    TempDir dir;
    const std::string path = dir.file("cfg/Quorvel!2/Preferences.plist");
    {
        UserDefaults d(path);
        EXPECT_FALSE(d.contains("InputMode"));
        EXPECT_EQ(d.getInt("InputMode", 4), 4);
        EXPECT_TRUE(d.setInt("InputMode", 2));
        EXPECT_TRUE(d.setDouble("SSInterval", 0.1));
        EXPECT_TRUE(d.setBool("IsUseOsCmm", true));
        // The string holds quotes, a semicolon, braces, an equals sign and a UTF-8 é, all of which
        // must be escaped or quoted on save to read back unchanged.
        EXPECT_TRUE(d.setString("WorkSpace", "/p/\"sRGB\"; {x} = \xc3\xa9"));
        EXPECT_TRUE(d.setStringArray("RawExtensions", {"dng", "cr2"}));
        EXPECT_TRUE(d.contains("InputMode"));
    }
    // Both the parent folder and the program's folder are created by the first save, with
    // owner-only permissions.
    for (const char* folder : {"cfg", "cfg/Quorvel!2"}) {
        struct stat st;
        ASSERT_EQ(::stat(dir.file(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }

    UserDefaults again(path);
    EXPECT_EQ(again.getInt("InputMode"), 2);
    EXPECT_EQ(again.getDouble("SSInterval"), 0.1);
    EXPECT_TRUE(again.getBool("IsUseOsCmm"));
    EXPECT_EQ(again.getString("WorkSpace"), "/p/\"sRGB\"; {x} = \xc3\xa9");
    EXPECT_EQ(again.getStringArray("RawExtensions"), (std::vector<std::string>{"dng", "cr2"}));
    EXPECT_EQ(again.getInt("RawExtensions", 9), 9) << "an array is not a number";
    EXPECT_TRUE(again.remove("InputMode"));
    EXPECT_FALSE(UserDefaults(path).contains("InputMode"));
}

TEST(UserDefaultsTest, TextsReadAsBooleansAndNumbers) {
    struct Case {
        const char* text;
        bool asBool;
        int asInt;
    };
    // Words such as YES and true read as true, but as numbers they give 0. Leading spaces and a
    // plus sign are accepted, so " +007" is 7. An out-of-range number saturates at INT_MAX, and
    // the empty string is false and 0.
    const Case cases[] = {
        {"1", true, 1},   {"0", false, 0},   {"YES", true, 0},
        {"no", false, 0}, {"true", true, 0}, {" +007", true, 7},
        {"-0", false, 0}, {"", false, 0},    {"99999999999", true, INT_MAX},
    };
    TempDir dir;
    UserDefaults d(dir.file("p.plist"));
    for (const Case& c : cases) {
        d.setString("k", c.text);
        // The defaults passed are the opposite of the expected boolean and -1 for the number, so a
        // read that fell back to the default would fail the check.
        EXPECT_EQ(d.getBool("k", !c.asBool), c.asBool) << c.text;
        EXPECT_EQ(d.getInt("k", -1), c.asInt) << c.text;
    }
}

TEST(UserDefaultsTest, ACorruptFileReadsEmptyAndIsKeptAside) {
    TempDir dir;
    const std::string path = dir.file("Preferences.plist");
    writeFileBytes(path, "{ InputMode = 3; broken");
    UserDefaults d(path);
    EXPECT_FALSE(d.contains("InputMode"));
    EXPECT_EQ(d.getInt("InputMode", 1), 1);
    EXPECT_TRUE(d.setInt("InputMode", 2));
    // The unparsable file is kept byte for byte at ".corrupt" only when the first save replaces
    // it.
    EXPECT_EQ(readFileBytes(path + ".corrupt"), "{ InputMode = 3; broken");
    EXPECT_EQ(UserDefaults(path).getInt("InputMode"), 2);

    // A second damaged file is kept too, beside the first rather than over it.
    writeFileBytes(path, "( \"an array at the top\" )");
    UserDefaults again(path);
    EXPECT_TRUE(again.setInt("InputMode", 4));
    EXPECT_EQ(readFileBytes(path + ".corrupt"), "{ InputMode = 3; broken");
    // With ".corrupt" already taken, the next damaged file goes to ".corrupt.1".
    EXPECT_EQ(readFileBytes(path + ".corrupt.1"), "( \"an array at the top\" )");
    EXPECT_EQ(UserDefaults(path).getInt("InputMode"), 4);
}

// Something at the path that only cannot be read is neither moved nor replaced; the value
// stays in memory and saves fail.
TEST(UserDefaultsTest, AnUnreadableFileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("Preferences.plist");
    std::filesystem::create_directory(path);
    UserDefaults d(path);
    EXPECT_FALSE(d.setInt("InputMode", 2));
    EXPECT_EQ(d.getInt("InputMode", 1), 2);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // Only the directory is left in the folder: no ".corrupt" copy and no leftover file from the
    // failed save.
    EXPECT_EQ(qv::test::folderEntries(dir.path()), std::vector<std::string>{"Preferences.plist"});
}

TEST(UserDefaultsTest, StandardFileFollowsTheConfigFolder) {
    qv::test::ScopedEnv env("QUORVEL_CONFIG_DIR", "/somewhere/q");
    EXPECT_EQ(UserDefaults::standardPath(), "/somewhere/q/Preferences.plist");
}

TEST(UserDefaultsTest, ConcurrentReadsWhileAnotherThreadWrites) {
    TempDir dir;
    UserDefaults d(dir.file("p.plist"));
    d.setInt("n", 0);
    std::thread writer([&] {
        for (int i = 1; i <= 20; ++i) {
            d.setInt("n", i);
        }
    });
    int last = 0;
    for (int i = 0; i < 2000; ++i) {
        const int n = d.getInt("n", -1);
        // Each save is complete before the next, so a reader must never see the value go down.
        EXPECT_GE(n, last);
        last = n;
    }
    writer.join();
    EXPECT_EQ(d.getInt("n"), 20);
    EXPECT_EQ(UserDefaults(dir.file("p.plist")).getInt("n"), 20);
}

} // namespace

namespace {

// Every typed read of a key holding a large value stays within what the file may take in
// memory (16 bytes per byte of text plus 1 MB): it takes what it needs in place, never a copy
// of the whole value. Each file is read by a child whose heap is counted and capped there.
TEST(UserDefaultsTest, ReadsOfALargeValueStayWithinTheFilesAllowance) {
    using qv::test::numberedPiece;
    using qv::test::samePiece;
    using qv::test::textOfSize;
    // Each case is an 8 MiB text, so the allowance is 16 × 8 MiB + 1 MiB = 129 MiB of heap.
    constexpr size_t kMB = size_t{1} << 20;
    constexpr size_t kSize = 8 * kMB;
    // Many keys or strings just over an inline length must read within the allowance, while the
    // text made of empty strings must be reported as "refused".
    const qv::test::ProbeCase cases[] = {
        {"keys just past the inline length",
         textOfSize("{ A = {", numberedPiece("%016zx=a;"), "}; }", kSize), "read"},
        {"strings just past the inline length",
         textOfSize("{ A = (", numberedPiece("\"%016zx\", "), "a); }", kSize), "read"},
        {"empty strings", textOfSize("{ A = (", samePiece("\"\", "), "a); }", kSize), "refused"},
    };
    TempDir dir;
    qv::test::expectReadsWithinAllowance("plist_read_probe", "defaults",
                                         dir.file("Preferences.plist"), cases);
}

} // namespace
