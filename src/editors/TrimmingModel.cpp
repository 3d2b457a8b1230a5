/*
 * Applies the trimming pane's rules between its fields and a CTrimmingDoc: each field rule bounds
 * one edited TrimmingFields value and what follows from it, readView writes the fields into the
 * document and showView reads them back. Ratios come from the image size for type 11 and from the
 * three TrimCustomRatios for types 12 ... 14, which readDefaults and writeDefaults keep in the
 * user defaults; other types use the document's table. Rules that need the crop fetch the
 * document's record afresh, so they measure against the crop as last stored by readView or
 * applyRatioType, not the one being typed.
 */
#include "editors/TrimmingModel.h"

#include "editors/FieldNumber.h"

#include "foundation/NumberConv.h"
#include "platform/NumberText.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

constexpr const char* kCustomWidthKeys[3] = {"TRIM-CUST-W1", "TRIM-CUST-W2", "TRIM-CUST-W3"};
constexpr const char* kCustomHeightKeys[3] = {"TRIM-CUST-H1", "TRIM-CUST-H2", "TRIM-CUST-H3"};
// The custom-ratio dialog refuses ratios longer than this.
constexpr double kMaxCustomAspect = 10.0;

long toLong(double v) { return clampToInt<long>(v); }

// Limits that a strange image size could cross: the lower one wins, no precondition to break.
template <class T>
T bound(T v, T lo, T hi) {
    return std::max(lo, std::min(v, hi));
}
int toInt(long v) { return clampToInt<int>(static_cast<double>(v)); }

int customSlot(long type) {
    // Type 12 maps to slot 0 and type 14 to slot 2; GetRatio checks the range first.
    return static_cast<int>(type - TrimmingModel::kFirstCustomType);
}

} // namespace

std::string twoDecimals(double value) {
    // A NaN or infinite value is written as 0.
    return formatFixed(std::isfinite(value) ? value : 0.0, 2);
}

void TrimCustomRatios::readDefaults() {
    const UserDefaults& defaults = UserDefaults::standard();
    for (int i = 0; i < 3; ++i) {
        // Whatever leadingInt reads from the stored text passes through sane, so anything outside
        // 1 ... 1000 becomes 1.
        width[i] = sane(leadingInt(defaults.getString(kCustomWidthKeys[i], "1")));
        height[i] = sane(leadingInt(defaults.getString(kCustomHeightKeys[i], "1")));
    }
}

void TrimCustomRatios::writeDefaults() const {
    UserDefaults& defaults = UserDefaults::standard();
    for (int i = 0; i < 3; ++i) {
        defaults.setString(kCustomWidthKeys[i], std::to_string(width[i]));
        defaults.setString(kCustomHeightKeys[i], std::to_string(height[i]));
    }
}

bool TrimmingModel::GetRatio(long type, long imageW, long imageH, long& w, long& h) const {
    if (type == kFreeType) {
        return false;
    }
    if (type == kImageType) {
        // An image without a size leaves w and h as the caller set them, yet still answers true.
        if (imageW > 0 && imageH > 0) {
            w = imageW;
            h = imageH;
        }
        return true;
    }
    if (type >= kFirstCustomType && type <= kLastCustomType) {
        // Passed through sane again, since TrimCustomRatios fields can be set directly and a 0
        // would reach a division.
        w = TrimCustomRatios::sane(m_customs.width[customSlot(type)]);
        h = TrimCustomRatios::sane(m_customs.height[customSlot(type)]);
        return true;
    }
    return CTrimmingDoc::GetRatio(type, w, h);
}

