/*
 * Converts colours between CIE XYZ, the working space's RGB (linear or nonlinear through tables)
 * and display RGB, and also loads device-link LUTs. Working-space profiles, matrices and tables
 * are changed under m_SetMutex. Everything that depends on the display sits in a DisplayConversion
 * that is built whole and then stored in m_Display, and readers take a snapshot of it with
 * GetDisplayConversion. Each profile change publishes a new display side, so its matrix and
 * transform always follow the current working space. SetupLuts reads at most kMaxLuts files in
 * name order, and SaveConverter writes the profile file names to an ini section.
 */
#include "engine/CColorConverter.h"

#include "engine/ColorSettings.h"
#include "foundation/CIniFile.h"
#include "platform/AppFolders.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

using qv::iccSignature;

// curveType of one entry, gamma 1.0 in u8Fixed8: the working image holds linear RGB.
constexpr uint8_t kLinearCurve[14] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x01, 0x00};

constexpr const char* kLutFolder = "Lut";
constexpr const char* kConverterSection = "ColorConverter";

// Works on a copy, because Inverse changes the matrix it is called on.
CStdMatrix inverseOf(const CStdMatrix& m) {
    CStdMatrix inv = m;
    inv.Inverse();
    return inv;
}

} // namespace

// Every store to m_Display is a newly made object, so the loads below that dereference it always
// find one.
CColorConverter::CColorConverter() {
    m_Display.store(std::make_shared<const DisplayConversion>());
    SetupLuts();
}

CColorConverter::~CColorConverter() {
    ClearMembers();
    CleanupLuts();
}

std::shared_ptr<const DisplayConversion> CColorConverter::GetDisplayConversion() const {
    return m_Display.load();
}

// The new side is finished before it is stored, so a reader holding the previous snapshot keeps
// using it unchanged; its matrix and transform are built from the working-space members as they
// stand at this call.
void CColorConverter::PublishDisplay(std::shared_ptr<CColorProfile> display) {
    std::shared_ptr<DisplayConversion> next;
    try {
        next = std::make_shared<DisplayConversion>();
        next->m_pDpProfile = std::move(display);
        if (next->m_pDpProfile) {
            next->m_pDpProfile->GetLinearToNonlinearTable(next->m_DpLtoNL);
        }
        UpdateWcsToDpMatrix(*next);
        BuildColorWorld(*next);
    } catch (const std::bad_alloc&) {
        // Without memory for the new side, no side: a conversion fails where one through the
        // previous display's side would be wrong. The empty one is small enough to make.
        next = std::make_shared<DisplayConversion>();
    }
    m_Display.store(std::move(next));
}

// With both profiles dropped, BuildColorWorld leaves the republished side without a transform.
void CColorConverter::ClearMembers() {
    std::lock_guard lock(m_SetMutex);
    m_pWcsProfile.reset();
    m_pInProfile.reset();
    // The transform was made from the working space just dropped; kept, it would go on
    // answering for whatever display profile comes next.
    PublishDisplay(m_Display.load()->m_pDpProfile);
}

// ClearMembers runs before the lock is taken; a missing profile of any of the three leaves the
// converter cleared.
void CColorConverter::SetProfile(const CColorProfile* wcs, const CColorProfile* input,
                                 std::shared_ptr<CColorProfile> display) {
    ClearMembers();
    if (wcs == nullptr || input == nullptr || !display) {
        return;
    }
    std::lock_guard lock(m_SetMutex);
    try {
        m_pWcsProfile = std::make_unique<CColorProfile>(*wcs);
        m_pInProfile = std::make_unique<CColorProfile>(*input);
    } catch (const std::bad_alloc&) {
        m_pWcsProfile.reset();
        m_pInProfile.reset();
        PublishDisplay(m_Display.load()->m_pDpProfile);
        return;
    }
    // The tables and the matrix must be ready before PublishDisplay, which builds the display side
    // from them.
    m_pWcsProfile->GetNonlinearToLinearTable(m_WcsNLtoL);
    m_pWcsProfile->GetLinearToNonlinearTable(m_WcsLtoNL);
    UpdateWcsMatrix();
    PublishDisplay(std::move(display));
}

// The input profile is kept, and the display side is rebuilt for the current display profile
// against the new working space.
void CColorConverter::SetWCSProfile(const CColorProfile* wcs) {
    if (wcs == nullptr) {
        return;
    }
    std::lock_guard lock(m_SetMutex);
    try {
        m_pWcsProfile = std::make_unique<CColorProfile>(*wcs);
    } catch (const std::bad_alloc&) {
        m_pWcsProfile.reset();
        PublishDisplay(m_Display.load()->m_pDpProfile);
        return;
    }
    m_pWcsProfile->GetNonlinearToLinearTable(m_WcsNLtoL);
    m_pWcsProfile->GetLinearToNonlinearTable(m_WcsLtoNL);
    UpdateWcsMatrix();
    PublishDisplay(m_Display.load()->m_pDpProfile);
}

