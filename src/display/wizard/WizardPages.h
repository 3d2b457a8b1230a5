#pragma once

#include "display/CMultiDisplayMonitors.h"
#include "display/IniFileReader.h"
#include "display/MonitorFamilies.h"
#include "foundation/CCIEXYZ.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

class CColorConverter;
class CImageEx;

namespace qv {

class UserDefaults;

// The page views of both paths, by the outlet names of the page host.
enum class WizardPage {
    None,
    customView,       // 0: introduction
    customView1,      // 1: white point
    customView2,      // 2: brightness
    customView3,      // 3: end of the basic adjustment
    customView4,      // 4: choice of the detail method
    customView5_Out,  // 5: chromaticity chart
    customView5_Up,   // the compact chart
    customView6,      // 5: 3 x 3 picture grid
    customView7,      // 6: end of the detail adjustment
    customViewManual, // every page of the manual path
};

// The picture views of the pages.
enum WizardPictureId {
    kView,
    kView1,
    kView2,
    kView3,
    kView4_1,
    kView4_2,
    kView5_1,
    kView6_1, // grid centre
    kView6_2, // top row, left to right
    kView6_3,
    kView6_4,
    kView6_5, // middle right
    kView6_6, // bottom row, right to left
    kView6_7,
    kView6_8,
    kView6_9, // middle left
    kView7,
    kViewManual,
    kViewManu1,
    kViewManu9 = kViewManu1 + 8,
    kPictureCount,
};

enum class WizardSlider { V3, V6s, V6b, V7 };
enum class WizardMatrix { SelectWhite, AdjustV4, AdjustV8, Direct };

// What the pages ask of one picture view (the wizard's imgViewCtrl).
class WizardPictureView {
public:
    virtual ~WizardPictureView() = default;
    virtual void setImgView(int n) = 0;
    virtual void setImgViewManu(int k, unsigned productID) = 0;
    // Not owned; null shows the view's named picture or nothing.
    virtual void setImageEx(CImageEx* image) = 0;
    virtual void releaseView() = 0;
    virtual void setbNeedUpDate(bool on) = 0;
    virtual bool IsNeedUpDate() = 0;
};

// What the pages ask of a chromaticity picker (the wizard's CIExyCtrl).
class WizardPicker {
public:
    virtual ~WizardPicker() = default;
    virtual void SetCurValue(const _CIExy& xy) = 0;
    virtual void SetOrgValue(const _CIExy& xy) = 0;
    virtual void ResetCurValue() = 0;
    virtual _CIExy GetCurValue() const = 0;
};

// The controls of the pages as the page host's widget shows them. Any may be missing (null).
class WizardPageWidgets {
public:
    virtual ~WizardPageWidgets() = default;
    virtual WizardPictureView* picture(int id) = 0;
    // 0: the chart page's picker, 1: the compact chart's.
    virtual WizardPicker* picker(int which) = 0;
    // The slider's position and its text field ("%d").
    virtual void setSlider(WizardSlider slider, int position) = 0;
    virtual void selectTag(WizardMatrix matrix, int tag) = 0;
    virtual void setManualText(const std::string& text) = 0;
    virtual void setResizeTitle(const std::string& text) = 0;
};

// What the pages ask of the wizard controller.
class WizardPagesHost {
public:
    virtual ~WizardPagesHost() = default;
    virtual int GetCurColorTemperature() const = 0;
    virtual void setPSYNChangedFlag() = 0;
    virtual void onPSYN() = 0;
    virtual void SetDisplayInit() = 0;
    virtual void setMaxCount(int count) = 0;
    // The model family of the run's display.
    virtual bool isFamily(MonitorFamily family) const = 0;
    // The converter whose display profile the previews are rendered for; may be null.
    virtual CColorConverter* GetPM() = 0;
    // A question with the localized "YES" (0, the default) and "NO" (1).
    virtual int askYesNo(const std::string& messageKey) = 0;
};

// The page host's logic (cusViewCtrl): the page counter, what each page does when it is shown,
// the monitor sequences of the white-point choice, the brightness sliders, the chart and the
// picture grid, the end pages' recording and writing, and the preview pictures. The calling
// (main) thread waits for the monitor exchanges (the monitor list hands them to the monitor
// thread) and for the pauses between them; waits go through the process's Sleeper.
class WizardPages {
public:
    static constexpr double kDelta = 0.01;
    static constexpr _CIExy kCIExyMinValue{0.2939, 0.3093};
    static constexpr _CIExy kCIExyMaxValue{0.4362, 0.4061};
    static constexpr int kSliderMax = 20;
    static constexpr int kPresetUser = 11;
    static constexpr int kPreset5000K = 4;
    static constexpr int kPreset6500K = 5;

