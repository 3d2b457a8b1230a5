/*
 * Runs the display-adjustment wizard. makeMonitorInfo builds the monitor list once and lends it to
 * the options panel and the pages. initWizard reads the monitor's start values, shows page 0 and
 * blocks in the window's modal loop. The button handlers then move through WizardPages until
 * finish stops the loop with 1, or cancelfinish stops it with 0, after which the start values are
 * written back. On the DDC/CI path the run ends at page 3 (after asking) or page 6. On the manual
 * path the last page builds a matrix ICC profile from the monitor's primaries and a chosen white
 * temperature, then assigns it to the display.
 */
#include "display/wizard/WizardFlow.h"

#include "display/DisplayProfileTags.h"
#include "display/IniFileReader.h"
#include "display/PictureModeSync.h"
#include "display/PrimaryMatrix.h"
#include "engine/CColorProfile.h"
#include "foundation/CCIEYxy.h"
#include "foundation/NumberConv.h"
#include "platform/Sleeper.h"
#include "platform/StringTable.h"
#include "platform/cms/IccFolders.h"
#include "platform/cms/IccProfile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

// The fixed copyright text of the profiles the wizard makes.
const char* const g_chCopyright = "Copyright Quorvel!2. Made by the display-adjustment wizard.";

namespace qv {

namespace {

// Values written by OnInitDialog and SetDisplayInit, and the pauses in milliseconds that follow
// each monitor write or gain read.
constexpr unsigned char kMakerInitValue = 2;
constexpr unsigned short kRestoreValue = 1;
constexpr long kWaitMakerInit = 3000;
constexpr long kWaitRestore = 200;
constexpr long kWaitGain = 200;
constexpr long kWaitTick = 100;

// A model file could name any number of presets; the list shows no more than this.
constexpr int kMaxPresetItems = 1000;
// The model name as far as the profile's names take it.
constexpr size_t kMaxModelName = 255;

// DDC/CI page indexes: Next on page 3 asks whether to finish, while page 6 finishes without
// asking.
constexpr int kLastBasicPage = 3;
constexpr int kLastDetailPage = 6;

std::string loc(const char* key) { return localizedString(key); }

// "YES" is index 0, so an ask() answer of 0 means yes.
std::vector<std::string> yesNo() { return {loc("YES"), loc("NO")}; }

// Cuts to at most max bytes without splitting a UTF-8 character. It steps back while s[n] is a
// continuation byte (10xxxxxx), and s[n] exists because the size exceeds max. For example, "aé"
// (61 C3 A9) with max 2 gives n = 1 and returns "a".
std::string cutUtf8(const std::string& s, size_t max) {
    if (s.size() <= max) {
        return s;
    }
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) {
        --n;
    }
    return s.substr(0, n);
}

} // namespace

// The pages call back through this host pointer; the destructor clears it so the pages never reach
// a destroyed flow.
WizardFlow::WizardFlow(WizardPages& pages, WizardWindow& window)
    : m_pages(pages), m_window(window) {
    m_pages.setHost(this);
}

WizardFlow::~WizardFlow() { m_pages.setHost(nullptr); }

// Blocks the calling (main) thread for the whole pause.
void WizardFlow::wait(long ms) const { Sleeper::instance()->sleepMilliseconds(ms); }

// ---------------------------------------------------------------------------------------------
// The monitor list

void WizardFlow::setMonitorThread(std::shared_ptr<MonitorThread> thread) {
    m_monitorThread = std::move(thread);
    if (m_pMultiDisplayMonitors) {
        m_pMultiDisplayMonitors->SetMonitorThread(m_monitorThread);
    }
}

