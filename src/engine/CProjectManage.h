#pragma once

#include "engine/CColorConverter.h"
#include "engine/ImageFileInfo.h"
#include "engine/ProjectViews.h"
#include "engine/docs/CChartDoc.h"
#include "engine/docs/CColorCalibDoc.h"
#include "engine/docs/CColorChangeDoc.h"
#include "engine/docs/CDNGParamDoc.h"
#include "engine/docs/CFilterDoc.h"
#include "engine/docs/CGrayCalibDoc.h"
#include "engine/docs/CTrimmingDoc.h"
#include "foundation/CByteLChImage.h"
#include "foundation/CCIELCh.h"
#include "foundation/CCIELab.h"
#include "foundation/CCIEXYZ.h"
#include "foundation/CCIEYxy.h"
#include "foundation/CPoint.h"
#include "foundation/CRGBImage.h"
#include "foundation/CRect.h"
#include "foundation/RowProgressProc.h"
#include "foundation/T2DArray.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFile;
class CImageEx;

// Once before every batch image: index, count, the entry, a flag (always 0) and the context; 0
// stops the batch.
typedef long (*BatchImageProc)(unsigned long index, unsigned long count, ImageFileInfo* entry,
                               short flag, void* param);

// Which stages the coming operation applies: flags[k - 1] is 1 for stage k (1 raw
// development ... 7 sharpening and noise reduction).
struct _tagEnableStage {
    char flags[7] = {0, 0, 0, 0, 0, 0, 0};
};

typedef void (*EnableStageProc)(const _tagEnableStage& flags, void* param);

// A chart patch as measured after the chart and tone corrections, and its reference.
struct _TwoCIELCh {
    CCIELCh first;
    CCIELCh second;
};

// One cached stage image: its file and the size last written into it.
class CTempFileInfo {
public:
    CTempFileInfo() = default;
    virtual ~CTempFileInfo();
    CTempFileInfo(const CTempFileInfo&) = delete;
    CTempFileInfo& operator=(const CTempFileInfo&) = delete;

    std::unique_ptr<CFile> m_pFile;
    long m_nWidth = 0;
    long m_nHeight = 0;
    // The image written last is complete in the file; a failed write makes the slot unusable
    // until it is written again.
    bool m_fValid = false;
};

// The project manager: the image being corrected, the seven stage documents, the before and
// after previews, a cached image for every stage of the pipeline, the batch and the parameter
// document. Stage k (0..7) is the loaded image after the first k documents.
//
// It has no lock of its own: callers keep the preview away from the working image through the
// stop-drawing and batch flags and the image's lock. Callbacks and view messages run on the
// calling thread.
class CProjectManage : public CColorConverter {
public:
    enum BatchMode {
        kBatchUseDocs = 1,     // the documents as they are
        kBatchFixedDocs = 2,   // every image starts from the documents held when the batch began
        kBatchLoadDocs = 3,    // every image reads its documents from a parameter document
    };

    CProjectManage();
    ~CProjectManage() override;

    // --- state ---
    void Init();
    void InitDoc();
    void SetImageView(qv::ImageViewCallbacks* view);
    void SetFileView(qv::FileViewCallbacks* view);
    qv::FileViewCallbacks* GetFileView() const;

    void SetDNGParamDoc(const CDNGParamDoc& doc);
    void SetChartDoc(const CChartDoc& doc);
    void SetTrimmingDoc(const CTrimmingDoc& doc);
    void SetGrayCalibDoc(const CGrayCalibDoc& doc);
    void SetColorCalibDoc(const CColorCalibDoc& doc);
    void SetColorChangeDoc(const CColorChangeDoc& doc);
    void SetFilterDoc(const CFilterDoc& doc);
    // The document a stage pane edits: stage 0 is raw development … 6 the filter; null outside.
    const CBaseDoc* GetStageDoc(short stage) const {
        return stage >= 0 && stage < 7 ? m_pDocs[stage + 1] : nullptr;
    }

    void SetFileFormat(int format);
    int GetFileFormat() const { return m_nFileFormat; }
    void SetJpegQuality(int quality);
    int GetJpegQuality() const { return m_nJpegQuality; }
    void SetSaveFolder(const std::string& folder);
    std::string GetSaveFolder() const { return m_strSaveFolder; }
    bool IsProjectModified() const { return m_fModified != 0; }

