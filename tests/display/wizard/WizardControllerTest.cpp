/*
 * Tests the wizard window end to end on a simulated monitor. Runs go through initWizard's modal
 * loop, and zero-delay timer callbacks press the buttons from inside that loop. The fixture points
 * the config and data folders at a temporary directory and installs a stored profile service. It
 * also writes a model ini on request and swaps in an alert presenter that always answers with the
 * first button. Tests then check pages, button states, cursor state, profile files and the VCP
 * writes the simulated monitor logged.
 */
#include "display/wizard/WizardController.h"

#include "display/wizard/CIExyCtrl.h"
#include "display/wizard/WizardRig.h"
#include "display/wizard/cusViewCtrl.h"
#include "display/wizard/imgViewCtrl.h"
#include "platform/StringTable.h"
#include "platform/ui/Alert.h"

#include "support/QtTestApp.h"

#include <QButtonGroup>
#include <QCursor>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace qv;
using namespace qv::test;

// True only while an override cursor is set and its shape is the wait cursor. With no override
// cursor this is false.
bool waitCursorShown() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// Answers every alert with its first button and keeps the texts, and whether the wait cursor
// was up while it was asked.
struct AnswerFirst final : AlertPresenter {
    std::vector<QString> texts;
    std::vector<bool> busy;
    // Returning 0 chooses the first button, so a cancel question here confirms the cancel.
    int present(const AlertRequest& r, QWidget*) override {
        texts.push_back(r.text);
        busy.push_back(waitCursorShown());
        return 0;
    }
};

struct WizardWindowTest : ::testing::Test {
    // The previous presenter is kept so TearDown can put it back. The monitor factory builds the
    // monitor list from the simulated backend and the temporary Data folder.
    void SetUp() override {
        previous = setAlertPresenter(&alerts);
        wizard.setOptions(&options);
        wizard.flow().setMonitorFactory([this] {
            return std::make_unique<CMultiDisplayMonitors>(sim.backend, dir.file("Data"));
        });
    }
    void TearDown() override {
        setAlertPresenter(previous);
        // Clears the process-wide profile service set by the member initialiser, so no later test
        // sees this test's service.
        DisplayProfileService::setInstance(nullptr);
    }
    // Writes Data/<code>/<code>.ini with the code in four upper-case hex digits. Worked example:
    // 0x2417 gives Data/2417/2417.ini. The ini holds the model name Sample, one manual page, the
    // given preset section, and primaries with gamma 2.2.
    void model(uint16_t product, const std::string& presets) {
        char folder[8];
        std::snprintf(folder, sizeof folder, "%04X", product);
        const auto d = std::filesystem::path(dir.file("Data")) / folder;
        std::filesystem::create_directories(d);
        std::ofstream(d / (std::string(folder) + ".ini"))
            << "[Settings]\nModelName=Sample\nCount=1\n[Text]\n001=Press MENU.\n[ColorPreset]\n"
            << presets
            << "\n[PrimaryColor]\nRed_x=0.640\nRed_y=0.330\nGreen_x=0.300\nGreen_y=0.600\n"
               "Blue_x=0.150\nBlue_y=0.060\nWhite_x=0.3127\nWhite_y=0.3290\nGamma=2.2\n";
    }

