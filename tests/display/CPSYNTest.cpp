/*
 * Tests CPSYN, which keeps a display's assigned colour profile in step with the monitor's controls
 * read over DDC, against a simulated monitor rig. The fixture points the app, config and data
 * folders at a temporary directory. It installs a stored display profile service as the
 * process-wide instance, and teardown clears that service and the global display profile. Each
 * test calls Init, then drives CPSYN with OnTimer ticks and user actions. It checks the assigned
 * profile path, the files in the user's icc folder, the alerts recorded and the requests the
 * monitor received. Ticker measures virtual-clock pauses between ticks that reached the monitor,
 * to check the back-off.
 */
#include "display/CPSYN.h"

#include "display/MonitorFamilies.h"
#include "display/MonitorRig.h"
#include "engine/CColorConverter.h"
#include "engine/CColorProfile.h"
#include "foundation/myIni.h"
#include "platform/StringTable.h"
#include "platform/DisplayProfileService.h"
#include "support/DisplayProfileChecks.h"
#include "support/FileSizeLimit.h"
#include "support/FileUtil.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

// Declares VCP 02, the change flag these tests rely on, plus 0B, 0C and 0x14 with four values.
// Tests that need a monitor without 02 pass their own string.
constexpr const char* kCaps = "(prot(monitor)type(lcd)vcp(02 0B 0C 10 12 14(01 05 08 0B))mccs_ver(2.2))";
// Compared verbatim with the recorded alerts, so it must match CPSYN's text character for
// character.
constexpr const char* kNoNcv = "Connected Monitor dose not support the New Control Value of VCP.";

// Keeps every alert text in order instead of showing it, so tests can both count alerts and
// compare their wording.
struct RecordingAlert : CPSYNAlert {
    std::vector<std::string> texts;
    void ShowAlert(const std::string& text) override { texts.push_back(text); }
};

class CPSYNTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The resources folder must exist before appIni writes PSYN.INI into it.
        fs::create_directories(dir.path() / "app" / "resources");
        service = std::make_shared<qv::StoredDisplayProfileService>(dir.file("config"));
        // Making the stored service the instance is what lets assigned() see the paths CPSYN
        // assigns.
        qv::DisplayProfileService::setInstance(service);
    }
    void TearDown() override {
        // Both process-wide values are reset so no later test inherits this test's service or
        // display profile.
        qv::DisplayProfileService::setInstance(nullptr);
        CColorProfile::g_pDisplayProfile.store(nullptr);
    }

    // Adds one simulated monitor with the given EDID and capability string, set before
    // rig.start(), and returns it so a test can inject faults or front-panel changes.
    std::shared_ptr<qv::SimulatedMonitor> monitor(std::vector<uint8_t> edid = EdidBuilder().block(),
                                                  const char* caps = kCaps) {
        auto mon = rig.add("SIM-1", std::move(edid));
        mon->setCapabilities(caps);
        rig.start();
        return mon;
    }
    // Generated and installed profiles land in an icc folder under XDG_DATA_HOME, which the
    // fixture points into the temp dir.
    std::string userIcc() const { return dir.file("data") + "/icc"; }
    // Empty when the service holds no profile for the rig's current display.
    std::string assigned() const { return service->assignedProfilePath(rig.monitors->GetCurDisplayID()); }
    // Writes the shipped INI. ModeIsTheUsersAndSurvivesARestart shows that the user's copy under
    // config is a separate file.
    void appIni(const std::string& text) { std::ofstream(dir.path() / "app/resources/PSYN.INI") << text; }
    // A small profile installed in the user's folder under name.
    void installProfile(const std::string& name) {
        fs::create_directories(userIcc());
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        // ASSERT_TRUE in a void helper only returns from the helper, so a failed save still lets
        // the calling test continue.
        ASSERT_TRUE(cmsSaveProfileToFile(p, (userIcc() + "/" + name).c_str()));
        cmsCloseProfile(p);
    }

    // Members are built in declaration order, so dir exists before the ScopedEnv members call
    // dir.file().
    TempDir dir;
    ScopedEnv app{"QUORVEL_APP_DIR", dir.file("app")};
    ScopedEnv config{"QUORVEL_CONFIG_DIR", dir.file("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    std::shared_ptr<qv::StoredDisplayProfileService> service;
    SimRig rig;
    RecordingAlert alert;
};

TEST_F(CPSYNTest, SwitchingOnChecksAtTheFirstTickAndInstallsOnceAtTheSecond) {
    auto mon = monitor();
    CColorConverter pm;
    CPSYN psyn;
    // Init returning 1 with the monitor declaring 02 puts CPSYN straight into polling with DDC
    // ready. Switching it off makes ticks return 0.
    ASSERT_EQ(psyn.Init(rig.monitors.get(), &pm, &alert), 1);
    EXPECT_EQ(psyn.GetState(), CPSYN::kStatePolling);
    EXPECT_TRUE(psyn.IsDdcReady());
    psyn.OnPSYNOff();
    EXPECT_EQ(psyn.OnTimer(), 0);
    psyn.OnPSYNOn();
    // Switching on resets the state, so the next tick performs the initial check rather than a
    // poll.
    EXPECT_EQ(psyn.GetState(), CPSYN::kStateInitial);

    EXPECT_EQ(psyn.OnTimer(), 1); // the initial check
    EXPECT_TRUE(assigned().empty());
    EXPECT_EQ(psyn.OnTimer(), 0); // the poll installs: nothing was installed since the reset
    // 0x0B = 100 and 0x0C = 35: 3000 + 100 × 35 = 6500 K.
    const std::string file = userIcc() + "/6500K_22_QXR2417.icc";
    EXPECT_EQ(assigned(), file);
    EXPECT_NE(pm.GetDisplayProfileName(), "");
    qv::SimulatedMonitor::Vcp ncv;
    ASSERT_TRUE(mon->vcp(0x02, ncv));
    // After installing, the monitor's 0x02 value reads 1.
    EXPECT_EQ(ncv.current, 1);

    // Nothing changed: the next poll reads only the flag.
    service->assignProfile(rig.monitors->GetCurDisplayID(), "");
    // The log is emptied so received() holds only this tick's traffic.
    mon->clearLog();
    EXPECT_EQ(psyn.OnTimer(), 0);
    // A single request, the read of 0x02, shows the controls are not re-read when nothing changed.
    EXPECT_EQ(mon->received(), (std::vector<std::vector<uint8_t>>{{0x01, 0x02}}));
    EXPECT_TRUE(assigned().empty());

    // The user changes the colour temperature on the monitor.
    mon->frontPanelChange(0x0C, 50);
    EXPECT_EQ(psyn.OnTimer(), 0);
    EXPECT_EQ(assigned(), userIcc() + "/8000K_22_QXR2417.icc");
    EXPECT_TRUE(alert.texts.empty());
}

// The host clears the monitor's change flag before it reads the controls: a read that fails
// then must not lose the change.
TEST_F(CPSYNTest, AChangeWhoseControlsCouldNotBeReadIsReadAtTheNextTick) {
    auto mon = monitor();
    CColorConverter pm;
    CPSYN psyn;
    ASSERT_EQ(psyn.Init(rig.monitors.get(), &pm, &alert), 1);
    psyn.OnTimer();
    ASSERT_EQ(assigned(), userIcc() + "/6500K_22_QXR2417.icc");

    mon->frontPanelChange(0x0C, 50);
    // Once the flag is cleared, the monitor leaves the tick's next value read unanswered.
    bool silenced = false;
    // The hook runs at each sleep inside the tick. The first time 0x02 reads 1, it silences the
    // next Get VCP, so that tick's control read fails. silenced keeps the fault from being added
    // twice.
    rig.sleeper->onSleep = [&] {
        qv::SimulatedMonitor::Vcp ncv;
        if (!silenced && mon->vcp(0x02, ncv) && ncv.current == 1) {
            silenced = true;
            mon->addFault({qv::SimulatedMonitor::Command::GetVcp,
                           qv::SimulatedMonitor::Fault::Silence, 5});
        }
    };
    psyn.OnTimer();
    rig.sleeper->onSleep = nullptr;
    ASSERT_TRUE(silenced);
    // The failed read leaves the 6500 K profile in place.
    EXPECT_EQ(assigned(), userIcc() + "/6500K_22_QXR2417.icc");

    // RetryNow makes the next tick read the controls again despite the cleared flag, and the 8000
    // K profile follows.
    psyn.RetryNow();
    psyn.OnTimer();
    EXPECT_EQ(assigned(), userIcc() + "/8000K_22_QXR2417.icc");
}

TEST_F(CPSYNTest, SelectModeFollowsThePresetOnly) {
    // MODE = 1 is the starting mode. The four PN keys name one profile per preset, and each
    // profile is installed so that select mode is allowed.
    appIni("[SETTINGS]\nMODE = 1\n\n[COLOR_PROFILE_SELECT]\nPNSRGB = s.icc\nPN6500K = p6500.icc\n"
           "PN9300K = p9300.icc\nPNPROGRAMMABLE = prog.icc\n");
    for (const char* n : {"s.icc", "p6500.icc", "p9300.icc", "prog.icc"}) installProfile(n);
    auto mon = monitor();
    CPSYN psyn;
    psyn.Init(rig.monitors.get(), nullptr, &alert);
    ASSERT_TRUE(psyn.IsAllPresetsHaveProfile());
    // Preset 8 maps to the PN9300K entry.
    EXPECT_EQ(psyn.PresetProfile(8), userIcc() + "/p9300.icc");
    // Every preset has a profile, so OnSelect switches to mode 0.
    psyn.OnSelect();
    ASSERT_EQ(psyn.GetMode(), 0);

    psyn.OnTimer();
    EXPECT_EQ(assigned(), userIcc() + "/p6500.icc");
    service->assignProfile(rig.monitors->GetCurDisplayID(), "");
    mon->frontPanelChange(0x0B, 50);
    psyn.OnTimer();
    // In select mode only the preset control picks the profile, so the temperature control alone
    // triggers no assignment.
    EXPECT_TRUE(assigned().empty()) << "0x0B alone changes nothing in select mode";
    mon->frontPanelChange(0x14, 8);
    psyn.OnTimer();
    EXPECT_EQ(assigned(), userIcc() + "/p9300.icc");
}

TEST_F(CPSYNTest, SelectModeIsRefusedWhileAPresetLacksItsProfile) {
    // No PNPROGRAMMABLE entry is given, so one preset has no profile and OnSelect keeps mode 1.
    appIni("[COLOR_PROFILE_SELECT]\nPNSRGB = s.icc\nPN6500K = p6500.icc\nPN9300K = p9300.icc\n");
    for (const char* n : {"s.icc", "p6500.icc", "p9300.icc"}) installProfile(n);
    monitor();
    CPSYN psyn;
    psyn.Init(rig.monitors.get(), nullptr, &alert);
    EXPECT_FALSE(psyn.IsAllPresetsHaveProfile());
    psyn.OnSelect();
    EXPECT_EQ(psyn.GetMode(), 1);
}

TEST_F(CPSYNTest, AMonitorWithoutTheChangeFlagIsToldOncePerDisplay) {
    // It answers Get VCP for 0x02 but does not declare it.
    monitor(EdidBuilder().block(), "(type(lcd)vcp(0B 0C 10 14(05)))");
    CPSYN psyn;
    psyn.Init(rig.monitors.get(), nullptr, &alert);
    // Without 02 in the capabilities, Init reports 10 and DDC is not ready.
    EXPECT_EQ(psyn.GetInitResult(), 10);
    EXPECT_FALSE(psyn.IsDdcReady());
    for (int i = 0; i < 3; ++i) psyn.OnTimer();
    // Three ticks produce exactly one alert.
    EXPECT_EQ(alert.texts, std::vector<std::string>{kNoNcv});
    // Choosing the display again returns 9 and alerts a second time. Switching off and on then
    // yields a third alert on the following ticks.
    EXPECT_EQ(psyn.MonitorChange(), 9);
    EXPECT_EQ(alert.texts.size(), 2u);
    psyn.OnPSYNOff();
    psyn.OnPSYNOn();
    psyn.OnTimer();
    psyn.OnTimer();
    EXPECT_EQ(alert.texts.size(), 3u);
}

TEST_F(CPSYNTest, ABrokenCapabilityStringLeavesNoEarlierMonitorsCodes) {
    auto mon = monitor();
    CPSYN psyn;
    psyn.Init(rig.monitors.get(), nullptr, &alert);
    ASSERT_TRUE(psyn.Capability()->IsParsedOK());
    // The capability request returns a null message once, so MonitorChange re-parses and fails.
    mon->addFault({qv::SimulatedMonitor::Command::Capabilities, qv::SimulatedMonitor::Fault::NullMessage, 1, 0});
    // The change still returns 1 because 0x02 answers even without parsed capabilities.
    EXPECT_EQ(psyn.MonitorChange(), 1); // 0x02 answers by itself
    EXPECT_FALSE(psyn.Capability()->IsParsedOK());
    // The list of VCP codes is empty, not the earlier monitor's, after the failed parse.
    EXPECT_TRUE(psyn.Capability()->GetArrayOfVCPsFound().empty());
}

// The synchronisation's timer: a tick a second on the virtual clock. Records when each tick
// that reached the monitor began and ended.
struct Ticker {
    // Holds references, so the rig and monitor must outlive the Ticker.
    Ticker(SimRig& r, qv::SimulatedMonitor& m) : rig(r), mon(m) {}
    SimRig& rig;
    qv::SimulatedMonitor& mon;
    struct Span {
        qv::Sleeper::Duration start, end;
    };
    std::vector<Span> asked;
    qv::Sleeper::Duration now() const { return rig.sleeper->now(); }
    // A tick counts as having reached the monitor only when the monitor's write count changed
    // during it. Its start and end on the virtual clock are recorded.
    void tick(CPSYN& psyn, std::function<void()> action = {}) {
        const int writes = mon.writes();
        const auto start = now();
        if (action) action();
        else psyn.OnTimer();
        if (mon.writes() != writes) asked.push_back({start, now()});
    }
    // Sleeps one virtual second before each tick, like a one-second timer.
    void run(CPSYN& psyn, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            rig.sleeper->sleep(std::chrono::seconds(1));
            tick(psyn);
        }
    }
    // The pauses between the end of one tick that asked the monitor and the next.
    std::vector<double> pauses() const {
        std::vector<double> out;
        for (size_t i = 1; i < asked.size(); ++i) {
            // Pauses run from one asking tick's end to the next one's start. The count is divided
            // by 1e6 to get seconds, the unit of the expected values below.
            out.push_back(static_cast<double>((asked[i].start - asked[i - 1].end).count()) / 1e6);
        }
        return out;
    }
};

