/*
 * Tests CIniFile, a store of sections of keys kept as a property-list text file. Values go in as
 * strings, ints, doubles and double vectors, and typed reads give them back. A read falls back to
 * the caller's default when the file, the section or the key is missing or unusable. Each write
 * saves the file and keeps every other section and key, and a damaged file is copied aside first.
 * A batch holds writes in memory until CommitBatch, and a ReadScope lets reads share one parse.
 * Some tests run their work in child processes so that time or memory can be bounded.
 */
#include "foundation/CIniFile.h"

#include "platform/plist/PlistText.h"
#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/ReadAllowance.h"
#include "support/ReadProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace {

using qv::test::readFileBytes;
using qv::test::TempDir;
using qv::test::writeFileBytes;

// Each string needs quoting or escaping in a property list: it may be empty, hold syntax
// characters, trailing spaces or control characters, or hold an embedded NUL. The two-argument
// std::string keeps the NUL, where a plain literal would end at it. Others are multibyte text,
// bytes that are not UTF-8, comment markers, or a path over a thousand characters.
const std::string kAwkward[] = {
    "",
    "\";{}=\\",
    "spaces  inside and at the end ",
    "line\nbreak\ttab\r",
    std::string("nul\0byte", 8),
    "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
    "\xff not UTF-8",
    "/* c */ // c",
    std::string(1000, 'p') + "/long/path.jpg",
};

// Each string is the section, the key and the value at once, so quoting is checked in all three
// places. Every write comes before any read, so a later write must leave each earlier entry
// intact.
TEST(CIniFileTest, AwkwardStringsRoundTrip) {
    TempDir dir;
    CIniFile ini(dir.file("doc.hbp"));
    for (const std::string& s : kAwkward) {
        ASSERT_EQ(ini.WriteString(s, s, s), 1);
    }
    for (const std::string& s : kAwkward) {
        EXPECT_EQ(ini.ReadString(s, s, "missing"), s);
    }
}

// memcmp compares bit patterns, so -0.0 must come back as negative zero and the subnormal 4.9e-324
// must not round to zero. EXPECT_EQ would accept 0.0 for -0.0.
TEST(CIniFileTest, DoublesRoundTripToTheLastBit) {
    TempDir dir;
    CIniFile ini(dir.file("d.hbp"));
    const double values[] = {0.1,     1.0 / 3.0, -0.0,      4.9e-324, DBL_MAX,
                             -1e-300, M_PI,      123456789, HUGE_VAL, -HUGE_VAL};
    std::vector<double> vec(std::begin(values), std::end(values));
    for (size_t i = 0; i < vec.size(); ++i) {
        ASSERT_EQ(ini.WriteDouble("D", std::to_string(i), vec[i]), 1);
    }
    ini.WriteDoubleVector("D", "vec", vec);
    // NaN never compares equal, so it is checked only with isnan at the end.
    ini.WriteDouble("D", "nan", std::nan(""));
    for (size_t i = 0; i < vec.size(); ++i) {
        const double back = ini.ReadDouble("D", std::to_string(i), 7.0);
        EXPECT_EQ(std::memcmp(&back, &vec[i], sizeof back), 0) << vec[i];
    }
    std::vector<double> out;
    // The default has the same length as the stored vector. A default of another length makes the
    // read fail, as RangeAndVectorSizeRules shows.
    ASSERT_TRUE(ini.ReadDoubleVector("D", "vec", std::vector<double>(vec.size()), out));
    EXPECT_EQ(std::memcmp(out.data(), vec.data(), vec.size() * sizeof(double)), 0);
    EXPECT_TRUE(std::isnan(ini.ReadDouble("D", "nan", 0.0)));
}

