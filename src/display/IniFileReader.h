#pragma once

#include <optional>
#include <string>
#include <string_view>

// [ColorPreset] Count, MinTemperature and MaxTemperature.
struct ColorPresetData {
    int Count = 0;
    int MinTemperature = 0;
    int MaxTemperature = 0;
};

// [PrimaryColor] as integers: chromaticities × 1000, gamma × 10.
struct PrimaryColorData {
    int Red_x = 0, Red_y = 0, Green_x = 0, Green_y = 0, Blue_x = 0, Blue_y = 0;
    int White_x = 0, White_y = 0, Gamma = 0;
};

// One monitor model's INI file, Data/<code>/<code>.ini (four upper-case hex digits) in the
// resource folder. The format is the maker's: sections and keys are found as plain text, a
// section header from the start of the file and a key anywhere after its header (so a key
// missing from its own section may be found in a later one), and a value runs to the next
// line feed; a key with no line feed after its value counts as missing.
class IniFileReader {
public:
    // Reads the model's file from the resource folder, or from dataFolder (the folder that
    // holds the "%04X" folders) when given. A missing or unreadable file leaves no data.
    explicit IniFileReader(int productID, const std::string& dataFolder = {});

    // A reader over text already in memory.
    static IniFileReader FromText(int productID, std::string text);

    static std::string modelFolder(int productID, const std::string& dataFolder = {});
    static std::string iniPath(int productID, const std::string& dataFolder = {});

    bool hasData() const { return m_bHasData; }
    int productID() const { return m_iProductID; }

    // The number after the first "Count=" in the whole file; 0 without data.
    int countOfSetting() const;
    // [Settings] values; nullopt without data or section, empty for a missing key.
    std::optional<std::string> getModelName() const;
    std::optional<std::string> getInput() const;
    // [Text] "%03d=".
    std::optional<std::string> textAtIndex(int n) const;
    // Leaves the record untouched without data or section.
    void colorPresetData(ColorPresetData& data) const;
    // The number after key in [ColorPreset]; -1 without data or section, 0 for a missing key.
    int getPresetTemp(const std::string& key) const;
    // Leaves the record untouched without data or section. Values are read with their
    // decimal point removed, at most three digits after it: "0.640" is 640, "2.2" is 22.
    void primaryColorData(PrimaryColorData& data) const;

private:
    IniFileReader() = default;
    // The value of key after section; nullopt without data or section, "" for a missing key.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    static int number(const std::string& value);
    static int decimal(const std::string& value);

    std::string m_buf;
    bool m_bHasData = false;
    int m_iProductID = 0;
};
