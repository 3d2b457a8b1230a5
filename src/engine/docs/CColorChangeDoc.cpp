/*
 * Holds ten spot-colour slots and recolours Lab pixels with them. BuildParam sorts the slots in
 * use into two prepared lists, plain shifts and variations, widening each variation's ranges to
 * its centre and working out its Lab shift and reach. TransposeCore then walks the image row by
 * row. Each pixel gets the shift of the last plain slot whose ranges hold it, then every
 * variation's shift weighted by distance; in preview, with a slot chosen by EffectRangeCheck, it
 * paints that slot's range instead. Copying a document drops the prepared lists, so BuildParam has
 * to run again before TransposeCore applies any shift, and Load and Save keep every slot under one
 * ini section with the slot index in each key.
 */
#include "engine/docs/CColorChangeDoc.h"

#include "engine/docs/HueSegment.h"
#include "engine/docs/StageProgress.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CIniFile.h"
#include "foundation/NumberConv.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// Keys are formats that SlotKey fills with the slot index, so slot 3's minimum is stored as
// LChBeforMin003.
const char kSection[] = "hbColorChangeDoc";
const char kKeyBeforeMin[] = "LChBeforMin%03d";
const char kKeyBeforeCenter[] = "LChBeforCenter%03d";
const char kKeyBeforeMax[] = "LChBeforMax%03d";
const char kKeyAfter[] = "LChAfter%03d";
const char kKeyHendou[] = "Hendou%03d";
const char kKeyDataLeft[] = "RectData%03dLeft";
const char kKeyDataTop[] = "RectData%03dTop";
const char kKeyDataRight[] = "RectData%03dRight";
const char kKeyDataBottom[] = "RectData%03dBottom";
const char kKeyImageLeft[] = "RectImage%03dLeft";
const char kKeyImageTop[] = "RectImage%03dTop";
const char kKeyImageRight[] = "RectImage%03dRight";
const char kKeyImageBottom[] = "RectImage%03dBottom";
const char kKeySetting[] = "LChSetting%03d";
const char kKeyEffectK[] = "HendouEffectK%03d";
const char kKeyRangeDeltaE[] = "HendouRangeDeltaE%03d";

constexpr double kDefaultRangeDeltaE = 20.0;
// The editor's "no limit" setting of the variation's batch range.
constexpr double kNoLimit = DBL_MAX;
// Any index outside 0 to kSlots - 1 turns the preview painting off; Init sets this one.
constexpr short kNoEffectRange = -1;
// Preview tiles: the base's 256 x 256 divided by 2 and by 4.
constexpr long kBlockWidth = 128;
constexpr long kBlockHeight = 64;

// The effect-range marks: range pixels in a strong yellow, the rest darkened and nearly grey.
constexpr double kMarkL = 100.0;
constexpr double kMarkB = 100.0;
constexpr double kDimL = 0.5;
constexpr double kDimAB = 0.1;

constexpr int kSlots = tagColorChangeDocData::kSlotCount;

struct LabShift {
    double v[3];
};

// Lab of the target minus Lab of the centre, with the conversions of the colour values.
LabShift slotShift(const tagLChParam& slot) {
    const CCIELab after = slot.lchAfter.GetCIELab();
    const CCIELab centre = slot.lchBeforeCenter.GetCIELab();
    // Example: a centre at Lab (50, 10, 0) and a target at (55, 10, -20) give a shift of (5, 0,
    // -20).
    return {{after[0] - centre[0], after[1] - centre[1], after[2] - centre[2]}};
}

