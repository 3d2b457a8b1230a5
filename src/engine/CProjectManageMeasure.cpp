// Colour values read out of the current image for the editors and the main window.
#include "engine/CProjectManage.h"

#include "engine/ColorSettings.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CPow1by3Table.h"
#include "imagefiles/dng/CDNGTranspose.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr short kDispAfter = 2;
// GetXYZData measures a box reaching this far on each side of a point.
constexpr int64_t kPointReach = 5;
constexpr double kFullCircle = 360.0;
constexpr double kHalfCircle = 180.0;
constexpr size_t kMinChartColours = 3;
constexpr double kMinDNGComponent = 0.1;

int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The integer part of value, limited to 0 ... last; NaN counts as 0.
size_t boundedIndex(double value, size_t last) {
    // Negative values and zero also give 0. For example, with last 255, 254.7 gives 254 and 300
    // gives 255.
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= static_cast<double>(last)) {
        return last;
    }
    return static_cast<size_t>(value);
}

CRect wholeOf(const CRGBImage& image) {
    return CRect{0, 0, static_cast<int32_t>(image.GetWidth()),
                 static_cast<int32_t>(image.GetHeight())};
}

} // namespace

// Fills scratch with the rectangle's pixels as they would be shown, so every Get...Average method
// below measures the same colours. It returns false when the work image is locked, rect is null or
// scratch cannot be allocated. A rectangle that is empty, inverted or off the image gives a 0×0
// scratch and still returns true.
bool CProjectManage::AverageScratch(const CRect* rect, signed char noEdit, CRGBImage& scratch) {
    if (m_WorkImage.IsLocking() || !rect) {
        return false;
    }
    // Only pixels of the image count: a rectangle reaching outside (or inverted) measures what
    // lies inside.
    CRect clipped;
    const CRect image = wholeOf(m_WorkImage);
    if (rect->right <= rect->left || rect->bottom <= rect->top ||
        !clipped.IntersectRect(*rect, image)) {
        scratch.Init(0, 0);
        return true;
    }
    const uint32_t w = static_cast<uint32_t>(clipped.right - clipped.left);
    const uint32_t h = static_cast<uint32_t>(clipped.bottom - clipped.top);
    if (!scratch.Init(w, h)) {
        return false;
    }
    const CRect scratchRect = wholeOf(scratch);
    // Edits are applied only when the caller allows them (noEdit 0), the after image is on
    // display, and an edit document exists and is active. Otherwise the work pixels are copied
    // unchanged.
    if (noEdit == 0 && m_nDispImage == kDispAfter && m_pEditDoc && m_fEditDocActive == 1) {
        CAccessRGBImageByLab source(&m_WorkImage, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix,
                                    nullptr);
        CAccessRGBImageByLab destination(&scratch, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix,
                                         nullptr);
        // Reads the clipped part of the work image and writes the whole scratch. Both sides are
        // Lab accessors built on the working-space matrix.
        m_pEditDoc->DoTranspose(&source, &clipped, &destination, &scratchRect, nullptr, nullptr,
                                CBaseDoc::kModeImage);
    } else {
        scratch.RecvFromRGBImage(&m_WorkImage, clipped, scratchRect);
    }
    // Acts only while the before image is displayed and a DNG transform exists. Measurements then
    // match the before preview, which gets the same step in UpdatePreview.
    DNGParamDocDoTranspose(scratch);
    return true;
}

// The average is returned in working-space RGB, encoded through m_WcsLtoNL.
bool CProjectManage::GetWSRGBAverage(const CRect* rect, RGBColor& out, signed char noEdit) {
    CRGBImage scratch;
    if (!AverageScratch(rect, noEdit, scratch)) {
        return false;
    }
    const CRect all = wholeOf(scratch);
    CReadRGBImage cursor(&scratch, nullptr, &m_WcsLtoNL, nullptr, nullptr);
    cursor.GetAverage(&all, out);
    return true;
}

// The average is returned in display RGB. A missing setting or a value of 1 takes the display
// colour transform; any other value takes the matrix and m_DpLtoNL route, the same choice the
// before and after previews make.
bool CProjectManage::GetDPRGBAverage(const CRect* rect, RGBColor& out, signed char noEdit) {
    CRGBImage scratch;
    if (!AverageScratch(rect, noEdit, scratch)) {
        return false;
    }
    const CRect all = wholeOf(scratch);
    const std::optional<int> useOsCmm = qv::useOsCmmSetting();
    const std::shared_ptr<const DisplayConversion> display = GetDisplayConversion();
    if (!useOsCmm || *useOsCmm == 1) {
        CReadRGBImage cursor(&scratch, nullptr, nullptr, &display->m_ColorWorld, nullptr);
        cursor.GetAverage(&all, out);
    } else {
        CReadRGBImage cursor(&scratch, &display->m_WcsToDpMatrix, &display->m_DpLtoNL, nullptr,
                             nullptr);
        cursor.GetAverage(&all, out);
    }
    return true;
}

