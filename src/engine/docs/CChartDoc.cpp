/*
 * Keeps the measured grey-scale patches and the measured and reference colour-chart patches in
 * XYZ, and turns them into correction data for one image. Against the cursor's white, BuildParam
 * prepares a grey correction and an L* line from the grey patches. It then builds a hue-sorted
 * table of measured and reference LCh pairs, pads sparse hue ranges with entries that map to
 * themselves, fits one matrix per entry and blends these into one matrix per whole degree of hue
 * in m_vMtx. Copies take the settings and drop everything prepared, so BuildParam must run again
 * after any copy. Load and Save keep every setting under one ini section in a single batch.
 */
#include "engine/docs/CChartDoc.h"

#include "engine/docs/HueSegment.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CCIELab.h"
#include "foundation/CIniFile.h"
#include "foundation/CPointD.h"
#include "foundation/CPresumptionMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char kSection[] = "hbChartDoc";
const char kKeyUseGrayScale[] = "UseGrayScale";
const char kKeyGrayScaleCol[] = "GrayScaleCol";
const char kKeyGrayScaleRow[] = "GrayScaleRow";
// Patch keys carry the column and then the row, three digits each: column 2, row 5 gives
// GC_002_005.
const char kKeyGrayPatch[] = "GC_%03d_%03d";
const char kKeyAdjustBlackLevel[] = "AdjustBlackLevel";
const char kKeyAdjustWhiteLevel[] = "AdjustWhiteLevel";
const char kKeyUseColorChart[] = "UseColorChart";
const char kKeyColorChartCol[] = "ColorChartCol";
const char kKeyColorChartRow[] = "ColorChartRow";
const char kKeyColorCurrent[] = "CC_%03d_%03d";
const char kKeyColorReference[] = "CR_%03d_%03d";

constexpr unsigned long kDefaultGrayCols = 1;
constexpr unsigned long kDefaultGrayRows = 6;
constexpr unsigned long kDefaultColorCols = 3;
constexpr unsigned long kDefaultColorRows = 6;

// Display levels the editor shows the corrected grey scale with.
constexpr double kDisplayBlackL = 3.0;
constexpr double kDisplayWhiteL = 97.0;
// Levels the L* line moves the darkest and lightest patch to, unless they already lie beyond.
constexpr double kTargetBlackL = 0.9;
constexpr double kTargetWhiteL = 96.7;

// Patches paler than this carry no reliable hue.
constexpr double kMinTableChroma = 10.0;
// Gaps between measured hues from this width on get anchors that map colours to themselves.
constexpr double kFillGap = 120.0;
// Each wide gap gets 20 entries after its lower hue at 21 ... 40 degrees past it, one in its
// middle and 20 at 21 ... 40 degrees before its upper hue.
constexpr int kFillCount = 20;
constexpr double kFillOffset = 20.0;
constexpr double kFillerL = 50.0;
constexpr double kFillerC = 50.0;
// A lone usable patch is surrounded by six entries, three on each side of its hue.
const double kOnlyOneOffsets[] = {30.0, 40.0, 50.0, -30.0, -40.0, -50.0};
// Entries closer in hue than this take part in each other's fit.
constexpr double kNeighbourAngle = qv::kColourPi / 3.0;
// Black-to-white points that keep every fit neutral on the grey axis.
constexpr int kGreyAnchorSteps = 10;
// One blended matrix per whole degree, 0 ... 359.
constexpr int kDegrees = 360;

// Shifts by one turn only, which is enough for every caller here: 370 becomes 10 and -30 becomes
// 330.
double wrapDegrees(double h) {
    if (h >= 360.0) {
        h -= 360.0;
    } else if (h < 0.0) {
        h += 360.0;
    }
    return h;
}

// The value of a line at x; a vertical line has no value there and leaves x as it is.
double lineAt(const CLinearFunction& lf, double x) {
    if (lf.m_fVert) {
        return x;
    }
    return lf.m_a * x + lf.m_b;
}

CCIEXYZ zeroXYZ() {
    return CCIEXYZ(0.0, 0.0, 0.0);
}

