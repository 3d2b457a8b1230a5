#pragma once

#include "engine/ProfileBytes.h"
#include "engine/docs/CBaseDoc.h"
#include "imagefiles/CImageEx.h"
#include "platform/FileStamp.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDNGTranspose;
class CRGBGammaTable;
class CRGBImage;
class CRGBMatrix;
class CStdMatrix;

namespace qv {
class Bitmap;
}

// Maps the row progress of one step of a load or save onto a share of the caller's percent
// callback: the step covers startFraction ... endFraction of the whole.
struct tagProgressRange {
    PercentProgressProc proc = nullptr;
    void* procParam = nullptr;
    double startFraction = 0.0;
    double endFraction = 1.0;
    long rowCount = 0;
    unsigned long lastRow = 0;
};

// A RowProgressProc over a tagProgressRange: forwards only when the rows done crossed a
// multiple of 200 since the last call, so a large image does not flood the progress panel.
signed char ProgressProc_RGBImage(unsigned long done, unsigned long total, void* range);
// The size rule of the image list: both sides at least 50 pixels.
bool IsSizeOK(long width, long height);
// Forwards a raw decoder's fraction to a tagProgressRange; 1 (go on) without one.
long _DNGProgressProc(double fraction, void* range);
// Calls the given update (when there is one) and answers 0.
long DNGConverterManagerProg(const std::function<void()>* update);

// The record of one image file: an entry of the image list and the loader and saver of its
// file. Format codes: 1 16-bit TIFF, 2 8-bit TIFF, 3 JPEG; 4 (DNG) and 5 (raw) are reserved
// and refused by load and save.
//
// The image list, the thumbnail maker, the opening and batch jobs and the main thread share
// records, so every field is guarded (a small mutex, or atomics for the flags); the load and
// save themselves run on the caller's thread.
class ImageFileInfo {
public:
    // Format codes.
    static constexpr int kType16BitTiff = 1;
    static constexpr int kType8BitTiff = 2;
    static constexpr int kTypeJpeg = 3;
    static constexpr int kTypeDng = 4;
    static constexpr int kTypeRaw = 5;

    // Load errors (GetErrorStatus).
    static constexpr int kErrorNone = 0;
    static constexpr int kErrorRead = 1;
    static constexpr int kErrorFileInfo = 2;
    static constexpr int kErrorMemory = 3;
    static constexpr int kErrorRaw = 4;

    // The thumbnail is an 8-bit bitmap, shared read-only once set, so a reader keeps it alive
    // while another thread replaces it.
    using Thumbnail = std::shared_ptr<const qv::Bitmap>;

    ImageFileInfo();
    virtual ~ImageFileInfo();
    ImageFileInfo(const ImageFileInfo&) = delete;
    ImageFileInfo& operator=(const ImageFileInfo&) = delete;

    std::string GetFileName() const;
    void SetFileName(const std::string& path);
    int GetFileType() const;
    void SetFileType(int type);
    int GetWidth() const;
    int GetHeight() const;
    float GetDPI() const;
    void GetMainImageInfo(_tagImageExFileInfo& info) const;
    void SetMainImageInfo(const _tagImageExFileInfo& info);
    void GetICCProfile(std::vector<unsigned char>& bytes) const;
    void SetICCProfile(const std::vector<unsigned char>& bytes);
    // The profile bytes without a copy: records of files that carry the same profile share one
    // block (null: none).
    qv::ProfileBytes GetSharedICCProfile() const;
    void SetJpegQuality(int step);
    int GetJpegQuality() const;
    long GetParamA() const;
    void SetParamA(long number);
    char GetParamB() const;
    void SetParamB(char checked);
    std::string GetLutName() const;
    void SetLutName(const std::string& name);
    Thumbnail GetThumbnail() const;
    void SetThumbnail(Thumbnail thumbnail);
    bool HasThumbnail() const;
    int GetErrorStatus() const;
    char GetOpenError() const;
    // Always null: no file here carries a raw colour transform.
    const CDNGTranspose* GetDNGTranspose() const;
    void SetDNGError();

    // Classifies the file at path into the record; false (record unchanged) when its
    // extension, its classification or its size (below 50 x 50) refuses it. The profile comes
    // from the file's header; a file without one leaves the record none, unless its bytes were
    // given with SetICCProfile, which stay. A file that has not changed since the record last
    // read it (same path, identity, size and times) is not read again: what that read found is
    // applied anew.
    bool GetFileInfo(const std::string& path);
    // How long before a read the file's times must lie for the read to be reused while they
    // stay the same (qv::kFileStampSettleNs unless set).
    static void SetFileStampMargin(int64_t ns);

