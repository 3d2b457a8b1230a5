// Saving images, the batch with its log, and the parameter document.
#include "engine/CProjectManage.h"

#include "engine/docs/StageProgress.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CFilePathUtils.h"
#include "foundation/CIniFile.h"
#include "foundation/CUtils.h"
#include "foundation/WorkerPool.h"
#include "platform/LargeBuffer.h"
#include "platform/ReadFile.h"
#include "platform/SafeSave.h"
#include "platform/StringTable.h"
#include "platform/codec/JpegCodec.h"
#include "platform/plist/PlistText.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr short kDispAfter = 2;
constexpr int kFormatJpeg = 3;
constexpr short kTrimmingStage = 3;
constexpr long kOptionNormal = 1;
constexpr long kOptionFixed = 2;
constexpr long kOptionFit = 3;

constexpr const char* kLogName = "batch_log";
constexpr const char* kLogTarget = "Batch_log.txt";
constexpr const char* kDocTempName = "PMSDOC.tmp";
constexpr const char* kLinkDocFolder = "~hbp";
constexpr const char* kLinkDocExt = ".hbp";

constexpr const char* kLogStart = "IDS_LogStringStart";
constexpr const char* kLogOpenError = "IDS_LogStringOpenError";
constexpr const char* kLogOpen = "IDS_LogStringOpen";
constexpr const char* kLogSave = "IDS_LogStringSave";
constexpr const char* kLogSaveError = "IDS_LogStringSaveError";
constexpr const char* kLogCanceled = "IDS_LogStringCanceled";
constexpr const char* kLogEnd = "IDS_LogStringEnd";

// The seven sections of a parameter document.
constexpr const char* kDocSections[] = {"hbDNGParamDoc",   "hbChartDoc",      "hbTrimmingDoc",
                                        "hbGrayCalibDoc",  "hbColorCalibDoc", "hbColorChangeDoc",
                                        "hbFilterDoc"};

bool hasExtension(const std::string& ext, std::initializer_list<const char*> accepted) {
    for (const char* a : accepted) {
        if (::strcasecmp(ext.c_str(), a) == 0) {
            return true;
        }
    }
    return false;
}

