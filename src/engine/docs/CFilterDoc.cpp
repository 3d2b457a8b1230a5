/*
 * Applies two optional lightness-based filters to a region of an RGB image: an unsharp mask that
 * pushes each pixel's L* away from a Gaussian-blurred L*, and a noise reduction that swaps dark
 * pixels whose L* lies near their blurred L* for a box-averaged RGB colour. DoTranspose first
 * sizes work arrays larger than the destination region and fills only their margin bands from the
 * source, reflected for noise and clamped for sharpening. The core passes then fill each array's
 * interior from the cursor's current pixels, box-average it and run noiseCore before sharpenCore.
 * With both filters on, transposeBoth noise-reduces a widened scratch copy first, so sharpening
 * reads noise-reduced neighbours. Settings live in _FilterDocData, one INI section holds them, and
 * BuildParam's scale widens both blurs.
 */
#include "engine/docs/CFilterDoc.h"

#include "engine/docs/RegionMap.h"
#include "engine/docs/StageProgress.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CIniFile.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// INI section and key names shared by Load and Save. fNoiseEffect has no key, so Load leaves it as
// it was and Save does not write it.
constexpr const char* kSection = "hbFilterDoc";
constexpr const char* kKeyRadius = "Radius";
constexpr const char* kKeyAmount = "Amount";
constexpr const char* kKeyThreshold = "Threshold";
constexpr const char* kKeyNoiseArea = "NoiseArea";
constexpr const char* kKeyNoiseDelta = "NoiseDelta";
constexpr const char* kKeyNoiseLevel = "NoiseLevel";
constexpr const char* kKeySharp = "fSharp";
constexpr const char* kKeyNoise = "fNoise";

// L* 0 ... 100 onto the 16-bit scale of the work arrays.
constexpr double kLightnessScale = qv::kChannel16PerPercent;
// A mask applied to values of L* x 655.35 gives L* directly with this factor in its weights.
constexpr double kWeightToLightness = 100.0 / 65535.0;
// The reach of a mask is where the Gaussian falls to this share of its peak.
constexpr double kReachFraction = 1.0 / 20.0;
// Taps lie on a grid of -3 ... 3 steps on each axis, so a mask has at most 7 x 7 = 49 taps.
constexpr int kMaskHalf = 3;
// Sigma of the noise filter's lightness blur, before m_ScalingFactor and the region's sigmaScale
// multiply it.
constexpr double kNoiseSigma = 10.0;
// Lab colour painted over pixels that noise reduction leaves alone, in a preview with the
// effect display on.
constexpr double kMarkerL = 50.0;
constexpr double kMarkerA = 0.0;
constexpr double kMarkerB = -100.0;
// Columns handled together by the vertical box pass, so that it walks memory row by row.
constexpr long kStripWidth = 64;

// A key's valid range [lo, hi] and the value Load takes when the key is missing or outside that
// range.
struct Limits {
    int lo;
    int hi;
    int fallback;
};
// A Radius falling back to 0 loads with sharpening off, because sharpenOn needs a nonzero Radius.
constexpr Limits kRadius{CFilterDoc::GetMinRadius(), CFilterDoc::GetMaxRadius(), 0};
constexpr Limits kAmount{CFilterDoc::GetMinAmount(), CFilterDoc::GetMaxAmount(), 50};
constexpr Limits kThreshold{CFilterDoc::GetMinThreshold(), CFilterDoc::GetMaxThreshold(), 0};
constexpr Limits kNoiseArea{CFilterDoc::GetMinNoiseArea(), CFilterDoc::GetMaxNoiseArea(), 0};
constexpr Limits kNoiseDelta{CFilterDoc::GetMinNoiseDelta(), CFilterDoc::GetMaxNoiseDelta(), 100};
constexpr Limits kNoiseLevel{CFilterDoc::GetMinNoiseLevel(), CFilterDoc::GetMaxNoiseLevel(), 255};

// An out-of-range value is replaced by the fallback, not clamped: a stored value one past hi loads
// as the fallback.
int readLimited(CIniFile& ini, const char* key, const Limits& l) {
    const int v = ini.ReadInt(kSection, key, l.fallback);
    return (v < l.lo || v > l.hi) ? l.fallback : v;
}

// L* 50 becomes 50 x 655.35, about 32768, the scale on which the masks' weights are built.
uint16_t lightnessCell(double L) {
    return qv::toChannel16(L * kLightnessScale);
}

// Channel access shared by the lightness and colour work arrays.
constexpr int channelCount(const uint16_t*) {
    return 1;
}
constexpr int channelCount(const RGBColor*) {
    return 3;
}
inline uint16_t channel(const uint16_t& v, int) {
    return v;
}
inline void setChannel(uint16_t& v, int, uint16_t x) {
    v = x;
}
// Index 0 is red, 1 green and any other value blue.
inline uint16_t channel(const RGBColor& v, int c) {
    return c == 0 ? v.red : (c == 1 ? v.green : v.blue);
}
inline void setChannel(RGBColor& v, int c, uint16_t x) {
    (c == 0 ? v.red : (c == 1 ? v.green : v.blue)) = x;
}

// Positions outside 0 ... n - 1 repeat the edge cell: with n = 10, k = -2 gives 0 and k = 12 gives
// 9. Callers keep n above 0.
inline long clampIndex(long k, long n) {
    return k < 0 ? 0 : (k >= n ? n - 1 : k);
}

// The running sums are exact integers, so a cell's mean does not depend on where along the line
// the pass started: a preview tile and the whole image agree to the last bit.
inline uint16_t meanOf(int64_t sum, long width) {
    return qv::toChannel16(static_cast<double>(sum) / static_cast<double>(width));
}

class Canceled {};

