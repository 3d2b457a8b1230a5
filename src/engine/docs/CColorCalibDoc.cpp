/*
 * Implements the colour stage: settings are kept in m_ColorCalibDocData, loaded from and saved to
 * one ini section, and compared for equality. BuildParam turns them into a list of hue segments
 * (m_vHSP) and per-channel white multipliers (m_xyzWB). TransposeCore reads those two members for
 * every pixel: it scales XYZ, converts to Lab, then rotates hue and scales chroma segment by
 * segment. Assignment, Init and Copy reset the prepared members to no segments and unit
 * multipliers, so BuildParam has to run again after any of them before TransposeCore does more
 * than the Lab round trip.
 */
#include "engine/docs/CColorCalibDoc.h"

#include "engine/docs/HueSegment.h"
#include "engine/docs/StageProgress.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CCIELab.h"
#include "foundation/CIniFile.h"
#include "foundation/CPointD.h"
#include "foundation/CRect.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Every key lives under this section, which GetSection also reports. The three point keys take a
// three-digit index, so point 5 of the reference set is stored as ChartLchRef005.
const char kSection[] = "hbColorCalibDoc";
const char kKeyOffset[] = "Offset";
const char kKeyDirection[] = "Direction";
const char kKeySat[] = "Sat";
const char kKeyHue[] = "Hue";
const char kKeyRandamCalib[] = "fRandamCalib";
const char kKeyColorCount[] = "ColorCount";
const char kKeyChartLchRef[] = "ChartLchRef%03d";
const char kKeyLchBefore[] = "LchBefore%03d";
const char kKeyLchAfter[] = "LchAfter%03d";

// Upper limits that Load applies through clampSetting; GetOffsetMax exposes the first.
constexpr double kOffsetMax = 99.0;
constexpr double kDirectionMax = 359.9;
constexpr double kSatMax = 100.0;
constexpr double kHueMax = 359.9;
// The chroma setting at which the fixed mode leaves chroma unchanged.
constexpr double kSatUnity = 50.0;
constexpr short kMinColors = 1;
// Lightness and chroma given to every point built by InitRandamChart and CalcNonRandamPosion.
constexpr double kPointL = 50.0;
constexpr double kPointC = 50.0;
constexpr double kDefaultStartPos = 30.0;
// Twelve points 30 degrees apart cover the full 360-degree circle.
constexpr int kFixedPoints = 12;
constexpr double kFixedStep = 30.0;
// Lightness of the shifted white built in BuildParam.
constexpr double kWhiteL = 100.0;

// Settings from a file: not above 0 (or not a number) gives 0, the maximum or more the maximum.
double clampSetting(double value, double max) {
    // The negated test also catches NaN, because NaN > 0 is false. With a max of 99, -5 gives 0
    // and 120 gives 99.
    if (!(value > 0.0)) {
        return 0.0;
    }
    return value >= max ? max : value;
}

// Records handed in by callers may carry any count; the point arrays hold kMaxColors.
int usedColors(short count) {
    // A count of 0 gives 1, and 30 gives 24.
    return std::clamp<int>(count, kMinColors, _ColorCalibDocData::kMaxColors);
}

double toRadians(double degrees) {
    return degrees / 180.0 * qv::kColourPi;
}

// The chroma gain that takes a point's chroma before onto its chroma after. A point without
// chroma before cannot be scaled onto anything: it keeps its chroma.
double chromaGain(const CCIELCh& before, const CCIELCh& after) {
    // The negated test covers zero, negative and NaN chroma; isfinite then catches an infinite
    // ratio from a tiny chroma before.
    if (!(before[1] > 0.0)) {
        return 1.0;
    }
    const double gain = after[1] / before[1];
    return std::isfinite(gain) ? gain : 1.0;
}

// Slope and intercept of a line that is never vertical (its points lie at x 0 and 1).
void lineCoefficients(const CLinearFunction& line, double& slope, double& intercept) {
    slope = line.m_a;
    intercept = line.m_b;
}

// Reads three doubles, using the point's present value as the default. On a wrong size or a
// non-finite value it returns false and leaves the point unchanged; Load ignores the result, so
// such points keep their defaults.
bool readPoint(CIniFile& file, const char* format, int index, CCIELCh& point) {
    char key[32];
    std::snprintf(key, sizeof key, format, index);
    const std::vector<double> current{point[0], point[1], point[2]};
    std::vector<double> value;
    if (!file.ReadDoubleVector(kSection, key, current, value) || value.size() != 3 ||
        !std::isfinite(value[0]) || !std::isfinite(value[1]) || !std::isfinite(value[2])) {
        return false;
    }
    point = CCIELCh(value[0], value[1], value[2]);
    return true;
}