void CColorConverter::SetDisplayProfile(std::shared_ptr<CColorProfile> display) {
    if (!display) {
        return;
    }
    std::lock_guard lock(m_SetMutex);
    // Without a working space there is no transform to this display, and the one made for the
    // previous display must not stay.
    PublishDisplay(std::move(display));
}

// Both matrices fall back to identity together, so they never come from different sources.
void CColorConverter::UpdateWcsMatrix() {
    if (!m_pWcsProfile->GetRGBtoXYZMatrix(m_WcsMatrix) ||
        !m_pWcsProfile->GetPCSToMediaWhiteMatrix(m_PcsToWorkingXYZ)) {
        m_WcsMatrix = CStdMatrix::IdentityMatrix(3);
        m_PcsToWorkingXYZ = CStdMatrix::IdentityMatrix(3);
    }
}

// Profile RGB goes to PCS first and is then taken to the working space's XYZ.
bool CColorConverter::GetRGBtoWorkingXYZMatrix(const CColorProfile& profile,
                                               CStdMatrix& m) const {
    CStdMatrix toPcs;
    if (!profile.GetRGBtoPCSMatrix(toPcs)) {
        return false;
    }
    m = m_PcsToWorkingXYZ * toPcs;
    return true;
}

// Working RGB goes to XYZ through m_WcsMatrix and back out through the inverse of the display's
// matrix, so one product maps working RGB to display RGB.
void CColorConverter::UpdateWcsToDpMatrix(DisplayConversion& side) const {
    CStdMatrix display;
    if (side.m_pDpProfile && GetRGBtoWorkingXYZMatrix(*side.m_pDpProfile, display)) {
        side.m_WcsToDpMatrix = inverseOf(display) * m_WcsMatrix;
    } else {
        side.m_WcsToDpMatrix = CRGBMatrix();
    }
}

// The clone's three tone curves are replaced by the gamma 1.0 curve, so the transform takes linear
// working RGB; any failure gives an empty transform, and linearOut is filled only on success.
qv::ColorTransform CColorConverter::MakeLinearWorld(const qv::IccProfile& source,
                                                   const qv::IccProfile& display,
                                                   qv::IccProfile* linearOut) {
    qv::IccProfile linear = source.clone();
    if (!linear) {
        return {};
    }
    for (uint32_t tag : {iccSignature("rTRC"), iccSignature("gTRC"), iccSignature("bTRC")}) {
        if (!linear.writeTag(tag, kLinearCurve, sizeof kLinearCurve)) {
            return {};
        }
    }
    qv::ColorTransform world = qv::ColorTransform::createForDisplay(linear, display);
    if (world && linearOut) {
        *linearOut = linear;
    }
    return world;
}

void CColorConverter::BuildColorWorld(DisplayConversion& side) const {
    // Whatever happens below, a transform made for other profiles must not stay in use: a
    // conversion without a transform fails where one through a stale one would be wrong.
    side.m_ColorWorld = qv::ColorTransform();
    side.m_LinearWcsProfile = qv::IccProfile();
    if (!m_pWcsProfile || !side.m_pDpProfile) {
        return;
    }
    side.m_ColorWorld = MakeLinearWorld(m_pWcsProfile->GetIccProfile(),
                                        side.m_pDpProfile->GetIccProfile(),
                                        &side.m_LinearWcsProfile);
}

// Scales the working white so Y is 100: a Y of 0.5 is multiplied by 200. A Y that is zero,
// negative or NaN gives the default value.
CCIEXYZ CColorConverter::GetWhitePoint() const {
    const CRGBMatrix m(m_WcsMatrix);
    CCIEXYZ white = m.RGB_TO_XYZ(RGBColor{1, 1, 1});
    if (!(white[1] > 0.0)) {
        return CCIEXYZ();
    }
    return white * (100.0 / white[1]);
}

// A setting equal to 0 takes the matrix path with the display's table; without the setting, or
// with any other value, the display transform does the work and its result is returned.
bool CColorConverter::ConvertXYZtoDPRGB(const CCIEXYZ* xyz, RGBColor* rgb, unsigned long n) const {
    if (n == 0) {
        return true;
    }
    const std::optional<int> useOsCmm = qv::useOsCmmSetting();
    const CRGBMatrix toWorking(inverseOf(m_WcsMatrix));
    const std::shared_ptr<const DisplayConversion> display = GetDisplayConversion();
    if (useOsCmm && *useOsCmm == 0) {
        const CRGBMatrix toDisplay(display->m_WcsToDpMatrix * toWorking);
        toDisplay.XYZ_TO_RGB(xyz, rgb, n);
        display->m_DpLtoNL.Convert(rgb, n);
        return true;
    }
    toWorking.XYZ_TO_RGB(xyz, rgb, n);
    // The transform works in place on the linear working RGB just computed.
    return display->m_ColorWorld.apply(rgb, rgb, n);
}

// Matrix to working linear RGB, then the working space's linear-to-nonlinear table, both in place
// in rgb.
void CColorConverter::ConvertXYZtoWSRGB(const CCIEXYZ* xyz, RGBColor* rgb, unsigned long n) const {
    const CRGBMatrix toWorking(inverseOf(m_WcsMatrix));
    toWorking.XYZ_TO_RGB(xyz, rgb, n);
    m_WcsLtoNL.Convert(rgb, n);
}

