// Loading an image, moving along the stage pipeline and the edit document.
#include "engine/CProjectManage.h"

#include "foundation/CAccessRGBImage.h"
#include "foundation/CPow1by3Table.h"
#include "imagefiles/CImageEx.h"

#include <algorithm>

namespace {

constexpr short kDispBefore = 1;
constexpr short kDispAfter = 2;
constexpr short kHistogramLStage = 3;
constexpr short kHistogramHueStage = 4;
constexpr short kColorChangeStage = 5;
// Histograms sample every (shorter side / 256)-th pixel, every 4th below 256 pixels.
constexpr int kHistogramShift = 8;
constexpr short kSmallImageStep = 4;
constexpr uint32_t kDNGThumbSide = 256;

} // namespace

bool CProjectManage::NewProject(const CColorProfile* wcs, const CColorProfile* input,
                                std::shared_ptr<CColorProfile> display) {
    Init();
    if (wcs && input && display) {
        SetProfile(wcs, input, std::move(display));
    }
    m_fModified = 0;
    ViewUpdateImageFileBefore(true, true);
    return true;
}

bool CProjectManage::LoadProject(const std::string& /*path*/, const CColorProfile* wcs,
                                 const CColorProfile* input,
                                 std::shared_ptr<CColorProfile> display) {
    Init();
    m_fModified = 0;
    if (!wcs || !input || !display) {
        return false;
    }
    SetProfile(wcs, input, std::move(display));
    ViewUpdateImageFileBefore(true, true);
    return true;
}

bool CProjectManage::InputConversion(const std::vector<unsigned char>& icc,
                                     const std::string& fileName, CColorProfile& profile,
                                     CRGBGammaTable& toLinear, CStdMatrix& rgbToXyz) const {
    if (!icc.empty()) {
        CColorProfile own;
        // A profile that opens but has no tone curves or colorants (a LUT profile, accepted
        // when colour matching goes through LittleCMS) cannot feed the matrix conversion.
        if (own.Creat(icc.data(), icc.size(), fileName) &&
            own.GetNonlinearToLinearTable(toLinear) && GetRGBtoWorkingXYZMatrix(own, rgbToXyz)) {
            profile = own;
            return true;
        }
    }
    if (!m_pInProfile) {
        return false;
    }
    profile = *m_pInProfile;
    return profile.GetNonlinearToLinearTable(toLinear) &&
           GetRGBtoWorkingXYZMatrix(profile, rgbToXyz);
}

signed char CProjectManage::Load(const std::shared_ptr<ImageFileInfo>& entry, signed char batch,
                                 signed char* cancel) {
    return LoadEntry(entry, batch, 1, cancel);
}

signed char CProjectManage::LoadEntry(const std::shared_ptr<ImageFileInfo>& entry,
                                      signed char batch, int scaleDenom, signed char* cancel,
                                      CImageEx* decoded) {
    if (cancel) {
        *cancel = 0;
    }
    if (m_pLoadCallback) {
        m_pLoadCallback(0.0, m_pLoadCallbackParam);
    }
    if (!batch) {
        m_nStage = m_nValidStage = -1;
        FreeBeforeAfterImage();
    }
    int loadCancel = 0;
    bool loaded = false;
    if (entry) {
        CColorProfile input;
        bool converted = false;
        CStdMatrix wcsInverse = m_WcsMatrix;
        wcsInverse.Inverse();
        const std::string fileName = entry->GetFileName();
        // The conversion follows the profile in the bytes decoded (a bitmap decoded ahead
        // included, reduced or whole), never the one the record held from an earlier version
        // of the file.
        const ImageFileInfo::InputSetup setup = [&](const std::vector<unsigned char>& icc,
                                                    CRGBGammaTable& toLinear,
                                                    CRGBMatrix& inputToWorking) {
            CStdMatrix inputToXyz;
            if (!InputConversion(icc, fileName, input, toLinear, inputToXyz)) {
                return false;
            }
            inputToWorking = CRGBMatrix(wcsInverse * inputToXyz);
            converted = true;
            return true;
        };
        loaded = entry->LoadInput(&m_WorkImage, setup, scaleDenom, m_pLoadCallback,
                                  m_pLoadCallbackParam, &loadCancel, decoded);
        if (!batch && converted) {
            const int type = entry->GetFileType();
            if (type == ImageFileInfo::kTypeDng || type == ImageFileInfo::kTypeRaw) {
                m_strInputColorSpace = "RAW";
            } else {
                std::string description;
                input.GetDesc(description);
                m_strInputColorSpace = description;
            }
        }
    }
    m_fStopDrawing.store(0);
    bool viewUpdated = false;
    if (loaded && !batch) {
        const std::shared_ptr<ImageFileInfo> previous = m_pImageFileInfo;
        m_nStage = m_nValidStage = 0;
        m_pImageFileInfo = entry;
        // The picture the user waits for comes first when what is shown is the loaded image
        // itself (no effective document would change it afterwards).
        if (m_nDispImage == kDispBefore || GetRealStage(kStageCount) == 0) {
            ViewUpdateImageFileBefore(true, true);
            ViewSettlePreview();
            viewUpdated = true;
        }
        // Without image 0 in the cache no stage switch could come back to the loaded image.
        if (SaveTempImage(m_WorkImage, 0, nullptr, nullptr)) {
            if (entry->GetDNGTranspose()) {
                m_DNGThumbImage.Init(kDNGThumbSide, kDNGThumbSide);
                m_DNGThumbImage.RecvFromRGBImage(
                    &m_WorkImage,
                    CRect{0, 0, static_cast<int32_t>(m_WorkImage.GetWidth()),
                          static_cast<int32_t>(m_WorkImage.GetHeight())},
                    CRect{0, 0, kDNGThumbSide, kDNGThumbSide});
            } else {
                m_DNGThumbImage.Init(0, 0);
            }
        } else {
            m_nStage = m_nValidStage = -1;
            m_pImageFileInfo = previous;
            loaded = false;
        }
    }
    if (!loaded) {
        InitDoc();
        m_WorkImage.Init(0, 0);
    }
    // A failed cache write takes the settled picture away again.
    if (!batch && (!viewUpdated || !loaded)) {
        ViewUpdateImageFileBefore(true, true);
    }
    if (m_pLoadCallback) {
        m_pLoadCallback(100.0, m_pLoadCallbackParam);
    }
    if (cancel) {
        *cancel = static_cast<signed char>(loadCancel != 0);
    }
    return loaded ? 1 : 0;
}