// The page count goes back to -1 (unset) on every call. An existing list is kept, and the call
// returns at once, so the list is built only once.
bool WizardFlow::makeMonitorInfo() {
    m_iManuMaxCount = -1;
    if (m_pMultiDisplayMonitors) {
        return true;
    }
    m_pMultiDisplayMonitors =
        m_monitorFactory ? m_monitorFactory() : std::make_unique<CMultiDisplayMonitors>();
    // A factory may yield no list, and that fails the call.
    if (!m_pMultiDisplayMonitors) {
        return false;
    }
    // Even the listing reads EDIDs over the buses.
    if (m_monitorThread) {
        m_pMultiDisplayMonitors->SetMonitorThread(m_monitorThread);
    }
    m_vDps.clear();
    m_pMultiDisplayMonitors->getDisplayList(m_vDps);
    // The data folder and the options panel are updated only when a supported display is found.
    if (!m_pMultiDisplayMonitors->searchSupportDisplay()) {
        return false;
    }
    m_pages.setDataFolder(m_pMultiDisplayMonitors->DataFolder());
    if (m_pOptions) {
        m_pOptions->setMonitor(m_pMultiDisplayMonitors.get());
        m_pOptions->setPopupMonitorList();
    }
    return true;
}

void WizardFlow::deleteMDisplayForTerminate() {
    // Nothing that borrowed the list may keep it.
    if (m_pOptions) {
        m_pOptions->setMonitor(nullptr);
    }
    m_pages.setMonitorInfo(nullptr);
    m_pMultiDisplayMonitors.reset();
}

bool WizardFlow::isFamilyAt(const CMultiDisplayMonitors* monitors, int index, MonitorFamily f) {
    // Without a list, no monitor belongs to any family.
    return monitors && isInMonitorFamily(f, monitors->GetProductID(index));
}

bool WizardFlow::isFamily(MonitorFamily family) const {
    return isFamilyAt(m_pMultiDisplayMonitors.get(), m_iCurDispNum, family);
}

// ---------------------------------------------------------------------------------------------
// A run

int WizardFlow::initWizard() {
    CMultiDisplayMonitors* monitors = m_pMultiDisplayMonitors.get();
    // Without an options panel the run takes the manual path, and the product ID passed to the
    // pages falls back to 0 when there is no list.
    m_bDdcciEnable = m_pOptions && m_pOptions->IsDdcciEnable();
    m_pages.SetDdcEnable(m_bDdcciEnable, monitors ? monitors->GetCurProductID() : 0);
    m_iCurDispNum = m_pOptions ? m_pOptions->getDispNum() : 0;
    // Start values are read before the pages get the list, so a cancel restores the state from
    // before this run.
    OnInitDialog();
    m_pages.setMonitorInfo(monitors);
    m_pages.setUseContrast(isFamily(MonitorFamily::UseContrast));
    UpdateMonitorConnectionInfo();
    // The page counter is reset before serchView picks the first view.
    m_pages.setCurCnt(0);
    m_curView = m_pages.serchView();
    m_window.showPage(m_curView);
    std::string title;
    if (m_bDdcciEnable) {
        title = loc("Wizard_Title_Detail");
    } else {
        // On the manual path the preset controls stay hidden until the last page;
        // SetColorPresetList decides between the list and the typed field.
        m_bInputTemperature = false;
        m_window.showPresetControls(false, false);
        SetColorPresetList();
        title = loc("Wizard_Title_Manual");
    }
    if (monitors && monitors->IsSimulated()) {
        title += " (simulated)";
    }
    m_window.setTitle(title);
    m_pages.initWnd();
    setEnableButton();
    m_window.centre();
    m_bWizardActive = true;
    m_bPSYNOn = m_pPSYN && m_pPSYN->status().enabled == 1;
    // Blocks until stopModal. Only a cancel (code 0) writes the start values back; finishing keeps
    // the new settings.
    const int code = m_window.runModal();
    if (code == 0) {
        SetDisplayInit();
    }
    // Once inactive, updataProfile does nothing.
    m_pages.releseWhenClose();
    m_bWizardActive = false;
    return code;
}