void writePoint(CIniFile& file, const char* format, int index, const CCIELCh& point) {
    char key[32];
    std::snprintf(key, sizeof key, format, index);
    file.WriteDoubleVector(kSection, key, {point[0], point[1], point[2]});
}

} // namespace

CColorCalibDoc::CColorCalibDoc() {
    Init();
}

// Init gives the prepared members defined values before the assignment copies the settings.
CColorCalibDoc::CColorCalibDoc(const CColorCalibDoc& other) : CBaseDoc() {
    Init();
    *this = other;
}

// Only the settings are copied. The segments and the white multipliers go back to their empty and
// unit values.
CColorCalibDoc& CColorCalibDoc::operator=(const CColorCalibDoc& other) {
    if (this == &other) {
        return *this;
    }
    CBaseDoc::operator=(other);
    m_ColorCalibDocData = other.m_ColorCalibDocData;
    m_vHSP.clear();
    m_xyzWB = CCIEXYZ(1.0, 1.0, 1.0);
    return *this;
}

CColorCalibDoc::~CColorCalibDoc() = default;

void CColorCalibDoc::Init() {
    CBaseDoc::Init();
    GetDeaultDocData(m_ColorCalibDocData);
    m_vHSP.clear();
    m_xyzWB = CCIEXYZ(1.0, 1.0, 1.0);
}

CBaseDoc* CColorCalibDoc::NewClone() const {
    return new CColorCalibDoc(*this);
}

// A source of any other document type leaves this one unchanged.
void CColorCalibDoc::Copy(const CBaseDoc* source) {
    if (const auto* doc = dynamic_cast<const CColorCalibDoc*>(source)) {
        *this = *doc;
    }
}

// Points are compared only up to the used count, so entries past ColorCount never make two
// documents differ.
bool CColorCalibDoc::IsEqual(const CBaseDoc* other) const {
    if (!CBaseDoc::IsEqual(other)) {
        return false;
    }
    const auto* doc = dynamic_cast<const CColorCalibDoc*>(other);
    if (doc == nullptr) {
        return false;
    }
    const _ColorCalibDocData& a = m_ColorCalibDocData;
    const _ColorCalibDocData& b = doc->m_ColorCalibDocData;
    if (a.offset != b.offset || a.direction != b.direction || a.fRandamCalib != b.fRandamCalib ||
        a.sat != b.sat || a.hue != b.hue || a.ColorCount != b.ColorCount) {
        return false;
    }
    const int n = usedColors(a.ColorCount);
    for (int i = 0; i < n; ++i) {
        if (a.ChartLchRef[i] != b.ChartLchRef[i] || a.LchBefore[i] != b.LchBefore[i] ||
            a.LchAfter[i] != b.LchAfter[i]) {
            return false;
        }
    }
    return true;
}

bool CColorCalibDoc::IsModifyed() const {
    return false;
}

const char* CColorCalibDoc::GetSection() const {
    return kSection;
}

void CColorCalibDoc::GetDeaultDocData(_ColorCalibDocData& data) {
    data = _ColorCalibDocData();
    data.StartPos = kDefaultStartPos;
    InitRandamChart(data);
}

// Regenerates the reference points from ColorCount and StartPos, then copies them into the before
// and after points.
void CColorCalibDoc::InitRandamChart(_ColorCalibDocData& data) {
    const int n = usedColors(data.ColorCount);
    for (int i = 0; i < n; ++i) {
        // With 6 colours and StartPos 90, i = 5 gives 390, which wraps to 30. A single subtraction
        // suffices only while StartPos is below 360.
        double h = 360.0 / n * i + data.StartPos;
        if (h >= 360.0) {
            h -= 360.0;
        }
        data.ChartLchRef[i] = CCIELCh(kPointL, kPointC, h);
    }
    // Sorting puts wrapped points first (30, 90, 150, ...). BuildSegments needs hues in ascending
    // order, with the last segment wrapping round to the first point.
    std::stable_sort(data.ChartLchRef, data.ChartLchRef + n, CompareHUp);
    // Unused slots get zero chroma at hue 0.
    for (int i = n; i < _ColorCalibDocData::kMaxColors; ++i) {
        data.ChartLchRef[i] = CCIELCh(kPointL, 0.0, 0.0);
    }
    // Before and after start out equal, so an untouched chart maps every hue and chroma onto
    // itself.
    for (int i = 0; i < _ColorCalibDocData::kMaxColors; ++i) {
        data.LchBefore[i] = data.ChartLchRef[i];
        data.LchAfter[i] = data.ChartLchRef[i];
    }
}

