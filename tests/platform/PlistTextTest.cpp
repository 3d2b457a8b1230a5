#include "platform/plist/PlistText.h"

#include "support/FileUtil.h"
#include "support/ReadAllowance.h"
#include "support/ReadProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using qv::PlistArray;
using qv::PlistData;
using qv::PlistDict;
using qv::PlistValue;

// Strings that break naive writers: separators of the grammar, escapes, comment openers,
// control bytes, non-ASCII text, bytes that are not UTF-8, and NULs.
const std::string kAwkward[] = {
    "",
    " leading and trailing ",
    "\";{}=\\",
    "(a, b)",
    "<0a>",
    "// not a comment",
    "/* nor this */",
    "line\nbreak\r\nand\ttab",
    std::string("nul\0inside", 10),
    "\x01\x1f\x7f\x0b\x0c",
    "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
    "\xff\xfe invalid \xc3",
    "\\U0041 \\101",
    "plain_unquoted-ish/1.5:$",
    "'single'",
};

TEST(PlistTextTest, AwkwardStringsRoundTripAsKeysAndValues) {
    PlistDict section;
    PlistArray list;
    for (size_t i = 0; i < std::size(kAwkward); ++i) {
        section[kAwkward[i]] = PlistValue(kAwkward[(i + 1) % std::size(kAwkward)]);
        list.push_back(PlistValue(kAwkward[i]));
    }
    PlistDict top;
    top["section"] = PlistValue(section);
    top["list"] = PlistValue(list);
    top["data"] = PlistValue(PlistData{0x00, 0xff, 0x10, 0x20, 0x30});
    top[""] = PlistValue(PlistArray{PlistValue(PlistDict{}), PlistValue(PlistArray{})});
    const PlistValue original(top);

    const std::string text = qv::writePlist(original);
    std::string error;
    const std::optional<PlistValue> back = qv::parsePlist(text, &error);
    ASSERT_TRUE(back) << error << "\n" << text;
    EXPECT_EQ(*back, original);
    EXPECT_EQ(qv::writePlist(*back), text);
}

TEST(PlistTextTest, ReadsTheWholeGrammar) {
    struct Case {
        const char* text;
        PlistValue expected;
    };
    const Case cases[] = {
        {"abc", PlistValue("abc")},
        {"  -1.5e3  ", PlistValue("-1.5e3")},
        {"\"a\\nb\\tc\\\"d\\\\e\\101\\a\\b\\f\\v\\r\"", PlistValue("a\nb\tc\"d\\eA\a\b\f\v\r")},
        {"'it\\'s \"quoted\"'", PlistValue("it's \"quoted\"")},
        {"\"\\U00e9\\U6f22\"", PlistValue("\xc3\xa9\xe6\xbc\xa2")},
        {"\"\\UD83D\\UDE00\"", PlistValue("\xf0\x9f\x98\x80")},
        {"\"\\UD83Dx\"", PlistValue("\xef\xbf\xbdx")},
        {"\"\\351\\0\"", PlistValue(std::string("\xc3\xa9\0", 3))},
        {"\"line\\\ncontinued\"", PlistValue("line\ncontinued")},
        {"\"\xe6\x97\xa5\xe6\x9c\xac\"", PlistValue("\xe6\x97\xa5\xe6\x9c\xac")},
        {"( a, \"b\" , (c), {} , )",
         PlistValue(PlistArray{PlistValue("a"), PlistValue("b"),
                               PlistValue(PlistArray{PlistValue("c")}), PlistValue(PlistDict{})})},
        {"()", PlistValue(PlistArray{})},
        {"<0aFf 10\n20>", PlistValue(PlistData{0x0a, 0xff, 0x10, 0x20})},
        {"// c1\n{ /* c2 */ k = v; // c3\n \"x y\" = { n = (1,2); }; }",
         PlistValue(PlistDict{
             {"k", PlistValue("v")},
             {"x y", PlistValue(PlistDict{
                         {"n", PlistValue(PlistArray{PlistValue("1"), PlistValue("2")})}})}})},
        {"{ k = 1; k = 2; }", PlistValue(PlistDict{{"k", PlistValue("2")}})},
        {"\xef\xbb\xbf{a=b;}", PlistValue(PlistDict{{"a", PlistValue("b")}})},
        {"\"ProTitle\" = \"Quorvel!2\";\n/* c */ \"OK\";\nx = y;",
         PlistValue(PlistDict{{"ProTitle", PlistValue("Quorvel!2")},
                              {"OK", PlistValue("OK")},
                              {"x", PlistValue("y")}})},
        {"", PlistValue(PlistDict{})},
        {"  /* only a comment */ \n", PlistValue(PlistDict{})},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<PlistValue> v = qv::parsePlist(c.text, &error);
        ASSERT_TRUE(v) << c.text << ": " << error;
        EXPECT_EQ(*v, c.expected) << c.text << " read as " << qv::writePlist(*v);
    }
}