// The average is returned as CIE XYZ, converted through the working-space matrix.
bool CProjectManage::GetXYZAverage(const CRect* rect, CCIEXYZ& out, signed char noEdit) {
    CRGBImage scratch;
    if (!AverageScratch(rect, noEdit, scratch)) {
        return false;
    }
    const CRect all = wholeOf(scratch);
    CAccessRGBImageByXYZ cursor(&scratch, m_WcsMatrix);
    cursor.GetAverageXYZ(&all, out);
    return true;
}

// Built on GetXYZAverage, so it fails in exactly the same cases.
bool CProjectManage::GetYxyAverage(const CRect* rect, CCIEYxy& out, signed char noEdit) {
    CCIEXYZ xyz;
    if (!GetXYZAverage(rect, xyz, noEdit)) {
        return false;
    }
    out = xyz.GetCIEYxy();
    return true;
}

// The average is returned as Lab relative to the current white point.
bool CProjectManage::GetLabAverage(const CRect* rect, CCIELab& out, signed char noEdit) {
    CRGBImage scratch;
    if (!AverageScratch(rect, noEdit, scratch)) {
        return false;
    }
    const CRect all = wholeOf(scratch);
    const CCIEXYZ white = GetWhitePoint();
    CAccessRGBImageByLab cursor(&scratch, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix, &white);
    cursor.GetAverageLab(&all, out);
    return true;
}

// Averages a box of 11×11 pixels around each point, without edits (noEdit 1), into a grid shaped
// like points. It returns false only when the work image is locked; a failed average for a single
// point is not reported. Example: point (2,3) gives box (-3,-2,7,8), clipped to (0,0,7,8).
bool CProjectManage::GetXYZData(const T2DArray<CPoint>& points, T2DArray<CCIEXYZ>& out) {
    if (m_WorkImage.IsLocking()) {
        return false;
    }
    out.Init(points.m_ColNum, points.m_RowNum);
    const CRect image = wholeOf(m_WorkImage);
    // Both sizes bound the loop, so a grid whose data is shorter than its column and row counts is
    // never read or written past its end.
    for (size_t i = 0; i < points.m_vData.size() && i < out.m_vData.size(); ++i) {
        const CPoint& p = points.m_vData[i];
        CRect box{clampToInt32(int64_t(p.x) - kPointReach), clampToInt32(int64_t(p.y) - kPointReach),
                  clampToInt32(int64_t(p.x) + kPointReach), clampToInt32(int64_t(p.y) + kPointReach)};
        box.IntersectRect(box, image);
        GetXYZAverage(&box, out.m_vData[i], 1);
    }
    return true;
}

// Writes the chart's current gray patches as pixels and runs them through a clone of the chart
// document built on the current transform. Each result's L* is then turned into a level from 0 to
// 1 in steps of 1/255. Repeats are dropped and first-seen order is kept. The result is left empty
// when the project is not ready, the gray scale is not in use, the data is short, or the scratch
// cannot be allocated.
void CProjectManage::GetChartGrayScale(std::vector<double>& levels) {
    levels.clear();
    if (!IsReady() || m_ChartDoc.GetUseGrayScale() != 1) {
        return;
    }
    T2DArray<CCIEXYZ> patches;
    m_ChartDoc.GetXYZGrayScaleCurrent(patches);
    // Refuses a grid that claims more cells than its data holds, because Get(i, j) below would
    // read past it.
    if (patches.GetNum() == 0 || patches.m_vData.size() < patches.GetNum()) {
        return;
    }
    CRGBImage scratch;
    if (!scratch.Init(patches.m_ColNum, patches.m_RowNum)) {
        return;
    }
    const CCIEXYZ white = GetWhitePoint();
    {
        CAccessRGBImageByLab cursor(&scratch, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix,
                                    &white);
        for (uint32_t i = 0; i < patches.m_ColNum; ++i) {
            for (uint32_t j = 0; j < patches.m_RowNum; ++j) {
                cursor.SetPixelXYZ(static_cast<int>(i), static_cast<int>(j), patches.Get(i, j));
            }
        }
        // BuildParam and DoTranspose run on a clone, not on m_ChartDoc itself.
        std::unique_ptr<CBaseDoc> chart(m_ChartDoc.NewClone());
        chart->BuildParam(CurrentTransform(), &cursor, nullptr, 1.0);
        chart->DoTranspose(&cursor, nullptr, nullptr, nullptr, nullptr, nullptr,
                           CBaseDoc::kModeImage);
        for (uint32_t i = 0; i < patches.m_ColNum; ++i) {
            for (uint32_t j = 0; j < patches.m_RowNum; ++j) {
                CCIEXYZ xyz;
                cursor.GetPixelXYZ(static_cast<int>(i), static_cast<int>(j), xyz);
                patches.Set(i, j, xyz);
            }
        }
    }
    for (const CCIEXYZ& patch : patches.m_vData) {
        const double lightness = patch.GetCIELab(white)[0];
        // Example: L* 50 gives 127.5, then index 127, then level 127/255 ≈ 0.498. L* above 100
        // caps at 1.0.
        const double level =
            static_cast<double>(boundedIndex(lightness / 100.0 * 255.0, 255)) / 255.0;
        // Exact comparison works because every level is an integer divided by 255.
        if (std::find(levels.begin(), levels.end(), level) == levels.end()) {
            levels.push_back(level);
        }
    }
}

