#pragma once

#include "engine/CColorProfile.h"
#include "foundation/CCIEXYZ.h"
#include "foundation/CGammaTable.h"
#include "foundation/CRGBMatrix.h"
#include "foundation/CStdMatrix.h"
#include "foundation/RGBColor.h"
#include "platform/SharedSlot.h"
#include "platform/cms/ColorTransform.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Everything a conversion to the display is made of: the display profile, its tone table, the
// matrix and the LittleCMS transform from the working space to it. One is made whole and then
// published; it never changes afterwards, so whoever holds one converts with a consistent set
// to the end, whatever display profile another thread sets meanwhile.
struct DisplayConversion {
    std::shared_ptr<CColorProfile> m_pDpProfile;
    CRGBGammaTable m_DpLtoNL;
    CRGBMatrix m_WcsToDpMatrix;
    qv::ColorTransform m_ColorWorld;
    // The working-space profile with straight-line curves, from which m_ColorWorld was made.
    qv::IccProfile m_LinearWcsProfile;
};

// The colour spaces of a project and the means to convert between them: the working space in
// which images are held (linear 16-bit RGB), the default input space, the display's profile,
// their tone tables and matrices, a LittleCMS transform from the linear working space to the
// display, and up to kMaxLuts device-link "looks" applied after the display conversion.
//
// The converter is ready when it has a working-space and an input profile. Conversions work on
// caller arrays of n elements. The display side may be set from any thread while others
// convert: each conversion takes its own reference to the current DisplayConversion. The
// working space has no lock: the project manager keeps the preview away while it changes.
class CColorConverter {
public:
    // LUT files beyond this many are not read.
    static constexpr std::size_t kMaxLuts = 24;

    CColorConverter();
    virtual ~CColorConverter();
    CColorConverter(const CColorConverter&) = delete;
    CColorConverter& operator=(const CColorConverter&) = delete;

    // Drops the working-space and input profiles; the display profile stays.
    void ClearMembers();

    // Copies of wcs and input (sharing their open profiles) and the display profile itself.
    // Any of the three missing leaves the converter not ready.
    void SetProfile(const CColorProfile* wcs, const CColorProfile* input,
                    std::shared_ptr<CColorProfile> display);
    // Replaces only the working space; nothing for null.
    void SetWCSProfile(const CColorProfile* wcs);
    // Replaces only the display profile; nothing for null. The converter holds its own
    // reference, so the display profile lives as long as the converter uses it; it must not be
    // changed once handed over.
    void SetDisplayProfile(std::shared_ptr<CColorProfile> display);
    // The display side as it is now, never null. Hold it for the whole of a conversion.
    std::shared_ptr<const DisplayConversion> GetDisplayConversion() const;
    bool IsReady() const { return m_pWcsProfile != nullptr && m_pInProfile != nullptr; }

    // 16-bit linear RGB of any matrix/TRC profile to this converter's XYZ (the working
    // space's white at Y = 100): through the profile connection space, as relative
    // colorimetric matching goes, then adapted once to the working space's white. A colour
    // so keeps its place relative to white whatever the two profiles' whites and versions.
    bool GetRGBtoWorkingXYZMatrix(const CColorProfile& profile, CStdMatrix& m) const;
    // m_WcsMatrix applied to (1, 1, 1), scaled to Y = 100.
    CCIEXYZ GetWhitePoint() const;
    // XYZ (white Y = 100) to 16-bit display RGB, through LittleCMS unless "IsUseOsCmm" is 0.
    // False, leaving rgb as the working-space values, when the LittleCMS path is chosen and
    // there is no transform for the current profiles.
    bool ConvertXYZtoDPRGB(const CCIEXYZ* xyz, RGBColor* rgb, unsigned long n) const;
    // XYZ to gamma-encoded 16-bit working-space RGB.
    void ConvertXYZtoWSRGB(const CCIEXYZ* xyz, RGBColor* rgb, unsigned long n) const;
    void CheckXYZinWSRGB(const CCIEXYZ* xyz, bool* inside, unsigned long n) const;
    // Gamma-encoded working-space RGB to XYZ.
    void ConvertWSRGBtoXYZ(const RGBColor* rgb, CCIEXYZ* xyz, unsigned long n) const;
    void ConvertWS_LtoNL(const RGBColor* src, RGBColor* dst, unsigned long n) const;
    void ConvertWS_NLtoL(const RGBColor* src, RGBColor* dst, unsigned long n) const;

    // Descriptions for the window's information line; empty when not ready.
    std::string GetDisplayColorSpaceString() const;
    std::string GetWorkColorSpaceString() const;
    std::string GetDisplayProfileName() const;

    // 0 for none, k for the k-th loaded LUT; other values are ignored.
    void SetSelectLut(int k);
    int GetSelectLut() const { return m_nSelectLut; }
    // Loads the device-link tables of resources/Lut in name order.
    void SetupLuts();
    bool SetLUTFile(const std::string& path);
    void CleanupLuts();
    const std::vector<std::string>& GetLutNames() const { return m_LutNames; }

    int SaveConverter(const std::string& path) const;
    int LoadConverter(const std::string& path, CColorProfile* profile);

    // The transform from linear working-space RGB to the display; invalid when it could not
    // be built for the current profiles. A copy: it shares the transform, which stays alive
    // while the copy does.
    qv::ColorTransform GetColorWorld() const { return GetDisplayConversion()->m_ColorWorld; }

protected:
    // A transform from the source profile with straight-line curves (linear RGB in that
    // space) to the display; invalid when it cannot be made. linearOut, when given, receives
    // the straightened profile.
    static qv::ColorTransform MakeLinearWorld(const qv::IccProfile& source,
                                              const qv::IccProfile& display,
                                              qv::IccProfile* linearOut);
    void BuildColorWorld(DisplayConversion& display) const;
    void UpdateWcsMatrix();
    void UpdateWcsToDpMatrix(DisplayConversion& display) const;
    // Makes the display side for this display profile and the working space as it is now and
    // publishes it. Called with m_SetMutex held.
    void PublishDisplay(std::shared_ptr<CColorProfile> display);

    std::unique_ptr<CColorProfile> m_pWcsProfile;
    std::unique_ptr<CColorProfile> m_pInProfile;
    CRGBGammaTable m_WcsNLtoL;
    CRGBGammaTable m_WcsLtoNL;
    CStdMatrix m_WcsMatrix = CStdMatrix::IdentityMatrix(3);
    // Profile connection space (D50) to the XYZ of m_WcsMatrix.
    CStdMatrix m_PcsToWorkingXYZ = CStdMatrix::IdentityMatrix(3);
    // Serialises the setters: a display profile set on one thread and a working space on
    // another must not each publish a side made without the other's change.
    std::mutex m_SetMutex;
    qv::SharedSlot<const DisplayConversion> m_Display;
    std::vector<qv::ColorTransform> m_vLutWorlds;
    int m_nSelectLut = 0;
    std::vector<std::string> m_LutNames;
};
