#pragma once

#include "foundation/CCIEXYZ.h"
#include "foundation/CStdMatrix.h"
#include "platform/SharedSlot.h"
#include "platform/cms/IccProfile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CRGBGammaTable;

// The bytes of an ICC 'mluc' tag, as read from a profile.
struct _tagMultiLocalizedUnicodeType {
    std::vector<uint8_t> bytes;
};

// One entry of an 'mluc' tag: the text in UTF-8 and its ISO language and country codes
// ('ja' is 0x6A61).
struct _tagLocalizedUnicode {
    std::string text;
    uint16_t language = 0;
    uint16_t country = 0;
};

// A profile's file name and description.
struct _tagPROFILEINFO {
    std::string name;
    std::string description;
};

// Three ICC s15Fixed16 numbers as stored in an XYZType tag or the header.
struct CMFixedXYZColor {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
};

// The program's ICC profile: one open profile (through LittleCMS) with the readers the colour
// converter needs (matrix/TRC colorants, white, tone curves, description, the bytes to embed),
// the writers of display profiles and device links, the profile folders, and the process-wide
// display profile.
//
// Copies share the open profile, as ColorSync profile references do; a copy's path and
// description fields start empty. Readers answer false without a profile or when a tag is
// missing or malformed. One object is used by one thread at a time; the display profile is
// handed between threads as a shared_ptr.
class CColorProfile {
public:
    CColorProfile() = default;
    CColorProfile(const CColorProfile& other);
    CColorProfile& operator=(const CColorProfile& other);
    virtual ~CColorProfile();

    // --- opening (true on success; a failure leaves the object empty) ---

    // A path with an image extension opens the profile embedded in that image (check is not
    // used); any other non-empty path opens that profile file. With check set, a profile that
    // is not matrix/TRC turns colour matching through the platform on ("IsUseOsCmm" = 1).
    bool Creat(const std::string& path, signed char check);
    // From memory; name becomes the file name.
    bool Creat(const unsigned char* bytes, std::size_t length, const std::string& name);
    // The profile the display has now (DisplayProfileService).
    bool Creat(uint32_t displayID);
    // The display profile to use before any was chosen: the system profile, else the file under
    // "DefaultWcsProfilePath", else the sRGB profile shipped with the program. No type test.
    bool CreatForDisplay();
    void ClearMembers();

    // --- the process-wide display profile ---

    // Null when none could be opened. Readers take their own reference with load(), so a
    // replacement never leaves them with a freed profile.
    static qv::SharedSlot<CColorProfile> g_pDisplayProfile;
    static std::shared_ptr<CColorProfile> GetDisplayProfile() { return g_pDisplayProfile.load(); }
    static void GlobalConstract();
    static void RefreshDisplayProfile(uint32_t displayID);
    static void GlobalDestruct();
    // True when "IsUseOsCmm" is absent or 1.
    static bool IsUseOsCMM();

    // --- type tests ---

    // An RGB matrix/TRC profile of class monitor, colour space or scanner; otherwise the
    // profile is closed.
    bool CheckProfileType();
    bool IsShaperMatrixType() const;
    bool IsEqualProfile(const CColorProfile* other) const;

    // --- readers ---

    // which: 0 'rXYZ', 1 'gXYZ', 2 'bXYZ', anything else 'wtpt' (scaled to Y = 100). Values in
    // the scale of 100.
    bool GetColorant(CCIEXYZ& xyz, unsigned long which) const;
    void FixedXYZColorToCCIEXYZ(const CMFixedXYZColor& fixed, CCIEXYZ& xyz) const;
    // The header illuminant scaled to Y = 100; false unless X, Y and Z are all above 0.
    bool GetPCSXYZ(CCIEXYZ& xyz) const;
    // The media white scaled to Y = 100: 'wtpt', or, in a profile carrying a chromatic
    // adaptation ('chad', as every version 4 profile does), that adaptation undone from D50.
    bool GetMediaWhite(CCIEXYZ& white) const;
    // The colorants adapted (Bradford) from D50 back to the media white, and the white.
    bool GetMediaWhiteRGB(CCIEXYZ& r, CCIEXYZ& g, CCIEXYZ& b, CCIEXYZ& white) const;
    // 16-bit linear RGB (0..65535) to XYZ with the media white at Y = 100.
    bool GetRGBtoXYZMatrix(CStdMatrix& m) const;
    // 16-bit linear RGB to the profile connection space, the colorants as stored (white near
    // D50 at Y = 100): what relative colorimetric matching between two profiles goes through.
    bool GetRGBtoPCSMatrix(CStdMatrix& m) const;
    // The Bradford adaptation from D50 to the media white: GetRGBtoXYZMatrix is this matrix
    // times GetRGBtoPCSMatrix.
    bool GetPCSToMediaWhiteMatrix(CStdMatrix& m) const;
    // which: 1 'gTRC', 2 'bTRC', anything else 'rTRC'. One value is a gamma; more are samples
    // from 0 to 1 scaled to end at 1.0.
    bool GetTRC(std::vector<double>& curve, unsigned long which) const;
    bool GetTRC(std::vector<double>& r, std::vector<double>& g, std::vector<double>& b) const;
    bool GetLinearToNonlinearTable(CRGBGammaTable& table) const;
    bool GetNonlinearToLinearTable(CRGBGammaTable& table) const;
    bool GetDesc(std::string& text) const;
    bool GetMultiLocalizedUnicode(const _tagMultiLocalizedUnicodeType* tag,
                                  std::vector<_tagLocalizedUnicode>& entries) const;
    // The ja/JP entry when it has text, else the en/US entry.
    bool GetMultiLocalizedString(const std::vector<_tagLocalizedUnicode>& entries,
                                 std::string& text) const;
    // The whole profile as ICC file bytes.
    bool GetImage(std::vector<unsigned char>& bytes) const;
    bool GetProfileHeader(qv::IccProfile::Header& header) const;
    bool GetColorSpace(uint32_t& space) const;
    bool GetProfileType(uint32_t& profileClass) const;
    const std::string& GetFileName() const { return m_strFileName; }