// A stored patch counts only as exactly three finite numbers.
bool isFinite3(const std::vector<double>& v) {
    return v.size() == 3 && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Grid sizes from a file: negative counts are empty, larger ones are cut to the editor's limit.
unsigned long clampGridSize(int value, int limit) {
    return static_cast<unsigned long>(std::clamp(value, 0, limit));
}

} // namespace

CChartDoc::CChartDoc() {
    Init();
}

// Init runs first so the prepared members hold defined values before the settings are assigned.
CChartDoc::CChartDoc(const CChartDoc& other) : CBaseDoc() {
    Init();
    *this = other;
}

CChartDoc& CChartDoc::operator=(const CChartDoc& other) {
    if (this == &other) {
        return *this;
    }
    // Only settings are copied; ResetPrepared then drops the correction, the line and the
    // matrices.
    CBaseDoc::operator=(other);
    m_fUseGrayScale = other.m_fUseGrayScale;
    m_vXYZGrayScaleCurrent = other.m_vXYZGrayScaleCurrent;
    m_fAdjustBlackLevel = other.m_fAdjustBlackLevel;
    m_fAdjustWhiteLevel = other.m_fAdjustWhiteLevel;
    m_fUseColorChart = other.m_fUseColorChart;
    m_vXYZColorChartCurrent = other.m_vXYZColorChartCurrent;
    m_vXYZColorChartReference = other.m_vXYZColorChartReference;
    ResetPrepared();
    return *this;
}

CChartDoc::~CChartDoc() = default;

void CChartDoc::ResetPrepared() {
    m_vMtx.clear();
    m_fOKGrayScale = 0;
    m_GrayCorrection = CGrayCorrection();
    m_lf = CLinearFunction(1.0, 0.0);
}

// The default grids are all zero, so a fresh document prepares neither a grey correction nor
// colour matrices until patches are set.
void CChartDoc::Init() {
    CBaseDoc::Init();
    m_fUseGrayScale = 1;
    m_vXYZGrayScaleCurrent.Init(kDefaultGrayCols, kDefaultGrayRows, zeroXYZ());
    m_fAdjustBlackLevel = 0;
    m_fAdjustWhiteLevel = 0;
    m_fUseColorChart = 1;
    m_vXYZColorChartCurrent.Init(kDefaultColorCols, kDefaultColorRows, zeroXYZ());
    m_vXYZColorChartReference.Init(kDefaultColorCols, kDefaultColorRows, zeroXYZ());
    ResetPrepared();
}

CBaseDoc* CChartDoc::NewClone() const {
    return new CChartDoc(*this);
}

// A source of any other class leaves this document unchanged.
void CChartDoc::Copy(const CBaseDoc* source) {
    if (const auto* chart = dynamic_cast<const CChartDoc*>(source)) {
        *this = *chart;
    }
}

// The title is never compared, because the base comparison always agrees. Patch values are
// compared exactly, so a difference in the last digit counts.
bool CChartDoc::IsEqual(const CBaseDoc* other) const {
    if (!CBaseDoc::IsEqual(other)) {
        return false;
    }
    const auto* chart = dynamic_cast<const CChartDoc*>(other);
    if (chart == nullptr) {
        return false;
    }
    return m_fUseGrayScale == chart->m_fUseGrayScale &&
           m_fAdjustBlackLevel == chart->m_fAdjustBlackLevel &&
           m_fAdjustWhiteLevel == chart->m_fAdjustWhiteLevel &&
           m_fUseColorChart == chart->m_fUseColorChart &&
           IsEqual(m_vXYZGrayScaleCurrent, chart->m_vXYZGrayScaleCurrent) &&
           IsEqual(m_vXYZColorChartCurrent, chart->m_vXYZColorChartCurrent) &&
           IsEqual(m_vXYZColorChartReference, chart->m_vXYZColorChartReference);
}

bool CChartDoc::IsModifyed() const {
    return false;
}

const char* CChartDoc::GetSection() const {
    return kSection;
}

void CChartDoc::GetGrayScaleSize(unsigned long& cols, unsigned long& rows) const {
    cols = m_vXYZGrayScaleCurrent.m_ColNum;
    rows = m_vXYZGrayScaleCurrent.m_RowNum;
}

// Resizing discards the existing patches: every cell becomes fill.
void CChartDoc::SetGrayScaleSize(unsigned long cols, unsigned long rows, const CCIEXYZ& fill) {
    m_vXYZGrayScaleCurrent.Init(cols, rows, fill);
}