TEST_F(CPSYNTest, AMonitorThatStopsAnsweringIsLeftAloneForLongerAndLongerUntilItAnswers) {
    using M = qv::SimulatedMonitor;
    struct Case {
        const char* what;
        M::FaultRule fault;
    } cases[] = {
        {"silent", {M::Command::Any, M::Fault::Silence, 1 << 30, 0}},
        {"answering too late", {M::Command::Any, M::Fault::Delay, 1 << 30, 150}},
        // The check after each failed poll passes: it reads only the capabilities.
        {"values too late, capabilities in time", {M::Command::GetVcp, M::Fault::Delay, 1 << 30, 80}},
    };
    // Each pause is at least this long and ends at the first tick after it.
    const std::vector<double> expected = {1, 2, 4, 8, 16, 32, 60, 60};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimRig sim;
        auto mon = sim.add("SIM-1");
        mon->setCapabilities(kCaps);
        sim.start();
        CPSYN psyn;
        psyn.Init(sim.monitors.get(), nullptr, &alert);
        Ticker ticker(sim, *mon);
        // Three healthy ticks confirm every tick asks before any fault is added.
        ticker.run(psyn, 3);
        ASSERT_EQ(ticker.asked.size(), 3u) << "a monitor that answers is asked at every tick";

        mon->addFault(c.fault);
        ticker.asked.clear();
        // Over 250 seconds the first eight pauses alone total 1+2+4+8+16+32+60+60 = 183 s, so at
        // least eight pauses fit.
        ticker.run(psyn, 250);
        const std::vector<double> pauses = ticker.pauses();
        ASSERT_GE(pauses.size(), expected.size());
        for (size_t i = 0; i < pauses.size(); ++i) {
            const double least = expected[std::min(i, expected.size() - 1)];
            EXPECT_GE(pauses[i], least) << i;
            // Ticks fall on whole seconds, so each pause ends within one second after its minimum.
            EXPECT_LT(pauses[i], least + 1) << i;
        }

        // It answers again: the next tick that asks finds it, and then every tick asks.
        mon->clearFaults();
        // 61 seconds covers the longest 60 s pause, so some tick reaches the now-answering
        // monitor.
        ticker.run(psyn, 61);
        ticker.asked.clear();
        // Once it answers, all five ticks ask again and DDC is ready.
        ticker.run(psyn, 5);
        EXPECT_EQ(ticker.asked.size(), 5u);
        EXPECT_TRUE(psyn.IsDdcReady());
    }
}