// The distance from the centre at which a variation's weight reaches 0: its weight is 1 at the
// centre and k at the shift's length. With k 1 the whole image moves by the full shift.
double effectRadius(double k, double shiftLength) {
    // With k 1 the weight is 1 at every distance, so the reach has no bound.
    if (k == 1.0) {
        return DBL_MAX;
    }
    // For 0 <= k < 1 the weight falls to 0 at shiftLength / (1 - k): k 0.5 with a shift length of
    // 10 reaches 20, and a pixel 10 away gets weight 0.5. A k above 1 makes this negative, so no
    // distance lies inside it.
    if (k >= 0.0) {
        return shiftLength / (1.0 - k);
    }
    // Negative k ends the reach at shiftLength * (k + 1): k -0.5 with length 10 gives 5, where the
    // weight is still 0.25.
    return shiftLength * (k + 1.0);
}

// 1 at the centre, falling linearly with the distance; never negative, and 0 where the
// quotient has no value (a shift of length 0 with k 1).
double variationWeight(double distance, double k, double shiftLength) {
    // Example: distance 4, k 0.5 and length 10 give 1 - 4 * 0.5 / 10 = 0.8.
    const double w = 1.0 - distance * (1.0 - k) / shiftLength;
    return w > 0.0 ? w : 0.0;
}

// Lengthens a variation's ranges so that they hold its centre; a hue outside its range moves
// the nearer end along the circle onto it.
void widenToCentre(tagLChParam& slot) {
    // Lightness (index 0) and chroma (index 1) are plain intervals, so only the end the centre has
    // passed needs to stretch.
    for (int k = 0; k < 2; ++k) {
        if (slot.lchBeforeMin[k] > slot.lchBeforeCenter[k]) {
            slot.lchBeforeMin[k] = slot.lchBeforeCenter[k];
        }
        if (slot.lchBeforeCenter[k] > slot.lchBeforeMax[k]) {
            slot.lchBeforeMax[k] = slot.lchBeforeCenter[k];
        }
    }
    double& mn = slot.lchBeforeMin[2];
    double& mx = slot.lchBeforeMax[2];
    const double ct = slot.lchBeforeCenter[2];
    // A minimum above the maximum means the hue range wraps through 0; the centre then lies
    // outside only when it falls strictly between the two ends.
    if (mn > mx) {
        if (mx < ct && ct < mn) {
            // Ties move the minimum. Example: min 300, max 20, centre 100 compares 300 - 100 = 200
            // with 100 - 20 = 80, so the maximum becomes 100.
            if (mn - ct <= ct - mx) {
                mn = ct;
            } else {
                mx = ct;
            }
        }
    } else if (ct < mn) {
        // Reaching the centre from the maximum goes up past 360. Example: min 100, max 350, centre
        // 5 compares 360 - 350 + 5 = 15 with 95, so the maximum becomes 5 and the range now wraps.
        if (360.0 - mx + ct <= mn - ct) {
            mx = ct;
        } else {
            mn = ct;
        }
    } else if (ct > mx) {
        // The mirror case: min 10, max 200, centre 355 compares 360 - 355 + 10 = 15 with 155, so
        // the minimum becomes 355.
        if (360.0 - ct + mn <= ct - mx) {
            mn = ct;
        } else {
            mx = ct;
        }
    }
}

// The bounds of one slot as plain numbers for the per-pixel test.
struct Range {
    double minL, maxL, minC, maxC, minH, maxH;
};

Range rangeOf(const tagLChParam& slot) {
    return {slot.lchBeforeMin[0], slot.lchBeforeMax[0], slot.lchBeforeMin[1],
            slot.lchBeforeMax[1], slot.lchBeforeMin[2], slot.lchBeforeMax[2]};
}

bool inLightnessAndChroma(const Range& r, double l, double c) {
    // All bounds are inclusive; a slot whose minimum exceeds its maximum in L or C holds no
    // colour.
    return r.minL <= l && l <= r.maxL && r.minC <= c && c <= r.maxC;
}

bool inHue(const Range& r, double h) {
    // Hue lies on a circle: a minimum above the maximum means the range wraps, so 330 to 30 holds
    // 350 and 10 but not 180.
    if (r.minH <= r.maxH) {
        return r.minH <= h && h <= r.maxH;
    }
    return h >= r.minH || h <= r.maxH;
}

