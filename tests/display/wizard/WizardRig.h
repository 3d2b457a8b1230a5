/*
 * Test doubles for the wizard's window, page widgets, pickers, picture views and options panel,
 * each recording what the wizard code sets on it, plus helpers that read the simulated monitor's
 * received messages as VCP writes and reads. WizardRig wires them together: it makes a temporary
 * folder, points the config and data environment variables into it, installs a stored profile
 * service as the global instance for its own lifetime, and hands widgets, defaults and options to
 * the pages and flow. A test may call model() to write a model's ini data, then start() to add one
 * simulated display and build the monitor info. start() then clears the monitor log and the
 * recorded waits, so later checks see only what the wizard itself does.
 */
#pragma once

#include "display/CPSYN.h"
#include "display/MonitorRig.h"
#include "display/wizard/WizardFlow.h"
#include "display/wizard/WizardPages.h"
#include "platform/DisplayProfileService.h"
#include "platform/UserDefaults.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

// A picture view that records what the pages show in it.
struct FakePicture final : WizardPictureView {
    // -100 marks "never set", so a test can tell a call with -1 from no call at all.
    int named = -100;
    int manualK = -100;
    unsigned product = 0;
    // Only the pointer is kept; the image stays owned by the caller.
    CImageEx* image = nullptr;
    bool need = false;
    // Counts releaseView calls rather than holding a flag, so repeated releases show.
    int released = 0;
    void setImgView(int n) override { named = n; }
    void setImgViewManu(int k, unsigned p) override {
        manualK = k;
        product = p;
    }
    void setImageEx(CImageEx* i) override { image = i; }
    void releaseView() override { ++released; }
    void setbNeedUpDate(bool on) override { need = on; }
    // One-shot: the flag is read and cleared, so a second call answers false until
    // setbNeedUpDate(true) runs again.
    bool IsNeedUpDate() override {
        const bool was = need;
        need = false;
        return was;
    }
};

struct FakePicker final : WizardPicker {
    _CIExy cur{0, 0};
    _CIExy org{0, 0};
    void SetCurValue(const _CIExy& xy) override { cur = xy; }
    void SetOrgValue(const _CIExy& xy) override { org = xy; }
    // Reset goes back to the last value given to SetOrgValue, or (0, 0) if none was.
    void ResetCurValue() override { cur = org; }
    _CIExy GetCurValue() const override { return cur; }
};

struct FakeWidgets final : WizardPageWidgets {
    // Indexed straight by the id the pages ask for, so ids must lie in 0..kPictureCount-1.
    FakePicture pictures[kPictureCount];
    FakePicker pickers[2];
    // Indexed by the enum's value; -1 means the pages never set that slider or selected a tag in
    // that matrix.
    int sliders[4] = {-1, -1, -1, -1};
    int tags[4] = {-1, -1, -1, -1};
    std::string manualText;
    std::string resizeTitle;
    WizardPictureView* picture(int id) override { return &pictures[id]; }
    WizardPicker* picker(int which) override { return &pickers[which]; }
    void setSlider(WizardSlider s, int p) override { sliders[static_cast<int>(s)] = p; }
    void selectTag(WizardMatrix m, int tag) override { tags[static_cast<int>(m)] = tag; }
    void setManualText(const std::string& t) override { manualText = t; }
    void setResizeTitle(const std::string& t) override { resizeTitle = t; }
};

// The wizard's window without a window: runModal runs a script of user actions and answers the
// code stopModal gave (or the script's own answer when nothing stopped it).
struct FakeWindow final : WizardWindow {
    // Stands in for the user's actions while the window is modal; it may call stopModal and the
    // page controls.
    std::function<int()> script;
    // -1 means no stopModal call yet in the current run.
    int stopCode = -1;
    WizardPage page = WizardPage::None;
    std::string title;
    bool backEnabled = true;
    std::string nextTitle;
    bool nextEnabled = true;
    bool skipVisible = false;
    bool listShown = false, typedShown = false;
    std::vector<std::string> items;
    int selected = -1;
    std::string typed;
    WizardRect windowFrame{100, 100, 1000, 648};
    // Each placement records the view and window rectangles and makes the window the new frame, so
    // frame() answers the last placement.
    std::vector<std::pair<WizardRect, WizardRect>> placed;
    // Answers to questions, in order; an empty queue answers 0 (the default button).
    std::deque<int> answers;
    std::vector<std::string> questions;
    std::vector<std::string> alerts;

