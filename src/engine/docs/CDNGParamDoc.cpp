/*
 * Keeps the DNG development settings (as-shot white balance or a temperature and tint, exposure
 * and shadow) and applies them to 16-bit RGB pixels. BuildParam hands these settings and the
 * cursor's RGB-to-XYZ matrix to CDNGTranspose::Calc, which returns per-channel clip levels, a 3x3
 * matrix and a black offset. TransposeCore then clips each pixel, multiplies it by the matrix and
 * subtracts the offset. The prepared values are reset on construction, on copy and at the start of
 * every BuildParam, and m_fDNGFile stays 0 until a Calc succeeds; until then TransposeCore leaves
 * the image as it is.
 */
#include "engine/docs/CDNGParamDoc.h"

#include "engine/docs/RegionMap.h"
#include "engine/docs/StageProgress.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CIniFile.h"
#include "foundation/CRGBMatrix.h"
#include "foundation/CRect.h"
#include "foundation/NumberConv.h"
#include "imagefiles/dng/CDNGTranspose.h"

#include <algorithm>

namespace {

constexpr const char* kSection = "hbDNGParamDoc";
constexpr const char* kKeyAsShot = "AsShot";
constexpr const char* kKeyTemperature = "Temperature";
constexpr const char* kKeyTint = "Tint";
constexpr const char* kKeyExposure = "Exposure";
constexpr const char* kKeyShadow = "Shadow";
// The clip level that means no clipping: the largest 16-bit channel value.
constexpr uint16_t kFullScale = 65535;

int readLimited(CIniFile& ini, const char* key, int fallback, int lo, int hi) {
    const int v = ini.ReadInt(kSection, key, fallback);
    // A stored value outside [lo, hi] is replaced by the fallback, not clamped, so a temperature
    // beyond the limits reads as 6500.
    return (v < lo || v > hi) ? fallback : v;
}

} // namespace

CDNGParamDoc::CDNGParamDoc() {
    Init();
}

CDNGParamDoc::CDNGParamDoc(const CDNGParamDoc& other) : CBaseDoc(other) {
    m_DNGParamDocData = other.m_DNGParamDocData;
    // The prepared matrix and clip levels are not copied, so the copy needs BuildParam before it
    // changes any pixel.
    resetPrepared();
}

CDNGParamDoc& CDNGParamDoc::operator=(const CDNGParamDoc& other) {
    if (this != &other) {
        CBaseDoc::operator=(other);
        m_DNGParamDocData = other.m_DNGParamDocData;
        resetPrepared();
    }
    return *this;
}

CDNGParamDoc::~CDNGParamDoc() = default;

// Identity matrix, no black offset and full-scale clip describe a pass-through, and m_fDNGFile 0
// makes TransposeCore skip the work entirely.
void CDNGParamDoc::resetPrepared() {
    m_fDNGFile = 0;
    m_RGBMaxTranspose.red = kFullScale;
    m_RGBMaxTranspose.green = kFullScale;
    m_RGBMaxTranspose.blue = kFullScale;
    m_BlkTranspose = 0;
    m_MtxTranspose = CStdMatrix::IdentityMatrix(3);
}

void CDNGParamDoc::Init() {
    CBaseDoc::Init();
    GetDeaultDocData(m_DNGParamDocData);
    resetPrepared();
}

CBaseDoc* CDNGParamDoc::NewClone() const {
    return new CDNGParamDoc(*this);
}

void CDNGParamDoc::Copy(const CBaseDoc* source) {
    if (const auto* doc = dynamic_cast<const CDNGParamDoc*>(source)) {
        *this = *doc;
    }
}

bool CDNGParamDoc::IsEqual(const CBaseDoc* other) const {
    if (!CBaseDoc::IsEqual(other)) {
        return false;
    }
    const auto* doc = dynamic_cast<const CDNGParamDoc*>(other);
    if (doc == nullptr) {
        return false;
    }
    const _DNGParamDocData& a = m_DNGParamDocData;
    const _DNGParamDocData& b = doc->m_DNGParamDocData;
    if (a.fAsShot != b.fAsShot || a.Exposure != b.Exposure || a.Shadow != b.Shadow) {
        return false;
    }
    // With the as-shot balance the temperature and tint play no part.
    return a.fAsShot != 0 || (a.Temperature == b.Temperature && a.Tint == b.Tint);
}

bool CDNGParamDoc::IsModifyed() const {
    return false;
}

const char* CDNGParamDoc::GetSection() const {
    return kSection;
}

void CDNGParamDoc::GetDNGParamDocData(_DNGParamDocData& data) const {
    data = m_DNGParamDocData;
}

void CDNGParamDoc::SetDNGParamDocData(const _DNGParamDocData& data) {
    m_DNGParamDocData = data;
}

void CDNGParamDoc::GetDeaultDocData(_DNGParamDocData& data) {
    data = _DNGParamDocData();
}