// The stored text is parsed from the start: leading spaces and a sign are accepted, and parsing
// stops at the first character that does not fit. Text with no digits gives 0, not the default 42.
TEST(CIniFileTest, StoredTextsReadAsNumbers) {
    struct Case {
        const char* text;
        int asInt;
        double asDouble;
    };
    // The int parse stops at '.' or 'e', so "1e3" gives 1 while the double parse reads the
    // exponent and gives 1000.0. A value beyond int is clamped to INT_MAX or INT_MIN rather than
    // wrapped.
    const Case cases[] = {
        {"5", 5, 5.0},
        {"2.5", 2, 2.5},
        {" -7x", -7, -7.0},
        {"+3", 3, 3.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"1e3", 1, 1000.0},
        {"99999999999", INT_MAX, 99999999999.0},
        {"-99999999999", INT_MIN, -99999999999.0},
        {"0.000001", 0, 0.000001},
    };
    TempDir dir;
    CIniFile ini(dir.file("n.hbp"));
    for (const Case& c : cases) {
        ASSERT_EQ(ini.WriteString("N", "k", c.text), 1);
        EXPECT_EQ(ini.ReadInt("N", "k", 42), c.asInt) << c.text;
        EXPECT_EQ(ini.ReadDouble("N", "k", 42.0), c.asDouble) << c.text;
    }
    // A value written as a double is read as an int by cutting off the fraction: 2.5 gives 2.
    ini.WriteDouble("N", "half", 2.5);
    EXPECT_EQ(ini.ReadInt("N", "half", 0), 2);
}

// Every case gets its own TempDir, so no file from an earlier case can leak in. The same five
// reads must give their defaults for each case.
TEST(CIniFileTest, MissingOrUnusableDataGivesDefaults) {
    struct Case {
        const char* name;
        std::optional<std::string> content; // nullopt: no file
        const char* section;
        const char* key;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "A", "x"},
        {"empty file", "", "A", "x"},
        {"garbage", "{ A = { x = 5; ", "A", "x"},
        {"binary", std::string("\x00\x01\x02\xff", 4), "A", "x"},
        {"top is an array", "(1, 2)", "A", "x"},
        {"missing section", "{ B = { x = 5; }; }", "A", "x"},
        {"missing key", "{ A = { y = 5; }; }", "A", "x"},
        {"section is a string", "{ A = 5; }", "A", "x"},
        {"value is a dictionary", "{ A = { x = { y = 1; }; }; }", "A", "x"},
        {"value is data", "{ A = { x = <05>; }; }", "A", "x"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("f.hbp");
        if (c.content) {
            writeFileBytes(path, *c.content);
        }
        CIniFile ini(path);
        EXPECT_EQ(ini.ReadInt(c.section, c.key, -3), -3) << c.name;
        EXPECT_EQ(ini.ReadDouble(c.section, c.key, -3.5), -3.5) << c.name;
        EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), "dflt") << c.name;
        // A null default reads back as the empty string.
        EXPECT_EQ(ini.ReadString(c.section, c.key, nullptr), "") << c.name;
        // out starts as {9}, so the check below shows that a failed read replaces it with the
        // default {1, 2}.
        std::vector<double> out{9};
        EXPECT_FALSE(ini.ReadDoubleVector(c.section, c.key, {1, 2}, out)) << c.name;
        EXPECT_EQ(out, (std::vector<double>{1, 2})) << c.name;
    }
}

TEST(CIniFileTest, RangeAndVectorSizeRules) {
    TempDir dir;
    CIniFile ini(dir.file("r.hbp"));
    ini.WriteInt("R", "v", 10);
    struct Case {
        int min, max, expected;
    };
    const Case cases[] = {{0, 10, 10}, {10, 20, 10}, {11, 20, -1}, {0, 9, -1}, {-5, 100, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadInt("R", "v", -1, c.min, c.max), c.expected) << c.min << ".." << c.max;
    }

    // A vector read succeeds only when the stored length equals the default's length. Four stored
    // values against a default of three fail, and out becomes the default.
    ini.WriteDoubleVector("R", "four", {1, 2, 3, 4});
    std::vector<double> out;
    EXPECT_FALSE(ini.ReadDoubleVector("R", "four", {7, 8, 9}, out));
    EXPECT_EQ(out, (std::vector<double>{7, 8, 9}));
    EXPECT_TRUE(ini.ReadDoubleVector("R", "four", {0, 0, 0, 0}, out));
    EXPECT_EQ(out, (std::vector<double>{1, 2, 3, 4}));
    // The scalar 10 under "v" fails as a vector.
    EXPECT_FALSE(ini.ReadDoubleVector("R", "v", {0}, out)) << "a scalar is not a vector";
    // An empty vector round-trips when the default is empty too.
    ini.WriteDoubleVector("R", "empty", {});
    EXPECT_TRUE(ini.ReadDoubleVector("R", "empty", {}, out));
}

