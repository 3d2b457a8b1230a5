/*
 * Reads, tests and writes ICC colour profiles held in a qv::IccProfile handle, and keeps the
 * process-wide display profile in a shared slot. Profiles open from a file, an image's embedded
 * bytes, memory or a display; unless the OS CMM setting is on, opening then requires an RGB
 * monitor, colour-space or scanner profile with colorants, white and curves, and clears the object
 * otherwise. Readers turn header fields and tags into CCIEXYZ values at white Y = 100, Bradford
 * matrices and tone tables. Writers fill a profile created empty and, for display profiles, save
 * it under m_strLocation only once it is whole.
 */
#include "engine/CColorProfile.h"

#include "engine/ColorSettings.h"
#include "engine/IccTagCodec.h"
#include "foundation/CCSVFile.h"
#include "foundation/CGammaTable.h"
#include "imagefiles/CImageEx.h"
#include "platform/AppFolders.h"
#include "platform/DisplayProfileService.h"
#include "platform/SafeSave.h"
#include "platform/cms/IccFolders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <system_error>

// Replaced as a whole by GlobalConstract, RefreshDisplayProfile and GlobalDestruct; holds null
// when no display profile could be made.
qv::SharedSlot<CColorProfile> CColorProfile::g_pDisplayProfile;

namespace {

using qv::iccSignature;

// Compared with the header's version field (offset 8): values below it are read as version 2
// profiles.
constexpr uint32_t kVersion4 = 0x04000000;
// Limit for SetDescName, applied by cutUtf8 so no UTF-8 character is split.
constexpr std::size_t kMaxDescNameBytes = 255;
// Limit for the base name in getPath, before ".icc" is appended.
constexpr std::size_t kMaxProfileNameBytes = 99;
constexpr const char* kDefaultProfileName = "sRGB Color Space Profile.icm";
constexpr const char* kDefaultProfileDesc = "sRGB IEC61966-2.1";

// The Bradford cone-response matrix and D50 as the profile readers and writers use them.
constexpr double kBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                                 0.0367, 0.0389, -0.0685, 1.0296};
// Scaled by 100 wherever it meets whites normalised to Y = 100.
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// Indices 0, 1 and 2 give the red, green and blue colorant tags; every other index gives the media
// white, which GetColorant then normalises.
uint32_t colorantTag(unsigned long which) {
    switch (which) {
    case 0:
        return iccSignature("rXYZ");
    case 1:
        return iccSignature("gXYZ");
    case 2:
        return iccSignature("bXYZ");
    default:
        return iccSignature("wtpt");
    }
}

// Index 0 and any index above 2 give the red curve.
uint32_t curveTag(unsigned long which) {
    switch (which) {
    case 1:
        return iccSignature("gTRC");
    case 2:
        return iccSignature("bTRC");
    default:
        return iccSignature("rTRC");
    }
}

bool isFinite(const CCIEXYZ& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The von Kries adaptation in Bradford cone space that takes `from` to `to`, and its inverse.
// False when a white gives a cone response of 0 (a hostile profile can ask for that).
bool bradfordAdaptation(const CCIEXYZ& from, const CCIEXYZ& to, CStdMatrix& forward,
                        CStdMatrix& backward) {
    // forward = M⁻¹·diag(coneTo/coneFrom)·M; with from equal to to every ratio is 1 and both
    // results are the identity.
    const CStdMatrix m(3, 3, kBradford);
    CStdMatrix mInv = m;
    mInv.Inverse();
    const CStdVector coneFrom = m * from;
    const CStdVector coneTo = m * to;
    CStdMatrix scale(3, 3);
    CStdMatrix unscale(3, 3);
    for (unsigned long i = 0; i < 3; ++i) {
        const double ratio = coneTo[i] / coneFrom[i];
        // A zero cone response in `from` gives an infinite or NaN ratio, one in `to` a zero ratio
        // whose inverse is infinite; both are refused.
        if (!std::isfinite(ratio) || ratio == 0.0) {
            return false;
        }
        scale.Set(i, i, ratio);
        unscale.Set(i, i, 1.0 / ratio);
    }
    // backward uses the reciprocal ratios, so it takes `to` back to `from`.
    forward = mInv * (scale * m);
    backward = mInv * (unscale * m);
    return true;
}

// UTF-8 text cut to at most `bytes` bytes without splitting a character.
std::string cutUtf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    std::size_t end = bytes;
    // Steps back over continuation bytes (10xxxxxx) so the cut lands on a character start. For
    // "aé" (61 C3 A9) and 2 bytes, text[2] is A9, so end becomes 1 and "a" is returned.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::string lastPathComponent(const std::string& path) {
    std::string p = path;
    // Trailing slashes go first, so "/a/b/" gives "b"; a lone "/" is kept, finds its slash at 0
    // and gives "".
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool endsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

} // namespace

// Shares the open profile handle only; file name and location stay empty in the copy.
CColorProfile::CColorProfile(const CColorProfile& other) : m_hProfile(other.m_hProfile) {}

// Like the copy constructor, only the handle is taken; the name and location of the assigned-to
// object are dropped rather than kept for a different profile.
CColorProfile& CColorProfile::operator=(const CColorProfile& other) {
    if (this != &other) {
        m_strFileName.clear();
        m_hProfile = other.m_hProfile;
        m_strLocation.clear();
    }
    return *this;
}