// Horizontal box pass: every row of the grid is replaced by its running mean over the window
// lo ... hi - 1; report(r) is called after row r and may stop the pass.
template <typename T, typename Report>
bool boxPassRows(T2DArray<T>& grid, long lo, long hi, Report report) {
    // The code reads m_ColNum as the number of rows and m_RowNum as the number of columns, here
    // and in every function below.
    const long rows = grid.m_ColNum;
    const long cols = grid.m_RowNum;
    // Window lo = -1, hi = 2 gives width 3, so cell c becomes the mean of cells c - 1, c and c +
    // 1. A width of 1 or less leaves every cell as it is, so the pass is skipped.
    const long width = hi - lo;
    if (width <= 1 || cols == 0) {
        return true;
    }
    constexpr int nch = channelCount(static_cast<T*>(nullptr));
    // Results go to a separate buffer because the sliding sum still has to read cells to the left
    // of the one being written.
    std::vector<T> out(static_cast<size_t>(cols));
    for (long r = 0; r < rows; ++r) {
        T* line = grid.m_vData.data() + r * cols;
        for (int ch = 0; ch < nch; ++ch) {
            int64_t sum = 0;
            // Sum of cell 0's window; each later cell adds the cell entering on the right (c + hi
            // - 1) and drops the one leaving on the left (c + lo - 1), both clamped. With lo = -1,
            // hi = 2, cell 1 adds cell 2 and drops the clamped -2, that is cell 0.
            for (long k = lo; k < hi; ++k) {
                sum += channel(line[clampIndex(k, cols)], ch);
            }
            setChannel(out[0], ch, meanOf(sum, width));
            for (long c = 1; c < cols; ++c) {
                sum += channel(line[clampIndex(c + hi - 1, cols)], ch);
                sum -= channel(line[clampIndex(c + lo - 1, cols)], ch);
                setChannel(out[c], ch, meanOf(sum, width));
            }
        }
        // The row is written back only once all channels are done, since every channel reads the
        // same unmodified line.
        std::copy(out.begin(), out.end(), line);
        // A false from report stops the pass, leaving later rows without horizontal averaging.
        if (!report(r, rows)) {
            return false;
        }
    }
    return true;
}

// Vertical box pass over the horizontally averaged grid; cells 1 ... n - 1 of each column are
// stored (cell 0 lies in the margin). Columns are taken in strips so that memory is walked row
// by row; report(c) is called for every column in order once its strip is done.
template <typename T, typename Report>
bool boxPassColumns(T2DArray<T>& grid, long lo, long hi, Report report) {
    // Same layout reading as the horizontal pass: m_ColNum rows, m_RowNum columns.
    const long rows = grid.m_ColNum;
    const long cols = grid.m_RowNum;
    const long width = hi - lo;
    if (width <= 1 || rows == 0) {
        return true;
    }
    constexpr int nch = channelCount(static_cast<T*>(nullptr));
    // One running sum per column and channel of the current strip; 64-bit so long windows of
    // 16-bit values cannot overflow.
    std::vector<int64_t> sums(static_cast<size_t>(kStripWidth) * nch);
    // Averaged rows of the strip are held here until the whole strip is done, because later rows
    // still read the unmodified rows above them.
    std::vector<T> out(static_cast<size_t>(rows) * kStripWidth);
    T* data = grid.m_vData.data();
    for (long c0 = 0; c0 < cols; c0 += kStripWidth) {
        const long sw = std::min(kStripWidth, cols - c0);
        std::fill(sums.begin(), sums.end(), 0);
        // The sums start as row 0's window; the loop from row 1 then adds row r + hi - 1 and drops
        // row r + lo - 1, so row 0 itself is never rewritten.
        for (long k = lo; k < hi; ++k) {
            const T* line = data + clampIndex(k, rows) * cols + c0;
            for (long c = 0; c < sw; ++c) {
                for (int ch = 0; ch < nch; ++ch) {
                    sums[c * nch + ch] += channel(line[c], ch);
                }
            }
        }
        for (long r = 1; r < rows; ++r) {
            const T* add = data + clampIndex(r + hi - 1, rows) * cols + c0;
            const T* sub = data + clampIndex(r + lo - 1, rows) * cols + c0;
            T* dst = out.data() + r * kStripWidth;
            for (long c = 0; c < sw; ++c) {
                for (int ch = 0; ch < nch; ++ch) {
                    int64_t& s = sums[c * nch + ch];
                    s += static_cast<int64_t>(channel(add[c], ch)) - channel(sub[c], ch);
                    setChannel(dst[c], ch, meanOf(s, width));
                }
            }
        }
        // Row 0 is skipped when copying back; its cells keep only the horizontal average.
        for (long r = 1; r < rows; ++r) {
            std::copy(out.data() + r * kStripWidth, out.data() + r * kStripWidth + sw,
                      data + r * cols + c0);
        }
        // Progress is reported column by column after each strip, so a cancel takes effect only at
        // a strip boundary.
        for (long c = c0; c < c0 + sw; ++c) {
            if (!report(c, cols)) {
                return false;
            }
        }
    }
    return true;
}

// Flat offsets of the taps inside a work array of the given column count.
struct Taps {
    std::vector<long> offset;
    std::vector<double> weight;
};

// A tap (dx, dy) becomes dy x cols + dx cells from the centre: with cols = 100, dx = -2 and dy = 1
// give 98.
Taps flatTaps(const std::vector<_GaussData>& mask, long cols) {
    Taps t;
    for (const _GaussData& g : mask) {
        t.offset.push_back(static_cast<long>(g.dy) * cols + g.dx);
        t.weight.push_back(g.weight);
    }
    return t;
}

// True when every tap of the mask stays inside a work array of extent `extent` around a
// region of w x h, so the taps need no clamping.
bool tapsInside(const std::vector<_GaussData>& mask, const CRect& extent) {
    // The check that keeps tapSums' reads inside the work array; the core passes fail before
    // reading when it is false.
    for (const _GaussData& g : mask) {
        if (g.dx < extent.left || g.dx >= extent.right || g.dy < extent.top ||
            g.dy >= extent.bottom) {
            return false;
        }
    }
    return true;
}