    void showPage(WizardPage p) override { page = p; }
    void setTitle(const std::string& t) override { title = t; }
    void setBackEnabled(bool on) override { backEnabled = on; }
    void setNext(const std::string& t, std::optional<bool> enabled) override {
        nextTitle = t;
        // An empty optional leaves the enabled state as it was, changing only the title.
        if (enabled) nextEnabled = *enabled;
    }
    void setSkipVisible(bool on) override { skipVisible = on; }
    void showPresetControls(bool list, bool t) override {
        listShown = list;
        typedShown = t;
    }
    void setPresetItems(const std::vector<std::string>& i) override {
        items = i;
        // A new list selects its first item, or nothing when the list is empty.
        selected = i.empty() ? -1 : 0;
    }
    std::optional<std::string> selectedPreset() const override {
        // A selection outside the list answers no preset rather than indexing out of range.
        if (selected < 0 || selected >= int(items.size())) return std::nullopt;
        return items[size_t(selected)];
    }
    std::string typedTemperature() const override { return typed; }
    void setTypedTemperature(int k) override { typed = std::to_string(k); }
    WizardRect frame() const override { return windowFrame; }
    void placePage(WizardPage p, const WizardRect& view, const WizardRect& window, bool) override {
        page = p;
        placed.emplace_back(view, window);
        windowFrame = window;
    }
    void centre() override {}
    int runModal() override {
        // Reset first, so a stop from an earlier run does not answer this one.
        stopCode = -1;
        const int own = script ? script() : 0;
        // A stop wins over the script's answer: a script that calls stopModal(2) and returns 5
        // makes runModal answer 2.
        return stopCode >= 0 ? stopCode : own;
    }
    void stopModal(int code) override {
        // Only the first stopModal in a run counts; later codes are ignored.
        if (stopCode < 0) stopCode = code;
    }
    int ask(const std::string& text, const std::vector<std::string>&) override {
        questions.push_back(text);
        if (answers.empty()) return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void alert(const std::string& text) override { alerts.push_back(text); }
};

// The options panel: it selects the first display when the list is handed to it.
struct FakeOptions final : WizardOptions {
    CMultiDisplayMonitors* monitors = nullptr;
    bool ddc = false;
    int disp = 0;
    bool IsDdcciEnable() const override { return ddc; }
    int getDispNum() const override { return disp; }
    void setMonitor(CMultiDisplayMonitors* m) override { monitors = m; }
    void setPopupMonitorList() override {
        // ddc becomes whatever selecting display disp reports; without a monitor list nothing
        // changes.
        if (monitors) ddc = monitors->SelectMonitor(disp);
    }
};

// One VCP write the monitor received.
struct VcpWrite {
    int code;
    int value;
    bool operator==(const VcpWrite&) const = default;
};

inline std::vector<VcpWrite> vcpWrites(const SimulatedMonitor& m) {
    std::vector<VcpWrite> out;
    for (const auto& msg : m.received()) {
        // A write is four bytes: 0x03, the code, then the value high byte first; {0x03, 0x10,
        // 0x00, 0x32} gives code 0x10 with value 50.
        if (msg.size() == 4 && msg[0] == 0x03) out.push_back({msg[1], (msg[2] << 8) | msg[3]});
    }
    return out;
}

// Get VCP requests of one code.
inline int vcpReads(const SimulatedMonitor& m, int code) {
    int n = 0;
    for (const auto& msg : m.received()) {
        // A read request is two bytes, 0x01 then the code; only requests for the asked code are
        // counted.
        if (msg.size() == 2 && msg[0] == 0x01 && msg[1] == code) ++n;
    }
    return n;
}

inline std::string printWrites(const std::vector<VcpWrite>& w) {
    std::string s;
    for (const auto& v : w) {
        char b[24];
        // Each write prints as hex code and decimal value, so {0x10, 50} adds "10=50 ".
        std::snprintf(b, sizeof b, "%02X=%d ", v.code, v.value);
        s += b;
    }
    return s;
}

// The wizard on one simulated display of a model with a data folder, with the virtual clock,
// its own user defaults and profile folders.
struct WizardRig {
    // The printf slots take, in order, the model name, the step count and the whole ColorPreset
    // body.
    static constexpr const char* kModelIni =
        "[Settings]\nModelName=%s\nCount=%d\n[Text]\n001=First step.\n002=Second step.\n"
        "[ColorPreset]\n%s\n[PrimaryColor]\nRed_x=0.640\nRed_y=0.330\nGreen_x=0.300\n"
        "Green_y=0.600\nBlue_x=0.150\nBlue_y=0.060\nWhite_x=0.3127\nWhite_y=0.3290\n"
        "Gamma=2.2\n";