CColorProfile::~CColorProfile() {
    ClearMembers();
}

// Resets the handle to an invalid profile, which every reader and writer below tests before use.
void CColorProfile::ClearMembers() {
    m_strFileName.clear();
    m_hProfile = qv::IccProfile();
    m_strLocation.clear();
    m_nSaveError = 0;
}

// ---------------------------------------------------------------- opening

bool CColorProfile::FinishOpen() {
    // With the OS CMM chosen any profile the handle accepts is kept; otherwise CheckProfileType
    // may still clear it.
    if (IsUseOsCMM()) {
        return true;
    }
    return CheckProfileType();
}

bool CColorProfile::Creat(const std::string& path, signed char check) {
    if (path.empty()) {
        ClearMembers();
        return false;
    }
    // Files with an image extension are not profiles themselves: their embedded profile is
    // extracted and opened from memory under the image's path.
    if (CImageEx::CheckExt(path.c_str())) {
        std::vector<unsigned char> bytes;
        if (!CImageEx::ExtractProfile(path.c_str(), bytes) || bytes.empty()) {
            ClearMembers();
            return false;
        }
        return Creat(bytes.data(), bytes.size(), path);
    }
    ClearMembers();
    qv::IccProfile p = qv::IccProfile::fromFile(path);
    if (!p) {
        return false;
    }
    try {
        m_strFileName = path;
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_hProfile = p;
    // A non shaper-matrix profile opened with check set switches the OS CMM setting to 1, so
    // FinishOpen below accepts it instead of clearing it.
    if (check && !IsShaperMatrixType()) {
        qv::setUseOsCmmSetting(1);
    }
    return FinishOpen();
}

bool CColorProfile::Creat(const unsigned char* bytes, std::size_t length, const std::string& name) {
    ClearMembers();
    qv::IccProfile p = qv::IccProfile::fromMemory(bytes, length);
    if (!p) {
        return false;
    }
    try {
        m_strFileName = name;
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_hProfile = p;
    return FinishOpen();
}

bool CColorProfile::Creat(uint32_t displayID) {
    ClearMembers();
    std::shared_ptr<qv::DisplayProfileService> service = qv::DisplayProfileService::instance();
    if (!service) {
        return false;
    }
    // The profile comes from the display service rather than a file, so m_strFileName stays empty.
    qv::IccProfile p = service->displayProfile(displayID);
    if (!p) {
        return false;
    }
    m_hProfile = p;
    return FinishOpen();
}

bool CColorProfile::CreatForDisplay() {
    ClearMembers();
    std::shared_ptr<qv::DisplayProfileService> service = qv::DisplayProfileService::instance();
    if (service) {
        // The system profile is taken as is, without the type test FinishOpen would apply.
        const std::string system = service->systemProfilePath();
        if (!system.empty()) {
            if (qv::IccProfile p = qv::IccProfile::fromFile(system)) {
                m_hProfile = p;
                return true;
            }
        }
    }
    // Falls back to the configured default working-space profile, and to the service's default
    // path when that is unset or missing; the result is not type-checked either.
    std::string path = qv::defaultWcsProfilePathSetting();
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        path = qv::DisplayProfileService::defaultProfilePath();
    }
    m_hProfile = qv::IccProfile::fromFile(path);
    return m_hProfile.isValid();
}

// ---------------------------------------------------------------- display profile

void CColorProfile::GlobalConstract() {
    // Any failure, allocation or opening, publishes null so no stale display profile is left in
    // the slot.
    std::shared_ptr<CColorProfile> profile;
    try {
        profile = std::make_shared<CColorProfile>();
    } catch (const std::bad_alloc&) {
        g_pDisplayProfile.store(nullptr);
        return;
    }
    if (!profile->CreatForDisplay()) {
        profile.reset();
    }
    g_pDisplayProfile.store(std::move(profile));
}

void CColorProfile::RefreshDisplayProfile(uint32_t displayID) {
    std::shared_ptr<CColorProfile> profile;
    try {
        profile = std::make_shared<CColorProfile>();
    } catch (const std::bad_alloc&) {
        g_pDisplayProfile.store(nullptr);
        return;
    }
    if (!profile->Creat(displayID)) {
        profile.reset();
    }
    g_pDisplayProfile.store(std::move(profile));
}

void CColorProfile::GlobalDestruct() {
    g_pDisplayProfile.store(nullptr);
}

bool CColorProfile::IsUseOsCMM() {
    const std::optional<int> value = qv::useOsCmmSetting();
    // An unset setting counts as on; only a stored value other than 1 selects the built-in path.
    return !value || *value == 1;
}

// ---------------------------------------------------------------- type tests

bool CColorProfile::CheckProfileType() {
    bool ok = false;
    uint32_t space = 0;
    uint32_t cls = 0;
    // Header class and colour space must both be valid, the space RGB and the class monitor,
    // colour-space or scanner; only then are colorants, white and curves tried.
    if (GetColorSpace(space) && GetProfileType(cls) && space == iccSignature("RGB ") &&
        (cls == iccSignature("mntr") || cls == iccSignature("spac") ||
         cls == iccSignature("scnr"))) {
        CCIEXYZ r, g, b, w;
        std::vector<double> cr, cg, cb;
        ok = GetMediaWhiteRGB(r, g, b, w) && GetTRC(cr, cg, cb);
    }
    // Clearing on failure leaves the object invalid, so a failed open is seen by every later
    // reader.
    if (!ok) {
        ClearMembers();
    }
    return ok;
}

bool CColorProfile::IsShaperMatrixType() const {
    CCIEXYZ r, g, b, w;
    std::vector<double> cr, cg, cb;
    return GetMediaWhiteRGB(r, g, b, w) && GetTRC(cr, cg, cb);
}

bool CColorProfile::IsEqualProfile(const CColorProfile* other) const {
    // Whites and colorants are compared after adaptation to each profile's own white, and exactly,
    // with no tolerance.
    if (other == nullptr || !IsShaperMatrixType() || !other->IsShaperMatrixType()) {
        return false;
    }
    CCIEXYZ r1, g1, b1, w1, r2, g2, b2, w2;
    if (!GetMediaWhiteRGB(r1, g1, b1, w1) || !other->GetMediaWhiteRGB(r2, g2, b2, w2)) {
        return false;
    }
    if (!(w1 == w2) || !(r1 == r2) || !(g1 == g2) || !(b1 == b2)) {
        return false;
    }
    for (unsigned long which = 0; which < 3; ++which) {
        std::vector<double> c1, c2;
        if (!GetTRC(c1, which) || !other->GetTRC(c2, which)) {
            return false;
        }
        // A curve of one entry is a plain gamma and is compared by value; 256-entry tables are
        // compared only at samples 64, 92, 128 and 192, so tables differing elsewhere still count
        // as equal.
        if (c1.size() == 1 && c2.size() == 1) {
            if (c1[0] != c2[0]) {
                return false;
            }
        } else if (c1.size() == 256 && c2.size() == 256) {
            for (std::size_t k : {64u, 92u, 128u, 192u}) {
                if (c1[k] != c2[k]) {
                    return false;
                }
            }
        } else {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- readers

void CColorProfile::FixedXYZColorToCCIEXYZ(const CMFixedXYZColor& fixed, CCIEXYZ& xyz) const {
    // s15Fixed16 values divided by 65536 and scaled to 100: 63190 becomes 0.9642 and then 96.42.
    xyz = CCIEXYZ(fixed.X / 65536.0 * 100.0, fixed.Y / 65536.0 * 100.0, fixed.Z / 65536.0 * 100.0);
}

bool CColorProfile::GetColorant(CCIEXYZ& xyz, unsigned long which) const {
    std::vector<uint8_t> body;
    // An XYZType body is exactly 20 bytes: the type signature, 4 reserved bytes, then X, Y and Z
    // at offsets 8, 12 and 16.
    if (!m_hProfile.readTag(colorantTag(which), body) || body.size() != 20 ||
        qv::readBE32(body.data()) != iccSignature("XYZ ")) {
        return false;
    }
    CMFixedXYZColor fixed;
    fixed.X = static_cast<int32_t>(qv::readBE32(body.data() + 8));
    fixed.Y = static_cast<int32_t>(qv::readBE32(body.data() + 12));
    fixed.Z = static_cast<int32_t>(qv::readBE32(body.data() + 16));
    FixedXYZColorToCCIEXYZ(fixed, xyz);
    if (which > 2) {
        // A white without luminance cannot be scaled; a hostile profile is the only source.
        if (!(xyz[1] > 0.0)) {
            return false;
        }
        // Whites are returned at Y = 100; colorants keep their stored scale.
        xyz = xyz * (100.0 / xyz[1]);
    }
    return true;
}

bool CColorProfile::GetPCSXYZ(CCIEXYZ& xyz) const {
    if (!m_hProfile) {
        return false;
    }
    // Header offsets 68 to 79 hold the PCS illuminant; a non-positive component is refused so the
    // Y scaling below cannot divide by zero.
    const qv::IccProfile::Header h = m_hProfile.header();
    CMFixedXYZColor fixed;
    fixed.X = static_cast<int32_t>(qv::readBE32(h.data() + 68));
    fixed.Y = static_cast<int32_t>(qv::readBE32(h.data() + 72));
    fixed.Z = static_cast<int32_t>(qv::readBE32(h.data() + 76));
    CCIEXYZ v;
    FixedXYZColorToCCIEXYZ(fixed, v);
    if (!(v[0] > 0.0 && v[1] > 0.0 && v[2] > 0.0)) {
        return false;
    }
    xyz = v * (100.0 / v[1]);
    return true;
}

bool CColorProfile::GetMediaWhite(CCIEXYZ& white) const {
    // A version 4 profile stores D50 in 'wtpt'; its own white survives only in the adaptation
    // it was made with: 'chad' takes the media white to D50, so its inverse gives it back.
    std::vector<uint8_t> body;
    // 44 bytes is the sf32 signature, 4 reserved bytes and nine s15Fixed16 entries, read row by
    // row from offset 8.
    if (m_hProfile.readTag(iccSignature("chad"), body) && body.size() == 44 &&
        qv::readBE32(body.data()) == iccSignature("sf32")) {
        CStdMatrix chad(3, 3);
        for (unsigned long k = 0; k < 9; ++k) {
            chad.Set(k / 3, k % 3,
                     static_cast<int32_t>(qv::readBE32(body.data() + 8 + 4 * k)) / 65536.0);
        }
        CStdMatrix scratch = chad;
        // Det is taken on a copy, as Inverse changes chad in place; a singular matrix falls
        // through to 'wtpt'.
        if (scratch.Det() != 0.0 && chad.Inverse()) {
            CCIEXYZ w(chad * CCIEXYZ(kD50[0] * 100, kD50[1] * 100, kD50[2] * 100));
            if (isFinite(w) && w[0] > 0.0 && w[1] > 0.0 && w[2] > 0.0) {
                white = w * (100.0 / w[1]);
                return true;
            }
        }
    }
    // Without a usable 'chad' the stored 'wtpt' is the answer, at Y = 100.
    return GetColorant(white, 3);
}

bool CColorProfile::GetMediaWhiteRGB(CCIEXYZ& r, CCIEXYZ& g, CCIEXYZ& b, CCIEXYZ& white) const {
    CCIEXYZ pcs, w, cr, cg, cb;
    // The PCS illuminant is read only as a test; the adaptation below always targets fixed D50.
    if (!GetPCSXYZ(pcs) || !GetMediaWhite(w) || !GetColorant(cr, 0) || !GetColorant(cg, 1) ||
        !GetColorant(cb, 2)) {
        return false;
    }
    // Three identical colorants give a singular matrix and no usable RGB space.
    if (cr == cg && cg == cb) {
        return false;
    }
    CStdMatrix toD50, fromD50;
    if (!bradfordAdaptation(w, CCIEXYZ(kD50[0] * 100, kD50[1] * 100, kD50[2] * 100), toD50,
                            fromD50)) {
        return false;
    }
    // The stored colorants are D50-adapted; fromD50 takes them back to the profile's media white.
    CCIEXYZ ar(fromD50 * cr), ag(fromD50 * cg), ab(fromD50 * cb);
    if (!isFinite(ar) || !isFinite(ag) || !isFinite(ab)) {
        return false;
    }
    r = ar;
    g = ag;
    b = ab;
    white = w;
    return true;
}

bool CColorProfile::GetRGBtoXYZMatrix(CStdMatrix& m) const {
    CCIEXYZ r, g, b, w;
    if (!GetMediaWhiteRGB(r, g, b, w)) {
        return false;
    }
    const CCIEXYZ* columns[3] = {&r, &g, &b};
    CStdMatrix result(3, 3);
    for (unsigned long j = 0; j < 3; ++j) {
        for (unsigned long i = 0; i < 3; ++i) {
            // Dividing by the white's Y (100) and multiplying by 100 cancel, so each entry is the
            // colorant over 65535: RGB (65535, 65535, 65535) maps to the sum of the three adapted
            // colorants.
            result.Set(i, j, (*columns[j])[i] / w[1] / 65535.0 * 100.0);
        }
    }
    m = result;
    return true;
}

bool CColorProfile::GetRGBtoPCSMatrix(CStdMatrix& m) const {
    // The same tests as the media-white reading, so both answer for the same profiles.
    CCIEXYZ r, g, b, w;
    // The colorants read here overwrite the adapted ones, so the matrix holds the stored,
    // D50-relative colorants; GetMediaWhiteRGB only decides whether an answer is given.
    if (!GetMediaWhiteRGB(r, g, b, w) || !GetColorant(r, 0) || !GetColorant(g, 1) ||
        !GetColorant(b, 2)) {
        return false;
    }
    const CCIEXYZ* columns[3] = {&r, &g, &b};
    CStdMatrix result(3, 3);
    for (unsigned long j = 0; j < 3; ++j) {
        for (unsigned long i = 0; i < 3; ++i) {
            // Entries are colorant over 65535 without white normalisation, giving PCS XYZ on the
            // 0–100 scale for 16-bit RGB.
            result.Set(i, j, (*columns[j])[i] / 65535.0);
        }
    }
    m = result;
    return true;
}

bool CColorProfile::GetPCSToMediaWhiteMatrix(CStdMatrix& m) const {
    CCIEXYZ w;
    CStdMatrix toD50, fromD50;
    if (!GetMediaWhite(w) ||
        !bradfordAdaptation(w, CCIEXYZ(kD50[0] * 100, kD50[1] * 100, kD50[2] * 100), toD50,
                            fromD50)) {
        return false;
    }
    // The backward matrix takes D50 to the media white, so PCS XYZ is mapped into the profile's
    // own white.
    m = fromD50;
    return true;
}

bool CColorProfile::GetTRC(std::vector<double>& curve, unsigned long which) const {
    std::vector<uint8_t> body;
    if (!m_hProfile.readTag(curveTag(which), body)) {
        curve.clear();
        return false;
    }
    try {
        // readToneCurve is left to fill the curve; only a missing tag or failed allocation clears
        // it here.
        return qv::readToneCurve(body, curve);
    } catch (const std::bad_alloc&) {
        curve.clear();
        return false;
    }
}

bool CColorProfile::GetTRC(std::vector<double>& r, std::vector<double>& g,
                           std::vector<double>& b) const {
    // Every curve is read, as the caller may look at the ones that could be read.
    const bool okR = GetTRC(r, 0);
    const bool okG = GetTRC(g, 1);
    const bool okB = GetTRC(b, 2);
    return okR && okG && okB;
}

bool CColorProfile::GetLinearToNonlinearTable(CRGBGammaTable& table) const {
    std::vector<double> r, g, b;
    if (!GetTRC(r, g, b)) {
        return false;
    }
    try {
        // Built only when all three curves could be read; a table left half-built by a failed
        // allocation is reported as false.
        table.MakeLinierToNonlinier(r, g, b);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CColorProfile::GetNonlinearToLinearTable(CRGBGammaTable& table) const {
    std::vector<double> r, g, b;
    if (!GetTRC(r, g, b)) {
        return false;
    }
    try {
        table.MakeNonlinierToLinier(r, g, b);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CColorProfile::GetDesc(std::string& text) const {
    text.clear();
    std::vector<uint8_t> body;
    if (!m_hProfile.readTag(iccSignature("desc"), body)) {
        return false;
    }
    try {
        const qv::IccProfile::Header h = m_hProfile.header();
        // The tag type is checked as well as the version, so a version 2 profile holding an 'mluc'
        // description takes the Unicode path.
        const bool isMluc = body.size() >= 4 && qv::readBE32(body.data()) == iccSignature("mluc");
        // Version 2 profiles carry a textDescriptionType; some carry the version 4 type
        // instead, which is read as such rather than as garbage.
        if (qv::readBE32(h.data() + 8) < kVersion4 && !isMluc) {
            return qv::readTextDescriptionAscii(body, text);
        }
        // The body is moved into the tag, so it is not used after this line.
        _tagMultiLocalizedUnicodeType tag{std::move(body)};
        std::vector<_tagLocalizedUnicode> entries;
        return GetMultiLocalizedUnicode(&tag, entries) && GetMultiLocalizedString(entries, text);
    } catch (const std::bad_alloc&) {
        text.clear();
        return false;
    }
}

bool CColorProfile::GetMultiLocalizedUnicode(const _tagMultiLocalizedUnicodeType* tag,
                                             std::vector<_tagLocalizedUnicode>& entries) const {
    entries.clear();
    if (tag == nullptr) {
        return false;
    }
    try {
        std::vector<qv::LocalizedText> read;
        if (!qv::readMultiLocalizedUnicode(tag->bytes, read)) {
            return false;
        }
        for (qv::LocalizedText& e : read) {
            entries.push_back({std::move(e.text), e.language, e.country});
        }
        return true;
    } catch (const std::bad_alloc&) {
        entries.clear();
        return false;
    }
}

bool CColorProfile::GetMultiLocalizedString(const std::vector<_tagLocalizedUnicode>& entries,
                                            std::string& text) const {
    const uint16_t ja = qv::isoCode('j', 'a'), jp = qv::isoCode('J', 'P');
    const uint16_t en = qv::isoCode('e', 'n'), us = qv::isoCode('U', 'S');
    for (const _tagLocalizedUnicode& e : entries) {
        // Japanese (ja-JP) is preferred but only when its text is non-empty; en-US is taken even
        // when empty; no other locale is ever used.
        if (e.language == ja && e.country == jp && !e.text.empty()) {
            text = e.text;
            return true;
        }
    }
    for (const _tagLocalizedUnicode& e : entries) {
        if (e.language == en && e.country == us) {
            text = e.text;
            return true;
        }
    }
    return false;
}

bool CColorProfile::GetImage(std::vector<unsigned char>& bytes) const {
    if (!m_hProfile.serialise(bytes)) {
        return false;
    }
    // Bytes after the size the header declares are not part of the profile.
    const uint32_t declared = qv::readBE32(bytes.data());
    if (declared >= 128 && declared < bytes.size()) {
        bytes.resize(declared);
    }
    return true;
}

bool CColorProfile::GetProfileHeader(qv::IccProfile::Header& header) const {
    if (!m_hProfile) {
        return false;
    }
    header = m_hProfile.header();
    return true;
}

bool CColorProfile::GetColorSpace(uint32_t& space) const {
    qv::IccProfile::Header h;
    if (!GetProfileHeader(h)) {
        return false;
    }
    // Header offset 16 holds the data colour space signature.
    space = qv::readBE32(h.data() + 16);
    return true;
}

bool CColorProfile::GetProfileType(uint32_t& profileClass) const {
    qv::IccProfile::Header h;
    if (!GetProfileHeader(h)) {
        return false;
    }
    // Header offset 12 holds the profile class signature.
    profileClass = qv::readBE32(h.data() + 12);
    return true;
}

// ---------------------------------------------------------------- folders

std::string CColorProfile::getPath(const std::string& name) {
    try {
        std::string base = name;
        // Only a lower-case ".icc" is stripped; the base is then cut to 99 bytes before ".icc" is
        // added back.
        if (endsWith(base, ".icc")) {
            base.resize(base.size() - 4);
        }
        base = cutUtf8(base, kMaxProfileNameBytes);
        // Each character is mapped once, so "a:b/c.icc" becomes "a-b:c.icc": an original ':' turns
        // to '-', a '/' to ':'.
        for (char& c : base) {
            if (c == '/') {
                c = ':';
            } else if (c == ':') {
                c = '-';
            }
        }
        const std::string folder = qv::userIccFolder(true);
        // An empty folder yields an empty path, which every caller treats as failure.
        if (folder.empty()) {
            return {};
        }
        return folder + "/" + base + ".icc";
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::string CColorProfile::profileLocation(const std::string& name) {
    return getPath(name);
}

int CColorProfile::getProfileDirPath(std::string& out, const std::string& name) {
    out = getPath(name);
    return out.empty() ? 0 : 1;
}

int CColorProfile::FilePathToFSSpec(const std::string& path, std::string& location) {
    location.clear();
    if (path.empty()) {
        return ENOENT;
    }
    // realpath allocates the result with malloc, hence the free on both paths below.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        // errno may be 0 on some failures; ENOENT is reported then so a failure never returns 0.
        return errno != 0 ? errno : ENOENT;
    }
    try {
        location = resolved;
    } catch (const std::bad_alloc&) {
        std::free(resolved);
        return ENOMEM;
    }
    std::free(resolved);
    return 0;
}

void CColorProfile::EnumInstalledProfile(const std::string& folder,
                                         std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    try {
        std::error_code ec;
        std::vector<std::string> found;
        // Folders that refuse permission are skipped; any other error ends the walk, keeping what
        // was found so far.
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            if (!it->is_regular_file(typeError)) {
                continue;
            }
            const std::string ext = it->path().extension().string();
            // The extension test is case-sensitive: ".ICC" or ".ICM" files are not listed.
            if (ext == ".icc" || ext == ".icm") {
                // Lexically: fs::relative would follow a linked profile to its target and
                // list the target's name instead of the link's.
                found.push_back(folder + "/" + it->path().lexically_relative(folder).string());
            }
        }
        // Sorted per folder and appended, so folders keep the order qv::iccFolders gives while
        // entries within each are in name order.
        std::sort(found.begin(), found.end());
        paths.insert(paths.end(), found.begin(), found.end());
    } catch (const std::exception&) {
        // A folder that cannot be walked lists nothing more.
    }
}

void CColorProfile::GetInstalledProfile(std::vector<std::string>& paths) {
    // Folders that do not exist or are not directories are passed over without error.
    for (const std::string& folder : qv::iccFolders()) {
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec)) {
            EnumInstalledProfile(folder, paths);
        }
    }
}

int CColorProfile::GetProfileDirectory(char*& /*folder*/) {
    return 0;
}

std::string CColorProfile::GetDefaultProfileName() {
    return kDefaultProfileName;
}

std::string CColorProfile::GetDefaultProfileDesc() {
    return kDefaultProfileDesc;
}

void CColorProfile::GetProfileList(std::vector<_tagPROFILEINFO>& list) {
    try {
        const std::string name = GetDefaultProfileName();
        std::vector<std::string> installed;
        GetInstalledProfile(installed);
        for (const std::string& path : installed) {
            // Only a profile whose file name is the default one is listed; the first such file
            // ends the search, whether or not its description could be read.
            if (lastPathComponent(path) != name) {
                continue;
            }
            CColorProfile profile;
            std::string desc;
            profile.m_hProfile = qv::IccProfile::fromFile(path);
            if (profile.m_hProfile && profile.GetDesc(desc) && !desc.empty()) {
                list.push_back({name, desc});
            }
            break;
        }
    } catch (const std::bad_alloc&) {
    }
}

std::string CColorProfile::GetProfileName(const std::string& description) {
    std::vector<_tagPROFILEINFO> list;
    GetProfileList(list);
    for (const _tagPROFILEINFO& info : list) {
        if (info.description == description) {
            return info.name;
        }
    }
    return {};
}

void CColorProfile::GetProfileDesc(char* /*text*/) {}

// ---------------------------------------------------------------- writing display profiles

bool CColorProfile::WriteElement(uint32_t tag, const std::vector<uint8_t>& body) {
    // False with no profile or an empty body, so a failed body builder never writes an empty tag.
    return m_hProfile && !body.empty() && m_hProfile.writeTag(tag, body.data(), body.size());
}

bool CColorProfile::IsWholeDisplayProfile() const {
    // A profile counts as whole once it has 'vcgt' and passes the shaper-matrix test;
    // UpdateProfile saves nothing short of that.
    return m_hProfile.hasTag(iccSignature("vcgt")) && IsShaperMatrixType();
}

CColorProfile::FileState CColorProfile::UpdateProfile() {
    // NoFile covers both a missing profile and one not bound to a location by CreatManual.
    if (!m_hProfile || m_strLocation.empty()) {
        return FileState::NoFile;
    }
    // The file may be a display's profile, read by another thread at any moment, and a
    // process killed between two writes leaves what is under the name: only a whole display
    // profile ever goes there, never the description, header or tags written on the way.
    if (!IsWholeDisplayProfile()) {
        return FileState::NotWhole;
    }
    int err = 0;
    try {
        std::vector<uint8_t> bytes;
        if (!m_hProfile.serialise(bytes)) {
            err = ENOMEM;
        } else {
            // Written beside the target and renamed onto it: the old file stays whole until
            // the new one is, and a failed save leaves no temporary behind.
            qv::SafeSave save(m_strLocation);
            if (save.open() && save.write(bytes.data(), bytes.size()) && save.commit()) {
                return FileState::Written;
            }
            err = save.error();
        }
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
    }
    // A failure with no error code recorded is stored as EIO, so m_nSaveError is never 0 after
    // Failed.
    m_nSaveError = err != 0 ? err : EIO;
    return FileState::Failed;
}

void CColorProfile::SetDescName(const std::string& text) {
    m_strDescName.clear();
    // Kept for CreatManual, which writes it as the description of the next profile begun.
    m_strDescName = cutUtf8(text, kMaxDescNameBytes);
}

bool CColorProfile::CreatManual(const std::string& path) {
    ClearMembers();
    // Only the last component of the given path is used; the profile always goes into the user ICC
    // folder.
    const std::string location = getPath(lastPathComponent(path));
    if (location.empty()) {
        return false;
    }
    qv::IccProfile profile = qv::IccProfile::createEmpty();
    if (!profile) {
        return false;
    }
    m_hProfile = profile;
    SetDescString(m_strDescName);
    // Nothing goes under the name before the profile is whole (UpdateProfile), and an older
    // file of that name stays as it is until then. Whether the folder takes the profile at all
    // is asked now, not once it is built: a temporary file made beside the name, given the
    // profile begun, and dropped. A folder that refuses it is read-only or full; one that takes
    // it may still run out of room for the whole profile, which its last write then answers.
    bool ok = false;
    try {
        std::vector<uint8_t> begun;
        qv::SafeSave probe(location);
        ok = m_hProfile.serialise(begun) && probe.open() && probe.write(begun.data(), begun.size());
        // Abandoned even on success, so the probe never leaves its temporary file or touches the
        // target name.
        probe.abandon();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        ClearMembers();
        return false;
    }
    // Set only after the probe succeeds; UpdateProfile saves nothing while it is empty.
    m_strLocation = location;
    return true;
}

void CColorProfile::SetHeaderManual(uint32_t profileClass, uint32_t pcs) {
    if (!m_hProfile) {
        return;
    }
    qv::IccProfile::Header h = m_hProfile.header();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r failing passes null, leaving the date to setWrittenHeaderFields.
    qv::setWrittenHeaderFields(h, profileClass, pcs,
                               ::localtime_r(&now, &local) != nullptr ? &local : nullptr);
    m_hProfile.setHeader(h);
    // The save result is ignored; m_nSaveError holds the code of a failed write.
    UpdateProfile();
}

void CColorProfile::SetCopyrightManual(const std::string& text) {
    std::string ascii = text;
    for (char& c : ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            c = '?';
        }
    }
    if (SetText(iccSignature("cprt"), ascii)) {
        UpdateProfile();
    }
}

void CColorProfile::SetDescString(const std::string& text) {
    if (!m_hProfile) {
        return;
    }
    try {
        // The same text is written three ways into one textDescription body: lossy ASCII, UTF-16
        // and Mac Roman; m_strDescription keeps the ASCII form.
        const std::string ascii = qv::utf8ToAsciiLossy(text);
        std::string mac;
        qv::utf8ToMacRoman(text, mac);
        m_strDescription = ascii;
        WriteElement(iccSignature("desc"),
                     qv::textDescriptionBody(ascii, qv::utf8ToUtf16(text), mac));
    } catch (const std::bad_alloc&) {
    }
}

void CColorProfile::BradfordTransform(CCIEXYZ& r, CCIEXYZ& g, CCIEXYZ& b, CCIEXYZ& white) {
    CStdMatrix toD50, fromD50;
    // Without a valid adaptation the colorants are left as they are; the white is never changed.
    if (!bradfordAdaptation(white, CCIEXYZ(kD50[0], kD50[1], kD50[2]), toD50, fromD50)) {
        return;
    }
    r = CCIEXYZ(toD50 * r);
    g = CCIEXYZ(toD50 * g);
    b = CCIEXYZ(toD50 * b);
}

bool CColorProfile::SetXYZData(const CCIEXYZ& xyz, uint32_t tag) {
    return WriteElement(tag, qv::xyzTypeBody(xyz[0], xyz[1], xyz[2]));
}

bool CColorProfile::SetCurveData(const double* values, int count, uint32_t tag) {
    try {
        return WriteElement(tag, qv::curveTypeBody(values, count));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CColorProfile::SetCopyright(const std::string& text) {
    return SetText(iccSignature("cprt"), text);
}

int CColorProfile::SetXYZDataManual(const CCIEXYZ& xyz, uint32_t tag) {
    // Only a Failed save returns its error code; a failed tag write, NoFile or NotWhole all return
    // 0.
    if (SetXYZData(xyz, tag) && UpdateProfile() == FileState::Failed) {
        return m_nSaveError;
    }
    return 0;
}

int CColorProfile::SetCurveDataManual(const double* values, int count, uint32_t tag) {
    if (SetCurveData(values, count, tag) && UpdateProfile() == FileState::Failed) {
        return m_nSaveError;
    }
    return 0;
}

bool CColorProfile::SetVideoCardGammaFormula(double red, double green, double blue) {
    // Each gamma must be positive; the negated comparisons also turn NaN away.
    if (!m_hProfile || !(red > 0.0) || !(green > 0.0) || !(blue > 0.0)) {
        return false;
    }
    if (!WriteElement(iccSignature("vcgt"), qv::vcgtFormulaBody(red, green, blue))) {
        return false;
    }
    const FileState state = UpdateProfile();
    // NoFile counts as success, as the profile in memory has the tag; NotWhole and Failed do not.
    return state == FileState::Written || state == FileState::NoFile;
}

bool CColorProfile::SetDvProfile(const std::string& path, signed char isFile) {
    if (path.empty()) {
        return false;
    }
    std::string location;
    if (isFile) {
        // The store outlives this process's working folder, so it gets the absolute path; but
        // the path as the user named it, links unresolved, as the profile listing shows it.
        std::error_code ec;
        location = std::filesystem::absolute(path, ec).string();
        if (ec) {
            return false;
        }
    } else {
        location = getPath(path);
    }
    // Only a profile is ever made a display's profile.
    if (location.empty() || !qv::IccProfile::fromFile(location)) {
        return false;
    }
    std::shared_ptr<qv::DisplayProfileService> service = qv::DisplayProfileService::instance();
    // m_nDisplayID is passed as the service's 32-bit display identifier.
    return service && service->assignProfile(static_cast<uint32_t>(m_nDisplayID), location);
}

// ---------------------------------------------------------------- device links

bool CColorProfile::CreateDeviceLinkProfile(const std::string& path) {
    // Field layout of a table file: 6 fields a line, output red, green, blue in the last three.
    constexpr std::size_t kFields = 6;
    ClearMembers();
    try {
        CCSVFile table;
        if (path.empty() || !table.Open(path)) {
            return false;
        }
        std::vector<char*> fields;
        // The first line must have six fields and is read as a header, not as a grid point.
        if (!table.GetData(fields) || fields.size() != kFields) {
            return false;
        }
        // One point more than a table holds is enough to know it holds too many.
        std::vector<unsigned int> points;
        for (fields.clear(); table.GetData(fields); fields.clear()) {
            if (fields.size() != kFields) {
                // Lines of another field count are skipped and do not count as points.
                continue;
            }
            if (points.size() > static_cast<std::size_t>(qv::kLutGridSize)) {
                break;
            }
            unsigned int packed = 0;
            for (std::size_t c = 3; c < kFields; ++c) {
                const long v = std::strtol(fields[c], nullptr, 10);
                // The low byte of each output field is packed red, green, blue from high to low:
                // "10", "20", "300" give 0x0A142C, 300 keeping only 44.
                packed = (packed << 8) | (static_cast<unsigned long>(v) & 0xFFu);
            }
            points.push_back(packed);
        }

        qv::IccProfile profile = qv::IccProfile::createEmpty();
        if (!profile) {
            return false;
        }
        m_hProfile = profile;
        // Written with a device-link class and RGB as the connection space, with no date stamp,
        // unlike SetHeaderManual.
        SetHeader(iccSignature("link"), iccSignature("RGB "));
        SetDesc(iccSignature("desc"), "3D-LUT profile");
        SetText(iccSignature("cprt"), "Copyright");
        SetDeviceLinkText();
        // A table of another size gives a link without 'A2B0', which no transform accepts.
        SetLUT16Type(iccSignature("A2B0"), points);
        SetProfileSequenceDesc();
        return true;
    } catch (const std::bad_alloc&) {
        ClearMembers();
        return false;
    }
}

void CColorProfile::SetHeader(uint32_t profileClass, uint32_t pcs) {
    if (!m_hProfile) {
        return;
    }
    qv::IccProfile::Header h = m_hProfile.header();
    // Passing null leaves the creation date to setWrittenHeaderFields.
    qv::setWrittenHeaderFields(h, profileClass, pcs, nullptr);
    m_hProfile.setHeader(h);
}

bool CColorProfile::SetDesc(uint32_t tag, const std::string& text) {
    try {
        return WriteElement(tag, qv::asciiTextDescriptionBody(text));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CColorProfile::SetText(uint32_t tag, const std::string& text) {
    try {
        return WriteElement(tag, qv::textTypeBody(text));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CColorProfile::SetDeviceLinkText() {
    // Both device manufacturer and model descriptions are written with the same text.
    SetDesc(iccSignature("dmnd"), "test");
    SetDesc(iccSignature("dmdd"), "test");
}

bool CColorProfile::SetLUT16Type(uint32_t tag, const std::vector<unsigned int>& points) {
    try {
        return WriteElement(tag, qv::lut16GridBody(points));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CColorProfile::SetProfileSequenceDesc() {
    try {
        // The profile sequence written is empty, listing no source profiles.
        return WriteElement(iccSignature("pseq"), qv::emptyProfileSequenceBody());
    } catch (const std::bad_alloc&) {
        return false;
    }
}