// The first write is read back with the plist reader. The file holds exactly one section, and the
// int is stored as the string "5".
TEST(CIniFileTest, WritesKeepTheRestOfTheFile) {
    TempDir dir;
    const std::string path = dir.file("w.hbp");
    std::string pathCopy = path;
    CIniFile ini(pathCopy.c_str());
    pathCopy.assign(pathCopy.size(), 'x'); // the object keeps its own copy of the path

    // The write still lands at path, though pathCopy's buffer now holds only 'x'.
    EXPECT_EQ(ini.WriteInt("A", "x", 5), 1);
    qv::PlistValue top;
    ASSERT_EQ(qv::readPlistFile(path, top), qv::PlistFileStatus::Ok);
    EXPECT_EQ(top, qv::PlistValue(qv::PlistDict{
                       {"A", qv::PlistValue(qv::PlistDict{{"x", qv::PlistValue("5")}})}}));
    EXPECT_EQ(ini.ReadInt("A", "x", 0), 5);

    EXPECT_EQ(ini.WriteInt("A", "y", 6), 1);
    EXPECT_EQ(ini.WriteInt("B", "x", 7), 1);
    // Rewriting A.x replaces that one key; A.y and B.x stay as written.
    EXPECT_EQ(ini.WriteInt("A", "x", 8), 1);
    EXPECT_EQ(ini.ReadInt("A", "x", 0), 8);
    EXPECT_EQ(ini.ReadInt("A", "y", 0), 6);
    EXPECT_EQ(ini.ReadInt("B", "x", 0), 7);

    const std::string first = ini.ReadString("A", "x", "");
    const std::string second = ini.ReadString("A", "y", "");
    EXPECT_EQ(first, "8");
    EXPECT_EQ(second, "6");
}

// A damaged file is kept beside (numbered, never over an earlier copy) before a write
// replaces it; a section that is not one of keys and a path that cannot be written refuse
// the write and change nothing.
TEST(CIniFileTest, NeverOverwritesAFileWithoutKeepingIt) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case damaged[] = {
        {"not a property list", "{ A = { x = 1; }; "},
        {"binary data", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"top is a string", "\"just text\""},
    };
    TempDir dir;
    const std::string path = dir.file("f.hbp");
    // expected lists every name the folder must end with. It holds the file itself plus one kept
    // copy for each damaged content.
    std::vector<std::string> expected{"f.hbp"};
    for (const Case& c : damaged) {
        writeFileBytes(path, c.content);
        CIniFile ini(path);
        EXPECT_EQ(ini.ReadInt("A", "x", -1), -1) << c.name;
        EXPECT_EQ(ini.WriteInt("A", "x", 7), 1) << c.name;
        EXPECT_EQ(ini.ReadInt("A", "x", -1), 7) << c.name;
        // After the first case expected has one name, so the copy is f.hbp.corrupt. After the
        // second, size 2 gives f.hbp.corrupt.1, and the third gives f.hbp.corrupt.2. No copy
        // replaces an earlier one.
        expected.push_back(expected.size() == 1 ? "f.hbp.corrupt"
                                                : "f.hbp.corrupt." + std::to_string(expected.size() - 1));
        EXPECT_EQ(readFileBytes(dir.file(expected.back())), c.content) << c.name;
    }
    // Sorted, so the comparison expects the folder's names in sorted order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(qv::test::folderEntries(dir.path()), expected);

    // This file parses, so no copy is kept, but section A is a string and cannot take keys. Each
    // kind of write returns 0, and the bytes stay the same.
    const std::string oddSection = "{\n    \"A\" = \"kept\";\n}\n";
    writeFileBytes(path, oddSection);
    CIniFile ini(path);
    EXPECT_EQ(ini.WriteInt("A", "x", 1), 0);
    EXPECT_EQ(ini.WriteString("A", "s", "v"), 0);
    EXPECT_EQ(ini.WriteDoubleVector("A", "v", {1}), 0);
    EXPECT_EQ(readFileBytes(path), oddSection);

    // A path that is a folder and a path inside a missing folder both make a write return 0. The
    // listing after them shows no file and no .corrupt copy was added.
    CIniFile inFolder(dir.path().string());
    EXPECT_EQ(inFolder.WriteInt("A", "x", 1), 0);
    CIniFile nowhere(dir.file("missing/f.hbp"));
    EXPECT_EQ(nowhere.WriteInt("A", "x", 1), 0) << "a failed save is not a success";
    EXPECT_EQ(qv::test::folderEntries(dir.path()), expected);

    // An empty file is written over with a success result, unlike a damaged one.
    writeFileBytes(dir.file("empty.hbp"), "");
    CIniFile empty(dir.file("empty.hbp"));
    EXPECT_EQ(empty.WriteInt("A", "x", 1), 1) << "an empty file holds nothing to lose";
    EXPECT_EQ(empty.ReadInt("A", "x", 0), 1);
}