bool inRange(const Range& r, double l, double c, double h) {
    return inLightnessAndChroma(r, l, c) && inHue(r, h);
}

// The class's own LCh conversions, used on pixels.
double chromaOf(double a, double b) {
    return std::sqrt(a * a + b * b);
}

double hueOf(double a, double b) {
    // atan2 gives -180 to 180 degrees; the negative half is moved up to give 0 to 360.
    double h = std::atan2(b, a) * 180.0 / qv::kColourPi;
    if (h < 0.0) {
        h += 360.0;
    }
    return h;
}

void labToLCh(double a, double b, double& c, double& h) {
    c = chromaOf(a, b);
    h = hueOf(a, b);
}

void lchToLab(double c, double h, double& a, double& b) {
    // The inverse of labToLCh: the hue goes from degrees to radians, and the chroma is the length
    // of (a, b).
    a = c * std::cos(h * qv::kColourPi / 180.0);
    b = c * std::sin(h * qv::kColourPi / 180.0);
}

// Plain Euclidean distance in Lab between two three-element arrays.
double labDistance(const double* p, const double* q) {
    const double dl = p[0] - q[0];
    const double da = p[1] - q[1];
    const double db = p[2] - q[2];
    return std::sqrt(dl * dl + da * da + db * db);
}

// A plain slot flattened for the pixel loop: its bounds and its full Lab shift.
struct SingleChange {
    Range range;
    double shift[3];
};

// A variation flattened for the pixel loop: its centre and shift in Lab, with the reach and k from
// BuildParam.
struct Variation {
    double centre[3];
    double shift[3];
    double shiftLength;
    double radius;
    double k;
};

struct SlotKey {
    char text[40];
    // %03d pads the index to three digits. The longest format here fits in 40 bytes, and snprintf
    // truncates rather than writing past the buffer.
    SlotKey(const char* format, int slot) { std::snprintf(text, sizeof text, format, slot); }
};

// A missing key, a value of another length or one that is not a number gives (0, 0, 0).
CCIELCh readLCh(CIniFile& file, const char* format, int slot) {
    // This is only the default passed to ReadDoubleVector; the checks below still turn a stored
    // vector of the wrong size, or one holding NaN or infinity, into zeros.
    const std::vector<double> zero(3, 0.0);
    std::vector<double> v;
    if (!file.ReadDoubleVector(kSection, SlotKey(format, slot).text, zero, v) || v.size() != 3 ||
        !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
        return CCIELCh(0.0, 0.0, 0.0);
    }
    return CCIELCh(v[0], v[1], v[2]);
}

void writeLCh(CIniFile& file, const char* format, int slot, const CCIELCh& lch) {
    // Written as a three-element list so that readLCh can take it back with ReadDoubleVector.
    file.WriteDoubleVector(kSection, SlotKey(format, slot).text, {lch[0], lch[1], lch[2]});
}

int readInt(CIniFile& file, const char* format, int slot, int def) {
    return file.ReadInt(kSection, SlotKey(format, slot).text, def);
}

double readDouble(CIniFile& file, const char* format, int slot, double def) {
    return file.ReadDouble(kSection, SlotKey(format, slot).text, def);
}

} // namespace

CColorChangeDoc::CColorChangeDoc() {
    Init();
}

// The base is built by default and Init runs first, so every member holds its default before the
// assignment copies other's settings over it.
CColorChangeDoc::CColorChangeDoc(const CColorChangeDoc& other) : CBaseDoc() {
    Init();
    *this = other;
}

CColorChangeDoc& CColorChangeDoc::operator=(const CColorChangeDoc& other) {
    if (this == &other) {
        return *this;
    }
    CBaseDoc::operator=(other);
    m_ColorChangeDocData = other.m_ColorChangeDocData;
    m_EffectRangeCheckIndex = other.m_EffectRangeCheckIndex;
    // The prepared lists are not copied, so a copy must go through BuildParam again before
    // TransposeCore applies any shift.
    m_vcctpColorChange.clear();
    m_vcctpHendou.clear();
    return *this;
}

