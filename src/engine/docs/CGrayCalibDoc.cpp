/*
 * Keeps the tone-curve settings, stores them in one INI section and maps each pixel's L* through a
 * 16-bit curve. BuildParam must run before TransposeCore. BuildParam fills m_GammaTable either
 * from the free-curve points or from the levels-and-gamma formula in BuildGamma. TransposeCore
 * then locks that table, reads each row as Lab, replaces L* and writes the row back. Copying a
 * document copies only the settings and clears the prepared table, so every clone needs its own
 * BuildParam. Load checks the values in groups and replaces invalid ones with defaults.
 */
#include "engine/docs/CGrayCalibDoc.h"

#include "engine/docs/StageProgress.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CIniFile.h"
#include "foundation/CRect.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Section and key names in the INI file; the two ScaleTable keys are printf formats that take the
// point index.
constexpr const char* kSection = "hbGrayCalibDoc";
constexpr const char* kKeyOffsetTemp = "OffsetTemp";
constexpr const char* kKeyInBlack = "InBlackLevel";
constexpr const char* kKeyInWhite = "InWhiteLevel";
constexpr const char* kKeyInGamma = "InGamma";
constexpr const char* kKeyOutBlack = "OutBlackLevel";
constexpr const char* kKeyOutWhite = "OutWhiteLevel";
constexpr const char* kKeyRandamScale = "RandamScale";
constexpr const char* kKeyScaleCount = "ScaleCount";
constexpr const char* kKeyScaleX = "ScaleTableX%03d";
constexpr const char* kKeyScaleY = "ScaleTableY%03d";

// Load resets an OffsetTemp outside this range to 0.
constexpr int kMinOffsetTemp = -6000;
constexpr int kMaxOffsetTemp = 6000;
// Top of the 0 ... 255 scale used by the level fields; BuildGamma divides each level by 255 to get
// a fraction.
constexpr int kLevelMax = 255;
// L* 0 ... 100 onto the 65,536 entries of the curve.
constexpr double kLightnessScale = 65535.0 / 100.0;

// Clamps ScaleCount into 0 ... kMaxScalePoints, so every loop over points stays inside ScaleTable
// even when the stored count is negative or too large.
int pointCount(const _GrayCalibDocData& d) {
    return std::clamp<int>(d.ScaleCount, 0, _GrayCalibDocData::kMaxScalePoints);
}

// Black must lie strictly below white on both the input and the output side, and gamma must be
// positive; the strict order keeps h - f in BuildGamma from being zero.
bool levelsValid(const _GrayCalibDocData& d) {
    return 0 <= d.InBlackLevel && d.InBlackLevel < d.InWhiteLevel && d.InWhiteLevel <= kLevelMax &&
           d.InGamma > 0.0 && 0 <= d.OutBlackLevel && d.OutBlackLevel < d.OutWhiteLevel &&
           d.OutWhiteLevel <= kLevelMax;
}

// Builds a key for one point: the format ScaleTableX%03d with i = 7 gives ScaleTableX007; snprintf
// cuts the result to fit the 32-byte buffer.
std::string scaleKey(const char* format, int i) {
    char key[32];
    std::snprintf(key, sizeof key, format, i);
    return key;
}

} // namespace

// Starts every one of the kMaxScalePoints points at (0, 0); the other fields take their in-class
// defaults.
_GrayCalibDocData::_GrayCalibDocData() {
    for (auto& p : ScaleTable) {
        p.x = 0.0;
        p.y = 0.0;
    }
}

// Delegates to operator=, so both copy paths copy the same fields.
_GrayCalibDocData::_GrayCalibDocData(const _GrayCalibDocData& other) {
    *this = other;
}

// Copies all kMaxScalePoints points, not only the first ScaleCount, so a copy also carries the
// unused points.
_GrayCalibDocData& _GrayCalibDocData::operator=(const _GrayCalibDocData& other) {
    if (this == &other) {
        return *this;
    }
    OffsetTemp = other.OffsetTemp;
    InBlackLevel = other.InBlackLevel;
    InWhiteLevel = other.InWhiteLevel;
    InGamma = other.InGamma;
    OutBlackLevel = other.OutBlackLevel;
    OutWhiteLevel = other.OutWhiteLevel;
    fRandamScale = other.fRandamScale;
    ScaleCount = other.ScaleCount;
    for (int i = 0; i < kMaxScalePoints; ++i) {
        ScaleTable[i].x = other.ScaleTable[i].x;
        ScaleTable[i].y = other.ScaleTable[i].y;
    }
    return *this;
}