    // Members are built in declaration order. The Qt app, the temporary folder and both
    // environment overrides exist before the service and the wizard are made. The wizard, declared
    // last, is destroyed first.
    QApplication& qt = qtTestApp();
    TempDir dir;
    ScopedEnv config{"QUORVEL_CONFIG_DIR", dir.file("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    std::shared_ptr<StoredDisplayProfileService> service = [this] {
        auto s = std::make_shared<StoredDisplayProfileService>(dir.file("config"));
        DisplayProfileService::setInstance(s);
        return s;
    }();
    SimRig sim;
    FakeOptions options;
    AnswerFirst alerts;
    AlertPresenter* previous = nullptr;
    WizardController wizard;
};

TEST_F(WizardWindowTest, TheManualPathRunsInTheWindowAndInstallsTheProfile) {
    model(0x2417, "Count=2\nPreset1=6500\nPreset2=5000");
    auto mon = sim.add("SIM-1", EdidBuilder().product(0x2417).block());
    // A negative acknowledgement to every command for up to 1 << 30 uses makes DDC fail, so the
    // wizard takes the manual path (options.ddc is false).
    mon->addFault({SimulatedMonitor::Command::Any, SimulatedMonitor::Fault::Nak, 1 << 30});
    ASSERT_TRUE(wizard.makeMonitorInfo());
    ASSERT_FALSE(options.ddc);

    bool sawPresets = false;
    // A zero-delay timer runs only once initWizard's modal loop is processing events, so these
    // clicks happen inside the run.
    QTimer::singleShot(0, &wizard, [&] {
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_FALSE(wizard.backButton()->isEnabled());
        EXPECT_TRUE(wizard.windowTitle().endsWith("(simulated)"));
        wizard.nextButton()->click();
        sawPresets = wizard.presetList()->isVisibleTo(&wizard) && wizard.presetList()->count() == 2;
        EXPECT_EQ(wizard.nextButton()->text().toStdString(), localizedString("Finish"));
        wizard.presetList()->setCurrentIndex(1);
        wizard.nextButton()->click();
    });
    // The second preset, 5000, was chosen, so the run ends with code 1. The profile is named from
    // the model, the temperature and the gamma 2.2 written as 22.
    EXPECT_EQ(wizard.initWizard(), 1);
    EXPECT_TRUE(sawPresets);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_TRUE(std::filesystem::exists(dir.file("data") + "/icc/Sample_5000K_22.icc"));
    EXPECT_TRUE(alerts.texts.empty());
}

TEST_F(WizardWindowTest, EscapeAsksAndCancelRestores) {
    model(0x2417, "Count=0");
    auto mon = sim.add("SIM-1", EdidBuilder().product(0x2417).block());
    // Gives the monitor start values: brightness 50, contrast 70 and preset 5. The cancel must
    // write these back.
    mon->setVcp(0x10, 100, 50);
    mon->setVcp(0x12, 100, 70);
    mon->setVcp(0x14, 14, 5);
    ASSERT_TRUE(wizard.makeMonitorInfo());
    ASSERT_TRUE(options.ddc);
    QTimer::singleShot(0, &wizard, [&] {
        EXPECT_TRUE(wizard.skipButton()->isVisible());
        mon->clearLog();
        // reject() asks the cancel question. AnswerFirst confirms it, so the run ends with 0 and
        // restores the start values.
        wizard.reject();
    });
    EXPECT_EQ(wizard.initWizard(), 0);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0].toStdString(), localizedString("Cancel_Wizard"));
    EXPECT_EQ(vcpWrites(*mon), (std::vector<VcpWrite>{
                                   {0x14, 5}, {0x16, 255}, {0x18, 255}, {0x1A, 255}, {0x10, 50}, {0x12, 70}}));
}

