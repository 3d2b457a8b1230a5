/*
 * Tests the EDID helpers on 128-byte blocks made by EdidBuilder: descriptor text, block validity,
 * maker letters, product code, chromaticities and the display identity hash. When the edid-decode
 * tool is installed, the same blocks are also decoded by it and the answers are compared field by
 * field. decodeWithEdidDecode writes the bytes to a file, runs the tool and turns its "key: value"
 * lines into a map.
 */
#include "platform/Edid.h"

#include "support/EdidBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

namespace {

using qv::test::EdidBuilder;

// The descriptor slots start at offsets 54, 72, 90 and 108, and the tag is the slot's fourth byte;
// for example, the slot at 72 keeps its tag at 75. A detailed timing whose fourth byte happens to
// equal the tag must not be taken for a text descriptor.
TEST(EdidTest, DescriptorTextsAreReadFromDisplayDescriptorsOnly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> edid;
        uint8_t tag;
        bool found;
        std::string text;
    } cases[] = {
        {"three letters, 0x0A and spaces", EdidBuilder().text(72, 0xFC, "ABC").block(), 0xFC, true, "ABC"},
        {"thirteen bytes without 0x0A", EdidBuilder().text(72, 0xFC, "ABCDEFGHIJKLM").block(), 0xFC,
         true, "ABCDEFGHIJKLM"},
        {"serial in the last slot", EdidBuilder().text(108, 0xFF, "SN-0042").block(), 0xFF, true, "SN-0042"},
        {"first matching slot wins",
         EdidBuilder().text(90, 0xFC, "First").text(108, 0xFC, "Second").block(), 0xFC, true, "First"},
        {"no such descriptor", EdidBuilder().text(72, 0xFE, "text").block(), 0xFC, false, ""},
        // A detailed timing's byte 3 is part of its horizontal blanking and can be anything.
        {"timing with byte 3 0xFC", EdidBuilder().timing(72).set(75, 0xFC).block(), 0xFC, false, ""},
        {"timing with byte 3 0xFF before a serial",
         EdidBuilder().timing(72).set(75, 0xFF).text(90, 0xFF, "REAL").block(), 0xFF, true, "REAL"},
        // The first slot (54) is the preferred timing, never a name.
        {"slot 54 is not examined", EdidBuilder().text(54, 0xFC, "Early").block(), 0xFC, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(qv::edidBlockIsValid(c.edid.data()));
        // The text is preset so that a wrong value shows, but it is only compared when the
        // descriptor is found.
        std::string text = "unchanged";
        EXPECT_EQ(qv::edidDescriptorText(c.edid.data(), c.tag, text), c.found);
        if (c.found) {
            EXPECT_EQ(text, c.text);
        }
    }
}

// Validity rests on the 8-byte header and on all 128 bytes summing to 0 mod 256.
TEST(EdidTest, HeaderAndChecksumDecideWhetherABlockIsAnEdid) {
    const auto good = EdidBuilder().extensions(1).block();
    EXPECT_TRUE(qv::edidBlockIsValid(good.data()));
    auto badHeader = good;
    // Header byte 3 is 0xFF, so 0xFE lowers it by one; raising byte 127 by one keeps the sum, and
    // only the header is left to fail.
    badHeader[3] = 0xFE;
    badHeader[127] = static_cast<uint8_t>(badHeader[127] + 1); // the checksum still holds
    EXPECT_FALSE(qv::edidBlockIsValid(badHeader.data()));
    auto badSum = good;
    badSum[127] = static_cast<uint8_t>(badSum[127] + 1);
    EXPECT_FALSE(qv::edidBlockIsValid(badSum.data()));
    EXPECT_FALSE(qv::edidBlockIsValid(nullptr));
    // Extensions have their own checksums; the base block stands alone.
    const auto all = EdidBuilder().extensions(2).withExtensions();
    // 384 is the base block plus two 128-byte extensions.
    ASSERT_EQ(all.size(), 384u);
    EXPECT_TRUE(qv::edidBlockIsValid(all.data()));
}

// The maker is three 5-bit letter codes packed into a big-endian 16-bit word, with 1 meaning A.
// 0x0443 splits into 00001, 00010, 00011, which gives "ABC".
TEST(EdidTest, MakerProductAndChromaticities) {
    const auto e = EdidBuilder()
                       .makerBytes(0x04, 0x43)
                       .product(0x1234)
                       .primaries10({1023, 1023}, {1023, 1023}, {1023, 1023}, {0, 1})
                       .block();
    EXPECT_EQ(qv::edidMakerLetters(e.data()), "ABC");
    EXPECT_EQ(qv::edidProductCode(e.data()), 0x1234);
    const auto c = qv::edidChromaticities(e.data());
    for (double v : {c.red[0], c.red[1], c.green[0], c.green[1], c.blue[0], c.blue[1]}) {
        EXPECT_EQ(v, 1023.0 / 1024.0);
    }
    EXPECT_EQ(c.white[0], 0.0);
    EXPECT_EQ(c.white[1], 1.0 / 1024.0);
    // Letter codes 0 and 27-31 are no letters.
    const auto odd = EdidBuilder().makerBytes(0x7F, 0xE0).block(); // 31, 31, 0
    EXPECT_EQ(qv::edidMakerLetters(odd.data()), "");
}

// The identity comes from the EDID bytes and the serial string; the connector is left out unless
// the last argument is true. Without an EDID, the connector alone keeps two displays apart.
TEST(EdidTest, IdentityFollowsTheMonitorNotTheConnector) {
    const auto a = EdidBuilder().serialNumber(1).block();
    const auto b = EdidBuilder().serialNumber(2).block();
    const uint32_t idA = qv::displayIdentity(a.data(), "S1", "card0-DP-1", false);
    EXPECT_EQ(idA, qv::displayIdentity(a.data(), "S1", "card1-HDMI-A-2", false));
    EXPECT_NE(idA, qv::displayIdentity(b.data(), "S1", "card0-DP-1", false));
    EXPECT_NE(idA, qv::displayIdentity(a.data(), "S2", "card0-DP-1", false));
    EXPECT_NE(qv::displayIdentity(a.data(), "S1", "card0-DP-1", true),
              qv::displayIdentity(a.data(), "S1", "card0-DP-2", true));
    EXPECT_NE(qv::displayIdentity(nullptr, "", "card0-DP-1", false),
              qv::displayIdentity(nullptr, "", "card0-DP-2", false));
}

// What edid-decode (the reference decoder) says about a block.
std::map<std::string, std::string> decodeWithEdidDecode(const std::vector<uint8_t>& bytes,
                                                        const std::string& file) {
    // The output is written to a file because edid-decode reads a path; the name is quoted for the
    // shell.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::map<std::string, std::string> out;
    const std::string cmd = "edid-decode '" + file + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    // If the tool cannot be started, the map stays empty and the caller's Manufacturer check
    // fails.
    if (!p) {
        return out;
    }
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const size_t colon = s.find(':');
        if (colon == std::string::npos) continue;
        std::string key = s.substr(0, colon);
        key.erase(0, key.find_first_not_of(' '));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string value = s.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // Only the first line with a given key is kept; later lines with the same key are ignored.
        if (!key.empty() && !out.count(key)) {
            out[key] = value;
        }
    }
    ::pclose(p);
    return out;
}