// The blurred value of n cells in a row: sums[x] = sum over the taps of weight x centre[x +
// offset]. Tap by tap over the whole row, so the inner loop runs over contiguous cells; each
// cell still adds its taps in mask order.
void tapSums(const uint16_t* centre, long n, const Taps& taps, std::vector<double>& sums) {
    // Sums start at zero each call; with the mask's normalised weights each result is directly the
    // blurred L*.
    sums.assign(static_cast<size_t>(n), 0.0);
    double* __restrict out = sums.data();
    // A run whose length is a multiple of eight needs no scalar tail, which lets the
    // compiler's default cost model use vector instructions for this, the filter's hottest
    // loop; the few cells left over follow on their own.
    const long whole = n & ~7L;
    // centre points at the region's first cell of a row, so centre + offset reaches into the
    // margins for taps near the edges.
    for (size_t k = 0; k < taps.offset.size(); ++k) {
        const uint16_t* __restrict src = centre + taps.offset[k];
        const double w = taps.weight[k];
        for (long x = 0; x < whole; ++x) {
            out[x] += w * src[x];
        }
        for (long x = whole; x < n; ++x) {
            out[x] += w * src[x];
        }
    }
}

// The source positions of the cells of a work array of extent `extent` around the region of
// `map`, reflected at the image edges or clamped to them.
std::vector<long> sourceCols(const qv::RegionMap& map, const CRect& extent, bool reflect) {
    std::vector<long> out;
    const long n = map.imageWidth();
    // One entry per work-array column, from extent.left to dstWidth + extent.right - 1, so the
    // count equals the array width the prepare methods allocate.
    for (long j = extent.left; j < map.dstWidth() + extent.right; ++j) {
        const long p = map.sourceCol(j);
        out.push_back(reflect ? qv::RegionMap::reflect(p, n) : qv::RegionMap::clamp(p, n));
    }
    return out;
}

std::vector<long> sourceRows(const qv::RegionMap& map, const CRect& extent, bool reflect) {
    std::vector<long> out;
    const long n = map.imageHeight();
    for (long i = extent.top; i < map.dstHeight() + extent.bottom; ++i) {
        const long p = map.sourceRow(i);
        out.push_back(reflect ? qv::RegionMap::reflect(p, n) : qv::RegionMap::clamp(p, n));
    }
    return out;
}

// Fills the cells [c0, c1) of one work-array row with L* x 655.35 of the source pixels of row
// sy at the given columns, reading the span they cover in one go.
void fillLightness(CAccessRGBImageByLab* source, long sy, const std::vector<long>& cols, long c0,
                   long c1, uint16_t* line, std::vector<double>& buffer) {
    if (c0 >= c1) {
        return;
    }
    // Reflection can make the source columns non-monotonic, so the range is found with min and
    // max: columns 5, 6 and 4 give first = 4 and span = 3.
    const auto [lo, hi] = std::minmax_element(cols.begin() + c0, cols.begin() + c1);
    const long first = *lo;
    const long span = *hi - first + 1;
    buffer.resize(static_cast<size_t>(span));
    source->SetCurrentPos(first, sy);
    // One read of the covering span, from which each cell then picks its own column.
    source->ReadPixelL(buffer.data(), span);
    for (long c = c0; c < c1; ++c) {
        line[c] = lightnessCell(buffer[cols[c] - first]);
    }
}

// Fills the margin bands of a lightness work array (rows above and below the region across the
// whole width, then the columns left and right of the region's rows).
void fillLightnessMargins(CAccessRGBImageByLab* source, const qv::RegionMap& map,
                          const CRect& extent, bool reflect, T2DArray<uint16_t>& grid) {
    const std::vector<long> cols = sourceCols(map, extent, reflect);
    const std::vector<long> rows = sourceRows(map, extent, reflect);
    const long ncols = static_cast<long>(cols.size());
    // The region's interior starts -extent.top rows and -extent.left columns into the array; it is
    // skipped here and filled later by the core pass from the cursor's pixels as they are at that
    // moment.
    const long regionTop = -extent.top;
    const long regionBottom = regionTop + map.dstHeight();
    const long regionLeft = -extent.left;
    const long regionRight = regionLeft + map.dstWidth();
    std::vector<double> buffer;
    for (long a = 0; a < static_cast<long>(rows.size()); ++a) {
        uint16_t* line = grid.m_vData.data() + a * ncols;
        // Rows above or below the region are filled across the full width; the region's own rows
        // get only their left and right bands.
        if (a < regionTop || a >= regionBottom) {
            fillLightness(source, rows[a], cols, 0, ncols, line, buffer);
        } else {
            fillLightness(source, rows[a], cols, 0, regionLeft, line, buffer);
            fillLightness(source, rows[a], cols, regionRight, ncols, line, buffer);
        }
    }
}

} // namespace

// Starts from the default settings with nothing prepared.
CFilterDoc::CFilterDoc() {
    Init();
}

// Only the settings are copied; the work arrays, masks and scaling factor are reset, so BuildParam
// and DoTranspose must run again on the copy.
CFilterDoc::CFilterDoc(const CFilterDoc& other) : CBaseDoc(other) {
    m_FilterDocData = other.m_FilterDocData;
    resetPrepared();
}

// Same as the copy constructor: settings copied, prepared state reset to a scaling factor of 1 and
// empty arrays.
CFilterDoc& CFilterDoc::operator=(const CFilterDoc& other) {
    if (this != &other) {
        CBaseDoc::operator=(other);
        m_FilterDocData = other.m_FilterDocData;
        resetPrepared();
    }
    return *this;
}

CFilterDoc::~CFilterDoc() = default;

// Returns every prepared field to empty, with m_ScalingFactor at 1.0.
void CFilterDoc::resetPrepared() {
    m_ScalingFactor = 1.0;
    m_vBlurMask.clear();
    m_rctMargin = CRect();
    m_rctAverage = CRect();
    m_T2L = T2DArray<uint16_t>();
    m_T2RGB = T2DArray<RGBColor>();
    m_rctSmoothMargin = CRect();
    m_rctSmoothArea = CRect();
    m_T2Blur = T2DArray<uint16_t>();
    m_rctBlurMargin = CRect();
    m_rctBlurArea = CRect();
    m_vGaussMask.clear();
}