// Every wait on the monitor, from the list's making through a run to the restoring cancel,
// happens under the wait cursor; while the user acts (the modal loop, a question) it is down.
TEST_F(WizardWindowTest, TheWaitCursorIsUpWhileTheMonitorIsWaitedOn) {
    model(0x2417, "Count=0");
    auto mon = sim.add("SIM-1", EdidBuilder().product(0x2417).block());
    mon->setVcp(0x10, 100, 50);
    mon->setVcp(0x12, 100, 70);
    mon->setVcp(0x14, 14, 5);
    std::vector<std::string> waitsWithout;
    std::string step = "making the monitor list";
    int waits = 0;
    // Each simulated sleep is one wait on the monitor. Waits made without the wait cursor are
    // recorded with the step that was running, so a failure names where it happened.
    sim.sleeper->onSleep = [&] {
        ++waits;
        if (!waitCursorShown()) waitsWithout.push_back(step);
    };
    ASSERT_TRUE(wizard.makeMonitorInfo());
    ASSERT_TRUE(options.ddc);
    bool busyInLoop = true;
    // Steps go forward twice, back once, then cancel, so waits are taken on every kind of page
    // change.
    QTimer::singleShot(0, &wizard, [&] {
        busyInLoop = waitCursorShown();
        step = "page 1";
        wizard.nextButton()->click();
        step = "page 2";
        wizard.nextButton()->click();
        step = "back to page 1";
        wizard.backButton()->click();
        step = "cancel";
        wizard.reject();
    });
    step = "the start of the run";
    EXPECT_EQ(wizard.initWizard(), 0);
    EXPECT_GT(waits, 0);
    for (const std::string& at : waitsWithout) {
        ADD_FAILURE() << "a wait on the monitor without the wait cursor: " << at;
    }
    EXPECT_FALSE(busyInLoop) << "the wizard's own loop shows the ordinary cursor";
    // The cursor is down while the user answers. The single recorded alert therefore saw no wait
    // cursor, and every override pushed during the run has been popped by the end.
    EXPECT_EQ(alerts.busy, std::vector<bool>{false}) << "the cancel question is asked with it";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_FALSE(vcpWrites(*mon).empty());
    EXPECT_EQ(vcpWrites(*mon).back(), (VcpWrite{0x12, 70})) << "the cancel restored the monitor";
}

// The compact chart window keeps the button back to the full window, and going back shows the
// chart page again with the chart in it, where the window stood before.
TEST_F(WizardWindowTest, TheCompactChartWindowHasItsWayBack) {
    cusViewCtrl* host = wizard.pageHost();
    // The chart page is fetched before any resize, so the test can later check it is shown again
    // and that it holds the chart box once more.
    QWidget* chartPage = host->pageView(WizardPage::customView5_Out);
    auto* resize = wizard.findChild<QPushButton*>("btnResize");
    ASSERT_NE(resize, nullptr);
    wizard.show();
    wizard.showPage(WizardPage::customView5_Out);
    QCoreApplication::processEvents();
    const QPoint start = wizard.pos();
    ASSERT_TRUE(resize->isVisible());

    // The first click switches to the compact window: its width matches kCieSmallWndRect, the
    // chart page is hidden, and the chart stays visible. The same button, now titled with the
    // return text, must lie wholly inside the smaller window.
    resize->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(wizard.width(), WizardFlow::kCieSmallWndRect.width);
    EXPECT_FALSE(chartPage->isVisible());
    EXPECT_TRUE(host->chart(0)->isVisible());
    EXPECT_TRUE(resize->isVisible()) << "the compact window's only way back";
    EXPECT_EQ(resize->text().toStdString(), localizedString("CIEGraph_Return"));
    EXPECT_TRUE(wizard.rect().contains(QRect(resize->mapTo(&wizard, QPoint(0, 0)), resize->size())));

    // The second click returns to the full size and to the position recorded before the switch.
    // The chart is back under the chart page, and the button is titled for showing the compact
    // chart again.
    resize->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(wizard.size(), QSize(WizardFlow::kFullWindowWidth, WizardFlow::kFullWindowHeight));
    EXPECT_TRUE(chartPage->isVisible());
    EXPECT_TRUE(chartPage->isAncestorOf(host->chartBox()));
    EXPECT_TRUE(host->chart(0)->isVisible());
    EXPECT_TRUE(wizard.nextButton()->isVisible());
    EXPECT_EQ(resize->text().toStdString(), localizedString("CIEGraph_Display"));
    EXPECT_EQ(wizard.pos(), start);
    wizard.hide();
}

