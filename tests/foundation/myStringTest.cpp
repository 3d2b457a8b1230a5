/*
 * Tests myString, a C-string wrapper whose substring helpers return const char* results while
 * leaving the stored value unchanged. It also covers its operators, trimming and header helpers.
 * Finally it tests the mbcs functions, which switch between a Japanese double-byte character table
 * and a single-byte one and drive lead-byte checks, case mapping, comparison, stepping and
 * copying.
 */
#include "foundation/myString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Maps nullptr to "<null>", so a rejected range compares and prints like any other result.
std::string orNull(const char* s) {
    return s ? std::string(s) : std::string("<null>");
}

TEST(myStringTest, SubstringsGoToTheResultBuffer) {
    myString s("abcde");
    struct Case {
        const char* name;
        const char* (*op)(myString&);
        const char* expected;
    };
    // Counts past the end are clamped by Left and Right, and Left(-1) gives empty. A Mid or Insert
    // reaching past the end returns nullptr: Mid(2,3) ends exactly at index 5 and is accepted,
    // while Mid(2,10) and Insert(6) are not. DivisionLeft gives the text before the character, or
    // empty when the character is absent or zero; DivisionRight gives the text after it.
    const Case cases[] = {
        {"Left(2)", [](myString& m) { return m.Left(2); }, "ab"},
        {"Left(9)", [](myString& m) { return m.Left(9); }, "abcde"},
        {"Left(-1)", [](myString& m) { return m.Left(-1); }, ""},
        {"Right(2)", [](myString& m) { return m.Right(2); }, "de"},
        {"Right(9)", [](myString& m) { return m.Right(9); }, "abcde"},
        {"Mid(1,3)", [](myString& m) { return m.Mid(1, 3); }, "bcd"},
        {"Mid(2,3)", [](myString& m) { return m.Mid(2, 3); }, "cde"},
        {"Mid(2,10)", [](myString& m) { return m.Mid(2, 10); }, nullptr},
        {"Mid(-1,2)", [](myString& m) { return m.Mid(-1, 2); }, nullptr},
        {"Insert(1)", [](myString& m) { return m.Insert(1, "XY"); }, "aXYbcde"},
        {"Insert(5)", [](myString& m) { return m.Insert(5, "!"); }, "abcde!"},
        {"Insert(6)", [](myString& m) { return m.Insert(6, "!"); }, nullptr},
        {"Reverse", [](myString& m) { return m.Reverse(); }, "edcba"},
        {"AddBoth", [](myString& m) { return m.AddBoth("[", "]"); }, "[abcde]"},
        {"DivisionLeft(c)", [](myString& m) { return m.DivisionLeft('c'); }, "ab"},
        {"DivisionLeft(z)", [](myString& m) { return m.DivisionLeft('z'); }, ""},
        {"DivisionLeft(0)", [](myString& m) { return m.DivisionLeft(0); }, ""},
        {"DivisionRight(c)", [](myString& m) { return m.DivisionRight('c', false); }, "de"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orNull(c.op(s)), orNull(c.expected)) << c.name;
        // Every operation must leave s as "abcde"; results are returned separately from the stored
        // value.
        EXPECT_STREQ(s, "abcde") << c.name << " changed the value";
    }
    // After a call that returns nullptr, Left(0) must still give a valid empty string.
    s.Mid(2, 10);
    EXPECT_STREQ(s.Left(0), "");
}

TEST(myStringTest, HeaderAndLineHelpers) {
    myString header("[SETTINGS]\n");
    // With true, the text after '[' stops at the line feed; with false the line feed is kept. A
    // line without '[', or a zero search character, gives empty.
    EXPECT_STREQ(header.DivisionRight('[', true), "SETTINGS]");
    EXPECT_STREQ(header.DivisionRight('[', false), "SETTINGS]\n");
    myString plain("MODE = 1\n");
    EXPECT_STREQ(plain.DivisionRight('[', true), "");
    EXPECT_STREQ(plain.DivisionRight(0, true), "");

    myString line("a b\tmore\ntext");
    // TrimRight keeps what comes before the first tab or line feed; spaces before the line feed
    // stay, as "x  " shows.
    EXPECT_STREQ(line.TrimRight(), "a b");
    myString trailing("x  \n");
    EXPECT_STREQ(trailing.TrimRight(), "x  ");
    myString empty;
    EXPECT_STREQ(empty.TrimRight(), "");
}