void WizardFlow::OnInitDialog() {
    CMultiDisplayMonitors* m = m_pMultiDisplayMonitors.get();
    // Cleared first, so values read in an earlier run can never be restored by this one.
    m_InitColorTemperature.reset();
    m_InitBrightness.reset();
    m_InitContrast.reset();
    for (auto& g : m_InitGain) g.reset();
    m_CurColorTemperature = -1;
    if (!m) {
        return;
    }
    m->SetColorTempBugDisplay(isFamily(MonitorFamily::ColorTempBug));
    // This family gets the maker-control value, a 3 s pause, then the restore command and a 200 ms
    // pause, before anything is read.
    if (isFamily(MonitorFamily::QZL418AB)) {
        unsigned short v = kMakerInitValue;
        m->SetCurValue(OP_MAKER_CONTROL, v);
        wait(kWaitMakerInit);
        v = kRestoreValue;
        m->SetCurValue(OP_RESTORE_LUMINANCE_CONTRAST, v);
        wait(kWaitRestore);
    }
    unsigned short v = 0;
    // Each value is kept only when its read succeeds; the gain pause follows every read, failed
    // ones included.
    if (m->GetColorTemperature(v)) m_InitColorTemperature = v;
    for (int i = 0; i < 3; ++i) {
        if (readGain(*m, i, v)) m_InitGain[i] = v;
        wait(kWaitGain);
    }
    if (m->GetBrightness(v)) m_InitBrightness = v;
    // -1 when the colour temperature could not be read.
    m_CurColorTemperature = m_InitColorTemperature ? *m_InitColorTemperature : -1;
    if (m->GetContrast(v)) m_InitContrast = v;
}

void WizardFlow::SetDisplayInit() {
    CMultiDisplayMonitors* m = m_pMultiDisplayMonitors.get();
    if (!m) {
        return;
    }
    // This family is reset by the restore command alone; its start values are not written back.
    if (isFamily(MonitorFamily::QZL418AB)) {
        unsigned short v = kRestoreValue;
        m->SetCurValue(OP_RESTORE_LUMINANCE_CONTRAST, v);
        wait(kWaitRestore);
        return;
    }
    // Only what this run read goes back: anything else would be another run's state or none.
    if (m_InitColorTemperature) m->SetColorTemperature(*m_InitColorTemperature);
    // Gains are written back only if at least one read gain is nonzero. For example, three gains
    // read as 0 write nothing, and an unread gain is skipped.
    const bool anyGain = std::any_of(std::begin(m_InitGain), std::end(m_InitGain),
                                     [](const auto& g) { return g && *g != 0; });
    if (anyGain) {
        for (int i = 0; i < 3; ++i) {
            if (m_InitGain[i]) writeGain(*m, i, *m_InitGain[i]);
            wait(kWaitGain);
        }
    }
    if (m_InitBrightness) m->SetBrightness(*m_InitBrightness);
    if (m_InitContrast) m->SetContrast(*m_InitContrast);
}

void WizardFlow::setMaxCount(int count) {
    // A negative count in a model file would never reach the last page.
    m_iManuMaxCount = std::max(0, count);
}

void WizardFlow::setPSYNChangedFlag() {
    if (m_pPSYN) {
        m_pPSYN->setChangedFlag();
    }
}

void WizardFlow::onPSYN() {
    // The user's action: a monitor the synchronisation is leaving alone is asked all the same,
    // and the profile it installs is the display's before the page renders its preview.
    if (m_pPSYN) {
        m_pPSYN->userTicks(kWaitTick);
    }
}

int WizardFlow::askYesNo(const std::string& messageKey) {
    return m_window.ask(localizedString(messageKey), yesNo());
}

// Acts only during an active DDC/CI run: it marks the view for an update and shows again the view
// serchView picks, unless that is None.
void WizardFlow::updataProfile() {
    if (!m_bWizardActive || !m_bDdcciEnable) {
        return;
    }
    m_pages.setNeedUpDateView();
    const WizardPage page = m_pages.serchView();
    if (page != WizardPage::None) {
        m_window.showPage(page);
    }
}

// ---------------------------------------------------------------------------------------------
// Navigation

void WizardFlow::advance() {
    // Shared by Next and Skip: next view, show it, then refresh the buttons.
    m_curView = m_pages.nextView();
    m_window.showPage(m_curView);
    setEnableButton();
}

// Applies and saves the adjustments, then ends with 1, so initWizard does not restore the start
// values.
void WizardFlow::finish() {
    m_pages.SetDisplayAdjust();
    if (m_pMultiDisplayMonitors) {
        m_pMultiDisplayMonitors->SaveCurrentSettings();
    }
    m_window.stopModal(1);
}

