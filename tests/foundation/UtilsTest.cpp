/*
 * Checks Utils' text conversions and its tone-curve builder. Profile locations, device scopes,
 * device class codes and property-list dictionaries become optional strings, with std::nullopt or
 * nullptr for null input. Null pointers also report through the assertion handler, which
 * AssertionLog captures. gammaInterpolation fills a 65536-entry 16-bit curve, either as a straight
 * ramp between black and white points or as a spline through count points.
 */
#include "foundation/Utils.h"

#include "foundation/NumberConv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Installs a recording assertion handler for its lifetime and puts the previous handler back on
// destruction, so only messages raised while an instance exists are collected.
class AssertionLog {
public:
    AssertionLog() {
        m_old = qv::setAssertionHandler([this](const std::string& d) { messages.push_back(d); });
    }
    ~AssertionLog() { qv::setAssertionHandler(m_old); }
    std::vector<std::string> messages;

private:
    std::function<void(const std::string&)> m_old;
};

TEST(UtilsTest, ProfileLocationsAndScopes) {
    qv::test::TempDir dir;
    qv::ProfileLocation loc;
    loc.locType = qv::ProfileLocation::kPath;
    loc.pathLoc = "/usr/share/color/icc/sRGB \xc3\xa9.icc";
    EXPECT_EQ(Utils::makeNSStringForProfileLoc(&loc), loc.pathLoc);
    loc.locType = 2;
    EXPECT_EQ(Utils::makeNSStringForProfileLoc(&loc), "???");
    loc.locType = qv::ProfileLocation::kFileSpec;
    // The file itself need not exist: folder and name are joined into one path. Only a folder that
    // does not exist makes the result std::nullopt.
    loc.fileLoc = {dir.path().string(), "missing.icc"};
    EXPECT_EQ(Utils::makeNSStringForProfileLoc(&loc), dir.file("missing.icc"));
    loc.fileLoc = {dir.file("no-folder"), "x.icc"};
    EXPECT_EQ(Utils::makeNSStringForProfileLoc(&loc), std::nullopt);

    struct Case {
        qv::ScopePart user, host;
        const char* text;
    };
    const Case cases[] = {
        {qv::ScopePart::Current, qv::ScopePart::Any, "CurUser, AnyHost"},
        {qv::ScopePart::Any, qv::ScopePart::Current, "AnyUser, CurHost"},
        {qv::ScopePart::Other, qv::ScopePart::Other, "???User, ???Host"},
    };
    for (const Case& c : cases) {
        const qv::DeviceScope scope{c.user, c.host};
        EXPECT_EQ(Utils::makeNSStringForDeviceScope(&scope), c.text);
    }

    // Created after the valid calls, so exactly the two null-pointer messages are captured, in
    // call order.
    AssertionLog log;
    EXPECT_EQ(Utils::makeNSStringForProfileLoc(nullptr), std::nullopt);
    EXPECT_EQ(Utils::makeNSStringForDeviceScope(nullptr), std::nullopt);
    EXPECT_EQ(log.messages, (std::vector<std::string>{"profileLoc nil", "deviceScope nil"}));
}

TEST(UtilsTest, DeviceClassAndDictionaries) {
    uint32_t code;
    // memcpy stores the four characters in memory order, and the text comes back in that same
    // order.
    std::memcpy(&code, "mntr", 4);
    EXPECT_EQ(Utils::makeNSStringForDeviceClass(&code), "mntr");
    // Bytes outside ASCII are not copied raw: the expected result is the longer UTF-8 text given
    // here.
    std::memcpy(&code, "\x8e\xa5xy", 4);
    EXPECT_EQ(Utils::makeNSStringForDeviceClass(&code), "\xc3\xa9\xe2\x80\xa2xy");

    const qv::PlistDict dict{{"A", qv::PlistValue("1")}, {"B", qv::PlistValue("2")}};
    // Each entry is written as key-value, and entries are joined by ", ".
    EXPECT_EQ(Utils::makeNSStringFromCFDictionaryRef(&dict), "A-1, B-2");
    const qv::PlistDict odd{{"\xe6\x97\xa5", qv::PlistValue("x")},
                            {"caf\xc3\xa9", qv::PlistValue("\xe2\x84\xa2")},
                            {"k", qv::PlistValue("\xe6\x97\xa5")},
                            {"v", qv::PlistValue(qv::PlistArray{})}};
    // Keys appear in byte order, so the key starting with byte 0xE6 comes last and appears as its
    // value alone. Values that are not strings, or that cannot be shown, get a marker instead.
    EXPECT_EQ(Utils::makeNSStringFromCFDictionaryRef(&odd),
              "caf\xc3\xa9-\xe2\x84\xa2, k-<can't display MacRoman>, "
              "v-<can't display MacRoman>, x");
    const qv::PlistDict big{{"a", qv::PlistValue(std::string(400, 'x'))},
                            {"b", qv::PlistValue(std::string(400, 'y'))},
                            {"c", qv::PlistValue(std::string(400, 'z'))}};
    // Three 400-character values would give over 1200 characters. Instead each value is shortened
    // (the first keeps 252 of its 400) and the whole text stops at 511 characters.
    const std::string text = *Utils::makeNSStringFromCFDictionaryRef(&big);
    EXPECT_EQ(text.size(), 511u);
    EXPECT_EQ(text.substr(0, 257), "a-" + std::string(252, 'x') + ", b");
    EXPECT_EQ(Utils::makeNSStringFromCFDictionaryRef(nullptr), std::nullopt);

    // The result points at the stored value of the first entry in key order, so pointer identity
    // is compared.
    EXPECT_EQ(Utils::valueForFirstObjectInDictionary(&dict), &dict.at("A"));
    EXPECT_EQ(Utils::valueForFirstObjectInDictionary(nullptr), nullptr);
    AssertionLog log;
    const qv::PlistDict empty;
    // Only this empty-dictionary call runs while the log exists, so its single "nil key" message
    // is all that is expected.
    EXPECT_EQ(Utils::valueForFirstObjectInDictionary(&empty), nullptr);
    EXPECT_EQ(log.messages, std::vector<std::string>{"nil key"});
}