void CChartDoc::GetColorChartSize(unsigned long& cols, unsigned long& rows) const {
    cols = m_vXYZColorChartCurrent.m_ColNum;
    rows = m_vXYZColorChartCurrent.m_RowNum;
}

// Current and reference are reset together so that their cells stay paired by index.
void CChartDoc::SetColorChartSize(unsigned long cols, unsigned long rows, const CCIEXYZ& fill) {
    m_vXYZColorChartCurrent.Init(cols, rows, fill);
    m_vXYZColorChartReference.Init(cols, rows, fill);
}

// Grids of different sizes never compare equal, even when both hold only zeros.
bool CChartDoc::IsEqual(const T2DArray<CCIEXYZ>& a, const T2DArray<CCIEXYZ>& b) {
    if (a.m_ColNum != b.m_ColNum || a.m_RowNum != b.m_RowNum) {
        return false;
    }
    const std::size_t n = a.GetNum();
    for (std::size_t k = 0; k < n; ++k) {
        const CCIEXYZ& p = a.m_vData[k];
        const CCIEXYZ& q = b.m_vData[k];
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
            return false;
        }
    }
    return true;
}

// An empty grid counts as all zero.
bool CChartDoc::IsAllZero(const T2DArray<CCIEXYZ>& grid) {
    for (const CCIEXYZ& p : grid.m_vData) {
        if (p[0] != 0.0 || p[1] != 0.0 || p[2] != 0.0) {
            return false;
        }
    }
    return true;
}

// Orders by measured hue only; with stable_sort, entries of equal hue keep their chart order.
bool CChartDoc::SortHue(const _TwoCIELCh2& a, const _TwoCIELCh2& b) {
    return a.lchCurrent[2] < b.lchCurrent[2];
}

// Each patch keeps its Y and takes X and Z at the same share of the white, which makes it neutral:
// white 95, 100, 108 and Y 20 give X 19 and Z 21.6.
bool CChartDoc::CalcGrayScaleResult(const CCIEXYZ& white, T2DArray<CCIEXYZ>& out) const {
    out = m_vXYZGrayScaleCurrent;
    for (CCIEXYZ& p : out.m_vData) {
        const double r = p[1] / white[1];
        p[0] = r * white[0];
        p[2] = r * white[2];
    }
    if (!m_fAdjustBlackLevel && !m_fAdjustWhiteLevel) {
        return true;
    }
    const std::size_t n = out.m_vData.size();
    if (n == 0) {
        return true;
    }
    // The ends are the first and last patch in grid order, whichever of them is darker.
    const double first = out.m_vData.front().GetCIELab(white)[0];
    const double last = out.m_vData.back().GetCIELab(white)[0];
    // With equal ends there is no line through them: the patches keep their lightness.
    if (first == last) {
        return true;
    }
    const double blackTarget = m_fAdjustBlackLevel ? kDisplayBlackL : first;
    const double whiteTarget = m_fAdjustWhiteLevel ? kDisplayWhiteL : last;
    // With both levels on and ends at L* 10 and 90, the line passes through (10, 3) and (90, 97),
    // so L* 50 becomes 3 + 40 · 94 / 80 = 50.
    const CLinearFunction line(CPointD(first, blackTarget), CPointD(last, whiteTarget));
    for (CCIEXYZ& p : out.m_vData) {
        CCIELab lab = p.GetCIELab(white);
        // The clamp keeps a line stretched past the end patches inside 0 ... 100.
        lab[0] = std::clamp(lineAt(line, lab[0]), 0.0, 100.0);
        p = lab.GetCIEXYZ(white);
    }
    return true;
}