// Every line goes in with its own open, append and close, straight into the output folder,
// so a batch that is killed leaves the log of every image it finished. The text stays as it
// is: paths are bytes.
void appendToLog(const std::string& log, const std::string& text) {
    if (log.empty()) {
        return;
    }
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

// libjpeg's DCT scaling gives these reductions for a fraction of a full decode.
constexpr int kJpegScales[] = {8, 4, 2};
// A reduced image is used only when it has at least 3/2 the output's pixels a side: nearer to
// the output's size its coarser pixels move edges and noise visibly against the full-size fit.
constexpr long kReducedMarginNum = 3;
constexpr long kReducedMarginDen = 2;

struct FitProgress {
    PercentProgressProc proc;
    void* context;
};

signed char fitProgressProc(unsigned long done, unsigned long total, void* param) {
    const auto* p = static_cast<const FitProgress*>(param);
    return qv::reportRowProgress(p->proc, p->context, static_cast<long>(done),
                                 static_cast<long>(total))
               ? 1
               : 0;
}

// The fitted size of a full-size image and the largest JPEG reduction whose decoded image still
// covers it with a margin, so that the resample only ever reduces and the output size is what a
// full decode would give.
struct FitPlan {
    long outWidth = 0;
    long outHeight = 0;
    int scaleDenom = 1;
};

bool planFit(const ImageFileInfo& entry, long boxWidth, long boxHeight, FitPlan& plan) {
    plan = FitPlan{};
    const long width = entry.GetWidth();
    const long height = entry.GetHeight();
    if (!CTrimmingDoc::FitSize(width, height, boxWidth, boxHeight, plan.outWidth,
                               plan.outHeight)) {
        return false;
    }
    if (entry.GetFileType() == ImageFileInfo::kTypeJpeg) {
        for (int denom : kJpegScales) {
            if (qv::reducedJpegSide(static_cast<int>(width), denom) * kReducedMarginDen >=
                    plan.outWidth * kReducedMarginNum &&
                qv::reducedJpegSide(static_cast<int>(height), denom) * kReducedMarginDen >=
                    plan.outHeight * kReducedMarginNum) {
                plan.scaleDenom = denom;
                break;
            }
        }
    }
    return true;
}

// The next images' files decoded on workers of the process's pool while the batch thread works
// on the current one: reduced for a direct fit, whole for an image loaded at full size. Decoding
// is the longest serial step of an image, so with processors to spare two files are decoded
// ahead at once. A decode only reads its file into its own bitmap: every callback, log line and
// save stays on the batch thread, and a stop leaves nothing behind but bitmaps that are dropped.
class Prefetch {
public:
    Prefetch() : m_depth(qv::WorkerPool::shared().concurrency() >= 4 ? 2 : 1) {}
    Prefetch(const Prefetch&) = delete;
    Prefetch& operator=(const Prefetch&) = delete;
    // Decodes still running end before the batch does, so that no file stays open after it.
    ~Prefetch() {
        for (Pending& p : m_pending) {
            if (p.bitmap.valid()) {
                p.bitmap.wait();
            }
        }
    }

    int depth() const { return m_depth; }
    bool pending(int index) const {
        return std::any_of(m_pending.begin(), m_pending.end(),
                           [index](const Pending& p) { return p.index == index; });
    }

    void start(int index, const std::string& file, int denom) {
        Pending p{index, file, denom, {}};
        try {
            p.bitmap = qv::WorkerPool::shared().submit([file, denom] {
                auto decoded = std::make_unique<CImageEx>();
                if (denom > 1) {
                    decoded->LoadReducedJpeg(file.c_str(), denom);
                } else {
                    decoded->Load(file.c_str());
                }
                return decoded;
            });
            m_pending.push_back(std::move(p));
        } catch (...) {
            // Without a worker the batch thread decodes the image when it comes to it.
        }
    }

    // The bitmap of image index, file at denom, when it was decoded ahead (null otherwise).
    // Decodes for images before it are dropped.
    std::unique_ptr<CImageEx> take(int index, const std::string& file, int denom) {
        while (!m_pending.empty() && m_pending.front().index < index) {
            m_pending.pop_front();
        }
        std::unique_ptr<CImageEx> out;
        if (m_pending.empty() || m_pending.front().index != index) {
            return out;
        }
        Pending p = std::move(m_pending.front());
        m_pending.pop_front();
        try {
            std::unique_ptr<CImageEx> got = p.bitmap.get();
            if (file == p.path && denom == p.denom && got && got->m_fValid && got->m_pImageRep) {
                out = std::move(got);
            }
        } catch (...) {
        }
        return out;
    }

private:
    struct Pending {
        int index;
        std::string path;
        int denom;
        std::future<std::unique_ptr<CImageEx>> bitmap;
    };
    int m_depth;
    std::deque<Pending> m_pending;
};

std::string withSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// Makes the batch's log file in the output folder under the first free name of
// "Batch_log.txt", "Batch_log_00002.txt", …, created exclusively, so that no earlier log (nor
// a link planted under the name) is ever written into. Empty when none can be made: the
// batch then runs without a log.
std::string createLogFile(const std::string& folder) {
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string path = withSlash(folder) + kLogTarget;
        CUtils::GetUniqFileName(path);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

// The output name of an entry before it is made unique: the folder, the entry's file name and
// the extension the format takes.
std::string outputBase(const std::string& folder, int format, const std::string& entryPath) {
    const std::string name = CFilePathUtils::GetFilename(entryPath);
    const std::string ext = CFilePathUtils::GetFileExt(name);
    std::string outName = name;
    if (format == kFormatJpeg) {
        if (!hasExtension(ext, {"jpeg", "jpg"})) {
            outName = CFilePathUtils::RemoveFileExt(name) + ".jpeg";
        }
    } else if (!hasExtension(ext, {"tiff", "tif"})) {
        outName = CFilePathUtils::RemoveFileExt(name) + ".tiff";
    }
    return withSlash(folder) + outName;
}

} // namespace

std::string CProjectManage::MakeOutputPath(const std::string& entryPath) const {
    std::string path = outputBase(m_strSaveFolder, m_nFileFormat, entryPath);
    CUtils::GetUniqFileName(path);
    return path;
}

bool CProjectManage::SaveWorkImage(const _tagImageExFileInfo& info, std::string& path, int type,
                                   int quality, char* cancel,
                                   const ImageFileInfo::NextName& newFileNames) {
    ImageFileInfo output;
    output.SetMainImageInfo(info);
    output.SetFileName(path);
    output.SetNewFileNames(newFileNames);
    output.SetFileType(type);
    std::vector<unsigned char> profile;
    if (m_pWcsProfile) {
        m_pWcsProfile->GetImage(profile);
    }
    output.SetICCProfile(profile);
    output.SetJpegQuality(quality);
    if (m_pSaveCallback) {
        m_pSaveCallback(0.0, m_pSaveCallbackParam);
    }
    const bool saved = output.Save(&m_WorkImage, nullptr, &m_WcsLtoNL, m_pSaveCallback,
                                   m_pSaveCallbackParam, cancel);
    if (m_pSaveCallback) {
        m_pSaveCallback(100.0, m_pSaveCallbackParam);
    }
    if (saved) {
        path = output.GetFileName();
    }
    return saved;
}

signed char CProjectManage::Save(const ImageFileInfo* entry, signed char keepDisplay, long dpi,
                                 std::string* outPath, signed char* cancel) {
    if (cancel) {
        *cancel = 0;
    }
    if (!entry) {
        return 0;
    }
    const short previous = m_nDispImage;
    if (!keepDisplay) {
        SwitchDispImage(kDispAfter);
    }
    _tagImageExFileInfo info{};
    entry->GetMainImageInfo(info);
    const std::string base = outputBase(m_strSaveFolder, m_nFileFormat, entry->GetFileName());
    std::string path = base;
    CUtils::GetUniqFileName(path);
    // The name was free when it was chosen, but the picture is written only now: another
    // writer (another batch, any program) may have taken it meanwhile. The output then goes to
    // the first name that is free by the time it is complete, and the other file stays.
    auto nextFreeName = [base](std::string& taken) {
        std::string next = base;
        CUtils::GetUniqFileName(next);
        if (next == taken) {
            return false;
        }
        taken = std::move(next);
        return true;
    };
    info.format = m_nFileFormat;
    info.width = static_cast<int>(m_WorkImage.GetWidth());
    info.height = static_cast<int>(m_WorkImage.GetHeight());
    if (dpi >= 0) {
        info.hRes = static_cast<float>(dpi);
    }
    info.vRes = info.hRes;
    char saveCancel = 0;
    const bool saved =
        SaveWorkImage(info, path, m_nFileFormat, m_nJpegQuality, &saveCancel, nextFreeName);
    if (!keepDisplay) {
        SwitchDispImage(previous);
    }
    if (cancel) {
        *cancel = saveCancel;
    }
    if (saved && outPath) {
        *outPath = path;
    }
    return saved ? 1 : 0;
}

void CProjectManage::SaveCurrentImage(const std::string& path, int type, int quality) {
    _tagImageExFileInfo info{};
    if (m_pImageFileInfo) {
        m_pImageFileInfo->GetMainImageInfo(info);
    }
    info.format = type;
    info.width = static_cast<int>(m_WorkImage.GetWidth());
    info.height = static_cast<int>(m_WorkImage.GetHeight());
    info.vRes = info.hRes;
    if (m_TrimmingDoc.IsModifyed()) {
        _TrimmingDocData trimming;
        m_TrimmingDoc.GetTrimmingDocData(trimming);
        info.hRes = info.vRes = static_cast<float>(trimming.SizeDPI);
    }
    // The user chose this path: a file there is replaced.
    std::string target = path;
    char saveCancel = 0;
    SaveWorkImage(info, target, type, quality, &saveCancel);
}

void CProjectManage::PreBatch() {
    m_fNowBatch.store(true);
    if (IsImageReady()) {
        FreeBeforeAfterImage();
    }
}

void CProjectManage::PostBatch() {
    m_fNowBatch.store(false);
    if (IsImageReady()) {
        ViewUpdateImageFileBefore(true, true);
    }
}

void CProjectManage::GetBatchEnableStage(_tagEnableStage& flags) {
    flags = _tagEnableStage{};
    if (IsModifyed(1) && m_FileView) {
        const int n = m_FileView->GetImageFileInfoCountOnlyCheckOn();
        for (int i = 0; i < n; ++i) {
            std::shared_ptr<ImageFileInfo> entry = m_FileView->GetImageFileInfoCountOnlyCheckOnToIndex(i);
            if (entry && entry->GetDNGTranspose()) {
                flags.flags[0] = 1;
                break;
            }
        }
    }
    for (short k = 2; k <= kStageCount; ++k) {
        flags.flags[k - 1] = static_cast<char>(IsModifyed(k));
    }
}

void CProjectManage::Batch(BatchMode mode, const std::string& docPath, signed char resize,
                           long width, long height) {
    const int n = m_FileView ? m_FileView->GetImageFileInfoCountOnlyCheckOn() : 0;
    if (n <= 0) {
        return;
    }
    // The batch's large buffers (decoded bitmaps, working images, encoder input) come back for
    // the next image instead of fresh pages from the kernel.
    qv::LargeBufferReuse reuseBuffers;
    // The project's image waits in memory: exchanged, not copied, and back exactly whatever
    // the disk holds.
    const bool keepImage = IsImageReady();
    CRGBImage backup;
    const bool swapped = keepImage && backup.Swap(m_WorkImage);

    std::unique_ptr<CBaseDoc> clones[kStageCount + 1];
    for (int k = 1; k <= kStageCount; ++k) {
        clones[k].reset(m_pDocs[k]->NewClone());
    }
    auto restoreDocs = [&] {
        for (int k = 1; k <= kStageCount; ++k) {
            if (clones[k]) {
                m_pDocs[k]->Copy(clones[k].get());
            }
        }
    };

    // The documents each image will be given, where the batch fixes them: with none of them
    // touching the image before trimming, a fitted image can be decoded small and resampled
    // straight into the working image.
    // The parameter file is parsed once for the whole batch, not once for every image.
    std::optional<CIniFile::ReadScope> docScope;
    if (mode == kBatchLoadDocs) {
        docScope.emplace(docPath);
    }
    std::unique_ptr<CBaseDoc> fromDocPath[kStageCount + 1];
    const bool fit = (mode == kBatchFixedDocs || mode == kBatchLoadDocs) && resize;
    if (fit && mode == kBatchLoadDocs) {
        for (int k = 1; k <= kStageCount; ++k) {
            fromDocPath[k].reset(m_pDocs[k]->NewClone());
            if (fromDocPath[k]) {
                fromDocPath[k]->Load(docPath.c_str());
            }
        }
    }
    auto untouchedBeforeFit = [&](const ImageFileInfo& entry) {
        if (!fit) {
            return false;
        }
        const auto& docs = mode == kBatchFixedDocs ? clones : fromDocPath;
        for (int k = 1; k <= kTrimmingStage; ++k) {
            if (!docs[k]) {
                return false;
            }
        }
        return !(docs[1]->IsModifyed() && entry.GetDNGTranspose() != nullptr) &&
               !docs[2]->IsModifyed() && !docs[kTrimmingStage]->IsModifyed();
    };
    // The decoded image of the direct fit; its block serves every image of the batch.
    CRGBImage decoded;
    Prefetch prefetch;

    const std::string log = createLogFile(m_strSaveFolder);
    LogOutStart(log);
    bool keepGoing = true;
    short previousSaveFailed = 0;
    for (int i = 0; i < n && keepGoing; ++i) {
        std::shared_ptr<ImageFileInfo> entry = m_FileView->GetImageFileInfoCountOnlyCheckOnToIndex(i);
        if (!entry) {
            continue;
        }
        if (m_pBatchCallback &&
            m_pBatchCallback(static_cast<unsigned long>(i), static_cast<unsigned long>(n),
                             entry.get(), previousSaveFailed, m_pBatchCallbackParam) == 0) {
            keepGoing = false;
            break;
        }
        FitPlan plan;
        bool direct = untouchedBeforeFit(*entry) && planFit(*entry, width, height, plan);
        // The scale this image's JPEG is decoded at: reduced for a direct fit, else whole.
        const int denom = direct ? plan.scaleDenom : 1;
        std::unique_ptr<CImageEx> bitmap =
            entry->GetFileType() == ImageFileInfo::kTypeJpeg
                ? prefetch.take(i, entry->GetFileName(), denom)
                : nullptr;
        // The next JPEGs are decoded while this image is converted, resampled and saved.
        for (int j = i + 1; j < n && j <= i + prefetch.depth(); ++j) {
            if (prefetch.pending(j)) {
                continue;
            }
            std::shared_ptr<ImageFileInfo> next =
                m_FileView->GetImageFileInfoCountOnlyCheckOnToIndex(j);
            if (next && next->GetFileType() == ImageFileInfo::kTypeJpeg) {
                FitPlan nextPlan;
                const bool nextDirect =
                    untouchedBeforeFit(*next) && planFit(*next, width, height, nextPlan);
                prefetch.start(j, next->GetFileName(), nextDirect ? nextPlan.scaleDenom : 1);
            }
        }
        signed char loadCancel = 0;
        bool loaded;
        if (direct) {
            m_WorkImage.Swap(decoded);
            loaded = LoadEntry(entry, 1, plan.scaleDenom, &loadCancel, bitmap.get()) != 0;
            // The file may have changed since it was listed (another size, no longer a JPEG):
            // what was decoded must still cover the output of the file as it is now, else the
            // whole file is read as any other image would be.
            FitPlan now;
            const bool stale =
                loaded && (!planFit(*entry, width, height, now) || now.outWidth != plan.outWidth ||
                           now.outHeight != plan.outHeight ||
                           m_WorkImage.GetWidth() < static_cast<uint32_t>(plan.outWidth) ||
                           m_WorkImage.GetHeight() < static_cast<uint32_t>(plan.outHeight));
            if (!loadCancel && (stale || (!loaded && (plan.scaleDenom > 1 || bitmap)))) {
                direct = false;
                if (plan.scaleDenom > 1 || !loaded) {
                    loaded = Load(entry, 1, &loadCancel) != 0;
                }
            }
        } else if (bitmap) {
            loaded = LoadEntry(entry, 1, 1, &loadCancel, bitmap.get()) != 0;
            // A file that changed after it was decoded ahead is read again as it is now; with
            // the documents as they are, a failed load has reset them, so there it stands.
            if (!loaded && !loadCancel && mode != kBatchUseDocs) {
                loaded = Load(entry, 1, &loadCancel) != 0;
            }
        } else {
            loaded = Load(entry, 1, &loadCancel) != 0;
        }
        if (loadCancel) {
            keepGoing = false;
            break;
        }
        std::vector<std::string> messages;
        bool saved = false;
        previousSaveFailed = 0;
        std::string outPath;
        if (!loaded) {
            // The failed load reset the documents; the next image starts from the batch's own.
            restoreDocs();
        } else {
            tagBATCHOPTIONPARAM option{kOptionNormal, 0, 0};
            if (mode == kBatchFixedDocs) {
                restoreDocs();
            } else if (mode == kBatchLoadDocs) {
                for (int k = 1; k <= kStageCount; ++k) {
                    m_pDocs[k]->Load(docPath.c_str());
                }
            }
            if (mode == kBatchFixedDocs || mode == kBatchLoadDocs) {
                option = resize ? tagBATCHOPTIONPARAM{kOptionFit, width, height}
                                : tagBATCHOPTIONPARAM{kOptionFixed, 0, 0};
            }
            if (m_pEnableStageCallback) {
                _tagEnableStage flags;
                GetBatchEnableStage(flags);
                if (option.kind == kOptionFit) {
                    flags.flags[kTrimmingStage - 1] = 1;
                }
                m_pEnableStageCallback(flags, m_pEnableStageCallbackParam);
            }
            const CDNGTranspose* transform = entry->GetDNGTranspose();
            bool canceled = false;
            for (short k = 1; k <= kStageCount && keepGoing; ++k) {
                const bool effective = k == 1 ? m_pDocs[1]->IsModifyed() && transform != nullptr
                                              : m_pDocs[k]->IsModifyed();
                const bool fitNow = k == kTrimmingStage && option.kind == kOptionFit;
                if (fitNow && direct &&
                    (plan.scaleDenom != 1 ||
                     m_WorkImage.GetWidth() != static_cast<uint32_t>(plan.outWidth) ||
                     m_WorkImage.GetHeight() != static_cast<uint32_t>(plan.outHeight))) {
                    decoded.Swap(m_WorkImage);
                    keepGoing = ApplyFit(decoded, entry->GetWidth(), entry->GetHeight(), plan.scaleDenom,
                                         plan.outWidth, plan.outHeight, &canceled);
                } else if (effective || fitNow) {
                    keepGoing = ApplyStage(k, transform, &option, &messages, &canceled);
                }
            }
            // A stop ends the batch without a line for this image; a stage that failed on its
            // own is this image's error: it is logged as not saved and ends the batch as a
            // failed save does.
            const bool stageFailed = !keepGoing && !canceled;
            if (!keepGoing && canceled) {
                break;
            }
            if (stageFailed) {
                keepGoing = true;
            }
            long dpi = -1;
            if (m_TrimmingDoc.IsModifyed() && mode == kBatchUseDocs) {
                _TrimmingDocData trimming;
                m_TrimmingDoc.GetTrimmingDocData(trimming);
                dpi = trimming.SizeDPI;
            }
            signed char saveCancel = 0;
            saved = !stageFailed && Save(entry.get(), 1, dpi, &outPath, &saveCancel) != 0;
            if (saveCancel) {
                keepGoing = false;
            }
            previousSaveFailed = saved ? 0 : 1;
        }
        LogOutByImage(log, entry->GetFileName(), loaded, messages, outPath, saved);
        if (loaded && !saved) {
            break;
        }
    }
    restoreDocs();
    if (swapped) {
        m_WorkImage.Swap(backup);
    } else if (!keepImage) {
        m_WorkImage.Init(0, 0);
    }
    LogOutEnd(log, !keepGoing);
    MoveAndDisplayLog(log, m_strSaveFolder);
}

bool CProjectManage::ApplyFit(CRGBImage& source, long fullWidth, long fullHeight, int scaleDenom,
                              long outWidth, long outHeight, bool* canceled) {
    PercentProgressProc proc = m_pDocCallback[kTrimmingStage];
    void* context = m_pDocCallbackParam[kTrimmingStage];
    if (proc) {
        CAccessRGBImage lock(&m_WorkImage);
        proc(0.0, context);
    }
    FitProgress progress{proc, context};
    char cancel = 0;
    RowProgressProc rowProc = proc ? &fitProgressProc : nullptr;
    void* rowContext = proc ? &progress : nullptr;
    const bool done =
        (scaleDenom == 1
             ? m_WorkImage.TrimFrom(source, 0, 0, static_cast<int>(source.GetWidth()),
                                    static_cast<int>(source.GetHeight()),
                                    static_cast<int>(outWidth), static_cast<int>(outHeight),
                                    rowProc, rowContext, &cancel)
             : m_WorkImage.FitFromReduced(source, static_cast<int>(fullWidth),
                                          static_cast<int>(fullHeight), scaleDenom,
                                          static_cast<int>(outWidth), static_cast<int>(outHeight),
                                          rowProc, rowContext, &cancel)) &&
        !cancel;
    bool stopped = cancel != 0;
    if (proc) {
        CAccessRGBImage lock(&m_WorkImage);
        stopped = proc(100.0, context) == 0 || stopped;
    }
    if (canceled) {
        *canceled = !done && stopped;
    }
    return done;
}

std::string CProjectManage::MakeLogTempFileName() {
    return kLogName;
}

void CProjectManage::LogOutStart(const std::string& log) {
    appendToLog(log, qv::localizedString(kLogStart) + CUtils::GetCurrentTimeString() + "\n\n");
}

void CProjectManage::LogOutByImage(const std::string& log, const std::string& imagePath,
                                   signed char opened, const std::vector<std::string>& messages,
                                   const std::string& outPath, signed char saved) {
    if (!opened) {
        appendToLog(log, imagePath + qv::localizedString(kLogOpenError) + "\n");
        appendToLog(log, "\n");
        return;
    }
    appendToLog(log, imagePath + qv::localizedString(kLogOpen) + "\n");
    if (saved) {
        for (const std::string& line : messages) {
            appendToLog(log, line + "\n");
        }
        appendToLog(log, outPath + qv::localizedString(kLogSave) + "\n");
    } else {
        appendToLog(log, qv::localizedString(kLogSaveError) + "\n");
    }
    appendToLog(log, "\n");
}

void CProjectManage::LogOutEnd(const std::string& log, signed char canceled) {
    appendToLog(log, qv::localizedString(canceled ? kLogCanceled : kLogEnd) +
                         CUtils::GetCurrentTimeString() + "\n");
}

void CProjectManage::MoveAndDisplayLog(const std::string& log, const std::string& /*folder*/) {
    // The log has been written in the output folder line by line: nothing is left to move.
    struct stat st;
    if (!log.empty() && ::lstat(log.c_str(), &st) == 0 && S_ISREG(st.st_mode) && m_OpenLogHook) {
        m_OpenLogHook(log);
    }
}

bool CProjectManage::SaveDoc(const std::string& path) {
    const std::string temporary = m_strWorkFolder + "/" + kDocTempName;
    ::unlink(temporary.c_str());
    bool written = true;
    for (int k = 1; k <= kStageCount; ++k) {
        written = m_pDocs[k]->Save(temporary.c_str()) && written;
    }
    std::string text;
    const bool ok = written &&
                    qv::readWholeFile(temporary, text) == qv::ReadFileResult::Ok &&
                    qv::writeFileAtomically(path, text);
    ::unlink(temporary.c_str());
    return ok;
}

bool CProjectManage::LoadDoc(const std::string& path) {
    // One parse serves the check and every document's keys.
    CIniFile::ReadScope scope(path);
    // Only a property list holding at least one of the sections is a parameter document;
    // anything else would silently reset every document to its defaults.
    if (scope.State() != qv::SettingsFileState::Ok) {
        return false;
    }
    const qv::PlistDict& top = scope.Top();
    bool any = false;
    for (const char* section : kDocSections) {
        auto it = top.find(section);
        any = any || (it != top.end() && it->second.isDict());
    }
    if (!any) {
        return false;
    }
    for (int k = 1; k <= kStageCount; ++k) {
        m_pDocs[k]->Load(path.c_str());
    }
    // Every cached stage image was made with the documents just replaced.
    if (m_nValidStage > 0) {
        m_nValidStage = 0;
    }
    return true;
}

bool CProjectManage::SaveProject(const std::string& /*path*/) {
    // Nothing is stored in a project file; the old remnant moved an empty file over the path.
    return false;
}

signed char CProjectManage::GetImageLinkDocPath(const std::string& imagePath, signed char create,
                                                std::string& dst) {
    const std::string folder = CFilePathUtils::GetPath(imagePath);
    const std::string linkFolder = withSlash(folder) + kLinkDocFolder;
    if (create) {
        std::error_code ec;
        std::filesystem::create_directory(linkFolder, ec);
    }
    dst = linkFolder + "/" + CFilePathUtils::GetFilename(imagePath) + kLinkDocExt;
    return 1;
}

void CProjectManage::SaveImageLinkDoc() {}

void CProjectManage::LoadImageLinkDoc(const std::string& /*path*/, long /*a*/, long /*b*/,
                                      long /*c*/) {}
