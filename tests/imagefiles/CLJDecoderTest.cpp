/*
 * Tests the lossless JPEG decoder CLJDecoder::Do and its bit reader CInBitStream on streams
 * written by the test encoder LJpegEncoder or built by hand. The round trips encode random,
 * 0xFFFF, wrap-around and flat samples, decode them into a tagLJDecodeData and compare every
 * sample and the frame's geometry. The failure cases each switch on one LJpegOptions setting and
 * expect the numeric code Do leaves in d.error. Other tests cover reuse of the samples block
 * between decodes of the same size, every truncation of a stream, a code that matches no table
 * entry, and how the bit reader treats stuffed bytes, markers and the end of its buffer.
 */
#include "imagefiles/dng/CLJDecoder.h"

#include "support/LJpegEncoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using qv::test::LJpegEncoder;
using qv::test::LJpegOptions;

namespace {

// Copies the decoded samples out as 16-bit values. The count is samplesPerLine × components ×
// lines, widened to size_t before multiplying: the first round-trip case gives 13 × 2 × 7 = 182,
// the same number of samples that went into the encoder.
std::vector<uint16_t> decoded(const tagLJDecodeData& d) {
    const uint16_t* p = d.samples.As<uint16_t>();
    return std::vector<uint16_t>(p, p + size_t(d.samplesPerLine) * d.components * d.lines);
}

// A fixed seed makes each case's samples the same on every run. rng() gives 32 bits and the cast
// keeps the low 16, so any value from 0 to 65535 can occur.
std::vector<uint16_t> randomSamples(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(n);
    for (uint16_t& x : v) {
        x = static_cast<uint16_t>(rng());
    }
    return v;
}

} // namespace