    void SetDocCallback(short stage, PercentProgressProc proc, void* param);
    void SetLoadCallback(PercentProgressProc proc, void* param);
    void SetSaveCallback(PercentProgressProc proc, void* param);
    void SetImageTempLoadCallback(RowProgressProc proc, void* param);
    void SetImageTempSaveCallback(RowProgressProc proc, void* param);
    void SetBatchCallback(BatchImageProc proc, void* param);
    void SetEnableStageCallback(EnableStageProc proc, void* param);

    signed char SetCheckStopDrawingImage(signed char stop);
    signed char CheckStopDrawingImage() const;
    void setCursor(int code);
    virtual void DeleteCurrentImageFileInfo(const std::string& path);

    // Opens a finished batch log (the shell hands it to the desktop). None by default.
    using OpenLogHook = std::function<void(const std::string& path)>;
    void SetOpenLogHook(OpenLogHook hook);

    // --- queries ---
    bool IsImageReady() const;
    bool NowBatch() const { return m_fNowBatch.load(); }
    short GetDispImage() const { return m_nDispImage; }
    short GetStage() const { return m_nStage < 0 ? 0 : m_nStage; }
    short GetValidStage() const { return m_nValidStage; }
    unsigned GetWidth() const { return m_WorkImage.GetWidth(); }
    unsigned GetHeight() const { return m_WorkImage.GetHeight(); }
    short GetRealStage(short k) const;
    bool IsModifyed(short k) const;
    long GetWidthAtStage(short k) const;
    long GetHeightAtStage(short k) const;
    float GetDPI() const;
    std::string GetFileNameString() const;
    std::string GetFileTypeString() const;
    std::string GetInputColorSpaceString() const;
    std::shared_ptr<ImageFileInfo> GetCurrentImageFileInfo() const { return m_pImageFileInfo; }
    // This instance's private folder of stage images, batch backup and batch log.
    const std::string& GetWorkFolder() const { return m_strWorkFolder; }
    const std::string& GetBackupImagePath() const { return m_strBackupImagePath; }

    // --- loading, stages, edit document ---
    bool NewProject(const CColorProfile* wcs, const CColorProfile* input,
                    std::shared_ptr<CColorProfile> display);
    bool LoadProject(const std::string& path, const CColorProfile* wcs, const CColorProfile* input,
                     std::shared_ptr<CColorProfile> display);
    signed char Load(const std::shared_ptr<ImageFileInfo>& entry, signed char batch,
                     signed char* cancel);
    void SwitchStage(short stage, short dispImage, signed char reset);
    void SwitchDispImage(short dispImage);
    void SwitchStageEnableStage(short stage, _tagEnableStage& flags, signed char reset);
    void SetEditDoc(const CBaseDoc* doc);
    void BuildParamEditDoc();
    void ActiveEditDoc(signed char on);

    // --- previews and display images ---
    void SetBeforeImageSize(const CRect* rect, signed char& recreated);
    void SetAfterImageSize(const CRect* rect, signed char& recreated);
    void ClearBeforeImage();
    void ClearAfterImage();
    void FreeBeforeAfterImage();
    const CImageEx* GetBeforeImage() const { return m_pBeforeImage.get(); }
    const CImageEx* GetAfterImage() const { return m_pAfterImage.get(); }
    void BeforeImageToImageFileRect(const CRect* in, CRect& out) const;
    void AfterImageToImageFileRect(const CRect* in, CRect& out) const;
    void ImageFileToBeforeImageRect(const CRect* in, CRect& out) const;
    void ImageFileToAfterImageRect(const CRect* in, CRect& out) const;
    void GetUpdateAfterImageBlockSize(long& width, long& height) const;
    bool UpdateBeforeImage(const CRect* rect, short step);
    bool UpdateAfterImage(const CRect* rect, short step);
    short Render(qv::PreviewPainter& painter, const CRect* viewBounds, const CRect* dest,
                 const CRect* fileRect);
    short Render(qv::PreviewPainter& painter, const CImageEx* image, const CRect* dest,
                 const CRect* src) const;
    void SetDispMode(short mode);
    void SetDispEffect(short effect);
    short GetDispMode() const { return m_nDispMode; }
    short GetDispEffect() const { return m_nDispEffect; }
    // The range effects on the bytes of a bitmap's rectangle.
    static void DoRangeEffect(short effect, CImageEx* image, const CRect* rect);

