#pragma once

#include "display/MonitorThread.h"
#include "foundation/CCIEXYZ.h"
#include "platform/DisplayBackend.h"
#include "platform/I2CBus.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// One online display.
struct DISPLAY_INFO {
    std::string szName;   // EDID display descriptor 0xFC
    std::string szSerial; // EDID display descriptor 0xFF
    std::string szBsdName; // the connector ("card0-DP-1")
    int nPixelsWide = 0;
    int nPixelsHigh = 0;
    uint32_t displayID = 0;
    // Window coordinates: origin at the bottom-left of the main display, y upwards.
    struct {
        float x = 0, y = 0, width = 0, height = 0;
    } rcFrame;
    int nX = 0;
    int nY = 0;
    int nProductID = 0; // EDID product code, 0 without an EDID
    bool bSimulated = false;
};

struct DefaultPrimaryColor {
    _CIExy xyRed{0, 0};
    _CIExy xyGreen{0, 0};
    _CIExy xyBlue{0, 0};
    _CIExy xyWhite{0, 0};
    double Gamma = 0;
};

struct EDIDFormat {
    uint8_t bytes[128] = {};
};

// The wizard's names for the controls it reads and writes with retries.
enum OperationItem {
    OP_BRIGHTNESS = 0,
    OP_CONTRAST = 1,
    OP_MODEL_CONTROL = 2,
    OP_RED_GAIN = 3,
    OP_GREEN_GAIN = 4,
    OP_BLUE_GAIN = 5,
    OP_COLOR_PRESET = 6,
    OP_AUTO_SETUP = 8,
    OP_FACTORY_RESET = 10,
    OP_MAKER_CONTROL = 11,
    OP_RESTORE_LUMINANCE_CONTRAST = 12,
};

// The connected displays and DDC/CI to the selected one: the monitor list, the transport
// (framing, checksums, waits, retries) and the named monitor controls with their range cache.
// Every wait blocks through the process's Sleeper.
//
// Threads: given a monitor thread, the list does all its bus work there. The connection, the
// range cache and the capability state are that thread's; an operation that touches the bus
// or them, called from another thread, is handed to it and waited for (the window's wizard
// steps and its choice of a display ask this way, under the wait cursor). The displays, the
// current display and its primaries change only inside operations the window asks for and
// waits on, so the window reads them afterwards without a hand-off, and the monitor thread
// reads them while the window does. Without a monitor thread everything runs on the caller.
//
// When the request running on the monitor thread is asked to give up (the program quits, or
// the window waits for a request of its own behind a synchronisation tick), its waits end at
// once and it sends nothing more on the bus: every exchange then fails without a try. The
// time its waits still owed the monitor is kept, and the next exchange on the bus waits it
// first, so a monitor is never asked sooner than the protocol allows.
class CMultiDisplayMonitors {
public:
    struct CValueCap {
        unsigned short nMax = 0;
        unsigned short nMin = 0;
        unsigned short nInitial = 0;
        unsigned short nCurrent = 0;
        bool bChanged = false;
    };

    // How much one capability read may take before the string is abandoned as unreadable.
    // Its waits block the caller, the window's event loop, and a monitor is free to send a
    // long string or a byte at a time (each fragment costs 200 ms of waits however little it
    // carries).
    struct CapabilityLimits {
        // 32 KB in full fragments of 32 bytes, and the empty fragment that ends the string.
        size_t maxBytes = 32 * 1024;
        int maxFragments = 32 * 1024 / 32 + 1;
        // On the Sleeper's clock. Enough for the 1,023 characters the parser keeps, sent in
        // full fragments (33 of them, 6.6 s); smaller fragments or a bus that holds the host
        // get no more.
        std::chrono::milliseconds budget{7000};
    };

    // The backend is the process's one unless given; dataFolder (the folder holding the
    // per-model "%04X" folders) is resources/Data unless given.
    explicit CMultiDisplayMonitors(std::shared_ptr<qv::DisplayBackend> backend = nullptr,
                                   std::string dataFolder = {});
    virtual ~CMultiDisplayMonitors();
    CMultiDisplayMonitors(const CMultiDisplayMonitors&) = delete;
    CMultiDisplayMonitors& operator=(const CMultiDisplayMonitors&) = delete;

    // The thread that owns the buses; null: the caller's.
    void SetMonitorThread(std::shared_ptr<qv::MonitorThread> thread) {
        m_pThread.store(std::move(thread));
    }
    std::shared_ptr<qv::MonitorThread> GetMonitorThread() const { return m_pThread.load(); }
    // Whether the work running on the calling thread was asked to give up (see above).
    bool IsGivingUp() const { return stopToken().stop_requested(); }

