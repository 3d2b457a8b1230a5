#pragma once

#include "display/CCapabilityString.h"
#include "display/CMultiDisplayMonitors.h"
#include "platform/Sleeper.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CColorConverter;

// How the synchronisation tells the user something; the shell shows a modal alert, tests
// record the text.
class CPSYNAlert {
public:
    virtual ~CPSYNAlert() = default;
    virtual void ShowAlert(const std::string& text) = 0;
};

// The values of VCP 0x02, 0x0B, 0x0C and 0x14, 0xFFFF where not read.
struct _tagControlList {
    unsigned short value[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
};

// Keeps the current display's profile in step with the monitor's colour preset: polls the
// monitor's new-control-value flag once a second, and after a change installs either a
// profile generated from the EDID and the colour temperature (generate mode) or the
// installed profile PSYN.INI names for the preset (select mode).
//
// Threads: its state belongs to the thread that runs its operations, in the program the
// monitor thread (qv::PictureModeSync asks it there). What touches the window or the display
// profile's listeners (the alerts, the project's display profile and the display's assigned
// one) goes to the window's thread through SetToWindow, and the window reads the module's
// flags and its timer's interval from a Status sent along.
class CPSYN {
public:
    static constexpr int kStateInitial = 10;
    static constexpr int kStatePolling = 2;
    static constexpr int kPresetCount = 15;

    // What the window shows of the module: its menus' states.
    struct Status {
        bool ddcReady = false;
        bool allPresetsHaveProfile = true;
        int mode = 1;
        int enabled = 1;
        // Seconds between the timer's ticks.
        double timerInterval = 1.0;
    };
    // Hands f to the window's thread.
    using ToWindow = std::function<void(std::function<void()> f)>;

    CPSYN();
    virtual ~CPSYN();
    CPSYN(const CPSYN&) = delete;
    CPSYN& operator=(const CPSYN&) = delete;

    // Unset, what is for the window runs at once on the caller's thread.
    void SetToWindow(ToWindow toWindow) { m_toWindow = std::move(toWindow); }

    // pm is the colour converter whose display profile is set (the project manager).
    int Init(CMultiDisplayMonitors* monitors, CColorConverter* pm, CPSYNAlert* alert = nullptr);
    int OnTimer();
    double GetTimerInterval() const { return m_nTimerInterval; }
    void OnGenerate();
    void OnSelect();
    void OnPSYNOn();
    void OnPSYNOff();
    int MonitorChange();
    // Whether the set-up's check of the monitor (at Init or after MonitorChange) gave way to
    // the window's own request or the quit before it ended; ResumeSetUp, or the next tick,
    // takes it up again.
    bool SetUpLeft() const { return m_bSetUpLeft; }
    void ResumeSetUp();
    // The wizard changed the colour preset: the next poll reads the controls.
    void SetChangedFlag() { m_bChangedFlag = true; }
    // A user's action (the wizard's ticks) asks the monitor at once, however long the
    // synchronisation meant to leave it alone after a failure.
    void RetryNow() { m_RetryAt = {}; }

    Status GetStatus() const {
        return {m_bDdcReady, m_bAllPresetsHaveProfile, m_nMode, m_nEnabled, GetTimerInterval()};
    }
    bool IsDdcReady() const { return m_bDdcReady; }
    bool IsAllPresetsHaveProfile() const { return m_bAllPresetsHaveProfile; }
    int GetMode() const { return m_nMode; }
    int GetState() const { return m_nState; }
    int GetInitResult() const { return m_nInitResult; }
    const std::string& PresetProfile(int preset) const { return m_strPresetProfile[preset]; }
    const CCapabilityString* Capability() const { return m_pCapability.get(); }

    // The shipped PSYN.INI (preset profiles, default MODE) and the user's copy (MODE).
    const std::string& IniPath() const { return m_strIniPath; }
    const std::string& UserIniPath() const { return m_strUserIniPath; }

    int MonitorConnectionConfirmation();
    int InitialProcessing();
    bool CheckProfileStatusSelect();
    bool CheckNewControlValue();
    bool InstallColorProfile(const _tagControlList* list);

    bool GetEDIDFromMon();
    bool GetGammaValueFromEDID(double& gamma) const;
    std::string GetProductIDFromEDID() const;
    std::string GetManufactureIDFromEDID() const;
    bool IsQZL418AB() const;

    // The names a generated profile gets: "6500K_22_ABC1234" and "6500K 2.2 ABC1234". False
    // when the EDID gives no gamma and the model data none either.
    bool ProfileNames(int temperature, std::string& fileName, std::string& description) const;

    static const char* PresetName(int preset);
    static int PresetTemperature(int preset);

private:
    void Reset();
    // The set-up's check of the monitor (InitialProcessing); its outcome counts for the
    // back-off unless it was given up.
    int SetUp();
    void Alert(const std::string& text);
    void AlertNoNewControlValue();
    bool InstallGenerated(const _tagControlList& list);
    bool InstallSelected(const _tagControlList& list);
    bool MakeDisplayProfile(const std::string& path);
    void NoteOutcome(bool ok);
    // The tick under way was asked to give up its exchanges.
    bool givingUp() const;
    void onWindow(std::function<void()> f);

    CMultiDisplayMonitors* m_pMonitors = nullptr;
    CColorConverter* m_pPM = nullptr;
    CPSYNAlert* m_pAlert = nullptr;
    ToWindow m_toWindow;
    std::unique_ptr<CCapabilityString> m_pCapability;
    int m_nState = kStateInitial;
    int m_nInitResult = 0;
    bool m_bInstalledOnce = false;
    std::array<int, 4> m_nVcpSupport{};
    std::array<unsigned short, 4> m_wCurrent{};
    std::array<unsigned short, 4> m_wPrevious{};
    int m_nTimerInterval = 1;
    bool m_bDdcReady = false;
    int m_nEnabled = 1;
    int m_nMode = 1;
    bool m_bAllPresetsHaveProfile = true;
    std::array<std::string, kPresetCount> m_strPresetProfile;
    std::string m_strIniPath;
    std::string m_strUserIniPath;
    EDIDFormat m_EDID;
    bool m_bChangedFlag = false;
    bool m_bSetUpLeft = false;
    // The missing-flag alert is said once per display, not at every tick.
    bool m_bAlertShown = false;
    // Run on the window's thread, a modal alert turns the event loop, which can fire the
    // timer again.
    bool m_bInTimer = false;
    // Every exchange with a monitor that does not answer holds the bus for its retries, and
    // the window's own requests wait behind it: after a failed tick the monitor is left alone
    // until m_RetryAt (the Sleeper's clock), a pause that doubles with each failure in a row.
    // A tick given up for the window's request or the quit is no failure.
    qv::Sleeper::Duration m_RetryAt{};
    int m_nFailedTicks = 0;
};