void TrimmingModel::CalcMaxLayout(long W, long H, long rw, long rh, long& x, long& y, long& w,
                                  long& h) const {
    // rw and rh must be positive. With small minimum sides, a 400 × 300 image at 16 : 9 fits 400 ×
    // 225 at (0, 37); at 1 : 2 the height limits instead, giving 150 × 300 at (125, 0).
    const long fitted = toLong(static_cast<double>(W) * rh / rw + 0.5);
    if (fitted <= H) {
        w = W;
        h = std::max(fitted, m_doc.GetMinTrmHeight());
    } else {
        w = std::max(toLong(static_cast<double>(rw) * H / rh + 0.5), m_doc.GetMinTrmWidth());
        h = H;
    }
    x = (W - w) / 2;
    y = (H - h) / 2;
}

long TrimmingModel::otherSide(long side, bool widthFromHeight) const {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    if (!CTrimmingDoc::IsLockRatio(d.TrmRatioType)) {
        // An unlocked type leaves the side as it is, so width and height move independently.
        return side;
    }
    // 1 : 1 stands when GetRatio leaves the outputs untouched. Under 4 : 3, a height of 300 gives
    // a width of 400.
    long rw = 1;
    long rh = 1;
    GetRatio(d.TrmRatioType, d.OrgWidth, d.OrgHeight, rw, rh);
    if (widthFromHeight) {
        return std::max(toLong(static_cast<double>(side) * rw / rh + 0.5), m_doc.GetMinTrmWidth());
    }
    return std::max(toLong(static_cast<double>(side) * rh / rw + 0.5), m_doc.GetMinTrmHeight());
}

long TrimmingModel::CalcTrimmingWidth(long height) const { return otherSide(height, true); }
long TrimmingModel::CalcTrimmingHeight(long width) const { return otherSide(width, false); }

long TrimmingModel::boundedDPI(long dpi) const {
    return std::clamp(dpi, CTrimmingDoc::GetMinDPI(), CTrimmingDoc::GetMaxDPI());
}

long TrimmingModel::boundedDPI() const {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    return boundedDPI(d.SizeDPI);
}

double TrimmingModel::pixelToMM(long pixels) const {
    return CTrimmingDoc::StPixelToMM(pixels, boundedDPI());
}

void TrimmingModel::applyRatioType() {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    // An image without a size keeps its stored crop.
    if (d.OrgWidth <= 0 || d.OrgHeight <= 0) {
        return;
    }
    if (d.TrmRatioType == kImageType) {
        // The image type starts at 90% of the image, centred: 1000 × 800 gives 900 × 720 at (50,
        // 40); when that falls under the minimum crop, the whole image is taken.
        long w = toLong(d.OrgWidth * 0.9);
        long h = toLong(d.OrgHeight * 0.9);
        if (w < m_doc.GetMinTrmWidth() || h < m_doc.GetMinTrmHeight()) {
            w = d.OrgWidth;
            h = d.OrgHeight;
        }
        d.TrmWidth = toInt(w);
        d.TrmHeight = toInt(h);
        d.TrmPosX = toInt((d.OrgWidth - w) / 2);
        d.TrmPosY = toInt((d.OrgHeight - h) / 2);
    } else if (d.TrmRatioType != kFreeType) {
        long rw = 1;
        long rh = 1;
        GetRatio(d.TrmRatioType, d.OrgWidth, d.OrgHeight, rw, rh);
        long x = 0, y = 0, w = 0, h = 0;
        CalcMaxLayout(d.OrgWidth, d.OrgHeight, rw, rh, x, y, w, h);
        d.TrmPosX = toInt(x);
        d.TrmPosY = toInt(y);
        d.TrmWidth = toInt(w);
        d.TrmHeight = toInt(h);
    }
    // The free type keeps the stored crop; every type then resets the output size to the crop's
    // pixels, with millimetres at the bounded DPI.
    const long dpi = boundedDPI(d.SizeDPI);
    d.SizePixelWidth = d.TrmWidth;
    d.SizePixelHeight = d.TrmHeight;
    d.SizeMMWidth100 = clampToInt<int>(CTrimmingDoc::StPixelToMM(d.TrmWidth, dpi) * 100.0);
    d.SizeMMHeight100 = clampToInt<int>(CTrimmingDoc::StPixelToMM(d.TrmHeight, dpi) * 100.0);
    m_doc.SetTrimmingDocData(d);
}

