#include "engine/ImageFileInfo.h"

#include "engine/docs/StageProgress.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CFilePathUtils.h"
#include "foundation/CGammaTable.h"
#include "foundation/CRGBImage.h"
#include "foundation/CRGBMatrix.h"
#include "foundation/ParallelRows.h"
#include "imagefiles/CImageExFileInfo.h"
#include "imagefiles/CTiffFile.h"
#include "platform/SafeSave.h"
#include "platform/UserDefaults.h"
#include "platform/codec/Bitmap.h"
#include "platform/codec/HeaderFile.h"
#include "platform/codec/ImageProbe.h"
#include "platform/codec/JpegCodec.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <strings.h>
#include <utility>

namespace {

// The size rule of the image list.
constexpr long kMinSide = 50;
// Loads and saves report progress once every this many rows.
constexpr unsigned long kRowsPerReport = 200;
// Rows of a 16-bit TIFF converted together, across the worker pool, when it is read or written.
constexpr uint32_t kRowsPerSaveBand = 256;
// The 8-bit copy is the last 70 % of a load and the first 70 % of a save: decoding and
// encoding take the rest.
constexpr double kLoadCopyStart = 0.3;
constexpr double kSaveCopyEnd = 0.7;

constexpr const char* kRawExtensionsKey = "RawExtensions";

std::atomic<int64_t> gFileStampMarginNs{qv::kFileStampSettleNs};

std::mutex gHookMutex;
ImageFileInfo::SaveFailedHook gSaveFailedHook;

void reportSaveFailed(const std::string& path) {
    ImageFileInfo::SaveFailedHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gSaveFailedHook;
    }
    if (hook) {
        hook(path);
    }
}

// A float resolution as the 32-bit count a TIFF header holds: fractions cut, negative and NaN
// values 0, values beyond the range its largest value.
uint32_t resolutionToU32(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 4294967296.0f) {
        return 4294967295u;
    }
    return static_cast<uint32_t>(v);
}

// The save of a record's file: a new file when the record names the next names to try, else a
// replacement of the file at its path.
qv::SafeSave::Placement placementFor(const ImageFileInfo::NextName& newFileNames) {
    return newFileNames ? qv::SafeSave::Placement::NewFile : qv::SafeSave::Placement::Replace;
}

} // namespace

signed char ProgressProc_RGBImage(unsigned long done, unsigned long total, void* param) {
    auto* range = static_cast<tagProgressRange*>(param);
    if (!range) {
        return 1;
    }
    signed char result = 1;
    if (range->proc && range->procParam && range->lastRow / kRowsPerReport < done / kRowsPerReport) {
        const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
        const double fraction =
            range->startFraction + share * (range->endFraction - range->startFraction);
        result = range->proc(fraction, range->procParam) != 0 ? 1 : 0;
    }
    range->lastRow = done;
    return result;
}

bool IsSizeOK(long width, long height) {
    return width >= kMinSide && height >= kMinSide;
}

long _DNGProgressProc(double fraction, void* param) {
    auto* range = static_cast<tagProgressRange*>(param);
    if (!range || !range->proc || !range->procParam) {
        return 1;
    }
    return range->proc(fraction, range->procParam);
}

long DNGConverterManagerProg(const std::function<void()>* update) {
    if (update && *update) {
        (*update)();
    }
    return 0;
}

ImageFileInfo::ImageFileInfo() = default;
ImageFileInfo::~ImageFileInfo() = default;

std::string ImageFileInfo::GetFileName() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_strFileName;
}

void ImageFileInfo::SetFileName(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_strFileName = path;
}

int ImageFileInfo::GetFileType() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nType;
}

void ImageFileInfo::SetFileType(int type) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_nType = type;
}

int ImageFileInfo::GetWidth() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_MainImageInfo.width;
}

int ImageFileInfo::GetHeight() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_MainImageInfo.height;
}

float ImageFileInfo::GetDPI() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_MainImageInfo.hRes;
}

void ImageFileInfo::GetMainImageInfo(_tagImageExFileInfo& info) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    info = m_MainImageInfo;
}

void ImageFileInfo::SetMainImageInfo(const _tagImageExFileInfo& info) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_MainImageInfo = info;
}

void ImageFileInfo::GetICCProfile(std::vector<unsigned char>& bytes) const {
    const qv::ProfileBytes held = GetSharedICCProfile();
    if (held) {
        bytes = *held;
    } else {
        bytes.clear();
    }
}