void CColorCalibDoc::CalcNonRandamPosion(double chroma, double startHue,
                                         std::vector<CCIELCh>& out) {
    out.clear();
    // A start hue of 45 gives 45, 75, ..., 345, then 375, which wraps to 15. These points are not
    // sorted.
    for (int i = 0; i < kFixedPoints; ++i) {
        double h = kFixedStep * i + startHue;
        if (h >= 360.0) {
            h -= 360.0;
        }
        out.push_back(CCIELCh(kPointL, chroma, h));
    }
}

void CColorCalibDoc::CalcXYZtoDirectionAndOffset(const CCIEXYZ& picked, const CCIEXYZ& white,
                                                 double& offset, double& direction) {
    // A picked colour with a channel at zero (black, or a pure primary) has no finite white
    // that neutralises it: no shift.
    for (int k = 0; k < 3; ++k) {
        if (!(picked[k] > 0.0) || !std::isfinite(picked[k])) {
            offset = 0.0;
            direction = 0.0;
            return;
        }
    }
    // Each channel is the white scaled by white over picked. A picked colour in proportion to the
    // white therefore gives t in proportion to the white, and so zero chroma and zero offset.
    CCIEXYZ t(white[0] * white[0] / picked[0], white[1] * white[1] / picked[1],
              white[2] * white[2] / picked[2]);
    const double y = t[1];
    // Scaling to Y = 100 makes the result independent of how bright the picked colour was.
    t = CCIEXYZ(t[0] * 100.0 / y, t[1] * 100.0 / y, t[2] * 100.0 / y);
    const CCIELCh lch = t.GetCIELab(white).GetCIELCh();
    offset = lch[1];
    direction = lch[2];
}

double CColorCalibDoc::GetOffsetMax() {
    return kOffsetMax;
}

bool CColorCalibDoc::CompareHUp(const CCIELCh& a, const CCIELCh& b) {
    return a[2] < b[2];
}

// Segment i runs from point i to the next point, and the last segment runs back to point 0. Its
// chroma gain is a line from point i's gain at s = 0 to the next point's gain at s = 1.
void CColorCalibDoc::BuildSegments(const CCIELCh* before, const CCIELCh* after, int count) {
    m_vHSP.assign(count, tag_hbHUE_SAT_PARAM());
    bool allBeforeEqual = true;
    for (int i = 0; i < count; ++i) {
        const int next = i + 1 < count ? i + 1 : 0;
        tag_hbHUE_SAT_PARAM& seg = m_vHSP[i];
        seg.hueBefore = toRadians(before[i][2]);
        // A negative range is wrapped by a full turn: hues 330 and 30 give -300 degrees, which
        // becomes 60.
        seg.hueBeforeRange = toRadians(before[next][2]) - seg.hueBefore;
        if (seg.hueBeforeRange < 0.0) {
            seg.hueBeforeRange += qv::kHueTurn;
        }
        seg.hueAfter = toRadians(after[i][2]);
        seg.hueAfterRange = toRadians(after[next][2]) - seg.hueAfter;
        if (seg.hueAfterRange < 0.0) {
            seg.hueAfterRange += qv::kHueTurn;
        }
        seg.satRatio = CLinearFunction(CPointD(0.0, chromaGain(before[i], after[i])),
                                       CPointD(1.0, chromaGain(before[next], after[next])));
        // Records whether any segment has a nonzero width; if none does, the fallback below
        // applies.
        if (seg.hueBeforeRange != 0.0) {
            allBeforeEqual = false;
        }
    }
    // Points all at one hue (a single point above all) leave no segment of any width. The last
    // one, the one the lookup falls back on, then covers the whole circle, and maps it onto the
    // whole circle too unless its points were spread apart after the change.
    if (allBeforeEqual && count > 0) {
        tag_hbHUE_SAT_PARAM& last = m_vHSP.back();
        last.hueBeforeRange = qv::kHueTurn;
        if (last.hueAfterRange == 0.0) {
            last.hueAfterRange = qv::kHueTurn;
        }
    }
}

