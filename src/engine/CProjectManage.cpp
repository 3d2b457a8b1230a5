// The project manager's state, construction, cached stage images and small accessors.
#include "engine/CProjectManage.h"

#include "foundation/CAccessRGBImage.h"
#include "foundation/CFile.h"
#include "foundation/CFilePathUtils.h"
#include "imagefiles/CImageEx.h"
#include "platform/CacheFolder.h"
#include "platform/codec/ImageCodec.h"

#include <filesystem>

namespace {

// The prefix handed to qv::makePrivateFolder when the constructor makes this instance's work
// folder.
constexpr const char* kWorkFolderPrefix = "pm-";
// A printf pattern for one stage's cache file: stageImagePath fills in the stage number, so stage
// 3 gives PMSIMG-3.tmp.
constexpr const char* kStageImageName = "PMSIMG-%d.tmp";
// Joined to the work folder once, in the constructor, to give m_strBackupImagePath.
constexpr const char* kBackupImageName = "PMB.tmp";
// Where nothing can be created: a manager whose folder could not be made fails every cache
// write instead of writing into a shared folder.
constexpr const char* kUnusableFolder = "/dev/null/Quorvel!2-pm";
// The codes setCursor acts on: 7 turns the view's spoit mode on, 8 turns it off, and any other
// code changes nothing.
constexpr int kSpoitOn = 7;
constexpr int kSpoitOff = 8;

// Builds folder + "/PMSIMG-k.tmp". The 32-byte buffer holds the name for any int k: 11 characters
// of text plus at most 11 for the number.
std::string stageImagePath(const std::string& folder, int k) {
    char name[32];
    std::snprintf(name, sizeof name, kStageImageName, k);
    return folder + "/" + name;
}

} // namespace

CTempFileInfo::~CTempFileInfo() = default;

// Sizes the lightness histogram to 256 buckets, the hue histogram to 360 and each of the three
// colour-change histograms to 256. It then fills the document table and opens one cache file per
// stage in the work folder.
CProjectManage::CProjectManage()
    : m_vHistogramL(256, 0), m_vHistogramHue(360, 0),
      m_vColorChangeHistogram{std::vector<unsigned long>(256, 0),
                              std::vector<unsigned long>(256, 0),
                              std::vector<unsigned long>(256, 0)} {
    m_pImageFileInfo = std::make_shared<ImageFileInfo>();
    m_strSaveFolder = CFilePathUtils::GetPictrePath();
    // m_pDocs is indexed by stage number. Stage 0 has no document, so Init, InitDoc and IsModifyed
    // only reach indices 1 to kStageCount.
    m_pDocs[0] = nullptr;
    m_pDocs[1] = &m_DNGParamDoc;
    m_pDocs[2] = &m_ChartDoc;
    m_pDocs[3] = &m_TrimmingDoc;
    m_pDocs[4] = &m_GrayCalibDoc;
    m_pDocs[5] = &m_ColorCalibDoc;
    m_pDocs[6] = &m_ColorChangeDoc;
    m_pDocs[7] = &m_FilterDoc;

    // Stage images of a large photograph run to gigabytes: they go to this instance's own
    // folder inside the process's cache folder, never to a shared or memory-backed one.
    m_strWorkFolder = qv::makePrivateFolder(qv::privateCacheDir(), kWorkFolderPrefix);
    // When no private folder could be made, the manager keeps an empty path out of every later
    // join. The opens below then fail, and SaveTempImage and LoadTempImage answer false for a file
    // that is not open.
    if (m_strWorkFolder.empty()) {
        m_strWorkFolder = kUnusableFolder;
    }
    // kStageCount + 1 slots, stage 0 included. An open that fails leaves that slot unusable
    // without raising an error.
    for (int k = 0; k <= kStageCount; ++k) {
        m_TempFiles[k].m_pFile = std::make_unique<CFile>();
        m_TempFiles[k].m_pFile->Open(stageImagePath(m_strWorkFolder, k),
                                     CFile::modeCreate | CFile::modeReadWrite);
    }
    m_strBackupImagePath = m_strWorkFolder + "/" + kBackupImageName;
}