TEST_F(CPSYNTest, TheUsersActionsAskAMonitorThatIsLeftAloneAtOnce) {
    using M = qv::SimulatedMonitor;
    struct Case {
        const char* what;
        std::function<void(CPSYN&)> action;
    } cases[] = {
        {"the wizard's tick", [](CPSYN& p) { p.RetryNow(); p.OnTimer(); }},
        {"another display chosen", [](CPSYN& p) { p.MonitorChange(); }},
        {"switched off and on", [](CPSYN& p) { p.OnPSYNOff(); p.OnPSYNOn(); p.OnTimer(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimRig sim;
        auto mon = sim.add("SIM-1");
        mon->setCapabilities(kCaps);
        sim.start();
        CPSYN psyn;
        psyn.Init(sim.monitors.get(), nullptr, &alert);
        mon->addFault({M::Command::Any, M::Fault::Silence, 1 << 30, 0});
        Ticker ticker(sim, *mon);
        ticker.run(psyn, 40); // failures in a row: the monitor is now left alone for 32 s
        ticker.asked.clear();
        ticker.run(psyn, 3);
        ASSERT_TRUE(ticker.asked.empty());

        // The action reaches the monitor at once, although the timer is still pausing.
        ticker.tick(psyn, [&] { c.action(psyn); });
        EXPECT_EQ(ticker.asked.size(), 1u);
        // A user's action that fails leaves the monitor alone for the timer's next tick.
        ticker.tick(psyn);
        EXPECT_EQ(ticker.asked.size(), 1u);
        // One that finds the monitor answering again ends the pauses.
        mon->clearFaults();
        ticker.tick(psyn, [&] { c.action(psyn); });
        ticker.run(psyn, 3);
        // One successful action plus three ticks, on top of the earlier failed action, makes five
        // asking ticks.
        EXPECT_EQ(ticker.asked.size(), 5u);
    }
}

TEST_F(CPSYNTest, ModeIsTheUsersAndSurvivesARestart) {
    appIni("[SETTINGS]\nMODE = 1\n\n[COLOR_PROFILE_SELECT]\nPNSRGB = s.icc\nPN6500K = p6500.icc\n"
           "PN9300K = p9300.icc\nPNPROGRAMMABLE = prog.icc\n");
    for (const char* n : {"s.icc", "p6500.icc", "p9300.icc", "prog.icc"}) installProfile(n);
    monitor();
    // Path of the shipped INI, which must keep MODE = 1 after the user's change.
    const std::string shipped = dir.file("app") + "/resources/PSYN.INI";
    {
        CPSYN psyn;
        psyn.Init(rig.monitors.get(), nullptr, &alert);
        EXPECT_EQ(psyn.GetMode(), 1);
        psyn.OnSelect();
    }
    myIni ini;
    // The user's choice, mode 0, is stored in the config folder's copy. The shipped copy is left
    // unchanged.
    EXPECT_EQ(ini.GetPrivateProfileInt("SETTINGS", "MODE", -1, (dir.file("config") + "/PSYN.INI").c_str()), 0);
    EXPECT_EQ(ini.GetPrivateProfileInt("SETTINGS", "MODE", -1, shipped.c_str()), 1);
    CPSYN again;
    again.Init(rig.monitors.get(), nullptr, &alert);
    // A fresh CPSYN starts in the user's stored mode, not the shipped one.
    EXPECT_EQ(again.GetMode(), 0);
}

// The file name, or "" when no profile is made.
struct GenCase {
    const char* name;
    std::vector<uint8_t> edid;
    unsigned short incr, request, preset;
    std::string file;
    std::string description;
};

TEST_F(CPSYNTest, GeneratedProfileNamesAndTemperatures) {
    // Gamma byte 120 yields the 22 in the name and 2.2 in the description. Byte 110 yields 21 and
    // 2.1, as the cases show.
    const auto abc = EdidBuilder().makerBytes(0x04, 0x43).product(0x1234).gamma(120).block();
    const unsigned short no = 0xFFFF;
    const uint16_t family = monitorFamilyCodes(MonitorFamily::QZL418AB)[0];
    auto badChecksum = EdidBuilder().block();
    // Flipping a bit in the last byte of the 128-byte block breaks the EDID checksum, so no
    // profile is made.
    badChecksum[127] ^= 0x01;
    // With increment and request present, the temperature is 3000 + increment × request: 100 × 35
    // gives 6500 K and 100 × 50 gives 8000 K. 5 × 100 gives 3500 K, which makes no profile.
    const GenCase cases[] = {
        {"preset temperature", abc, no, no, 5, "6500K_22_ABC1234", "6500K 2.2 ABC1234"},
        {"two-digit product bytes", EdidBuilder().makerBytes(0x04, 0x43).product(0x1205).block(), no, no,
         5, "6500K_22_ABC1205", "6500K 2.2 ABC1205"},
        {"increment × request", abc, 100, 35, 8, "6500K_22_ABC1234", "6500K 2.2 ABC1234"},
        {"programmable uses its table", abc, 100, 50, 11, "6500K_22_ABC1234", "6500K 2.2 ABC1234"},
        {"8000 K", abc, 100, 50, 5, "8000K_22_ABC1234", "8000K 2.2 ABC1234"},
        {"gamma 2.1 stays 21", EdidBuilder().makerBytes(0x04, 0x43).product(0x1234).gamma(110).block(),
         no, no, 5, "6500K_21_ABC1234", "6500K 2.1 ABC1234"},
        {"3500 K", abc, 5, 100, 5, "", ""},
        {"products past 32 bits", abc, 0xFFFE, 0xFFFE, 5, "", ""},
        {"preset above 14", abc, no, no, 15, "", ""},
        {"gamma undefined and no model gamma", EdidBuilder().gamma(0xFF).block(), no, no, 5, "", ""},
        {"white outside the primaries", EdidBuilder().primaries({640, 330}, {300, 600}, {630, 340}, {313, 329}).block(),
         no, no, 5, "", ""},
        {"bad EDID checksum", badChecksum, no, no, 5, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig local;
        local.add("SIM-1", c.edid)->setCapabilities(kCaps);
        local.start();
        CPSYN psyn;
        psyn.Init(local.monitors.get(), nullptr, &alert);
        // The folder is cleared per case so each check sees only that case's file.
        fs::remove_all(userIcc());
        _tagControlList list;
        list.value[1] = c.incr;
        list.value[2] = c.request;
        list.value[3] = c.preset;
        const bool ok = psyn.InstallColorProfile(&list);
        EXPECT_EQ(ok, !c.file.empty());
        const auto id = local.monitors->GetCurDisplayID();
        if (c.file.empty()) {
            // With no profile made, the folder may be missing or empty, but it must hold no file.
            EXPECT_FALSE(fs::exists(userIcc()) && !fs::is_empty(userIcc()));
            continue;
        }
        EXPECT_EQ(service->assignedProfilePath(id), userIcc() + "/" + c.file + ".icc");
        CColorProfile p;
        ASSERT_TRUE(p.Creat(userIcc() + "/" + c.file + ".icc", 0));
        std::string desc;
        ASSERT_TRUE(p.GetDesc(desc));
        EXPECT_EQ(desc, c.description);
    }
    // A family model leaves presets 10 and 12 alone, and says so by success.
    SimRig fam;
    // A product code from the QZL418AB family table.
    fam.add("SIM-1", EdidBuilder().product(family).block())->setCapabilities(kCaps);
    fam.start();
    CPSYN psyn;
    psyn.Init(fam.monitors.get(), nullptr, &alert);
    fs::remove_all(userIcc());
    for (unsigned short preset : {10, 12}) {
        _tagControlList list;
        list.value[3] = preset;
        // For this family, presets 10 and 12 report success yet write no file.
        EXPECT_TRUE(psyn.InstallColorProfile(&list));
    }
    EXPECT_FALSE(fs::exists(userIcc()));
    _tagControlList unread;
    // A default-constructed control list fails, alerts NOT_SELCOLPRESET and leaves DDC not ready.
    EXPECT_FALSE(psyn.InstallColorProfile(&unread));
    EXPECT_EQ(alert.texts.back(), qv::localizedString("NOT_SELCOLPRESET"));
    EXPECT_FALSE(psyn.IsDdcReady());
}

TEST_F(CPSYNTest, AnUndefinedEdidGammaTakesTheModelsGamma) {
    fs::create_directories(dir.path() / "models" / "2417");
    // The model file supplies primaries and Gamma=2.4 for use when the EDID leaves gamma
    // undefined.
    std::ofstream(dir.path() / "models/2417/2417.ini")
        << "[PrimaryColor]\nRed_x=0.640\nRed_y=0.330\nGreen_x=0.300\nGreen_y=0.600\nBlue_x=0.150\n"
           "Blue_y=0.060\nWhite_x=0.313\nWhite_y=0.329\nGamma=2.4\n";
    rig.add("SIM-1", EdidBuilder().gamma(0xFF).block())->setCapabilities(kCaps);
    // The monitors object is rebuilt with the test's models folder, then listed and selected by
    // hand instead of via rig.start().
    rig.monitors = std::make_unique<CMultiDisplayMonitors>(rig.backend, (dir.path() / "models").string());
    std::vector<DISPLAY_INFO> list;
    rig.monitors->getDisplayList(list);
    ASSERT_TRUE(rig.monitors->SelectMonitor(0));
    CPSYN psyn;
    psyn.Init(rig.monitors.get(), nullptr, &alert);
    _tagControlList controls;
    controls.value[3] = 5;
    ASSERT_TRUE(psyn.InstallColorProfile(&controls));
    // The model's 2.4 gamma appears in the name as 24.
    EXPECT_EQ(assigned(), userIcc() + "/6500K_24_QXR2417.icc");
}

TEST_F(CPSYNTest, TheProfileIsAVersion2MatrixDisplayProfileAdaptedToD50) {
    monitor();
    CPSYN psyn;
    psyn.Init(rig.monitors.get(), nullptr, &alert);
    _tagControlList controls;
    controls.value[3] = 8; // 9300 K
    ASSERT_TRUE(psyn.InstallColorProfile(&controls));
    const std::string file = userIcc() + "/9300K_22_QXR2417.icc";
    cmsHPROFILE h = cmsOpenProfileFromFile(file.c_str(), "r");
    ASSERT_NE(h, nullptr);
    expectVersion2DisplayMatrixProfile(h);
    // The media white point is the monitor's own white: the daylight XYZ for 9300 K scaled so Y is
    // 1, not adapted to D50.
    const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigMediaWhitePointTag));
    ASSERT_NE(white, nullptr);
    // The monitor's own white, not adapted.
    const CCIEXYZ daylight = CCIEXYZ::GetXYZFromTemp(9300);
    EXPECT_NEAR(white->X, daylight[0] / daylight[1], 1e-4);
    EXPECT_NEAR(white->Y, 1.0, 1e-4);
    EXPECT_NEAR(white->Z, daylight[2] / daylight[1], 1e-4);
    const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(h, cmsSigRedTRCTag));
    ASSERT_NE(trc, nullptr);
    // The red curve estimates to gamma 2.2, matching the 22 in the file name.
    EXPECT_NEAR(cmsEstimateGamma(trc, 0.01), 2.2, 0.01);
    cmsCloseProfile(h);
}

// A generated profile that does not reach its file (the profile folder full) is not assigned:
// the display keeps the profile it had, so do the project and the process, and the user is
// told, the folder named. An older file of the profile's name stays as it was.
TEST_F(CPSYNTest, AProfileThatCouldNotBeSavedIsNotAssignedAndTheUserIsTold) {
    monitor();
    const auto id = rig.monitors->GetCurDisplayID();
    const std::string made = userIcc() + "/6500K_22_QXR2417.icc";
    installProfile("Earlier.icc");
    const std::string earlier = userIcc() + "/Earlier.icc";
    CColorConverter pm;
    _tagControlList controls;
    controls.value[3] = 5; // 6500 K
    // wholeSize is the size of a successful install, so a limit one byte below it makes the write
    // fail at its very end.
    rlim_t wholeSize = 0;
    std::string olderBytes;
    {
        CPSYN psyn;
        psyn.Init(rig.monitors.get(), &pm, &alert);
        ASSERT_TRUE(psyn.InstallColorProfile(&controls));
        wholeSize = fs::file_size(made);
        // These bytes are the older file that the "older profile" cases place under the generated
        // name.
        olderBytes = readFileBytes(made);
    }
    // The shipped text names the folder at its place (StringTableTest).
    const std::string told =
        qv::fillPlaces(qv::localizedString("Err_SaveSyncProfile"), {userIcc()});

    struct Case {
        const char* what;
        bool atLaunch; // the first tick after the set-up installs, as at the program's launch
        bool olderThere;
        rlim_t room;
    };
    const Case cases[] = {
        {"at launch, a byte short of room", true, false, wholeSize - 1},
        {"a byte short of room, over an older profile", false, true, wholeSize - 1},
        {"no room for the profile begun", false, false, 64},
        {"no room for the profile begun, over an older profile", true, true, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(made);
        if (c.olderThere) {
            writeFileBytes(made, olderBytes);
        }
        // What the display had: an installed profile, assigned and in use.
        ASSERT_TRUE(service->assignProfile(id, earlier));
        auto inUse = std::make_shared<CColorProfile>();
        ASSERT_TRUE(inUse->Creat(earlier, 0));
        CColorProfile::g_pDisplayProfile.store(inUse);
        pm.SetDisplayProfile(inUse);
        alert.texts.clear();

        CPSYN psyn;
        psyn.Init(rig.monitors.get(), &pm, &alert);
        bool limited = false;
        bool installed = false;
        {
            // The file-size limit applies only within this block. The assertion on active() keeps
            // the test from passing without a limit in force.
            ScopedFileSizeLimit full(c.room);
            limited = full.active();
            if (c.atLaunch) {
                // At launch the first tick does the install, as Init was just called.
                psyn.OnTimer();
            } else {
                installed = psyn.InstallColorProfile(&controls);
            }
        }
        ASSERT_TRUE(limited);
        EXPECT_FALSE(installed);
        // Exactly one alert: the save-failure message naming the folder.
        EXPECT_EQ(alert.texts, std::vector<std::string>{told});
        EXPECT_EQ(assigned(), earlier);
        EXPECT_EQ(CColorProfile::GetDisplayProfile(), inUse);
        EXPECT_EQ(pm.GetDisplayProfileName(), earlier);
        if (c.olderThere) {
            EXPECT_EQ(readFileBytes(made), olderBytes);
            // A failed write leaves an older file of the same name byte-for-byte intact, and
            // leaves no extra file beside it.
            EXPECT_EQ(folderEntries(userIcc()),
                      (std::vector<std::string>{"6500K_22_QXR2417.icc", "Earlier.icc"}));
        } else {
            EXPECT_EQ(folderEntries(userIcc()), std::vector<std::string>{"Earlier.icc"});
        }
    }
}

TEST_F(CPSYNTest, AnEqualProfileAlreadyInstalledOrInUseIsReused) {
    monitor();
    CPSYN psyn;
    psyn.Init(rig.monitors.get(), nullptr, &alert);
    _tagControlList controls;
    controls.value[3] = 5;
    ASSERT_TRUE(psyn.InstallColorProfile(&controls));
    const std::string made = userIcc() + "/6500K_22_QXR2417.icc";
    // Installed earlier under another name, which lists first.
    fs::copy_file(made, userIcc() + "/00 Earlier.icc");
    ASSERT_TRUE(psyn.InstallColorProfile(&controls));
    EXPECT_EQ(assigned(), userIcc() + "/00 Earlier.icc");

    // Already the display profile: nothing is set.
    auto current = std::make_shared<CColorProfile>();
    ASSERT_TRUE(current->Creat(made, 0));
    // With an equal profile already the global display profile, the install succeeds but assigns
    // nothing, which is why the assignment was cleared just before.
    CColorProfile::g_pDisplayProfile.store(current);
    service->assignProfile(rig.monitors->GetCurDisplayID(), "");
    ASSERT_TRUE(psyn.InstallColorProfile(&controls));
    EXPECT_TRUE(assigned().empty());
}

} // namespace