    // The open profile, shared; empty when there is none.
    const qv::IccProfile& GetIccProfile() const { return m_hProfile; }

    // --- profile folders ---

    // The user's profile folder (made when missing) + the name without a trailing ".icc",
    // "/" turned into ":" and ":" into "-", + ".icc"; empty when the folder cannot be made.
    static std::string getPath(const std::string& name);
    static std::string profileLocation(const std::string& name);
    // The path of getPath in out; non-zero on success.
    static int getProfileDirPath(std::string& out, const std::string& name);
    // The absolute path of an existing file in location: 0 on success, an errno value otherwise.
    static int FilePathToFSSpec(const std::string& path, std::string& location);
    // The ".icc" and ".icm" files of the user's, the system's and the local profile folders,
    // each folder searched recursively and listed in name order; missing folders are skipped.
    static void GetInstalledProfile(std::vector<std::string>& paths);
    static void EnumInstalledProfile(const std::string& folder, std::vector<std::string>& paths);
    static int GetProfileDirectory(char*& folder);
    static std::string GetDefaultProfileName();
    static std::string GetDefaultProfileDesc();
    static void GetProfileList(std::vector<_tagPROFILEINFO>& list);
    static std::string GetProfileName(const std::string& description);
    static void GetProfileDesc(char* text);

    // --- writing display profiles ---

    // The description for CreatManual (up to 255 bytes, cut at a character boundary).
    void SetDescName(const std::string& text);
    // A new profile named after the last component of path in the user's profile folder,
    // holding the description. Nothing is put under that name (nor is an older file of that
    // name touched) until the profile is whole: a matrix/TRC display profile with its 'vcgt'.
    // The write that makes it whole puts it there by one safe save, so a reader of that file,
    // or a process killed half way, never finds a profile in part. False, with nothing
    // written, when the folder does not take a temporary file beside the name holding the
    // profile begun.
    bool CreatManual(const std::string& path);
    // The "Manual" writers save the profile to its file whenever it is whole after them.
    void SetHeaderManual(uint32_t profileClass, uint32_t pcs);
    void SetCopyrightManual(const std::string& text);
    // Sets 'desc' in the profile alone.
    void SetDescString(const std::string& text);
    // Adapts r, g and b in place from white to D50 (Y = 1 scale).
    void BradfordTransform(CCIEXYZ& r, CCIEXYZ& g, CCIEXYZ& b, CCIEXYZ& white);
    // 0, or the errno of the save when this write made the profile whole (or changed a whole
    // one) and its file could not be written.
    int SetXYZDataManual(const CCIEXYZ& xyz, uint32_t tag);
    int SetCurveDataManual(const double* values, int count, uint32_t tag);
    // The last write of a generated display profile. False without a profile, for a gamma of
    // 0 or below (nothing written), and for a profile made by CreatManual that is not in its
    // file after this write: not yet whole, or its save failed (the older file, if any, stays
    // as it was).
    bool SetVideoCardGammaFormula(double red, double green, double blue);
    void SetDpID(int displayID) { m_nDisplayID = displayID; }
    int GetDpID() const { return m_nDisplayID; }
    // Makes a profile file (isFile set) or a profile of that name in the user's folder the
    // profile of display m_nDisplayID. False when the path is empty, the file is not a profile
    // or the assignment cannot be stored.
    bool SetDvProfile(const std::string& path, signed char isFile);
    bool SetXYZData(const CCIEXYZ& xyz, uint32_t tag);
    bool SetCurveData(const double* values, int count, uint32_t tag);
    bool SetCopyright(const std::string& text);
    // The ASCII form of the description last written.
    const std::string& GetDescriptionString() const { return m_strDescription; }

    // --- device links ---

    bool CreateDeviceLinkProfile(const std::string& path);
    void SetHeader(uint32_t profileClass, uint32_t pcs);
    bool SetDesc(uint32_t tag, const std::string& text);
    bool SetText(uint32_t tag, const std::string& text);
    void SetDeviceLinkText();
    bool SetLUT16Type(uint32_t tag, const std::vector<unsigned int>& points);
    bool SetProfileSequenceDesc();

private:
    bool FinishOpen();
    bool WriteElement(uint32_t tag, const std::vector<uint8_t>& body);
    // Where a profile made by CreatManual stands against its file after a write.
    enum class FileState {
        NoFile,   // not made by CreatManual: it has no file
        NotWhole, // not yet whole, so not written
        Written,  // whole and in its file
        Failed,   // whole, but the save failed; m_nSaveError says why
    };
    // A generated display profile is whole once it has colorants, tone curves and its 'vcgt'.
    bool IsWholeDisplayProfile() const;
    // Saves a whole profile to the file CreatManual named, by a safe save beside it.
    FileState UpdateProfile();

    std::string m_strFileName;
    qv::IccProfile m_hProfile;
    std::string m_strDescName;
    int m_nDisplayID = 0;
    std::string m_strDescription;
    // The file a profile made by CreatManual is written to; empty for every other profile.
    std::string m_strLocation;
    // errno of the last failed save to m_strLocation.
    int m_nSaveError = 0;
};