void CFilterDoc::Init() {
    CBaseDoc::Init();
    GetDeaultDocData(m_FilterDocData);
    resetPrepared();
}

CBaseDoc* CFilterDoc::NewClone() const {
    return new CFilterDoc(*this);
}

// A source of any other document type leaves this document unchanged.
void CFilterDoc::Copy(const CBaseDoc* source) {
    if (const auto* doc = dynamic_cast<const CFilterDoc*>(source)) {
        *this = *doc;
    }
}

// Compares every setting, fNoiseEffect included, after the base comparison; a document of another
// type is never equal.
bool CFilterDoc::IsEqual(const CBaseDoc* other) const {
    if (!CBaseDoc::IsEqual(other)) {
        return false;
    }
    const auto* doc = dynamic_cast<const CFilterDoc*>(other);
    if (doc == nullptr) {
        return false;
    }
    const _FilterDocData& a = m_FilterDocData;
    const _FilterDocData& b = doc->m_FilterDocData;
    return a.Radius == b.Radius && a.Amount == b.Amount && a.Threshold == b.Threshold &&
           a.NoiseArea == b.NoiseArea && a.NoiseDelta == b.NoiseDelta &&
           a.NoiseLevel == b.NoiseLevel && a.fSharp == b.fSharp && a.fNoise == b.fNoise &&
           a.fNoiseEffect == b.fNoiseEffect;
}

// Always reports no modification.
bool CFilterDoc::IsModifyed() const {
    return false;
}

const char* CFilterDoc::GetSection() const {
    return kSection;
}

void CFilterDoc::GetFilterDocData(_FilterDocData& data) const {
    data = m_FilterDocData;
}

void CFilterDoc::SetFilterDocData(const _FilterDocData& data) {
    m_FilterDocData = data;
}

void CFilterDoc::GetDeaultDocData(_FilterDocData& data) {
    data = _FilterDocData();
}

// Half the base block size on each axis: a base block of 512 x 512 gives 256 x 256.
void CFilterDoc::GetUpdateBlockSize(long& width, long& height) const {
    CBaseDoc::GetUpdateBlockSize(width, height);
    width /= 2;
    height /= 2;
}

// If the base load fails, the settings stay as they were.
bool CFilterDoc::Load(const char* path) {
    if (!CBaseDoc::Load(path)) {
        return false;
    }
    CIniFile ini(path);
    // Every key below reads from this one parse of the file.
    ini.BeginBatch();
    _FilterDocData& d = m_FilterDocData;
    d.Radius = readLimited(ini, kKeyRadius, kRadius);
    d.Amount = readLimited(ini, kKeyAmount, kAmount);
    d.Threshold = readLimited(ini, kKeyThreshold, kThreshold);
    d.NoiseArea = readLimited(ini, kKeyNoiseArea, kNoiseArea);
    d.NoiseDelta = readLimited(ini, kKeyNoiseDelta, kNoiseDelta);
    d.NoiseLevel = readLimited(ini, kKeyNoiseLevel, kNoiseLevel);
    // The two switches are taken without a range check; any nonzero value turns the filter on.
    d.fSharp = static_cast<char>(ini.ReadInt(kSection, kKeySharp, 0));
    d.fNoise = static_cast<char>(ini.ReadInt(kSection, kKeyNoise, 0));
    return true;
}

bool CFilterDoc::Save(const char* path) {
    if (!CBaseDoc::Save(path)) {
        return false;
    }
    CIniFile ini(path);
    ini.BeginBatch();
    const _FilterDocData& d = m_FilterDocData;
    ini.WriteInt(kSection, kKeyRadius, d.Radius);
    ini.WriteInt(kSection, kKeyAmount, d.Amount);
    ini.WriteInt(kSection, kKeyThreshold, d.Threshold);
    ini.WriteInt(kSection, kKeyNoiseArea, d.NoiseArea);
    ini.WriteInt(kSection, kKeyNoiseDelta, d.NoiseDelta);
    ini.WriteInt(kSection, kKeyNoiseLevel, d.NoiseLevel);
    ini.WriteInt(kSection, kKeySharp, d.fSharp);
    ini.WriteInt(kSection, kKeyNoise, d.fNoise);
    // One parse and one safe save for the whole section; a failed save is reported.
    return ini.CommitBatch() == 1;
}

// Only the scale is kept; it multiplies both blur sigmas.
bool CFilterDoc::BuildParam(const CDNGTranspose* /*transform*/, CAccessRGBImageByLab* /*cursor*/,
                            std::vector<std::string>* /*log*/, double scale) {
    m_ScalingFactor = scale;
    return true;
}