TEST(UtilsTest, StraightToneCurves) {
    std::vector<uint16_t> curve(65536, 7);
    GammaInterpolationParam p; // black 0 -> 0, white 255 -> 65535
    Utils::gammaInterpolation(&p, curve.data());
    // The default ramp maps every 16-bit input j to itself.
    for (int j = 0; j < 65536; ++j) {
        ASSERT_EQ(curve[j], j) << j;
    }

    p.blackIn = 10;
    p.whiteIn = 200;
    p.blackOut = 1000;
    p.whiteOut = 60000;
    Utils::gammaInterpolation(&p, curve.data());
    // Input levels are 8-bit and are placed at level * 257, so blackIn 10 falls at 2570 and
    // whiteIn 200 at 51400. At or below 2570 the output is 0 and above 51400 it is 65535. In
    // between, the output rises from 1000 by 59000 / 190 per 8-bit step, so index 2571 gives 1000
    // + 59000 / 190 / 257.
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[2570], 0);
    EXPECT_EQ(curve[2571], qv::toChannel16(1000 + 59000.0 / 190.0 / 257.0));
    EXPECT_EQ(curve[51400], 60000);
    EXPECT_EQ(curve[51401], 65535);

    p.whiteIn = p.blackIn; // no slope at all must not trap
    Utils::gammaInterpolation(&p, curve.data());
    // With blackIn equal to whiteIn there is no middle segment, and the top still clips to 65535.
    EXPECT_EQ(curve[65535], 65535);
}

TEST(UtilsTest, SplineToneCurvesPassThroughTheirPoints) {
    std::vector<uint16_t> curve(65536);
    GammaInterpolationParam p;
    // The single knot (128, 128 * 257) lies on the line from 0 to 65535, which rises 257 per
    // level, so the spline stays within 1 of identity.
    p.count = 1;
    p.points[0][0] = 128;
    p.points[0][1] = 128 * 257;
    Utils::gammaInterpolation(&p, curve.data());
    for (int j = 0; j < 65536; j += 97) {
        EXPECT_NEAR(curve[j], j, 1) << "knots on a line give the line";
    }

    p.count = 3;
    const double pts[3][2] = {{192, 60000}, {64, 30000}, {128, 45000}}; // unsorted on purpose
    std::memcpy(p.points, pts, sizeof pts);
    Utils::gammaInterpolation(&p, curve.data());
    // Knot x values are 8-bit levels read back at x * 257; once the points are sorted, the spline
    // must pass within 1 of each.
    EXPECT_NEAR(curve[64 * 257], 30000, 1);
    EXPECT_NEAR(curve[128 * 257], 45000, 1);
    EXPECT_NEAR(curve[192 * 257], 60000, 1);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[65535], 65535);
    // The curve must never fall between neighbouring entries, so the spline may not overshoot
    // between knots.
    for (int j = 1; j < 65536; ++j) {
        ASSERT_GE(curve[j], curve[j - 1]) << j;
    }

    // Points that cannot carry a spline (repeated, outside, not numbers) must not trap.
    p.count = 12;
    p.points[0][0] = 64;
    p.points[1][0] = 64;
    p.points[2][0] = std::nan("");
    p.points[3][0] = 300;
    // Twelve points with a repeated x, a NaN and a level above 255 must still let the call return;
    // only curve[0] is checked.
    Utils::gammaInterpolation(&p, curve.data());
    EXPECT_EQ(curve[0], 0);
}

} // namespace