    // --- the list ---
    int getDisplayList(std::vector<DISPLAY_INFO>& list);
    bool searchSupportDisplay();
    bool IsSuppotMonitor(int index) const;
    bool SelectMonitor(int index);
    void GetSpDisplays(std::vector<DISPLAY_INFO>& list) const { list = m_vDisplays; }
    int GetCurProductID() const { return m_nCurProductID; }
    uint32_t GetCurDisplayID() const { return m_CurDisplayID; }
    int GetCurIndex() const { return m_nCurIndex; }
    int GetProductID(int index) const;
    long long GetdpID(int index) const;
    std::string GetModel(int index) const;
    std::string GetSerial(int index) const;
    // "n: name ( serial )", with " (simulated)" for a simulated display.
    std::string GetMonitorList(int index) const;
    std::string getBsdname(int index) const;
    bool GetSelectRect(float& x, float& y, float& width, float& height) const;
    void SetSelectID(unsigned char id);
    void ClearMonitorData();
    // The shell knows where displays are; it tells the list (mainHeight: the main display's
    // height, for the y-up window coordinates).
    void SetDisplayFrame(uint32_t displayID, int x, int y, int width, int height, int mainHeight);
    bool IsSimulated() const { return m_pBackend && m_pBackend->isSimulated(); }

    bool GetEDIDInfo(uint32_t displayID, EDIDFormat& edid);
    bool GetEDIDInfo(EDIDFormat& edid);
    bool GetEDID(EDIDFormat& edid) { return GetEDIDInfo(edid); }
    static bool GetEDIDDescription(const EDIDFormat& edid, unsigned char tag, std::string& text);
    bool GetMonitorName(uint32_t displayID, std::string& name);
    bool GetMonitorSerial(uint32_t displayID, std::string& serial);
    bool GetPrimaryColorData(int product, DefaultPrimaryColor& color);
    bool HasPrimaryColor() const { return m_bHasPrimaryColor != 0; }
    const DefaultPrimaryColor& PrimaryColor() const { return m_PrimaryColor; }
    void SetPrimaryColor(const DefaultPrimaryColor& c) {
        m_PrimaryColor = c;
        m_bHasPrimaryColor = 1;
    }
    bool InterfaceOpen(uint32_t displayID);
    void InterfaceClose();
    bool IsDdcOK() const { return m_bDdcOK != 0; }
    const std::string& DataFolder() const { return m_strDataFolder; }

    // --- transport ---
    bool SendDDCCommand(const unsigned char* bytes, unsigned char n);
    bool ReceiveDDCCommand(unsigned char* out, unsigned char expected, unsigned char& length);
    bool DoDDCCommand(const std::vector<unsigned char>& request, std::vector<unsigned char>& reply);
    bool SendDDCRequest(const std::vector<unsigned char>& request, std::vector<unsigned char>& reply);
    bool GetVCPFeature(unsigned char code, unsigned short& max, unsigned short& current,
                       unsigned char& result);
    bool SetVCPFeature(unsigned char code, unsigned short value);
    bool GetNewControlValue(unsigned short& value, unsigned char& result);
    bool SetNewControlValue(unsigned short value);
    bool SaveCurrentSettings();
    bool CapabilitiesRequest(unsigned short offset, unsigned char* out, unsigned char& length);
    // Answers false at once, without traffic, for a monitor whose string was abandoned as
    // unreadable, until a display is selected again: one over the limits below, or one that
    // broke off after its first fragment. A read that gave way part-way (see above) answers
    // false too, and the next read goes on from the fragment it stopped at, with the time
    // already spent counted against the limits.
    bool GetCapabilities(std::vector<unsigned char>& text);
    void SetCapabilityLimits(const CapabilityLimits& limits);
    const CapabilityLimits& GetCapabilityLimits() const { return m_capabilityLimits; }
    bool IsCapabilitiesUnreadable() const { return m_bCapabilitiesUnreadable.load(); }
    static unsigned char CalcChecksum(const unsigned char* bytes, unsigned char n);

    // --- controls ---
    static bool GetOpCode(OperationItem item, unsigned char& code);
    bool GetMaxMin(unsigned char code, unsigned short& max, unsigned short& min);
    bool GetValue(unsigned char code, unsigned short& max, unsigned short& current);
    bool SetValue(unsigned char code, unsigned short value, long ticks);
    bool GetCurValue(OperationItem item, unsigned short& value);
    bool SetCurValue(OperationItem item, unsigned short& value);
    bool CheckDDC();

    bool GetBrightness(unsigned short& v);
    bool GetContrast(unsigned short& v);
    bool GetColorTemperature(unsigned short& v);
    bool GetColorSelectValue(unsigned short& v);
    bool GetRGain(unsigned short& v);
    bool GetGGain(unsigned short& v);
    bool GetBGain(unsigned short& v);
    bool GetRBias(unsigned short& v);
    bool GetGBias(unsigned short& v);
    bool GetBBias(unsigned short& v);
    bool GetNCMHueRed(unsigned short& v);
    bool GetNCMHueYellow(unsigned short& v);
    bool GetNCMHueGreen(unsigned short& v);
    bool GetNCMHueCyan(unsigned short& v);
    bool GetNCMHueBlue(unsigned short& v);
    bool GetNCMHueMagenta(unsigned short& v);