// Builds a Gaussian mask of at most 49 taps for sigma, the work-array extent its taps and box
// reach, and the box that averages lightness before the taps sample it.
void CFilterDoc::CalcGauss(double sigma, std::vector<_GaussData>& mask, CRect& extent,
                           CRect& box) const {
    mask.clear();
    extent = CRect();
    box = CRect{0, 0, 1, 1};
    // Zero, negative, NaN or infinite sigma gives the single centre tap, an extent of one cell and
    // a one-cell box, so the box passes are skipped.
    if (!(sigma > 0.0) || !std::isfinite(sigma)) {
        // No blur: the one centre tap, so the blurred value is the value itself.
        mask.push_back(_GaussData{0, 0, kWeightToLightness});
        extent = CRect{0, 0, 1, 1};
        return;
    }
    // k only scales every weight and cancels in the normalisation below.
    const double a = 1.0 / (2.0 * sigma * sigma);
    const double k = a / qv::kColourPi;
    // Distance at which the Gaussian falls to 1/20 of its peak, sigma x sqrt(2 ln 20), about 2.45
    // sigma.
    const double reach = std::sqrt(std::log(kReachFraction) / -a);
    double step = 1.0;
    double limit = 9.0;
    // Below a reach of 3 the taps are every whole cell within radius 3 (29 taps). Beyond it the 7
    // x 7 grid spreads out: sigma = 5 gives reach about 12.2 and step about 4.08, keeping taps
    // within the reach.
    if (reach >= kMaskHalf) {
        step = reach / kMaskHalf;
        limit = reach * reach;
    }
    double sum = 0.0;
    for (int i = -kMaskHalf; i <= kMaskHalf; ++i) {
        for (int j = -kMaskHalf; j <= kMaskHalf; ++j) {
            const int dy = qv::clampToInt<int>(i * step);
            const int dx = qv::clampToInt<int>(j * step);
            const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            // Grid corners outside the circle are dropped.
            if (d2 > limit) {
                continue;
            }
            const double weight = std::exp(-a * d2) * k;
            mask.push_back(_GaussData{dx, dy, weight});
            sum += weight;
            extent.left = std::min(extent.left, dx);
            extent.top = std::min(extent.top, dy);
            extent.right = std::max(extent.right, dx);
            extent.bottom = std::max(extent.bottom, dy);
        }
    }
    // Half a tap spacing in whole cells: step 4.08 gives h = 2 and a box of -2 ... 2, so each
    // sparse tap samples a 5 x 5 average. With step 1, h = 0 and no box averaging.
    const int h = qv::clampToInt<int>(step) / 2;
    box = CRect{-h, -h, h + 1, h + 1};
    // The extent grows by the box reach on every side, plus one on the right and bottom because
    // those bounds are exclusive.
    extent.left -= h;
    extent.top -= h;
    extent.right += h + 1;
    extent.bottom += h + 1;
    // Weights are normalised to sum 1 and then carry the 100 / 65535 factor, so a mask applied to
    // the work arrays yields L*.
    for (_GaussData& g : mask) {
        g.weight = sum > 0.0 ? g.weight / sum * kWeightToLightness : 0.0;
    }
}

// Sharpening needs both its switch and a nonzero Radius; noise reduction needs only its switch.
bool CFilterDoc::sharpenOn() const {
    return m_FilterDocData.fSharp != 0 && m_FilterDocData.Radius != 0;
}

bool CFilterDoc::noiseOn() const {
    return m_FilterDocData.fNoise != 0;
}

// Radius is in tenths of a pixel: Radius 20 with scaling factor 1 and sigmaScale 1 gives sigma 2.
double CFilterDoc::sharpenSigma(double sigmaScale) const {
    return m_FilterDocData.Radius / 10.0 * m_ScalingFactor * sigmaScale;
}

void CFilterDoc::prepareNoise(CAccessRGBImageByLab* source, const qv::RegionMap& map,
                              double sigmaScale) {
    // NoiseArea l sets the colour box: window -l ... l - 1, 2l cells wide, and an RGB work array
    // 2l larger than the region on each axis. With l = 0 the box passes are skipped.
    const long l = m_FilterDocData.NoiseArea;
    const int li = static_cast<int>(l);
    m_rctSmoothArea = CRect{-li, -li, li, li};
    m_rctSmoothMargin = m_rctSmoothArea;
    CalcGauss(kNoiseSigma * m_ScalingFactor * sigmaScale, m_vGaussMask, m_rctBlurMargin,
              m_rctBlurArea);
    const long wd = map.dstWidth();
    const long hd = map.dstHeight();

    // Rows hd + 2l by columns wd + 2l, matching the counts sourceRows and sourceCols return for
    // this margin.
    m_T2RGB.Init(static_cast<uint32_t>(hd + 2 * l), static_cast<uint32_t>(wd + 2 * l));
    const std::vector<long> cols = sourceCols(map, m_rctSmoothMargin, true);
    const std::vector<long> rows = sourceRows(map, m_rctSmoothMargin, true);
    const long ncols = static_cast<long>(cols.size());
    for (long a = 0; a < static_cast<long>(rows.size()); ++a) {
        const bool band = a < l || a >= l + hd;
        // Reads the whole source row and indexes it by the reflected source column of each cell.
        const RGBColor* src = source->SetCurrentPos(0, rows[a]);
        RGBColor* line = m_T2RGB.m_vData.data() + a * ncols;
        for (long c = 0; c < ncols; ++c) {
            // Only margin cells are filled here; noiseCore copies the region itself.
            if (band || c < l || c >= l + wd) {
                line[c] = src[cols[c]];
            }
        }
    }

    // The lightness array for the noise blur uses the blur mask's extent, with margins reflected
    // at the image edges.
    const CRect& e = m_rctBlurMargin;
    m_T2Blur.Init(static_cast<uint32_t>(hd + e.bottom - e.top),
                  static_cast<uint32_t>(wd + e.right - e.left));
    fillLightnessMargins(source, map, e, true, m_T2Blur);
}

void CFilterDoc::prepareSharpen(CAccessRGBImageByLab* source, const qv::RegionMap& map,
                                double sigmaScale) {
    // Sharpening margins are clamped to the image edges rather than reflected.
    CalcGauss(sharpenSigma(sigmaScale), m_vBlurMask, m_rctMargin, m_rctAverage);
    const CRect& e = m_rctMargin;
    m_T2L.Init(static_cast<uint32_t>(map.dstHeight() + e.bottom - e.top),
               static_cast<uint32_t>(map.dstWidth() + e.right - e.left));
    fillLightnessMargins(source, map, e, false, m_T2L);
}