bool CChartDoc::BuildParam(const CDNGTranspose*, CAccessRGBImageByLab* cursor,
                           std::vector<std::string>*, double) {
    // Everything is prepared against the image's white.
    if (cursor == nullptr) {
        return false;
    }
    const CCIEXYZ white = cursor->m_White;
    bool ok = false;
    if (m_fUseGrayScale != 0) {
        ok = BuildParam_GrayScale(white, m_vXYZGrayScaleCurrent, m_fAdjustBlackLevel,
                                  m_fAdjustWhiteLevel, m_GrayCorrection, m_lf);
    }
    // Both a skipped grey step and all-zero grey patches show here as 0.
    m_fOKGrayScale = ok ? 1 : 0;

    // Colour matrices are built only when the flag is exactly 1, the measured chart differs from
    // its reference and neither grid is all zero; otherwise no matrix is kept.
    if (m_fUseColorChart == 1 && !IsEqual(m_vXYZColorChartCurrent, m_vXYZColorChartReference) &&
        !IsAllZero(m_vXYZColorChartCurrent) && !IsAllZero(m_vXYZColorChartReference)) {
        std::vector<_TwoCIELCh2> table;
        BuildParam_CreateColorChartTable(white, m_vXYZColorChartCurrent, m_vXYZColorChartReference,
                                         m_GrayCorrection, table);
        // Two or more entries are padded across wide hue gaps, and a single entry gets six entries
        // around it. An empty table stays empty and ends with no matrices.
        if (table.size() > 1) {
            BuildParam_AddColorChartTableOverOne(table);
        } else if (table.size() == 1) {
            BuildParam_AddColorChartTableOnlyOne(table);
        }
        std::vector<_HueMatrix> hueMatrices;
        BuildParam_CreateMatrixByCurrentData(white, table, hueMatrices);
        BuildParam_CreateMatrixByDeg(hueMatrices, m_vMtx);
    } else {
        m_vMtx.clear();
    }
    return true;
}

// This document does no pixel work in its transform and reports success.
bool CChartDoc::TransposeCore(CAccessRGBImageByLab*, const CRect*, void*, PercentProgressProc,
                              short) {
    return true;
}

bool CChartDoc::BuildParam_GrayScale(const CCIEXYZ& white, const T2DArray<CCIEXYZ>& grid,
                                     signed char black, signed char whiteLevel,
                                     CGrayCorrection& correction, CLinearFunction& lf) const {
    // All-zero patches leave the correction and the line untouched and report failure.
    if (IsAllZero(grid)) {
        return false;
    }
    correction.MakeCorrectData(grid.m_vData, white);
    // A single patch gives no line, so L* is kept.
    if (grid.m_vData.size() <= 1) {
        lf = CLinearFunction(1.0, 0.0);
        return true;
    }
    const double first = grid.m_vData.front().GetCIELab(white)[0];
    const double last = grid.m_vData.back().GetCIELab(white)[0];
    if (first == last) {
        // No line passes through two points of equal lightness; leave L* as it is.
        lf = CLinearFunction(1.0, 0.0);
        return true;
    }
    double blackTarget = first;
    // The black end moves down to 0.9 only when it lies above it. Ends at 5 and 92 with both flags
    // give a line through (5, 0.9) and (92, 96.7), while a first patch at 0.5 keeps 0.5.
    if (black) {
        blackTarget = first < kTargetBlackL ? first : kTargetBlackL;
    }
    double whiteTarget = last;
    if (whiteLevel) {
        whiteTarget = last > kTargetWhiteL ? last : kTargetWhiteL;
    }
    lf = CLinearFunction(CPointD(first, blackTarget), CPointD(last, whiteTarget));
    return true;
}

bool CChartDoc::BuildParam_CreateColorChartTable(const CCIEXYZ& white,
                                                 const T2DArray<CCIEXYZ>& current,
                                                 const T2DArray<CCIEXYZ>& reference,
                                                 const CGrayCorrection& correction,
                                                 std::vector<_TwoCIELCh2>& table) const {
    table.clear();
    // Patches pair up by index, as far as the shorter grid goes.
    const std::size_t n = std::min(current.m_vData.size(), reference.m_vData.size());
    for (std::size_t k = 0; k < n; ++k) {
        CCIEXYZ measured = current.m_vData[k];
        // Only the measured patch goes through the grey correction, so the table maps corrected
        // measurements to the untouched reference.
        correction.Correct(&measured, 1);
        _TwoCIELCh2 entry;
        entry.lchCurrent = measured.GetCIELab(white).GetCIELCh();
        entry.lchReference = reference.m_vData[k].GetCIELab(white).GetCIELCh();
        // The chroma test uses the corrected measurement; the reference's chroma plays no part.
        if (entry.lchCurrent[1] >= kMinTableChroma) {
            table.push_back(entry);
        }
    }
    std::stable_sort(table.begin(), table.end(), SortHue);
    return true;
}

