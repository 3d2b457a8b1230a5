#include "display/wizard/WizardController.h"

#include "display/wizard/CIExyCtrl.h"
#include "display/wizard/WizardRig.h"
#include "display/wizard/cusViewCtrl.h"
#include "display/wizard/imgViewCtrl.h"
#include "platform/StringTable.h"
#include "platform/ui/Alert.h"

#include "support/QtTestApp.h"

#include <QButtonGroup>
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

// Answers every alert with its first button and keeps the texts.
struct AnswerFirst final : AlertPresenter {
    std::vector<QString> texts;
    int present(const AlertRequest& r, QWidget*) override {
        texts.push_back(r.text);
        return 0;
    }
};

struct WizardWindowTest : ::testing::Test {
    void SetUp() override {
        previous = setAlertPresenter(&alerts);
        wizard.setOptions(&options);
        wizard.flow().setMonitorFactory([this] {
            return std::make_unique<CMultiDisplayMonitors>(sim.backend, dir.file("Data"));
        });
    }
    void TearDown() override {
        setAlertPresenter(previous);
        DisplayProfileService::setInstance(nullptr);
    }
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
    mon->addFault({SimulatedMonitor::Command::Any, SimulatedMonitor::Fault::Nak, 1 << 30});
    ASSERT_TRUE(wizard.makeMonitorInfo());
    ASSERT_FALSE(options.ddc);

    bool sawPresets = false;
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
    EXPECT_EQ(wizard.initWizard(), 1);
    EXPECT_TRUE(sawPresets);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_TRUE(std::filesystem::exists(dir.file("data") + "/icc/Sample_5000K_22.icc"));
    EXPECT_TRUE(alerts.texts.empty());
}

TEST_F(WizardWindowTest, EscapeAsksAndCancelRestores) {
    model(0x2417, "Count=0");
    auto mon = sim.add("SIM-1", EdidBuilder().product(0x2417).block());
    mon->setVcp(0x10, 100, 50);
    mon->setVcp(0x12, 100, 70);
    mon->setVcp(0x14, 14, 5);
    ASSERT_TRUE(wizard.makeMonitorInfo());
    ASSERT_TRUE(options.ddc);
    QTimer::singleShot(0, &wizard, [&] {
        EXPECT_TRUE(wizard.skipButton()->isVisible());
        mon->clearLog();
        wizard.reject();
    });
    EXPECT_EQ(wizard.initWizard(), 0);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0].toStdString(), localizedString("Cancel_Wizard"));
    EXPECT_EQ(vcpWrites(*mon), (std::vector<VcpWrite>{
                                   {0x14, 5}, {0x16, 255}, {0x18, 255}, {0x1A, 255}, {0x10, 50}, {0x12, 70}}));
}

TEST_F(WizardWindowTest, PageControlsReachTheModel) {
    cusViewCtrl* host = wizard.pageHost();
    QSlider* slider = host->slider(WizardSlider::V3);
    EXPECT_EQ(slider->maximum(), 20);
    host->setSlider(WizardSlider::V3, 12);
    EXPECT_EQ(slider->value(), 12);
    EXPECT_EQ(host->sliderText(WizardSlider::V3)->text(), "12");
    host->selectTag(WizardMatrix::Direct, 1);
    EXPECT_TRUE(host->matrix(WizardMatrix::Direct)->button(1)->isChecked());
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
    if (!dirEnv || !*dirEnv) {
        GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
    }
    const QString out = QString::fromLocal8Bit(dirEnv);
    QDir().mkpath(out);
    WizardController wizard;
    wizard.setWindowTitle(QString::fromStdString(localizedString("Wizard_Title_Detail")));
    cusViewCtrl* host = wizard.pageHost();
    for (int id = 0; id < kPictureCount; ++id) {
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
    wizard.show();
    for (const Shot& s : shots) {
        wizard.showPage(s.page);
        wizard.setSkipVisible(s.page == WizardPage::customView);
        wizard.setBackEnabled(s.page != WizardPage::customView);
        QCoreApplication::processEvents();
        EXPECT_TRUE(wizard.grab().save(out + "/" + s.name + ".png"));
    }
    wizard.showPresetControls(true, false);
    wizard.setPresetItems({"6500", "5000", "7500", "9300"});
    wizard.showPage(WizardPage::customViewManual);
    host->setManualText(localizedString("ManualMode_Finish"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(wizard.grab().save(out + "/wizard_manual_last.png"));
    wizard.hide();
}

} // namespace