    explicit WizardPages(WizardPagesHost* host = nullptr);
    ~WizardPages();
    WizardPages(const WizardPages&) = delete;
    WizardPages& operator=(const WizardPages&) = delete;

    void setHost(WizardPagesHost* host) { m_host = host; }
    void setWidgets(WizardPageWidgets* widgets) { m_pWidgets = widgets; }
    // The user defaults that keep "CurCIEx" and "CurCIEy"; the standard ones unless set.
    void setDefaults(UserDefaults* defaults) { m_pDefaults = defaults; }
    // The folder of the chart pictures; resources/Images unless set.
    void setChartFolder(std::string folder) { m_strChartFolder = std::move(folder); }
    // The folder of the per-model data; the monitor list's unless set.
    void setDataFolder(std::string folder) { m_strDataFolder = std::move(folder); }

    // --- sent by the controller ---
    void SetDdcEnable(bool ddc, int productID);
    void setMonitorInfo(CMultiDisplayMonitors* monitors) { m_pMDM = monitors; }
    void setUseContrast(bool on);
    void setCurCnt(int n) { m_iViewCnt = n; }
    int getCurCnt() const { return m_iViewCnt; }
    WizardPage serchView();
    WizardPage nextView();
    WizardPage backView();
    void initWnd();
    void setTextTitle(bool inputTemperature);
    void setNeedUpDateView();
    void SetDisplayAdjust();
    void setCIExyClickedValue(const _CIExy& xy);
    bool bIsResize();
    WizardPage getView5();
    WizardPage getCIEOut();
    WizardPage getCIEUp();
    void releseWhenClose();
    const IniFileReader* modelData() const { return m_pIniFileReader.get(); }

    // --- actions of the page controls ---
    // Skip: the counter becomes 3; the controller then advances.
    void OnSkip() { m_iViewCnt = 3; }
    void OnMtxSelectWhite(int tag);
    void OnSlBright(WizardSlider slider, int position);
    // tag 0: before (the initial values), other: after (the recorded adjustment).
    void OnMtxAdjustBeforeAfter(WizardMatrix matrix, int tag);
    // Toggles the compact chart; answers the new state for the controller's CIEResize.
    bool OnCIEZoomUp();
    void OnResetV6_s();
    void OnResetV7();
    void OnMtxDirect(int tag) { m_tag[index(WizardMatrix::Direct)] = tag; }
    // A picture of the grid was clicked.
    void onChageGain(int pictureId);

    // --- the steps, public for tests ---
    void initializeDisplay();
    // nilSender: the page's own call on its first showing rather than the user's choice.
    void changeWhiteColorWithTag(bool nilSender, int tag);
    void updataSliderPos(WizardSlider slider);
    void setBright(WizardSlider slider, int position);
    void initFinishDialog();
    void initCIEDialog();
    void SetCIExyOrgValue();
    void closeCIEPage();
    void initPicDialog();
    void UpdateImages();
    void setPicClickedValue(const _CIExy& xy);
    void DDCDisableSerchView();
    void setBtnText();
    void releseImageEx6_x();
    // A preview of chart kind 1 (big), 2 (mid) or 3 (small) for the current display, with the
    // chromatic adaptation from src to dst (XYZ, Y = 100) when adapt is set; null when the
    // picture, its embedded profile or the converter is missing.
    std::unique_ptr<CImageEx> makeImageEx(int kind, CColorConverter* pm, const CCIEXYZ& src,
                                          const CCIEXYZ& dst, bool adapt) const;