TEST(PlistTextTest, RejectsBrokenText) {
    const std::string deep = std::string(5000, '(') + std::string(5000, ')');
    const std::string cases[] = {
        "\"unterminated",
        "{ a = b }",
        "{ a b; }",
        "{ a = b;",
        "( a b )",
        "( a,",
        "/* open comment",
        "{ a = b; } trailing",
        "<abc>",
        "<0g>",
        "{ = b; }",
        "\xc3\xa9 unquoted non-ASCII",
        "a = b",
        "{ a = ; }",
        std::string("{ a\0 = b; }", 11),
        deep,
    };
    for (const std::string& text : cases) {
        std::string error;
        EXPECT_FALSE(qv::parsePlist(text, &error)) << text.substr(0, 40);
        EXPECT_FALSE(error.empty()) << text.substr(0, 40);
    }
}

TEST(PlistTextTest, FilesReportWhyTheyCannotBeRead) {
    qv::test::TempDir dir;
    PlistValue v;
    EXPECT_EQ(qv::readPlistFile(dir.file("missing.plist"), v), qv::PlistFileStatus::Missing);
    EXPECT_EQ(qv::readPlistFile(dir.path().string(), v), qv::PlistFileStatus::Unreadable);
    qv::test::writeFileBytes(dir.file("bad.plist"), "{ a = ");
    EXPECT_EQ(qv::readPlistFile(dir.file("bad.plist"), v), qv::PlistFileStatus::Invalid);

    const PlistValue written(PlistDict{{"A", PlistValue(PlistDict{{"x", PlistValue("5")}})}});
    ASSERT_TRUE(qv::writePlistFile(dir.file("good.plist"), written));
    ASSERT_EQ(qv::readPlistFile(dir.file("good.plist"), v), qv::PlistFileStatus::Ok);
    EXPECT_EQ(v, written);
    EXPECT_EQ(qv::test::readFileBytes(dir.file("good.plist")),
              "{\n    \"A\" = {\n        \"x\" = \"5\";\n    };\n}\n");
}

// Text that would take far more memory than its size (or the stack) is refused as more than
// we hold, which tells the stores to leave the file alone rather than keep it as damaged;
// the same amount of text holding real values still reads.
TEST(PlistTextTest, TextBeyondWhatWeHoldIsUnreadableNotDamaged) {
    auto repeat = [](const std::string& piece, size_t times) {
        std::string out;
        out.reserve(piece.size() * times);
        for (size_t i = 0; i < times; ++i) {
            out += piece;
        }
        return out;
    };
    std::string points = "{";
    for (int i = 0; i < 60000; ++i) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "\"Point%05d\" = (\"0.5\", \"1\", \"0.25\");\n", i);
        points += entry;
    }
    points += "}";
    struct Case {
        const char* name;
        std::string text;
        qv::PlistFileStatus status;
    };
    const Case cases[] = {
        {"empty arrays", "(" + repeat("(),", 400000) + "())", qv::PlistFileStatus::Unreadable},
        {"empty dictionaries", "(" + repeat("{},", 400000) + "{})",
         qv::PlistFileStatus::Unreadable},
        {"one-letter keys", "{" + repeat("a=();", 300000) + "}", qv::PlistFileStatus::Unreadable},
        {"nesting", std::string(300, '(') + std::string(300, ')'), qv::PlistFileStatus::Unreadable},
        {"broken", "(" + repeat("\"1\", ", 1000), qv::PlistFileStatus::Invalid},
        {"colour points as a parameter file holds them", points, qv::PlistFileStatus::Ok},
        {"nesting a settings file may hold", std::string(150, '(') + std::string(150, ')'),
         qv::PlistFileStatus::Ok},
    };
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        qv::test::writeFileBytes(dir.file("f.plist"), c.text);
        PlistValue v;
        EXPECT_EQ(qv::readPlistFile(dir.file("f.plist"), v), c.status) << c.name;
        std::string error;
        EXPECT_EQ(qv::parsePlist(c.text, &error).has_value(), c.status == qv::PlistFileStatus::Ok)
            << c.name;
    }
}

} // namespace