void ImageFileInfo::SetICCProfile(const std::vector<unsigned char>& bytes) {
    qv::ProfileBytes shared = qv::internProfileBytes(bytes.data(), bytes.size());
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The block replaced is released after the lock.
    std::swap(m_pMemProfile, shared);
    m_fProfileFromFile = false;
}

qv::ProfileBytes ImageFileInfo::GetSharedICCProfile() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_pMemProfile;
}

void ImageFileInfo::SetJpegQuality(int step) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_nJpegQuality = step;
}

int ImageFileInfo::GetJpegQuality() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nJpegQuality;
}

long ImageFileInfo::GetParamA() const {
    return m_ParamA.load();
}

void ImageFileInfo::SetParamA(long number) {
    m_ParamA.store(number);
}

char ImageFileInfo::GetParamB() const {
    return m_ParamB.load();
}

void ImageFileInfo::SetParamB(char checked) {
    m_ParamB.store(checked);
}

std::string ImageFileInfo::GetLutName() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_strLutName;
}

void ImageFileInfo::SetLutName(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_strLutName = name;
}

ImageFileInfo::Thumbnail ImageFileInfo::GetThumbnail() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Thumbnail;
}

void ImageFileInfo::SetThumbnail(Thumbnail thumbnail) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Thumbnail = std::move(thumbnail);
    m_fHasThumbnail = m_Thumbnail != nullptr;
}

bool ImageFileInfo::HasThumbnail() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_fHasThumbnail;
}

int ImageFileInfo::GetErrorStatus() const {
    return m_ErrorStatus.load();
}

char ImageFileInfo::GetOpenError() const {
    return m_fOpenErr.load();
}

const CDNGTranspose* ImageFileInfo::GetDNGTranspose() const {
    return m_pDNGTranspose;
}

void ImageFileInfo::SetDNGError() {
    m_ErrorStatus.store(kErrorRaw);
}

bool ImageFileInfo::GetFileInfo(const std::string& path) {
    if (!CImageEx::CheckExt(path.c_str())) {
        return false;
    }
    const bool olderPath = g_OSPanther.load();
    // The clock is read before the stamp, so a change after the stamp shows in it.
    const int64_t readStart = qv::wallClockNs();
    // One open for the whole record: its stamp is that of the file read, and classification and
    // profile read the header through one buffer.
    qv::HeaderFile file;
    if (!file.open(path)) {
        return false;
    }
    const qv::FileStamp stamp = qv::fileStampOf(file.status());
    std::shared_ptr<const FileRead> last;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        last = m_LastRead;
    }
    if (last && last->path == path && last->olderPath == olderPath && last->stamp == stamp) {
        applyFileRead(*last);
        return true;
    }
    auto read = std::make_shared<FileRead>();
    read->path = path;
    read->olderPath = olderPath;
    read->stamp = stamp;
    CImageEx probe;
    if (!probe.GetFileInfo(file, read->info) || !IsSizeOK(read->info.width, read->info.height)) {
        return false;
    }
    std::vector<unsigned char> profile;
    if (read->info.format != kTypeDng && read->info.format != kTypeRaw &&
        qv::readHeaderProfile(file, profile)) {
        read->profile = qv::internProfileBytes(std::move(profile));
    }
    applyFileRead(*read);
    if (stamp.isSettledAt(readStart, gFileStampMarginNs.load())) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_LastRead = std::move(read);
    }
    return true;
}

void ImageFileInfo::applyFileRead(const FileRead& read) {
    qv::ProfileBytes replaced;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_MainImageInfo = read.info;
    // The bytes a caller set to be embedded stay when the file has none; the profile of an
    // earlier read goes with the version of the file that carried it, since a re-exported file
    // without a profile must not open in its predecessor's.
    if (read.profile || m_fProfileFromFile) {
        replaced = std::exchange(m_pMemProfile, read.profile);
        m_fProfileFromFile = read.profile != nullptr;
    }
    m_fHasThumbnail = false;
    m_strFileName = read.path;
    m_nType = read.info.format;
}

void ImageFileInfo::SetFileStampMargin(int64_t ns) {
    gFileStampMarginNs.store(ns);
}

bool ImageFileInfo::Load(CRGBImage* image, CRGBGammaTable* table, CRGBMatrix* matrix,
                         CStdMatrix* /*stdMatrix*/, void* /*converter*/,
                         PercentProgressProc progress, void* param, int* cancel, char /*dng*/) {
    return loadWith(image, Conversion{table, matrix, nullptr}, 1, progress, param, cancel, nullptr);
}