// The batch must give the very file that the same writes give one by one.
TEST(CIniFileTest, BatchWritesGiveTheSameFile) {
    TempDir dir;
    // The seed holds an unrelated section and an old Count. Both files start with content the
    // writes must keep or replace.
    const std::string seed = "{ Other = { keep = \"me\"; }; ImageFileList = { Count = 9; }; }";
    writeFileBytes(dir.file("single.qvl"), seed);
    writeFileBytes(dir.file("batch.qvl"), seed);

    // The writes mix every kind across two sections, one of them absent from the seed, and rewrite
    // Check1. The results are combined with &=, so one failed write makes the result 0.
    auto writeAll = [](CIniFile& ini) {
        int ok = 1;
        ok &= ini.WriteInt("ImageFileList", "Count", 3);
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            ok &= ini.WriteString("ImageFileList", "Path" + n, "/p/\"" + n + "\".jpg");
            ok &= ini.WriteInt("ImageFileList", "Check" + n, i & 1);
            ok &= ini.WriteDouble("ImageFileList", "Scale" + n, i / 3.0);
            ok &= ini.WriteDoubleVector("hbToneDoc", "Curve" + n, {0.5, double(i)});
        }
        ok &= ini.WriteInt("ImageFileList", "Check1", 7);
        return ok;
    };
    CIniFile single(dir.file("single.qvl"));
    EXPECT_EQ(writeAll(single), 1);

    CIniFile batch(dir.file("batch.qvl"));
    ASSERT_TRUE(batch.BeginBatch());
    EXPECT_EQ(writeAll(batch), 1);
    // The file on disk is still the seed: a batch saves nothing before CommitBatch.
    EXPECT_EQ(readFileBytes(dir.file("batch.qvl")), seed) << "nothing is saved before commit";
    EXPECT_EQ(batch.ReadInt("ImageFileList", "Check1", 0), 7) << "reads see the batch";
    EXPECT_EQ(batch.CommitBatch(), 1);
    EXPECT_FALSE(batch.InBatch());
    // The batch file must match the one-by-one file byte for byte.
    EXPECT_EQ(readFileBytes(dir.file("batch.qvl")), readFileBytes(dir.file("single.qvl")));

    // A second batch on the same object: CancelBatch drops the write, so the read gives the saved
    // "me".
    ASSERT_TRUE(batch.BeginBatch());
    batch.WriteInt("Other", "keep", 0);
    batch.CancelBatch();
    EXPECT_EQ(batch.ReadString("Other", "keep", ""), "me");
}