    // Members are built in declaration order: the temporary folder first, so the environment,
    // service and defaults can take paths inside it, and flow last, as it takes pages and window.
    TempDir dir;
    ScopedEnv config{"QUORVEL_CONFIG_DIR", dir.file("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    std::shared_ptr<StoredDisplayProfileService> service =
        std::make_shared<StoredDisplayProfileService>(dir.file("config"));
    SimRig sim;
    std::shared_ptr<SimulatedMonitor> mon;
    FakeWindow window;
    FakeWidgets widgets;
    FakeOptions options;
    UserDefaults defaults{dir.file("prefs.plist")};
    WizardPages pages;
    WizardFlow flow{pages, window};

    WizardRig() {
        DisplayProfileService::setInstance(service);
        pages.setWidgets(&widgets);
        pages.setDefaults(&defaults);
        flow.setOptions(&options);
    }
    // Clearing the instance keeps later tests from reaching this rig's service after it is gone.
    ~WizardRig() { DisplayProfileService::setInstance(nullptr); }

    std::string dataFolder() const { return dir.file("Data"); }

    void model(uint16_t product, const std::string& name = "X", int count = 2,
               const std::string& presets = "Count=2\nMinTemperature=5000\nMaxTemperature=9300\n"
                                                "Preset1=6500\nPreset2=5000") {
        // The folder is the product id as four upper-case hex digits, so 0x2417 gives Data/2417;
        // eight bytes hold those four and the terminator.
        char folder[8];
        std::snprintf(folder, sizeof folder, "%04X", product);
        const auto d = std::filesystem::path(dataFolder()) / folder;
        std::filesystem::create_directories(d);
        // snprintf cuts text longer than the buffer, so very long preset blocks would be
        // truncated.
        char text[1024];
        std::snprintf(text, sizeof text, kModelIni, name.c_str(), count, presets.c_str());
        std::ofstream(d / (std::string(folder) + ".ini")) << text;
    }

    // One display of the product with its model data, answering DDC/CI unless told not to.
    void start(uint16_t product = 0x2417, bool ddc = true) {
        mon = sim.add("SIM-1", EdidBuilder().product(product).block());
        // With ddc false, every command kind gets a Nak entry, so the display refuses DDC/CI for
        // the whole test.
        if (!ddc) mon->addFault({SimulatedMonitor::Command::Any, SimulatedMonitor::Fault::Nak, 1 << 30});
        // Default model data is written only when no Data folder exists, so an earlier model()
        // call with other values is kept.
        if (!std::filesystem::exists(std::filesystem::path(dataFolder()))) model(product);
        // The flow builds its monitor list on the simulated backend, reading models from this
        // rig's Data folder.
        flow.setMonitorFactory([this] {
            return std::make_unique<CMultiDisplayMonitors>(sim.backend, dataFolder());
        });
        ASSERT_TRUE(flow.makeMonitorInfo());
        // Clearing the message log and the sleeper's waits drops the traffic of building the
        // monitor info.
        mon->clearLog();
        sim.sleeper->clear();
    }
    // Valid only after start() built the monitor info.
    CMultiDisplayMonitors& monitors() { return *flow.getMoitorInfo(); }
    // Waits of a second or more, which only the wizard's own sequences make.
    std::vector<double> longWaits() const {
        std::vector<double> out;
        for (double w : sim.sleeper->waitsMs()) {
            // The 1000 ms threshold drops the short waits between individual DDC/CI messages.
            if (w >= 1000) out.push_back(w);
        }
        return out;
    }
    // XDG_DATA_HOME points at the rig's data folder, so this is the user's ICC folder under it.
    std::string userIcc() const { return dir.file("data") + "/icc"; }
};

} // namespace qv::test