bool CDNGParamDoc::Load(const char* path) {
    if (!CBaseDoc::Load(path)) {
        return false;
    }
    CIniFile ini(path);
    // Every key below reads from this one parse of the file.
    ini.BeginBatch();
    _DNGParamDocData d;
    // As-shot defaults to on and is not range-checked; BuildParam treats only the value 1 as
    // as-shot.
    d.fAsShot = static_cast<char>(ini.ReadInt(kSection, kKeyAsShot, 1));
    d.Temperature =
        readLimited(ini, kKeyTemperature, 6500, GetMinTemperature(), GetMaxTemperature());
    d.Tint = readLimited(ini, kKeyTint, 0, GetMinTint(), GetMaxTint());
    d.Exposure = readLimited(ini, kKeyExposure, 0, GetMinExposure(), GetMaxExposure());
    d.Shadow = readLimited(ini, kKeyShadow, 0, GetMinShadow(), GetMaxShadow());
    m_DNGParamDocData = d;
    return true;
}

bool CDNGParamDoc::Save(const char* path) {
    if (!CBaseDoc::Save(path)) {
        return false;
    }
    CIniFile ini(path);
    ini.BeginBatch();
    const _DNGParamDocData& d = m_DNGParamDocData;
    ini.WriteInt(kSection, kKeyAsShot, d.fAsShot);
    ini.WriteInt(kSection, kKeyTemperature, d.Temperature);
    ini.WriteInt(kSection, kKeyTint, d.Tint);
    ini.WriteInt(kSection, kKeyExposure, d.Exposure);
    ini.WriteInt(kSection, kKeyShadow, d.Shadow);
    // One parse and one safe save for the whole section; a failed save is reported.
    return ini.CommitBatch() == 1;
}

bool CDNGParamDoc::BuildParam(const CDNGTranspose* transform, CAccessRGBImageByLab* cursor,
                              std::vector<std::string>* /*log*/, double /*scale*/) {
    resetPrepared();
    // Without a transform or a cursor there is nothing to prepare. The reset state leaves the
    // image unchanged, and the call still counts as success.
    if (transform == nullptr || cursor == nullptr) {
        return true;
    }
    const _DNGParamDocData& d = m_DNGParamDocData;
    const CRGBMatrix output(qv::rgbToXyzOf(*cursor));
    RGBColor clip{};
    CStdMatrix matrix;
    long shadow = 0;
    if (!transform->Calc(output, d.Exposure, d.Shadow, d.fAsShot == 1, d.Temperature, d.Tint, clip,
                         matrix, shadow)) {
        // No usable white for these settings: the image is left as it is.
        return false;
    }
    m_fDNGFile = 1;
    m_RGBMaxTranspose = clip;
    m_MtxTranspose = matrix;
    m_BlkTranspose = shadow;
    return true;
}

bool CDNGParamDoc::TransposeCore(CAccessRGBImageByLab* cursor, const CRect* rect, void* context,
                                 PercentProgressProc progress, short /*mode*/) {
    // Not prepared: pixels pass through untouched.
    if (m_fDNGFile == 0) {
        return true;
    }
    if (cursor == nullptr) {
        return false;
    }
    const Region region = RegionOf(cursor, rect);
    const long left = region.left;
    const long top = region.top;
    const long w = region.width;
    const long h = region.height;
    if (w <= 0 || h <= 0) {
        return true;
    }
    // The matrix must be 3x3 for the unrolled products below.
    if (!qv::regionInside(cursor, left, top, w, h) || m_MtxTranspose.GetColNum() != 3 ||
        m_MtxTranspose.GetRowNum() != 3) {
        return false;
    }
    // Row-major copy: m[0..2] is the first row, which gives the red output.
    double m[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i * 3 + j] = m_MtxTranspose.Get(i, j);
        }
    }
    const double black = static_cast<double>(m_BlkTranspose);
    for (long y = 0; y < h; ++y) {
        // SetCurrentPos returns the row's pixels, which are changed in place.
        RGBColor* px = cursor->SetCurrentPos(left, top + y);
        for (long x = 0; x < w; ++x) {
            // Each channel is clipped to its level before mixing, so a channel above that level
            // counts as exactly the level.
            const double r = std::min(px[x].red, m_RGBMaxTranspose.red);
            const double g = std::min(px[x].green, m_RGBMaxTranspose.green);
            const double b = std::min(px[x].blue, m_RGBMaxTranspose.blue);
            // The black offset is taken from every output channel after the matrix: with an
            // identity matrix, black 256 and red 1000, the red output is 744.
            px[x].red = qv::toChannel16(m[0] * r + m[1] * g + m[2] * b - black);
            px[x].green = qv::toChannel16(m[3] * r + m[4] * g + m[5] * b - black);
            px[x].blue = qv::toChannel16(m[6] * r + m[7] * g + m[8] * b - black);
        }
        // A cancel stops the work with false, leaving the earlier rows converted.
        if (!qv::reportRowProgress(progress, context, y, h)) {
            return false;
        }
    }
    return true;
}