    // --- state, for the widget and tests ---
    bool ddcEnabled() const { return m_bDdcEnable; }
    int sliderPosition(WizardSlider s) const { return m_slider[index(s)]; }
    int selectedTag(WizardMatrix m) const { return m_tag[index(m)]; }
    // The user chose a tag in a matrix the model does not act on (kept for the next showing).
    void setSelectedTag(WizardMatrix m, int tag) { m_tag[index(m)] = tag; }
    bool gainAdjust() const { return m_bGainAdjust; }
    bool isEasy() const { return m_bEasy; }
    bool initDisplayDone() const { return m_bInitDisplay; }
    bool isResize() const { return m_bReSize; }
    bool cieStored() const { return m_bSetCIExy; }
    _CIExy gridCentre() const { return m_xyCenter; }
    const CImageEx* currentPreview() const { return m_prefCurImageEx; }
    const CImageEx* gridPicture(int pictureId) const;
    unsigned short maxContrastHalf() const { return m_maxContrast; }

private:
    struct Recorded {
        std::optional<unsigned short> brightness, contrast, temperature;
        std::array<std::optional<unsigned short>, 3> gain;
    };
    struct GainSet {
        std::array<std::optional<unsigned short>, 3> max, initial;
    };

    static int index(WizardSlider s) { return static_cast<int>(s); }
    static int index(WizardMatrix m) { return static_cast<int>(m); }
    void wait(long ms) const;
    void selectTag(WizardMatrix m, int tag);
    void showSlider(WizardSlider s, int position);
    WizardPictureView* view(int id) const;
    WizardPicker* chartPicker() const;
    // Shows image in a view and remembers it, so that a deleted picture leaves no view behind.
    void show(int id, CImageEx* image);
    void forget(const CImageEx* image);
    void renderNeutralInto(std::unique_ptr<CImageEx>& slot);
    CCIEXYZ d65() const;
    void readGains(GainSet& set);
    void writeGains(const std::array<std::optional<unsigned short>, 3>& gains);
    void applyGains(const _CIExy& xy, const GainSet& set);
    void rewriteBrightness();
    bool isUserPreset() const { return m_host && m_host->isFamily(MonitorFamily::QZL418AB); }
    bool isFamily(MonitorFamily f) const { return m_host && m_host->isFamily(f); }
    CColorConverter* converter() const { return m_host ? m_host->GetPM() : nullptr; }
    void writeUserPreset();
    UserDefaults& defaults() const;

    WizardPagesHost* m_host = nullptr;
    WizardPageWidgets* m_pWidgets = nullptr;
    UserDefaults* m_pDefaults = nullptr;
    std::string m_strChartFolder;
    std::string m_strDataFolder;

    int m_iViewCnt = 0;
    CMultiDisplayMonitors* m_pMDM = nullptr;
    bool m_bDdcEnable = false;
    std::unique_ptr<IniFileReader> m_pIniFileReader;
    bool m_bReSize = false;
    GainSet m_chartGains;
    GainSet m_picGains;
    Recorded m_recorded;
    bool m_bSetCIExy = false;
    bool m_bEasy = false;
    bool m_bInitDisplay = false;
    _CIExy m_xyCenter{0, 0};
    std::unique_ptr<CImageEx> m_pImageEx5000K, m_pImageEx6500K, m_pImageExCur;
    CImageEx* m_prefCurImageEx = nullptr;
    std::array<std::unique_ptr<CImageEx>, 8> m_pImageEx6; // _view6_2 ... _view6_9
    std::array<CImageEx*, kPictureCount> m_shown{};
    bool m_bUseContrast = false;
    double m_deltaBrightness = 1.0;
    double m_deltaContrast = 1.0;
    unsigned short m_maxContrast = 0;
    // Whether the last slider set-up read the maxima its steps come from.
    bool m_bBrightnessRead = false;
    bool m_bContrastRead = false;
    bool m_bGainAdjust = false;
    std::array<int, 4> m_slider{};
    std::array<int, 4> m_tag{0, 1, 1, 0};
};

// Red (0), green (1) or blue (2) gain of the monitor list's display.
bool readGain(CMultiDisplayMonitors& monitors, int channel, unsigned short& value);
bool writeGain(CMultiDisplayMonitors& monitors, int channel, unsigned short value);

// The offset of an outer grid picture from the centre, in units of the grid step; (0, 0) for
// the centre and for any other view.
void gridOffset(int pictureId, int& dx, int& dy);

// The 3 x 3 Bradford adaptation A = M^-1 diag((M dst) / (M src)) M, row-major; false when it is
// not finite (a white of no light).
bool chartAdaptation(const CCIEXYZ& src, const CCIEXYZ& dst, double a[9]);

} // namespace qv
