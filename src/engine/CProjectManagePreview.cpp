// The before and after previews, whole display images and the display profile.
#include "engine/CProjectManage.h"

#include "engine/ColorSettings.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CPow1by3Table.h"
#include "imagefiles/CImageEx.h"

#include <algorithm>
#include <limits>

namespace {

// These are the values of m_nDispImage for the before and after views.
constexpr short kDispBefore = 1;
constexpr short kDispAfter = 2;
// In this display mode the preview is encoded with the working-space table only, without any
// display conversion.
constexpr short kDispModeWorkingSpace = 2;
// Full-scale 16-bit white, painted into new and cleared previews.
constexpr RGBColor kWhite{65535, 65535, 65535};

// Previews use LittleCMS unless "IsUseOsCmm" says 0 (or any value but 1).
bool previewUsesCms() {
    const std::optional<int> v = qv::useOsCmmSetting();
    return !v || *v == 1;
}

// Whole images use LittleCMS unless "IsUseOsCmm" is present and 0.
bool wholeImageUsesCms() {
    const std::optional<int> v = qv::useOsCmmSetting();
    // The two tests differ only for values other than 0 and 1. A value of 2, for example, sends
    // previews down the matrix route but whole images through the colour transform.
    return !v || *v != 0;
}

// Saturates instead of wrapping, so a scaled coordinate beyond the int32 range sticks at its
// limit.
int32_t toInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A null image gives an empty rectangle, so MapRect sees a zero size and returns the empty
// rectangle.
CRect boundsOf(const CImageEx* image) {
    CRect r;
    if (image) {
        image->GetBounds(r);
    }
    return r;
}

CRect wholeOf(const CRGBImage& image) {
    return CRect{0, 0, static_cast<int32_t>(image.GetWidth()),
                 static_cast<int32_t>(image.GetHeight())};
}

// Keeps the preview when its bounds already match the rectangle's size, and reports 0. Otherwise
// it frees the preview and reports 1, then creates a white 24-bit image only for positive sizes
// that fit an int. A null rectangle, a bad size or a failed Create leaves the preview null while
// still reporting 1.
void resizePreview(std::unique_ptr<CImageEx>& preview, const CRect* rect, signed char& recreated) {
    const int64_t w = rect ? int64_t(rect->right) - rect->left : 0;
    const int64_t h = rect ? int64_t(rect->bottom) - rect->top : 0;
    const CRect bounds = boundsOf(preview.get());
    if (preview && bounds.right == w && bounds.bottom == h) {
        recreated = 0;
        return;
    }
    recreated = 1;
    preview.reset();
    // Sizes are checked in 64 bits before they are narrowed to int.
    if (w <= 0 || h <= 0 || w > std::numeric_limits<int>::max() ||
        h > std::numeric_limits<int>::max()) {
        return;
    }
    auto image = std::make_unique<CImageEx>();
    if (image->Create(static_cast<int>(w), static_cast<int>(h), 24) == 0) {
        return;
    }
    image->PaintAll(&kWhite);
    preview = std::move(image);
}

} // namespace

void CProjectManage::SetBeforeImageSize(const CRect* rect, signed char& recreated) {
    resizePreview(m_pBeforeImage, rect, recreated);
}

void CProjectManage::SetAfterImageSize(const CRect* rect, signed char& recreated) {
    resizePreview(m_pAfterImage, rect, recreated);
}

void CProjectManage::ClearBeforeImage() {
    if (m_pBeforeImage) {
        m_pBeforeImage->PaintAll(&kWhite);
    }
}

void CProjectManage::ClearAfterImage() {
    if (m_pAfterImage) {
        m_pAfterImage->PaintAll(&kWhite);
    }
}

// Both previews are freed, so UpdatePreview returns false and Render draws nothing until they are
// sized again.
void CProjectManage::FreeBeforeAfterImage() {
    m_pBeforeImage.reset();
    m_pAfterImage.reset();
}

// Scales each edge by num/den for its own axis, truncating toward zero. Example: left 100 with
// numX 4000 and denX 800 gives 500.
void CProjectManage::MapRect(const CRect* in, CRect& out, int64_t numX, int64_t denX,
                             int64_t numY, int64_t denY) {
    // 64-bit products: a large image times a large preview coordinate overflows 32 bits. An
    // empty side on either end maps to the empty rectangle.
    if (!in || denX <= 0 || denY <= 0 || numX <= 0 || numY <= 0) {
        out = CRect{};
        return;
    }
    out.left = toInt32(int64_t(in->left) * numX / denX);
    out.top = toInt32(int64_t(in->top) * numY / denY);
    out.right = toInt32(int64_t(in->right) * numX / denX);
    out.bottom = toInt32(int64_t(in->bottom) * numY / denY);
}