bool CFilterDoc::DoTranspose(CAccessRGBImageByLab* source, const CRect* sourceRect,
                             CAccessRGBImageByLab* destination, const CRect* destinationRect,
                             void* context, PercentProgressProc progress, short mode) {
    // With neither switch set the stage leaves the work to the base class.
    if (m_FilterDocData.fSharp == 0 && m_FilterDocData.fNoise == 0) {
        return CBaseDoc::DoTranspose(source, sourceRect, destination, destinationRect, context,
                                     progress, mode);
    }
    if (source == nullptr) {
        return false;
    }
    // The map relates source and destination rectangles; an invalid map or an empty image fails
    // before anything is prepared.
    const qv::RegionMap map(source, sourceRect, destination, destinationRect);
    if (!map.valid() || map.imageWidth() <= 0 || map.imageHeight() <= 0) {
        return false;
    }
    // Both filters together take the separate path that noise-reduces the sharpening margins too.
    if (noiseOn() && sharpenOn()) {
        return transposeBoth(source, sourceRect, destination, destinationRect, context, progress,
                             mode);
    }
    // Sigmas scale with the square root of the map's area ratio: a ratio of 0.25 halves them.
    const double sigmaScale = std::sqrt(map.areaRatio());
    if (noiseOn()) {
        prepareNoise(source, map, sigmaScale);
    }
    if (sharpenOn()) {
        prepareSharpen(source, map, sigmaScale);
    }
    const bool ok = CBaseDoc::DoTranspose(source, sourceRect, destination, destinationRect, context,
                                          progress, mode);
    // The lightness arrays are released after the pass; m_T2RGB and the masks stay until the next
    // prepare or resetPrepared.
    m_T2L = T2DArray<uint16_t>();
    m_T2Blur = T2DArray<uint16_t>();
    return ok;
}

// With both filters on, sharpening must see the noise-reduced neighbours of a region, not the
// source pixels, or a preview tile would differ from the whole image along its edges. The
// region widened by the sharpening margin (as far as the image reaches) is noise-reduced first,
// and sharpening then takes its margins from that.
bool CFilterDoc::transposeBoth(CAccessRGBImageByLab* source, const CRect* sourceRect,
                               CAccessRGBImageByLab* destination, const CRect* destinationRect,
                               void* context, PercentProgressProc progress, short mode) {
    // Each filter gets half of the progress range: noise 0 ... 50, sharpening 50 ... 100.
    constexpr double kShare = 50.0;
    const qv::RegionMap map(source, sourceRect, destination, destinationRect);
    const long imgW = map.imageWidth();
    const long imgH = map.imageHeight();
    const long wd = map.dstWidth();
    const long hd = map.dstHeight();

    const double sigmaScale = std::sqrt(map.areaRatio());
    // Processing the whole image in place needs no scratch copy: noise reduction runs first, and
    // sharpening is prepared only afterwards, so its margins come from the noise-reduced image.
    const bool wholeInPlace = destination == nullptr && map.unitScale() && map.srcLeft() == 0 &&
                              map.srcTop() == 0 && wd == imgW && hd == imgH;
    if (wholeInPlace) {
        prepareNoise(source, map, sigmaScale);
        bool ok = noiseCore(source, 0, 0, wd, hd, context, progress, mode, kShare);
        m_T2Blur = T2DArray<uint16_t>();
        if (!ok) {
            return false;
        }
        prepareSharpen(source, map, sigmaScale);
        ok = sharpenCore(source, 0, 0, wd, hd, context, progress, kShare, kShare);
        m_T2L = T2DArray<uint16_t>();
        return ok;
    }

    std::vector<_GaussData> mask;
    CRect margin;
    CRect box;
    // Only the sharpening extent is needed here, to know how far beyond the region to
    // noise-reduce.
    CalcGauss(sharpenSigma(sigmaScale), mask, margin, box);
    long r0 = margin.top;
    long r1 = hd + margin.bottom;
    long c0 = margin.left;
    long c1 = wd + margin.right;
    // The widened rectangle is trimmed wherever it maps outside the image. If sourceRow(-3) is -1
    // and sourceRow(-2) is 0, r0 stops at -2.
    while (r0 < 0 && map.sourceRow(r0) < 0) {
        ++r0;
    }
    while (r1 > hd && map.sourceRow(r1 - 1) >= imgH) {
        --r1;
    }
    while (c0 < 0 && map.sourceCol(c0) < 0) {
        ++c0;
    }
    while (c1 > wd && map.sourceCol(c1 - 1) >= imgW) {
        --c1;
    }
    // ew x eh is the region plus the trimmed sharpening margins, in destination cells.
    const long ew = c1 - c0;
    const long eh = r1 - r0;
    CRGBImage scratch;
    // A scratch image that cannot be allocated fails the whole stage before any pixel changes.
    if (!scratch.Init(static_cast<uint32_t>(ew), static_cast<uint32_t>(eh))) {
        return false;
    }
    std::unique_ptr<CAccessRGBImageByLab> widened = qv::makeCursorLike(source, &scratch);
    // The same map moved to start at (c0, r0) and resized to the widened rectangle, so noise
    // reduction covers region and margins together.
    const qv::RegionMap ext = map.shifted(c0, r0, ew, eh);
    prepareNoise(source, ext, sigmaScale);
    // The scratch gets the source pixels of the widened rectangle and is then noise-reduced as one
    // whole region starting at (0, 0).
    qv::copyRegion(source, ext, widened.get());
    bool ok = noiseCore(widened.get(), 0, 0, ew, eh, context, progress, mode, kShare);
    m_T2Blur = T2DArray<uint16_t>();
    if (!ok) {
        return false;
    }

    CAccessRGBImageByLab* target = destination != nullptr ? destination : source;
    const CRect* targetRect = destination != nullptr ? destinationRect : sourceRect;
    // Where the region sits inside the scratch: (-c0, -r0) onward, wd x hd cells.
    const CRect inner{static_cast<int32_t>(-c0), static_cast<int32_t>(-r0),
                      static_cast<int32_t>(wd - c0), static_cast<int32_t>(hd - r0)};
    const qv::RegionMap sharpMap(widened.get(), &inner, target, targetRect);
    // Sharpening's margins come from the noise-reduced scratch and are clamped at its edges, which
    // lie on the image edges where the widening was trimmed.
    prepareSharpen(widened.get(), sharpMap, sigmaScale);
    // The target receives the noise-reduced region first, so sharpenCore fills its interior from
    // noise-reduced pixels.
    qv::copyRegion(widened.get(), sharpMap, target);
    ok = sharpenCore(target, sharpMap.dstLeft(), sharpMap.dstTop(), wd, hd, context, progress,
                     kShare, kShare);
    m_T2L = T2DArray<uint16_t>();
    return ok;
}

