/*
 * Exercises the ICC tag codec in two directions: writers whose bodies are checked byte for byte
 * against hand-built layouts, and readers that are fed both well-formed bodies and deliberately
 * broken ones. The helpers bytesOf, put32/put16, curv, para and mluc build bodies by hand, with
 * counts and offsets written independently of the data, so a test can make a count disagree with
 * its entries or point an offset past the end. The fixed-point converters are checked on their own
 * and again through the XYZ writer and reader. The last test checks which 128-byte header fields
 * the writer sets and which bytes it leaves alone.
 */
#include "engine/IccTagCodec.h"

#include "platform/cms/IccProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Each int is narrowed to one byte, so character literals such as 'X' and values 0 to 255 can be
// mixed in one list.
Bytes bytesOf(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) {
        b.push_back(static_cast<uint8_t>(v));
    }
    return b;
}

// No bounds check here: the caller must have sized b to hold at least at + 4 bytes before writing.
void put32(Bytes& b, std::size_t at, uint32_t v) {
    qv::writeBE32(b.data() + at, v);
}
void put16(Bytes& b, std::size_t at, uint16_t v) {
    qv::writeBE16(b.data() + at, v);
}

// The count at offset 8 is written separately from the entries, so a test can declare more entries
// than it stores, or pass -1, which becomes 0xFFFFFFFF.
Bytes curv(std::vector<uint16_t> entries, int declaredCount) {
    Bytes b(12 + 2 * entries.size(), 0);
    std::memcpy(b.data(), "curv", 4);
    put32(b, 8, static_cast<uint32_t>(declaredCount));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        put16(b, 12 + 2 * i, entries[i]);
    }
    return b;
}

// Parameters are stored as rounded 16.16 words: 2.2 x 65536 = 144179.2 becomes 144179, the value
// the "para type 0" case expects back.
Bytes para(int type, std::vector<double> params) {
    Bytes b(12 + 4 * params.size(), 0);
    std::memcpy(b.data(), "para", 4);
    put16(b, 8, static_cast<uint16_t>(type));
    for (std::size_t i = 0; i < params.size(); ++i) {
        put32(b, 12 + 4 * i, static_cast<uint32_t>(std::lround(params[i] * 65536.0)));
    }
    return b;
}