TEST(myStringTest, ValueOperations) {
    myString a("abc");
    myString b = a;
    b += "d";
    b += myString("e");
    b += 'f';
    EXPECT_STREQ(b, "abcdef");
    EXPECT_STREQ(a, "abc");
    // operator+ accepts a myString or a C string on either side and returns a new value, leaving a
    // unchanged.
    EXPECT_STREQ(a + "x", "abcx");
    EXPECT_STREQ(a + b, "abcabcdef");
    EXPECT_STREQ("<" + a, "<abc");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE("abb" < a);
    EXPECT_TRUE(a == "abc");
    EXPECT_TRUE("abc" == a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a >= "abc");
    // An empty myString compares equal to nullptr.
    EXPECT_TRUE(myString() == nullptr);
    EXPECT_EQ(a[1], 'b');
    // Indexing at the terminator or below zero gives '\0'.
    EXPECT_EQ(a[3], '\0');
    EXPECT_EQ(a[-1], '\0');
    EXPECT_EQ(a.GetLength(), 3);
    EXPECT_TRUE(myString().IsEmpty());
    EXPECT_STREQ(myString('q'), "q");
    a.ToUpper();
    EXPECT_STREQ(a, "ABC");
    a.ToLower();
    EXPECT_STREQ(a, "abc");
    a = 'z';
    EXPECT_STREQ(a, "z");
    // Assigning a null C string leaves an empty value.
    a = static_cast<const char*>(nullptr);
    EXPECT_STREQ(a, "");

    const char* text = "key=value";
    EXPECT_EQ(a.strchr(text, '='), text + 3);
    EXPECT_EQ(a.strchr(text, '#'), nullptr);
    // strcspn returns the full length 9 when none of the listed characters occurs.
    EXPECT_EQ(a.strcspn(text, "=#"), 3u);
    EXPECT_EQ(a.strcspn(text, "#"), 9u);
}