bool CFilterDoc::TransposeCore(CAccessRGBImageByLab* cursor, const CRect* rect, void* context,
                               PercentProgressProc progress, short mode) {
    // With neither switch set the pixels are left unchanged and the call succeeds.
    if (m_FilterDocData.fSharp == 0 && m_FilterDocData.fNoise == 0) {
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
    // Noise takes the full progress range unless the sharpening switch is set; the switch is
    // tested here, not sharpenOn.
    const double share = m_FilterDocData.fSharp != 0 ? 50.0 : 100.0;
    if (noiseOn() && !noiseCore(cursor, left, top, w, h, context, progress, mode, share)) {
        return false;
    }
    // After noise reduction, sharpening covers 50 ... 100; alone it covers 0 ... 100. A failed
    // noise pass has already returned, so sharpening never runs on a half-done region.
    if (sharpenOn()) {
        const double s = noiseOn() ? 50.0 : 100.0;
        const double base = noiseOn() ? 50.0 : 0.0;
        return sharpenCore(cursor, left, top, w, h, context, progress, s, base);
    }
    return true;
}

bool CFilterDoc::noiseCore(CAccessRGBImageByLab* cursor, long left, long top, long w, long h,
                           void* context, PercentProgressProc progress, short mode, double share) {
    const long l = m_FilterDocData.NoiseArea;
    const CRect& be = m_rctBlurMargin;
    // The work arrays are sized by DoTranspose for this region; anything else is a caller's
    // mistake that must not reach memory outside them.
    if (!qv::regionInside(cursor, left, top, w, h) ||
        static_cast<long>(m_T2RGB.m_ColNum) != h + 2 * l ||
        static_cast<long>(m_T2RGB.m_RowNum) != w + 2 * l ||
        static_cast<long>(m_T2Blur.m_ColNum) != h + be.bottom - be.top ||
        static_cast<long>(m_T2Blur.m_RowNum) != w + be.right - be.left ||
        !tapsInside(m_vGaussMask, be)) {
        return false;
    }
    const long rgbCols = m_T2RGB.m_RowNum;
    const long blurCols = m_T2Blur.m_RowNum;

    std::vector<double> lightness(static_cast<size_t>(w));
    // Step 1, 0 ... 12.5% of share: the region's RGB goes into the interior of the colour array, l
    // cells in from each edge.
    for (long y = 0; y < h; ++y) {
        const RGBColor* src = cursor->SetCurrentPos(left, top + y);
        std::copy(src, src + w, m_T2RGB.m_vData.data() + (y + l) * rgbCols + l);
        const double fraction = static_cast<double>(y) / static_cast<double>(h);
        if (!qv::reportProgress(progress, context, fraction * 0.125 * share)) {
            return false;
        }
    }
    // Step 2: the region's L* fills the interior of the lightness array, whose margins
    // prepareNoise already filled.
    for (long y = 0; y < h; ++y) {
        cursor->SetCurrentPos(left, top + y);
        cursor->ReadPixelL(lightness.data(), w);
        // Offset so that line[0] is the region's first cell of row y: with an extent starting at
        // -3, that is row y + 3, column 3.
        uint16_t* line = m_T2Blur.m_vData.data() + (y - be.top) * blurCols - be.left;
        for (long x = 0; x < w; ++x) {
            line[x] = lightnessCell(lightness[x]);
        }
    }

    auto rowReport = [&](long r, long rows) {
        return qv::reportProgress(progress, context,
                                  (qv::rowFraction(r, rows) * 0.125 + 0.125) * share);
    };
    auto columnReport = [&](long c, long cols) {
        return qv::reportProgress(progress, context,
                                  (qv::rowFraction(c, cols) * 0.25 + 0.25) * share);
    };
    auto silent = [](long, long) { return true; };
    // Step 3: the colour array is box-averaged, rows over 12.5 ... 25% and columns over 25 ...
    // 50%; either may cancel the call.
    if (!boxPassRows(m_T2RGB, m_rctSmoothArea.left, m_rctSmoothArea.right, rowReport) ||
        !boxPassColumns(m_T2RGB, m_rctSmoothArea.top, m_rctSmoothArea.bottom, columnReport)) {
        return false;
    }
    // Step 4: the lightness array gets the blur mask's box averaging; the silent report never
    // stops, so the results are not checked.
    boxPassRows(m_T2Blur, m_rctBlurArea.left, m_rctBlurArea.right, silent);
    boxPassColumns(m_T2Blur, m_rctBlurArea.top, m_rctBlurArea.bottom, silent);

    // NoiseLevel 255 gives level 100, so every pixel qualifies; 128 gives about 50.2.
    const double level = m_FilterDocData.NoiseLevel / 255.0 * 100.0;
    // NoiseDelta 100 gives tolerance 100, 50 gives about 6.7, and 0 gives 0, so no pixel can pass
    // the strict test below.
    const double tolerance =
        100.0 * (1.0 - std::pow(1.0 - m_FilterDocData.NoiseDelta / 100.0, 0.1));
    // Marking happens only in preview mode with fNoiseEffect set.
    const bool mark = mode == kModePreview && m_FilterDocData.fNoiseEffect != 0;
    const CCIELab marker(kMarkerL, kMarkerA, kMarkerB);
    const Taps taps = flatTaps(m_vGaussMask, blurCols);
    std::vector<double> blurred;
    for (long y = 0; y < h; ++y) {
        cursor->SetCurrentPos(left, top + y);
        cursor->ReadPixelL(lightness.data(), w);
        RGBColor* row = cursor->SetCurrentPos(left, top + y);
        const uint16_t* blurLine = m_T2Blur.m_vData.data() + (y - be.top) * blurCols - be.left;
        const RGBColor* smooth = m_T2RGB.m_vData.data() + (y + l) * rgbCols + l;
        // Blurred L* for every pixel of the row, from the box-averaged lightness around it.
        tapSums(blurLine, w, taps, blurred);
        for (long x = 0; x < w; ++x) {
            const double L = lightness[x];
            bool replaced = false;
            // Only pixels no brighter than the level are candidates; the blurred value is capped
            // at L* 100 and the difference compared as a whole number.
            if (L <= level) {
                const double g = std::min(blurred[x], 100.0);
                if (std::fabs(static_cast<double>(qv::clampToInt<long>(g - L))) < tolerance) {
                    // The averaged colour goes back as it was averaged, in RGB: a detour
                    // through Lab would only add rounding.
                    row[x] = smooth[x];
                    replaced = true;
                }
            }
            // In a marked preview every pixel left alone, whether too bright or too far from its
            // blur, is painted with the marker colour.
            if (!replaced && mark) {
                cursor->SetPixelLab(left + x, top + y, marker);
            }
        }
        if (!qv::reportProgress(progress, context, (qv::rowFraction(y, h) * 0.5 + 0.5) * share)) {
            return false;
        }
    }
    return true;
}

bool CFilterDoc::sharpenCore(CAccessRGBImageByLab* cursor, long left, long top, long w, long h,
                             void* context, PercentProgressProc progress, double share,
                             double base) {
    // The same guard as noiseCore: the region and the lightness array prepared by prepareSharpen
    // must agree, and every tap must stay inside it.
    const CRect& e = m_rctMargin;
    if (!qv::regionInside(cursor, left, top, w, h) ||
        static_cast<long>(m_T2L.m_ColNum) != h + e.bottom - e.top ||
        static_cast<long>(m_T2L.m_RowNum) != w + e.right - e.left || !tapsInside(m_vBlurMask, e)) {
        return false;
    }
    const long cols = m_T2L.m_RowNum;
    std::vector<double> lightness(static_cast<size_t>(w));
    for (long y = 0; y < h; ++y) {
        cursor->SetCurrentPos(left, top + y);
        cursor->ReadPixelL(lightness.data(), w);
        // line[0] is the region's first cell of row y; the cursor's current pixels go in, so after
        // noise reduction they are the reduced ones.
        uint16_t* line = m_T2L.m_vData.data() + (y - e.top) * cols - e.left;
        for (long x = 0; x < w; ++x) {
            line[x] = lightnessCell(lightness[x]);
        }
        // Progress is reported every kRowsPerReport rows only, and base shifts it into the half
        // after noise reduction.
        if (y % qv::kRowsPerReport == 0 &&
            !qv::reportProgress(progress, context,
                                static_cast<double>(y) / static_cast<double>(h) * 0.125 * share +
                                    base)) {
            return false;
        }
    }
    // Off-interval rows and columns return true without reporting, so only reported ones can
    // cancel.
    auto rowReport = [&](long r, long rows) {
        return r % qv::kRowsPerReport != 0 ||
               qv::reportProgress(progress, context,
                                  (qv::rowFraction(r, rows) * 0.125 + 0.125) * share + base);
    };
    auto columnReport = [&](long c, long n) {
        return c % qv::kRowsPerReport != 0 ||
               qv::reportProgress(progress, context,
                                  (qv::rowFraction(c, n) * 0.25 + 0.25) * share + base);
    };
    if (!boxPassRows(m_T2L, m_rctAverage.left, m_rctAverage.right, rowReport) ||
        !boxPassColumns(m_T2L, m_rctAverage.top, m_rctAverage.bottom, columnReport)) {
        return false;
    }

    // Threshold 255 means an L* difference of 20; Threshold 0 sharpens every pixel, since any
    // difference is at least 0.
    const double threshold = m_FilterDocData.Threshold / 255.0 * 20.0;
    // Amount 50 gives 0.5: L* 60 against a blurred 55 becomes 60 + 0.5 x 5 = 62.5, clamped to 0
    // ... 100.
    const double amount = m_FilterDocData.Amount / 100.0;
    const Taps taps = flatTaps(m_vBlurMask, cols);
    std::vector<CCIELab> lab(static_cast<size_t>(w));
    std::vector<RGBColor> before(static_cast<size_t>(w));
    std::vector<char> changed(static_cast<size_t>(w));
    std::vector<double> blurred;
    for (long y = 0; y < h; ++y) {
        RGBColor* row = cursor->SetCurrentPos(left, top + y);
        // The RGB is saved before the Lab read, so pixels left alone can be restored exactly.
        std::copy(row, row + w, before.begin());
        cursor->ReadPixelLab(lab.data(), w);
        const uint16_t* line = m_T2L.m_vData.data() + (y - e.top) * cols - e.left;
        tapSums(line, w, taps, blurred);
        bool any = false;
        for (long x = 0; x < w; ++x) {
            const double L = lab[x][0];
            const double g = std::min(blurred[x], 100.0);
            changed[x] = 0;
            if (std::fabs(L - g) >= threshold) {
                const double sharpened = std::clamp(L + amount * (L - g), 0.0, 100.0);
                if (sharpened != L) {
                    lab[x][0] = sharpened;
                    changed[x] = 1;
                    any = true;
                }
            }
        }
        // Rows without any change are never written back.
        if (any) {
            cursor->SetCurrentPos(left, top + y);
            cursor->WritePixelLab(lab.data(), w);
            // A pixel the mask leaves alone keeps its exact RGB rather than a Lab round trip.
            for (long x = 0; x < w; ++x) {
                if (!changed[x]) {
                    row[x] = before[x];
                }
            }
        }
        if (y % qv::kRowsPerReport == 0 &&
            !qv::reportProgress(progress, context,
                                (qv::rowFraction(y, h) * 0.5 + 0.5) * share + base)) {
            return false;
        }
    }
    return true;
}