// The last manual page asks for the temperature with the box right under its text and the
// unit beside it; the number itself stays plain, as the profile's name is made from it.
TEST_F(WizardWindowTest, TheManualTemperatureSitsUnderItsTextWithItsUnit) {
    // Count=0 here means no preset list. The last page shows the typed field, which starts at
    // 6500, with a "K" unit label.
    model(0x2417, "Count=0\nMinTemperature=5000\nMaxTemperature=9300");
    auto mon = sim.add("SIM-1", EdidBuilder().product(0x2417).block());
    mon->addFault({SimulatedMonitor::Command::Any, SimulatedMonitor::Fault::Nak, 1 << 30});
    ASSERT_TRUE(wizard.makeMonitorInfo());
    ASSERT_FALSE(options.ddc);
    QTimer::singleShot(0, &wizard, [&] {
        wizard.nextButton()->click();
        QCoreApplication::processEvents();
        QLineEdit* field = wizard.presetField();
        QLabel* text = wizard.pageHost()->manualText();
        EXPECT_TRUE(field->isVisible());
        EXPECT_FALSE(wizard.presetList()->isVisible());
        EXPECT_EQ(field->text(), "6500");
        EXPECT_TRUE(wizard.presetUnit()->isVisible());
        EXPECT_EQ(wizard.presetUnit()->text(), "K");
        const QRect f(field->mapTo(&wizard, QPoint(0, 0)), field->size());
        const QRect t(text->mapTo(&wizard, QPoint(0, 0)), text->size());
        const QRect u(wizard.presetUnit()->mapTo(&wizard, QPoint(0, 0)), wizard.presetUnit()->size());
        // Geometry tolerances: the field starts at or below the text's bottom edge and at most 24
        // pixels under it. Its left edge is within 4 pixels of the text's left edge. The unit
        // starts right of the field, at most 16 pixels away.
        EXPECT_GE(f.top(), t.bottom());
        EXPECT_LE(f.top() - t.bottom(), 24) << "the box follows its text";
        EXPECT_LE(std::abs(f.left() - t.left()), 4);
        EXPECT_GE(u.left(), f.right());
        EXPECT_LE(u.left() - f.right(), 16) << "the unit follows the box";
        wizard.reject();
    });
    EXPECT_EQ(wizard.initWizard(), 0);
}

TEST_F(WizardWindowTest, PageControlsReachTheModel) {
    cusViewCtrl* host = wizard.pageHost();
    QSlider* slider = host->slider(WizardSlider::V3);
    // Slider V3 runs to 20. Setting it through the host moves the slider and also updates its text
    // label.
    EXPECT_EQ(slider->maximum(), 20);
    host->setSlider(WizardSlider::V3, 12);
    EXPECT_EQ(slider->value(), 12);
    EXPECT_EQ(host->sliderText(WizardSlider::V3)->text(), "12");
    host->selectTag(WizardMatrix::Direct, 1);
    EXPECT_TRUE(host->matrix(WizardMatrix::Direct)->button(1)->isChecked());
    // A click on the button group reaches the page model: clicking button 0 makes the selected tag
    // 0.
    host->matrix(WizardMatrix::Direct)->button(0)->click();
    EXPECT_EQ(host->pages().selectedTag(WizardMatrix::Direct), 0);
    for (WizardPage page : {WizardPage::customView, WizardPage::customView5_Out, WizardPage::customView6,
                            WizardPage::customViewManual}) {
        EXPECT_NE(host->pageView(page), nullptr);
    }
    EXPECT_EQ(host->chart(0)->size(), QSize(259, 370));
}