bool CColorCalibDoc::BuildParam(const CDNGTranspose*, CAccessRGBImageByLab* cursor,
                                std::vector<std::string>*, double) {
    // The white shift is prepared against the image's white.
    if (cursor == nullptr) {
        return false;
    }
    const _ColorCalibDocData& d = m_ColorCalibDocData;
    // Fixed mode maps twelve chroma-50 points onto twelve points at chroma sat, starting at hue.
    // Every segment therefore gets the flat gain sat/50 and the same rotation: sat 75 and hue 30
    // scale chroma by 1.5 and turn every hue by 30 degrees.
    if (d.fRandamCalib != 0) {
        BuildSegments(d.LchBefore, d.LchAfter, usedColors(d.ColorCount));
    } else {
        std::vector<CCIELCh> before;
        std::vector<CCIELCh> after;
        CalcNonRandamPosion(kSatUnity, 0.0, before);
        CalcNonRandamPosion(d.sat, d.hue, after);
        BuildSegments(before.data(), after.data(), kFixedPoints);
    }

    const CCIEXYZ& white = cursor->m_White;
    const double offset = std::isfinite(d.offset) ? d.offset : 0.0;
    const double direction = std::isfinite(d.direction) ? d.direction : 0.0;
    // The shifted white has L* 100, chroma offset and hue direction, converted to XYZ against the
    // image white. Dividing by that white gives the per-channel multipliers, so an offset of 0
    // yields multipliers of 1.
    const CCIEXYZ t = CCIELCh(kWhiteL, offset, direction).GetCIELab().GetCIEXYZ(white);
    m_xyzWB = CCIEXYZ(t[0] / white[0], t[1] / white[1], t[2] / white[2]);
    return true;
}

bool CColorCalibDoc::TransposeCore(CAccessRGBImageByLab* cursor, const CRect* rect, void* context,
                                   PercentProgressProc progress, short) {
    if (cursor == nullptr) {
        return false;
    }
    const Region region = RegionOf(cursor, rect);
    const long left = region.left;
    const long top = region.top;
    const long width = region.width;
    const long height = region.height;
    // An empty region is treated as done. A region that lies partly outside the image fails.
    if (width <= 0 || height <= 0) {
        return true;
    }
    if (!qv::regionInside(cursor, left, top, width, height)) {
        return false;
    }

    // The segments as plain arrays: the lookup runs for every pixel.
    const std::size_t n = m_vHSP.size();
    // Flat copies of the segment fields, read inside the per-pixel loop.
    std::vector<double> start(n), range(n), after(n), afterRange(n), slope(n), intercept(n);
    for (std::size_t i = 0; i < n; ++i) {
        const tag_hbHUE_SAT_PARAM& seg = m_vHSP[i];
        start[i] = seg.hueBefore;
        range[i] = seg.hueBeforeRange;
        after[i] = seg.hueAfter;
        afterRange[i] = seg.hueAfterRange;
        lineCoefficients(seg.satRatio, slope[i], intercept[i]);
    }
    // The ring is built from the segment start angles; its find gives the index of the segment
    // used for a hue.
    const qv::HueRing ring(start);
    const double wbX = m_xyzWB[0];
    const double wbY = m_xyzWB[1];
    const double wbZ = m_xyzWB[2];

    std::vector<CCIEXYZ> xyz(width);
    std::vector<CCIELab> lab(width);
    for (long y = 0; y < height; ++y) {
        cursor->SetCurrentPos(static_cast<int>(left), static_cast<int>(top + y));
        cursor->ReadPixelXYZ(xyz.data(), static_cast<int>(width));
        for (CCIEXYZ& p : xyz) {
            p[0] *= wbX;
            p[1] *= wbY;
            p[2] *= wbZ;
        }
        cursor->XYZ_TO_Lab(xyz.data(), lab.data(), static_cast<int>(width));
        // With no segments, a and b pass through unchanged and only the white shift applies.
        if (n > 0) {
            for (CCIELab& p : lab) {
                const double a = p[1];
                const double b = p[2];
                // atan2 returns values in (-pi, pi]; adding a turn moves them into [0, 2pi).
                double theta = std::atan2(b, a);
                if (theta < 0.0) {
                    theta += qv::kHueTurn;
                }
                const double chroma = std::sqrt(a * a + b * b);
                const std::size_t i = ring.find(theta);
                // The offset inside the segment wraps across 0. For a segment from 330 degrees
                // with a range of 60, a pixel at 10 degrees gives delta 40 and s = 2/3.
                double delta = theta - start[i];
                if (delta < 0.0) {
                    delta += qv::kHueTurn;
                }
                const double s = delta / range[i];
                const double mapped = s * afterRange[i] + after[i];
                // The gain is interpolated along the segment's line at the same fraction s as the
                // hue.
                const double gain = slope[i] * s + intercept[i];
                p[1] = chroma * gain * std::cos(mapped);
                p[2] = chroma * gain * std::sin(mapped);
            }
        }
        cursor->WritePixelLab(lab.data(), static_cast<int>(width));
        // If the progress callback returns false, the transform stops and returns false; rows
        // already written stay written.
        if (!qv::reportRowProgress(progress, context, y, height)) {
            return false;
        }
    }
    return true;
}