void TrimmingModel::cropPosX(TrimmingFields& f) const {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    // Holds the crop's right edge inside the image using the stored crop width, not the typed one:
    // an image 1000 wide with a 300 crop allows at most 700, and a crop wider than the image gives
    // 0.
    f.posX = std::max(std::min(f.posX, static_cast<long>(d.OrgWidth) - d.TrmWidth), 0L);
}

void TrimmingModel::cropPosY(TrimmingFields& f) const {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    f.posY = std::max(std::min(f.posY, static_cast<long>(d.OrgHeight) - d.TrmHeight), 0L);
}

namespace {

// One side of the crop typed: it is held to the room left from the crop's position and to the
// minimum; under a locked ratio the other side follows, and when the other side runs out of
// room the typed side is taken back to match. sideFor(other) and otherFor(side) are the ratio's
// rules in the typed side's terms.
template <class SideFor, class OtherFor>
void fitCropSide(long& side, long& other, long room, long otherRoom, long minSide, long minOther,
                 bool lock, SideFor sideFor, OtherFor otherFor) {
    side = std::max(std::min(side, room), minSide);
    if (!lock) {
        return;
    }
    // The side is raised until its matching other side reaches minOther.
    side = std::max(side, sideFor(minOther));
    const long follows = otherFor(side);
    other = std::max(std::min(otherRoom, follows), minOther);
    if (other != follows) {
        // Locked 4 : 3 with 1000 × 600 of room: typing 900 asks for a height of 675, which is held
        // to 600, so the width is taken back to 800.
        side = std::max(std::min(room, sideFor(other)), minSide);
    }
}

// One side of the output size typed: held to its limits; with the ratio fix the other side
// follows the crop's proportion, and when that crosses its own limits it is held there and the
// typed side follows it instead. round turns a computed side into the field's value.
template <class T, class Round>
void keepProportion(T& side, T& other, T minSide, T maxSide, T minOther, T maxOther, bool fix,
                    long cropSide, long cropOther, Round round) {
    side = bound(side, minSide, maxSide);
    // Without a crop side there is no proportion to keep.
    if (!fix || cropSide <= 0 || cropOther <= 0) {
        return;
    }
    T follows = round(static_cast<double>(side) * cropOther / cropSide);
    // A 400 × 300 crop with an output width of 800 asks for a height of 600; if the maximum is
    // 500, the height holds there and the width becomes 667.
    if (follows < minOther || follows > maxOther) {
        follows = follows < minOther ? minOther : maxOther;
        side = round(static_cast<double>(follows) * cropSide / cropOther);
    }
    other = follows;
}

long roundedPixels(double v) { return toLong(v + 0.5); }
// Millimetres keep their fractions; readView rounds them to hundredths.
double exactMM(double v) { return v; }

} // namespace

void TrimmingModel::outputFollowsCrop(TrimmingFields& f) const {
    // Millimetres use the document's stored DPI, not a resolution being typed in f.dpi.
    f.pixelWidth = f.width;
    f.pixelHeight = f.height;
    f.mmWidth = pixelToMM(f.width);
    f.mmHeight = pixelToMM(f.height);
}

void TrimmingModel::cropWidth(TrimmingFields& f) const {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    // The room is measured from the crop position stored in the document.
    fitCropSide(f.width, f.height, static_cast<long>(d.OrgWidth) - d.TrmPosX,
                static_cast<long>(d.OrgHeight) - d.TrmPosY, m_doc.GetMinTrmWidth(),
                m_doc.GetMinTrmHeight(), CTrimmingDoc::IsLockRatio(d.TrmRatioType),
                [this](long h) { return CalcTrimmingWidth(h); },
                [this](long w) { return CalcTrimmingHeight(w); });
    // Every crop edit resets the output size to the crop's size.
    outputFollowsCrop(f);
}

