/*
 * Loads the shipped simulated-display definition into a simulated backend and drives it through
 * the real display and sync classes, with a stored profile service as the process-wide instance.
 * The monitor is listed, selected and adjusted, and its saved settings are checked on the
 * simulated monitor itself. CPSYN's timer then assigns a generated profile and follows a change
 * made on the monitor's front panel. The app directory points at the source tree and the config
 * and data directories at a temporary one, so the generated profiles appear under the temporary
 * data directory.
 */
#include "display/CMultiDisplayMonitors.h"
#include "display/CPSYN.h"
#include "display/IniFileReader.h"
#include "platform/DisplayProfileService.h"
#include "platform/SimulatedDisplays.h"
#include "support/FakeSleeper.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::test;

// The simulated display and sample model that ship with the program work together: the
// monitor is listed, recognised, selected, adjusted and kept in sync.
TEST(ShippedMonitorTest, TheSimulatedSampleMonitorIsListedAdjustedAndKeptInSync) {
    FakeSleeperScope sleeper;
    TempDir dir;
    ScopedEnv app("QUORVEL_APP_DIR", QV_SOURCE_DIR);
    ScopedEnv config("QUORVEL_CONFIG_DIR", dir.file("config"));
    ScopedEnv data("XDG_DATA_HOME", dir.file("data"));
    auto service = std::make_shared<qv::StoredDisplayProfileService>(dir.file("config"));
    qv::DisplayProfileService::setInstance(service);

    auto backend = std::make_shared<qv::SimulatedDisplayBackend>();
    ASSERT_TRUE(backend->loadFile(QV_SOURCE_DIR "/resources/SimulatedDisplays.plist")) << backend->error();
    CMultiDisplayMonitors monitors(backend);
    std::vector<DISPLAY_INFO> list;
    ASSERT_EQ(monitors.getDisplayList(list), 1);
    EXPECT_EQ(list[0].szName, "QXR Q2417");
    EXPECT_EQ(list[0].nProductID, 0x2417);
    ASSERT_TRUE(monitors.searchSupportDisplay());
    ASSERT_TRUE(monitors.SelectMonitor(0));
    EXPECT_TRUE(monitors.HasPrimaryColor());
    EXPECT_EQ(monitors.GetMonitorList(0), "1: QXR Q2417 ( S123 ) (simulated)");
    EXPECT_EQ(IniFileReader(0x2417).getModelName(), "QXR Q2417");

    EXPECT_TRUE(monitors.SetBrightness(80));
    EXPECT_TRUE(monitors.SetColorSelectValue(8));
    EXPECT_TRUE(monitors.SaveCurrentSettings());
    qv::SimulatedMonitor::Vcp preset;
    // SetColorSelectValue(8) is seen as the current value of control 0x14 on the simulated
    // monitor, and saves() counts the one SaveCurrentSettings.
    ASSERT_TRUE(backend->monitor(0)->vcp(0x14, preset));
    EXPECT_EQ(preset.current, 8);
    EXPECT_EQ(backend->monitor(0)->saves(), 1);

    {
        // The block ends CPSYN's life before the process-wide profile service is cleared below.
        CPSYN psyn;
        psyn.Init(&monitors, nullptr);
        EXPECT_EQ(psyn.GetMode(), 1);
        ASSERT_TRUE(psyn.IsDdcReady());
        psyn.OnTimer();
        const std::string icc = dir.file("data") + "/icc/";
        EXPECT_EQ(service->assignedProfilePath(monitors.GetCurDisplayID()), icc + "6500K_22_QXR2417.icc");
        // The white control changes on the monitor and not through the program, so only the next
        // OnTimer can bring the 9300K profile.
        backend->monitor(0)->frontPanelChange(0x0C, 63);
        psyn.OnTimer();
        EXPECT_EQ(service->assignedProfilePath(monitors.GetCurDisplayID()), icc + "9300K_22_QXR2417.icc");
    }
    // The service instance is process-wide, so it is cleared here and later tests do not use this
    // test's service.
    qv::DisplayProfileService::setInstance(nullptr);
}

} // namespace