// A folder at the path cannot be read as a file, so BeginBatch fails. Writes then fail instead of
// collecting, reads give the default, and CommitBatch with no batch open gives 0 and leaves the
// folder.
TEST(CIniFileTest, BatchOnAnUnreadableFileChangesNothing) {
    TempDir dir;
    const std::string path = dir.file("folder.hbp");
    std::filesystem::create_directory(path);
    CIniFile ini(path);
    EXPECT_FALSE(ini.BeginBatch());
    EXPECT_EQ(ini.WriteInt("A", "x", 1), 0);
    EXPECT_EQ(ini.ReadInt("A", "x", -1), -1);
    EXPECT_EQ(ini.CommitBatch(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(ini.CommitBatch(), 0) << "no batch is open";

    // A damaged file is kept when the batch is saved, as a single write keeps it.
    const std::string bad = dir.file("bad.hbp");
    writeFileBytes(bad, "{ broken");
    CIniFile damaged(bad);
    EXPECT_TRUE(damaged.BeginBatch());
    // The damaged file only blocks reads; a write into the batch is still accepted.
    EXPECT_EQ(damaged.WriteInt("A", "x", 1), 1);
    EXPECT_EQ(readFileBytes(bad), "{ broken") << "nothing is saved before commit";
    EXPECT_EQ(damaged.CommitBatch(), 1);
    // The damaged bytes are kept at the .corrupt name only when the batch is saved.
    EXPECT_EQ(readFileBytes(bad + ".corrupt"), "{ broken");
    EXPECT_EQ(damaged.ReadInt("A", "x", -1), 1);
}

// A FIFO at the path has no writer: neither a read nor a write may wait for one, and it is
// not replaced by a file.
TEST(CIniFileTest, AFifoIsNeitherWaitedForNorReplaced) {
    TempDir dir;
    const std::string fifo = dir.file("doc.hbp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The body must finish within the limit of returnsInTime. Opening a FIFO for reading with no
    // writer blocks under POSIX.
    EXPECT_TRUE(qv::test::returnsInTime([&] {
        CIniFile ini(fifo);
        return ini.ReadInt("A", "x", -1) == -1 && ini.WriteInt("A", "x", 1) == 0;
    }));
    // lstat does not follow links, so the path itself must still be a FIFO and not a file put in
    // its place.
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace

namespace {

// Twenty megabytes of nested empty arrays would take hundreds of megabytes as nodes. Under
// an address-space limit of ten times the file, reading gives the default and writing is
// refused without touching the file: a file beyond what the store holds is left alone.
TEST(CIniFileTest, AHugeFileOfEmptyArraysStaysWithinMemory) {
    constexpr size_t kMB = size_t{1} << 20;
    std::string text = "{ A = { x = 5; y = (";
    text.reserve(20 * kMB + 64);
    // Each "((),())," piece adds seven array nodes for eight bytes, and the loop runs until the
    // text reaches 20 MB.
    while (text.size() < 20 * kMB) {
        text += "((),()),";
    }
    text += "()); }; }";
    TempDir dir;
    const std::string path = dir.file("huge.qvl");
    writeFileBytes(path, text);
    // One operation per child: the sanitizer keeps freed memory for a while, so several
    // reads in one child would add up.
    const std::function<bool(CIniFile&)> operations[] = {
        [](CIniFile& ini) { return ini.ReadInt("A", "x", -1) == -1; },
        [](CIniFile& ini) { return ini.WriteInt("A", "x", 1) == 0; },
        [](CIniFile& ini) {
            std::vector<double> out;
            // The vector read fails, and out holds the default {1.0}.
            return !ini.ReadDoubleVector("A", "y", {1.0}, out) && out == std::vector<double>{1.0};
        },
    };
    // Each operation runs in a fresh child capped at 200 MB, ten times the file's size.
    for (const auto& operation : operations) {
        EXPECT_TRUE(qv::test::returnsWithinMemory(
            [&] {
                CIniFile ini(path);
                return operation(ini);
            },
            200 * kMB));
    }
    // The file is unchanged, and no .corrupt copy appears: a file too large to hold is not treated
    // as damaged.
    EXPECT_EQ(readFileBytes(path), text);
    EXPECT_EQ(qv::test::folderEntries(dir.path()), std::vector<std::string>{"huge.qvl"});
}

// Inside a read scope the file is parsed once: a change made behind the store's back is not
// seen, a write through the store is, in plain reads and in batches alike, and the scope's
// end brings fresh reads back.
TEST(CIniFileTest, AReadScopeParsesOnceAndSeesItsOwnWrites) {
    TempDir dir;
    const std::string path = dir.file("doc.hbp");
    writeFileBytes(path, "{ A = { x = 1; y = (1, 2); }; }");
    {
        // The scope opens before the reader, so every read of path below shares one parse until
        // the closing brace.
        CIniFile::ReadScope scope(path);
        CIniFile reader(path);
        EXPECT_EQ(reader.ReadInt("A", "x", 0), 1);
        writeFileBytes(path, "{ A = { x = 7; }; }");
        // The file on disk now says 7, but the reader still gets 1 from the first parse.
        EXPECT_EQ(reader.ReadInt("A", "x", 0), 1) << "parsed again";
        std::vector<double> y;
        // The new file has no y, so this read succeeding shows it used the first parse.
        EXPECT_TRUE(reader.ReadDoubleVector("A", "y", {0, 0}, y));

        CIniFile writer(path);
        // After a write through the store the reader sees z=3 and x=7. The write was made onto the
        // changed file, so x=7 from that change comes back with it.
        ASSERT_EQ(writer.WriteInt("A", "z", 3), 1);
        EXPECT_EQ(reader.ReadInt("A", "z", 0), 3);
        EXPECT_EQ(reader.ReadInt("A", "x", 0), 7);

        CIniFile batch(path);
        ASSERT_TRUE(batch.BeginBatch());
        EXPECT_EQ(batch.ReadInt("A", "z", 0), 3);
        batch.WriteInt("A", "w", 4);
        EXPECT_EQ(batch.ReadInt("A", "w", 0), 4);
        // A batch's pending writes are not seen by other objects in the scope until CommitBatch.
        EXPECT_EQ(reader.ReadInt("A", "w", 0), 0) << "the batch is not saved yet";
        ASSERT_EQ(batch.CommitBatch(), 1);
        EXPECT_EQ(reader.ReadInt("A", "w", 0), 4);
    }
    writeFileBytes(path, "{ A = { x = 9; }; }");
    // After the scope ends, a fresh object parses the file again and gets 9.
    EXPECT_EQ(CIniFile(path).ReadInt("A", "x", 0), 9);
}

} // namespace

namespace {

// Every kind of read of one key holding a large value stays within what the file may take in
// memory (16 bytes per byte of text plus 1 MB, the parse included): reads take what they need
// from the value in place, never a copy of all of it. Each file is read by a child whose heap
// is counted block by block and capped there.
TEST(CIniFileTest, ReadsOfALargeValueStayWithinTheFilesAllowance) {
    using qv::test::numberedPiece;
    using qv::test::samePiece;
    using qv::test::textOfSize;
    constexpr size_t kMB = size_t{1} << 20;
    constexpr size_t kSize = 4 * kMB;
    const std::string open = "{ A = { probe = 7; x = ";
    // Each case builds a text of about 4 MB from a head, a repeated piece and a tail, and names
    // the outcome expected. Numbered pieces give distinct keys or strings, and a same piece
    // repeats one string. The empty-strings case is expected to be refused rather than read.
    const qv::test::ProbeCase cases[] = {
        {"keys just past the inline length",
         textOfSize(open + "{", numberedPiece("%016zx=a;"), "}; }; }", kSize), "read"},
        {"strings just past the inline length",
         textOfSize(open + "(", numberedPiece("\"%016zx\", "), "a); }; }", kSize), "read"},
        {"long strings",
         textOfSize(open + "(", samePiece("\"" + std::string(500, 'x') + "\", "), "a); }; }",
                    kSize),
         "read"},
        {"empty strings", textOfSize(open + "(", samePiece("\"\", "), "a); }; }", kSize),
         "refused"},
    };
    TempDir dir;
    // Every case is run through the "ini_read_probe" program against the one path in dir.
    qv::test::expectReadsWithinAllowance("ini_read_probe", "ini", dir.file("large.hbp"), cases);
}

} // namespace