void TrimmingModel::cropHeight(TrimmingFields& f) const {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    fitCropSide(f.height, f.width, static_cast<long>(d.OrgHeight) - d.TrmPosY,
                static_cast<long>(d.OrgWidth) - d.TrmPosX, m_doc.GetMinTrmHeight(),
                m_doc.GetMinTrmWidth(), CTrimmingDoc::IsLockRatio(d.TrmRatioType),
                [this](long w) { return CalcTrimmingHeight(w); },
                [this](long h) { return CalcTrimmingWidth(h); });
    outputFollowsCrop(f);
}

void TrimmingModel::sizePixelWidth(TrimmingFields& f) const {
    // The proportion kept is that of the crop fields f.width and f.height, not the stored crop.
    keepProportion(f.pixelWidth, f.pixelHeight, m_doc.GetMinSizePixelWidth(),
                   m_doc.GetMaxSizePixelWidth(), m_doc.GetMinSizePixelHeight(),
                   m_doc.GetMaxSizePixelHeight(), f.ratioFix, f.width, f.height, roundedPixels);
}

void TrimmingModel::sizePixelHeight(TrimmingFields& f) const {
    keepProportion(f.pixelHeight, f.pixelWidth, m_doc.GetMinSizePixelHeight(),
                   m_doc.GetMaxSizePixelHeight(), m_doc.GetMinSizePixelWidth(),
                   m_doc.GetMaxSizePixelWidth(), f.ratioFix, f.height, f.width, roundedPixels);
}

void TrimmingModel::sizeMMWidth(TrimmingFields& f) const {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    const long dpi = boundedDPI(d.SizeDPI);
    // The millimetre limits are computed from the image size and the bounded DPI, so they move
    // when the resolution changes.
    keepProportion(f.mmWidth, f.mmHeight, CTrimmingDoc::StGetMinSizeMMWidth(d.OrgWidth, dpi),
                   CTrimmingDoc::StGetMaxSizeMMWidth(d.OrgWidth, dpi),
                   CTrimmingDoc::StGetMinSizeMMHeight(d.OrgHeight, dpi),
                   CTrimmingDoc::StGetMaxSizeMMHeight(d.OrgHeight, dpi), f.ratioFix, f.width,
                   f.height, exactMM);
}

void TrimmingModel::sizeMMHeight(TrimmingFields& f) const {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    const long dpi = boundedDPI(d.SizeDPI);
    keepProportion(f.mmHeight, f.mmWidth, CTrimmingDoc::StGetMinSizeMMHeight(d.OrgHeight, dpi),
                   CTrimmingDoc::StGetMaxSizeMMHeight(d.OrgHeight, dpi),
                   CTrimmingDoc::StGetMinSizeMMWidth(d.OrgWidth, dpi),
                   CTrimmingDoc::StGetMaxSizeMMWidth(d.OrgWidth, dpi), f.ratioFix, f.height,
                   f.width, exactMM);
}

void TrimmingModel::sizeDPI(TrimmingFields& f) const { f.dpi = boundedDPI(f.dpi); }

void TrimmingModel::ratioFixTicked(TrimmingFields& f) const {
    // Ticking the fix snaps the output size to the crop; unticking leaves the fields as they are.
    if (f.ratioFix) {
        outputFollowsCrop(f);
    }
}

void TrimmingModel::sizeFromRect(TrimmingFields& f, double width, double height) const {
    f.pixelWidth = toLong(width);
    f.pixelHeight = toLong(height);
    f.mmWidth = pixelToMM(f.pixelWidth);
    f.mmHeight = pixelToMM(f.pixelHeight);
}