// The cache files are released before the folder is removed. The fallback folder is never removed,
// and a failed removal is ignored through ec.
CProjectManage::~CProjectManage() {
    for (CTempFileInfo& slot : m_TempFiles) {
        slot.m_pFile.reset();
    }
    if (m_strWorkFolder != kUnusableFolder) {
        std::error_code ec;
        std::filesystem::remove_all(m_strWorkFolder, ec);
    }
}

void CProjectManage::Init() {
    ClearMembers();
    for (int k = 1; k <= kStageCount; ++k) {
        m_pDocs[k]->Init();
    }
    // -1 in both means no image is loaded and no stage's cache can be read.
    m_nStage = m_nValidStage = -1;
    FreeBeforeAfterImage();
    m_WorkImage.Init(0, 0);
    m_DNGThumbImage.Init(0, 0);
    ViewRefresh();
}

void CProjectManage::InitDoc() {
    for (int k = 1; k <= kStageCount; ++k) {
        m_pDocs[k]->Init();
    }
}

void CProjectManage::SetImageView(qv::ImageViewCallbacks* view) {
    m_ImageView = view;
}

void CProjectManage::SetFileView(qv::FileViewCallbacks* view) {
    m_FileView = view;
}

qv::FileViewCallbacks* CProjectManage::GetFileView() const {
    return m_FileView;
}

namespace {

// A changed document makes the cached images from its own stage on stale.
template <typename Doc>
bool assignDoc(Doc& held, const Doc& doc, short stage, short& validStage) {
    // An unchanged document is left alone and reported as no change, so the caller does not set
    // m_fModified.
    if (held.IsEqual(&doc)) {
        return false;
    }
    held = doc;
    // Only lowers m_nValidStage. With validStage 5, a change to stage 3 makes it 2, so stages 3
    // and later must be rebuilt. If validStage is already 1, it stays 1.
    if (validStage > stage - 1) {
        validStage = static_cast<short>(stage - 1);
    }
    return true;
}

} // namespace

void CProjectManage::SetDNGParamDoc(const CDNGParamDoc& doc) {
    // Each setter passes its own stage number, the same index its document has in m_pDocs.
    if (assignDoc(m_DNGParamDoc, doc, 1, m_nValidStage)) {
        m_fModified = 1;
    }
}

void CProjectManage::SetChartDoc(const CChartDoc& doc) {
    if (assignDoc(m_ChartDoc, doc, 2, m_nValidStage)) {
        m_fModified = 1;
    }
}

void CProjectManage::SetTrimmingDoc(const CTrimmingDoc& doc) {
    if (assignDoc(m_TrimmingDoc, doc, 3, m_nValidStage)) {
        m_fModified = 1;
    }
}

void CProjectManage::SetGrayCalibDoc(const CGrayCalibDoc& doc) {
    if (assignDoc(m_GrayCalibDoc, doc, 4, m_nValidStage)) {
        m_fModified = 1;
    }
}

void CProjectManage::SetColorCalibDoc(const CColorCalibDoc& doc) {
    if (assignDoc(m_ColorCalibDoc, doc, 5, m_nValidStage)) {
        m_fModified = 1;
    }
}

void CProjectManage::SetColorChangeDoc(const CColorChangeDoc& doc) {
    if (assignDoc(m_ColorChangeDoc, doc, 6, m_nValidStage)) {
        m_fModified = 1;
    }
}

void CProjectManage::SetFilterDoc(const CFilterDoc& doc) {
    if (assignDoc(m_FilterDoc, doc, 7, m_nValidStage)) {
        m_fModified = 1;
    }
}

void CProjectManage::SetFileFormat(int format) {
    // m_fModified is set only when the value really changes; the same holds for the JPEG quality
    // below.
    if (m_nFileFormat != format) {
        m_nFileFormat = format;
        m_fModified = 1;
    }
}

void CProjectManage::SetJpegQuality(int quality) {
    if (m_nJpegQuality != quality) {
        m_nJpegQuality = quality;
        m_fModified = 1;
    }
}

void CProjectManage::SetSaveFolder(const std::string& folder) {
    // Compares addresses, not text: any string other than m_strSaveFolder itself marks the project
    // modified, even one with equal content.
    if (&folder != &m_strSaveFolder) {
        m_strSaveFolder = folder;
        m_fModified = 1;
    }
}

