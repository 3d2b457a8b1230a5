/*
 * Tests the colour-options panel by writing small ICC profiles to temporary folders and handing
 * them to initProfileName. Each test then drives the panel's child widgets, looked up by object
 * name, or calls its handlers directly. It checks what OnBnClickedOk leaves in the standard
 * UserDefaults, or what loadPanelState shows from them. The fixture clears every stored default
 * before each test, so each one starts as a first run. It also swaps in an alert presenter that
 * counts alerts, and afterwards restores the old presenter and empties the global display profile.
 */
#include "shell/OptionPaneller.h"

#include "engine/CColorProfile.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/BusyCursor.h"
#include "shell/MonitorChoice.h"

#include "support/IccTestProfiles.h"
#include "support/QtTestApp.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using qv::test::IccHeaderFields;

// Builds profile bytes with the given four-character class and colour-space signatures, defaulting
// to an RGB monitor profile with sRGB matrix tags at gamma 2.2. The final tag from srgbMatrixTags
// is overwritten with a "desc" tag, so the profile reports exactly the given description.
std::vector<uint8_t> profileBytes(const std::string& description, const char* cls = "mntr",
                                  const char* space = "RGB ") {
    IccHeaderFields fields;
    fields.profileClass = cls;
    fields.colorSpace = space;
    auto tags = qv::test::srgbMatrixTags(qv::test::iccGamma(2.2));
    tags.back() = {"desc", qv::test::iccTextDescription(description)};
    return qv::test::iccProfileBytes(fields, tags);
}

std::string writeProfile(const qv::test::TempDir& dir, const std::string& name,
                         const std::vector<uint8_t>& bytes) {
    const std::string path = dir.file(name);
    // Names such as "a/Wide.icc" carry a subfolder, which has to exist before the bytes can be
    // written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    qv::test::writeBytes(path, bytes);
    return path;
}