bool TrimmingModel::readView(const TrimmingFields& f) {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    // before keeps the stored record so that the changes can be detected at the end.
    const _TrimmingDocData before = d;
    d.TrmPosX = toInt(f.posX);
    d.TrmPosY = toInt(f.posY);
    d.TrmWidth = toInt(f.width);
    d.TrmHeight = toInt(f.height);
    d.TrmRatioType = f.ratioType;
    // Any nonzero size mode counts as millimetres.
    d.SizeMode = f.sizeMode != 0 ? 1 : 0;
    d.SizePixelWidth = toInt(f.pixelWidth);
    d.SizePixelHeight = toInt(f.pixelHeight);
    // The fields show hundredths; reading them truncated would turn "2.55" into 2.54.
    d.SizeMMWidth100 = roundToInt<int>(f.mmWidth * 100.0);
    d.SizeMMHeight100 = roundToInt<int>(f.mmHeight * 100.0);
    // Held to the accepted resolutions before anything divides by it.
    d.SizeDPI = toInt(boundedDPI(f.dpi));
    d.fSizeRatioFix = f.ratioFix ? 1 : 0;
    const bool dpiChanged = d.SizeDPI != before.SizeDPI;
    // A resolution change or pixel mode keeps the pixels and recomputes the millimetres; only
    // millimetre mode at an unchanged resolution keeps the typed millimetres and derives the
    // pixels.
    if (dpiChanged || d.SizeMode == 0) {
        d.SizeMMWidth100 = clampToInt<int>(CTrimmingDoc::StPixelToMM(d.SizePixelWidth, d.SizeDPI) * 100.0);
        d.SizeMMHeight100 = clampToInt<int>(CTrimmingDoc::StPixelToMM(d.SizePixelHeight, d.SizeDPI) * 100.0);
    } else {
        d.SizePixelWidth = toInt(CTrimmingDoc::StMMToPixel(d.SizeMMWidth100 / 100.0, d.SizeDPI));
        d.SizePixelHeight = toInt(CTrimmingDoc::StMMToPixel(d.SizeMMHeight100 / 100.0, d.SizeDPI));
    }
    m_doc.SetTrimmingDocData(d);
    // A moved crop or a new output size alone answers false.
    return d.TrmWidth != before.TrmWidth || d.TrmHeight != before.TrmHeight || dpiChanged;
}

TrimmingFields TrimmingModel::showView() const {
    _TrimmingDocData d;
    m_doc.GetTrimmingDocData(d);
    TrimmingFields f;
    f.posX = d.TrmPosX;
    f.posY = d.TrmPosY;
    f.width = d.TrmWidth;
    f.height = d.TrmHeight;
    f.ratioType = d.TrmRatioType;
    f.sizeMode = d.SizeMode != 0 ? 1 : 0;
    f.pixelWidth = d.SizePixelWidth;
    f.pixelHeight = d.SizePixelHeight;
    f.mmWidth = d.SizeMMWidth100 / 100.0;
    f.mmHeight = d.SizeMMHeight100 / 100.0;
    f.dpi = d.SizeDPI;
    // Only a stored 1 ticks the fix.
    f.ratioFix = d.fSizeRatioFix == 1;
    return f;
}

HVRatioCheck TrimmingModel::checkHVRatio(long width, long height) {
    const auto outside = [](long v) {
        return v < TrimCustomRatios::kMin || v > TrimCustomRatios::kMax;
    };
    // Each side must lie in 1 ... 1000, which also keeps the division below from seeing 0.
    if (outside(width) || outside(height)) {
        return HVRatioCheck::ValueError;
    }
    const double longer = static_cast<double>(std::max(width, height));
    const double shorter = static_cast<double>(std::min(width, height));
    // 1000 : 50 is 20 : 1 and fails; 16 : 9 and 10 : 1 pass.
    return longer / shorter > kMaxCustomAspect ? HVRatioCheck::RatioError : HVRatioCheck::Ok;
}

} // namespace qv
