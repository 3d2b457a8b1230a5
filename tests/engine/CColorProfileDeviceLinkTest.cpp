/*
 * Tests building an RGB device-link profile from a CSV 3D lookup table. A table is a six-field
 * header followed by one line per grid point, kLutGridSize lines on a 17-step grid, and lines fill
 * the grid in file order. Each table is written to a temporary folder and turned into a link by
 * CreateDeviceLinkProfile. The link is then checked through ColorTransform, through raw reads of
 * its A2B0 tag, and through LittleCMS reading its serialised bytes. Cases cover an identity table,
 * skipped and wrapped lines, and tables that are refused or give a link without its table.
 */
#include "engine/CColorProfile.h"

#include "engine/IccTagCodec.h"
#include "platform/cms/ColorTransform.h"
#include "support/FileUtil.h"
#include "support/IccTestProfiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <string>

namespace {

using qv::iccSignature;

constexpr const char* kHeaderLine = "r,g,b,R,G,B\n";

// Grid line n of a table that gives every grid point its own input levels.
std::string identityLine(int n) {
    // Grid step i maps to i x 255 / 16 rounded: 0, 128 at i = 8, 255 at i = 16.
    auto level = [](int i) { return std::lround(i * 255.0 / 16.0); };
    // Base-17 split of n = r x 289 + g x 17 + b; for example n = 18 gives 0, 1, 1.
    const int r = n / 289, g = (n / 17) % 17, b = n % 17;
    return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," +
           std::to_string(level(r)) + "," + std::to_string(level(g)) + "," +
           std::to_string(level(b)) + "\n";
}

std::string identityTable(int lines = qv::kLutGridSize) {
    std::string text = kHeaderLine;
    for (int n = 0; n < lines; ++n) {
        text += identityLine(n);
    }
    return text;
}

TEST(CColorProfileDeviceLinkTest, IdentityTableMakesALinkThatChangesNothing) {
    qv::test::TempDir dir;
    qv::test::writeFileBytes(dir.file("identity.csv"), identityTable());
    CColorProfile link;
    ASSERT_TRUE(link.CreateDeviceLinkProfile(dir.file("identity.csv")));

    qv::ColorTransform t = qv::ColorTransform::fromDeviceLink(link.GetIccProfile());
    ASSERT_TRUE(t.isValid());
    std::vector<uint16_t> in;
    // 4369 x 15 = 65535, so 16 samples per channel reach both ends; the other channels run
    // backwards and at seven times the pace, wrapped to 16 bits.
    for (int v = 0; v <= 65535; v += 4369) {
        in.insert(in.end(), {uint16_t(v), uint16_t(65535 - v), uint16_t((v * 7) & 0xFFFF)});
    }
    std::vector<uint16_t> out(in.size());
    ASSERT_TRUE(t.apply(in.data(), out.data(), in.size() / 3));
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Grid levels are whole 8-bit steps, so the table is exact only to half a step.
        EXPECT_NEAR(out[i], in[i], 130) << "value " << i;
    }

    // The link as LittleCMS reads it back: a version 2 RGB device link with a two-entry
    // profile sequence.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(link.GetImage(bytes));
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigLinkClass);
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(h), cmsSigRgbData);
    auto* seq = static_cast<cmsSEQ*>(cmsReadTag(h, cmsSigProfileSequenceDescTag));
    ASSERT_NE(seq, nullptr);
    // The sequence records two profiles, the two sides of the link.
    EXPECT_EQ(seq->n, 2u);
    char text[32] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "3D-LUT profile");
    cmsCloseProfile(h);
}

TEST(CColorProfileDeviceLinkTest, GridLinesFillTheTableInFileOrder) {
    qv::test::TempDir dir;
    std::string text = kHeaderLine;
    // Grid point 0 outputs 255, 128, 0, which widen by x 257 to 0xFFFF, 0x8080, 0x0000.
    text += "0,0,0,255,128,0\n";
    text += "\n";               // a blank line is skipped
    text += "no commas\n";      // and so is a line of one field
    text += "1,2,3,4,5\n";      // and one of five
    // Only the low 8 bits of each output are kept: 1 gives 0x0101, 258 keeps 2 and gives 0x0202,
    // -1 keeps 255 and gives 0xFFFF.
    text += "0,0,1,1,258,-1\n"; // grid point 1: values keep their low 8 bits
    for (int n = 2; n < qv::kLutGridSize; ++n) {
        text += identityLine(n);
    }
    qv::test::writeFileBytes(dir.file("look.csv"), text);
    CColorProfile link;
    ASSERT_TRUE(link.CreateDeviceLinkProfile(dir.file("look.csv")));
    std::vector<uint8_t> body;
    ASSERT_TRUE(link.GetIccProfile().readTag(iccSignature("A2B0"), body));
    // A complete table always gives a tag body of this size, so the offsets below are fixed.
    ASSERT_EQ(body.size(), 32602u);
    const uint16_t first[3] = {0xFFFF, 0x8080, 0x0000};
    const uint16_t second[3] = {0x0101, 0x0202, 0xFFFF};
    for (int c = 0; c < 3; ++c) {
        // Big-endian outputs, three 16-bit values per grid point; point 1 starts 6 bytes after
        // point 0.
        EXPECT_EQ(qv::readBE16(body.data() + 1588 + 2 * c), first[c]) << c;
        EXPECT_EQ(qv::readBE16(body.data() + 1594 + 2 * c), second[c]) << c;
    }
}

TEST(CColorProfileDeviceLinkTest, BadTablesAreRefusedOrGiveALinkWithoutATable) {
    qv::test::TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        bool hasTable;
    };
    std::string fiveFields =
        "r,g,b,R,G\n" + identityTable().substr(std::string(kHeaderLine).size());
    const Case cases[] = {
        {"complete", identityTable(), true, true},
        {"one grid line short", identityTable(qv::kLutGridSize - 1), true, false},
        {"one grid line too many", identityTable() + identityLine(0), true, false},
        {"header of five fields", fiveFields, false, false},
        {"empty file", "", false, false},
    };
    for (const Case& c : cases) {
        qv::test::writeFileBytes(dir.file("t.csv"), c.text);
        CColorProfile link;
        EXPECT_EQ(link.CreateDeviceLinkProfile(dir.file("t.csv")), c.ok) << c.what;
        EXPECT_EQ(link.GetIccProfile().isValid(), c.ok) << c.what;
        EXPECT_EQ(link.GetIccProfile().hasTag(iccSignature("A2B0")), c.hasTable) << c.what;
        if (c.ok) {
            // Every accepted table gives these five tags, whether or not the table itself was
            // kept.
            for (const char* tag : {"desc", "cprt", "dmnd", "dmdd", "pseq"}) {
                EXPECT_TRUE(link.GetIccProfile().hasTag(qv::test::sig(tag))) << c.what << tag;
            }
            // A transform can be built from the link only when the table is present.
            EXPECT_EQ(qv::ColorTransform::fromDeviceLink(link.GetIccProfile()).isValid(),
                      c.hasTable)
                << c.what;
        }
    }
    CColorProfile none;
    // A missing file and an empty path are both refused.
    EXPECT_FALSE(none.CreateDeviceLinkProfile(dir.file("missing.csv")));
    EXPECT_FALSE(none.CreateDeviceLinkProfile(""));
}

} // namespace