    std::unique_ptr<CImageEx> GetImage();
    std::unique_ptr<CImageEx> GetSlideShowImage(ImageFileInfo* entry);

    void RefreshImage();
    bool CheckDisplayProfile(unsigned long displayID);
    bool IsDPShaperMatrixType() const;

    // --- saving, batch, parameter document ---
    signed char Save(const ImageFileInfo* entry, signed char keepDisplay, long dpi,
                     std::string* outPath, signed char* cancel);
    void SaveCurrentImage(const std::string& path, int type, int quality);
    void PreBatch();
    void Batch(BatchMode mode, const std::string& docPath, signed char resize, long width,
               long height);
    void PostBatch();
    void GetBatchEnableStage(_tagEnableStage& flags);
    bool SaveDoc(const std::string& path);
    bool LoadDoc(const std::string& path);
    bool SaveProject(const std::string& path);
    signed char GetImageLinkDocPath(const std::string& imagePath, signed char create,
                                    std::string& dst);
    void SaveImageLinkDoc();
    void LoadImageLinkDoc(const std::string& path, long a, long b, long c);
    // The output name of an entry: folder, extension by format, made unique.
    std::string MakeOutputPath(const std::string& entryPath) const;
    static std::string MakeLogTempFileName();

    // --- measurements ---
    bool GetWSRGBAverage(const CRect* rect, RGBColor& out, signed char noEdit);
    bool GetDPRGBAverage(const CRect* rect, RGBColor& out, signed char noEdit);
    bool GetXYZAverage(const CRect* rect, CCIEXYZ& out, signed char noEdit);
    bool GetYxyAverage(const CRect* rect, CCIEYxy& out, signed char noEdit);
    bool GetLabAverage(const CRect* rect, CCIELab& out, signed char noEdit);
    bool GetXYZData(const T2DArray<CPoint>& points, T2DArray<CCIEXYZ>& out);
    void GetChartGrayScale(std::vector<double>& levels);
    void GetChartColorData(std::vector<_TwoCIELCh>& pairs);
    static bool CompareHUp(const _TwoCIELCh& a, const _TwoCIELCh& b);
    void GetColorChangeHistogramC(std::vector<unsigned long>& hist, unsigned char lMin,
                                  unsigned char lMax, unsigned char hMin, unsigned char hMax);
    bool GetDNGAsShotInfo(long& temperature, long& tint);
    bool GetDNGDefaltXYZAverage(const CRect* rect, CCIEXYZ& out);
    void GetDNGHistogram(std::vector<unsigned long>& r, std::vector<unsigned long>& g,
                         std::vector<unsigned long>& b, std::vector<unsigned long>& l);

    // --- read directly by the stage editors ---
    CDNGParamDoc m_DNGParamDoc;
    CChartDoc m_ChartDoc;
    CTrimmingDoc m_TrimmingDoc;
    CGrayCalibDoc m_GrayCalibDoc;
    CColorCalibDoc m_ColorCalibDoc;
    CColorChangeDoc m_ColorChangeDoc;
    CFilterDoc m_FilterDoc;
    // [0] null, [k] the document of stage k.
    CBaseDoc* m_pDocs[8] = {};
    std::vector<unsigned long> m_vHistogramL;
    std::vector<unsigned long> m_vHistogramHue;
    std::vector<unsigned long> m_vColorChangeHistogram[3];
    std::unique_ptr<CBaseDoc> m_pEditDoc;

    static constexpr int kStageCount = 7;

protected:
    bool SaveTempImage(CRGBImage& image, short k, RowProgressProc cb, void* param);
    bool LoadTempImage(CRGBImage& image, short k, RowProgressProc cb, void* param);

    void LogOutStart(const std::string& log);
    void LogOutByImage(const std::string& log, const std::string& imagePath, signed char opened,
                       const std::vector<std::string>& messages, const std::string& outPath,
                       signed char saved);
    void LogOutEnd(const std::string& log, signed char canceled);
    void MoveAndDisplayLog(const std::string& log, const std::string& folder);