// Preview to work-image coordinates: the work image's size over the preview's size.
void CProjectManage::BeforeImageToImageFileRect(const CRect* in, CRect& out) const {
    const CRect p = boundsOf(m_pBeforeImage.get());
    MapRect(in, out, m_WorkImage.GetWidth(), p.right, m_WorkImage.GetHeight(), p.bottom);
}

void CProjectManage::AfterImageToImageFileRect(const CRect* in, CRect& out) const {
    const CRect p = boundsOf(m_pAfterImage.get());
    MapRect(in, out, m_WorkImage.GetWidth(), p.right, m_WorkImage.GetHeight(), p.bottom);
}

// Work-image to preview coordinates: the inverse ratio of the mapping above.
void CProjectManage::ImageFileToBeforeImageRect(const CRect* in, CRect& out) const {
    const CRect p = boundsOf(m_pBeforeImage.get());
    MapRect(in, out, p.right, m_WorkImage.GetWidth(), p.bottom, m_WorkImage.GetHeight());
}

void CProjectManage::ImageFileToAfterImageRect(const CRect* in, CRect& out) const {
    const CRect p = boundsOf(m_pAfterImage.get());
    MapRect(in, out, p.right, m_WorkImage.GetWidth(), p.bottom, m_WorkImage.GetHeight());
}

// The edit document decides the block size only when an image is ready; otherwise the default size
// is used.
void CProjectManage::GetUpdateAfterImageBlockSize(long& width, long& height) const {
    if (IsImageReady() && m_pEditDoc) {
        m_pEditDoc->GetUpdateBlockSize(width, height);
    } else {
        CBaseDoc::GetDefaultUpdateBlockSize(width, height);
    }
}

bool CProjectManage::UpdateBeforeImage(const CRect* rect, short step) {
    return UpdatePreview(false, rect, step);
}

bool CProjectManage::UpdateAfterImage(const CRect* rect, short step) {
    return UpdatePreview(true, rect, step);
}