CGrayCalibDoc::CGrayCalibDoc() {
    Init();
}

// Copies the settings only; resetPrepared clears the balance and the curve, so the copy needs its
// own BuildParam before TransposeCore.
CGrayCalibDoc::CGrayCalibDoc(const CGrayCalibDoc& other) : CBaseDoc(other) {
    m_GrayCalibDocData = other.m_GrayCalibDocData;
    resetPrepared();
}

CGrayCalibDoc& CGrayCalibDoc::operator=(const CGrayCalibDoc& other) {
    if (this != &other) {
        CBaseDoc::operator=(other);
        m_GrayCalibDocData = other.m_GrayCalibDocData;
        resetPrepared();
    }
    return *this;
}

CGrayCalibDoc::~CGrayCalibDoc() = default;

// Resets the prepared state to a neutral 1, 1, 1 balance and a default-constructed curve.
void CGrayCalibDoc::resetPrepared() {
    m_Balance = CCIEXYZ(1.0, 1.0, 1.0);
    m_GammaTable = CGammaTable();
}

void CGrayCalibDoc::Init() {
    CBaseDoc::Init();
    GetDeaultDocData(m_GrayCalibDocData);
    resetPrepared();
}

CBaseDoc* CGrayCalibDoc::NewClone() const {
    return new CGrayCalibDoc(*this);
}

void CGrayCalibDoc::Copy(const CBaseDoc* source) {
    if (const auto* doc = dynamic_cast<const CGrayCalibDoc*>(source)) {
        *this = *doc;
    }
}

// Compares the scalar fields first and then only the first pointCount points, so differences in
// the unused tail of ScaleTable do not count.
bool CGrayCalibDoc::IsEqual(const CBaseDoc* other) const {
    if (!CBaseDoc::IsEqual(other)) {
        return false;
    }
    const auto* doc = dynamic_cast<const CGrayCalibDoc*>(other);
    if (doc == nullptr) {
        return false;
    }
    const _GrayCalibDocData& a = m_GrayCalibDocData;
    const _GrayCalibDocData& b = doc->m_GrayCalibDocData;
    if (a.OffsetTemp != b.OffsetTemp || a.InBlackLevel != b.InBlackLevel ||
        a.InWhiteLevel != b.InWhiteLevel || a.InGamma != b.InGamma ||
        a.OutBlackLevel != b.OutBlackLevel || a.OutWhiteLevel != b.OutWhiteLevel ||
        a.fRandamScale != b.fRandamScale || a.ScaleCount != b.ScaleCount) {
        return false;
    }
    for (int i = 0; i < pointCount(a); ++i) {
        if (a.ScaleTable[i].x != b.ScaleTable[i].x || a.ScaleTable[i].y != b.ScaleTable[i].y) {
            return false;
        }
    }
    return true;
}

bool CGrayCalibDoc::IsModifyed() const {
    return false;
}

const char* CGrayCalibDoc::GetSection() const {
    return kSection;
}

void CGrayCalibDoc::GetGrayCalibDocData(_GrayCalibDocData& data) const {
    data = m_GrayCalibDocData;
}

void CGrayCalibDoc::SetGrayCalibDocData(const _GrayCalibDocData& data) {
    m_GrayCalibDocData = data;
}

// The defaults are identity levels and a single free-curve point, which InitRandamScale places at
// (0.5, 0.5).
void CGrayCalibDoc::GetDeaultDocData(_GrayCalibDocData& data) {
    data.OffsetTemp = 0;
    data.InBlackLevel = 0;
    data.InWhiteLevel = kLevelMax;
    data.InGamma = 1.0;
    data.OutBlackLevel = 0;
    data.OutWhiteLevel = kLevelMax;
    data.fRandamScale = 0;
    data.ScaleCount = 1;
    InitRandamScale(data);
}

