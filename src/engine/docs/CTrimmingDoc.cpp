/*
 * Keeps the crop rectangle and the output size of the trimming stage, checks them against the
 * image they were made for, stores them in one INI section and applies them. Update records the
 * original size and resolution; for a new image or a reset it also sets a crop covering the whole
 * image. The St* helpers turn pixel limits into millimetres at a given resolution.
 * TransposeRGBImage writes the cropped and resampled image to a private scratch file and reads it
 * back. It splits progress 70 to 30 between those two transfers through TrimmingDocCallBackProc.
 * DoTranspose only draws a preview that dims the pixels outside the crop.
 */
#include "engine/docs/CTrimmingDoc.h"

#include "engine/docs/RegionMap.h"
#include "engine/docs/StageProgress.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CFile.h"
#include "foundation/CIniFile.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/CRect.h"
#include "foundation/NumberConv.h"
#include "platform/AppFolders.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Section and key names in the INI file.
constexpr const char* kSection = "hbTrimmingDoc";
constexpr const char* kKeyOrgWidth = "OrgWidth";
constexpr const char* kKeyOrgHeight = "OrgHeight";
constexpr const char* kKeyTrmPosX = "TrmPosX";
constexpr const char* kKeyTrmPosY = "TrmPosY";
constexpr const char* kKeyTrmWidth = "TrmWidth";
constexpr const char* kKeyTrmHeight = "TrmHeight";
constexpr const char* kKeyTrmRatioType = "TrmRatioType";
constexpr const char* kKeySizeMode = "SizeMode";
constexpr const char* kKeySizePixelWidth = "SizePixelWidth";
constexpr const char* kKeySizePixelHeight = "SizePixelHeight";
constexpr const char* kKeySizeMMWidth100 = "SizeMMWidth100";
constexpr const char* kKeySizeMMHeight100 = "SizeMMHeight100";
constexpr const char* kKeySizeDPI = "SizeDPI";
constexpr const char* kKeySizeRatioFix = "SizeRatioFix";

// Resolution that Update uses when the caller gives none.
constexpr long kDefaultDPI = 300;
constexpr double kMMPerInch = 25.4;
// TrmRatioType of a free crop; IsLockRatio treats every other type as a fixed ratio.
constexpr long kFreeRatio = 10;
// Highest ratio type that CheckDocData accepts. GetRatio knows only the types listed in kRatios,
// so valid types without an entry report no ratio.
constexpr int kMaxRatioType = 14;
// Shares of the progress range: writing the resampled file, then reading it back.
constexpr double kWriteStart = 0.0;
// The write transfer maps to 0 ... 70 percent of the caller's range and the read-back to 70 ...
// 100.
constexpr double kWriteEnd = 70.0;
constexpr double kReadEnd = 100.0;
// Read-write, created and emptied.
constexpr unsigned kOpenReadWriteNew = 0x1002;

// Width-to-height proportion of one ratio type; GetRatio looks it up by type.
struct Ratio {
    long type;
    long width;
    long height;
};
constexpr Ratio kRatios[] = {
    {1, 1189, 841}, {2, 841, 1189}, {3, 143, 100}, {4, 100, 143}, {5, 148, 100},
    {6, 100, 148},  {7, 4, 3},      {8, 16, 9},    {9, 1, 1},
};

// The context of TrimmingDocCallBackProc: the caller's callback and the share of the whole
// transform that one transfer covers.
struct ProgressRange {
    double start;
    double end;
    void* context;
    PercentProgressProc progress;
};

// Lower limit of a crop or output side. A side of at least one pixel that is already smaller than
// limit is its own minimum; any other side gets limit. With a 300-pixel side and a limit of 500
// the minimum is 300.
long minPixels(long size, long limit) {
    return (size >= 1 && size < limit) ? size : limit;
}
// The upper limit is the larger of the side and limit, so an image larger than the limit can still
// be output at its own size.
long maxPixels(long size, long limit) {
    return size > limit ? size : limit;
}

// Converts millimetres to the hundredths stored in the SizeMM fields, e.g. 254 mm becomes 25400.
int hundredths(double mm) {
    return qv::clampToInt<int>(mm * 100.0);
}

// Reports completion on the paths that leave the image as it is.
bool reportDone(PercentProgressProc progress, void* context) {
    return qv::reportProgress(progress, context, 100.0);
}