namespace {

constexpr size_t kMB = size_t{1} << 20;

// Every shape of text is read within 16 bytes of memory per byte of text plus 1 MB, the text
// included, or refused as too large to hold before it takes more: each is read by a child
// whose heap is counted block by block and capped there. Dense shapes are refused; shapes
// real files have are read.
TEST(PlistTextTest, EveryShapeIsReadWithinItsAllowanceOrRefused) {
    using qv::test::numberedPiece;
    using qv::test::samePiece;
    using qv::test::textOfSize;
    constexpr size_t kSize = 8 * kMB;
    const std::string chain200 = std::string(199, '(') + std::string(199, ')');
    std::string dictChain;
    for (int i = 0; i < 199; ++i) {
        dictChain += "{a=";
    }
    dictChain += "{}";
    for (int i = 0; i < 199; ++i) {
        dictChain += ";}";
    }
    PlistDict list;
    for (int i = 0; i < 50000; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "ImageFile%05d_", i);
        list[std::string(key) + "Name"] =
            PlistValue("/home/user/Pictures/2024/holiday/IMG_" + std::to_string(i) + ".jpg");
        list[std::string(key) + "No"] = PlistValue(std::to_string(i));
        list[std::string(key) + "Check"] = PlistValue("1");
        list[std::string(key) + "Lut"] = PlistValue("(none)");
    }
    const qv::test::ProbeCase cases[] = {
        {"empty strings", textOfSize("(", samePiece("\"\", "), "\"\")", kSize), "refused"},
        {"empty dictionaries", textOfSize("(", samePiece("{}, "), "{})", kSize), "refused"},
        {"empty arrays", textOfSize("(", samePiece("(), "), "())", kSize), "refused"},
        {"arrays of empty arrays", textOfSize("(", samePiece("((), (), ()), "), "())", kSize),
         "refused"},
        {"small data blocks", textOfSize("(", samePiece("<00>, "), "<00>)", kSize), "refused"},
        {"numbers", textOfSize("(", samePiece("\"12\", "), "\"1\")", kSize), "refused"},
        {"many short keys", textOfSize("{", numberedPiece("k%zx=a;"), "}", kSize), "refused"},
        {"nesting at the limit", textOfSize("(", samePiece(chain200 + ","), "())", kSize),
         "refused"},
        {"dictionaries nested at the limit",
         textOfSize("{", numberedPiece("k%zx=" + dictChain + ";"), "}", kSize), "refused"},
        {"keys just past the inline length",
         textOfSize("{", numberedPiece("%016zx=a;"), "}", kSize), "read"},
        {"strings just past the inline length",
         textOfSize("(", numberedPiece("\"%016zx\", "), "a)", kSize), "read"},
        {"long strings",
         textOfSize("(", samePiece("\"" + std::string(1000, 'x') + "\", "), "a)", kSize), "read"},
        {"one large data block", textOfSize("<", samePiece("0a1b2c3d "), ">", kSize), "read"},
        {"a list as we write it",
         qv::writePlist(PlistValue(PlistDict{{"ImageFileList", PlistValue(std::move(list))}})),
         "read"},
    };
    qv::test::TempDir dir;
    qv::test::expectReadsWithinAllowance(
        "plist_read_probe", "plist", dir.file("shape.plist"), cases,
        [](const qv::test::ProbeCase& c, const qv::test::ProbeReport& report) {
            // What the writer checks before a save gives the reader's verdict.
            EXPECT_EQ(qv::plistReadsBack(c.text), report.outcome == "read") << c.name;
        });
}

} // namespace

namespace {

// A value is saved only when the file reads back, checked against the reader's own rule at
// every point of the text (a dense start is refused even when the whole would fit); what
// would not read back is not written and the old file stays.
TEST(PlistTextTest, OnlyWhatReadsBackIsSaved) {
    auto emptyStrings = [](size_t n) { return PlistValue(PlistArray(n, PlistValue(""))); };
    struct Case {
        const char* name;
        PlistValue value;
        bool saved;
    };
    const Case cases[] = {
        {"a few settings",
         PlistValue(PlistDict{{"A", PlistValue(PlistDict{{"x", PlistValue("5")}})}}), true},
        {"two million empty strings", emptyStrings(2000000), false},
        {"a dense start before a long string",
         PlistValue(
             PlistDict{{"a", emptyStrings(300000)}, {"b", PlistValue(std::string(20 * kMB, 'x'))}}),
         false},
        {"the long string alone",
         PlistValue(PlistDict{{"b", PlistValue(std::string(20 * kMB, 'x'))}}), true},
    };
    qv::test::TempDir dir;
    const std::string path = dir.file("saved.plist");
    for (const Case& c : cases) {
        qv::test::writeFileBytes(path, "old");
        EXPECT_EQ(qv::writePlistFile(path, c.value), c.saved) << c.name;
        if (!c.saved) {
            EXPECT_EQ(qv::test::readFileBytes(path), "old") << c.name;
            continue;
        }
        PlistValue back;
        EXPECT_EQ(qv::readPlistFile(path, back), qv::PlistFileStatus::Ok) << c.name;
        EXPECT_TRUE(back == c.value) << c.name;
    }
}

// The text and the values together never pass 1 GiB: a text whose values alone would fit is
// refused when the text itself (and what callers copy out of it) would take the read past.
TEST(PlistTextTest, AReadNeverPassesOneGibibyte) {
    // Keys of 16 hex digits: each entry takes a tree node and a key block, some 9 bytes per
    // byte of its text.
    auto keys = [](size_t bytes) {
        std::string text = "{";
        text.reserve(bytes + 32);
        for (size_t i = 0; text.size() < bytes; ++i) {
            for (int shift = 60; shift >= 0; shift -= 4) {
                text += "0123456789abcdef"[(i >> shift) & 15];
            }
            text += "=a;";
        }
        return text + "}";
    };
    EXPECT_TRUE(qv::plistReadsBack(keys(40 * kMB)));
    EXPECT_FALSE(qv::plistReadsBack(keys(90 * kMB)));
}

} // namespace