// On the DDC/CI path, any answer other than YES on page 3 keeps the run open. Pages 0–2 and 4–5
// advance, and any other index is ignored.
void WizardFlow::OnNext() {
    const int page = m_pages.getCurCnt();
    if (m_bDdcciEnable) {
        if (page == kLastBasicPage) {
            if (m_window.ask(loc("Finish_MSG"), yesNo()) != 0) {
                return;
            }
            finish();
        } else if (page == kLastDetailPage) {
            finish();
        } else if (page >= 0 && page < kLastDetailPage) {
            advance();
        }
        return;
    }
    // An unset count (-1) becomes 0, so page 0 is then the last page. For example, with n = 2:
    // page 0 hides the controls and advances, page 1 advances and shows the list or the typed
    // field, and page 2 builds the profile and ends the run only if that succeeds.
    const int n = std::max(0, m_iManuMaxCount);
    if (page == n) {
        if (CreateICCProfile()) {
            m_window.stopModal(1);
        }
    } else if (page == n - 1) {
        advance();
        // The list when the model file names presets, the typed field when it does not.
        m_window.showPresetControls(!m_bInputTemperature, m_bInputTemperature);
        m_pages.setTextTitle(m_bInputTemperature);
    } else if (page < n) {
        m_window.showPresetControls(false, false);
        advance();
    }
}

// Page 0 has no previous page.
void WizardFlow::OnBack() {
    if (m_pages.getCurCnt() <= 0) {
        return;
    }
    if (!m_bDdcciEnable) {
        m_window.showPresetControls(false, false);
    }
    m_curView = m_pages.backView();
    m_window.showPage(m_curView);
    setEnableButton();
}

// Moves on without applying anything, unlike OnDetailSet.
void WizardFlow::OnSkip() { advance(); }

// Applies and saves the current adjustments but keeps the run going.
void WizardFlow::OnDetailSet() {
    m_pages.SetDisplayAdjust();
    if (m_pMultiDisplayMonitors) {
        m_pMultiDisplayMonitors->SaveCurrentSettings();
    }
    advance();
}

void WizardFlow::OnCIEZoomOut() {
    m_curView = m_pages.getCIEOut();
    m_window.showPage(m_curView);
}

void WizardFlow::setEnableButton() {
    const int page = m_pages.getCurCnt();
    // Skip is offered only on page 0 of the DDC/CI path.
    m_window.setSkipVisible(m_bDdcciEnable && page == 0);
    if (page == 0) {
        m_window.setNext(loc("Next"), true);
        m_window.setBackEnabled(false);
        return;
    }
    m_window.setBackEnabled(true);
    const bool last = m_bDdcciEnable ? (page == kLastBasicPage || page == kLastDetailPage)
                                     : page == std::max(0, m_iManuMaxCount);
    if (last) {
        // nullopt leaves Next's enabled state as the page set it.
        m_window.setNext(loc("Finish"), std::nullopt);
    } else {
        m_window.setNext(loc("Next"), true);
    }
}

// Any answer but YES keeps the run open. A compact CIE page is first given back its full size,
// without redisplay, so the window closes at its full frame.
bool WizardFlow::cancelfinish() {
    if (m_window.ask(loc("Cancel_Wizard"), yesNo()) != 0) {
        return false;
    }
    if (m_pages.bIsResize()) {
        const WizardRect f = m_window.frame();
        m_curView = m_pages.getView5();
        m_window.placePage(m_curView, kFullViewRect,
                           {f.x - kCieSmallWndRect.x, f.y - kCieSmallWndRect.y, kFullWindowWidth,
                            kFullWindowHeight},
                           false);
    }
    m_window.stopModal(0);
    return true;
}

// Compact mode moves the window origin by (+536, +138) and shrinks it to 259×370, with the page
// view at (0, 224). Full mode undoes the move and sets 1000×648. For example, a frame at (100,
// 100) becomes (636, 238) and returns to (100, 100).
void WizardFlow::CIEResize(bool compact) {
    const WizardRect f = m_window.frame();
    if (compact) {
        const WizardRect view{0, kCompactOriginY, kCieSmallWndRect.width, kCieSmallWndRect.height};
        m_window.placePage(m_curView, view,
                           {f.x + kCieSmallWndRect.x, f.y + kCieSmallWndRect.y,
                            kCieSmallWndRect.width, kCieSmallWndRect.height},
                           true);
        return;
    }
    // Leaving compact mode always brings back the view that getView5 returns, not the page that
    // was compact.
    m_curView = m_pages.getView5();
    m_window.placePage(m_curView, kFullViewRect,
                       {f.x - kCieSmallWndRect.x, f.y - kCieSmallWndRect.y, kFullWindowWidth,
                        kFullWindowHeight},
                       true);
}