bool CChartDoc::BuildParam_AddColorChartTableOverOne(std::vector<_TwoCIELCh2>& table) const {
    const std::size_t n = table.size();
    std::vector<_TwoCIELCh2> result;
    auto addFiller = [&result](double hue) {
        _TwoCIELCh2 filler;
        filler.lchCurrent = CCIELCh(kFillerL, kFillerC, wrapDegrees(hue));
        filler.lchReference = filler.lchCurrent;
        result.push_back(filler);
    };
    for (std::size_t i = 0; i < n; ++i) {
        // The last entry pairs with the first, so the gap across 0 degrees is checked too: hues
        // 300 and 30 lie 90 apart and get no padding.
        const std::size_t next = i + 1 < n ? i + 1 : 0;
        result.push_back(table[i]);
        const double hue = table[i].lchCurrent[2];
        const double nextHue = table[next].lchCurrent[2];
        double gap = nextHue - hue;
        if (gap < 0.0) {
            gap += 360.0;
        }
        // Hues 10 and 200 lie 190 apart, so entries go at 31 ... 50, at 105 and at 179 down to
        // 160. Each has L* 50 and C* 50 and maps to itself.
        if (gap >= kFillGap) {
            for (int j = 1; j <= kFillCount; ++j) {
                addFiller(hue + kFillOffset + j);
            }
            addFiller(hue + gap / 2.0);
            for (int j = 1; j <= kFillCount; ++j) {
                addFiller(nextHue - (kFillOffset + j));
            }
        }
    }
    // Padding was appended gap by gap, so the list is sorted by hue again.
    std::stable_sort(result.begin(), result.end(), SortHue);
    table = std::move(result);
    return true;
}

bool CChartDoc::BuildParam_AddColorChartTableOnlyOne(std::vector<_TwoCIELCh2>& table) const {
    // Hue 350 gives new entries at 20, 30, 40, 320, 310 and 300, seven entries in all.
    const double hue = table.front().lchCurrent[2];
    for (double offset : kOnlyOneOffsets) {
        _TwoCIELCh2 filler;
        filler.lchCurrent = CCIELCh(kFillerL, kFillerC, wrapDegrees(hue + offset));
        filler.lchReference = filler.lchCurrent;
        table.push_back(filler);
    }
    std::stable_sort(table.begin(), table.end(), SortHue);
    return true;
}

bool CChartDoc::BuildParam_CreateMatrixByCurrentData(const CCIEXYZ& white,
                                                     const std::vector<_TwoCIELCh2>& table,
                                                     std::vector<_HueMatrix>& hueMatrices) const {
    const std::size_t n = table.size();
    std::vector<CCIEXYZ> sources(n);
    std::vector<CCIEXYZ> targets(n);
    double sumS = 0.0;
    double sumT = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        // Every entry, padding included, goes back to XYZ against the same white.
        sources[j] = table[j].lchCurrent.GetCIELab().GetCIEXYZ(white);
        targets[j] = table[j].lchReference.GetCIELab().GetCIEXYZ(white);
        sumS += sources[j][1];
        sumT += targets[j][1];
    }
    // The ratio of the summed target Y to the summed source Y sets how the grey axis is scaled:
    // sums 200 and 220 give 1.1, and if either sum is not positive it is 1.
    const double ratio = (sumS > 0.0 && sumT > 0.0) ? sumT / sumS : 1.0;
    // cos 60° is 0.5, so an entry joins another's fit when their hues lie less than 60 degrees
    // apart in either direction around the circle.
    const double threshold = std::cos(kNeighbourAngle);

    hueMatrices.assign(n, _HueMatrix());
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t next = k + 1 < n ? k + 1 : 0;
        const std::size_t prev = k > 0 ? k - 1 : n - 1;
        const double hk = table[k].lchCurrent[2];
        CStdMatrix a;
        CStdMatrix b;
        for (std::size_t j = 0; j < n; ++j) {
            const double hj = table[j].lchCurrent[2];
            // An entry's own row and its two neighbours in hue order always take part, however far
            // apart they lie.
            if (j == k || j == next || j == prev ||
                std::cos((hj - hk) / 180.0 * qv::kColourPi) > threshold) {
                a.AddRow(sources[j]);
                b.AddRow(targets[j]);
            }
        }
        // Eleven grey points, t = 0, 0.1 ... 1, tie each fit so that white · t maps to white ·
        // ratio · t.
        for (int j = 0; j <= kGreyAnchorSteps; ++j) {
            const double t = static_cast<double>(j) / kGreyAnchorSteps;
            a.AddRow(CStdVector(white * t));
            b.AddRow(CStdVector(white * ratio * t));
        }
        CPresumptionMatrix m;
        m.Presumption(a, b);
        // The entry's hue is kept in radians for the per-degree blend.
        hueMatrices[k].hueAngle = hk / 180.0 * qv::kColourPi;
        hueMatrices[k].matrix = m;
    }
    return true;
}

