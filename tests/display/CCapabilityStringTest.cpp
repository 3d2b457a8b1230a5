/*
 * Checks what CCapabilityString reports after parsing monitor capability strings: the VCP codes
 * and their value lists, codes from vcp_p01 groups, commands, display type, versions and maker
 * fields, and which strings it refuses. Each test parses through a helper that hands over the
 * string's bytes and length.
 */
#include "display/CCapabilityString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bytes and length are passed rather than a C string, so an embedded NUL reaches the parser. The
// status is 0 where the cases expect success and -1 where no vcp group closes.
int parse(CCapabilityString& c, const std::string& s) {
    return c.SetCCapabilityData(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

TEST(CCapabilityStringTest, DeclaredCodesValuesTypeAndVersion) {
    // presetValues are the values listed for code 0x14. Codes of a vcp_p01 group are expected as
    // 0x100 plus the code, so its 10 and 20 become 0x110 and 0x120. The NUL case passes its
    // length, 57, so the NUL and everything after it stay in the text.
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> codes;
        std::vector<int> presetValues; // of 0x14
    } cases[] = {
        {"spaced", "(type(lcd)vcp(02 10 12 14(01 05 08 0B))mccs_ver(2.1))", {0x02, 0x10, 0x12, 0x14},
         {0x01, 0x05, 0x08, 0x0B}},
        {"unspaced", "(type(lcd)vcp(02101214(01 05 08 0B))mccs_ver(2.1))", {0x02, 0x10, 0x12, 0x14},
         {0x01, 0x05, 0x08, 0x0B}},
        {"commas, x and a NUL",
         std::string("(type(lcd)vcp(02,10,x12\0 14(01,05, 08 0B))mccs_ver(2.1))", 57),
         {0x02, 0x10, 0x12, 0x14}, {0x01, 0x05, 0x08, 0x0B}},
        // "5)" is one digit and the parenthesis that closes the list; 16 follows outside it.
        {"one-digit values", "(type(lcd)vcp(2 10 12 14(1 5)16)mccs_ver(2.1))", {0x02, 0x10, 0x12, 0x14, 0x16},
         {0x01, 0x05}},
        {"page groups", "(type(lcd)vcp(02 10 12 14(05))vcp_p01(10 20(03 04))mccs_ver(2.1))",
         {0x02, 0x10, 0x12, 0x14, 0x110, 0x120}, {0x05}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCapabilityString caps;
        ASSERT_EQ(parse(caps, c.text), 0);
        EXPECT_TRUE(caps.IsParsedOK());
        EXPECT_TRUE(caps.HasData());
        EXPECT_EQ(caps.GetArrayOfVCPsFound(), c.codes);
        // In every case 0x14 lists values and 0x10 none, 0x12 is declared and 0x60 is not, so
        // CheckVcpContain answers 1 and 0.
        EXPECT_TRUE(caps.IsVCPEnumerated(0x14));
        EXPECT_EQ(caps.GetArrrayOfEnumeratedVCPValues(0x14), c.presetValues);
        EXPECT_EQ(caps.GetNumberOfEnumeratedValuesFound(0x10), 0);
        EXPECT_EQ(caps.CheckVcpContain(0x12), 1);
        EXPECT_EQ(caps.CheckVcpContain(0x60), 0);
        // Type "lcd" is expected as 2; "CRT_AG" in the maker test as 1.
        EXPECT_EQ(caps.DisplayType(), 2);
        EXPECT_EQ(caps.MccsVersion(), "2.1");
    }
    CCapabilityString paged;
    // A string without the outer parentheses still parses, and the paged code keeps its own value
    // list under 0x120.
    parse(paged, "vcp(10)vcp_p01(10 20(03 04))");
    EXPECT_TRUE(paged.IsVCPEnumerated(0x120));
    EXPECT_EQ(paged.GetArrrayOfEnumeratedVCPValues(0x120), (std::vector<int>{3, 4}));
}

TEST(CCapabilityStringTest, WithoutAClosedVcpGroupNothingIsDeclared) {
    for (const char* text : {"(type(lcd)vcp(02 10 12", "(prot(monitor)type(lcd))", ""}) {
        SCOPED_TRACE(text);
        CCapabilityString caps;
        EXPECT_EQ(parse(caps, text), -1);
        EXPECT_FALSE(caps.IsParsedOK());
        EXPECT_FALSE(caps.HasData());
        // -1 rather than 0: with nothing parsed, a code is neither declared nor absent.
        EXPECT_EQ(caps.CheckVcpContain(0x02), -1);
    }
}

TEST(CCapabilityStringTest, MakerFieldsAndCommands) {
    CCapabilityString caps;
    ASSERT_EQ(parse(caps, "(type(CRT_AG)vcp(10)mpu_ver(1.02)c_tmp_ofst(1F)cmds_c2(01 03(10 12))"
                          "asset_eep(64)gamma_table(size(100)r_ofs(0)g_ofs(100)b_ofs(200)))"),
              0);
    EXPECT_EQ(caps.DisplayType(), 1);
    EXPECT_EQ(caps.TypeText(), "CRT_AG");
    EXPECT_EQ(caps.FirmwareVersion(), "1.02");
    EXPECT_EQ(caps.TemperatureOffset(), 0x1Fu);
    EXPECT_EQ(caps.AssetSize(), 64); // "64" is 100, stored as 64
    EXPECT_EQ(caps.GetArrayOfCommandsFound(), (std::vector<int>{0x01, 0x03}));
    // Only command 0x03 lists VCP codes (10 and 12); 0x01 lists none, so no code counts as
    // supported with it.
    EXPECT_TRUE(caps.IsCommandAndVCPSupported(0x03, 0x12));
    EXPECT_FALSE(caps.IsCommandAndVCPSupported(0x01, 0x12));
    EXPECT_EQ(caps.Gamma().present, 1);
    // Gamma table numbers are hex: size(100) is 0x100 and b_ofs(200) is 0x200.
    EXPECT_EQ(caps.Gamma().size, 0x100);
    EXPECT_EQ(caps.Gamma().blueOffset, 0x200);

    // Clear keeps whether data was handed in.
    caps.Clear();
    EXPECT_TRUE(caps.HasData());
    EXPECT_FALSE(caps.IsParsedOK());
    EXPECT_TRUE(caps.GetArrayOfVCPsFound().empty());
}

TEST(CCapabilityStringTest, LongStringsAreKeptWhole) {
    // 1,500 bytes with the vcp group at the end, beyond the first kilobyte.
    std::string text = "(prot(monitor)type(lcd)model(" + std::string(1400, 'M') + ")";
    text += "vcp(02 10 14(05 08)))";
    // The padding brings the text to exactly 1500 bytes, all of which Text() must keep.
    text.resize(1500, ' ');
    CCapabilityString caps;
    ASSERT_EQ(parse(caps, text), 0);
    EXPECT_EQ(caps.Text().size(), 1500u);
    EXPECT_TRUE(caps.ContainsEnumeratedVCPofValue(0x14, 8));

    // At most 255 values per code.
    std::string many = "vcp(14(";
    for (int i = 0; i < 300; ++i) many += "01 ";
    many += "))";
    // 300 values are listed and the count stops at 255.
    ASSERT_EQ(parse(caps, many), 0);
    EXPECT_EQ(caps.GetNumberOfEnumeratedValuesFound(0x14), 255);
}

} // namespace