void WizardFlow::OnCieChartViewMouseAction(const _CIExy& picked, int temperature,
                                           bool isTemperature) {
    _CIExy xy = picked;
    // The temperature's XYZ is converted to Yxy, and components 1 and 2 are taken as x and y.
    if (isTemperature) {
        const CCIEYxy v(CCIEXYZ::GetXYZFromTemp(temperature));
        xy = {v[1], v[2]};
    }
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y)) {
        return;
    }
    m_pages.setCIExyClickedValue(xy);
}

// ---------------------------------------------------------------------------------------------
// The manual path

int WizardFlow::fieldInteger(const std::string& text) {
    // Skips leading whitespace, reads one sign, then reads digits up to the first non-digit,
    // clamping the magnitude at INT_MAX. For example, " 6500K" gives 6500, "abc" gives 0, "-12"
    // gives -12, and "99999999999" gives 2147483647.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = std::min<long long>(v * 10 + (text[i] - '0'), INT_MAX);
    }
    return static_cast<int>(negative ? -v : v);
}

std::string WizardFlow::profileFileName(const std::string& model, const std::string& temperature,
                                        int gammaTenths) {
    // For example, model "AB/12:X", temperature "6500" and 22 give "AB-12-X_6500K_22.icc".
    std::string name = model;
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), ':', '-');
    return name + "_" + temperature + "K_" + std::to_string(gammaTenths) + ".icc";
}

// With presets, the list gets up to 1000 temperatures read under the keys "Preset1=", "Preset2="
// and so on; without model data each item is "0". Without presets, the typed field starts at 6500
// and the range comes from the same data.
void WizardFlow::SetColorPresetList() {
    ColorPresetData data;
    if (const IniFileReader* reader = m_pages.modelData()) {
        reader->colorPresetData(data);
    }
    if (data.Count > 0) {
        std::vector<std::string> items;
        const int count = std::min(data.Count, kMaxPresetItems);
        for (int i = 1; i <= count; ++i) {
            const IniFileReader* reader = m_pages.modelData();
            items.push_back(std::to_string(
                reader ? reader->getPresetTemp("Preset" + std::to_string(i) + "=") : 0));
        }
        m_window.setPresetItems(items);
        m_bInputTemperature = false;
    } else {
        m_MinTemperature = data.MinTemperature;
        m_MaxTemperature = data.MaxTemperature;
        m_window.setTypedTemperature(6500);
        m_bInputTemperature = true;
    }
}

void WizardFlow::alertRange() {
    m_window.alert(fillPlaces(loc("Err_InputColorTemperature"),
                              {std::to_string(m_MinTemperature), std::to_string(m_MaxTemperature)}));
}

// Out-of-range input is replaced by the nearer bound. For example, with a range of 5000–9300, an
// entry of 12000 becomes 9300 and "abc" (0) becomes 5000. Input in range is written back in
// normalised form, so " 7000K" becomes "7000".
void WizardFlow::setInputTemp() {
    const int t = fieldInteger(m_window.typedTemperature());
    if (t < m_MinTemperature || t > m_MaxTemperature) {
        alertRange();
        m_window.setTypedTemperature(t < m_MinTemperature ? m_MinTemperature : m_MaxTemperature);
        return;
    }
    m_window.setTypedTemperature(t);
}