bool CColorCalibDoc::Load(const char* path) {
    if (path == nullptr || !CBaseDoc::Load(path)) {
        return false;
    }
    // Starting from defaults means a missing key keeps its default value. Points past the used
    // count keep their evenly spread defaults.
    _ColorCalibDocData d;
    GetDeaultDocData(d);
    CIniFile file(path);
    // Every key from one reading of the file.
    file.BeginBatch();
    d.offset = clampSetting(file.ReadDouble(kSection, kKeyOffset, d.offset), kOffsetMax);
    d.direction =
        clampSetting(file.ReadDouble(kSection, kKeyDirection, d.direction), kDirectionMax);
    d.sat = clampSetting(file.ReadDouble(kSection, kKeySat, d.sat), kSatMax);
    d.hue = clampSetting(file.ReadDouble(kSection, kKeyHue, d.hue), kHueMax);
    d.fRandamCalib =
        static_cast<signed char>(file.ReadInt(kSection, kKeyRandamCalib, d.fRandamCalib));
    // The count is a 16-bit field of the record.
    const short count = static_cast<short>(file.ReadInt(kSection, kKeyColorCount, d.ColorCount));
    d.ColorCount = static_cast<short>(usedColors(count));
    for (int i = 0; i < d.ColorCount; ++i) {
        readPoint(file, kKeyChartLchRef, i, d.ChartLchRef[i]);
        readPoint(file, kKeyLchBefore, i, d.LchBefore[i]);
        readPoint(file, kKeyLchAfter, i, d.LchAfter[i]);
    }
    // StartPos is taken from the first before-point's hue, kept to tenths of a degree.
    d.StartPos = qv::clampToInt<short>(d.LchBefore[0][2] * 10.0) / 10.0;
    m_ColorCalibDocData = d;
    file.CancelBatch();
    return true;
}

bool CColorCalibDoc::Save(const char* path) {
    if (path == nullptr || !CBaseDoc::Save(path)) {
        return false;
    }
    const _ColorCalibDocData& d = m_ColorCalibDocData;
    CIniFile file(path);
    // The whole section in one safe save.
    file.BeginBatch();
    file.WriteDouble(kSection, kKeyOffset, d.offset);
    file.WriteDouble(kSection, kKeyDirection, d.direction);
    file.WriteDouble(kSection, kKeySat, d.sat);
    file.WriteDouble(kSection, kKeyHue, d.hue);
    file.WriteInt(kSection, kKeyRandamCalib, d.fRandamCalib);
    // The count is written as stored, but only the first usedColors points of each set are
    // written. Success requires CommitBatch to return 1.
    file.WriteInt(kSection, kKeyColorCount, d.ColorCount);
    const int n = usedColors(d.ColorCount);
    for (int i = 0; i < n; ++i) {
        writePoint(file, kKeyChartLchRef, i, d.ChartLchRef[i]);
    }
    for (int i = 0; i < n; ++i) {
        writePoint(file, kKeyLchBefore, i, d.LchBefore[i]);
    }
    for (int i = 0; i < n; ++i) {
        writePoint(file, kKeyLchAfter, i, d.LchAfter[i]);
    }
    return file.CommitBatch() == 1;
}