CColorChangeDoc::~CColorChangeDoc() = default;

// Every slot is reset to its default, which leaves all of them unused because the default image
// rectangle is empty.
void CColorChangeDoc::Init() {
    CBaseDoc::Init();
    GetDeaultDocData(m_ColorChangeDocData);
    m_EffectRangeCheckIndex = kNoEffectRange;
    m_vcctpColorChange.clear();
    m_vcctpHendou.clear();
}

// The clone comes through the copy constructor, so it carries no prepared lists.
CBaseDoc* CColorChangeDoc::NewClone() const {
    return new CColorChangeDoc(*this);
}

void CColorChangeDoc::Copy(const CBaseDoc* source) {
    // A source of another document type is ignored, and this document stays as it was.
    if (const auto* doc = dynamic_cast<const CColorChangeDoc*>(source)) {
        *this = *doc;
    }
}

bool CColorChangeDoc::IsEqual(const CCIELCh& a, const CCIELCh& b) {
    for (int k = 0; k < 3; ++k) {
        // Each component is scaled by 10 and converted with qv::clampToInt before the comparison,
        // so values that differ only below that step count as equal.
        if (qv::clampToInt<int>(a[k] * 10.0) != qv::clampToInt<int>(b[k] * 10.0)) {
            return false;
        }
    }
    return true;
}