// Maps rect from preview to file coordinates and samples that area into a scratch image of
// ceil(size/step) pixels. It applies the edit (after view) or the DNG default development (before
// view), converts to display and draws into rect, then marks ranges. It returns false when the
// work image is locked, the preview or rect is missing, or allocation fails, and true for an empty
// rect.
bool CProjectManage::UpdatePreview(bool after, const CRect* rect, short step) {
    CImageEx* preview = after ? m_pAfterImage.get() : m_pBeforeImage.get();
    if (m_WorkImage.IsLocking() || !preview || !rect) {
        return false;
    }
    // A step below 1 is treated as 1, so the divisions below never divide by zero or a negative.
    if (step < 1) {
        step = 1;
    }
    CRect fileRect;
    if (after) {
        AfterImageToImageFileRect(rect, fileRect);
    } else {
        BeforeImageToImageFileRect(rect, fileRect);
    }
    // Ceiling division: a width of 10 with step 3 gives (3 + 10 - 1) / 3 = 4.
    const int64_t w = (step + int64_t(rect->right) - rect->left - 1) / step;
    const int64_t h = (step + int64_t(rect->bottom) - rect->top - 1) / step;
    if (w <= 0 || h <= 0 || w > std::numeric_limits<int32_t>::max() ||
        h > std::numeric_limits<int32_t>::max()) {
        return true;
    }
    CRGBImage scratch;
    if (!scratch.Init(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {
        return false;
    }
    const CRect scratchRect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    if (after && m_fEditDocActive == 1 && m_pEditDoc) {
        CAccessRGBImageByLab source(&m_WorkImage, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix,
                                    nullptr);
        CAccessRGBImageByLab destination(&scratch, CPow1by3Table::GetPow1by3Table(),
                                         m_WcsMatrix, nullptr);
        const short mode = m_nDispEffect != 0 ? CBaseDoc::kModeImage : CBaseDoc::kModePreview;
        m_pEditDoc->DoTranspose(&source, &fileRect, &destination, &scratchRect, nullptr, nullptr,
                                mode);
    } else {
        scratch.RecvFromRGBImage(&m_WorkImage, fileRect, scratchRect);
    }
    // This step acts only while the before image is displayed, so the after preview never receives
    // it here.
    if (!after) {
        DNGParamDocDoTranspose(scratch);
    }
    // Held to the end of the drawing: a display profile set meanwhile does not pull the
    // tables from under it.
    const std::shared_ptr<const DisplayConversion> display = GetDisplayConversion();
    const CRGBMatrix* matrix = nullptr;
    const CRGBGammaTable* table = nullptr;
    const qv::ColorTransform* world1 = nullptr;
    const qv::ColorTransform* world2 = nullptr;
    // Three routes are possible: the working-space table alone, the display colour transform, or
    // the display matrix followed by the display table.
    if (m_nDispMode == kDispModeWorkingSpace) {
        table = &m_WcsLtoNL;
    } else if (previewUsesCms()) {
        world1 = &display->m_ColorWorld;
    } else {
        matrix = &display->m_WcsToDpMatrix;
        table = &display->m_DpLtoNL;
    }
    // m_nSelectLut counts from 1, and 0 means no LUT. Values past the end of m_vLutWorlds are
    // ignored.
    if (after && m_nSelectLut > 0 && static_cast<size_t>(m_nSelectLut) <= m_vLutWorlds.size()) {
        world2 = &m_vLutWorlds[static_cast<size_t>(m_nSelectLut) - 1];
    }
    scratch.SendToCImageEx(preview, scratchRect, *rect, matrix, table, nullptr, nullptr, nullptr,
                           world1, world2);
    // The range marking runs on the display bytes just drawn, and only inside rect.
    DoRangeEffect(m_nDispEffect, preview, rect);
    return true;
}

// Develops image in place with default parameters from the current transform. It acts only for the
// before view and only when a transform exists.
void CProjectManage::DNGParamDocDoTranspose(CRGBImage& image) {
    const CDNGTranspose* transform = CurrentTransform();
    if (m_nDispImage != kDispBefore || !transform) {
        return;
    }
    CDNGParamDoc doc;
    CAccessRGBImageByLab cursor(&image, CPow1by3Table::GetPow1by3Table(), m_WcsMatrix, nullptr);
    doc.BuildParam(transform, &cursor, nullptr, 1.0);
    doc.DoTranspose(&cursor, nullptr, nullptr, nullptr, nullptr, nullptr, CBaseDoc::kModeImage);
}

// Effect 1 marks pixels with any channel at 0 or 255. Effects 2 to 4 mark any channel at or above
// 255, 250 or 245, and effects 5 to 7 mark any channel at or below 10, 5 or 0. Marked pixels
// become 255 or 0 per channel; unmarked pixels are dimmed. Work is limited to the image's bounds,
// and any other effect does nothing.
void CProjectManage::DoRangeEffect(short effect, CImageEx* image, const CRect* rect) {
    if (!image || !rect || effect < 1 || effect > 7) {
        return;
    }
    const CRect bounds = boundsOf(image);
    const int top = std::max(rect->top, 0);
    const int left = std::max(rect->left, 0);
    const int bottom = std::min(rect->bottom, bounds.bottom);
    const int right = std::min(rect->right, bounds.right);
    // Squeezes every byte into 64 to 127 so marked pixels stand out. For example, 200 becomes 50 |
    // 64 = 114, and 255 becomes 127.
    auto dim = [](uint8_t v) { return static_cast<uint8_t>((v >> 2) | 0x40); };
    for (int y = top; y < bottom; ++y) {
        // A null address skips the row.
        uint8_t* p = image->GetPixelAddress(left, y);
        for (int x = left; p && x < right; ++x, p += 3) {
            bool plain = true;
            if (effect == 1) {
                for (int c = 0; c < 3; ++c) {
                    plain = plain && p[c] > 0 && p[c] < 255;
                }
                if (!plain) {
                    p[0] = 0;
                    p[1] = 255;
                    p[2] = 255;
                }
            } else if (effect <= 4) {
                const int t = effect == 2 ? 255 : effect == 3 ? 250 : 245;
                for (int c = 0; c < 3; ++c) {
                    plain = plain && p[c] < t;
                }
                if (!plain) {
                    for (int c = 0; c < 3; ++c) {
                        p[c] = p[c] >= t ? 255 : 0;
                    }
                }
            } else {
                const int t = effect == 5 ? 10 : effect == 6 ? 5 : 0;
                for (int c = 0; c < 3; ++c) {
                    plain = plain && p[c] > t;
                }
                if (!plain) {
                    for (int c = 0; c < 3; ++c) {
                        p[c] = p[c] > t ? 255 : 0;
                    }
                }
            }
            if (plain) {
                for (int c = 0; c < 3; ++c) {
                    p[c] = dim(p[c]);
                }
            }
        }
    }
}

// Picks the before or after preview by m_nDispImage, maps fileRect into that preview's coordinates
// and draws it. When neither preview matches, nothing is drawn; the result is 1 in every case.
short CProjectManage::Render(qv::PreviewPainter& painter, const CRect* /*viewBounds*/,
                             const CRect* dest, const CRect* fileRect) {
    if (!dest || !fileRect) {
        return 1;
    }
    CRect mapped;
    if (m_nDispImage == kDispBefore && m_pBeforeImage) {
        ImageFileToBeforeImageRect(fileRect, mapped);
        Render(painter, m_pBeforeImage.get(), dest, &mapped);
    } else if (m_nDispImage == kDispAfter && m_pAfterImage) {
        ImageFileToAfterImageRect(fileRect, mapped);
        Render(painter, m_pAfterImage.get(), dest, &mapped);
    }
    return 1;
}

// A null src, or one with zero width, draws using dest as the source rectangle too.
short CProjectManage::Render(qv::PreviewPainter& painter, const CImageEx* image, const CRect* dest,
                             const CRect* src) const {
    if (!image || !dest) {
        return 0;
    }
    const CRect source = src && src->right != src->left ? *src : *dest;
    painter.DrawImage(*image, *dest, source);
    return 0;
}

// Views are refreshed right after the mode is stored, so the next preview update uses the new
// encoding route.
void CProjectManage::SetDispMode(short mode) {
    m_nDispMode = mode;
    ViewUpdateDispMode();
}

void CProjectManage::SetDispEffect(short effect) {
    m_nDispEffect = effect;
    ViewUpdateDispMode();
}

// Converts the whole work image, without edits, to display colours plus the selected LUT. The
// route is chosen by wholeImageUsesCms. It returns null for an empty work image or when creating
// or filling the image fails.
std::unique_ptr<CImageEx> CProjectManage::GetImage() {
    auto image = std::make_unique<CImageEx>();
    const CRect all = wholeOf(m_WorkImage);
    if (all.right <= 0 || all.bottom <= 0 || image->Create(all.right, all.bottom, 24) == 0) {
        return nullptr;
    }
    const std::shared_ptr<const DisplayConversion> display = GetDisplayConversion();
    const CRGBMatrix* matrix = nullptr;
    const CRGBGammaTable* table = nullptr;
    const qv::ColorTransform* world1 = nullptr;
    const qv::ColorTransform* world2 = nullptr;
    if (wholeImageUsesCms()) {
        world1 = &display->m_ColorWorld;
    } else {
        matrix = &display->m_WcsToDpMatrix;
        table = &display->m_DpLtoNL;
    }
    if (m_nSelectLut > 0 && static_cast<size_t>(m_nSelectLut) <= m_vLutWorlds.size()) {
        world2 = &m_vLutWorlds[static_cast<size_t>(m_nSelectLut) - 1];
    }
    if (!m_WorkImage.SendToCImageEx(image.get(), all, all, matrix, table, nullptr, nullptr,
                                    nullptr, world1, world2)) {
        return nullptr;
    }
    return image;
}

std::unique_ptr<CImageEx> CProjectManage::GetSlideShowImage(ImageFileInfo* entry) {
    if (!entry) {
        return nullptr;
    }
    // The entry's own space gets its own tables, matrix and transform: the converter's working
    // space stays as it is, so the preview on another thread never sees a swapped space. The
    // pixels stay in the linear RGB of the profile decoded with them.
    CColorProfile profile;
    CStdMatrix rgbToXyz;
    const std::string fileName = entry->GetFileName();
    // profile and rgbToXyz are filled by this lambda during LoadInput, so they are valid only
    // after LoadInput returns.
    const ImageFileInfo::InputSetup setup = [&](const std::vector<unsigned char>& icc,
                                                CRGBGammaTable& toLinear, CRGBMatrix& matrix) {
        matrix = CRGBMatrix();
        return InputConversion(icc, fileName, profile, toLinear, rgbToXyz);
    };
    CRGBImage scratch;
    if (!entry->LoadInput(&scratch, setup, 1, nullptr, nullptr, nullptr)) {
        return nullptr;
    }
    auto image = std::make_unique<CImageEx>();
    const CRect all = wholeOf(scratch);
    if (image->Create(entry->GetWidth(), entry->GetHeight(), 24) == 0) {
        return nullptr;
    }
    // The display side is taken once and held to the end: the picture-mode synchronisation
    // may set another display profile on the GUI thread while this runs on the cache thread.
    const std::shared_ptr<const DisplayConversion> side = GetDisplayConversion();
    const std::shared_ptr<CColorProfile>& dp = side->m_pDpProfile;
    CRGBMatrix toDisplay;
    const CRGBGammaTable* table = nullptr;
    const CRGBMatrix* matrix = nullptr;
    qv::ColorTransform world;
    const qv::ColorTransform* world1 = nullptr;
    // When the matrix route has no usable display profile, toDisplay keeps its default value.
    if (wholeImageUsesCms()) {
        if (dp) {
            world = MakeLinearWorld(profile.GetIccProfile(), dp->GetIccProfile(), nullptr);
        }
        world1 = &world;
    } else {
        CStdMatrix display;
        if (dp && GetRGBtoWorkingXYZMatrix(*dp, display)) {
            display.Inverse();
            // The combined matrix takes the file's linear RGB to XYZ, then XYZ to display RGB
            // through the inverted display matrix.
            toDisplay = CRGBMatrix(display * rgbToXyz);
        }
        matrix = &toDisplay;
        table = &side->m_DpLtoNL;
    }
    const qv::ColorTransform* world2 = nullptr;
    const std::string lutName = entry->GetLutName();
    // The first LUT whose name matches is used. A name with no world at that index gets no LUT.
    for (size_t i = 0; i < m_LutNames.size(); ++i) {
        if (m_LutNames[i] == lutName) {
            if (i < m_vLutWorlds.size()) {
                world2 = &m_vLutWorlds[i];
            }
            break;
        }
    }
    if (!scratch.SendToCImageEx(image.get(), all, all, matrix, table, nullptr, nullptr, nullptr,
                                world1, world2)) {
        return nullptr;
    }
    return image;
}

// Reloads the process-wide display profile into the converter. With no profile, or one that is not
// shaper-matrix, the setting is forced to 1 so previews take the colour-transform route. The
// before view is then redrawn.
void CProjectManage::RefreshImage() {
    SetDisplayProfile(CColorProfile::GetDisplayProfile());
    const std::shared_ptr<CColorProfile> dp = GetDisplayConversion()->m_pDpProfile;
    if (!dp || !dp->IsShaperMatrixType()) {
        qv::setUseOsCmmSetting(1);
    }
    ViewUpdateImageFileBefore(true, true);
}

// Returns false when the display's profile cannot be read or is byte-for-byte equal to the held
// one. Otherwise it refreshes the held profile and returns true. If the refresh leaves no profile,
// it sets the setting to 1 and refreshes once more.
bool CProjectManage::CheckDisplayProfile(unsigned long displayID) {
    // Compared with the process-wide profile, not the converter's: the picture-mode
    // synchronisation hands the converter its new profile before it assigns it to the display,
    // so by the time the display's change is announced the converter already agrees with the
    // display while the process-wide profile, from which every later rebuild of the display
    // conversion starts, is still the old one.
    CColorProfile current;
    if (!current.Creat(static_cast<uint32_t>(displayID))) {
        return false;
    }
    std::vector<unsigned char> now;
    if (!current.GetImage(now)) {
        return false;
    }
    const std::shared_ptr<CColorProfile> held = CColorProfile::GetDisplayProfile();
    std::vector<unsigned char> heldBytes;
    if (held && held->GetImage(heldBytes) && now == heldBytes) {
        return false;
    }
    CColorProfile::RefreshDisplayProfile(static_cast<uint32_t>(displayID));
    if (CColorProfile::GetDisplayProfile()) {
        return true;
    }
    qv::setUseOsCmmSetting(1);
    CColorProfile::RefreshDisplayProfile(static_cast<uint32_t>(displayID));
    return true;
}

// True only when a display profile exists and it is of the shaper-matrix type.
bool CProjectManage::IsDPShaperMatrixType() const {
    const std::shared_ptr<CColorProfile> dp = GetDisplayConversion()->m_pDpProfile;
    return dp && dp->IsShaperMatrixType();
}