bool ImageFileInfo::LoadInput(CRGBImage* image, const InputSetup& setup, int scaleDenom,
                              PercentProgressProc progress, void* param, int* cancel,
                              CImageEx* decoded) {
    return loadWith(image, Conversion{nullptr, nullptr, &setup}, scaleDenom, progress, param,
                    cancel, decoded);
}

bool ImageFileInfo::loadWith(CRGBImage* image, const Conversion& conversion, int scaleDenom,
                             PercentProgressProc progress, void* param, int* cancel,
                             CImageEx* decoded) {
    char localCancel = 0;
    if (!beginLoad(image, cancel)) {
        return false;
    }
    bool loaded = false;
    // A bitmap decoded ahead, reduced or whole, is only ever a JPEG's.
    if (scaleDenom != 1 || decoded) {
        loaded = GetFileType() == kTypeJpeg &&
                 loadBitmap(image, conversion, scaleDenom, progress, param, &localCancel, decoded);
        return finishLoad(loaded, localCancel, cancel);
    }
    _tagImageExFileInfo info{};
    GetMainImageInfo(info);
    loaded = DoReload(&info, nullptr, image, progress, param, &localCancel);
    if (!loaded) {
        switch (GetFileType()) {
        case kType16BitTiff:
            loaded = load16Bit(image, conversion, progress, param, &localCancel);
            break;
        case kType8BitTiff:
        case kTypeJpeg:
            loaded = loadBitmap(image, conversion, 1, progress, param, &localCancel);
            break;
        default:
            break;
        }
    }
    return finishLoad(loaded, localCancel, cancel);
}

bool ImageFileInfo::beginLoad(CRGBImage* image, int* cancel) {
    if (cancel) {
        *cancel = 0;
    }
    m_ErrorStatus.store(kErrorNone);
    // The file is classified again: it may have changed since it was listed.
    if (!image || !GetFileInfo(GetFileName())) {
        m_fOpenErr.store(1);
        m_ErrorStatus.store(kErrorFileInfo);
        return false;
    }
    return true;
}

bool ImageFileInfo::finishLoad(bool loaded, char localCancel, int* cancel) {
    if (loaded) {
        m_fOpenErr.store(0);
        m_ErrorStatus.store(kErrorNone);
    } else if (!localCancel) {
        m_fOpenErr.store(1);
    }
    if (cancel) {
        *cancel = localCancel;
    }
    return loaded;
}

bool ImageFileInfo::LoadReduced(CRGBImage* image, CRGBGammaTable* table, CRGBMatrix* matrix,
                                int scaleDenom, PercentProgressProc progress, void* param,
                                int* cancel, CImageEx* decoded) {
    char localCancel = 0;
    if (!beginLoad(image, cancel)) {
        return false;
    }
    const bool loaded = GetFileType() == kTypeJpeg &&
                        loadBitmap(image, Conversion{table, matrix, nullptr}, scaleDenom, progress,
                                   param, &localCancel, decoded);
    return finishLoad(loaded, localCancel, cancel);
}

bool ImageFileInfo::Load_CImageEx(CRGBImage* image, CRGBGammaTable* table, CRGBMatrix* matrix,
                                  PercentProgressProc progress, void* param, char* cancel) {
    if (cancel) {
        *cancel = 0;
    }
    return loadBitmap(image, Conversion{table, matrix, nullptr}, 1, progress, param, cancel);
}

