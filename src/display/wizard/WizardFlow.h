#pragma once

#include "display/CMultiDisplayMonitors.h"
#include "display/MonitorFamilies.h"
#include "display/wizard/WizardPages.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CColorConverter;

// The fixed copyright text of the profiles the wizard makes.
extern const char* const g_chCopyright;

namespace qv {

class PictureModeSync;

// A rectangle in window coordinates: origin at the bottom left, y upwards.
struct WizardRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WizardRect&) const = default;
};

// What the wizard needs of the options panel: the display chosen there, whether it answered
// DDC/CI, and the monitor list handed to it.
class WizardOptions {
public:
    virtual ~WizardOptions() = default;
    virtual bool IsDdcciEnable() const = 0;
    virtual int getDispNum() const = 0;
    // Null when the list is gone.
    virtual void setMonitor(CMultiDisplayMonitors* monitors) = 0;
    virtual void setPopupMonitorList() = 0;
};

// The wizard's window as the controller drives it.
class WizardWindow {
public:
    virtual ~WizardWindow() = default;
    // Puts the page view into the window (none: the container stays empty).
    virtual void showPage(WizardPage page) = 0;
    virtual void setTitle(const std::string& text) = 0;
    virtual void setBackEnabled(bool on) = 0;
    // enabled: nullopt leaves the button's enabled state as it is.
    virtual void setNext(const std::string& title, std::optional<bool> enabled) = 0;
    virtual void setSkipVisible(bool on) = 0;
    // The manual path's last-page controls: the preset list and the typed temperature.
    virtual void showPresetControls(bool list, bool typed) = 0;
    // Replaces the list's items and selects the first.
    virtual void setPresetItems(const std::vector<std::string>& items) = 0;
    // The selected item's title; nullopt when none is selected.
    virtual std::optional<std::string> selectedPreset() const = 0;
    virtual std::string typedTemperature() const = 0;
    virtual void setTypedTemperature(int kelvin) = 0;
    virtual WizardRect frame() const = 0;
    // Gives the page view its frame inside the window and the window its frame.
    virtual void placePage(WizardPage page, const WizardRect& viewFrame,
                           const WizardRect& windowFrame, bool redisplay) = 0;
    virtual void centre() = 0;
    // Runs the window modally until stopModal; answers the code.
    virtual int runModal() = 0;
    virtual void stopModal(int code) = 0;
    // A question titled "ProTitle" with these buttons; answers the index of the one chosen.
    virtual int ask(const std::string& text, const std::vector<std::string>& buttons) = 0;
    // An alert titled "ProTitle" with one "OK".
    virtual void alert(const std::string& text) = 0;
};

// The display-adjustment wizard's controller logic (WizardController): it owns the one monitor
// list and lends it out, runs a wizard on the DDC/CI or the manual path, restores the monitor
// when a run is cancelled, and on the manual path makes and installs the display profile.
// Main thread only. Its monitor exchanges are requests to the monitor thread, when there is
// one, that it waits for; its own pauses between them wait on it as well.
class WizardFlow : public WizardPagesHost {
public:
    static constexpr WizardRect kCieSmallWndRect{536, 138, 259, 370};
    static constexpr int kCompactOriginY = 224;
    static constexpr WizardRect kFullViewRect{0, 0, 1000, 566};
    static constexpr int kFullWindowWidth = 1000;
    static constexpr int kFullWindowHeight = 648;
    // A colour temperature the profile is made for lies in this range.
    static constexpr int kMinProfileTemperature = 2600;
    static constexpr int kMaxProfileTemperature = 25000;

    WizardFlow(WizardPages& pages, WizardWindow& window);
    ~WizardFlow() override;
    WizardFlow(const WizardFlow&) = delete;
    WizardFlow& operator=(const WizardFlow&) = delete;

    void setOptions(WizardOptions* options) { m_pOptions = options; }
    // Where the monitor list comes from; a list over the process's displays unless set.
    void setMonitorFactory(std::function<std::unique_ptr<CMultiDisplayMonitors>()> f) {
        m_monitorFactory = std::move(f);
    }
    // The thread that owns the buses: the monitor list is given it when it is made.
    void setMonitorThread(std::shared_ptr<MonitorThread> thread);
    // The converter the pages render previews for (the project manager).
    void setConverterSource(std::function<CColorConverter*()> f) { m_converter = std::move(f); }