void CProjectManage::SetDocCallback(short stage, PercentProgressProc proc, void* param) {
    // Stages outside 1 to kStageCount are ignored, so slot 0 never gets a document callback.
    if (stage >= 1 && stage <= kStageCount) {
        m_pDocCallback[stage] = proc;
        m_pDocCallbackParam[stage] = param;
    }
}

void CProjectManage::SetLoadCallback(PercentProgressProc proc, void* param) {
    m_pLoadCallback = proc;
    m_pLoadCallbackParam = param;
}

void CProjectManage::SetSaveCallback(PercentProgressProc proc, void* param) {
    m_pSaveCallback = proc;
    m_pSaveCallbackParam = param;
}

void CProjectManage::SetImageTempLoadCallback(RowProgressProc proc, void* param) {
    m_pImageTempLoadCallback = proc;
    m_pImageTempLoadCallbackParam = param;
}

void CProjectManage::SetImageTempSaveCallback(RowProgressProc proc, void* param) {
    m_pImageTempSaveCallback = proc;
    m_pImageTempSaveCallbackParam = param;
}

void CProjectManage::SetBatchCallback(BatchImageProc proc, void* param) {
    m_pBatchCallback = proc;
    m_pBatchCallbackParam = param;
}

void CProjectManage::SetEnableStageCallback(EnableStageProc proc, void* param) {
    m_pEnableStageCallback = proc;
    m_pEnableStageCallbackParam = param;
}

signed char CProjectManage::SetCheckStopDrawingImage(signed char stop) {
    // Always reports 1, whatever was stored.
    m_fStopDrawing.store(stop);
    return 1;
}

signed char CProjectManage::CheckStopDrawingImage() const {
    return m_fStopDrawing.load();
}

void CProjectManage::setCursor(int code) {
    if (!m_ImageView) {
        return;
    }
    if (code == kSpoitOn) {
        m_ImageView->SetSpoitMode(true);
    } else if (code == kSpoitOff) {
        m_ImageView->SetSpoitMode(false);
    }
}

void CProjectManage::DeleteCurrentImageFileInfo(const std::string& path) {
    // Acts only when an image is loaded and path names exactly the file it came from. For any
    // other path, the current image stays.
    if (m_nStage < 0 || !m_pImageFileInfo || m_pImageFileInfo->GetFileName() != path) {
        return;
    }
    // Drops the image from the view before freeing the work, before/after and DNG thumbnail
    // images.
    m_nStage = m_nValidStage = -1;
    ViewUpdateImageFileBefore(true, true);
    m_WorkImage.Init(0, 0);
    FreeBeforeAfterImage();
    m_DNGThumbImage.Init(0, 0);
}

void CProjectManage::SetOpenLogHook(OpenLogHook hook) {
    m_OpenLogHook = std::move(hook);
}

bool CProjectManage::IsImageReady() const {
    return IsReady() && m_nStage >= 0;
}

// Finds the highest modified stage at or below k, capped at kStageCount, or 0. For example, with k
// = 6 and only stages 2 and 4 modified, it answers 4. A k below 1 answers 0.
short CProjectManage::GetRealStage(short k) const {
    for (short i = std::min<short>(k, kStageCount); i >= 1; --i) {
        if (IsModifyed(i)) {
            return i;
        }
    }
    return 0;
}

bool CProjectManage::IsModifyed(short k) const {
    if (k < 1 || k > kStageCount || !m_pDocs[k] || !m_pDocs[k]->IsModifyed()) {
        return false;
    }
    // Raw development needs a raw colour transform to work on.
    return k != 1 || CurrentTransform() != nullptr;
}

long CProjectManage::GetWidthAtStage(short k) const {
    // Width and height come from the cache slot of the last stage that changes the image, because
    // unmodified stages write nothing new.
    return m_TempFiles[GetRealStage(k)].m_nWidth;
}

long CProjectManage::GetHeightAtStage(short k) const {
    return m_TempFiles[GetRealStage(k)].m_nHeight;
}

float CProjectManage::GetDPI() const {
    return IsImageReady() && m_pImageFileInfo ? m_pImageFileInfo->GetDPI() : 0.0f;
}

std::string CProjectManage::GetFileNameString() const {
    if (!IsImageReady() || !m_pImageFileInfo) {
        return {};
    }
    return CFilePathUtils::GetFilename(m_pImageFileInfo->GetFileName());
}

