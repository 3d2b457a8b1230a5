/*
 * Checks IniFileReader against model files written into a temporary folder. It covers the values
 * read from the [Settings], [Text], [ColorPreset] and [PrimaryColor] sections. It also covers what
 * each accessor returns when the file, a section, a key or the closing line feed is missing. The
 * fixture writes one file per test and hands back a reader built over it.
 */
#include "display/IniFileReader.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class IniFileReaderTest : public ::testing::Test {
protected:
    // Creates the model folder, then writes the text in binary mode so CRLF line ends reach the
    // file as written; the unnamed stream closes at the end of its statement, so the reader is
    // built over the complete file.
    IniFileReader write(const std::string& text, int code = 0x2417) {
        std::filesystem::create_directories(IniFileReader::modelFolder(code, dir.path().string()));
        std::ofstream(IniFileReader::iniPath(code, dir.path().string()), std::ios::binary) << text;
        return IniFileReader(code, dir.path().string());
    }
    qv::test::TempDir dir;
};

TEST_F(IniFileReaderTest, ReadsTheModelFile) {
    const auto r = write(
        "[ColorPreset]\r\nCount=4\r\nMinTemperature=5000\r\nMaxTemperature=9300\r\nPreset1=6500\r\n"
        "[Settings]\r\nModelName=QXR Q2417\r\nInput=DVI\r\nCount=3\r\n"
        "[Text]\r\n001=Press MENU\r\n"
        "[PrimaryColor]\r\nRed_x=0.64\r\nRed_y=0.330\r\nGreen_x=0.2995\r\nGreen_y=0.600\r\n"
        "Blue_x=0.150\r\nBlue_y=0.060\r\nWhite_x=0.313\r\nWhite_y=0.329\r\nGamma=2.2\r\n");
    ASSERT_TRUE(r.hasData());
    EXPECT_EQ(r.getModelName(), "QXR Q2417"); // without the carriage return
    EXPECT_EQ(r.getInput(), "DVI");
    EXPECT_EQ(r.textAtIndex(1), "Press MENU");
    // The [Text] section exists but has no 002 entry, so an empty string comes back rather than
    // nullopt.
    EXPECT_EQ(r.textAtIndex(2), "");
    // The first Count= of the file, [ColorPreset]'s here.
    EXPECT_EQ(r.countOfSetting(), 4);
    ColorPresetData p;
    r.colorPresetData(p);
    EXPECT_EQ(p.Count, 4);
    EXPECT_EQ(p.MinTemperature, 5000);
    EXPECT_EQ(p.MaxTemperature, 9300);
    EXPECT_EQ(r.getPresetTemp("Preset1="), 6500);
    // A key missing from an existing [ColorPreset] section gives 0; with no such section the
    // result is -1 instead.
    EXPECT_EQ(r.getPresetTemp("Preset9="), 0);
    PrimaryColorData c;
    r.primaryColorData(c);
    EXPECT_EQ(c.Red_x, 64); // the format asks for three decimals
    EXPECT_EQ(c.Red_y, 330);
    // At most three digits after the point are kept as written: 0.2995 gives 299, not 300, and
    // 0.64 gives 64.
    EXPECT_EQ(c.Green_x, 299);
    EXPECT_EQ(c.Gamma, 22);
}

TEST_F(IniFileReaderTest, MissingFileSectionOrLineFeed) {
    IniFileReader none(0x1234, dir.path().string());
    EXPECT_FALSE(none.hasData());
    EXPECT_EQ(none.countOfSetting(), 0);
    EXPECT_EQ(none.getModelName(), std::nullopt);
    EXPECT_EQ(none.getPresetTemp("Preset1="), -1);
    PrimaryColorData c;
    c.Gamma = 7;
    none.primaryColorData(c);
    // With no file the struct is left as it was, so the value set beforehand survives.
    EXPECT_EQ(c.Gamma, 7);

    const auto r = write("[Settings]\nInput=VGA\nModelName=Cut");
    EXPECT_EQ(r.getModelName(), ""); // no line feed after the value
    // This file has no [Text] section, so the lookup gives nullopt rather than an empty string.
    EXPECT_EQ(r.textAtIndex(1), std::nullopt);
    EXPECT_EQ(r.getPresetTemp("Preset1="), -1);
    ColorPresetData p;
    p.Count = 9;
    r.colorPresetData(p);
    EXPECT_EQ(p.Count, 9);
}

} // namespace