// Point j of n gets (j + 1) / (n + 1) on both axes: with n = 3 that gives 0.25, 0.5 and 0.75.
// Points past n become (0, 0).
void CGrayCalibDoc::InitRandamScale(_GrayCalibDocData& data) {
    const int n = pointCount(data);
    for (int j = 0; j < _GrayCalibDocData::kMaxScalePoints; ++j) {
        const double v = j < n ? static_cast<double>(j + 1) / static_cast<double>(n + 1) : 0.0;
        data.ScaleTable[j].x = v;
        data.ScaleTable[j].y = v;
    }
}

// Starts from the defaults, so a missing key keeps its default value. The base section must load
// first, or nothing changes.
bool CGrayCalibDoc::Load(const char* path) {
    if (!CBaseDoc::Load(path)) {
        return false;
    }
    _GrayCalibDocData d;
    GetDeaultDocData(d);
    CIniFile ini(path);
    // Every key below reads from this one parse of the file.
    ini.BeginBatch();
    d.OffsetTemp = ini.ReadInt(kSection, kKeyOffsetTemp, 0);
    if (d.OffsetTemp < kMinOffsetTemp || d.OffsetTemp > kMaxOffsetTemp) {
        d.OffsetTemp = 0;
    }
    d.InBlackLevel = ini.ReadInt(kSection, kKeyInBlack, d.InBlackLevel);
    d.InWhiteLevel = ini.ReadInt(kSection, kKeyInWhite, d.InWhiteLevel);
    d.InGamma = ini.ReadDouble(kSection, kKeyInGamma, d.InGamma);
    d.OutBlackLevel = ini.ReadInt(kSection, kKeyOutBlack, d.OutBlackLevel);
    d.OutWhiteLevel = ini.ReadInt(kSection, kKeyOutWhite, d.OutWhiteLevel);
    if (!levelsValid(d)) {
        // The five level fields only make sense together, so they fall back as a group.
        d.InBlackLevel = 0;
        d.InWhiteLevel = kLevelMax;
        d.InGamma = 1.0;
        d.OutBlackLevel = 0;
        d.OutWhiteLevel = kLevelMax;
    }
    d.fRandamScale = static_cast<char>(ini.ReadInt(kSection, kKeyRandamScale, 0));
    // A count outside 1 ... kMaxScalePoints becomes 1. InitRandamScale then seeds evenly spread
    // points, so a point missing from the file keeps its place on the diagonal.
    const int count = ini.ReadInt(kSection, kKeyScaleCount, 1);
    d.ScaleCount =
        static_cast<int16_t>((count < 1 || count > _GrayCalibDocData::kMaxScalePoints) ? 1 : count);
    InitRandamScale(d);
    for (int i = 0; i < d.ScaleCount; ++i) {
        d.ScaleTable[i].x =
            ini.ReadDouble(kSection, scaleKey(kKeyScaleX, i).c_str(), d.ScaleTable[i].x);
        d.ScaleTable[i].y =
            ini.ReadDouble(kSection, scaleKey(kKeyScaleY, i).c_str(), d.ScaleTable[i].y);
    }
    m_GrayCalibDocData = d;
    return true;
}

// Writes every scalar field and then only the first pointCount points; nothing reaches the file
// until CommitBatch.
bool CGrayCalibDoc::Save(const char* path) {
    if (!CBaseDoc::Save(path)) {
        return false;
    }
    const _GrayCalibDocData& d = m_GrayCalibDocData;
    CIniFile ini(path);
    ini.BeginBatch();
    ini.WriteInt(kSection, kKeyOffsetTemp, d.OffsetTemp);
    ini.WriteInt(kSection, kKeyInBlack, d.InBlackLevel);
    ini.WriteInt(kSection, kKeyInWhite, d.InWhiteLevel);
    ini.WriteDouble(kSection, kKeyInGamma, d.InGamma);
    ini.WriteInt(kSection, kKeyOutBlack, d.OutBlackLevel);
    ini.WriteInt(kSection, kKeyOutWhite, d.OutWhiteLevel);
    ini.WriteInt(kSection, kKeyRandamScale, d.fRandamScale);
    ini.WriteInt(kSection, kKeyScaleCount, d.ScaleCount);
    for (int i = 0; i < pointCount(d); ++i) {
        ini.WriteDouble(kSection, scaleKey(kKeyScaleX, i).c_str(), d.ScaleTable[i].x);
        ini.WriteDouble(kSection, scaleKey(kKeyScaleY, i).c_str(), d.ScaleTable[i].y);
    }
    // One parse and one safe save for the whole section; a failed save is reported.
    return ini.CommitBatch() == 1;
}