// A fresh file of our own in the private temporary folder; removed when this ends.
class ScratchFile {
public:
    // mkstemp creates the file under a unique name. The descriptor is closed at once because CFile
    // later reopens the file by path; an empty path means creation failed.
    ScratchFile() {
        std::string pattern = qv::privateTempDir() + "/TRM-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            m_path = pattern;
        }
    }
    // Unlinks only a file that this object created.
    ~ScratchFile() {
        if (!m_path.empty()) {
            unlink(m_path.c_str());
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

CTrimmingDoc::CTrimmingDoc() {
    Init();
}

CTrimmingDoc::CTrimmingDoc(const CTrimmingDoc& other) : CBaseDoc(other) {
    // m_OrgSizeDPI is set before delegating to operator=, which then copies it along with the
    // settings.
    m_OrgSizeDPI = -1;
    *this = other;
}

CTrimmingDoc& CTrimmingDoc::operator=(const CTrimmingDoc& other) {
    if (this != &other) {
        CBaseDoc::operator=(other);
        m_OrgSizeDPI = other.m_OrgSizeDPI;
        m_TrimmingDocData = other.m_TrimmingDocData;
    }
    return *this;
}

CTrimmingDoc::~CTrimmingDoc() = default;

void CTrimmingDoc::Init() {
    CBaseDoc::Init();
    m_OrgSizeDPI = -1;
    GetDeaultDocData(m_TrimmingDocData);
}

CBaseDoc* CTrimmingDoc::NewClone() const {
    return new CTrimmingDoc(*this);
}

void CTrimmingDoc::Copy(const CBaseDoc* source) {
    if (const auto* doc = dynamic_cast<const CTrimmingDoc*>(source)) {
        *this = *doc;
    }
}

// Also compares m_OrgSizeDPI, so two documents with equal settings made for images of different
// resolution count as different.
bool CTrimmingDoc::IsEqual(const CBaseDoc* other) const {
    if (!CBaseDoc::IsEqual(other)) {
        return false;
    }
    const auto* doc = dynamic_cast<const CTrimmingDoc*>(other);
    if (doc == nullptr) {
        return false;
    }
    const _TrimmingDocData& a = m_TrimmingDocData;
    const _TrimmingDocData& b = doc->m_TrimmingDocData;
    return m_OrgSizeDPI == doc->m_OrgSizeDPI && a.OrgWidth == b.OrgWidth &&
           a.OrgHeight == b.OrgHeight && a.TrmPosX == b.TrmPosX && a.TrmPosY == b.TrmPosY &&
           a.TrmWidth == b.TrmWidth && a.TrmHeight == b.TrmHeight &&
           a.TrmRatioType == b.TrmRatioType && a.SizeMode == b.SizeMode &&
           a.SizePixelWidth == b.SizePixelWidth && a.SizePixelHeight == b.SizePixelHeight &&
           a.SizeMMWidth100 == b.SizeMMWidth100 && a.SizeMMHeight100 == b.SizeMMHeight100 &&
           a.SizeDPI == b.SizeDPI && a.fSizeRatioFix == b.fSizeRatioFix;
}

bool CTrimmingDoc::IsModifyed() const {
    return false;
}

const char* CTrimmingDoc::GetSection() const {
    return kSection;
}

void CTrimmingDoc::GetTrimmingDocData(_TrimmingDocData& data) const {
    data = m_TrimmingDocData;
}

void CTrimmingDoc::SetTrimmingDocData(const _TrimmingDocData& data) {
    m_TrimmingDocData = data;
}

void CTrimmingDoc::GetDeaultDocData(_TrimmingDocData& data) {
    data = _TrimmingDocData();
}

// Checks a setting against its own original size. The crop origin must lie inside the image. The
// crop must be at least the minimum side, or the whole side for a small image, and must not pass
// the right or bottom edge. The ratio type must be 1 ... kMaxRatioType and SizeMode 0 or 1. The
// DPI and the pixel output size must be within their limits, and the millimetre limits are
// compared in hundredths at the stored DPI.
bool CTrimmingDoc::CheckDocData(const _TrimmingDocData& d) const {
    const long ow = d.OrgWidth;
    const long oh = d.OrgHeight;
    if (ow <= 0 || oh <= 0) {
        return false;
    }
    if (d.TrmPosX < 0 || d.TrmPosX >= ow || d.TrmPosY < 0 || d.TrmPosY >= oh) {
        return false;
    }
    if (d.TrmWidth < std::min(ow, MinTrmWidth) || d.TrmWidth > ow - d.TrmPosX ||
        d.TrmHeight < std::min(oh, MinTrmHeight) || d.TrmHeight > oh - d.TrmPosY) {
        return false;
    }
    if (d.TrmRatioType < 1 || d.TrmRatioType > kMaxRatioType || d.SizeMode < 0 || d.SizeMode > 1) {
        return false;
    }
    if (d.SizeDPI < GetMinDPI() || d.SizeDPI > GetMaxDPI()) {
        return false;
    }
    if (d.SizePixelWidth < StGetMinSizePixelWidth(ow) ||
        d.SizePixelWidth > StGetMaxSizePixelWidth(ow) ||
        d.SizePixelHeight < StGetMinSizePixelHeight(oh) ||
        d.SizePixelHeight > StGetMaxSizePixelHeight(oh)) {
        return false;
    }
    return d.SizeMMWidth100 >= hundredths(StGetMinSizeMMWidth(ow, d.SizeDPI)) &&
           d.SizeMMWidth100 <= hundredths(StGetMaxSizeMMWidth(ow, d.SizeDPI)) &&
           d.SizeMMHeight100 >= hundredths(StGetMinSizeMMHeight(oh, d.SizeDPI)) &&
           d.SizeMMHeight100 <= hundredths(StGetMaxSizeMMHeight(oh, d.SizeDPI));
}

// Reads every key over the defaults and keeps the whole set only if CheckDocData accepts it;
// otherwise all fields fall back together. After a load the image resolution is unknown, so
// m_OrgSizeDPI goes back to -1.
bool CTrimmingDoc::Load(const char* path) {
    if (!CBaseDoc::Load(path)) {
        return false;
    }
    CIniFile ini(path);
    // Every key below reads from this one parse of the file.
    ini.BeginBatch();
    _TrimmingDocData d;
    const _TrimmingDocData def;
    d.OrgWidth = ini.ReadInt(kSection, kKeyOrgWidth, def.OrgWidth);
    d.OrgHeight = ini.ReadInt(kSection, kKeyOrgHeight, def.OrgHeight);
    d.TrmPosX = ini.ReadInt(kSection, kKeyTrmPosX, def.TrmPosX);
    d.TrmPosY = ini.ReadInt(kSection, kKeyTrmPosY, def.TrmPosY);
    d.TrmWidth = ini.ReadInt(kSection, kKeyTrmWidth, def.TrmWidth);
    d.TrmHeight = ini.ReadInt(kSection, kKeyTrmHeight, def.TrmHeight);
    d.TrmRatioType = ini.ReadInt(kSection, kKeyTrmRatioType, def.TrmRatioType);
    d.SizeMode = ini.ReadInt(kSection, kKeySizeMode, def.SizeMode);
    d.SizePixelWidth = ini.ReadInt(kSection, kKeySizePixelWidth, def.SizePixelWidth);
    d.SizePixelHeight = ini.ReadInt(kSection, kKeySizePixelHeight, def.SizePixelHeight);
    d.SizeMMWidth100 = ini.ReadInt(kSection, kKeySizeMMWidth100, def.SizeMMWidth100);
    d.SizeMMHeight100 = ini.ReadInt(kSection, kKeySizeMMHeight100, def.SizeMMHeight100);
    d.SizeDPI = ini.ReadInt(kSection, kKeySizeDPI, def.SizeDPI);
    d.fSizeRatioFix = static_cast<char>(ini.ReadInt(kSection, kKeySizeRatioFix, def.fSizeRatioFix));
    m_TrimmingDocData = CheckDocData(d) ? d : def;
    m_OrgSizeDPI = -1;
    return true;
}

// Writes every field; nothing reaches the file until CommitBatch.
bool CTrimmingDoc::Save(const char* path) {
    if (!CBaseDoc::Save(path)) {
        return false;
    }
    CIniFile ini(path);
    ini.BeginBatch();
    const _TrimmingDocData& d = m_TrimmingDocData;
    ini.WriteInt(kSection, kKeyOrgWidth, d.OrgWidth);
    ini.WriteInt(kSection, kKeyOrgHeight, d.OrgHeight);
    ini.WriteInt(kSection, kKeyTrmPosX, d.TrmPosX);
    ini.WriteInt(kSection, kKeyTrmPosY, d.TrmPosY);
    ini.WriteInt(kSection, kKeyTrmWidth, d.TrmWidth);
    ini.WriteInt(kSection, kKeyTrmHeight, d.TrmHeight);
    ini.WriteInt(kSection, kKeyTrmRatioType, d.TrmRatioType);
    ini.WriteInt(kSection, kKeySizeMode, d.SizeMode);
    ini.WriteInt(kSection, kKeySizePixelWidth, d.SizePixelWidth);
    ini.WriteInt(kSection, kKeySizePixelHeight, d.SizePixelHeight);
    ini.WriteInt(kSection, kKeySizeMMWidth100, d.SizeMMWidth100);
    ini.WriteInt(kSection, kKeySizeMMHeight100, d.SizeMMHeight100);
    ini.WriteInt(kSection, kKeySizeDPI, d.SizeDPI);
    ini.WriteInt(kSection, kKeySizeRatioFix, d.fSizeRatioFix);
    // One parse and one safe save for the whole section; a failed save is reported.
    return ini.CommitBatch() == 1;
}

// A size change or a nonzero reset replaces the crop with the whole image and a free ratio.
// Otherwise, when an output size is already set, only the resolution is recorded. In the remaining
// cases the output becomes the original size at the resolution clamped into the DPI limits.
// Example: a width of 3000 at 300 DPI gives 3000 / 300 × 25.4 = 254 mm, stored as 25400. A dpi of
// 0 or less uses 300.
void CTrimmingDoc::Update(signed char reset, long width, long height, long dpi) {
    _TrimmingDocData& d = m_TrimmingDocData;
    const bool isNew = width != d.OrgWidth || height != d.OrgHeight;
    // Clamped into int range because the stored fields are int.
    d.OrgWidth = qv::clampToInt<int>(static_cast<double>(width));
    d.OrgHeight = qv::clampToInt<int>(static_cast<double>(height));
    const long resolution = dpi > 0 ? dpi : kDefaultDPI;
    if (reset != 0 || isNew) {
        d.TrmPosX = 0;
        d.TrmPosY = 0;
        d.TrmWidth = d.OrgWidth;
        d.TrmHeight = d.OrgHeight;
        d.TrmRatioType = static_cast<int>(kFreeRatio);
    } else if (d.SizePixelWidth != 0 && d.SizePixelHeight != 0) {
        m_OrgSizeDPI = static_cast<int>(std::min<long>(resolution, INT32_MAX));
        return;
    }
    m_OrgSizeDPI = static_cast<int>(std::min<long>(resolution, INT32_MAX));
    // The stored resolution stays inside what Load accepts, so a saved document reloads as
    // it was; the image's own resolution is kept in m_OrgSizeDPI.
    const long outDPI = std::clamp(resolution, GetMinDPI(), GetMaxDPI());
    d.SizeMode = 0;
    d.SizePixelWidth = d.OrgWidth;
    d.SizePixelHeight = d.OrgHeight;
    d.SizeMMWidth100 = hundredths(StPixelToMM(d.OrgWidth, outDPI));
    d.SizeMMHeight100 = hundredths(StPixelToMM(d.OrgHeight, outDPI));
    d.SizeDPI = static_cast<int>(outDPI);
    d.fSizeRatioFix = 1;
}

// Looks the type up in kRatios. A type without an entry, such as the free type 10, leaves width
// and height unchanged and returns false.
bool CTrimmingDoc::GetRatio(long type, long& width, long& height) {
    for (const Ratio& r : kRatios) {
        if (r.type == type) {
            width = r.width;
            height = r.height;
            return true;
        }
    }
    return false;
}

bool CTrimmingDoc::IsLockRatio(long type) {
    return type != kFreeRatio;
}

// The static limits take the side as an argument, so CheckDocData can test a setting that is not
// stored yet; the Get* members below apply the same limits to the stored original size and DPI.
long CTrimmingDoc::StGetMinSizePixelWidth(long width) {
    return minPixels(width, MinSizePixelWidth);
}
long CTrimmingDoc::StGetMinSizePixelHeight(long height) {
    return minPixels(height, MinSizePixelHeight);
}
long CTrimmingDoc::StGetMaxSizePixelWidth(long width) {
    return maxPixels(width, MaxSizePixelWidth);
}
long CTrimmingDoc::StGetMaxSizePixelHeight(long height) {
    return maxPixels(height, MaxSizePixelHeight);
}
double CTrimmingDoc::StGetMinSizeMMWidth(long width, long dpi) {
    return StPixelToMM(StGetMinSizePixelWidth(width), dpi);
}
double CTrimmingDoc::StGetMinSizeMMHeight(long height, long dpi) {
    return StPixelToMM(StGetMinSizePixelHeight(height), dpi);
}
double CTrimmingDoc::StGetMaxSizeMMWidth(long width, long dpi) {
    return StPixelToMM(StGetMaxSizePixelWidth(width), dpi);
}
double CTrimmingDoc::StGetMaxSizeMMHeight(long height, long dpi) {
    return StPixelToMM(StGetMaxSizePixelHeight(height), dpi);
}
// Divides pixels by dpi to get inches, then multiplies by 25.4; the caller must pass a positive
// dpi.
double CTrimmingDoc::StPixelToMM(long pixels, long dpi) {
    return static_cast<double>(pixels) / static_cast<double>(dpi) * kMMPerInch;
}
// Inverse of StPixelToMM, rounded to the nearest pixel: 254 mm at 300 DPI gives 3000.
long CTrimmingDoc::StMMToPixel(double mm, long dpi) {
    return qv::clampToInt<long>(mm / kMMPerInch * static_cast<double>(dpi) + 0.5);
}

long CTrimmingDoc::GetMinTrmWidth() const {
    return minPixels(m_TrimmingDocData.OrgWidth, MinTrmWidth);
}
long CTrimmingDoc::GetMinTrmHeight() const {
    return minPixels(m_TrimmingDocData.OrgHeight, MinTrmHeight);
}
long CTrimmingDoc::GetMinSizePixelWidth() const {
    return StGetMinSizePixelWidth(m_TrimmingDocData.OrgWidth);
}
long CTrimmingDoc::GetMinSizePixelHeight() const {
    return StGetMinSizePixelHeight(m_TrimmingDocData.OrgHeight);
}
long CTrimmingDoc::GetMaxSizePixelWidth() const {
    return StGetMaxSizePixelWidth(m_TrimmingDocData.OrgWidth);
}
long CTrimmingDoc::GetMaxSizePixelHeight() const {
    return StGetMaxSizePixelHeight(m_TrimmingDocData.OrgHeight);
}
double CTrimmingDoc::GetMinSizeMMWidth() const {
    return StGetMinSizeMMWidth(m_TrimmingDocData.OrgWidth, m_TrimmingDocData.SizeDPI);
}
double CTrimmingDoc::GetMinSizeMMHeight() const {
    return StGetMinSizeMMHeight(m_TrimmingDocData.OrgHeight, m_TrimmingDocData.SizeDPI);
}
double CTrimmingDoc::GetMaxSizeMMWidth() const {
    return StGetMaxSizeMMWidth(m_TrimmingDocData.OrgWidth, m_TrimmingDocData.SizeDPI);
}
double CTrimmingDoc::GetMaxSizeMMHeight() const {
    return StGetMaxSizeMMHeight(m_TrimmingDocData.OrgHeight, m_TrimmingDocData.SizeDPI);
}
double CTrimmingDoc::PixelToMM(long pixels) const {
    return StPixelToMM(pixels, m_TrimmingDocData.SizeDPI);
}
long CTrimmingDoc::MMToPixel(double mm) const {
    return StMMToPixel(mm, m_TrimmingDocData.SizeDPI);
}

// Maps a transfer's row count into that transfer's share of the caller's range: halfway through
// the write range 0 ... 70 gives 35 percent. Only every kRowsPerReport-th row is reported. Other
// rows and a missing callback return 1 to continue; a zero from the callback is passed on as 0. A
// total of 0 counts as finished.
signed char CTrimmingDoc::TrimmingDocCallBackProc(unsigned long done, unsigned long total,
                                                  void* range) {
    const auto* r = static_cast<const ProgressRange*>(range);
    if (r == nullptr || r->progress == nullptr || done % qv::kRowsPerReport != 0) {
        return 1;
    }
    const double fraction =
        total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const double percent = fraction * 100.0 * (r->end - r->start) / 100.0 + r->start;
    return r->progress(percent, r->context) != 0 ? 1 : 0;
}

// Trimming needs no prepared state.
bool CTrimmingDoc::BuildParam(const CDNGTranspose* /*transform*/, CAccessRGBImageByLab* /*cursor*/,
                              std::vector<std::string>* /*log*/, double /*scale*/) {
    return true;
}

// Scales the source down to fit inside the box with its proportions kept, and never enlarges it.
// Example: 3000 × 2000 into 1000 × 1000 first tries height 1000, which gives width 1500. That is
// too wide, so width becomes 1000 and height 2000 × 1000 / 3000 + 0.5, which is 667. A source
// already inside the box keeps its size.
bool CTrimmingDoc::FitSize(long srcW, long srcH, long boxW, long boxH, long& outW, long& outH) {
    outW = srcW;
    outH = srcH;
    if (boxW <= 0 || boxH <= 0 || srcW <= 0 || srcH <= 0) {
        // A box without area fits nothing: a wrong setting, not a reason to empty images.
        return false;
    }
    if (srcW > boxW || srcH > boxH) {
        outW = qv::clampToInt<long>(static_cast<double>(boxH) * srcW / srcH + 0.5);
        outH = boxH;
        if (outW > boxW) {
            outW = boxW;
            outH = qv::clampToInt<long>(static_cast<double>(srcH) * boxW / srcW + 0.5);
        }
        // A very long, thin image would otherwise round a side away to nothing.
        outW = std::max(outW, 1L);
        outH = std::max(outH, 1L);
    }
    return true;
}

bool CTrimmingDoc::TransposeRGBImage(CRGBImage* image, CPow1by3Table* /*cubeRootTable*/,
                                     const CStdMatrix& /*rgbToXyz*/,
                                     const CDNGTranspose* /*transform*/, double /*scale*/,
                                     const tagBATCHOPTIONPARAM* batchOption, void* context,
                                     PercentProgressProc progress,
                                     std::vector<std::string>* /*log*/) {
    if (image == nullptr) {
        return false;
    }
    const long imgW = static_cast<long>(image->GetWidth());
    const long imgH = static_cast<long>(image->GetHeight());
    // Kind 1 outputs the stored pixel size, kind 3 fits the crop into the batch box, and any other
    // kind keeps the crop size. A missing batch option counts as kind 1 with no box.
    const long kind = batchOption != nullptr ? batchOption->kind : 1;
    const long boxW = batchOption != nullptr ? batchOption->width : 0;
    const long boxH = batchOption != nullptr ? batchOption->height : 0;
    const _TrimmingDocData& d = m_TrimmingDocData;

    // The crop belongs to the image it was made on: both sides must match and it must lie
    // inside.
    const bool useCrop =
        IsModifyed() && d.OrgWidth == imgW && d.OrgHeight == imgH && CheckDocData(d);
    // Unless the output must fit a box, a document that reports no modification leaves the image
    // as it is.
    if (kind != 3 && !IsModifyed()) {
        return reportDone(progress, context);
    }
    if (imgW <= 0 || imgH <= 0) {
        return false;
    }
    // Without a usable crop the whole image is the source.
    const long srcX = useCrop ? d.TrmPosX : 0;
    const long srcY = useCrop ? d.TrmPosY : 0;
    const long srcW = useCrop ? d.TrmWidth : imgW;
    const long srcH = useCrop ? d.TrmHeight : imgH;

    long outW = srcW;
    long outH = srcH;
    if (kind == 1) {
        outW = d.SizePixelWidth;
        outH = d.SizePixelHeight;
    } else if (kind == 3) {
        if (!FitSize(srcW, srcH, boxW, boxH, outW, outH)) {
            return false;
        }
    }
    // SaveTrimming takes int sizes, so larger outputs are refused.
    if (outW <= 0 || outH <= 0 || outW > INT32_MAX || outH > INT32_MAX) {
        return false;
    }
    // Same region at the same size: there is nothing to resample.
    if (srcX == 0 && srcY == 0 && srcW == imgW && srcH == imgH && outW == imgW && outH == imgH) {
        return reportDone(progress, context);
    }

    // scratch is declared before file, so file is destroyed before the scratch path is unlinked.
    ScratchFile scratch;
    if (scratch.path().empty()) {
        return false;
    }
    CFile file;
    if (!file.Open(scratch.path().c_str(), kOpenReadWriteNew)) {
        return false;
    }
    ProgressRange writeRange{kWriteStart, kWriteEnd, context, progress};
    ProgressRange readRange{kWriteEnd, kReadEnd, context, progress};
    // The adapter runs only when the caller gave a callback, and each transfer gets its own
    // ProgressRange.
    RowProgressProc adapter = progress != nullptr ? &TrimmingDocCallBackProc : nullptr;
    char cancel = 0;
    // A failed write, or a cancel flag set during it, fails the transform and leaves the image
    // untouched.
    if (!image->SaveTrimming(file, static_cast<int>(srcX), static_cast<int>(srcY),
                             static_cast<int>(srcW), static_cast<int>(srcH), static_cast<int>(outW),
                             static_cast<int>(outH), adapter,
                             progress != nullptr ? &writeRange : nullptr, &cancel) ||
        cancel != 0) {
        return false;
    }
    // Read back into a scratch image so that a failed or cancelled read leaves the image whole.
    CRGBImage resized;
    cancel = 0;
    if (!resized.Load(file, adapter, progress != nullptr ? &readRange : nullptr, &cancel) ||
        cancel != 0) {
        return false;
    }
    file.Close();
    *image = resized;
    return true;
}

bool CTrimmingDoc::DoTranspose(CAccessRGBImageByLab* source, const CRect* sourceRect,
                               CAccessRGBImageByLab* destination, const CRect* destinationRect,
                               void* context, PercentProgressProc progress, short mode) {
    // Outside preview, or without a destination, the call goes to CBaseDoc::DoTranspose and this
    // method returns true whatever that does.
    if (mode != kModePreview || destination == nullptr) {
        CBaseDoc::DoTranspose(source, sourceRect, destination, destinationRect, context, progress,
                              mode);
        return true;
    }
    if (source == nullptr) {
        return true;
    }
    // The region map relates each destination column and row of the tile to a source pixel.
    const qv::RegionMap map(source, sourceRect, destination, destinationRect);
    const long imgW = map.imageWidth();
    const long imgH = map.imageHeight();
    if (!map.valid() || imgW <= 0 || imgH <= 0) {
        return true;
    }
    const _TrimmingDocData& d = m_TrimmingDocData;
    const long cropLeft = d.TrmPosX;
    const long cropTop = d.TrmPosY;
    const long cropRight = static_cast<long>(d.TrmPosX) + d.TrmWidth;
    const long cropBottom = static_cast<long>(d.TrmPosY) + d.TrmHeight;
    const long dstImgW = static_cast<long>(destination->GetWidth());
    const long dstImgH = static_cast<long>(destination->GetHeight());
    // Tile columns and rows are clipped to the destination image: a tile starting at dstLeft -5
    // begins at x0 = 5.
    const long x0 = std::max(0L, -map.dstLeft());
    const long x1 = std::min(map.dstWidth(), dstImgW - map.dstLeft());
    const long y0 = std::max(0L, -map.dstTop());
    const long y1 = std::min(map.dstHeight(), dstImgH - map.dstTop());
    if (x0 >= x1 || y0 >= y1) {
        return true;
    }
    for (long y = y0; y < y1; ++y) {
        const long sy = qv::RegionMap::clamp(map.sourceRow(y), imgH);
        const bool rowInside = sy >= cropTop && sy <= cropBottom;
        const RGBColor* src = source->SetCurrentPos(0, sy);
        // The row starts at the first column inside the tile: a region reaching left of the tile
        // has no pixel to point at before it.
        RGBColor* dst = destination->SetCurrentPos(map.dstLeft() + x0, map.dstTop() + y);
        for (long x = x0; x < x1; ++x) {
            const long sx = qv::RegionMap::clamp(map.sourceCol(x), imgW);
            RGBColor px = src[sx];
            // Pixels outside the crop keep a quarter of each channel (200 becomes 50), so the crop
            // stands out in the preview.
            if (!rowInside || sx < cropLeft || sx > cropRight) {
                px.red >>= 2;
                px.green >>= 2;
                px.blue >>= 2;
            }
            // dst already points at column x0, so the index is taken relative to it.
            dst[x - x0] = px;
        }
    }
    return true;
}