TEST(myStringTest, JapaneseCharacterTable) {
    // SetUpMBCS(true) selects the Japanese table and stores it in gSystemLanguage; InitMBCS then
    // returns the same language.
    mbcs::SetUpMBCS(true);
    EXPECT_EQ(mbcs::gSystemLanguage.load(), mbcs::kLanguageJapanese);
    EXPECT_EQ(mbcs::InitMBCS(), mbcs::kLanguageJapanese);
    // Double-byte codes are passed as lead byte * 256 + trail byte. Case mapping converts these
    // pairs both ways, leaves 0x829B unchanged and still maps ASCII.
    EXPECT_EQ(mbcs::_mbctolower(0x8260), 0x8281u);
    EXPECT_EQ(mbcs::_mbctoupper(0x8281), 0x8260u);
    EXPECT_EQ(mbcs::_mbctoupper(0x829B), 0x829Bu);
    EXPECT_EQ(mbcs::_mbctolower('A'), static_cast<unsigned>('a'));
    // Lead bytes include 0x81 and 0xFC but not 0xA0 or ASCII; 0x40 is a valid trail byte and 0x7F
    // is not.
    EXPECT_TRUE(mbcs::_ismbblead(0x81));
    EXPECT_TRUE(mbcs::_ismbblead(0xFC));
    EXPECT_FALSE(mbcs::_ismbblead(0xA0));
    EXPECT_FALSE(mbcs::_ismbblead(0x41));
    EXPECT_TRUE(mbcs::_ismbbtrail(0x40));
    EXPECT_FALSE(mbcs::_ismbbtrail(0x7F));
    EXPECT_TRUE(mbcs::_ismbcdigit(0x8250));
    EXPECT_TRUE(mbcs::_ismbcdigit('7'));
    EXPECT_TRUE(mbcs::_ismbcupper(0x8279));
    EXPECT_TRUE(mbcs::_ismbclower(0x829A));

    // "A" (full width) "b" and "a" (full width) "B" are equal ignoring case.
    const unsigned char a[] = {0x82, 0x60, 'b', 0};
    const unsigned char b[] = {0x82, 0x81, 'B', 0};
    // Comparison goes character by character, ignoring case in single-byte and double-byte
    // characters alike, and a shorter prefix sorts first.
    EXPECT_EQ(mbcs::_mbsicmp(a, b), 0);
    const unsigned char c[] = {0x82, 0x60, 'c', 0};
    EXPECT_LT(mbcs::_mbsicmp(a, c), 0);
    EXPECT_GT(mbcs::_mbsicmp(c, a), 0);
    EXPECT_LT(mbcs::_mbsicmp(reinterpret_cast<const unsigned char*>("ab"),
                             reinterpret_cast<const unsigned char*>("abc")),
              0);

    const unsigned char s[] = {'x', 0x82, 0x60, 'y', 0x82, 0};
    // Stepping 1 passes 'x', 2 passes the pair at s + 1 and s + 2, and 3 passes 'y'. The lone lead
    // byte at s + 4 is not counted, so any larger n stops there.
    EXPECT_EQ(mbcs::_mbsninc(s, 1), s + 1);
    EXPECT_EQ(mbcs::_mbsninc(s, 2), s + 3);
    EXPECT_EQ(mbcs::_mbsninc(s, 3), s + 4);
    EXPECT_EQ(mbcs::_mbsninc(s, 9), s + 4) << "a lead byte without its trail is not a character";
    EXPECT_EQ(mbcs::_mbsninc(nullptr, 1), nullptr);

    unsigned char out[6];
    std::memset(out, 'z', sizeof out);
    // Copies at most n bytes without splitting a pair. With 2 it stops after 'x', writes a
    // terminator and leaves the later bytes alone. With 6 the lone lead byte comes out as 0.
    mbcs::_mbsnbcpy(out, s, 2);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(out[1], 0) << "the double-byte character would be split";
    EXPECT_EQ(out[2], 'z');
    mbcs::_mbsnbcpy(out, s, 6);
    const unsigned char expected[6] = {'x', 0x82, 0x60, 'y', 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
}

TEST(myStringTest, SingleByteTableAndCodeSets) {
    // Single-byte mode has no lead bytes, so 0x82 counts as one character and double-byte case
    // mapping returns its input.
    mbcs::SetUpMBCS(false);
    EXPECT_EQ(mbcs::gSystemLanguage.load(), mbcs::kLanguageSingleByte);
    EXPECT_FALSE(mbcs::_ismbblead(0x81));
    EXPECT_EQ(mbcs::_mbctolower(0x8260), 0x8260u);
    EXPECT_FALSE(mbcs::_ismbcupper(0x8260));
    const unsigned char s[] = {0x82, 0x60, 0};
    EXPECT_EQ(mbcs::_mbsninc(s, 1), s + 1);

    struct Case {
        const char* codeset;
        bool japanese;
    };
    // Several spellings of Shift JIS and CP932 count as Japanese; UTF-8, EUC-JP, ASCII names and
    // nullptr do not.
    const Case cases[] = {{"SHIFT_JIS", true},       {"Shift-JIS", true}, {"SJIS", true},
                          {"CP932", true},           {"UTF-8", false},    {"EUC-JP", false},
                          {"ANSI_X3.4-1968", false}, {nullptr, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(mbcs::IsJapaneseCodeSet(c.codeset), c.japanese) << orNull(c.codeset);
    }
}

} // namespace