    // Helpers and state, open to subclasses (tests among them).
    void ViewUpdateImageFileBefore(bool before, bool after);
    void ViewSettlePreview();
    void ViewUpdateDispImage();
    void ViewRefresh();
    void ViewUpdateImageDoc();
    void ViewUpdateDispMode();
    void ComputeHistograms(short stage);
    // Writes the working image as a file of this description through the save callback; path
    // becomes the file written. With newFileNames the file is a new one (ImageFileInfo's
    // SetNewFileNames), else it replaces the file at path.
    bool SaveWorkImage(const _tagImageExFileInfo& info, std::string& path, int type, int quality,
                       char* cancel, const ImageFileInfo::NextName& newFileNames = {});
    // False when the document was not applied; canceled (when given) tells a stop asked for
    // through the stage's progress callback from a failure of the stage itself.
    bool ApplyStage(short k, const CDNGTranspose* transform, const tagBATCHOPTIONPARAM* option,
                    std::vector<std::string>* log, bool* canceled = nullptr);
    // Load at 1/scaleDenom of the file's size (a JPEG only, when scaleDenom is not 1).
    // decoded: the file already decoded at that scale, or null.
    signed char LoadEntry(const std::shared_ptr<ImageFileInfo>& entry, signed char batch,
                          int scaleDenom, signed char* cancel, CImageEx* decoded = nullptr);
    // The batch's fitting of an untrimmed image as stage 3 does it, straight from decoded (the
    // fullWidth x fullHeight file decoded at 1/scaleDenom) into the working image at
    // outWidth x outHeight, without the trip through a scratch file.
    bool ApplyFit(CRGBImage& decoded, long fullWidth, long fullHeight, int scaleDenom,
                  long outWidth, long outHeight, bool* canceled = nullptr);
    // The profile a file's pixels are in (icc, the one they carry, when usable, else the
    // default input profile) with its tone tables and its matrix to the converter's XYZ
    // (GetRGBtoWorkingXYZMatrix); false when neither is usable.
    bool InputConversion(const std::vector<unsigned char>& icc, const std::string& fileName,
                         CColorProfile& profile, CRGBGammaTable& toLinear,
                         CStdMatrix& rgbToXyz) const;
    bool UpdatePreview(bool after, const CRect* rect, short step);
    bool AverageScratch(const CRect* rect, signed char noEdit, CRGBImage& scratch);
    void DNGParamDocDoTranspose(CRGBImage& image);
    const CDNGTranspose* CurrentTransform() const;
    static void MapRect(const CRect* in, CRect& out, int64_t numX, int64_t denX, int64_t numY,
                        int64_t denY);

    std::atomic<signed char> m_fStopDrawing{0};
    char m_fModified = 0;
    std::string m_strInputColorSpace;
    std::shared_ptr<ImageFileInfo> m_pImageFileInfo;
    short m_nDispImage = 2;
    short m_nDispMode = 1;
    short m_nDispEffect = 0;
    int m_nFileFormat = 1;
    int m_nJpegQuality = 2;
    std::string m_strSaveFolder;
    short m_nStage = -1;
    short m_nValidStage = -1;
    char m_fEditDocActive = 1;
    std::atomic<bool> m_fNowBatch{false};
    CRGBImage m_WorkImage;
    std::unique_ptr<CImageEx> m_pBeforeImage;
    std::unique_ptr<CImageEx> m_pAfterImage;
    CRGBImage m_DNGThumbImage;
    CByteLChImage m_ByteLChImage;
    qv::ImageViewCallbacks* m_ImageView = nullptr;
    qv::FileViewCallbacks* m_FileView = nullptr;
    CTempFileInfo m_TempFiles[8];
    std::string m_strWorkFolder;
    std::string m_strBackupImagePath;
    // The working image kept in memory when PMB.tmp cannot hold it during a batch.
    std::unique_ptr<CRGBImage> m_pBackupImage;
    PercentProgressProc m_pDocCallback[8] = {};
    void* m_pDocCallbackParam[8] = {};
    PercentProgressProc m_pLoadCallback = nullptr;
    void* m_pLoadCallbackParam = nullptr;
    PercentProgressProc m_pSaveCallback = nullptr;
    void* m_pSaveCallbackParam = nullptr;
    RowProgressProc m_pImageTempLoadCallback = nullptr;
    void* m_pImageTempLoadCallbackParam = nullptr;
    RowProgressProc m_pImageTempSaveCallback = nullptr;
    void* m_pImageTempSaveCallbackParam = nullptr;
    BatchImageProc m_pBatchCallback = nullptr;
    void* m_pBatchCallbackParam = nullptr;
    EnableStageProc m_pEnableStageCallback = nullptr;
    void* m_pEnableStageCallbackParam = nullptr;
    OpenLogHook m_OpenLogHook;
};
