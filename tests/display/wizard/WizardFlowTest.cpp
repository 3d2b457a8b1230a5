/*
 * Tests the wizard flow without real widgets. A WizardRig supplies a simulated monitor, a scripted
 * window, the page model and a profile service. Each run sets window.script, which initWizard
 * calls in place of the modal loop, and that script drives OnNext, OnBack, OnSkip and OnCancel.
 * The tests check pages, button titles and alerts, and the VCP writes and reads the monitor
 * logged. On the DDC path the writes include preset, brightness, contrast and gains, and cancel
 * restores them. On the manual path the ICC file is made, checked against the model's temperature
 * range, named after the model, and assigned to the display.
 */
#include "display/wizard/WizardFlow.h"

#include "display/MonitorFamilies.h"
#include "display/PictureModeSync.h"
#include "display/wizard/WizardRig.h"
#include "support/DisplayProfileChecks.h"
#include "support/FileSizeLimit.h"
#include "support/FileUtil.h"
#include "engine/CColorProfile.h"
#include "platform/StringTable.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>

namespace {

using namespace qv;
using namespace qv::test;
namespace fs = std::filesystem;

// Capability string given to the monitor in DdcRun. It lists the VCP codes the monitor offers,
// with values 01, 05, 08 and 0B under code 14.
constexpr const char* kCaps = "(prot(monitor)type(lcd)vcp(02 0B 0C 10 12 14(01 05 08 0B) 16 18 1A)mccs_ver(2.2))";

// The first product code listed for a monitor family, so each family case starts a monitor of that
// family.
uint16_t firstOf(MonitorFamily f) { return monitorFamilyCodes(f)[0]; }

// A run on the DDC/CI path that goes to page 1 and stops there.
TEST(WizardFlowDdc, StartAndPageOneWriteWhatEachModelNeeds) {
    // For each model: the VCP writes expected from the start of the run through page 1, in order,
    // and the long waits expected in milliseconds.
    struct Case {
        const char* what;
        uint16_t product;
        std::vector<VcpWrite> writes;
        std::vector<double> longWaits;
    };
    const Case cases[] = {
        {"plain model", 0x2417, {{0x04, 1}, {0x12, 50}, {0xF9, 2}, {0x14, 4}}, {3000}},
        {"QZL418AB", firstOf(MonitorFamily::QZL418AB), {{0xF9, 2}, {0x05, 1}, {0x14, 4}}, {3000}},
        {"contrast slider", firstOf(MonitorFamily::UseContrast),
         {{0x04, 1}, {0x12, 50}, {0xF9, 2}, {0x14, 4}, {0x10, 50}}, {3000}},
        {"Borrak", firstOf(MonitorFamily::Borrak), {{0xF9, 5}, {0x14, 4}, {0x10, 50}}, {}},
        {"Dravick", firstOf(MonitorFamily::Dravick), {{0x05, 1}, {0xF9, 1}, {0x14, 4}}, {5000}},
        {"analog input", firstOf(MonitorFamily::AnalogInput),
         {{0x04, 1}, {0x1E, 1}, {0x12, 50}, {0xF9, 2}, {0x14, 4}}, {3000, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WizardRig rig;
        rig.start(c.product);
        ASSERT_TRUE(rig.options.ddc);
        // The script presses Next once and returns 1, so the run ends on page 1 with code 1.
        rig.window.script = [&] {
            rig.flow.OnNext();
            return 1;
        };
        EXPECT_EQ(rig.flow.initWizard(), 1);
        EXPECT_EQ(rig.window.page, WizardPage::customView1);
        EXPECT_EQ(vcpWrites(*rig.mon), c.writes) << printWrites(vcpWrites(*rig.mon));
        // The Borrak case expects no long wait. The analog input case expects two waits of 3000.
        EXPECT_EQ(rig.longWaits(), c.longWaits);
        EXPECT_TRUE(rig.pages.isEasy());
        EXPECT_FALSE(rig.flow.isActive());
    }
}

struct DdcRun : ::testing::Test {
    void SetUp() override {
        rig.start();
        rig.mon->setCapabilities(kCaps);
    }
    // Runs the wizard with the steps; the run's code.
    int run(std::function<void()> steps) {
        rig.window.script = [&] {
            steps();
            return -1;
        };
        return rig.flow.initWizard();
    }
    void next(int n = 1) {
        // Each call is one Next press, so next(3) reaches page 3 from page 0.
        for (int i = 0; i < n; ++i) rig.flow.OnNext();
    }
    WizardRig rig;
};

TEST_F(DdcRun, ChoosingSixFiveHundredWritesItAndDrivesTheSynchronisation) {
    CPSYN psyn;
    ASSERT_EQ(psyn.Init(&rig.monitors(), nullptr), 1);
    PictureModeSync sync(psyn, nullptr);
    rig.flow.setPSYN(&sync);
    run([&] {
        next();
        rig.mon->clearLog();
        // Choice 1 writes preset 5 first. The sync then reads code 02 at four ticks, and the
        // changed flag makes it read code 0C at least once. Choice 0 writes preset 4 back.
        rig.pages.OnMtxSelectWhite(1);
        EXPECT_EQ(vcpWrites(*rig.mon).front(), (VcpWrite{0x14, 5}));
        // Four ticks, each asking for the new control value; the changed flag has the first
        // read the controls as well.
        EXPECT_EQ(vcpReads(*rig.mon, 0x02), 4);
        EXPECT_GE(vcpReads(*rig.mon, 0x0C), 1);
        EXPECT_FALSE(rig.pages.gainAdjust());
        rig.mon->clearLog();
        rig.pages.OnMtxSelectWhite(0);
        EXPECT_EQ(vcpWrites(*rig.mon).front(), (VcpWrite{0x14, 4}));
        rig.window.stopModal(1);
    });
}

TEST_F(DdcRun, TheUsersPresetChoiceTicksEvenAMonitorTheTimerLeavesAlone) {
    CPSYN psyn;
    ASSERT_EQ(psyn.Init(&rig.monitors(), nullptr), 1);
    PictureModeSync sync(psyn, nullptr);
    rig.flow.setPSYN(&sync);
    // The change flag went unanswered at a few ticks: the timer now leaves the monitor alone
    // for half a minute.
    for (int i = 0; i < 6; ++i) {
        // Each round silences five reads and forces a retry followed by a timer tick. Six such
        // rounds make the timer back off.
        rig.mon->addFault({SimulatedMonitor::Command::GetVcp, SimulatedMonitor::Fault::Silence, 5});
        psyn.RetryNow();
        psyn.OnTimer();
    }
    rig.mon->clearLog();
    // After the back-off, a timer tick reads code 02 no times. The user's preset choice still
    // makes four reads.
    psyn.OnTimer();
    ASSERT_EQ(vcpReads(*rig.mon, 0x02), 0);
    run([&] {
        next();
        rig.mon->clearLog();
        rig.pages.OnMtxSelectWhite(1);
        EXPECT_EQ(vcpReads(*rig.mon, 0x02), 4);
        rig.window.stopModal(1);
    });
}

TEST_F(DdcRun, FinishAsksOnPageThreeAndWritesOnlyWhenConfirmed) {
    int code = run([&] {
        next(3);
        ASSERT_EQ(rig.pages.getCurCnt(), 3);
        EXPECT_EQ(rig.window.nextTitle, localizedString("Finish"));
        rig.mon->clearLog();
        // The question asked at Finish is answered with button 1, NO: the run stays on page 3, and
        // nothing is written or saved.
        rig.window.answers = {1}; // NO
        next();
        EXPECT_EQ(rig.pages.getCurCnt(), 3);
        EXPECT_TRUE(vcpWrites(*rig.mon).empty());
        EXPECT_EQ(rig.mon->saves(), 0);
        EXPECT_EQ(rig.window.stopCode, -1);

        rig.mon->setVcp(0x10, 100, 20); // the user turned the brightness down meanwhile
        // No answer is queued here, and the run ends with code 1 and writes. The brightness
        // written is the 50 recorded on page 3, not the 20 the monitor now holds.
        next();                          // YES
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(rig.window.questions.size(), 2u);
    // What page 3 recorded: preset 4 of page 1, contrast 50, brightness 50.
    EXPECT_EQ(vcpWrites(*rig.mon), (std::vector<VcpWrite>{{0x14, 4}, {0x12, 50}, {0x10, 50}}));
    EXPECT_EQ(rig.mon->saves(), 1);
}

TEST_F(DdcRun, CancelRestoresTheStartValues) {
    int code = run([&] {
        next(2);
        rig.mon->clearLog();
        rig.window.answers = {1}; // NO: the run goes on
        // A NO answer keeps the run going with no writes. The second cancel, with no answer
        // queued, ends it.
        EXPECT_FALSE(rig.flow.OnCancel());
        EXPECT_TRUE(vcpWrites(*rig.mon).empty());
        EXPECT_TRUE(rig.flow.OnCancel());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(vcpWrites(*rig.mon), (std::vector<VcpWrite>{
                                       {0x14, 5}, {0x16, 255}, {0x18, 255}, {0x1A, 255}, {0x10, 50}, {0x12, 70}}));
}

TEST(WizardFlowCancel, GainsOnlyWhenOneWasNonZeroAndOnlyTheRestoreOnQZL418AB) {
    {
        WizardRig rig;
        rig.start();
        // All three gains start at 0, so the cancel writes no gains, only preset, brightness and
        // contrast.
        for (int code : {0x16, 0x18, 0x1A}) rig.mon->setVcp(uint8_t(code), 255, 0);
        rig.window.script = [&] { return 0; };
        EXPECT_EQ(rig.flow.initWizard(), 0);
        EXPECT_EQ(vcpWrites(*rig.mon), (std::vector<VcpWrite>{{0x14, 5}, {0x10, 50}, {0x12, 70}}));
    }
    {
        WizardRig rig;
        // For QZL418AB, everything written at the start is cleared from the log. The cancel then
        // writes only code 05 with value 1.
        rig.start(firstOf(MonitorFamily::QZL418AB));
        rig.window.script = [&] {
            rig.mon->clearLog();
            return 0;
        };
        EXPECT_EQ(rig.flow.initWizard(), 0);
        EXPECT_EQ(vcpWrites(*rig.mon), (std::vector<VcpWrite>{{0x05, 1}}));
    }
}

TEST(WizardFlowCancel, WritesBackNothingItCouldNotRead) {
    WizardRig rig;
    rig.start();
    // Every read of the start fails; the monitor answers again afterwards.
    rig.mon->addFault({SimulatedMonitor::Command::GetVcp, SimulatedMonitor::Fault::Silence, 1 << 20});
    rig.window.script = [&] {
        rig.mon->clearFaults();
        rig.mon->clearLog();
        return 0;
    };
    EXPECT_EQ(rig.flow.initWizard(), 0);
    EXPECT_TRUE(vcpWrites(*rig.mon).empty()) << printWrites(vcpWrites(*rig.mon));
    // With no start values read, nothing is restored, and the current colour temperature is -1.
    EXPECT_EQ(rig.flow.GetCurColorTemperature(), -1);
}

TEST_F(DdcRun, SkipLeadsToPageFourWithoutTheMonitorSetUp) {
    run([&] {
        EXPECT_TRUE(rig.window.skipVisible);
        // Skip needs both the page model's OnSkip and the flow's OnSkip. Together they jump from
        // page 0 to page 4 and hide Skip. Because the monitor set-up was never done, nothing is
        // written.
        rig.pages.OnSkip();
        rig.flow.OnSkip();
        EXPECT_EQ(rig.pages.getCurCnt(), 4);
        EXPECT_EQ(rig.window.page, WizardPage::customView4);
        EXPECT_FALSE(rig.window.skipVisible);
        rig.window.stopModal(1);
    });
    EXPECT_TRUE(vcpWrites(*rig.mon).empty()) << printWrites(vcpWrites(*rig.mon));
    EXPECT_FALSE(rig.pages.initDisplayDone());
}

TEST_F(DdcRun, ButtonsFollowThePage) {
    run([&] {
        EXPECT_FALSE(rig.window.backEnabled);
        EXPECT_EQ(rig.window.nextTitle, localizedString("Next"));
        next();
        EXPECT_TRUE(rig.window.backEnabled);
        next(2);
        EXPECT_EQ(rig.window.nextTitle, localizedString("Finish"));
        // Back from page 3 turns the Finish title back into Next.
        rig.flow.OnBack();
        EXPECT_EQ(rig.pages.getCurCnt(), 2);
        EXPECT_EQ(rig.window.nextTitle, localizedString("Next"));
        rig.window.stopModal(1);
    });
    EXPECT_NE(rig.window.title.find("(simulated)"), std::string::npos);
}

TEST_F(DdcRun, AMarkPickGivesTheGainsOfItsWhite) {
    run([&] {
        rig.pages.OnSkip();
        rig.flow.OnSkip();
        next(); // page 5, chart
        ASSERT_EQ(rig.window.page, WizardPage::customView5_Out);
        rig.mon->clearLog();
        // The xy passed is {0, 0}, yet the gains written match the 6504 K white. With the
        // temperature flag set, the temperature decides the white.
        rig.flow.OnCieChartViewMouseAction({0, 0}, 6504, true);
        rig.window.stopModal(1);
    });
    const CCIEYxy d65(CCIEXYZ::GetXYZFromTemp(6504));
    std::vector<unsigned short> expected;
    ASSERT_TRUE(rig.monitors().GetDisplayRGBGainDefault({d65[1], d65[2]}, expected, 0, {255, 255, 255}));
    EXPECT_EQ(vcpWrites(*rig.mon), (std::vector<VcpWrite>{{0x16, expected[0]}, {0x18, expected[1]}, {0x1A, expected[2]}}));
    EXPECT_TRUE(rig.pages.gainAdjust());
}

TEST_F(DdcRun, CompactChartIsUndoneByCancel) {
    run([&] {
        rig.pages.OnSkip();
        rig.flow.OnSkip();
        next();
        const WizardRect full = rig.window.frame();
        ASSERT_TRUE(rig.pages.OnCIEZoomUp());
        rig.flow.CIEResize(true);
        // The compact frame is 259 by 370, offset 536 across and 138 down from the full frame. The
        // chart is placed at (0, 224) within it.
        EXPECT_EQ(rig.window.frame(), (WizardRect{full.x + 536, full.y + 138, 259, 370}));
        EXPECT_EQ(rig.window.placed.back().first, (WizardRect{0, 224, 259, 370}));
        EXPECT_TRUE(rig.flow.OnCancel());
        // Cancel brings back the full 1000 by 648 frame at its old position and clears the resize
        // state.
        EXPECT_EQ(rig.window.frame(), (WizardRect{full.x, full.y, 1000, 648}));
        EXPECT_FALSE(rig.pages.isResize());
    });
}

TEST(WizardFlowList, OwnsTheListAndLendsIt) {
    WizardRig rig;
    rig.start();
    // The flow lends its list through options.monitors. A second makeMonitorInfo succeeds on the
    // list already built. deleteMDisplayForTerminate clears both the list and the lent pointer.
    EXPECT_EQ(rig.options.monitors, rig.flow.getMoitorInfo());
    EXPECT_EQ(rig.flow.displays().size(), 1u);
    EXPECT_TRUE(rig.flow.makeMonitorInfo()); // built once
    rig.flow.deleteMDisplayForTerminate();
    EXPECT_EQ(rig.flow.getMoitorInfo(), nullptr);
    EXPECT_EQ(rig.options.monitors, nullptr);
}

TEST(WizardFlowList, NoSupportedDisplayAnswersNo) {
    WizardRig rig;
    // Product 0x1234 has no model folder. makeMonitorInfo then fails and lends no list.
    rig.sim.add("SIM-1", EdidBuilder().product(0x1234).block());
    rig.flow.setMonitorFactory([&] {
        return std::make_unique<CMultiDisplayMonitors>(rig.sim.backend, rig.dataFolder());
    });
    EXPECT_FALSE(rig.flow.makeMonitorInfo());
    EXPECT_EQ(rig.options.monitors, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The manual path

struct ManualCase {
    // Writes the model ini with the given page count and presets. The start(…, false) call leaves
    // DDC off, so the manual path runs.
    void start(const std::string& presets, int count = 2, const std::string& name = "X") {
        rig.model(0x2417, name, count, presets);
        rig.start(0x2417, false);
        ASSERT_FALSE(rig.options.ddc);
    }
    // Goes to the last page and presses Next there; answers the run's code.
    int finish() {
        // Presses Next until the last manual page, then once more, which is the Finish press. The
        // run's code is whatever initWizard returns.
        rig.window.script = [&] {
            while (rig.pages.getCurCnt() < rig.flow.manualPageCount()) rig.flow.OnNext();
            rig.flow.OnNext();
            return 0;
        };
        return rig.flow.initWizard();
    }
    WizardRig rig;
};
struct ManualRun : ::testing::Test, ManualCase {};

TEST_F(ManualRun, PagesShowTheModelsPicturesAndTextsThenThePresets) {
    start("Count=2\nPreset1=6500\nPreset2=5000");
    rig.window.script = [&] {
        EXPECT_EQ(rig.window.page, WizardPage::customViewManual);
        // manualK is the page's picture number: 0 and 1 on the two instruction pages, then -10 on
        // the last page, which shows no picture and the preset list.
        EXPECT_EQ(rig.widgets.pictures[kViewManual].manualK, 0);
        EXPECT_EQ(rig.widgets.manualText, "First step.");
        EXPECT_FALSE(rig.window.listShown);
        rig.flow.OnNext();
        EXPECT_EQ(rig.widgets.pictures[kViewManual].manualK, 1);
        rig.flow.OnNext();
        EXPECT_EQ(rig.widgets.pictures[kViewManual].manualK, -10);
        EXPECT_TRUE(rig.window.listShown);
        EXPECT_EQ(rig.window.items, (std::vector<std::string>{"6500", "5000"}));
        EXPECT_EQ(rig.window.nextTitle, localizedString("Finish"));
        EXPECT_EQ(rig.widgets.manualText, localizedString("ManualMode_Finish"));
        rig.flow.OnBack();
        EXPECT_FALSE(rig.window.listShown);
        return 0;
    };
    EXPECT_EQ(rig.flow.initWizard(), 0);
    EXPECT_EQ(rig.window.title, localizedString("Wizard_Title_Manual") + " (simulated)");
}

TEST_F(ManualRun, PresetTemperaturesOutsideTheProfileRangeAreRefused) {
    struct Case {
        const char* presets;
        int expectCode;
    };
    // Presets from 2600 to 25000 K make a profile. A preset one kelvin outside that range is
    // refused with the profile creation alert. A missing key reads as "0" and is refused too.
    const Case cases[] = {
        {"Count=1\nPreset1=2600", 1},
        {"Count=1\nPreset1=25000", 1},
        {"Count=1\nPreset1=2599", 0},
        {"Count=1\nPreset1=25001", 0},
        {"Count=1\nPresetX=6500", 0}, // the key is missing: "0"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presets);
        ManualCase run;
        run.start(c.presets);
        EXPECT_EQ(run.finish(), c.expectCode);
        if (c.expectCode == 0) {
            EXPECT_EQ(run.rig.window.alerts, (std::vector<std::string>{localizedString("Err_CreateICCProfile")}));
        } else {
            EXPECT_TRUE(run.rig.window.alerts.empty());
        }
    }
}

TEST_F(ManualRun, TypedTemperaturesMustLieInTheModelsAndTheProfileRange) {
    struct Case {
        const char* presets;
        const char* typed;
        int expectCode;
        const char* alert;
    };
    const Case cases[] = {
        {"Count=0\nMinTemperature=5000\nMaxTemperature=9300", "6500", 1, nullptr},
        {"Count=0\nMinTemperature=5000\nMaxTemperature=9300", "4999", 0, "Enter a colour temperature from 5000 K to 9300 K."},
        // No range in the model file: 0 ... 0 allows only 0 K, which makes no white.
        {"Count=0", "0", 0, nullptr},
        {"Count=0\nMinTemperature=0\nMaxTemperature=30000", "25001", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ManualCase run;
        run.start(c.presets);
        run.rig.window.script = [&] {
            // The typed field starts at 6500 before any page is left.
            EXPECT_EQ(run.rig.window.typed, "6500");
            while (run.rig.pages.getCurCnt() < run.rig.flow.manualPageCount()) run.rig.flow.OnNext();
            EXPECT_TRUE(run.rig.window.typedShown);
            run.rig.window.typed = c.typed;
            run.rig.flow.OnNext();
            return 0;
        };
        EXPECT_EQ(run.rig.flow.initWizard(), c.expectCode);
        if (c.expectCode == 0) {
            ASSERT_EQ(run.rig.window.alerts.size(), 1u);
            EXPECT_EQ(run.rig.window.alerts[0], c.alert ? c.alert : localizedString("Err_CreateICCProfile"));
        }
    }
}

TEST_F(ManualRun, TheTypedFieldIsHeldToTheModelsRange) {
    start("Count=0\nMinTemperature=5000\nMaxTemperature=9300");
    rig.window.script = [&] {
        rig.window.typed = "12000";
        // setInputTemp holds the field to the model's maximum and strips trailing characters.
        // Worked example: "12000" becomes "9300", and "7000x" becomes "7000".
        rig.flow.setInputTemp();
        EXPECT_EQ(rig.window.typed, "9300");
        rig.window.typed = "7000x";
        rig.flow.setInputTemp();
        EXPECT_EQ(rig.window.typed, "7000");
        return 0;
    };
    rig.flow.initWizard();
    EXPECT_EQ(rig.window.alerts.size(), 1u);
}

TEST_F(ManualRun, ACountOfZeroMakesTheProfileAtTheFirstNext) {
    // With a page count of 0 the first page is already last. Next is still titled "Next", yet the
    // first press makes the profile.
    start("Count=1\nPreset1=6500", 0);
    rig.window.script = [&] {
        EXPECT_EQ(rig.window.nextTitle, localizedString("Next"));
        rig.flow.OnNext();
        return 0;
    };
    EXPECT_EQ(rig.flow.initWizard(), 1);
    EXPECT_TRUE(fs::exists(rig.userIcc() + "/X_6500K_22.icc"));
}

TEST_F(ManualRun, ANegativeCountCountsAsZero) {
    // A page count of -3 is treated as 0, so finish() presses Next once and the run gives code 1.
    start("Count=1\nPreset1=6500", -3);
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(rig.flow.manualPageCount(), 0);
}

TEST_F(ManualRun, TheProfileIsAMatrixProfileOfTheTypedWhiteAssignedToTheDisplay) {
    start("Count=0\nMinTemperature=3000\nMaxTemperature=9300");
    rig.window.script = [&] {
        // Two Next presses pass the two instruction pages. The third press, with 5000 typed, makes
        // the profile.
        rig.flow.OnNext();
        rig.flow.OnNext();
        rig.window.typed = "5000";
        rig.flow.OnNext();
        return 0;
    };
    ASSERT_EQ(rig.flow.initWizard(), 1);
    const std::string path = rig.userIcc() + "/X_5000K_22.icc";
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(rig.service->assignedProfilePath(rig.monitors().GetCurDisplayID()), path);

    cmsHPROFILE p = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(p, nullptr);
    expectVersion2DisplayMatrixProfile(p);
    char desc[128] = {};
    cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", desc, sizeof desc);
    // The description is built from the model name, the temperature and the gamma. The red tone
    // curve must estimate to gamma 2.2.
    EXPECT_STREQ(desc, "X 5000K 2.2 Profile");
    const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(p, cmsSigRedTRCTag));
    ASSERT_NE(trc, nullptr);
    EXPECT_NEAR(cmsEstimateGamma(trc, 0.01), 2.2, 0.01);
    cmsCloseProfile(p);
}

// A profile that does not reach its file (the profile folder full) is not assigned: Finish
// leaves the wizard on its last page with an alert that names the folder, the display and the
// process keep the profile they had, and an older file of the profile's name stays as it was.
TEST_F(ManualRun, AProfileThatCouldNotBeSavedIsNotAssignedAndTheUserIsTold) {
    start("Count=1\nPreset1=6500", 0);
    const std::string made = rig.userIcc() + "/X_6500K_22.icc";
    ASSERT_EQ(finish(), 1);
    // The size of a complete profile file, used to set file size limits one byte short of it.
    const rlim_t wholeSize = fs::file_size(made);
    const std::string olderBytes = readFileBytes(made);
    const std::string earlier = rig.userIcc() + "/Earlier.icc";
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(srgb, earlier.c_str()));
    cmsCloseProfile(srgb);
    const auto id = rig.monitors().GetCurDisplayID();
    // The shipped text names the folder at its place (StringTableTest).
    const std::string told = fillPlaces(localizedString("Err_SaveICCProfile"), {rig.userIcc()});

    struct Case {
        const char* what;
        bool olderThere;
        rlim_t room;
    };
    // The size limit is either one byte short of the whole file or 64 bytes. Either way the save
    // fails. The second case checks an older file of the same name is kept byte for byte.
    const Case cases[] = {
        {"a byte short of room", false, wholeSize - 1},
        {"a byte short of room, over an older profile", true, wholeSize - 1},
        {"no room for the profile begun", false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(made);
        if (c.olderThere) {
            writeFileBytes(made, olderBytes);
        }
        // Before each case the display is given Earlier.icc, both in the service and as the
        // process-wide profile. A failed save must leave both of these untouched.
        ASSERT_TRUE(rig.service->assignProfile(id, earlier));
        auto inUse = std::make_shared<CColorProfile>();
        ASSERT_TRUE(inUse->Creat(earlier, 0));
        CColorProfile::g_pDisplayProfile.store(inUse);
        rig.window.alerts.clear();
        bool limited = false;
        bool stayed = false;
        rig.window.script = [&] {
            while (rig.pages.getCurCnt() < rig.flow.manualPageCount()) rig.flow.OnNext();
            {
                // The limit applies only while this scope lasts, so the Finish press inside it is
                // the only write that meets it.
                ScopedFileSizeLimit full(c.room);
                limited = full.active();
                rig.flow.OnNext();
            }
            stayed = rig.pages.getCurCnt() == rig.flow.manualPageCount();
            return 0;
        };
        EXPECT_EQ(rig.flow.initWizard(), 0);
        ASSERT_TRUE(limited);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(rig.window.alerts, std::vector<std::string>{told});
        EXPECT_EQ(rig.service->assignedProfilePath(id), earlier);
        EXPECT_EQ(CColorProfile::GetDisplayProfile(), inUse);
        if (c.olderThere) {
            EXPECT_EQ(readFileBytes(made), olderBytes);
            EXPECT_EQ(folderEntries(rig.userIcc()),
                      (std::vector<std::string>{"Earlier.icc", "X_6500K_22.icc"}));
        } else {
            EXPECT_EQ(folderEntries(rig.userIcc()), std::vector<std::string>{"Earlier.icc"});
        }
    }
    // Clears the process-wide profile this test stored, so later tests start without it.
    CColorProfile::g_pDisplayProfile.store(nullptr);
}

TEST_F(ManualRun, SlashesAndColonsInTheModelNameBecomeDashes) {
    // Slashes and colons in the model name become dashes. Worked example: "QXR 24/7:B" gives "QXR
    // 24-7-B" in the file name.
    start("Count=1\nPreset1=6500", 0, "QXR 24/7:B");
    EXPECT_EQ(finish(), 1);
    const std::string path = rig.userIcc() + "/QXR 24-7-B_6500K_22.icc";
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(rig.service->assignedProfilePath(rig.monitors().GetCurDisplayID()), path);
}

TEST_F(ManualRun, PrimariesThatSpanNoWhiteMakeNoProfile) {
    start("Count=1\nPreset1=6500", 0);
    // The model file's primaries, all on one point.
    {
        std::ofstream f(fs::path(rig.dataFolder()) / "2417" / "2417.ini");
        // All three primaries sit on one point. The run ends with code 0, no file and no alert.
        f << "[Settings]\nModelName=X\nCount=0\n[ColorPreset]\nCount=1\nPreset1=6500\n"
             "[PrimaryColor]\nRed_x=0.3\nRed_y=0.3\nGreen_x=0.3\nGreen_y=0.3\nBlue_x=0.3\n"
             "Blue_y=0.3\nWhite_x=0.3127\nWhite_y=0.329\nGamma=2.2\n";
    }
    EXPECT_EQ(finish(), 0);
    EXPECT_FALSE(fs::exists(rig.userIcc() + "/X_6500K_22.icc"));
    EXPECT_TRUE(rig.window.alerts.empty());
}

TEST(WizardFlowNames, ProfileFileName) {
    EXPECT_EQ(WizardFlow::profileFileName("X", "6500", 22), "X_6500K_22.icc");
    EXPECT_EQ(WizardFlow::profileFileName("A/B:C", "5000", 18), "A-B-C_5000K_18.icc");
    // fieldInteger skips a leading space and stops at the first non-digit. Text with no digits
    // gives 0, and a leading minus is kept. A value too large for int is held at 2147483647.
    EXPECT_EQ(WizardFlow::fieldInteger(" 6500K"), 6500);
    EXPECT_EQ(WizardFlow::fieldInteger("abc"), 0);
    EXPECT_EQ(WizardFlow::fieldInteger("-12"), -12);
    EXPECT_EQ(WizardFlow::fieldInteger("99999999999"), 2147483647);
}

} // namespace