// Maps the position m = i / (n - 1) through the levels. Entries up to InBlack give OutBlack,
// entries from InWhite give OutWhite, and entries between them give ((m - f) / (h - f))^InGamma
// scaled into the output range. Example: InBlack 51, InWhite 204, gamma 1, output 0 ... 255 and m
// = 0.5 give f = 0.2, h = 0.8 and v = 0.5, so about half of maxOut. For a single entry, last is 1,
// so m stays 0.
void CGrayCalibDoc::BuildGamma(const _GrayCalibDocData& data, unsigned short maxOut,
                               unsigned long n, unsigned short* out) {
    if (out == nullptr || n == 0) {
        return;
    }
    const double f = data.InBlackLevel / 255.0;
    const double h = data.InWhiteLevel / 255.0;
    const double g = data.OutBlackLevel / 255.0;
    const double l = data.OutWhiteLevel / 255.0;
    const double last = n > 1 ? static_cast<double>(n - 1) : 1.0;
    for (unsigned long i = 0; i < n; ++i) {
        const double m = static_cast<double>(i) / last;
        double v;
        if (m <= f) {
            v = g;
        } else if (m >= h) {
            v = l;
        } else {
            v = std::pow((m - f) / (h - f), data.InGamma) * (l - g) + g;
        }
        v = std::clamp(v, 0.0, 1.0);
        out[i] = qv::toChannel16(v * maxOut);
    }
}

// When fRandamScale is 1, the curve is built from the stored points plus fixed end points at (0,
// 0) and (1, 1). Any other value builds a levels-and-gamma table of the table's current size, with
// outputs 0 ... size - 1.
bool CGrayCalibDoc::BuildParam(const CDNGTranspose* /*transform*/, CAccessRGBImageByLab* /*cursor*/,
                               std::vector<std::string>* /*log*/, double /*scale*/) {
    const _GrayCalibDocData& d = m_GrayCalibDocData;
    if (d.fRandamScale == 1) {
        std::vector<CPointD> points;
        for (int i = 0; i < pointCount(d); ++i) {
            points.emplace_back(d.ScaleTable[i].x, d.ScaleTable[i].y);
        }
        points.emplace_back(0.0, 0.0);
        points.emplace_back(1.0, 1.0);
        m_GammaTable.MakeTable(points);
    } else {
        const unsigned long size = static_cast<unsigned long>(m_GammaTable.GetTableSize());
        std::vector<unsigned short> scratch(size);
        BuildGamma(d, static_cast<unsigned short>(size - 1), size, scratch.data());
        m_GammaTable.SetTable(scratch.data(), static_cast<int>(size));
    }
    return true;
}

// Fails when no table has been prepared. An empty region succeeds with no change, and a region
// outside the image fails.
bool CGrayCalibDoc::TransposeCore(CAccessRGBImageByLab* cursor, const CRect* rect, void* context,
                                  PercentProgressProc progress, short /*mode*/) {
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
    if (!qv::regionInside(cursor, left, top, w, h)) {
        return false;
    }
    // The lock is held for the whole pass, so m_pTable stays valid while the rows are mapped.
    CLockGammaTable lock(&m_GammaTable);
    const unsigned short* table = m_GammaTable.m_pTable;
    if (table == nullptr) {
        // Without a prepared curve there is nothing safe to map through.
        return false;
    }
    std::vector<CCIELab> row(static_cast<size_t>(w));
    for (long y = 0; y < h; ++y) {
        cursor->SetCurrentPos(left, top + y);
        cursor->ReadPixelLab(row.data(), w);
        for (CCIELab& lab : row) {
            // L* 0 ... 100 is scaled to an index 0 ... 65535, and the entry found there is scaled
            // back. L* 50 reads the entry near 32768 and, with an identity table, comes back as
            // about 50. a* and b* pass through unchanged.
            const double L = std::clamp(lab[0], 0.0, 100.0);
            const unsigned short t = table[qv::clampToInt<uint16_t>(kLightnessScale * L)];
            lab[0] = t / kLightnessScale;
        }
        cursor->WritePixelLab(row.data(), w);
        // A false from the progress report stops the pass; rows already written stay mapped.
        if (!qv::reportRowProgress(progress, context, y, h)) {
            return false;
        }
    }
    return true;
}