    bool GetBrightnessRange(unsigned short& max, unsigned short& min);
    bool GetContrastRange(unsigned short& max, unsigned short& min);
    bool GetColorTemperatureRange(unsigned short& max, unsigned short& min);
    bool GetColorSelectRange(unsigned short& max, unsigned short& min);
    bool GetRGainRange(unsigned short& max, unsigned short& min);
    bool GetGGainRange(unsigned short& max, unsigned short& min);
    bool GetBGainRange(unsigned short& max, unsigned short& min);
    bool GetRBiasRange(unsigned short& max, unsigned short& min);
    bool GetGBiasRange(unsigned short& max, unsigned short& min);
    bool GetBBiasRange(unsigned short& max, unsigned short& min);
    bool GetNCMHueRedRange(unsigned short& max, unsigned short& min);
    bool GetNCMHueYellowRange(unsigned short& max, unsigned short& min);
    bool GetNCMHueGreenRange(unsigned short& max, unsigned short& min);
    bool GetNCMHueCyanRange(unsigned short& max, unsigned short& min);
    bool GetNCMHueBlueRange(unsigned short& max, unsigned short& min);
    bool GetNCMHueMagentaRange(unsigned short& max, unsigned short& min);

    bool SetBrightness(unsigned short v);
    bool SetContrast(unsigned short v);
    bool SetColorTemperature(const unsigned short& v);
    bool SetColorSelectValue(unsigned short v);
    bool SetRGain(unsigned short v);
    bool SetGGain(unsigned short v);
    bool SetBGain(unsigned short v);
    bool SetRBias(unsigned short v);
    bool SetGBias(unsigned short v);
    bool SetBBias(unsigned short v);
    bool SetNCMHueRed(unsigned short v);
    bool SetNCMHueYellow(unsigned short v);
    bool SetNCMHueGreen(unsigned short v);
    bool SetNCMHueCyan(unsigned short v);
    bool SetNCMHueBlue(unsigned short v);
    bool SetNCMHueMagenta(unsigned short v);

    void SetColorTempBugDisplay(bool on) { m_bColorTempBugDisplay = on ? 1 : 0; }
    bool IsColorTempBugDisplay() const { return m_bColorTempBugDisplay != 0; }

    bool GetDisplayRGBGainDefault(const _CIExy& target, std::vector<unsigned short>& gains,
                                  unsigned short limit, const std::vector<unsigned short>& maxGains);

    // The cached range of a code, for tests and the wizard's display.
    bool CachedRange(unsigned char code, CValueCap& cap) const;

private:
    // Called off the monitor thread: the operation is to be handed to it.
    bool elsewhere() const;
    // Runs f on the monitor thread, waiting for its answer.
    template <class F>
    auto handOff(F&& f) const -> decltype(f()) {
        const auto thread = m_pThread.load();
        if (!thread) {
            return f();
        }
        if constexpr (std::is_void_v<decltype(f())>) {
            thread->call([&] { f(); });
        } else {
            decltype(f()) answer{};
            thread->call([&] { answer = f(); });
            return answer;
        }
    }
    std::stop_token stopToken() const;
    void wait(long ticks);
    void sleepMs(long ms);
    void pause(std::chrono::microseconds d);
    // Before each transfer on the bus: waits what the cut waits still owe the monitor; false
    // when the work was asked to give up.
    bool busFree();
    bool modelFolderExists(int product) const;
    bool currentGet(unsigned char code, unsigned short& v);
    bool rangeGet(unsigned char code, unsigned short& max, unsigned short& min);
    bool colorPresetWrite(unsigned short value, long ticks);
    bool abandonCapabilities(std::vector<unsigned char>& text);
    const qv::DisplayEntry* entryFor(uint32_t displayID) const;

    std::vector<DISPLAY_INFO> m_vDisplays;
    int m_nCurProductID = 0;
    uint32_t m_CurDisplayID = 0;
    int m_nCurIndex = -1;
    char m_bHasPrimaryColor = 0;
    DefaultPrimaryColor m_PrimaryColor;
    std::map<unsigned char, CValueCap> m_mapValueCap;
    std::atomic<char> m_bColorTempBugDisplay{1};
    char m_bDdcOK = 0;
    unsigned char m_nSelectID = 1;
    std::unique_ptr<qv::I2CBus> m_pI2CConnect;
    CapabilityLimits m_capabilityLimits;
    std::atomic<bool> m_bCapabilitiesUnreadable{false};
    // What a capability read that gave way part-way had read, for the next read to go on from.
    struct CapabilityProgress {
        std::vector<unsigned char> text;
        unsigned long offset = 0;
        int fragments = 0;
        std::chrono::microseconds spent{};
    };
    CapabilityProgress m_capabilityProgress;
    std::atomic<std::shared_ptr<qv::MonitorThread>> m_pThread;
    // On the Sleeper's clock: the end of the last wait that was cut short.
    std::chrono::microseconds m_busQuietAt{};

    std::shared_ptr<qv::DisplayBackend> m_pBackend;
    std::vector<qv::DisplayEntry> m_vEntries; // the backend's view of m_vDisplays
    std::string m_strDataFolder;
};