bool CProjectManage::ApplyStage(short k, const CDNGTranspose* transform,
                                const tagBATCHOPTIONPARAM* option,
                                std::vector<std::string>* log, bool* canceled) {
    PercentProgressProc proc = m_pDocCallback[k];
    void* context = m_pDocCallbackParam[k];
    // The lock tells the preview poller that the image is being worked on while the panel
    // comes up and goes away.
    if (proc) {
        CAccessRGBImage lock(&m_WorkImage);
        proc(0.0, context);
    }
    const bool done =
        m_pDocs[k]->TransposeRGBImage(&m_WorkImage, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix,
                                      transform, 1.0, option, context, proc, log);
    // A progress callback that was told to stop answers 0 from then on.
    bool stopped = false;
    if (proc) {
        CAccessRGBImage lock(&m_WorkImage);
        stopped = proc(100.0, context) == 0;
    }
    if (canceled) {
        *canceled = !done && stopped;
    }
    return done;
}

void CProjectManage::SwitchStage(short stage, short dispImage, signed char reset) {
    stage = std::clamp<short>(stage, 0, kStageCount);
    if (reset && m_nStage >= 0) {
        m_nStage = m_nValidStage = 0;
        LoadTempImage(m_WorkImage, 0, nullptr, nullptr);
    }
    if (m_nStage < 0 || m_nValidStage < 0 || m_nStage == stage) {
        SwitchDispImage(dispImage);
        return;
    }
    if (m_nDispImage == kDispBefore) {
        LoadTempImage(m_WorkImage, GetRealStage(m_nStage), nullptr, nullptr);
    }
    bool changed = false;
    const short cur = GetRealStage(m_nStage);
    const short target = GetRealStage(stage);
    // The working image may be reused only while it is still valid: a document changed below
    // the current stage makes it stale even when the real stage does not change.
    const short validReal = GetRealStage(m_nValidStage);
    if (cur == target && !reset && validReal >= target) {
        m_nStage = stage;
    } else if (validReal >= target) {
        if (m_pImageTempLoadCallback) {
            m_pImageTempLoadCallback(0, 1, m_pImageTempLoadCallbackParam);
        }
        LoadTempImage(m_WorkImage, target, m_pImageTempLoadCallback,
                      m_pImageTempLoadCallbackParam);
        if (m_pImageTempLoadCallback) {
            m_pImageTempLoadCallback(1, 1, m_pImageTempLoadCallbackParam);
        }
        m_nStage = stage;
        changed = true;
    } else {
        // Documents are applied from the last valid stage on (the working image of a later
        // stage already holds the results of a document changed since); every completed stage
        // is cached and becomes valid only when its image is safely in the cache.
        if (m_nValidStage < m_nStage) {
            m_nStage = m_nValidStage;
            LoadTempImage(m_WorkImage, GetRealStage(m_nStage), nullptr, nullptr);
        }
        short i = m_nStage;
        short valid = m_nStage;
        bool cached = true;
        while (i < stage) {
            if (!IsModifyed(static_cast<short>(i + 1))) {
                ++i;
                if (cached) {
                    valid = i;
                }
                m_nStage = i;
                continue;
            }
            if (!ApplyStage(static_cast<short>(i + 1), CurrentTransform(), nullptr, nullptr)) {
                // The image may be half transformed: go back to the last completed stage.
                LoadTempImage(m_WorkImage, GetRealStage(i), nullptr, nullptr);
                changed = true;
                break;
            }
            ++i;
            cached = cached && SaveTempImage(m_WorkImage, i, m_pImageTempSaveCallback,
                                             m_pImageTempSaveCallbackParam);
            if (cached) {
                valid = i;
            }
            m_nStage = i;
            changed = true;
        }
        m_nValidStage = valid;
    }
    ComputeHistograms(stage);
    m_nDispImage = dispImage;
    if (GetRealStage(m_nStage) != 0 && m_nDispImage == kDispBefore) {
        LoadTempImage(m_WorkImage, 0, nullptr, nullptr);
        ViewUpdateImageFileBefore(true, false);
        ViewUpdateDispImage();
        ViewRefresh();
    }
    if (changed) {
        ViewUpdateImageFileBefore(false, true);
    }
}