bool ImageFileInfo::loadBitmap(CRGBImage* image, const Conversion& conversion, int scaleDenom,
                               PercentProgressProc progress, void* param, char* cancel,
                               CImageEx* decoded) {
    if (cancel) {
        *cancel = 0;
    }
    const int width = scaleDenom == 1 ? GetWidth() : qv::reducedJpegSide(GetWidth(), scaleDenom);
    const int height =
        scaleDenom == 1 ? GetHeight() : qv::reducedJpegSide(GetHeight(), scaleDenom);
    CImageEx own;
    const bool given = decoded && decoded->m_fValid && decoded->m_pImageRep;
    CImageEx& bitmap = given ? *decoded : own;
    const int status = given ? 0
                       : scaleDenom == 1
                           ? bitmap.Load(GetFileName().c_str())
                           : bitmap.LoadReducedJpeg(GetFileName().c_str(), scaleDenom);
    if (width <= 0 || height <= 0 || status != 0) {
        m_ErrorStatus.store(kErrorRead);
        return false;
    }
    // The file changed between classification and decoding: its pixels do not fit the record.
    CRect bounds;
    bitmap.GetBounds(bounds);
    if (bounds.right != width || bounds.bottom != height) {
        m_ErrorStatus.store(kErrorRead);
        return false;
    }
    // The decoder read the profile from the same bytes as the pixels.
    CRGBGammaTable ownTable;
    CRGBMatrix ownMatrix;
    CRGBGammaTable* table = conversion.table;
    CRGBMatrix* matrix = conversion.matrix;
    if (conversion.setup) {
        if (!(*conversion.setup)(bitmap.m_pImageRep->iccProfile, ownTable, ownMatrix)) {
            m_ErrorStatus.store(kErrorFileInfo);
            return false;
        }
        table = &ownTable;
        matrix = &ownMatrix;
    }
    if (!image->Init(static_cast<uint32_t>(width), static_cast<uint32_t>(height))) {
        m_ErrorStatus.store(kErrorMemory);
        return false;
    }
    tagProgressRange range{progress, param, kLoadCopyStart, 1.0, height, 0};
    const bool report = progress && param;
    char copyCancel = 0;
    const CRect all{0, 0, width, height};
    const bool copied = image->RecvFromCImageEx(&bitmap, all, all, table, matrix,
                                                report ? ProgressProc_RGBImage : nullptr,
                                                report ? &range : nullptr, &copyCancel);
    if (!copied || copyCancel) {
        if (cancel) {
            *cancel = copyCancel;
        }
        m_ErrorStatus.store(kErrorRead);
        return false;
    }
    return true;
}

bool ImageFileInfo::Load_16bitTIFF(CRGBImage* image, CRGBGammaTable* table, CRGBMatrix* matrix,
                                   PercentProgressProc progress, void* param, char* cancel) {
    return load16Bit(image, Conversion{table, matrix, nullptr}, progress, param, cancel);
}

bool ImageFileInfo::load16Bit(CRGBImage* image, const Conversion& conversion,
                              PercentProgressProc progress, void* param, char* cancel) {
    if (cancel) {
        *cancel = 0;
    }
    const int width = GetWidth();
    const int height = GetHeight();
    CTiffFile tiff;
    uint32_t fileWidth = 0;
    uint32_t fileHeight = 0;
    if (!tiff.Open(GetFileName().c_str(), OpenModeRead) || !tiff.ReadHeader() ||
        !tiff.GetSize(fileWidth, fileHeight) || width <= 0 || height <= 0 ||
        fileWidth != static_cast<uint32_t>(width) || fileHeight != static_cast<uint32_t>(height)) {
        m_ErrorStatus.store(kErrorRead);
        return false;
    }
    // The profile of the file now open, whose rows are read next.
    CRGBGammaTable ownTable;
    CRGBMatrix ownMatrix;
    CRGBGammaTable* table = conversion.table;
    CRGBMatrix* matrix = conversion.matrix;
    if (conversion.setup) {
        std::vector<uint8_t> icc;
        if (!tiff.GetICC(icc) || !(*conversion.setup)(icc, ownTable, ownMatrix)) {
            m_ErrorStatus.store(kErrorFileInfo);
            return false;
        }
        table = &ownTable;
        matrix = &ownMatrix;
    }
    if (!image->Init(fileWidth, fileHeight)) {
        m_ErrorStatus.store(kErrorMemory);
        return false;
    }
    if (!tiff.StartFileOrder()) {
        m_ErrorStatus.store(kErrorRead);
        return false;
    }
    const bool report = progress && param;
    // A band of rows is read on this thread in the order the rows lie in the file (front to
    // back, whatever order its strips are listed in), with the progress reports counting the
    // rows read, and then converted into the image across the worker pool, each worker with its
    // own cursor. A load that stops leaves the rows read before it converted, as when rows went
    // one at a time.
    const uint32_t bandRows = std::min<uint32_t>(kRowsPerSaveBand, fileHeight);
    std::vector<RGBColor> band(size_t(bandRows) * fileWidth);
    std::vector<uint32_t> bandRowNumbers(bandRows);
    for (uint32_t top = 0; top < fileHeight; top += bandRows) {
        const uint32_t rowsInBand = std::min(bandRows, fileHeight - top);
        auto convert = [&](uint32_t rows) {
            try {
                qv::parallelRows(static_cast<int>(rows), [&](int begin, int end) {
                    CWriteRGBImage cursor(image, table, matrix);
                    for (int r = begin; r < end; ++r) {
                        cursor.SetCurrentPos(0, static_cast<int>(bandRowNumbers[r]));
                        cursor.WritePixel(band.data() + size_t(r) * fileWidth, width);
                    }
                });
                return true;
            } catch (...) {
                m_ErrorStatus.store(kErrorMemory);
                return false;
            }
        };
        for (uint32_t i = 0; i < rowsInBand; ++i) {
            const uint32_t read = top + i;
            // A row that cannot be read would leave another row's pixels in its place.
            if (!tiff.ReadNextRow(bandRowNumbers[i], band.data() + size_t(i) * fileWidth)) {
                convert(i);
                m_ErrorStatus.store(kErrorRead);
                return false;
            }
            if (report && read % kRowsPerReport == 0 &&
                progress(qv::rowFraction(static_cast<long>(read), height), param) == 0) {
                convert(i + 1);
                if (cancel) {
                    *cancel = 1;
                }
                m_ErrorStatus.store(kErrorRead);
                return false;
            }
        }
        if (!convert(rowsInBand)) {
            return false;
        }
    }
    return true;
}