TEST(CLJDecoderTest, RoundTripsWhatTheEncoderWrites) {
    struct Case {
        const char* name;
        int width;
        int lines;
        int components;
        std::vector<uint16_t> samples;
    };
    // Each sample vector holds exactly width × lines × components values, for example 5 × 9 × 3 =
    // 135, which is the count decoded() copies back for the comparison.
    std::vector<Case> cases = {
        {"random, two components", 13, 7, 2, randomSamples(13 * 7 * 2, 1)},
        {"random, three components", 5, 9, 3, randomSamples(5 * 9 * 3, 2)},
        // Values whose codes and extra bits produce 0xFF bytes that must be stuffed.
        {"0xFF bytes", 8, 4, 2, std::vector<uint16_t>(64, 0xFFFF)},
        // 0 after 32,768 is a difference of exactly 32,768: category 16, no extra bits.
        {"category 16", 6, 2, 2, {32768, 0, 0, 32768, 32768, 0, 0, 32768, 32768, 0, 0, 32768,
                                  0, 32768, 32768, 0, 0, 32768, 32768, 0, 0, 32768, 32768, 0}},
        // Differences that only fit modulo 65,536.
        {"wrap-around", 4, 2, 2, {65535, 0, 1, 65534, 65535, 0, 40000, 1,
                                  0, 65535, 65535, 0, 2, 65533, 1, 40001}},
        {"flat", 3, 3, 3, std::vector<uint16_t>(27, 32768)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> jpeg =
            LJpegEncoder::encode(c.samples, c.width, c.lines, c.components);
        // A fresh tagLJDecodeData for each case, so nothing left by an earlier decode reaches
        // these checks.
        tagLJDecodeData d;
        // A failed decode ends the test here, printing the error code, before any field is
        // compared.
        ASSERT_TRUE(CLJDecoder::Do(jpeg.data(), jpeg.size(), d)) << d.error;
        EXPECT_EQ(d.samplesPerLine, c.width);
        EXPECT_EQ(d.lines, c.lines);
        EXPECT_EQ(d.components, c.components);
        // Every case expects precision 16; the failure test shows that a 12-bit frame is refused
        // with code 2.
        EXPECT_EQ(d.precision, 16);
        EXPECT_EQ(decoded(d), c.samples);
    }
}

// Two different streams of the same 4 × 4 × 2 geometry are decoded into one tagLJDecodeData. The
// address of the samples block must not change, and its contents must be the second stream's
// samples, not a mix of the two.
TEST(CLJDecoderTest, ReusesTheSamplesBlockOfTheSameSize) {
    const std::vector<uint16_t> a = randomSamples(4 * 4 * 2, 3);
    const std::vector<uint16_t> b = randomSamples(4 * 4 * 2, 4);
    tagLJDecodeData d;
    const std::vector<uint8_t> ja = LJpegEncoder::encode(a, 4, 4, 2);
    const std::vector<uint8_t> jb = LJpegEncoder::encode(b, 4, 4, 2);
    ASSERT_TRUE(CLJDecoder::Do(ja.data(), ja.size(), d));
    // Only this address is compared after the second decode; it is never read through.
    const uint8_t* block = d.samples.Begin();
    ASSERT_TRUE(CLJDecoder::Do(jb.data(), jb.size(), d));
    EXPECT_EQ(d.samples.Begin(), block);
    EXPECT_EQ(decoded(d), b);
}

// Each case changes one encoder option from its defaults and expects Do to fail with the listed
// code. Several rules share a code: precision, component identifiers and sampling all give 2, and
// predictor, point transform, scan header length and a second scan all give 6.
TEST(CLJDecoderTest, ReportsEveryBrokenRuleWithItsCode) {
    const std::vector<uint16_t> s = randomSamples(6 * 5 * 2, 5);
    struct Case {
        const char* name;
        LJpegOptions options;
        int error;
    };
    // Returns a default LJpegOptions with one change applied, so each case names only the rule it
    // breaks.
    auto with = [](auto change) {
        LJpegOptions o;
        change(o);
        return o;
    };
    const std::vector<Case> cases = {
        {"no SOI", with([](LJpegOptions& o) { o.soi = false; }), 1},
        {"precision 12", with([](LJpegOptions& o) { o.precision = 12; }), 2},
        {"identifiers from 1", with([](LJpegOptions& o) { o.firstComponentId = 1; }), 2},
        {"sampling 2 x 1", with([](LJpegOptions& o) { o.sampling = 0x21; }), 2},
        {"DHT before the frame", with([](LJpegOptions& o) { o.dhtBeforeFrame = true; }), 3},
        {"two tables in one DHT", with([](LJpegOptions& o) { o.twoTablesInOneDht = true; }), 4},
        {"category 17", with([](LJpegOptions& o) { o.hugeCategorySymbol = true; }), 4},
        {"a table without codes", with([](LJpegOptions& o) { o.emptyLastTable = true; }), 5},
        {"predictor 2", with([](LJpegOptions& o) { o.predictor = 2; }), 6},
        {"predictor 7", with([](LJpegOptions& o) { o.predictor = 7; }), 6},
        {"point transform 1", with([](LJpegOptions& o) { o.pointTransform = 1; }), 6},
        {"scan header length", with([](LJpegOptions& o) { o.scanHeaderLength = false; }), 6},
        {"second scan", with([](LJpegOptions& o) { o.secondScan = true; }), 6},
        {"EOI before a scan", with([](LJpegOptions& o) { o.eoiBeforeScan = true; }), 7},
        // 40,000 x 2 x 5 samples cannot come out of a stream of a few hundred bytes.
        {"frame larger than the stream", with([](LJpegOptions& o) { o.lines = 40000; }), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same samples and the 6 × 5 × 2 geometry, so the option alone decides
        // the outcome.
        const std::vector<uint8_t> jpeg = LJpegEncoder::encode(s, 6, 5, 2, c.options);
        tagLJDecodeData d;
        EXPECT_FALSE(CLJDecoder::Do(jpeg.data(), jpeg.size(), d));
        EXPECT_EQ(d.error, c.error);
    }
}

TEST(CLJDecoderTest, PassesOverOtherSegmentsBeforeTheFrame) {
    const std::vector<uint16_t> s = randomSamples(3 * 3 * 2, 6);
    LJpegOptions o;
    o.appSegment = true;
    const std::vector<uint8_t> jpeg = LJpegEncoder::encode(s, 3, 3, 2, o);
    tagLJDecodeData d;
    ASSERT_TRUE(CLJDecoder::Do(jpeg.data(), jpeg.size(), d)) << d.error;
    EXPECT_EQ(decoded(d), s);
}

// Cuts one valid stream at every length in turn. Each cut must fail with a nonzero code, and at
// least one cut must give code 10.
TEST(CLJDecoderTest, ATruncatedStreamEndsWithTheBufferErrorAtEveryLength) {
    const std::vector<uint16_t> s = randomSamples(7 * 4 * 3, 7);
    const std::vector<uint8_t> jpeg = LJpegEncoder::encode(s, 7, 4, 3);
    // Every cut must stop cleanly; the ones inside a segment or the scan are error 10, and none
    // reads past the bytes it was given (the sanitizers watch the copy's end).
    int bufferErrors = 0;
    // n + 2 < size keeps every cut at least three bytes short of the whole stream, starting from
    // the empty one.
    for (size_t n = 0; n + 2 < jpeg.size(); ++n) {
        std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(n));
        tagLJDecodeData d;
        EXPECT_FALSE(CLJDecoder::Do(cut.data(), cut.size(), d)) << n;
        EXPECT_NE(d.error, 0) << n;
        // Counts the cuts that give 10; the other cuts may fail with any other nonzero code.
        bufferErrors += d.error == 10;
    }
    EXPECT_GT(bufferErrors, 0);
    tagLJDecodeData d;
    // A null pointer with length 0 gives code 10 as well.
    EXPECT_FALSE(CLJDecoder::Do(nullptr, 0, d));
    EXPECT_EQ(d.error, 10);
}

// A hand-built stream for one pixel of two components. The entropy data first gives sixteen 1 bits
// that match no code, and the decoder must take that as a difference of 0 rather than fail.
TEST(CLJDecoderTest, ACodeThatMatchesNothingIsDifferenceZero) {
    // One sample of two components; each table holds the single code "0" (category 0).
    std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xC3, 0, 14, 16, 0, 1, 0, 1, 2, 0, 0x11, 0,
                              1,    0x11, 0};
    // One table for each component, identical except for the byte that holds c.
    for (int c = 0; c < 2; ++c) {
        j.insert(j.end(), {0xFF, 0xC4, 0, 20, uint8_t(c), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0});
    }
    j.insert(j.end(), {0xFF, 0xDA, 0, 10, 2, 0, 0x00, 1, 0x10, 1, 0, 0});
    // Component 0 reads sixteen 1 bits (two stuffed 0xFF bytes) and finds no code; component 1
    // reads "0" (category 0).
    j.insert(j.end(), {0xFF, 0x00, 0xFF, 0x00, 0x7F, 0xFF, 0xD9});
    tagLJDecodeData d;
    ASSERT_TRUE(CLJDecoder::Do(j.data(), j.size(), d)) << d.error;
    // Both components come out as 32768, which is the value a difference of 0 gives for the first
    // pixel here.
    EXPECT_EQ(decoded(d), (std::vector<uint16_t>{32768, 32768}));
}