// Pictures of every page into $QV_SCREENSHOT_DIR (scripts/screenshots.sh); skipped without it.
TEST(WizardPageScreenshots, EveryPage) {
    qtTestApp();
    const char* dirEnv = std::getenv("QV_SCREENSHOT_DIR");
    // Without the environment variable, or with it empty, the test is skipped, so ordinary runs
    // write no files.
    if (!dirEnv || !*dirEnv) {
        GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
    }
    const QString out = QString::fromLocal8Bit(dirEnv);
    QDir().mkpath(out);
    WizardController wizard;
    wizard.setWindowTitle(QString::fromStdString(localizedString("Wizard_Title_Detail")));
    cusViewCtrl* host = wizard.pageHost();
    for (int id = 0; id < kPictureCount; ++id) {
        // kView4_2 shows picture 3, the small chart. kView and kView4_1 show picture 0, which is
        // 001.tif. Every other view shows picture 2.
        host->pictureView(id)->setImgView(id == kView4_2 ? 3 : id == kView || id == kView4_1 ? 0 : 2);
    }
    host->pictureView(kViewManual)->setImgViewManu(0, 0x2417);
    host->setManualText("Press MENU and choose Color, then Custom.");
    const _CIExy d65{0.3127, 0.3290};
    host->picker(0)->SetOrgValue(d65);
    host->picker(0)->SetCurValue({0.33, 0.34});
    struct Shot {
        WizardPage page;
        const char* name;
    };
    const Shot shots[] = {
        {WizardPage::customView, "wizard_0_intro"},       {WizardPage::customView1, "wizard_1_white"},
        {WizardPage::customView2, "wizard_2_brightness"}, {WizardPage::customView3, "wizard_3_basic_end"},
        {WizardPage::customView4, "wizard_4_method"},     {WizardPage::customView5_Out, "wizard_5_chart"},
        {WizardPage::customView6, "wizard_5_pictures"},   {WizardPage::customView7, "wizard_6_detail_end"},
        {WizardPage::customViewManual, "wizard_manual"},
    };
    // The button titles the flow gives each page: the end pages of the adjustment finish the run,
    // as does the manual path's last page below; a manual page of instructions goes on.
    auto titleNext = [&](WizardPage page) {
        const bool last = page == WizardPage::customView3 || page == WizardPage::customView7;
        wizard.setNext(localizedString(last ? "Finish" : "Next"), true);
    };
    wizard.show();
    for (const Shot& s : shots) {
        wizard.showPage(s.page);
        wizard.setSkipVisible(s.page == WizardPage::customView);
        wizard.setBackEnabled(s.page != WizardPage::customView);
        titleNext(s.page);
        QCoreApplication::processEvents();
        EXPECT_TRUE(wizard.grab().save(out + "/" + s.name + ".png"));
    }
    // Shows the preset list alone, then the typed field alone, each with its matching finish text.
    // Both are then hidden so the compact chart shots start clean.
    wizard.showPresetControls(true, false);
    wizard.setPresetItems({"6500", "5000", "7500", "9300"});
    wizard.showPage(WizardPage::customViewManual);
    wizard.setNext(localizedString("Finish"), true);
    host->setManualText(localizedString("ManualMode_Finish"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(wizard.grab().save(out + "/wizard_manual_last.png"));
    wizard.showPresetControls(false, true);
    wizard.setTypedTemperature(6500);
    host->setManualText(localizedString("ManualMode_Finish_InputTemp"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(wizard.grab().save(out + "/wizard_manual_last_typed.png"));
    wizard.showPresetControls(false, false);

    // The compact chart window, and the full window it returns to.
    wizard.showPage(WizardPage::customView5_Out);
    titleNext(WizardPage::customView5_Out);
    auto* resize = wizard.findChild<QPushButton*>("btnResize");
    resize->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(wizard.grab().save(out + "/wizard_5_chart_compact.png"));
    resize->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(wizard.grab().save(out + "/wizard_5_chart_returned.png"));

    // The alert of a profile that could not be saved, over the manual path's last page.
    wizard.showPage(WizardPage::customViewManual);
    QCoreApplication::processEvents();
    // alert() blocks in its own modal loop. This timer fires inside that loop, grabs the active
    // modal box and closes it so alert() can return.
    QTimer::singleShot(0, &wizard, [&out] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            EXPECT_TRUE(box->grab().save(out + "/wizard_profile_not_saved.png"));
            box->close();
        }
    });
    wizard.alert(fillPlaces(localizedString("Err_SaveICCProfile"), {"/home/user/.local/share/icc"}));
    wizard.hide();
}

} // namespace