bool CChartDoc::BuildParam_CreateMatrixByDeg(const std::vector<_HueMatrix>& hueMatrices,
                                             std::vector<CMtx3x3>& matrices) const {
    const std::size_t n = hueMatrices.size();
    // Fewer than three entries leave no per-degree matrices. After padding this happens only when
    // the table was empty, or when it held two entries of one hue, whose gaps are both 0.
    if (n < 3) {
        matrices.clear();
        return true;
    }
    matrices.resize(kDegrees);
    const auto start = [&hueMatrices](std::size_t i) { return hueMatrices[i].hueAngle; };
    for (int d = 0; d < kDegrees; ++d) {
        const double angle = static_cast<double>(d) / 360.0 * 2.0 * qv::kColourPi;
        const std::size_t i = qv::findHueSegment(n, angle, start);
        const std::size_t next = i + 1 < n ? i + 1 : 0;
        const double span = qv::hueSegmentSpan(start(i), start(next));
        // off is how far this degree lies past entry i's hue, brought back within one turn when
        // the segment wraps past 0.
        double off = angle - start(i);
        if (off < 0.0) {
            off += qv::kHueTurn;
        }
        // The weights move linearly from entry i to the next: with a span of 30 degrees and off
        // 10, the matrix is two thirds of i's plus one third of the next one's.
        const CStdMatrix blend =
            hueMatrices[i].matrix * ((span - off) / span) + hueMatrices[next].matrix * (off / span);
        matrices[d] = blend;
    }
    return true;
}

bool CChartDoc::LoadArrayXYZ(CIniFile& file, const char* format, unsigned long cols,
                             unsigned long rows, T2DArray<CCIEXYZ>& grid) const {
    // The grid is rebuilt at the requested size with zeros, so cells missing from the file stay
    // zero.
    grid.Init(cols, rows, zeroXYZ());
    const std::vector<double> zero(3, 0.0);
    bool allRead = true;
    char key[64];
    for (unsigned long c = 0; c < cols; ++c) {
        for (unsigned long r = 0; r < rows; ++r) {
            std::snprintf(key, sizeof key, format, static_cast<int>(c), static_cast<int>(r));
            std::vector<double> value;
            // A missing key, or anything but three finite numbers, gives a zero patch and marks
            // the read as incomplete.
            if (!file.ReadDoubleVector(kSection, key, zero, value) || !isFinite3(value)) {
                allRead = false;
                value = zero;
            }
            grid.Set(c, r, CCIEXYZ(value[0], value[1], value[2]));
        }
    }
    return allRead;
}

bool CChartDoc::SaveArrayXYZ(CIniFile& file, const char* format,
                             const T2DArray<CCIEXYZ>& grid) const {
    char key[64];
    // Keys follow the same column and row scheme as LoadArrayXYZ, so a saved grid reads back cell
    // for cell.
    for (unsigned long c = 0; c < grid.m_ColNum; ++c) {
        for (unsigned long r = 0; r < grid.m_RowNum; ++r) {
            std::snprintf(key, sizeof key, format, static_cast<int>(c), static_cast<int>(r));
            const CCIEXYZ p = grid.Get(c, r);
            file.WriteDoubleVector(kSection, key, {p[0], p[1], p[2]});
        }
    }
    return true;
}