    // Loads the record's file into image: tone table (non-linear to linear) then matrix (input
    // RGB to working RGB). stdMatrix, converter and dng are not used. *cancel becomes 1 when
    // the callback asked to stop.
    bool Load(CRGBImage* image, CRGBGammaTable* table, CRGBMatrix* matrix, CStdMatrix* stdMatrix,
              void* converter, PercentProgressProc progress, void* param, int* cancel, char dng);
    // As Load for a JPEG record, decoded at 1/scaleDenom of its size (2, 4 or 8; sides rounded
    // up) for a caller that reduces the image further anyway. False for any other file type.
    // decoded, when it holds a bitmap, is the file already decoded at that scale (it is taken
    // over); it must still have the size the file's header gives.
    bool LoadReduced(CRGBImage* image, CRGBGammaTable* table, CRGBMatrix* matrix, int scaleDenom,
                     PercentProgressProc progress, void* param, int* cancel,
                     CImageEx* decoded = nullptr);
    // Builds a load's conversion from the profile that the decoded pixels carry (empty: none):
    // the tone table (non-linear to linear) and the matrix (input RGB to working RGB). False
    // refuses the load.
    using InputSetup = std::function<bool(const std::vector<unsigned char>& profile,
                                          CRGBGammaTable& table, CRGBMatrix& matrix)>;
    // As Load (scaleDenom 1 without a decoded bitmap) or LoadReduced, with the conversion made
    // by setup from the profile held in the very bytes that are decoded: a file rewritten since
    // it was listed, or after it was decoded ahead, is never converted with another version's
    // profile. A setup that fails gives kErrorFileInfo.
    bool LoadInput(CRGBImage* image, const InputSetup& setup, int scaleDenom,
                   PercentProgressProc progress, void* param, int* cancel,
                   CImageEx* decoded = nullptr);
    // Writes image to the record's path in the record's format: optional matrix, then the
    // linear to non-linear table; resolution and profile bytes go into the file. The old file
    // stays until the new one is complete. A file that cannot be written or put in place (no
    // room, no permission) is reported through the save-failed hook in every format; a cancel,
    // a record it cannot describe and a want of memory fail without it. A failed save leaves no
    // temporary file.
    bool Save(CRGBImage* image, CRGBMatrix* matrix, CRGBGammaTable* table,
              PercentProgressProc progress, void* param, char* cancel);

    bool Load_16bitTIFF(CRGBImage* image, CRGBGammaTable* table, CRGBMatrix* matrix,
                        PercentProgressProc progress, void* param, char* cancel);
    bool Load_CImageEx(CRGBImage* image, CRGBGammaTable* table, CRGBMatrix* matrix,
                       PercentProgressProc progress, void* param, char* cancel);
    bool Save_16bitTIFF(CRGBImage* image, CRGBMatrix* matrix, CRGBGammaTable* table,
                        PercentProgressProc progress, void* param, char* cancel);
    bool Save_CImageEx(CRGBImage* image, CRGBMatrix* matrix, CRGBGammaTable* table, int type,
                       PercentProgressProc progress, void* param, char* cancel);
    // Sets path to the next name to try for a new file after path was found taken; false gives
    // up.
    using NextName = std::function<bool(std::string& path)>;
    // With a nextName, a save writes a new file and never replaces one: the record's path when
    // nothing has that name by the time the file is complete, else the name nextName gives, and
    // the record's file name becomes the one written. Without (the default), a save replaces
    // the file at the record's path.
    void SetNewFileNames(NextName nextName);

    // The raw reload hook; no raw converter here, so always false.
    bool DoReload(_tagImageExFileInfo* info, CDNGTranspose** transform, CRGBImage* image,
                  PercentProgressProc progress, void* param, char* cancel);

    // True when the path's extension matches, ignoring case, one of the user default
    // "RawExtensions".
    static bool CheckRawExt(const std::string& path);

    // Called when a save could not write its file or put it in place (the shell shows the
    // "IDS_NotSavePathError" alert). Runs on the saving thread; none by default.
    using SaveFailedHook = std::function<void(const std::string& path)>;
    static void SetNotSavePathErrorHook(SaveFailedHook hook);

private:
    // What one read of a file found, kept while the file stays as it was then.
    struct FileRead {
        std::string path;
        bool olderPath = false; // which classification ran
        qv::FileStamp stamp;
        _tagImageExFileInfo info{};
        qv::ProfileBytes profile; // null: the file has none
    };
    void applyFileRead(const FileRead& read);
    NextName GetNewFileNames() const;

    // The tone table and matrix of a load: given, or made by setup from the pixels' profile.
    struct Conversion {
        CRGBGammaTable* table = nullptr;
        CRGBMatrix* matrix = nullptr;
        const InputSetup* setup = nullptr;
    };
    bool loadWith(CRGBImage* image, const Conversion& conversion, int scaleDenom,
                  PercentProgressProc progress, void* param, int* cancel, CImageEx* decoded);
    bool loadBitmap(CRGBImage* image, const Conversion& conversion, int scaleDenom,
                    PercentProgressProc progress, void* param, char* cancel,
                    CImageEx* decoded = nullptr);
    bool load16Bit(CRGBImage* image, const Conversion& conversion, PercentProgressProc progress,
                   void* param, char* cancel);
    bool beginLoad(CRGBImage* image, int* cancel);
    bool finishLoad(bool loaded, char localCancel, int* cancel);

    mutable std::mutex m_Mutex;
    std::string m_strFileName;
    CDNGTranspose* m_pDNGTranspose = nullptr;
    _tagImageExFileInfo m_MainImageInfo{};
    qv::ProfileBytes m_pMemProfile;
    // The bytes came from a read of the file, not from SetICCProfile.
    bool m_fProfileFromFile = false;
    bool m_fHasThumbnail = false;
    int m_nType = 0;
    std::atomic<char> m_fOpenErr{0};
    std::atomic<int> m_ErrorStatus{0};
    std::string m_strLutName;
    int m_nJpegQuality = 0;
    std::atomic<long> m_ParamA{0};
    std::atomic<char> m_ParamB{0};
    Thumbnail m_Thumbnail;
    std::shared_ptr<const FileRead> m_LastRead;
    NextName m_NewFileNames;
};