// Finds a named child widget of the panel. When none matches, it records a non-fatal failure that
// names the widget and returns what findChild gave.
template <typename T>
T* w(QWidget* panel, const char* name) {
    T* found = panel->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Answers every alert with its first button and remembers the texts.
class CountingAlerts : public qv::AlertPresenter {
public:
    QStringList texts;
    // Index 0 stands for the first button, so each alert is answered as if that button were
    // pressed.
    int present(const qv::AlertRequest& request, QWidget*) override {
        texts << request.text;
        return 0;
    }
};

// Offers three displays named A, B and C, of which only index 2 reports support.
class ThreeDisplays : public qv::MonitorChoice {
public:
    std::vector<std::string> displayNames() const override { return {"A", "B", "C"}; }
    bool IsSuppotMonitor(int index) const override { return index == 2; }
    bool SelectMonitor(int index) override {
        selected = index;
        // Notes whether the wait cursor was up at the moment of selection, so a test can check it
        // was shown while the monitor was asked.
        busyWhileSelecting = qv::BusyCursor::shown();
        return true;
    }
    // -1 until SelectMonitor is called at least once.
    int selected = -1;
    bool busyWhileSelecting = false;
};

class OptionPanellerTest : public testing::Test {
protected:
    void SetUp() override {
        qv::test::qtTestApp();
        // setAlertPresenter returns the presenter it replaces; TearDown puts that one back.
        old = qv::setAlertPresenter(&alerts);
        // Emptying the whole dictionary makes the panel see no stored paths, modes or flags, just
        // as on a first run.
        qv::UserDefaults::standard().update([](qv::PlistDict& d) { d.clear(); });
    }
    void TearDown() override {
        qv::setAlertPresenter(old);
        // One test stores a table-based display profile globally; clearing it keeps later tests
        // from inheriting forced platform matching.
        CColorProfile::g_pDisplayProfile.store(nullptr);
    }
    CountingAlerts alerts;
    qv::AlertPresenter* old = nullptr;
};

// Of the nine paths, three remain. The second Wide.icc repeats a file name already listed, Broken
// holds no profile, Copy repeats the "Wide Gamut" description and Grey is a GRAY profile. Printer
// has the prtr class and Missing.icc does not exist. The first file with a given name or
// description is the one kept.
TEST_F(OptionPanellerTest, ListsEachDescriptionAndFileNameOnceAndSkipsWhatItCannotUse) {
    qv::test::TempDir dir;
    const std::vector<std::string> paths = {
        writeProfile(dir, "a/Wide.icc", profileBytes("Wide Gamut")),
        writeProfile(dir, "b/Wide.icc", profileBytes("Other Wide")),     // same file name
        writeProfile(dir, "a/Broken.icc", {'n', 'o', 't', ' ', 'i', 'c', 'c'}),
        writeProfile(dir, "a/Copy.icc", profileBytes("Wide Gamut")),    // same description
        writeProfile(dir, "a/Grey.icc", profileBytes("Grey", "mntr", "GRAY")),
        writeProfile(dir, "a/Printer.icc", profileBytes("Printer", "prtr")),
        writeProfile(dir, "a/Scanner.icc", profileBytes("Scanner", "scnr")),
        dir.file("a/Missing.icc"),
        writeProfile(dir, "a/Space.icc", profileBytes("Space", "spac")),
    };
    OptionPaneller panel;
    panel.initProfileName(paths);
    const std::vector<std::string> wantDesc = {"Wide Gamut", "Scanner", "Space"};
    // Paths keep the same order as the descriptions: indexes 0, 6 and 8 of the input list.
    const std::vector<std::string> wantPath = {paths[0], paths[6], paths[8]};
    EXPECT_EQ(panel.profiles().descriptions(), wantDesc);
    EXPECT_EQ(panel.profiles().paths(), wantPath);
    EXPECT_EQ(w<QComboBox>(&panel, "m_CMBWcsProfile")->count(), 3);
    // The input-profile combo lists the same profiles in the same order, so "Scanner" is at index
    // 1 there too.
    EXPECT_EQ(w<QComboBox>(&panel, "m_CMBINProfile")->itemText(1), "Scanner");
}

TEST_F(OptionPanellerTest, FirstRunPicksTheShippedWorkingSpace) {
    OptionPaneller panel;
    // With no list given, the panel loads the profiles shipped in the resources folder; the first
    // of them is the default expected below.
    panel.initProfileName();
    ASSERT_FALSE(panel.profiles().paths().empty());
    // OK on an empty store writes the first-run defaults. The first profile becomes the work,
    // input and default WCS path, both modes become "0", IsUseOsCmm becomes 1 and InitMsg becomes
    // 0.
    panel.OnBnClickedOk(false);
    qv::UserDefaults& d = qv::UserDefaults::standard();
    const std::string shipped = d.getString("WorkProfilePath");
    EXPECT_EQ(shipped, panel.profiles().paths().front());
    EXPECT_EQ(std::filesystem::path(shipped).parent_path().filename(), "resources");
    EXPECT_EQ(d.getString("InputProfilePath"), shipped);
    EXPECT_EQ(d.getString("DefaultWcsProfilePath"), shipped);
    EXPECT_EQ(d.getString("InputMode"), "0");
    EXPECT_EQ(d.getString("WorkSpace"), "0");
    EXPECT_EQ(d.getInt("IsUseOsCmm", -1), 1);
    EXPECT_EQ(d.getInt("InitMsg", -1), 0);
}

// With the shipped profile absent from the list, no path keys are written. An IsUseOsCmm of 0 set
// beforehand survives OK instead of becoming 1.
TEST_F(OptionPanellerTest, FirstRunWithoutTheDefaultProfileStoresNoPath) {
    qv::test::TempDir dir;
    OptionPaneller panel;
    panel.initProfileName({writeProfile(dir, "x.icc", profileBytes("Something"))});
    qv::UserDefaults::standard().setInt("IsUseOsCmm", 0);
    panel.OnBnClickedOk(false);
    qv::UserDefaults& d = qv::UserDefaults::standard();
    EXPECT_FALSE(d.contains("WorkProfilePath"));
    EXPECT_FALSE(d.contains("DefaultWcsProfilePath"));
    EXPECT_EQ(d.getInt("IsUseOsCmm", -1), 0);
}

TEST_F(OptionPanellerTest, TableBasedDisplayProfileForcesThePlatformMatching) {
    qv::test::TempDir dir;
    IccHeaderFields fields;
    // A display profile without colorants or curves: only a table could describe it.
    const std::string lut = writeProfile(
        dir, "lut.icc",
        qv::test::iccProfileBytes(fields, {{"desc", qv::test::iccTextDescription("Table")},
                                           {"wtpt", qv::test::iccXyz(0.9642, 1.0, 0.8249)}}));
    auto display = std::make_shared<CColorProfile>();
    ASSERT_TRUE(display->Creat(lut, 0));
    ASSERT_FALSE(display->IsShaperMatrixType());
    CColorProfile::g_pDisplayProfile.store(display);
    qv::UserDefaults::standard().setInt("IsUseOsCmm", 0);

    OptionPaneller panel;
    // With that profile as the display profile, loading forces IsUseOsCmm to 1 in the store. It
    // also checks the box and disables it, so the user cannot turn platform matching off.
    panel.loadPanelState();
    EXPECT_EQ(qv::UserDefaults::standard().getInt("IsUseOsCmm", -1), 1);
    EXPECT_TRUE(w<QCheckBox>(&panel, "m_chkUseColorSync")->isChecked());
    EXPECT_FALSE(w<QCheckBox>(&panel, "m_chkUseColorSync")->isEnabled());

    CColorProfile::g_pDisplayProfile.store(nullptr);
    qv::UserDefaults::standard().setInt("IsUseOsCmm", 0);
    // Once the display profile is cleared, the stored 0 is shown as an unchecked, enabled box.
    panel.loadPanelState();
    EXPECT_FALSE(w<QCheckBox>(&panel, "m_chkUseColorSync")->isChecked());
    EXPECT_TRUE(w<QCheckBox>(&panel, "m_chkUseColorSync")->isEnabled());
}

TEST_F(OptionPanellerTest, OkStoresTheChoices) {
    qv::test::TempDir dir;
    const std::vector<std::string> paths = {writeProfile(dir, "one.icc", profileBytes("One")),
                                            writeProfile(dir, "two.icc", profileBytes("Two"))};
    OptionPaneller panel;
    panel.initProfileName(paths);
    panel.loadPanelState();
    w<QComboBox>(&panel, "m_CMBWcsProfile")->setCurrentIndex(1);
    w<QRadioButton>(&panel, "inModeList")->setChecked(true);
    w<QComboBox>(&panel, "m_CMBINProfile")->setCurrentIndex(0);
    w<QCheckBox>(&panel, "m_chkUseColorSync")->setChecked(false);
    w<QCheckBox>(&panel, "m_chkInitMsg")->setChecked(true);
    w<QComboBox>(&panel, "popSampling")->setCurrentIndex(2);
    // Here the stored WorkSpace is 0 while the combo index is 1: the mode and the chosen profile
    // are kept under separate keys. DisplayID is written as 0 even though no monitor was set up.
    panel.OnBnClickedOk(true);
    EXPECT_EQ(panel.result(), 1);
    qv::UserDefaults& d = qv::UserDefaults::standard();
    EXPECT_EQ(d.getInt("WorkSpace", -1), 0);
    EXPECT_EQ(d.getString("WorkProfilePath"), paths[1]);
    EXPECT_EQ(d.getInt("InputMode", -1), 1);
    EXPECT_EQ(d.getString("InputProfilePath"), paths[0]);
    EXPECT_EQ(d.getInt("IsUseOsCmm", -1), 0);
    EXPECT_EQ(d.getInt("InitMsg", -1), 1);
    EXPECT_EQ(d.getInt("Sampling", -1), 2);
    EXPECT_EQ(d.getInt("DisplayID", -1), 0);

    // Shown again, the panel starts from what was stored.
    OptionPaneller again;
    again.initProfileName(paths);
    again.loadPanelState();
    EXPECT_EQ(w<QComboBox>(&again, "m_CMBWcsProfile")->currentIndex(), 1);
    EXPECT_TRUE(w<QRadioButton>(&again, "inModeList")->isChecked());
    EXPECT_EQ(w<QComboBox>(&again, "popSampling")->currentIndex(), 2);
}

TEST_F(OptionPanellerTest, OkNeedsTheChosenImagesOfImageModes) {
    OptionPaneller panel;
    w<QRadioButton>(&panel, "wcsModeImage")->setChecked(true);
    // Image mode for the working space disables the profile combo and enables Browse. OK stays off
    // until an extract path is filled in and OKButtonCheck runs again.
    panel.OnColorMode();
    EXPECT_FALSE(w<QPushButton>(&panel, "m_BTOK")->isEnabled());
    EXPECT_FALSE(w<QComboBox>(&panel, "m_CMBWcsProfile")->isEnabled());
    EXPECT_TRUE(w<QPushButton>(&panel, "m_BTWcsBrowse")->isEnabled());
    w<QLineEdit>(&panel, "m_EDWcsExtract")->setText("/photos/a.jpg");
    panel.OKButtonCheck();
    EXPECT_TRUE(w<QPushButton>(&panel, "m_BTOK")->isEnabled());
    w<QRadioButton>(&panel, "inModeImage")->setChecked(true);
    // Image mode for input disables OK again and disables its combo. Switching input to the
    // working space restores OK and disables the input Browse button.
    panel.OnColorSelect();
    EXPECT_FALSE(w<QPushButton>(&panel, "m_BTOK")->isEnabled());
    EXPECT_FALSE(w<QComboBox>(&panel, "m_CMBINProfile")->isEnabled());
    w<QRadioButton>(&panel, "inModeWorkSpace")->setChecked(true);
    panel.OnColorSelect();
    EXPECT_TRUE(w<QPushButton>(&panel, "m_BTOK")->isEnabled());
    EXPECT_FALSE(w<QPushButton>(&panel, "m_BTInBrowse")->isEnabled());
}

TEST_F(OptionPanellerTest, RawConverterVersionAndName) {
    struct Case {
        const char* version;
        bool accepted;
    };
    // Accepted here: "3.2", "4.0" and "10.1". Refused: the three-part "3.1.0", an empty string and
    // non-numeric text.
    const Case cases[] = {{"3.1.0", false}, {"3.2", true}, {"4.0", true},
                          {"10.1", true}, {"", false},   {"abc", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(OptionPaneller::isAcceptedDNGVersion(c.version), c.accepted) << c.version;
    }
    // The converter check goes by the application path's name alone. A missing bundle yields no
    // version.
    EXPECT_TRUE(OptionPaneller::checkDNGConverter("/Applications/Adobe DNG Converter.app"));
    EXPECT_FALSE(OptionPaneller::checkDNGConverter("/Applications/Other.app"));
    EXPECT_FALSE(OptionPaneller::getDNGVersion("/nonexistent/Adobe DNG Converter.app"));
}

TEST_F(OptionPanellerTest, PreselectsASupportedDisplayWithoutAlert) {
    // A stored DisplayID of 0 (unsupported) and one of 2 both end with index 2 preselected and
    // selected. No alert is raised, and items read "number from one:name".
    for (int stored : {0, 2}) {
        SCOPED_TRACE(stored);
        qv::UserDefaults::standard().setInt("DisplayID", stored);
        ThreeDisplays monitors;
        OptionPaneller panel;
        panel.setMonitor(&monitors);
        panel.setPopupMonitorList();
        EXPECT_EQ(w<QComboBox>(&panel, "popMonitorList")->count(), 3);
        EXPECT_EQ(w<QComboBox>(&panel, "popMonitorList")->itemText(2), "3:C");
        EXPECT_EQ(w<QComboBox>(&panel, "popMonitorList")->currentIndex(), 2);
        EXPECT_EQ(monitors.selected, 2);
        // The selection waits for the monitor's answer to its probe.
        EXPECT_TRUE(monitors.busyWhileSelecting) << "no wait cursor while the monitor is asked";
        // The wait cursor shown during SelectMonitor is gone once the list is set up.
        EXPECT_FALSE(qv::BusyCursor::shown());
        EXPECT_EQ(panel.getDispNum(), 2);
        EXPECT_TRUE(panel.IsDdcciEnable());
    }
    EXPECT_TRUE(alerts.texts.isEmpty());

    // An unsupported display refuses OK with an alert.
    ThreeDisplays monitors;
    OptionPaneller panel;
    panel.setMonitor(&monitors);
    panel.setPopupMonitorList();
    w<QComboBox>(&panel, "popMonitorList")->setCurrentIndex(0);
    // Picking unsupported display A and asking for the selection returns 0 and raises exactly one
    // alert. The display number stays at the supported 2.
    EXPECT_EQ(panel.selectPopupList(false), 0);
    EXPECT_EQ(alerts.texts.size(), 1);
    EXPECT_EQ(panel.getDispNum(), 2);
}

} // namespace
