#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The capability string a monitor answers to the DDC/CI Capabilities Request:
//   (prot(monitor)type(lcd)cmds(01 02 03 0C F3)vcp(02 10 12 14(01 05 08 0B) ...)mccs_ver(2.1))
// What it declares: VCP codes (page × 256 + code), the values of enumerated codes, the
// commands of "cmds_c2(", the display type and a few maker fields.
class CCapabilityString {
    // Codes (page × 256 + code), the enumerated ones and their values.
    struct Lists {
        std::vector<int> codes;
        std::vector<int> enumerated;
        std::map<int, std::vector<int>> values;
    };

public:
    struct GammaTable {
        int present = 0, size = 0, redOffset = 0, greenOffset = 0, blueOffset = 0;
    };

    CCapabilityString() { Clear(); }
    virtual ~CCapabilityString() = default;

    // Keeps the bytes (the whole string: monitors with many codes exceed a kilobyte), parses
    // them and answers the parse result: 0 when a "vcp(" group was found, else -1.
    int SetCCapabilityData(const unsigned char* bytes, size_t length);
    int ParseString(std::string_view text);
    bool IsParsedOK() const { return m_bParsed; }
    bool HasData() const { return m_bHasData; }
    const std::string& Text() const { return m_strText; }

    // -1 when not parsed, 1 when declared, else 0.
    int CheckVcpContain(int code) const;
    bool IsVCPSupported(int code) const;
    bool IsVCPEnumerated(int code) const;
    int GetNumberOfVCPsFound() const { return static_cast<int>(m_vcp.codes.size()); }
    const std::vector<int>& GetArrayOfVCPsFound() const { return m_vcp.codes; }
    int GetNumberOfEnumeratedVCPsFound() const { return static_cast<int>(m_vcp.enumerated.size()); }
    const std::vector<int>& GetArrayOfEnumeratedVCPsFound() const { return m_vcp.enumerated; }
    int GetNumberOfEnumeratedValuesFound(int code) const;
    const std::vector<int>& GetArrrayOfEnumeratedVCPValues(int code) const;
    bool ContainsEnumeratedVCPofValue(int code, int value) const;
    int GetNumberOfCommandsFound() const { return static_cast<int>(m_cmds.codes.size()); }
    const std::vector<int>& GetArrayOfCommandsFound() const { return m_cmds.codes; }
    const std::vector<int>& GetArrayOfEnumeratedCommandsFound() const { return m_cmds.enumerated; }
    int GetNumberOfEnumeratedVCPsForCommandFound(int command) const;
    const std::vector<int>& GetArrrayOfEnumeratedVCPsForCommandFound(int command) const;
    bool IsCommandAndVCPSupported(int command, int code) const;

    int DisplayType() const { return m_nDisplayType; }
    int AssetSize() const { return m_nAssetSize; }
    unsigned TemperatureOffset() const { return m_nTempOffset; }
    const std::string& TypeText() const { return m_strType; }
    const std::string& MccsVersion() const { return m_strMccsVer; }
    const std::string& FirmwareVersion() const { return m_strMpuVer; }
    const GammaTable& Gamma() const { return m_Gamma; }

    // Everything but the data flag back to empty.
    void Clear();

    // The content of the first "token" group (token includes its "("), up to its matching
    // ")"; false when the token is absent or its group never closes.
    static bool FindToken(std::string_view token, std::string_view text, std::string& out);

private:
    // Codes (page × 256 + code) and enumerated codes with their values. Characters that
    // belong to no token are skipped, so no text can stall the scan.
    static void scanGroup(std::string_view group, int pageOffset, Lists& out);

    std::string m_strText;
    bool m_bHasData = false;
    bool m_bParsed = false;
    Lists m_vcp;  // "vcp(" and the "vcp_pXX(" page groups
    Lists m_cmds; // "cmds_c2("
    int m_nDisplayType = 0;
    int m_nAssetSize = 0;
    unsigned m_nTempOffset = 0;
    std::string m_strType;
    std::string m_strMccsVer;
    std::string m_strMpuVer;
    GammaTable m_Gamma;
};