std::string CProjectManage::GetFileTypeString() const {
    if (!IsImageReady() || !m_pImageFileInfo) {
        return {};
    }
    // Labels indexed by file type 1 to 5; any other type gets an empty label. For type 4 at 6000
    // by 4000 the result is "DNG 6000x4000", and an unknown type gives " 6000x4000".
    static const char* const kTypeNames[] = {"", "TIFF(16bit)", "TIFF(8bit)", "JPEG", "DNG", "RAW"};
    const int type = m_pImageFileInfo->GetFileType();
    std::string text = type >= 1 && type <= 5 ? kTypeNames[type] : "";
    if (type == ImageFileInfo::kTypeJpeg) {
        // Code 3 stands for every file the platform decoder reads, compressed TIFFs among
        // them: the label names what the file is.
        qv::ImageInfo info;
        // For example, a 16-bit compressed TIFF reported as type 3 is labelled "TIFF(16bit)"
        // instead of "JPEG".
        if (qv::probeImageFile(m_pImageFileInfo->GetFileName(), info) &&
            info.format == qv::ImageFormat::Tiff && info.bitsPerSample > 0) {
            text = "TIFF(" + std::to_string(info.bitsPerSample) + "bit)";
        }
    }
    text += " " + std::to_string(m_pImageFileInfo->GetWidth()) + "x" +
            std::to_string(m_pImageFileInfo->GetHeight());
    return text;
}

std::string CProjectManage::GetInputColorSpaceString() const {
    return IsImageReady() ? m_strInputColorSpace : std::string();
}

const CDNGTranspose* CProjectManage::CurrentTransform() const {
    return m_pImageFileInfo ? m_pImageFileInfo->GetDNGTranspose() : nullptr;
}

bool CProjectManage::SaveTempImage(CRGBImage& image, short k, RowProgressProc cb, void* param) {
    if (k < 0 || k > kStageCount) {
        return false;
    }
    // Size is recorded and the slot marked unreadable before the open check. A missing file or a
    // failed save therefore leaves a slot that LoadTempImage refuses.
    CTempFileInfo& slot = m_TempFiles[k];
    slot.m_nWidth = image.GetWidth();
    slot.m_nHeight = image.GetHeight();
    slot.m_fValid = false;
    if (!slot.m_pFile || !slot.m_pFile->IsOpen()) {
        return false;
    }
    char cancel = 0;
    const bool saved = cb ? image.Save(*slot.m_pFile, cb, param, &cancel) : image.Save(*slot.m_pFile);
    // A full disk leaves a short file: that slot is never read back as an image.
    slot.m_fValid = saved;
    return saved;
}

bool CProjectManage::LoadTempImage(CRGBImage& image, short k, RowProgressProc cb, void* param) {
    if (k < 0 || k > kStageCount) {
        return false;
    }
    CTempFileInfo& slot = m_TempFiles[k];
    if (!slot.m_fValid || !slot.m_pFile || !slot.m_pFile->IsOpen()) {
        return false;
    }
    char cancel = 0;
    // The progress form is used only when both cb and param are set; SaveTempImage needs only cb.
    if (cb && param) {
        return image.Load(*slot.m_pFile, cb, param, &cancel);
    }
    return image.Load(*slot.m_pFile);
}

void CProjectManage::ViewUpdateImageFileBefore(bool before, bool after) {
    // Each View wrapper forwards only when a view has been attached with SetImageView; without one
    // it does nothing.
    if (m_ImageView) {
        m_ImageView->UpdateImageFileBefore(before, after);
    }
}

void CProjectManage::ViewSettlePreview() {
    if (m_ImageView) {
        m_ImageView->SettlePreview();
    }
}

void CProjectManage::ViewUpdateDispImage() {
    if (m_ImageView) {
        m_ImageView->UpdateDispImage();
    }
}

void CProjectManage::ViewRefresh() {
    if (m_ImageView) {
        m_ImageView->Refresh();
    }
}

void CProjectManage::ViewUpdateImageDoc() {
    if (m_ImageView) {
        m_ImageView->UpdateImageDoc();
    }
}

void CProjectManage::ViewUpdateDispMode() {
    if (m_ImageView) {
        m_ImageView->UpdateDispMode();
    }
}