bool ImageFileInfo::Save(CRGBImage* image, CRGBMatrix* matrix, CRGBGammaTable* table,
                         PercentProgressProc progress, void* param, char* cancel) {
    const int type = GetFileType();
    switch (type) {
    case kType16BitTiff:
        return Save_16bitTIFF(image, matrix, table, progress, param, cancel);
    case kType8BitTiff:
    case kTypeJpeg:
        return Save_CImageEx(image, matrix, table, type, progress, param, cancel);
    default:
        if (cancel) {
            *cancel = 0;
        }
        return false;
    }
}

bool ImageFileInfo::Save_CImageEx(CRGBImage* image, CRGBMatrix* matrix, CRGBGammaTable* table,
                                  int type, PercentProgressProc progress, void* param,
                                  char* cancel) {
    if (cancel) {
        *cancel = 0;
    }
    _tagImageExFileInfo info{};
    GetMainImageInfo(info);
    if (!image || info.width <= 0 || info.height <= 0) {
        return false;
    }
    // When the image covers the whole bitmap the copy below writes every pixel, and clearing
    // them first would only cost time; otherwise the rest stays black.
    const bool covered = image->GetWidth() == static_cast<uint32_t>(info.width) &&
                         image->GetHeight() == static_cast<uint32_t>(info.height);
    CImageEx bitmap;
    if ((covered ? bitmap.CreateForOverwrite(info.width, info.height)
                 : bitmap.Create(info.width, info.height, 24)) == 0) {
        return false;
    }
    tagProgressRange range{progress, param, 0.0, kSaveCopyEnd, info.height, 0};
    const bool report = progress && param;
    char copyCancel = 0;
    const CRect all{0, 0, info.width, info.height};
    const bool copied = image->SendToCImageEx(&bitmap, all, all, matrix, table,
                                              report ? ProgressProc_RGBImage : nullptr,
                                              report ? &range : nullptr, &copyCancel, nullptr,
                                              nullptr);
    if (!copied || copyCancel) {
        if (cancel) {
            *cancel = copyCancel;
        }
        return false;
    }
    static const std::vector<unsigned char> kNoProfile;
    const qv::ProfileBytes profile = GetSharedICCProfile();
    std::vector<uint8_t> bytes;
    if (!bitmap.EncodeEx(info.hRes, info.vRes, type, GetJpegQuality(),
                         profile ? *profile : kNoProfile, bytes)) {
        return false;
    }
    const std::string path = GetFileName();
    const NextName newFileNames = GetNewFileNames();
    qv::SafeSave out(path, placementFor(newFileNames), newFileNames);
    if (!out.open() || !out.write(bytes.data(), bytes.size()) || !out.commit()) {
        out.abandon();
        reportSaveFailed(path);
        return false;
    }
    if (newFileNames) {
        SetFileName(out.target());
    }
    return true;
}