bool CChartDoc::Load(const char* path) {
    // The base Load reads nothing for this section and returns true, so only a null path fails
    // here.
    if (path == nullptr || !CBaseDoc::Load(path)) {
        return false;
    }
    // A freshly initialised document supplies every default, so missing keys read as the values
    // Init sets.
    const CChartDoc defaults;
    CIniFile file(path);
    // Every key from one reading of the file.
    file.BeginBatch();
    unsigned long defCols = 0;
    unsigned long defRows = 0;

    m_fUseGrayScale = static_cast<signed char>(
        file.ReadInt(kSection, kKeyUseGrayScale, defaults.m_fUseGrayScale));
    defaults.GetGrayScaleSize(defCols, defRows);
    // Sizes are read before their patches because they decide which keys LoadArrayXYZ asks for.
    const unsigned long grayCols = clampGridSize(
        file.ReadInt(kSection, kKeyGrayScaleCol, static_cast<int>(defCols)), kMaxGrayScaleCols);
    const unsigned long grayRows = clampGridSize(
        file.ReadInt(kSection, kKeyGrayScaleRow, static_cast<int>(defRows)), kMaxGrayScaleRows);
    LoadArrayXYZ(file, kKeyGrayPatch, grayCols, grayRows, m_vXYZGrayScaleCurrent);
    m_fAdjustBlackLevel = static_cast<signed char>(
        file.ReadInt(kSection, kKeyAdjustBlackLevel, defaults.m_fAdjustBlackLevel));
    m_fAdjustWhiteLevel = static_cast<signed char>(
        file.ReadInt(kSection, kKeyAdjustWhiteLevel, defaults.m_fAdjustWhiteLevel));
    m_fUseColorChart = static_cast<signed char>(
        file.ReadInt(kSection, kKeyUseColorChart, defaults.m_fUseColorChart));
    defaults.GetColorChartSize(defCols, defRows);
    const unsigned long colorCols = clampGridSize(
        file.ReadInt(kSection, kKeyColorChartCol, static_cast<int>(defCols)), kMaxColorChartCols);
    const unsigned long colorRows = clampGridSize(
        file.ReadInt(kSection, kKeyColorChartRow, static_cast<int>(defRows)), kMaxColorChartRows);
    LoadArrayXYZ(file, kKeyColorCurrent, colorCols, colorRows, m_vXYZColorChartCurrent);
    LoadArrayXYZ(file, kKeyColorReference, colorCols, colorRows, m_vXYZColorChartReference);
    // Nothing was written, so the batch is cancelled rather than committed.
    file.CancelBatch();
    return true;
}

bool CChartDoc::Save(const char* path) {
    // The base Save writes nothing for this section and returns true.
    if (path == nullptr || !CBaseDoc::Save(path)) {
        return false;
    }
    CIniFile file(path);
    // The whole section in one safe save.
    file.BeginBatch();
    unsigned long cols = 0;
    unsigned long rows = 0;
    file.WriteInt(kSection, kKeyUseGrayScale, m_fUseGrayScale);
    GetGrayScaleSize(cols, rows);
    // Each size goes out ahead of its grid, matching the order in which Load needs them.
    file.WriteInt(kSection, kKeyGrayScaleCol, static_cast<int>(cols));
    file.WriteInt(kSection, kKeyGrayScaleRow, static_cast<int>(rows));
    SaveArrayXYZ(file, kKeyGrayPatch, m_vXYZGrayScaleCurrent);
    file.WriteInt(kSection, kKeyAdjustBlackLevel, m_fAdjustBlackLevel);
    file.WriteInt(kSection, kKeyAdjustWhiteLevel, m_fAdjustWhiteLevel);
    file.WriteInt(kSection, kKeyUseColorChart, m_fUseColorChart);
    GetColorChartSize(cols, rows);
    file.WriteInt(kSection, kKeyColorChartCol, static_cast<int>(cols));
    file.WriteInt(kSection, kKeyColorChartRow, static_cast<int>(rows));
    SaveArrayXYZ(file, kKeyColorCurrent, m_vXYZColorChartCurrent);
    SaveArrayXYZ(file, kKeyColorReference, m_vXYZColorChartReference);
    // Succeeds only when the batch commit returns 1.
    return file.CommitBatch() == 1;
}