// Orders pairs by the measured colour's hue, index 2 of LCh.
bool CProjectManage::CompareHUp(const _TwoCIELCh& a, const _TwoCIELCh& b) {
    return a.first[2] < b.first[2];
}

// Pairs each measured patch, after the chart and gray-calibration corrections, with its reference
// colour in LCh. It keeps pairs with a positive reference L* and a finite measured hue, sorts them
// by hue and drops repeated hues. The result is cleared unless at least three pairs remain and
// every neighbouring hue gap, including the wrap from last to first, is under 180°.
void CProjectManage::GetChartColorData(std::vector<_TwoCIELCh>& pairs) {
    pairs.clear();
    if (!IsReady() || m_ChartDoc.GetUseColorChart() != 1) {
        return;
    }
    T2DArray<CCIEXYZ> measured;
    T2DArray<CCIEXYZ> reference;
    m_ChartDoc.GetXYZColorChartCurrent(measured);
    m_ChartDoc.GetXYZColorChartReference(reference);
    if (measured.GetNum() == 0 || measured.m_vData.size() < measured.GetNum()) {
        return;
    }
    CRGBImage scratch;
    if (!scratch.Init(measured.m_ColNum, measured.m_RowNum)) {
        return;
    }
    const CCIEXYZ white = GetWhitePoint();
    {
        CAccessRGBImageByLab cursor(&scratch, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix,
                                    &white);
        for (uint32_t i = 0; i < measured.m_ColNum; ++i) {
            for (uint32_t j = 0; j < measured.m_RowNum; ++j) {
                cursor.SetPixelXYZ(static_cast<int>(i), static_cast<int>(j), measured.Get(i, j));
            }
        }
        std::unique_ptr<CBaseDoc> chart(m_ChartDoc.NewClone());
        chart->BuildParam(CurrentTransform(), &cursor, nullptr, 1.0);
        chart->DoTranspose(&cursor, nullptr, nullptr, nullptr, nullptr, nullptr,
                           CBaseDoc::kModeImage);
        // The gray calibration runs on the pixels the chart correction has just written, so the
        // two steps act in sequence.
        std::unique_ptr<CBaseDoc> tone(m_GrayCalibDoc.NewClone());
        tone->BuildParam(CurrentTransform(), &cursor, nullptr, 1.0);
        tone->DoTranspose(&cursor, nullptr, nullptr, nullptr, nullptr, nullptr,
                          CBaseDoc::kModeImage);
        for (uint32_t i = 0; i < measured.m_ColNum; ++i) {
            for (uint32_t j = 0; j < measured.m_RowNum; ++j) {
                CCIEXYZ xyz;
                cursor.GetPixelXYZ(static_cast<int>(i), static_cast<int>(j), xyz);
                measured.Set(i, j, xyz);
            }
        }
    }
    for (uint32_t i = 0; i < reference.m_ColNum; ++i) {
        for (uint32_t j = 0; j < reference.m_RowNum; ++j) {
            // A reference grid larger than the measured one has nothing to pair with.
            if (i >= measured.m_ColNum || j >= measured.m_RowNum ||
                reference.m_vData.size() < reference.GetNum()) {
                continue;
            }
            _TwoCIELCh pair;
            pair.first = measured.Get(i, j).GetCIELab(white).GetCIELCh();
            pair.second = reference.Get(i, j).GetCIELab(white).GetCIELCh();
            // A NaN hue has no place in the sort.
            if (!(pair.second[0] > 0.0) || !std::isfinite(pair.first[2])) {
                continue;
            }
            pairs.push_back(pair);
        }
    }
    if (pairs.size() < kMinChartColours) {
        pairs.clear();
        return;
    }
    // A stable sort keeps grid order among equal hues, so the earliest patch is the one kept.
    std::stable_sort(pairs.begin(), pairs.end(), CompareHUp);
    std::vector<_TwoCIELCh> kept;
    kept.push_back(pairs.front());
    // After sorting, equal hues are adjacent, so comparing with the last kept pair removes every
    // repeat.
    for (size_t i = 1; i < pairs.size(); ++i) {
        if (pairs[i].first[2] != kept.back().first[2]) {
            kept.push_back(pairs[i]);
        }
    }
    pairs.swap(kept);
    if (pairs.size() < kMinChartColours) {
        pairs.clear();
        return;
    }
    // Hues 10, 100 and 200 give gaps 90, 100 and 170 (200 wrapping to 10), so all three are kept.
    // Hues 10, 20 and 30 give a wrap gap of 340, so the result is cleared. The hues must surround
    // the circle.
    for (size_t i = 0; i < pairs.size(); ++i) {
        const size_t next = i + 1 < pairs.size() ? i + 1 : 0;
        const double here = pairs[i].first[2];
        const double there = pairs[next].first[2];
        // Hues strictly increase after deduplication, so only the wrap from the last pair to the
        // first reaches the +360 branch.
        const double gap = there > here ? there - here : there - here + kFullCircle;
        if (gap >= kHalfCircle) {
            pairs.clear();
            return;
        }
    }
}