// Fails silently when there is no list or no primaries for the current product; OnNext then keeps
// the window open.
bool WizardFlow::CreateICCProfile() {
    CMultiDisplayMonitors* m = m_pMultiDisplayMonitors.get();
    DefaultPrimaryColor primaries;
    if (!m || !m->GetPrimaryColorData(m->GetCurProductID(), primaries)) {
        return false;
    }
    int t = 0;
    std::string T;
    // The typed value must lie in the model file's range. A preset's title is used as it stands,
    // both as the temperature text in the names and, through fieldInteger, as its number.
    if (m_bInputTemperature) {
        t = fieldInteger(m_window.typedTemperature());
        if (t < m_MinTemperature || t > m_MaxTemperature) {
            alertRange();
            return false;
        }
        T = std::to_string(t);
    } else {
        const std::optional<std::string> selected = m_window.selectedPreset();
        if (!selected) {
            m_window.alert(loc("Err_CreateICCProfile"));
            return false;
        }
        T = *selected;
        t = fieldInteger(T);
    }
    // A model file without a preset range allows 0 K, whose white is no white at all.
    if (t < kMinProfileTemperature || t > kMaxProfileTemperature) {
        m_window.alert(loc("Err_CreateICCProfile"));
        return false;
    }
    // The white chromaticity for t, obtained through XYZ.
    const CCIEYxy white(CCIEXYZ::GetXYZFromTemp(t));
    const _CIExy w{white[1], white[2]};
    const double gamma = primaries.Gamma;
    if (!std::isfinite(gamma) || gamma <= 0 || gamma > 100) {
        return false;
    }

    // Colorants that add up to the white; primaries that do not span it make none.
    double W[3], cr[3], cg[3], cb[3], S[3];
    // S holds the scale of each primary, solved so that the three columns sum to the white. Each
    // S[i] becomes that colorant's Y at the primary's own chromaticity.
    if (!chromaticityToXYZ(w, W) || !chromaticityToXYZ(primaries.xyRed, cr) ||
        !chromaticityToXYZ(primaries.xyGreen, cg) || !chromaticityToXYZ(primaries.xyBlue, cb) ||
        !solveColumns3(cr, cg, cb, W, S)) {
        return false;
    }
    CCIEXYZ r = CCIEYxy(S[0], primaries.xyRed.x, primaries.xyRed.y).GetCIEXYZ();
    CCIEXYZ g = CCIEYxy(S[1], primaries.xyGreen.x, primaries.xyGreen.y).GetCIEXYZ();
    CCIEXYZ b = CCIEYxy(S[2], primaries.xyBlue.x, primaries.xyBlue.y).GetCIEXYZ();
    CCIEXYZ W1(W[0], W[1], W[2]);
    for (const CCIEXYZ* c : {&r, &g, &b}) {
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite((*c)[i])) {
                return false;
            }
        }
    }

    std::string model;
    if (const IniFileReader* reader = m_pages.modelData()) {
        // Without model data the name is empty; it is cut to 255 bytes on a character boundary.
        model = reader->getModelName().value_or(std::string());
    }
    model = cutUtf8(model, kMaxModelName);
    // For example, gamma 2.2 gives 22 for the file name and "2.2" in the description, such as
    // "Model 6500K 2.2 Profile".
    const int g10 = clampToInt<int>(10 * gamma);
    const std::string fileName = profileFileName(model, T, g10);
    char gammaText[32];
    std::snprintf(gammaText, sizeof gammaText, "%.1f", gamma);
    const std::string description = model + " " + T + "K " + gammaText + " Profile";

    // A profile that did not reach its file is not assigned, not even an older file of its
    // name: the display keeps the profile it had, and the user is told where it failed.
    const std::string notSaved =
        fillPlaces(loc("Err_SaveICCProfile"), {userIccFolder(false)});
    CColorProfile profile;
    profile.SetDescName(description);
    if (!profile.CreatManual(fileName)) {
        m_window.alert(notSaved);
        return false;
    }
    profile.SetHeaderManual(iccSignature("mntr"), iccSignature("XYZ "));
    profile.SetCopyrightManual(g_chCopyright);
    if (!writeDisplayMatrixTags(profile, W1, r, g, b, gamma)) {
        m_window.alert(notSaved);
        return false;
    }
    profile.SetDpID(static_cast<int>(m->GetCurDisplayID()));
    // A failed assignment gets the general error, not the folder message.
    if (!profile.SetDvProfile(fileName, 0)) {
        m_window.alert(loc("Err_CreateICCProfile"));
        return false;
    }
    return true;
}

} // namespace qv