TEST(EdidTest, AgreesWithEdidDecode) {
    // The comparison test is skipped, not failed, where edid-decode is not on the PATH.
    if (std::system("command -v edid-decode >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "edid-decode is not installed (scripts/install-deps.sh installs it)";
    }
    qv::test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"padded name and serial",
         EdidBuilder().maker("QXR").product(0x2417).gamma(120)
             .text(72, 0xFC, "QXR Q2417").text(90, 0xFF, "S123").block()},
        {"13-byte name, odd chromaticities, extensions",
         EdidBuilder().maker("DEL").product(0xA0B1).gamma(140)
             .primaries10({1023, 1}, {2, 1021}, {513, 77}, {321, 337})
             .text(90, 0xFC, "ABCDEFGHIJKLM").text(108, 0xFF, "0123456789ABC").extensions(1)
             .withExtensions()},
        {"timing where a name might be",
         EdidBuilder().maker("ZZZ").product(0x0001).gamma(100).timing(72).set(75, 0xFC)
             .text(108, 0xFC, "Late Name").block()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ref = decodeWithEdidDecode(c.bytes, dir.file("edid.bin"));
        ASSERT_TRUE(ref.count("Manufacturer")) << "edid-decode gave no manufacturer";
        const uint8_t* b = c.bytes.data();
        EXPECT_EQ(qv::edidMakerLetters(b), ref.at("Manufacturer"));
        // edid-decode prints the product code in decimal, so 0x2417 has to match "9239".
        EXPECT_EQ(std::to_string(qv::edidProductCode(b)), ref.at("Model"));
        char gamma[16];
        // Byte 23 holds gamma × 100 − 100; a byte of 120 gives (120 + 100) / 100 = 2.20.
        std::snprintf(gamma, sizeof gamma, "%.2f", (b[23] + 100) / 100.0);
        EXPECT_EQ(gamma, ref.at("Gamma"));
        std::string name, serial;
        if (qv::edidDescriptorText(b, 0xFC, name)) {
            // edid-decode puts descriptor strings in single quotes.
            EXPECT_EQ("'" + name + "'", ref.at("Display Product Name"));
        } else {
            // A name that the helper skips, such as a timing that looks like one, must also be
            // absent from edid-decode's output.
            EXPECT_FALSE(ref.count("Display Product Name"));
        }
        if (qv::edidDescriptorText(b, 0xFF, serial)) {
            EXPECT_EQ("'" + serial + "'", ref.at("Display Product Serial Number"));
        }
        const auto chroma = qv::edidChromaticities(b);
        const std::pair<const char*, const double*> colours[] = {
            {"Red", chroma.red}, {"Green", chroma.green}, {"Blue", chroma.blue}, {"White", chroma.white}};
        for (const auto& [key, xy] : colours) {
            double x = -1, y = -1;
            // Each colour line reads "x, y"; a value that does not parse stops the loop for that
            // case.
            ASSERT_EQ(std::sscanf(ref.at(key).c_str(), "%lf, %lf", &x, &y), 2) << key;
            // edid-decode prints four decimals, cut rather than rounded.
            EXPECT_NEAR(xy[0], x, 1e-4) << key;
            EXPECT_NEAR(xy[1], y, 1e-4) << key;
        }
    }
}

} // namespace