// Zeroes hist, then fills it from m_ByteLChImage, limited to the given L and h ranges. The
// vector's size sets the number of buckets; the count is passed as a short, so it is capped at
// 0x7fff and any cells above that stay 0.
void CProjectManage::GetColorChangeHistogramC(std::vector<unsigned long>& hist, unsigned char lMin,
                                              unsigned char lMax, unsigned char hMin,
                                              unsigned char hMax) {
    std::fill(hist.begin(), hist.end(), 0);
    if (m_ByteLChImage.GetSize() == 0 || hist.empty()) {
        return;
    }
    const short cells = static_cast<short>(std::min<size_t>(hist.size(), 0x7fff));
    CAccessByteLChImage cursor(&m_ByteLChImage);
    cursor.GetHistgramC(hist.data(), cells, lMin, lMax, hMin, hMax);
}

// Leaves temperature and tint untouched when it returns false.
bool CProjectManage::GetDNGAsShotInfo(long& temperature, long& tint) {
    const CDNGTranspose* transform = CurrentTransform();
    if (!IsImageReady() || !transform) {
        return false;
    }
    transform->GetAsShotInfo(temperature, tint);
    return true;
}

// Develops the rectangle with a fresh CDNGParamDoc built from the current transform, averages it
// in XYZ, and scales each component by the as-shot white over D65. Y is then normalised to 100. It
// works only while GetRealStage gives 0, and fails when the rectangle misses the image, a
// component is not above kMinDNGComponent, or Y is not positive.
bool CProjectManage::GetDNGDefaltXYZAverage(const CRect* rect, CCIEXYZ& out) {
    const CDNGTranspose* transform = CurrentTransform();
    if (!IsImageReady() || !transform || GetRealStage(m_nStage) != 0 || m_WorkImage.IsLocking() ||
        !rect) {
        return false;
    }
    CRect clipped;
    // Unlike AverageScratch, a rectangle outside the image is a failure here, not an empty
    // success.
    if (!clipped.IntersectRect(*rect, wholeOf(m_WorkImage))) {
        return false;
    }
    CRGBImage scratch;
    if (!scratch.Init(static_cast<uint32_t>(clipped.right - clipped.left),
                      static_cast<uint32_t>(clipped.bottom - clipped.top))) {
        return false;
    }
    const CRect scratchRect = wholeOf(scratch);
    {
        CDNGParamDoc doc;
        CAccessRGBImageByLab source(&m_WorkImage, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix,
                                    nullptr);
        CAccessRGBImageByLab destination(&scratch, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix,
                                         nullptr);
        doc.BuildParam(transform, &source, nullptr, 1.0);
        doc.DoTranspose(&source, &clipped, &destination, &scratchRect, nullptr, nullptr,
                        CBaseDoc::kModeImage);
    }
    CCIEXYZ average;
    {
        CAccessRGBImageByXYZ cursor(&scratch, m_WcsMatrix);
        cursor.GetAverageXYZ(&scratchRect, average);
    }
    if (!(average[0] > kMinDNGComponent && average[1] > kMinDNGComponent &&
          average[2] > kMinDNGComponent)) {
        return false;
    }
    CCIEXYZ asShot;
    transform->CalcAsShotWhiteXYZ(asShot);
    const CCIEXYZ d65(ILLUMINANT_D65);
    CCIEXYZ result;
    for (unsigned long c = 0; c < 3; ++c) {
        // A zero D65 component gives 0 instead of a division by zero. Where asShot[c] equals
        // d65[c], the average passes through unchanged.
        result[c] = d65[c] != 0.0 ? asShot[c] / d65[c] * average[c] : 0.0;
    }
    if (!(result[1] > 0.0)) {
        return false;
    }
    // Example: a result Y of 40 scales every component by 2.5, so Y becomes 100.
    out = result * (100.0 / result[1]);
    return true;
}