    // --- the monitor list ---
    bool makeMonitorInfo();
    void deleteMDisplayForTerminate();
    CMultiDisplayMonitors* getMoitorInfo() const { return m_pMultiDisplayMonitors.get(); }
    void setPSYN(PictureModeSync* psyn) { m_pPSYN = psyn; }

    // --- a run ---
    // Runs the wizard modally; answers 1 when finished, 0 when cancelled.
    int initWizard();
    void updataProfile();
    void OnNext();
    void OnBack();
    // Cancel and the window's close button: true when the run ends.
    bool OnCancel() { return cancelfinish(); }
    bool windowShouldClose() { return cancelfinish(); }
    void setInputTemp();
    void OnSkip();
    void OnDetailSet();
    void OnCIEZoomOut();
    void CIEResize(bool compact);
    // A pick on a chromaticity picker: an xy pair, or with isTemperature a mark's temperature.
    void OnCieChartViewMouseAction(const _CIExy& xy, int temperature, bool isTemperature);
    bool UpdateMonitorConnectionInfo() { return true; }

    // --- WizardPagesHost ---
    int GetCurColorTemperature() const override { return m_CurColorTemperature; }
    void setPSYNChangedFlag() override;
    void onPSYN() override;
    void SetDisplayInit() override;
    void setMaxCount(int count) override;
    bool isFamily(MonitorFamily family) const override;
    CColorConverter* GetPM() override { return m_converter ? m_converter() : nullptr; }
    int askYesNo(const std::string& messageKey) override;

    // --- the model predicates, on entry m_iCurDispNum of a monitor list ---
    static bool isFamilyAt(const CMultiDisplayMonitors* monitors, int index, MonitorFamily f);
    bool IsSelectColorPresetUser() const { return isFamily(MonitorFamily::QZL418AB); }

    // --- steps, public for tests ---
    void OnInitDialog();
    void setEnableButton();
    void SetColorPresetList();
    bool CreateICCProfile();
    bool cancelfinish();

    // --- state ---
    bool isActive() const { return m_bWizardActive; }
    bool ddcEnabled() const { return m_bDdcciEnable; }
    bool psynWasOn() const { return m_bPSYNOn; }
    int manualPageCount() const { return m_iManuMaxCount; }
    bool inputTemperature() const { return m_bInputTemperature; }
    int minTemperature() const { return m_MinTemperature; }
    int maxTemperature() const { return m_MaxTemperature; }
    WizardPage currentPage() const { return m_curView; }
    const std::vector<DISPLAY_INFO>& displays() const { return m_vDps; }

    // The name of the profile file: the model name with "/" and ":" as "-", so that the file
    // made and the one assigned to the display are the same.
    static std::string profileFileName(const std::string& model, const std::string& temperature,
                                       int gammaTenths);
    // The integer a text field gives: its leading digits with an optional sign, 0 without.
    static int fieldInteger(const std::string& text);

private:
    void wait(long ms) const;
    void advance();
    void finish();
    // "Err_InputColorTemperature" with the range.
    void alertRange();

    WizardPages& m_pages;
    WizardWindow& m_window;
    WizardOptions* m_pOptions = nullptr;
    std::function<std::unique_ptr<CMultiDisplayMonitors>()> m_monitorFactory;
    std::function<CColorConverter*()> m_converter;
    std::shared_ptr<MonitorThread> m_monitorThread;

    WizardPage m_curView = WizardPage::None;
    std::unique_ptr<CMultiDisplayMonitors> m_pMultiDisplayMonitors;
    std::vector<DISPLAY_INFO> m_vDps;
    int m_iCurDispNum = 0;
    // Start values of this run; unset when not read.
    std::optional<unsigned short> m_InitColorTemperature, m_InitBrightness, m_InitContrast;
    std::optional<unsigned short> m_InitGain[3];
    int m_CurColorTemperature = -1;
    bool m_bDdcciEnable = false;
    int m_iManuMaxCount = -1;
    bool m_bInputTemperature = false;
    int m_MinTemperature = 0;
    int m_MaxTemperature = 0;
    bool m_bWizardActive = false;
    PictureModeSync* m_pPSYN = nullptr;
    bool m_bPSYNOn = false;
};

} // namespace qv