void CColorConverter::CheckXYZinWSRGB(const CCIEXYZ* xyz, bool* inside, unsigned long n) const {
    const CRGBMatrix toWorking(inverseOf(m_WcsMatrix));
    toWorking.CheckXYZRange(xyz, inside, n);
}

// Each colour is made linear through the working space's table before the matrix is applied.
void CColorConverter::ConvertWSRGBtoXYZ(const RGBColor* rgb, CCIEXYZ* xyz, unsigned long n) const {
    const CRGBMatrix toXyz(m_WcsMatrix);
    for (unsigned long k = 0; k < n; ++k) {
        RGBColor linear;
        m_WcsNLtoL.Convert(rgb[k], linear);
        toXyz.RGB_TO_XYZ(linear, xyz[k]);
    }
}

void CColorConverter::ConvertWS_LtoNL(const RGBColor* src, RGBColor* dst, unsigned long n) const {
    std::copy(src, src + n, dst);
    m_WcsLtoNL.Convert(dst, n);
}

void CColorConverter::ConvertWS_NLtoL(const RGBColor* src, RGBColor* dst, unsigned long n) const {
    std::copy(src, src + n, dst);
    m_WcsNLtoL.Convert(dst, n);
}

// Empty when the converter is not ready or the display side has no profile.
std::string CColorConverter::GetDisplayColorSpaceString() const {
    std::string text;
    const std::shared_ptr<const DisplayConversion> display = GetDisplayConversion();
    if (IsReady() && display->m_pDpProfile) {
        display->m_pDpProfile->GetDesc(text);
    }
    return text;
}

std::string CColorConverter::GetWorkColorSpaceString() const {
    std::string text;
    if (IsReady()) {
        m_pWcsProfile->GetDesc(text);
    }
    return text;
}

std::string CColorConverter::GetDisplayProfileName() const {
    const std::shared_ptr<const DisplayConversion> display = GetDisplayConversion();
    return display->m_pDpProfile ? display->m_pDpProfile->GetFileName() : std::string();
}

// Accepts 0 through the number of LUTs, inclusive: with three LUTs, 0 to 3. Any other value is
// ignored.
void CColorConverter::SetSelectLut(int k) {
    if (k >= 0 && static_cast<std::size_t>(k) <= m_vLutWorlds.size()) {
        m_nSelectLut = k;
    }
}

void CColorConverter::SetupLuts() {
    CleanupLuts();
    namespace fs = std::filesystem;
    try {
        const fs::path folder = fs::path(qv::resourceDir()) / kLutFolder;
        std::error_code ec;
        std::vector<fs::path> files;
        // A folder that cannot be opened or read ends the loop through ec without throwing, and
        // entries whose type cannot be read are skipped.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError)) {
                files.push_back(it->path());
            }
        }
        // Name order, so the choice offered and the 24 loaded do not depend on the file
        // system's order.
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            return a.filename().string() < b.filename().string();
        });
        for (const fs::path& file : files) {
            if (m_vLutWorlds.size() >= kMaxLuts) {
                break;
            }
            // A name is added only for a file that loaded, so the names and the worlds keep the
            // same index.
            if (SetLUTFile(file.string())) {
                m_LutNames.push_back(file.stem().string());
            }
        }
    } catch (const std::exception&) {
        // A folder that cannot be read gives the LUTs read so far; names and worlds stay
        // paired because a name is added only after its world.
        m_vLutWorlds.resize(std::min(m_vLutWorlds.size(), m_LutNames.size()));
    }
}

// A file that is not a usable device link, or gives no transform, adds nothing and returns false.
bool CColorConverter::SetLUTFile(const std::string& path) {
    CColorProfile link;
    if (!link.CreateDeviceLinkProfile(path)) {
        return false;
    }
    qv::ColorTransform world = qv::ColorTransform::fromDeviceLink(link.GetIccProfile());
    if (!world) {
        return false;
    }
    try {
        m_vLutWorlds.push_back(std::move(world));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CColorConverter::CleanupLuts() {
    m_vLutWorlds.clear();
    m_LutNames.clear();
    m_nSelectLut = 0;
}

// Writes the version and both profile file names in one batch, with an empty name for a missing
// profile, and returns 1.
int CColorConverter::SaveConverter(const std::string& path) const {
    CIniFile ini(path);
    ini.BeginBatch();
    ini.WriteString(kConverterSection, "Ver", "3.0");
    ini.WriteString(kConverterSection, "WCSProfile",
                    m_pWcsProfile ? m_pWcsProfile->GetFileName() : std::string());
    ini.WriteString(kConverterSection, "INProfile",
                    m_pInProfile ? m_pInProfile->GetFileName() : std::string());
    ini.CommitBatch();
    return 1;
}

int CColorConverter::LoadConverter(const std::string& /*path*/, CColorProfile* /*profile*/) {
    return 1;
}