TEST(IccTagCodecTest, WrittenBodiesMatchTheirLayoutsByteForByte) {
    const double gamma = 2.2;
    // One gamma is written with count 1 and a single 8.8 entry: 2.2 x 256 = 563.2 gives 0x0233.
    EXPECT_EQ(qv::curveTypeBody(&gamma, 1),
              bytesOf({0x63, 0x75, 0x72, 0x76, 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x33}));

    // Each value is cut to a 16.16 word, not rounded: 0.9642 x 65536 = 63189.8 gives 0xF6D5, and
    // 0.8249 x 65536 = 54060.6 gives 0xD32C.
    EXPECT_EQ(qv::xyzTypeBody(0.9642, 1.0, 0.8249),
              bytesOf({'X',  'Y',  'Z',  ' ',  0,    0,    0,    0,    0x00, 0x00,
                       0xF6, 0xD5, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xD3, 0x2C}));

    Bytes vcgt = qv::vcgtFormulaBody(1, 1, 1);
    ASSERT_EQ(vcgt.size(), 48u);
    Bytes expected(48, 0);
    std::memcpy(expected.data(), "vcgt", 4);
    put32(expected, 8, 1);
    // These offsets form three triples of 1.0, 0, 1.0 starting at 12, 24 and 36; the words at 16,
    // 28 and 40 stay zero.
    for (std::size_t at : {12, 20, 24, 32, 36, 44}) {
        put32(expected, at, 0x00010000);
    }
    EXPECT_EQ(vcgt, expected);

    EXPECT_EQ(qv::textTypeBody("Copyright"), bytesOf({'t', 'e', 'x', 't', 0, 0, 0, 0, 'C', 'o', 'p',
                                                      'y', 'r', 'i', 'g', 'h', 't', 0}));

    // The ASCII count includes the NUL ("test" gives 5). The remaining 78 zero bytes are the empty
    // Unicode and ScriptCode parts: 4 + 4 + 2 + 1 + 67.
    Bytes desc = qv::asciiTextDescriptionBody("test");
    ASSERT_EQ(desc.size(), 95u);
    EXPECT_EQ(Bytes(desc.begin(), desc.begin() + 17),
              bytesOf({'d', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 5, 't', 'e', 's', 't', 0}));
    EXPECT_EQ(Bytes(desc.begin() + 17, desc.end()), Bytes(78, 0));

    // Samples: (int)(65535 x value), limited to 0..65535.
    const double samples[] = {0.0, 0.5, 1.0, 1.5, -0.1};
    // 0.5 x 65535 = 32767.5 is cut to 0x7FFF; 1.5 is limited to 0xFFFF and -0.1 to 0.
    Bytes curve = qv::curveTypeBody(samples, 5);
    EXPECT_EQ(Bytes(curve.begin() + 8, curve.end()),
              bytesOf({0, 0, 0, 5, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    // A count of 0 still writes the 12-byte header, while a negative count yields no body at all.
    EXPECT_EQ(qv::curveTypeBody(samples, 0).size(), 12u);
    EXPECT_TRUE(qv::curveTypeBody(samples, -1).empty());
}

TEST(IccTagCodecTest, UnsignedFixedPointCutsFractionsAndNegatives) {
    struct Case {
        double value;
        uint32_t word;
    };
    const Case cases[] = {
        {1.0, 0x00010000}, {0.9642, 0x0000F6D5},
        {2.2, 0x00023333}, {-0.5, 0}, // negative values give 0
        {std::nan(""), 0}, {70000.5, 0x11708000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::toUnsigned16Fixed16(c.value), c.word) << c.value;
    }
}

TEST(IccTagCodecTest, SignedFixedPointKeepsTheUnsignedWordsAndTheSign) {
    struct Case {
        double value;
        uint32_t word;
    };
    const Case cases[] = {
        {1.0, 0x00010000},         {0.9642, 0x0000F6D5},     {2.2, 0x00023333},
        {-0.00105, 0xFFFFFFBB},    {-0.5, 0xFFFF8000},       {-1.0, 0xFFFF0000},
        {-1.25, 0xFFFEC000},       {std::nan(""), 0},        {40000.0, 0x7FFFFFFF},
        {-32768.0, 0x80000000},    {-1e9, 0x80000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::toS15Fixed16(c.value), c.word) << c.value;
    }
    // For values at or above zero inside the range, both converters must give the same word.
    for (double v : {0.0, 0.25, 0.9642, 1.0, 2.2, 300.7}) {
        EXPECT_EQ(qv::toS15Fixed16(v), qv::toUnsigned16Fixed16(v)) << v;
    }
    const Bytes body = qv::xyzTypeBody(0.5, 0.25, -0.00105);
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(qv::readXyzType(body, x, y, z));
    // The read-back tolerance is one 16.16 step, because writing already cut the fraction.
    EXPECT_NEAR(z, -0.00105, 1.0 / 65536);
}

TEST(IccTagCodecTest, LutBodyPacksTheGridAfterIdentityTables) {
    // Each point packs 8-bit channels as red << 16 | green << 8 | blue.
    std::vector<unsigned int> points(qv::kLutGridSize, 0);
    points[0] = (255u << 16) | (128u << 8) | 0u;
    points.back() = 0xFFFFFFFFu; // only the low 8 bits of each channel count
    Bytes b = qv::lut16GridBody(points);
    // The expected size 32602 = 52 header and matrix bytes + 3 x 256 x 2 input-table bytes + 17^3
    // x 3 x 2 grid bytes + 3 x 256 x 2 output-table bytes.
    ASSERT_EQ(b.size(), 32602u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 12),
              bytesOf({'m', 'f', 't', '2', 0, 0, 0, 0, 3, 3, 17, 0}));
    for (int i = 0; i < 9; ++i) {
        // The nine matrix words form an identity: 1.0 at indices 0, 4 and 8, zero elsewhere.
        EXPECT_EQ(qv::readBE32(b.data() + 12 + 4 * i), i % 4 == 0 ? 0x00010000u : 0u) << i;
    }
    EXPECT_EQ(qv::readBE16(b.data() + 48), 256);
    EXPECT_EQ(qv::readBE16(b.data() + 50), 256);
    EXPECT_EQ(qv::readBE16(b.data() + 52 + 2 * 255), 65535);
    // Input tables run from 52, 256 entries each, with entry i equal to i x 257. Entry 1 of the
    // second table therefore sits at 52 + 2 x 257.
    EXPECT_EQ(qv::readBE16(b.data() + 52 + 2 * (256 + 1)), 257);
    // The grid starts at 52 + 1536 = 1588. Each 8-bit channel becomes 16 bits by x 257, so 128
    // gives 0x8080.
    EXPECT_EQ(Bytes(b.begin() + 1588, b.begin() + 1594),
              bytesOf({0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00}));
    // The last grid point starts 6 bytes before the grid's end at 31066, where the output tables
    // begin.
    EXPECT_EQ(Bytes(b.begin() + 31060, b.begin() + 31066), Bytes(6, 0xFF));
    EXPECT_EQ(qv::readBE16(b.data() + 31066 + 2 * 3), 3 * 257);
    EXPECT_EQ(qv::readBE16(b.data() + 32600), 65535);

    points.pop_back();
    // One point too few yields an empty body instead of a partial grid.
    EXPECT_TRUE(qv::lut16GridBody(points).empty());
}

TEST(IccTagCodecTest, ProfileSequenceHoldsWholeTextDescriptions) {
    Bytes b = qv::emptyProfileSequenceBody();
    // 416 = 12 header bytes + 2 records x 202. Each record is 20 zero bytes followed by two empty
    // text descriptions of 91 bytes each.
    ASSERT_EQ(b.size(), 416u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 12),
              bytesOf({'p', 's', 'e', 'q', 0, 0, 0, 0, 0, 0, 0, 2}));
    const Bytes emptyDesc = qv::asciiTextDescriptionBody("");
    // An empty text still stores a lone NUL with ASCII count 1: 8 + 4 + 1 + 78 = 91.
    ASSERT_EQ(emptyDesc.size(), 91u);
    for (std::size_t record : {12u, 214u}) {
        EXPECT_EQ(Bytes(b.begin() + record, b.begin() + record + 20), Bytes(20, 0));
        EXPECT_EQ(Bytes(b.begin() + record + 20, b.begin() + record + 111), emptyDesc);
        EXPECT_EQ(Bytes(b.begin() + record + 111, b.begin() + record + 202), emptyDesc);
    }
}

TEST(IccTagCodecTest, FullDescriptionCutsTheMacintoshTextToItsField) {
    const std::string longText(100, 'M');
    Bytes b = qv::textDescriptionBody("Ab", u"Ab", longText);
    // 12 + "Ab\0" + 8 + 2 x 3 + 3 + 67
    ASSERT_EQ(b.size(), 99u);
    // The ASCII part "Ab\0" ends at 15, so the Unicode language follows at 15 and the Unicode
    // count, which includes the terminator, at 19.
    EXPECT_EQ(qv::readBE32(b.data() + 15), 0u); // Unicode language
    EXPECT_EQ(qv::readBE32(b.data() + 19), 3u); // Unicode count
    EXPECT_EQ(Bytes(b.begin() + 23, b.begin() + 29), bytesOf({0, 'A', 0, 'b', 0, 0}));
    EXPECT_EQ(qv::readBE16(b.data() + 29), 0);
    // The Macintosh count is 67, the whole field; the 100 'M's are cut to 66 so the NUL at 98
    // fits.
    EXPECT_EQ(b[31], 67);
    EXPECT_EQ(Bytes(b.begin() + 32, b.begin() + 98), Bytes(66, 'M'));
    EXPECT_EQ(b[98], 0);

    Bytes none = qv::textDescriptionBody("x", u"x", "");
    // For "x", the ScriptCode count byte sits at 12 + 2 + 8 + 4 + 2 = 28.
    EXPECT_EQ(none[12 + 2 + 8 + 4 + 2], 0); // no Macintosh text: count 0
}

TEST(IccTagCodecTest, ToneCurvesFollowTheCurveAndParametricRules) {
    const std::vector<double> srgb = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    struct Case {
        const char* what;
        Bytes body;
        bool ok;
        std::vector<double> expected; // empty: checked below
    };
    Bytes shortOne = curv({0x01CD}, 1);
    shortOne.pop_back();
    Bytes elevenBytes = curv({}, 0);
    elevenBytes.pop_back();
    Bytes shortPara = para(0, {2.2});
    shortPara.pop_back();
    const Case cases[] = {
        {"count 0", curv({}, 0), true, {1.0}},
        {"count 1", curv({0x01CD}, 1), true, {1.80078125}},
        {"count 4", curv({0, 100, 200, 400}, 4), true, {0, 0.25, 0.5, 1.0}},
        {"last entry 0", curv({0, 100, 200, 0}, 4), false, {}},
        {"fewer entries than counted", curv({0, 100, 200}, 4), false, {}},
        {"count 1 without its entry", shortOne, false, {}},
        {"shorter than a header", elevenBytes, false, {}},
        {"huge count", curv({1, 2}, -1), false, {}},
        {"para type 0", para(0, {2.2}), true, {144179 / 65536.0}},
        {"para type 0 cut short", shortPara, false, {}},
        {"para type 3 missing a parameter", para(3, {2.4, 1, 0, 1}), false, {}},
        {"para type 5", para(5, {1, 1, 1, 1, 1, 1, 1, 1}), false, {}},
    };
    for (const Case& c : cases) {
        // The curve is seeded with 42 so that the size check shows a reader replaces the contents
        // rather than appending to them.
        std::vector<double> curve = {42};
        EXPECT_EQ(qv::readToneCurve(c.body, curve), c.ok) << c.what;
        if (c.ok) {
            ASSERT_EQ(curve.size(), c.expected.size()) << c.what;
            for (std::size_t i = 0; i < curve.size(); ++i) {
                EXPECT_DOUBLE_EQ(curve[i], c.expected[i]) << c.what << " entry " << i;
            }
        }
    }

    std::vector<double> curve;
    ASSERT_TRUE(qv::readToneCurve(para(3, srgb), curve));
    // Parametric curves are sampled. The checks place sample i at x = i / 1023, with the last
    // sample at 1.0.
    ASSERT_EQ(curve.size(), static_cast<std::size_t>(qv::kParametricSamples));
    EXPECT_DOUBLE_EQ(curve.back(), 1.0);
    // Sample 512 lies above the 0.04045 break and follows the power segment; sample 10, at x =
    // 0.0098, follows the linear segment x / 12.92.
    EXPECT_NEAR(curve[512], std::pow((512.0 / 1023 + 0.055) / 1.055, 2.4), 1e-4);
    EXPECT_NEAR(curve[10], 10.0 / 1023 / 12.92, 1e-5);
}

// Builds a 16-byte header with the record count at 8 and a record size of 12 at 12. Each record
// holds two 16-bit codes, a byte length and an offset. Strings are appended as UTF-16BE after the
// table, so each offset is the body's size at the moment its record is written.
Bytes mluc(const std::vector<std::pair<std::string, std::u16string>>& entries) {
    Bytes b(16 + 12 * entries.size(), 0);
    std::memcpy(b.data(), "mluc", 4);
    put32(b, 8, static_cast<uint32_t>(entries.size()));
    put32(b, 12, 12);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& lc = entries[i].first;
        put16(b, 16 + 12 * i, qv::isoCode(lc[0], lc[1]));
        put16(b, 18 + 12 * i, qv::isoCode(lc[2], lc[3]));
        // The length counts bytes of UTF-16 units, so a character outside the BMP counts 4 bytes.
        put32(b, 20 + 12 * i, static_cast<uint32_t>(2 * entries[i].second.size()));
        put32(b, 24 + 12 * i, static_cast<uint32_t>(b.size()));
        for (char16_t c : entries[i].second) {
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c));
        }
    }
    return b;
}