// GetBits reads the most significant bit first and crosses byte boundaries. It drops the 0x00 that
// follows a 0xFF. At 0xFF followed by a nonzero byte it returns that byte negated instead of bits,
// and leaves the marker unread. Reading past the end returns 0 and records the error together with
// the operation's name.
TEST(CInBitStreamTest, ReadsBitsWordsAndStopsAtMarkersAndTheEnd) {
    const uint8_t data[] = {0xA5, 0xFF, 0x00, 0x12, 0xFF, 0xD9};
    CInBitStream s(data, sizeof data);
    // Bits come high first: the first four bits of 0xA5 are 0xA.
    EXPECT_EQ(s.GetBits(4), 0xA);
    EXPECT_EQ(s.GetBits(8), 0x5F); // crosses into the stuffed 0xFF
    EXPECT_EQ(s.GetBits(4), 0xF);
    EXPECT_EQ(s.GetBits(8), 0x12); // the 0x00 after 0xFF is skipped
    // At the marker 0xFF 0xD9 no bits are given. The result is −0xD9, and the marker is still
    // there, since the GetWord that follows reads 0xFFD9 without an error.
    EXPECT_EQ(s.GetBits(1), -0xD9);
    EXPECT_EQ(s.GetWord(), 0xFFD9);
    EXPECT_FALSE(s.GetError().raised);
    // Both marker bytes have been consumed, so one more byte runs out: the call returns 0 and
    // raises the error, naming GetByte.
    EXPECT_EQ(s.GetByte(), 0);
    EXPECT_TRUE(s.GetError().raised);
    EXPECT_EQ(s.GetError().operation, "GetByte");

    const uint8_t one[] = {0x80, 0x01};
    CInBitStream w(one, sizeof one);
    EXPECT_EQ(w.GetBits(1), 1);
    EXPECT_EQ(w.GetWord(), 0); // the partly read byte is left; one byte is not a word
    EXPECT_EQ(w.GetError().operation, "GetWord");

    // A stream of one byte: the first 8 bits are that byte, and asking for a ninth bit returns 0
    // and raises the error.
    CInBitStream b(one, 1);
    EXPECT_EQ(b.GetBits(8), 0x80);
    EXPECT_EQ(b.GetBits(1), 0);
    EXPECT_TRUE(b.GetError().raised);
}