bool CColorChangeDoc::IsEqual(const CBaseDoc* other) const {
    if (!CBaseDoc::IsEqual(other)) {
        return false;
    }
    const auto* doc = dynamic_cast<const CColorChangeDoc*>(other);
    if (doc == nullptr) {
        return false;
    }
    const auto sameRect = [](const CRect& a, const CRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    // Every slot is compared field by field, unused ones included; bValid takes no part.
    for (int i = 0; i < kSlots; ++i) {
        const tagLChParam& a = m_ColorChangeDocData.LChParamTable[i];
        const tagLChParam& b = doc->m_ColorChangeDocData.LChParamTable[i];
        if (!IsEqual(a.lchBeforeMin, b.lchBeforeMin) ||
            !IsEqual(a.lchBeforeCenter, b.lchBeforeCenter) ||
            !IsEqual(a.lchBeforeMax, b.lchBeforeMax) || !IsEqual(a.lchAfter, b.lchAfter) ||
            !IsEqual(a.lchSetting, b.lchSetting) || a.fHendou != b.fHendou ||
            !sameRect(a.rctData, b.rctData) || !sameRect(a.rctImage, b.rctImage) ||
            a.hendouK != b.hendouK || a.hendouRangeDeltaE != b.hendouRangeDeltaE) {
            return false;
        }
    }
    return true;
}

bool CColorChangeDoc::IsModifyed() const {
    // Always reports no change.
    return false;
}

const char* CColorChangeDoc::GetSection() const {
    return kSection;
}

void CColorChangeDoc::GetUpdateBlockSize(long& width, long& height) const {
    width = kBlockWidth;
    height = kBlockHeight;
}

void CColorChangeDoc::GetDeaultLChParam(tagLChParam& slot) {
    // Empty ranges, zero colours and an empty image rectangle, so IsDefaultLChParam counts the
    // slot as unused.
    slot.lchBeforeMin = CCIELCh(0.0, 0.0, 0.0);
    slot.lchBeforeCenter = CCIELCh(0.0, 0.0, 0.0);
    slot.lchBeforeMax = CCIELCh(0.0, 0.0, 0.0);
    slot.lchAfter = CCIELCh(0.0, 0.0, 0.0);
    slot.fHendou = 0;
    slot.rctData = CRect{0, 0, 0, 0};
    slot.rctImage = CRect{0, 0, 0, 0};
    slot.lchSetting = CCIELCh(0.0, 0.0, 0.0);
    slot.hendouK = 0.0;
    slot.hendouRangeDeltaE = kDefaultRangeDeltaE;
    slot.bValid = 1;
}

void CColorChangeDoc::GetDeaultDocData(tagColorChangeDocData& data) {
    for (tagLChParam& slot : data.LChParamTable) {
        GetDeaultLChParam(slot);
    }
}

bool CColorChangeDoc::IsDefaultLChParam(const tagLChParam& slot) {
    // An empty extent in either direction is enough; the data rectangle is not looked at here.
    return slot.rctImage.right == slot.rctImage.left || slot.rctImage.bottom == slot.rctImage.top;
}

bool CColorChangeDoc::IsValidHendouData(const tagLChParam& slot) {
    // The opposite test, on the data rectangle: both sides must have a nonzero extent.
    return slot.rctData.right != slot.rctData.left && slot.rctData.bottom != slot.rctData.top;
}

bool CColorChangeDoc::InEffectRange(const CCIELCh& lch, const tagLChParam& slot) const {
    // Bounds are inclusive, and the hue range may wrap through 0 as in inHue.
    return inRange(rangeOf(slot), lch[0], lch[1], lch[2]);
}

CCIELCh CColorChangeDoc::ConvertLabToLCh(const CCIELab& lab) const {
    double c = 0.0;
    double h = 0.0;
    // Lightness passes through unchanged; a and b become a chroma and a hue in degrees from 0 to
    // 360.
    labToLCh(lab[1], lab[2], c, h);
    return CCIELCh(lab[0], c, h);
}

CCIELab CColorChangeDoc::ConvertLChToLab(const CCIELCh& lch) const {
    double a = 0.0;
    double b = 0.0;
    lchToLab(lch[1], lch[2], a, b);
    return CCIELab(lch[0], a, b);
}

double CColorChangeDoc::Normalize3DimVector(const CStdVector& v) const {
    // A shorter vector counts its missing components as 0 rather than reading past its end.
    double sum = 0.0;
    for (unsigned long k = 0; k < 3 && k < v.GetDim(); ++k) {
        sum += v[k] * v[k];
    }
    return std::sqrt(sum);
}

bool CColorChangeDoc::BuildParam(const CDNGTranspose*, CAccessRGBImageByLab*,
                                 std::vector<std::string>*, double) {
    // Both lists start empty on each call, so slots that have fallen out of use since the last
    // call drop out.
    m_vcctpColorChange.clear();
    m_vcctpHendou.clear();
    for (tagLChParam& slot : m_ColorChangeDocData.LChParamTable) {
        // Slots with an empty image rectangle are skipped and land in neither list.
        if (IsDefaultLChParam(slot)) {
            continue;
        }
        // The slot itself is widened and marked valid, not only its prepared copy: the editor
        // takes the prepared document back and so shows the ranges the preview really uses.
        slot.bValid = 1;
        // Only variations are widened; a plain slot keeps its ranges as they were set.
        if (slot.fHendou != 0) {
            widenToCentre(slot);
        }
        tagColorChangeTransposeParam entry;
        // The copy is taken after widening, so the prepared entry carries the widened ranges.
        entry.lchParam = slot;
        const LabShift shift = slotShift(slot);
        entry.vecShift = CStdVector(3, shift.v);
        // Example: a shift of (3, 0, -4) has length 5.
        entry.shiftLength = Normalize3DimVector(entry.vecShift);
        if (slot.fHendou != 0) {
            entry.effectRadius = effectRadius(slot.hendouK, entry.shiftLength);
            m_vcctpHendou.push_back(entry);
        } else {
            // Plain slots act by their ranges and not by distance, so their reach stays 0.
            entry.effectRadius = 0.0;
            m_vcctpColorChange.push_back(entry);
        }
    }
    // Transform, cursor, log and scale are not used, and this preparation always reports success.
    return true;
}

bool CColorChangeDoc::TransposeCore(CAccessRGBImageByLab* cursor, const CRect* rect, void* context,
                                    PercentProgressProc progress, short mode) {
    if (cursor == nullptr) {
        return false;
    }
    // RegionOf gives the area to work on, for rect within the cursor's image. An empty area is
    // finished at once, and an area reaching outside the image fails.
    const Region region = RegionOf(cursor, rect);
    const long left = region.left;
    const long top = region.top;
    const long width = region.width;
    const long height = region.height;
    if (width <= 0 || height <= 0) {
        return true;
    }
    if (!qv::regionInside(cursor, left, top, width, height)) {
        return false;
    }
    // Only a slot index names a slot; any other value paints nothing.
    const bool showRange =
        mode == kModePreview && m_EffectRangeCheckIndex >= 0 && m_EffectRangeCheckIndex < kSlots;

    // Flattened copies of the prepared lists, so the per-pixel loop reads plain arrays.
    std::vector<SingleChange> singles;
    for (const tagColorChangeTransposeParam& e : m_vcctpColorChange) {
        singles.push_back({rangeOf(e.lchParam), {e.vecShift[0], e.vecShift[1], e.vecShift[2]}});
    }
    std::vector<Variation> variations;
    for (const tagColorChangeTransposeParam& e : m_vcctpHendou) {
        if (!e.lchParam.bValid) {
            continue;
        }
        // The centre goes to Lab through ConvertLChToLab, so distances are measured in the pixels'
        // own Lab.
        const CCIELab centre = ConvertLChToLab(e.lchParam.lchBeforeCenter);
        variations.push_back({{centre[0], centre[1], centre[2]},
                              {e.vecShift[0], e.vecShift[1], e.vecShift[2]},
                              e.shiftLength,
                              e.effectRadius,
                              e.lchParam.hendouK});
    }

    // The slot whose range the preview paints, taken from the settings themselves.
    const tagLChParam& marked =
        m_ColorChangeDocData.LChParamTable[showRange ? m_EffectRangeCheckIndex : 0];
    const Range markedRange = rangeOf(marked);
    const LabShift markedShift = slotShift(marked);
    // The painted reach is worked out again from the settings rather than taken from the prepared
    // lists, so painting still works after a copy has cleared them.
    const double markedLength =
        std::sqrt(markedShift.v[0] * markedShift.v[0] + markedShift.v[1] * markedShift.v[1] +
                  markedShift.v[2] * markedShift.v[2]);
    const double markedRadius =
        marked.fHendou != 0 ? effectRadius(marked.hendouK, markedLength) : 0.0;
    const CCIELab markedCentreLab = ConvertLChToLab(marked.lchBeforeCenter);
    const double markedCentre[3] = {markedCentreLab[0], markedCentreLab[1], markedCentreLab[2]};

    // One row buffer is reused: each row is read whole, changed in place and written back.
    std::vector<CCIELab> row(width);
    for (long y = 0; y < height; ++y) {
        cursor->SetCurrentPos(static_cast<int>(left), static_cast<int>(top + y));
        cursor->ReadPixelLab(row.data(), static_cast<int>(width));
        for (CCIELab& pixel : row) {
            double v[3] = {pixel[0], pixel[1], pixel[2]};
            if (showRange) {
                if (marked.fHendou != 0) {
                    // Inside the variation's reach the yellow's lightness follows the weight, so a
                    // pixel at weight 0.8 becomes (80, 0, 100).
                    const double d = labDistance(v, markedCentre);
                    if (d < markedRadius && marked.bValid) {
                        const double w = variationWeight(d, marked.hendouK, markedLength);
                        v[0] = kMarkL * w;
                        v[1] = 0.0;
                        v[2] = kMarkB;
                    } else {
                        // Outside the range the lightness halves and a and b drop to a tenth: (60,
                        // 20, -10) becomes (30, 2, -1).
                        v[0] *= kDimL;
                        v[1] *= kDimAB;
                        v[2] *= kDimAB;
                    }
                } else {
                    double c = 0.0;
                    double h = 0.0;
                    // A plain slot is painted by the same LCh range test that decides its shift.
                    labToLCh(v[1], v[2], c, h);
                    if (inRange(markedRange, v[0], c, h)) {
                        // Inside the range every pixel becomes the same yellow, (100, 0, 100),
                        // whatever its own colour.
                        v[0] = kMarkL;
                        v[1] = 0.0;
                        v[2] = kMarkB;
                    } else {
                        v[0] *= kDimL;
                        v[1] *= kDimAB;
                        v[2] *= kDimAB;
                    }
                }
            } else {
                if (!singles.empty()) {
                    const double c = chromaOf(v[1], v[2]);
                    // The hue costs most: it is only worked out once a slot's lightness and
                    // chroma ranges hold the colour.
                    double h = 0.0;
                    bool haveHue = false;
                    // The last slot whose ranges hold the colour decides the shift.
                    const SingleChange* hit = nullptr;
                    // Every slot is checked, so a later matching slot overrides an earlier one;
                    // plain shifts never add up.
                    for (const SingleChange& s : singles) {
                        if (!inLightnessAndChroma(s.range, v[0], c)) {
                            continue;
                        }
                        if (!haveHue) {
                            h = hueOf(v[1], v[2]);
                            haveHue = true;
                        }
                        if (inHue(s.range, h)) {
                            hit = &s;
                        }
                    }
                    if (hit != nullptr) {
                        // The full shift, with no falloff: every colour inside the ranges moves
                        // alike.
                        v[0] += hit->shift[0];
                        v[1] += hit->shift[1];
                        v[2] += hit->shift[2];
                    }
                }
                // Variations come after the plain shift, and each measures its distance from the
                // value left by those before it, so their order and the plain shift change which
                // pixels they reach.
                for (const Variation& var : variations) {
                    const double d = labDistance(v, var.centre);
                    // Strictly inside the reach; with k 1 the reach is DBL_MAX, so every finite
                    // distance passes.
                    if (d < var.radius) {
                        const double w = variationWeight(d, var.k, var.shiftLength);
                        v[0] += var.shift[0] * w;
                        v[1] += var.shift[1] * w;
                        v[2] += var.shift[2] * w;
                    }
                }
            }
            pixel[0] = v[0];
            pixel[1] = v[1];
            pixel[2] = v[2];
        }
        // The row is written back before the progress call, so a cancel leaves the rows done so
        // far already changed.
        cursor->WritePixelLab(row.data(), static_cast<int>(width));
        // A cancel through progress stops the work with false.
        if (!qv::reportRowProgress(progress, context, y, height)) {
            return false;
        }
    }
    return true;
}

bool CColorChangeDoc::Load(const char* path) {
    // The base settings are read first; if they fail, nothing here is touched.
    if (path == nullptr || !CBaseDoc::Load(path)) {
        return false;
    }
    // Defaults for any key that is missing; LCh keys fall back to zeros in readLCh instead.
    tagLChParam def;
    GetDeaultLChParam(def);
    CIniFile file(path);
    // Every key from one reading of the file.
    file.BeginBatch();
    for (int i = 0; i < kSlots; ++i) {
        // bValid is neither read nor written, so it keeps its value in the document.
        tagLChParam& slot = m_ColorChangeDocData.LChParamTable[i];
        slot.lchBeforeMin = readLCh(file, kKeyBeforeMin, i);
        slot.lchBeforeCenter = readLCh(file, kKeyBeforeCenter, i);
        slot.lchBeforeMax = readLCh(file, kKeyBeforeMax, i);
        slot.lchAfter = readLCh(file, kKeyAfter, i);
        // The stored int is narrowed to signed char; any nonzero value marks a variation.
        slot.fHendou = static_cast<signed char>(readInt(file, kKeyHendou, i, def.fHendou));
        slot.rctData.left = readInt(file, kKeyDataLeft, i, def.rctData.left);
        slot.rctData.top = readInt(file, kKeyDataTop, i, def.rctData.top);
        slot.rctData.right = readInt(file, kKeyDataRight, i, def.rctData.right);
        slot.rctData.bottom = readInt(file, kKeyDataBottom, i, def.rctData.bottom);
        slot.rctImage.left = readInt(file, kKeyImageLeft, i, def.rctImage.left);
        slot.rctImage.top = readInt(file, kKeyImageTop, i, def.rctImage.top);
        slot.rctImage.right = readInt(file, kKeyImageRight, i, def.rctImage.right);
        slot.rctImage.bottom = readInt(file, kKeyImageBottom, i, def.rctImage.bottom);
        slot.lchSetting = readLCh(file, kKeySetting, i);
        slot.hendouK = readDouble(file, kKeyEffectK, i, def.hendouK);
        // A non-finite k falls back to 0 before it can reach effectRadius.
        if (!std::isfinite(slot.hendouK)) {
            slot.hendouK = def.hendouK;
        }
        slot.hendouRangeDeltaE = readDouble(file, kKeyRangeDeltaE, i, def.hendouRangeDeltaE);
        // NaN and negative infinity fall back to 20; positive infinity becomes DBL_MAX.
        if (std::isnan(slot.hendouRangeDeltaE) || slot.hendouRangeDeltaE < -kNoLimit) {
            slot.hendouRangeDeltaE = def.hendouRangeDeltaE;
        } else if (slot.hendouRangeDeltaE > kNoLimit) {
            // "No limit" written with fewer digits than it needs reads back past the largest
            // double; it still means no limit.
            slot.hendouRangeDeltaE = kNoLimit;
        }
    }
    // Nothing was written, so the batch is closed with CancelBatch rather than committed.
    file.CancelBatch();
    return true;
}

bool CColorChangeDoc::Save(const char* path) {
    // The base section is saved first, and its failure stops the save here.
    if (path == nullptr || !CBaseDoc::Save(path)) {
        return false;
    }
    CIniFile file(path);
    // The whole section in one safe save.
    file.BeginBatch();
    for (int i = 0; i < kSlots; ++i) {
        const tagLChParam& slot = m_ColorChangeDocData.LChParamTable[i];
        // Every slot is written, unused ones included, so Load finds every key.
        writeLCh(file, kKeyBeforeMin, i, slot.lchBeforeMin);
        writeLCh(file, kKeyBeforeCenter, i, slot.lchBeforeCenter);
        writeLCh(file, kKeyBeforeMax, i, slot.lchBeforeMax);
        writeLCh(file, kKeyAfter, i, slot.lchAfter);
        file.WriteInt(kSection, SlotKey(kKeyHendou, i).text, slot.fHendou);
        file.WriteInt(kSection, SlotKey(kKeyDataLeft, i).text, slot.rctData.left);
        file.WriteInt(kSection, SlotKey(kKeyDataTop, i).text, slot.rctData.top);
        file.WriteInt(kSection, SlotKey(kKeyDataRight, i).text, slot.rctData.right);
        file.WriteInt(kSection, SlotKey(kKeyDataBottom, i).text, slot.rctData.bottom);
        file.WriteInt(kSection, SlotKey(kKeyImageLeft, i).text, slot.rctImage.left);
        file.WriteInt(kSection, SlotKey(kKeyImageTop, i).text, slot.rctImage.top);
        file.WriteInt(kSection, SlotKey(kKeyImageRight, i).text, slot.rctImage.right);
        file.WriteInt(kSection, SlotKey(kKeyImageBottom, i).text, slot.rctImage.bottom);
        writeLCh(file, kKeySetting, i, slot.lchSetting);
        file.WriteDouble(kSection, SlotKey(kKeyEffectK, i).text, slot.hendouK);
        file.WriteDouble(kSection, SlotKey(kKeyRangeDeltaE, i).text, slot.hendouRangeDeltaE);
    }
    // Only a commit result of 1 counts as success.
    return file.CommitBatch() == 1;
}