// Builds the edit document's parameters once from the DNG thumbnail, then develops the thumbnail
// one row at a time. For each row it counts L* into l, scaled to l's size, and the top byte of
// each working-space encoded channel into r, g and b. Empty vectors are skipped, and values beyond
// a vector's size are not counted.
void CProjectManage::GetDNGHistogram(std::vector<unsigned long>& r, std::vector<unsigned long>& g,
                                     std::vector<unsigned long>& b,
                                     std::vector<unsigned long>& l) {
    for (auto* h : {&r, &g, &b, &l}) {
        std::fill(h->begin(), h->end(), 0);
    }
    const CDNGTranspose* transform = CurrentTransform();
    // Counts only when the edit document is a CDNGParamDoc.
    auto* doc = dynamic_cast<CDNGParamDoc*>(m_pEditDoc.get());
    if (!IsImageReady() || m_DNGThumbImage.GetSize() == 0 || !doc || !transform) {
        return;
    }
    {
        CAccessRGBImageByLab cursor(&m_DNGThumbImage, CPow1by3Table::GetPow1by3Table(),
                                    m_WcsMatrix, nullptr);
        doc->BuildParam(transform, &cursor, nullptr, 1.0);
    }
    const uint32_t width = m_DNGThumbImage.GetWidth();
    CRGBImage row;
    if (!row.Init(width, 1)) {
        return;
    }
    const CRect rowRect{0, 0, static_cast<int32_t>(width), 1};
    std::vector<RGBColor> bytes(width);
    for (uint32_t y = 0; y < m_DNGThumbImage.GetHeight(); ++y) {
        // Copying one row at a time keeps the scratch image at width × 1.
        row.RecvFromRGBImage(&m_DNGThumbImage, CRect{0, static_cast<int32_t>(y),
                                                     static_cast<int32_t>(width),
                                                     static_cast<int32_t>(y) + 1},
                             rowRect);
        CAccessRGBImageByLab cursor(&row, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix, nullptr);
        doc->DoTranspose(&cursor, nullptr, nullptr, nullptr, nullptr, nullptr,
                         CBaseDoc::kModeImage);
        if (!l.empty()) {
            for (uint32_t x = 0; x < width; ++x) {
                const double lightness = cursor.GetPixelL(static_cast<int>(x), 0);
                // Example: with l of size 101, L* 50 gives bucket 50 and L* 100 gives bucket 100.
                ++l[boundedIndex(lightness / 100.0 * static_cast<double>(l.size() - 1), l.size() - 1)];
            }
        }
        CReadRGBImage encode(&row, nullptr, &m_WcsLtoNL, nullptr, nullptr);
        encode.SetCurrentPos(0, 0);
        encode.ReadPixel(bytes.data(), static_cast<int>(width));
        for (const RGBColor& p : bytes) {
            // The shift keeps the upper byte of a 16-bit channel (65535 becomes 255), so a
            // 256-entry vector receives every value.
            const size_t red = p.red >> 8;
            const size_t green = p.green >> 8;
            const size_t blue = p.blue >> 8;
            if (red < r.size()) {
                ++r[red];
            }
            if (green < g.size()) {
                ++g[green];
            }
            if (blue < b.size()) {
                ++b[blue];
            }
        }
    }
}