void CProjectManage::ComputeHistograms(short stage) {
    if (stage != kHistogramLStage && stage != kHistogramHueStage && stage != kColorChangeStage) {
        return;
    }
    if (m_WorkImage.GetSize() == 0) {
        return;
    }
    const uint32_t shorter = std::min(m_WorkImage.GetWidth(), m_WorkImage.GetHeight());
    short step = static_cast<short>(std::min<uint32_t>(shorter >> kHistogramShift, 0x7fff));
    if (step == 0) {
        step = kSmallImageStep;
    }
    const CCIEXYZ white = GetWhitePoint();
    CAccessRGBImageByLab cursor(&m_WorkImage, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix,
                                &white);
    if (stage == kHistogramLStage) {
        cursor.GetHistgramL(m_vHistogramL, step, nullptr);
    } else if (stage == kHistogramHueStage) {
        std::vector<unsigned long> histL(256, 0);
        std::vector<unsigned long> histC(256, 0);
        cursor.GetHistgramLch(histL, histC, m_vHistogramHue, step, nullptr, nullptr);
    } else {
        cursor.GetHistgramLch(m_vColorChangeHistogram[0], m_vColorChangeHistogram[1],
                              m_vColorChangeHistogram[2], step, nullptr, &m_ByteLChImage);
    }
}

void CProjectManage::SwitchDispImage(short dispImage) {
    if (dispImage == m_nDispImage) {
        return;
    }
    m_nDispImage = dispImage;
    if (m_nStage < 0) {
        return;
    }
    if (dispImage == kDispBefore) {
        LoadTempImage(m_WorkImage, 0, nullptr, nullptr);
    } else if (dispImage == kDispAfter) {
        LoadTempImage(m_WorkImage, GetRealStage(m_nStage), nullptr, nullptr);
    } else {
        return;
    }
    ViewUpdateDispImage();
    ViewRefresh();
}

void CProjectManage::SwitchStageEnableStage(short stage, _tagEnableStage& flags,
                                            signed char reset) {
    for (short k = 1; k <= kStageCount; ++k) {
        flags.flags[k - 1] = static_cast<char>((reset || m_nStage <= k - 1) && stage > k - 1 &&
                                               IsModifyed(k));
    }
}

void CProjectManage::SetEditDoc(const CBaseDoc* doc) {
    m_pEditDoc.reset();
    if (doc) {
        m_pEditDoc.reset(doc->NewClone());
        if (m_pEditDoc && IsReady() && m_nStage >= 0) {
            const short r = GetRealStage(m_nStage);
            const bool swapped = m_nDispImage == kDispBefore && r != 0;
            if (swapped) {
                LoadTempImage(m_WorkImage, r, nullptr, nullptr);
            }
            BuildParamEditDoc();
            if (swapped) {
                LoadTempImage(m_WorkImage, 0, nullptr, nullptr);
            }
        }
    }
    ViewUpdateImageDoc();
}

void CProjectManage::BuildParamEditDoc() {
    if (!m_pEditDoc) {
        return;
    }
    const CCIEXYZ white = GetWhitePoint();
    CAccessRGBImageByLab cursor(&m_WorkImage, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix,
                                &white);
    m_pEditDoc->BuildParam(CurrentTransform(), &cursor, nullptr, 1.0);
}

void CProjectManage::ActiveEditDoc(signed char on) {
    m_fEditDocActive = on;
    ViewRefresh();
}