bool ImageFileInfo::Save_16bitTIFF(CRGBImage* image, CRGBMatrix* matrix, CRGBGammaTable* table,
                                   PercentProgressProc progress, void* param, char* cancel) {
    if (cancel) {
        *cancel = 0;
    }
    _tagImageExFileInfo info{};
    GetMainImageInfo(info);
    if (!image || info.width <= 0 || info.height <= 0) {
        return false;
    }
    WriteData data;
    data.width = static_cast<uint32_t>(info.width);
    data.height = static_cast<uint32_t>(info.height);
    data.samples = 3;
    data.bits = {TiffBit16, TiffBit16, TiffBit16};
    data.unit = 2;
    data.xRes = resolutionToU32(info.hRes);
    data.yRes = resolutionToU32(info.vRes);
    GetICCProfile(data.icc);
    data.rowsPerStrip = data.height;

    // A band of rows is converted across the worker pool, each worker with its own cursor; the
    // rows then go to the file in order on this thread, with the progress reports.
    const uint32_t bandRows = std::min<uint32_t>(kRowsPerSaveBand, data.height);
    std::vector<RGBColor> band;
    std::vector<RGBColor> row;
    try {
        band.resize(size_t(bandRows) * data.width);
        row.resize(data.width);
    } catch (const std::bad_alloc&) {
        return false;
    }

    const std::string path = GetFileName();
    const NextName newFileNames = GetNewFileNames();
    qv::SafeSave out(path, placementFor(newFileNames), newFileNames);
    if (!out.open()) {
        reportSaveFailed(path);
        return false;
    }
    CTiffFile tiff;
    if (!tiff.Open(out.tempPath().c_str(), OpenModeWrite)) {
        out.abandon();
        reportSaveFailed(path);
        return false;
    }
    if (!tiff.SetHeaderNew(data)) {
        // A file the header cannot describe (a resolution of 0, a side beyond its fields) is
        // refused with the file still sound, and no room would help. Otherwise a write failed:
        // the header lays out the whole file, pixels and all, so it is the first write to meet
        // a full disk, and a failed write leaves the file failed, which its close reports.
        const bool writable = tiff.Close();
        out.abandon();
        if (!writable) {
            reportSaveFailed(path);
        }
        return false;
    }
    const bool report = progress && param;
    bool bandFailed = false;
    bool written = true;
    bool cancelled = false;
    for (uint32_t top = 0; top < data.height && written && !cancelled; top += bandRows) {
        const uint32_t rowsInBand = std::min(bandRows, data.height - top);
        try {
            qv::parallelRows(static_cast<int>(rowsInBand), [&](int begin, int end) {
                CReadRGBImage cursor(image, matrix, table, nullptr, nullptr);
                for (int r = begin; r < end; ++r) {
                    cursor.SetCurrentPos(0, static_cast<int>(top) + r);
                    cursor.ReadPixel(band.data() + size_t(r) * data.width, info.width);
                }
            });
        } catch (...) {
            bandFailed = true;
            break;
        }
        for (uint32_t i = 0; i < rowsInBand; ++i) {
            const uint32_t r = top + i;
            const RGBColor* converted = band.data() + size_t(i) * data.width;
            row.assign(converted, converted + data.width);
            if (!tiff.WriteLine(r, row, 0, data.width)) {
                written = false;
                break;
            }
            if (report && r % kRowsPerReport == 0 &&
                progress(qv::rowFraction(static_cast<long>(r), info.height), param) == 0) {
                if (cancel) {
                    *cancel = 1;
                }
                cancelled = true;
                break;
            }
        }
    }
    const bool closed = tiff.Close();
    // A cancel is the user's, and a band that could not be converted (no memory for the
    // workers) is no fault of the folder: the caller logs it as a failed save.
    if (cancelled || bandFailed) {
        out.abandon();
        return false;
    }
    if (!written || !closed || !out.commit()) {
        out.abandon();
        reportSaveFailed(path);
        return false;
    }
    if (newFileNames) {
        SetFileName(out.target());
    }
    return true;
}

bool ImageFileInfo::DoReload(_tagImageExFileInfo* /*info*/, CDNGTranspose** /*transform*/,
                             CRGBImage* /*image*/, PercentProgressProc /*progress*/,
                             void* /*param*/, char* /*cancel*/) {
    return false;
}

bool ImageFileInfo::CheckRawExt(const std::string& path) {
    const std::string ext = CFilePathUtils::GetFileExt(path);
    if (ext.empty()) {
        return false;
    }
    for (const std::string& candidate :
         qv::UserDefaults::standard().getStringArray(kRawExtensionsKey)) {
        if (::strcasecmp(candidate.c_str(), ext.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

void ImageFileInfo::SetNewFileNames(NextName nextName) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_NewFileNames = std::move(nextName);
}

ImageFileInfo::NextName ImageFileInfo::GetNewFileNames() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_NewFileNames;
}

void ImageFileInfo::SetNotSavePathErrorHook(SaveFailedHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gSaveFailedHook = std::move(hook);
}