TEST(IccTagCodecTest, MultiLocalizedTextIsReadWithEveryOffsetChecked) {
    std::vector<qv::LocalizedText> entries;
    Bytes good = mluc({{"enUS", u"Display"}, {"jaJP", u"\u8868\u793A"}, {"deDE", u"\U0001F600!"}});
    ASSERT_TRUE(qv::readMultiLocalizedUnicode(good, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "Display");
    EXPECT_EQ(entries[0].language, qv::isoCode('e', 'n'));
    EXPECT_EQ(entries[0].country, qv::isoCode('U', 'S'));
    EXPECT_EQ(entries[1].text, "\xE8\xA1\xA8\xE7\xA4\xBA");
    // The surrogate pair stored in the third record must come out as one 4-byte UTF-8 sequence.
    EXPECT_EQ(entries[2].text, "\xF0\x9F\x98\x80!");

    struct Case {
        const char* what;
        Bytes body;
    };
    Bytes pastEnd = good;
    // "Display" is 14 bytes long, so an offset 2 before the end runs 12 bytes past it.
    put32(pastEnd, 24, static_cast<uint32_t>(good.size() - 2)); // 14 bytes from 2 before the end
    Bytes wrapping = good;
    // A length near 2^32 makes offset + length wrap in 32-bit arithmetic, so the check must not
    // rely on the sum.
    put32(wrapping, 20, 0xFFFFFFF0u);
    Bytes manyRecords = good;
    put32(manyRecords, 8, 0xFFFFFFFFu);
    Bytes wrongType = good;
    std::memcpy(wrongType.data(), "desc", 4);
    const Case bad[] = {{"text past the end", pastEnd},
                        {"length that wraps", wrapping},
                        {"more records than bytes", manyRecords},
                        {"not mluc", wrongType},
                        {"cut inside the record table", Bytes(good.begin(), good.begin() + 30)}};
    for (const Case& c : bad) {
        EXPECT_FALSE(qv::readMultiLocalizedUnicode(c.body, entries)) << c.what;
        // Even after the earlier successful read filled three entries, each failure must leave the
        // list empty.
        EXPECT_TRUE(entries.empty()) << c.what;
    }
}

TEST(IccTagCodecTest, AsciiDescriptionStopsAtNulCountOrEnd) {
    struct Case {
        const char* what;
        Bytes body;
        std::string text;
    };
    Bytes overlong = qv::asciiTextDescriptionBody(std::string(300, 'x'));
    // The count is far past the end, yet the read still stops at the NUL and returns all 300
    // characters.
    put32(overlong, 8, 0x7FFFFFFF);
    Bytes counted = qv::asciiTextDescriptionBody("abcdef");
    put32(counted, 8, 3);
    Bytes noNul(12, 0);
    std::memcpy(noNul.data(), "desc", 4);
    // Here the count claims 100 bytes while only "xy" follows with no NUL, so the text ends at the
    // body's end.
    put32(noNul, 8, 100);
    noNul.insert(noNul.end(), {'x', 'y'});
    const Case cases[] = {
        {"plain", qv::asciiTextDescriptionBody("sRGB"), "sRGB"},
        {"long text, count past the end", overlong, std::string(300, 'x')},
        {"count shorter than the text", counted, "abc"},
        {"no terminator before the end", noNul, "xy"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_TRUE(qv::readTextDescriptionAscii(c.body, text)) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    std::string text;
    // 11 bytes cannot hold the 12-byte header, so the read fails.
    EXPECT_FALSE(qv::readTextDescriptionAscii(Bytes(11, 0), text));
}

TEST(IccTagCodecTest, TextConversions) {
    // An accented letter loses its accent, a character with no ASCII form becomes '?', and so does
    // the invalid byte 0xFF.
    EXPECT_EQ(qv::utf8ToAsciiLossy("Caf\xC3\xA9 \xE2\x82\xAC \xFF"), "Cafe ? ?");
    std::string mac;
    EXPECT_TRUE(qv::utf8ToMacRoman("Caf\xC3\xA9 \xE2\x84\xA2", mac));
    EXPECT_EQ(mac, "Caf\x8E \xAA");
    // When the conversion fails, the output string is cleared, not left half written.
    EXPECT_FALSE(qv::utf8ToMacRoman("\xE6\x97\xA5", mac));
    EXPECT_TRUE(mac.empty());
    EXPECT_EQ(qv::utf8ToUtf16("a\xF0\x9F\x98\x80"), u"a\U0001F600");
    EXPECT_EQ(qv::utf8ToUtf16("\xC0\x80"), u"\uFFFD"); // an overlong NUL is not a NUL
    // A lone high surrogate becomes U+FFFD, in UTF-8 EF BF BD.
    EXPECT_EQ(qv::utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

} // namespace

namespace {

TEST(IccTagCodecTest, WrittenHeaderFieldsAndTheLocalDate) {
    std::array<uint8_t, 128> h{};
    // Every byte starts as 0xAA so that any byte the writer does not set stays visible.
    h.fill(0xAA);
    std::tm when{};
    when.tm_year = 2009 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    qv::setWrittenHeaderFields(h, qv::iccSignature("mntr"), qv::iccSignature("XYZ "), &when);
    EXPECT_EQ(qv::readBE32(h.data()), 128u);
    EXPECT_EQ(qv::readBE32(h.data() + 4), qv::iccSignature("appl"));
    // Offset 0 gets 128, offset 4 the 'appl' signature, and offset 8 the version word 0x02100000.
    EXPECT_EQ(qv::readBE32(h.data() + 8), 0x02100000u);
    EXPECT_EQ(qv::readBE32(h.data() + 12), qv::iccSignature("mntr"));
    EXPECT_EQ(qv::readBE32(h.data() + 16), qv::iccSignature("RGB "));
    EXPECT_EQ(qv::readBE32(h.data() + 20), qv::iccSignature("XYZ "));
    // The date is six big-endian 16-bit words: tm_year + 1900, tm_mon + 1 (2 becomes 3), then day,
    // hour, minute and second.
    EXPECT_EQ(Bytes(h.begin() + 24, h.begin() + 36),
              bytesOf({0x07, 0xD9, 0, 3, 0, 5, 0, 14, 0, 7, 0, 9}));
    EXPECT_EQ(qv::readBE32(h.data() + 36), qv::iccSignature("acsp"));
    EXPECT_EQ(qv::readBE32(h.data() + 40), qv::iccSignature("APPL"));
    // The header illuminant is rounded, unlike xyzTypeBody, which cuts: 63189.8 gives 63190 here,
    // and 54060.6 gives 54061.
    EXPECT_EQ(qv::readBE32(h.data() + 68), 63190u);
    EXPECT_EQ(qv::readBE32(h.data() + 72), 65536u);
    EXPECT_EQ(qv::readBE32(h.data() + 76), 54061u);
    EXPECT_EQ(h[44], 0xAA); // everything else stays
    EXPECT_EQ(h[127], 0xAA);

    // Without a date (device links) the date bytes stay as they were.
    std::array<uint8_t, 128> link{};
    link.fill(0x11);
    qv::setWrittenHeaderFields(link, qv::iccSignature("link"), qv::iccSignature("RGB "), nullptr);
    EXPECT_EQ(Bytes(link.begin() + 24, link.begin() + 36), Bytes(12, 0x11));
    // For a device link, the colour-space argument lands in the PCS field at 20 as given.
    EXPECT_EQ(qv::readBE32(link.data() + 20), qv::iccSignature("RGB "));
}

} // namespace
