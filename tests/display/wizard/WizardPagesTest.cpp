/*
 * Checks the wizard pages against a simulated monitor: how slider positions map to brightness and
 * contrast writes, which page steps must come first, when gains or presets are written or
 * withheld, and how the chart point is stored. FakeHost records each call the pages make back to
 * their host and answers their questions from a queue. PagesTest builds one monitor with fixed
 * primaries, and writesOf captures only the writes one action makes. PreviewTest adds small chart
 * pictures carrying an sRGB profile, so preview images can be built and measured.
 */
#include "display/wizard/WizardPages.h"

#include "display/wizard/WizardRig.h"
#include "engine/CColorConverter.h"
#include "engine/CColorProfile.h"
#include "foundation/CCIEYxy.h"
#include "imagefiles/CImageEx.h"
#include "platform/AppFolders.h"
#include "platform/DisplayProfileService.h"
#include "platform/UserDefaults.h"
#include "support/FileUtil.h"
#include "support/LcmsRgbSpaces.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <deque>
#include <set>

namespace {

using namespace qv;
using namespace qv::test;

// Host callbacks only count or record what they receive, so tests read back how often the pages
// set the changed flag, ticked, reinitialised or capped the page count.
struct FakeHost final : WizardPagesHost {
    int curTemp = 5;
    int flags = 0;
    int ticks = 0;
    int inits = 0;
    int maxCount = -1;
    std::set<MonitorFamily> families;
    CColorConverter* pm = nullptr;
    // Queued replies for askYesNo; an empty queue answers 0.
    std::deque<int> answers;
    int GetCurColorTemperature() const override { return curTemp; }
    void setPSYNChangedFlag() override { ++flags; }
    // Each call adds 2, so a count of 4 means two calls.
    void onPSYN() override { ticks += 2; }
    void SetDisplayInit() override { ++inits; }
    void setMaxCount(int n) override { maxCount = n; }
    bool isFamily(MonitorFamily f) const override { return families.count(f) != 0; }
    CColorConverter* GetPM() override { return pm; }
    int askYesNo(const std::string&) override {
        if (answers.empty()) return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Gives the chromaticity of a colour temperature; the Yxy value keeps Y at index 0, so indexes 1
// and 2 are x and y.
_CIExy xyOf(int kelvin) {
    const CCIEYxy v(CCIEXYZ::GetXYZFromTemp(kelvin));
    return {v[1], v[2]};
}

struct PagesTest : ::testing::Test {
    void SetUp() override {
        // The product number given here is the same one the manual-page test passes to
        // SetDdcEnable.
        mon = sim.add("SIM-1", EdidBuilder().product(0x2417).block());
        sim.start();
        pages.setHost(&host);
        pages.setWidgets(&widgets);
        pages.setDefaults(&defaults);
        pages.setMonitorInfo(sim.monitors.get());
        // A plain model: the wizard's start sets the quirk flag by the model.
        sim.monitors->SetColorTempBugDisplay(false);
        DefaultPrimaryColor p;
        p.xyRed = {0.64, 0.33};
        p.xyGreen = {0.30, 0.60};
        p.xyBlue = {0.15, 0.06};
        p.xyWhite = {0.3127, 0.3290};
        p.Gamma = 2.2;
        sim.monitors->SetPrimaryColor(p);
    }
    // The log is cleared first, so the result holds only the writes f made.
    std::vector<VcpWrite> writesOf(const std::function<void()>& f) {
        mon->clearLog();
        f();
        return vcpWrites(*mon);
    }
    TempDir dir;
    SimRig sim;
    std::shared_ptr<SimulatedMonitor> mon;
    FakeHost host;
    FakeWidgets widgets;
    UserDefaults defaults{dir.file("prefs.plist")};
    WizardPages pages;
};

// Both maxima are 100; brightness-only mode spreads 0..100 over 20 positions, so 7 gives 7 * 100 /
// 20 = 35, and out-of-range positions clamp to 0 or 20.
TEST_F(PagesTest, SliderPositionsWriteBrightnessAndContrast) {
    struct Case {
        bool contrastMode;
        int position;
        std::vector<VcpWrite> writes;
        int shown;
    };
    // In contrast mode positions 0..4 write contrast first (3 gives 30) with brightness 0; from 5
    // up brightness comes first over 15 steps, so 12 gives (12 - 5) * 100 / 15 = 46 truncated, and
    // contrast is held at 50.
    const Case cases[] = {
        {false, 7, {{0x10, 35}}, 7},
        {false, 20, {{0x10, 100}}, 20},
        {false, 25, {{0x10, 100}}, 20},
        {false, -3, {{0x10, 0}}, 0},
        {true, 0, {{0x12, 0}, {0x10, 0}}, 0},
        {true, 3, {{0x12, 30}, {0x10, 0}}, 3},
        {true, 4, {{0x12, 40}, {0x10, 0}}, 4},
        {true, 5, {{0x10, 0}, {0x12, 50}}, 5},
        {true, 12, {{0x10, 46}, {0x12, 50}}, 12},
        {true, 20, {{0x10, 100}, {0x12, 50}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contrastMode << " " << c.position);
        pages.setUseContrast(c.contrastMode);
        // The monitor is reset before each case, so one case's writes cannot feed the next.
        mon->setVcp(0x10, 100, 50);
        mon->setVcp(0x12, 100, 70);
        // Reads the current values into the slider before it is moved.
        pages.updataSliderPos(WizardSlider::V3);
        EXPECT_EQ(writesOf([&] { pages.setBright(WizardSlider::V3, c.position); }), c.writes);
        EXPECT_EQ(widgets.sliders[0], c.shown);
    }
}

// Reading sets the position the other way: brightness 50 of 100 gives 50 * 20 / 100 = 10, and in
// contrast mode brightness 50 gives 5 + 50 * 15 / 100 = 12, with contrast reset to half its
// maximum.
TEST_F(PagesTest, SliderSetUpFromTheMonitor) {
    struct Case {
        const char* what;
        bool contrastMode;
        uint16_t bMax, b, cMax, c;
        bool brightnessAnswers;
        int position;
        std::vector<VcpWrite> writes;
    };
    // With a contrast maximum of 1, half is 0 in integer terms, so contrast 0 is not below half
    // and that case takes the upper branch, landing on 5 and writing contrast 0.
    const Case cases[] = {
        {"plain", false, 100, 50, 100, 70, true, 10, {}},
        {"contrast below half at brightness 0", true, 100, 0, 100, 30, true, 3, {{0x10, 0}}},
        {"any other state", true, 100, 50, 100, 70, true, 12, {{0x12, 50}}},
        {"maximum 0", false, 0, 0, 100, 70, true, 0, {}},
        {"brightness above its maximum", false, 100, 200, 100, 70, true, 20, {}},
        {"contrast maximum 1", true, 100, 0, 1, 0, true, 5, {{0x12, 0}}},
        {"brightness not read", false, 100, 50, 100, 70, false, 0, {}},
        {"brightness not read, contrast mode", true, 100, 50, 100, 30, false, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pages.setUseContrast(c.contrastMode);
        mon->setVcp(0x10, c.bMax, c.b);
        mon->setVcp(0x12, c.cMax, c.c);
        // The brightness read goes unanswered through all its tries.
        if (!c.brightnessAnswers) mon->addFault({SimulatedMonitor::Command::GetVcp, SimulatedMonitor::Fault::Silence, 5});
        // The shown slider (index 3 for V7) must match the stored position.
        EXPECT_EQ(writesOf([&] { pages.updataSliderPos(WizardSlider::V7); }), c.writes);
        EXPECT_EQ(pages.sliderPosition(WizardSlider::V7), c.position);
        EXPECT_EQ(widgets.sliders[3], c.position);
        // A step from a maximum that was not read writes nothing.
        if (!c.brightnessAnswers && !c.contrastMode) {
            EXPECT_TRUE(writesOf([&] { pages.setBright(WizardSlider::V7, 15); }).empty());
        }
    }
}

// With every read silenced, only the two writes that need no read value go out, and the page still
// counts as done.
TEST_F(PagesTest, PageOneWritesNoContrastItCouldNotRead) {
    mon->addFault({SimulatedMonitor::Command::GetVcp, SimulatedMonitor::Fault::Silence, 5});
    EXPECT_EQ(writesOf([&] { pages.initializeDisplay(); }),
              (std::vector<VcpWrite>{{0x04, 1}, {0xF9, 2}}));
    EXPECT_TRUE(pages.initDisplayDone());
}

// A white choice writes nothing until initializeDisplay has run; afterwards it writes once and
// signals the host once, with two ticks.
TEST_F(PagesTest, TheWhiteChoiceNeedsThePageOneSetUp) {
    EXPECT_TRUE(writesOf([&] { pages.changeWhiteColorWithTag(false, 1); }).empty());
    pages.initializeDisplay();
    EXPECT_EQ(writesOf([&] { pages.changeWhiteColorWithTag(false, 1); }), (std::vector<VcpWrite>{{0x14, 5}}));
    EXPECT_EQ(host.flags, 1);
    EXPECT_EQ(host.ticks, 4);
}

// Code 0x18 is one of the three gain codes; missing it means no gain maximum set is complete.
TEST_F(PagesTest, APickWithoutAllThreeMaximaWritesNoGain) {
    mon->setUnsupported(0x18);
    pages.initCIEDialog();
    EXPECT_TRUE(writesOf([&] { pages.setCIExyClickedValue(xyOf(6504)); }).empty());
    EXPECT_FALSE(pages.gainAdjust());
    // Nor one made before any page read them.
    WizardPages fresh(&host);
    fresh.setMonitorInfo(sim.monitors.get());
    EXPECT_TRUE(writesOf([&] { fresh.setPicClickedValue(xyOf(6504)); }).empty());
}

// With the quirk flag set, a pick writes three gains and then rewrites the brightness read earlier
// (50); with reads silenced the rewrite is dropped and the last write is the third gain.
TEST_F(PagesTest, TheBrightnessRewriteAfterGainsSkipsAnUnreadBrightness) {
    sim.monitors->SetColorTempBugDisplay(true);
    pages.initCIEDialog();
    const auto gains = writesOf([&] { pages.setCIExyClickedValue(xyOf(6504)); });
    ASSERT_EQ(gains.size(), 4u);
    EXPECT_EQ(gains.back(), (VcpWrite{0x10, 50}));
    mon->addFault({SimulatedMonitor::Command::GetVcp, SimulatedMonitor::Fault::Silence, 5});
    const auto without = writesOf([&] { pages.setCIExyClickedValue(xyOf(5003)); });
    ASSERT_EQ(without.size(), 3u);
    EXPECT_EQ(without[2].code, 0x1A);
}

// The grid starts on the D65 point and thirty steps in one direction stop at a limit rather than
// leaving the chart.
TEST_F(PagesTest, TheGridCentreStaysOnTheChart) {
    pages.initPicDialog();
    const _CIExy d65 = xyOf(6504);
    EXPECT_DOUBLE_EQ(pages.gridCentre().x, d65.x);
    for (int i = 0; i < 30; ++i) pages.onChageGain(kView6_4);
    EXPECT_DOUBLE_EQ(pages.gridCentre().x, 0.4362);
    EXPECT_DOUBLE_EQ(pages.gridCentre().y, 0.4061);
    // Thirty steps the other way stop at the opposite limit.
    for (int i = 0; i < 30; ++i) pages.onChageGain(kView6_8);
    EXPECT_DOUBLE_EQ(pages.gridCentre().x, 0.2939);
    EXPECT_DOUBLE_EQ(pages.gridCentre().y, 0.3093);
    // One further step moves y by 0.01 with x unchanged; the sum carries rounding, hence the
    // tolerance.
    pages.onChageGain(kView6_3);
    EXPECT_NEAR(pages.gridCentre().y, 0.3193, 1e-12);
    EXPECT_DOUBLE_EQ(pages.gridCentre().x, 0.2939);
    EXPECT_TRUE(pages.gainAdjust());
}

// The point is stored scaled by 10000 as an integer, so 0.31271 is kept as 3127 and read back as
// 0.3127.
TEST_F(PagesTest, LeavingTheChartPageStoresItsPoint) {
    widgets.pickers[0].cur = {0.31271, 0.3290};
    pages.setCurCnt(5);
    pages.closeCIEPage();
    EXPECT_EQ(defaults.getInt("CurCIEx", 0), 3127);
    EXPECT_EQ(defaults.getInt("CurCIEy", 0), 3290);
    EXPECT_TRUE(pages.cieStored());
    widgets.pickers[0].cur = {0, 0};
    pages.initCIEDialog();
    EXPECT_DOUBLE_EQ(widgets.pickers[0].cur.x, 0.3127);
    EXPECT_DOUBLE_EQ(widgets.pickers[0].cur.y, 0.329);
    // Later in the application run the stored point is the reference.
    pages.SetCIExyOrgValue();
    EXPECT_DOUBLE_EQ(widgets.pickers[0].org.x, 0.3127);
}

TEST_F(PagesTest, TheReferencePointFollowsTheStartPreset) {
    // Preset 4 gives the 5003 K point as both reference and current value; preset 5 gives the 6504
    // K point.
    host.curTemp = 4;
    pages.SetCIExyOrgValue();
    EXPECT_DOUBLE_EQ(widgets.pickers[0].org.x, xyOf(5003).x);
    EXPECT_DOUBLE_EQ(widgets.pickers[0].cur.x, xyOf(5003).x);
    host.curTemp = 5;
    pages.SetCIExyOrgValue();
    EXPECT_DOUBLE_EQ(widgets.pickers[0].org.y, xyOf(6504).y);
}

// The second initCIEDialog rereads the first gain as 200; the answer 1 makes the first reset write
// nothing, and the emptied queue then answers 0, so the second reset writes the reread 200 and the
// other two gains at their maximum 255.
TEST_F(PagesTest, ShowingTheChartAgainRereadsTheGainsTheResetReturnsTo) {
    pages.initCIEDialog();
    mon->setVcp(0x16, 255, 200);
    pages.initCIEDialog();
    host.answers = {1};
    EXPECT_TRUE(writesOf([&] { pages.OnResetV6_s(); }).empty());
    EXPECT_EQ(writesOf([&] { pages.OnResetV6_s(); }),
              (std::vector<VcpWrite>{{0x16, 200}, {0x18, 255}, {0x1A, 255}}));
    EXPECT_TRUE(pages.gainAdjust());
}

TEST_F(PagesTest, EndPagesRecordAndWriteThePresetOrTheGains) {
    // The finish page records preset 4; the monitor then moves to 8 and SetDisplayAdjust writes
    // back the recorded 4, contrast and brightness.
    pages.initWnd();
    mon->setVcp(0x14, 14, 4);
    pages.initFinishDialog();
    mon->setVcp(0x14, 14, 8);
    EXPECT_EQ(writesOf([&] { pages.SetDisplayAdjust(); }),
              (std::vector<VcpWrite>{{0x14, 4}, {0x12, 70}, {0x10, 50}}));

    // With gains, on a model whose gains live in the user preset.
    host.families = {MonitorFamily::QZL418AB};
    pages.initCIEDialog();
    pages.setCIExyClickedValue(xyOf(6504));
    pages.initFinishDialog();
    const auto w = writesOf([&] { pages.SetDisplayAdjust(); });
    ASSERT_EQ(w.size(), 6u) << printWrites(w);
    EXPECT_EQ(w[0], (VcpWrite{0x14, 11}));
    EXPECT_EQ(w[1].code, 0x16);
    EXPECT_EQ(w[4], (VcpWrite{0x12, 70}));
    // The before and after toggles.
    pages.OnMtxAdjustBeforeAfter(WizardMatrix::AdjustV4, 0);
    EXPECT_EQ(host.inits, 1);
    EXPECT_EQ(pages.selectedTag(WizardMatrix::AdjustV4), 0);
}

TEST_F(PagesTest, AnEndPageThatReadNothingWritesNothing) {
    pages.initWnd();
    // The silence count is large enough to cover every read the finish page makes.
    mon->addFault({SimulatedMonitor::Command::GetVcp, SimulatedMonitor::Fault::Silence, 1 << 20});
    pages.initFinishDialog();
    // Faults are cleared so the write step itself could talk to the monitor; the empty result
    // comes only from nothing having been read.
    mon->clearFaults();
    EXPECT_TRUE(writesOf([&] { pages.SetDisplayAdjust(); }).empty());
}

// A data folder that does not exist gives no model data: zero pages, the manual view, and -10 in
// its picture.
TEST_F(PagesTest, ManualPagesCountFromTheModelData) {
    WizardPages manual(&host);
    manual.setWidgets(&widgets);
    manual.setDataFolder(dir.file("nothing"));
    manual.SetDdcEnable(false, 0x2417);
    EXPECT_EQ(host.maxCount, 0);
    EXPECT_EQ(manual.serchView(), WizardPage::customViewManual);
    EXPECT_EQ(widgets.pictures[kViewManual].manualK, -10);
}

// ---------------------------------------------------------------------------------------------
// Previews

struct PreviewTest : PagesTest {
    void SetUp() override {
        PagesTest::SetUp();
        // The first save call with a null buffer only reports the size; the second fills the
        // buffer of that size.
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsUInt32Number n = 0;
        cmsSaveProfileToMem(srgb, nullptr, &n);
        icc.resize(n);
        cmsSaveProfileToMem(srgb, icc.data(), &n);
        cmsCloseProfile(srgb);
        std::filesystem::create_directories(dir.file("charts"));
        TiffLayout layout;
        layout.width = 24;
        layout.height = 16;
        layout.icc = icc;
        // Both chart sizes get the same 24 by 16 picture with the sRGB profile embedded.
        for (const char* name : {"ChartImage_mid.tif", "ChartImage_small.tif"}) {
            ASSERT_TRUE(writeBytes(dir.file("charts") + "/" + name, writeTiff(layout)));
        }
        pages.setChartFolder(dir.file("charts"));
        ASSERT_TRUE(profile.Creat(icc.data(), icc.size(), "sRGB"));
        auto display = std::make_shared<CColorProfile>();
        ASSERT_TRUE(display->Creat(icc.data(), icc.size(), "display"));
        // Source, working and display profiles are all sRGB, so any colour shift comes from the
        // pages, not the conversion.
        converter.SetProfile(&profile, &profile, display);
        host.pm = &converter;
    }
    // Averages every channel of every pixel and divides by 257 to turn 16-bit levels into 0..255.
    static double meanLevel(const CImageEx& image) {
        CRect r;
        image.GetBounds(r);
        std::vector<RGBColor> row(size_t(r.right));
        double sum = 0;
        for (int y = 0; y < r.bottom; ++y) {
            image.GetLine(y, row.data(), 0, r.right);
            for (const RGBColor& c : row) sum += (c.red + c.green + c.blue) / 3.0;
        }
        return sum / (r.right * r.bottom) / 257.0;
    }
    std::vector<uint8_t> icc;
    CColorProfile profile;
    CColorConverter converter;
};

// Adapting D65 to D65 should leave each channel within one 8-bit level of the unadapted picture.
TEST_F(PreviewTest, AdaptingAWhiteToItselfChangesNothing) {
    const CCIEXYZ d65 = CCIEYxy(100.0, xyOf(6504).x, xyOf(6504).y).GetCIEXYZ();
    auto neutral = pages.makeImageEx(2, &converter, d65, d65, false);
    auto adapted = pages.makeImageEx(2, &converter, d65, d65, true);
    ASSERT_TRUE(neutral && adapted);
    CRect r;
    neutral->GetBounds(r);
    EXPECT_EQ(r.right, 24);
    std::vector<RGBColor> a(24), b(24);
    int worst = 0;
    for (int y = 0; y < r.bottom; ++y) {
        neutral->GetLine(y, a.data(), 0, 24);
        adapted->GetLine(y, b.data(), 0, 24);
        for (int x = 0; x < 24; ++x) {
            worst = std::max({worst, std::abs(a[x].red - b[x].red) / 257,
                              std::abs(a[x].green - b[x].green) / 257, std::abs(a[x].blue - b[x].blue) / 257});
        }
    }
    EXPECT_LE(worst, 1);
    // A mean above 40 shows the preview is not black.
    EXPECT_GT(meanLevel(*neutral), 40);
    // No picture, no converter or an unknown kind: no preview.
    EXPECT_FALSE(pages.makeImageEx(1, &converter, d65, d65, false));
    EXPECT_FALSE(pages.makeImageEx(2, nullptr, d65, d65, false));
    EXPECT_FALSE(pages.makeImageEx(4, &converter, d65, d65, false));
}

TEST_F(PreviewTest, GridPicturesShowTheirWhitesAndGoWithAWhiteChoice) {
    pages.initPicDialog();
    pages.UpdateImages();
    const CImageEx* left = pages.gridPicture(kView6_9);
    const CImageEx* right = pages.gridPicture(kView6_5);
    ASSERT_TRUE(left && right);
    // The picture pointer shown in the view must be the one the pages own.
    EXPECT_GT(meanLevel(*left), 20) << "a grid picture is not black";
    EXPECT_EQ(widgets.pictures[kView6_5].image, right);
    ASSERT_NE(widgets.pictures[kView6_1].image, nullptr);
    // A white choice deletes them, and no view keeps one.
    pages.initializeDisplay();
    pages.changeWhiteColorWithTag(false, 1);
    EXPECT_EQ(pages.gridPicture(kView6_5), nullptr);
    EXPECT_EQ(widgets.pictures[kView6_5].image, nullptr);
}

// The chart pictures go through the working space to the display: the greys of the chart stay
// grey whatever white the working space has and however its profile records it, before and
// after the 6500 K white is chosen.
TEST_F(PagesTest, ChartGreysStayNeutralInEveryWorkingSpace) {
    // Every pixel whose three channels match in the bundled chart is taken as a grey to check.
    const std::string chartPath = resourceDir() + "/Images/ChartImage_mid.tif";
    CImageEx source;
    ASSERT_EQ(source.Load(chartPath.c_str()), 0);
    CRect bounds;
    source.GetBounds(bounds);
    const int width = bounds.right;
    const int height = bounds.bottom;
    std::vector<std::pair<int, int>> greys;
    std::vector<RGBColor> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        source.GetLine(y, row.data(), 0, width);
        for (int x = 0; x < width; ++x) {
            if (row[size_t(x)].red == row[size_t(x)].green && row[size_t(x)].green == row[size_t(x)].blue) {
                greys.emplace_back(x, y);
            }
        }
    }
    ASSERT_GT(greys.size(), 100u) << "the chart has grey patches";

    // Working spaces vary in white, form of profile and ICC version; displays vary too, so each
    // pairing is tried.
    const std::string bundled = readFileBytes(DisplayProfileService::defaultProfilePath());
    const struct {
        const char* name;
        std::vector<uint8_t> icc;
    } workingSpaces[] = {
        {"bundled sRGB", std::vector<uint8_t>(bundled.begin(), bundled.end())},
        {"Adobe RGB v4", lcmsRgbProfile(kAdobeRgbSpace, IccForm::V4)},
        {"ProPhoto v2", lcmsRgbProfile(kProPhotoSpace, IccForm::V2)},
        {"ProPhoto v4", lcmsRgbProfile(kProPhotoSpace, IccForm::V4)},
    };
    const struct {
        const char* name;
        std::vector<uint8_t> icc;
    } displays[] = {
        {"sRGB v4", lcmsRgbProfile(kSrgbSpace, IccForm::V4)},
        {"Display P3 v2", lcmsRgbProfile(kDisplayP3Space, IccForm::V2)},
    };
    const CCIEXYZ d65 = CCIEYxy(100.0, xyOf(6504).x, xyOf(6504).y).GetCIEXYZ();
    for (const auto& working : workingSpaces) {
        for (const auto& shown : displays) {
            const std::string what = std::string(working.name) + " on " + shown.name;
            CColorProfile profile;
            ASSERT_TRUE(profile.Creat(working.icc.data(), working.icc.size(), working.name)) << what;
            auto display = std::make_shared<CColorProfile>();
            ASSERT_TRUE(display->Creat(shown.icc.data(), shown.icc.size(), shown.name)) << what;
            CColorConverter converter;
            converter.SetProfile(&profile, &profile, display);
            host.pm = &converter;
            // A wizard of its own: its pictures are made once, for the spaces it starts with.
            WizardPages wizard;
            wizard.setHost(&host);
            wizard.setWidgets(&widgets);
            wizard.setDefaults(&defaults);
            wizard.setMonitorInfo(sim.monitors.get());
            // The neutral picture is made before the white choice and the chosen one after it, so
            // both sides of the choice are checked.
            std::unique_ptr<CImageEx> neutral = wizard.makeImageEx(2, &converter, d65, d65, false);
            wizard.initializeDisplay();
            wizard.changeWhiteColorWithTag(false, 1);
            wizard.initPicDialog();
            wizard.UpdateImages();
            const CImageEx* chosen = widgets.pictures[kView6_1].image;
            ASSERT_TRUE(neutral && chosen) << what;
            for (const CImageEx* picture : {static_cast<const CImageEx*>(neutral.get()), chosen}) {
                for (const auto& [x, y] : greys) {
                    RGBColor c;
                    picture->GetLine(y, &c, x, 1);
                    // A grey may drift by up to 3 levels between channels; the first failure per
                    // picture stops its scan to keep the output short.
                    const int r = c.red / 257, g = c.green / 257, b = c.blue / 257;
                    if (std::abs(r - g) > 3 || std::abs(g - b) > 3) {
                        ADD_FAILURE() << what << ": grey at " << x << "," << y << " shows " << r
                                      << "," << g << "," << b;
                        break;
                    }
                }
            }
            // Fresh widgets keep one wizard's pictures from being read as the next one's.
            widgets = FakeWidgets();
        }
    }
    // The converter was local to the loop, so the host must not keep pointing at it.
    host.pm = nullptr;
}

} // namespace
