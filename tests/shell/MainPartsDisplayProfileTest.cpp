// Runs threads: MainPartsDisplayProfile.*
// The preview shows a photo as it looks on the chosen monitor: on every path that opens a photo
// or rebuilds the display conversion, the window's "Display colour space" readout names the
// monitor's profile and the preview's pixels are the photo converted to that profile, then
// through the chosen display LUT. The program runs whole, offscreen, on the shipped simulated
// monitor, whose synchronisation makes and assigns the display profile after launch.

#include "shell/MainParts.h"

#include "display/CMultiDisplayMonitors.h"
#include "engine/CColorProfile.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "imagefiles/CImageEx.h"
#include "platform/AppFolders.h"
#include "platform/DisplayProfileService.h"
#include "platform/SimulatedDisplays.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/FileChooser.h"
#include "shell/AppController.h"
#include "shell/ElidedLineEdit.h"
#include "shell/FileView.h"
#include "shell/FileViewCommands.h"
#include "shell/IconedCell.h"
#include "shell/ImageListFile.h"
#include "shell/hbImageView.h"

#include "support/FakeSleeper.h"
#include "support/QtTestApp.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

namespace {

using namespace qv::test;

// Four flat patches, one per quadrant: a cyan, a blue, a red and a yellow. Their dark channels
// are where a gamma-2.2 monitor's profile moves the answer furthest from sRGB's.
constexpr uint8_t kPatches[4][3] = {{20, 230, 240}, {12, 20, 220}, {220, 16, 24}, {230, 200, 60}};
constexpr int kSide = 64;

// How far the preview may be from LittleCMS's answer: it keeps the high byte of 16 bits, so
// up to a level below, and a quarter for the 16-bit steps on the way.
constexpr double kLevels = 1.25;

// Picture k holds the patches turned by k quadrants, so that two pictures differ.
const uint8_t* patchOf(int picture, int quadrant) {
    return kPatches[(quadrant + picture) % 4];
}

bool writePatchTiff(const std::string& path, int picture) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
        return false;
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
    bool ok = true;
    std::vector<uint8_t> row(kSide * 3);
    for (int y = 0; y < kSide && ok; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* p = patchOf(picture, (y >= kSide / 2) * 2 + (x >= kSide / 2));
            std::copy(p, p + 3, row.begin() + x * 3);
        }
        ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

std::string profileDescription(const std::string& path) {
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    if (!h) {
        return {};
    }
    char text[256] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(h);
    return text;
}

// The display LUT file as a LittleCMS table of 17 points a side (red slowest, as the file
// lists them), evaluated on its own.
struct LutTable {
    cmsPipeline* pipeline = nullptr;
    explicit LutTable(const std::string& csv) {
        std::ifstream in(csv);
        std::string line;
        std::getline(in, line); // the header
        std::vector<cmsUInt16Number> grid;
        while (std::getline(in, line)) {
            std::stringstream fields(line);
            std::string field;
            std::vector<int> v;
            while (std::getline(fields, field, ',')) {
                v.push_back(std::stoi(field));
            }
            if (v.size() != 6) {
                continue;
            }
            for (int c = 3; c < 6; ++c) {
                grid.push_back(static_cast<cmsUInt16Number>(v[c] * 257));
            }
        }
        if (grid.size() != 17u * 17u * 17u * 3u) {
            return;
        }
        pipeline = cmsPipelineAlloc(nullptr, 3, 3);
        cmsStage* stage = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, grid.data());
        if (!pipeline || !stage || !cmsPipelineInsertStage(pipeline, cmsAT_END, stage)) {
            if (stage) {
                cmsStageFree(stage);
            }
            if (pipeline) {
                cmsPipelineFree(pipeline);
            }
            pipeline = nullptr;
        }
    }
    ~LutTable() {
        if (pipeline) {
            cmsPipelineFree(pipeline);
        }
    }
    LutTable(const LutTable&) = delete;
    LutTable& operator=(const LutTable&) = delete;
};

// What the preview must show: the working space's numbers converted to the monitor's profile
// by LittleCMS from the two files (relative colorimetric), then through the LUT when one is
// chosen; in 8-bit levels.
class Reference {
public:
    Reference(const std::string& working, const std::string& display, const std::string& lutCsv) {
        cmsHPROFILE from = cmsOpenProfileFromFile(working.c_str(), "r");
        cmsHPROFILE to = cmsOpenProfileFromFile(display.c_str(), "r");
        if (from && to) {
            m_transform = cmsCreateTransform(from, TYPE_RGB_DBL, to, TYPE_RGB_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        }
        if (from) {
            cmsCloseProfile(from);
        }
        if (to) {
            cmsCloseProfile(to);
        }
        if (!lutCsv.empty()) {
            m_lut = std::make_unique<LutTable>(lutCsv);
        }
    }
    ~Reference() {
        if (m_transform) {
            cmsDeleteTransform(m_transform);
        }
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    bool valid() const { return m_transform && (!m_lut || m_lut->pipeline); }

    std::array<double, 3> levels(const uint8_t* rgb) const {
        const double in[3] = {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
        double out[3] = {};
        cmsDoTransform(m_transform, in, out, 1);
        if (m_lut) {
            float f[3], g[3];
            for (int c = 0; c < 3; ++c) {
                f[c] = static_cast<float>(std::clamp(out[c], 0.0, 1.0));
            }
            cmsPipelineEvalFloat(f, g, m_lut->pipeline);
            for (int c = 0; c < 3; ++c) {
                out[c] = g[c];
            }
        }
        return {out[0] * 255, out[1] * 255, out[2] * 255};
    }

private:
    cmsHTRANSFORM m_transform = nullptr;
    std::unique_ptr<LutTable> m_lut;
};

struct AnswerFirst final : qv::AlertPresenter {
    QStringList texts;
    int present(const qv::AlertRequest& r, QWidget*) override {
        texts << r.text;
        return 0;
    }
};

struct ChooseList final : qv::FileChooser {
    std::string path;
    std::optional<QString> chooseFile(const QString&, const QStringList&, const QString&,
                                      QWidget*) override {
        return QString::fromStdString(path);
    }
    std::optional<QString> chooseFolder(const QString&, const QString&, QWidget*) override {
        return std::nullopt;
    }
};

// Runs f on the modal window of type W once it is up (the caller then opens it).
template <class W> void whenModalIsUp(std::function<void(W*)> f) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, f] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            f(w);
        }
    });
    poll->start();
}

// One run of the program from a fresh start: fresh settings, no profile assigned to any
// display, an empty profile folder, the shipped simulated monitor (and a second one at 9300 K
// for a monitor change). The monitor protocol's waits run on a virtual clock, or on the real
// one where the order of the photo's opening and the synchronisation's set-up matters: a real
// set-up takes seconds, a photo opens in a moment.
enum class Start { VirtualClock, RealClock, TwoMonitors };

class Session {
public:
    explicit Session(Start start) {
        if (start != Start::RealClock) {
            m_clock.emplace();
        }
        qv::UserDefaults::standard().update([](qv::PlistDict& v) {
            v.clear();
            v["InitMsg"] = qv::PlistValue("1");
        });
        EXPECT_TRUE(m_displays->loadFile(qv::resourceDir() + "/SimulatedDisplays.plist"))
            << m_displays->error();
        if (start == Start::TwoMonitors) {
            addSecondMonitor();
        }
        qv::DisplayBackend::setInstance(m_displays);
        qv::DisplayProfileService::setInstance(m_service);
        m_previousAlerts = qv::setAlertPresenter(&m_alerts);
        m_previousChooser = qv::setFileChooser(&m_chooser);
        for (int k = 0; k < 2; ++k) {
            m_pictures.push_back(m_dir.file("picture" + std::to_string(k) + ".tif"));
            EXPECT_TRUE(writePatchTiff(m_pictures.back(), k));
        }
        m_parts = std::make_unique<MainParts>();
    }
    ~Session() {
        m_parts->waitForJobs();
        m_parts->controller->applicationWillTerminate();
        m_parts.reset();
        qv::setFileChooser(m_previousChooser);
        qv::setAlertPresenter(m_previousAlerts);
        qv::DisplayProfileService::setInstance(nullptr);
        qv::DisplayBackend::setInstance(nullptr);
        CColorProfile::g_pDisplayProfile.store(nullptr);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    MainParts& parts() { return *m_parts; }
    const std::string& picture(int k) const { return m_pictures[size_t(k)]; }

    void launch(const QStringList& files = {}) {
        AppController& c = *m_parts->controller;
        c.setFirstRunPanel([](bool&) { return 0; });
        if (!files.isEmpty()) {
            c.openFiles(files);
        }
        c.applicationDidFinishLaunching();
        ASSERT_TRUE(c.launchDone());
        settle();
    }

    // Started as from a file manager, with the first picture on the command line.
    void launchWithPhoto() { launch({QString::fromStdString(picture(0))}); }

    // Quit, then started again with the first picture, the settings, the profiles and their
    // assignments kept, on the same display whose monitor no longer answers DDC/CI: no
    // synchronisation comes to tell the program the display's profile.
    void relaunchWithoutDdc() {
        m_parts->waitForJobs();
        m_parts->controller->applicationWillTerminate();
        m_parts.reset();
        auto silent = std::make_shared<qv::SimulatedDisplayBackend>();
        for (qv::DisplayEntry& e : m_displays->displays()) {
            silent->addDisplay(qv::SimulatedDisplay{e, nullptr});
        }
        m_displays = silent;
        qv::DisplayBackend::setInstance(m_displays);
        m_parts = std::make_unique<MainParts>();
        launchWithPhoto();
    }

    // Until the monitor thread, the jobs and the answers they post are done, a tick of the
    // synchronisation (as the timer gives every second) has come and gone, and the preview is
    // drawn whole.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            m_parts->waitForJobs();
            QTest::qWait(20);
            if (round == 1) {
                m_parts->controller->onTimerPSYN();
            }
        }
        const auto& grid = m_parts->preview->afterRealGrid();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                m_parts->waitForJobs();
                return !m_parts->controller->GetPM()->IsImageReady() ||
                       (!grid.m_vBlockFlag.empty() && grid.IsAllFlagSet());
            },
            30000));
    }

    void drop(int k) {
        m_parts->controller->OnDropFiles({QString::fromStdString(picture(k))});
        settle();
    }
    // The Add button's file panel, answered with the picture.
    void add(int k) {
        const QString path = QString::fromStdString(picture(k));
        whenModalIsUp<QFileDialog>([path](QFileDialog* d) {
            d->selectFile(path);
            static_cast<QDialog*>(d)->accept();
        });
        m_parts->listView->findChild<QPushButton*>("m_BTFileResist")->click();
        settle();
    }
    // Open List… on a list of both pictures, then the first opened with the Open button.
    void openList() {
        std::vector<std::shared_ptr<ImageFileInfo>> entries;
        for (const std::string& p : m_pictures) {
            auto e = std::make_shared<ImageFileInfo>();
            ASSERT_TRUE(e->GetFileInfo(p));
            entries.push_back(e);
        }
        m_chooser.path = m_dir.file("pictures.qvl");
        ASSERT_TRUE(qv::ImageListFile::Save(m_chooser.path, {}, entries));
        m_parts->listView->findChild<QPushButton*>("m_BTListLoad")->click();
        settle();
        selectRow(0);
        m_parts->listView->findChild<QPushButton*>("m_BTOpenFile")->click();
        settle();
    }
    void click(const char* button) {
        m_parts->listView->findChild<QPushButton*>(button)->click();
        settle();
    }
    // Options… → OK, with what the panel is given to change first.
    void options(const std::function<void(OptionPaneller*)>& change = {}) {
        whenModalIsUp<OptionPaneller>([change](OptionPaneller* o) {
            if (change) {
                change(o);
            }
            o->findChild<QPushButton*>("m_BTOK")->click();
        });
        m_parts->window.action("actOptions")->trigger();
        settle();
    }
    // The Display LUT pop-up set to item k for the open picture's row.
    void chooseLut(int k) {
        const int row =
            m_parts->listView->list().indexOfPath(m_parts->listView->GetCurrentFilePath());
        ASSERT_GE(row, 0);
        selectRow(row);
        auto* lut = m_parts->listView->findChild<QComboBox*>("m_cmbSelectLut");
        ASSERT_LT(k, lut->count());
        lut->setCurrentIndex(k);
        emit lut->activated(k);
        settle();
    }
    // The wizard from its menu item: through its four pages, or cancelled at once.
    void wizard(bool finish) {
        WizardController& w = m_parts->wizard;
        QTimer::singleShot(0, &w, [&w, finish] {
            if (!finish) {
                w.reject();
                return;
            }
            for (int i = 0; i < 4; ++i) {
                w.nextButton()->click();
            }
        });
        m_parts->window.action("actWizard")->trigger();
        settle();
        const char* said = finish ? "Finish_MSG" : "Cancel_Wizard";
        EXPECT_TRUE(m_alerts.texts.contains(QString::fromStdString(qv::localizedString(said))));
    }

    std::string lutCsv(int k) const {
        if (k == 0) {
            return {};
        }
        const auto* lut = m_parts->listView->findChild<QComboBox*>("m_cmbSelectLut");
        return qv::resourceDir() + "/Lut/" + lut->itemText(k).toStdString() + ".csv";
    }
    // Each display's assigned profile, for a failure's message.
    std::string assignments() const {
        std::string out;
        for (const auto& e : m_displays->displays()) {
            out +=
                " " + std::to_string(e.id) + ": \"" + m_service->assignedProfilePath(e.id) + "\"";
        }
        return out;
    }
    std::string assignedProfile() const {
        const CMultiDisplayMonitors* m = m_parts->wizard.getMoitorInfo();
        return m ? m_service->assignedProfilePath(m->GetCurDisplayID()) : std::string();
    }

private:
    void selectRow(int row) {
        QAbstractItemView* table = m_parts->listView->table();
        table->setCurrentIndex(table->model()->index(row, 0));
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::ClearAndSelect |
                                            QItemSelectionModel::Rows);
    }
    void addSecondMonitor() {
        qv::SimulatedDisplay second;
        second.entry = m_displays->displays().at(0);
        second.entry.connector = "SIM-QXR-2";
        second.entry.x = second.entry.width;
        const auto first = m_displays->monitor(0);
        second.monitor = std::make_shared<qv::SimulatedMonitor>();
        for (int code = 0; code < 256; ++code) {
            qv::SimulatedMonitor::Vcp v;
            if (first->vcp(static_cast<uint8_t>(code), v) && v.supported) {
                second.monitor->setVcp(static_cast<uint8_t>(code), v.max, v.current);
            }
        }
        second.monitor->setCapabilities(first->capabilities());
        // Colour temperature 3000 K + 100 K x 63: its profile is not the first monitor's.
        second.monitor->setVcp(0x0C, 255, 63);
        m_displays->addDisplay(second);
    }

    bool m_app = (qtTestApp(), true);
    TempDir m_dir;
    ScopedEnv m_data{"XDG_DATA_HOME", m_dir.file("data")};
    std::optional<FakeSleeperScope> m_clock;
    std::shared_ptr<qv::SimulatedDisplayBackend> m_displays =
        std::make_shared<qv::SimulatedDisplayBackend>();
    std::shared_ptr<qv::StoredDisplayProfileService> m_service =
        std::make_shared<qv::StoredDisplayProfileService>(m_dir.file("displays"));
    AnswerFirst m_alerts;
    ChooseList m_chooser;
    qv::AlertPresenter* m_previousAlerts = nullptr;
    qv::FileChooser* m_previousChooser = nullptr;
    std::vector<std::string> m_pictures;
    std::unique_ptr<MainParts> m_parts;
};

// The readout and the preview against LittleCMS from the monitor's profile file; the LUT is the
// pop-up's item lut. One line per path says what was shown where it differs.
void expectShowsTheMonitorsProfile(Session& s, const std::string& path,
                                   const std::string& monitorProfile, int picture, int lut) {
    const std::string display = s.assignedProfile();
    const std::string description = profileDescription(display);
    ASSERT_EQ(description, monitorProfile)
        << path << ": the chosen monitor's profile;" << s.assignments();
    std::ostringstream wrong;
    auto* readout = s.parts().listView->findChild<qv::ElidedLineEdit*>("m_strDisplayColorSpace");
    if (readout->fullText().toStdString() != description) {
        wrong << " readout \"" << readout->fullText().toStdString() << "\" for \"" << description
              << "\";";
    }

    const std::string working = qv::UserDefaults::standard().getString("WorkProfilePath");
    const Reference expected(working, display, s.lutCsv(lut));
    ASSERT_TRUE(expected.valid()) << path << ": " << working << " / " << display;
    // The fault to catch must be visible: the monitor's answer is not sRGB's.
    const Reference srgb(working, qv::DisplayProfileService::defaultProfilePath(), s.lutCsv(lut));
    double apart = 0;
    for (const auto& patch : kPatches) {
        for (int c = 0; c < 3; ++c) {
            apart = std::max(apart, std::abs(expected.levels(patch)[c] - srgb.levels(patch)[c]));
        }
    }
    EXPECT_GT(apart, 2 * kLevels) << path;

    CProjectManage* pm = s.parts().controller->GetPM();
    ASSERT_TRUE(pm->IsImageReady()) << path;
    const CImageEx* preview = pm->GetAfterImage();
    ASSERT_NE(preview, nullptr) << path;
    CRect bounds;
    preview->GetBounds(bounds);
    ASSERT_EQ(s.parts().listView->GetCurrentFilePath(), s.picture(picture)) << path;
    for (int q = 0; q < 4; ++q) {
        const int x = bounds.right * (1 + 2 * (q % 2)) / 4;
        const int y = bounds.bottom * (1 + 2 * (q / 2)) / 4;
        RGBColor shown{};
        preview->GetLine(y, &shown, x, 1);
        const uint8_t* patch = patchOf(picture, q);
        const std::array<double, 3> want = expected.levels(patch);
        const int got[3] = {shown.red >> 8, shown.green >> 8, shown.blue >> 8};
        bool near = true;
        for (int c = 0; c < 3; ++c) {
            near = near && std::abs(got[c] - want[c]) <= kLevels;
        }
        if (!near) {
            wrong << std::fixed << std::setprecision(1) << " patch " << int(patch[0]) << ","
                  << int(patch[1]) << "," << int(patch[2]) << " shows " << got[0] << "," << got[1]
                  << "," << got[2] << " for " << want[0] << "," << want[1] << "," << want[2] << ";";
        }
    }
    EXPECT_TRUE(wrong.str().empty()) << path << ":" << wrong.str();
}

TEST(MainPartsDisplayProfile, EveryPathShowsThePhotoThroughTheMonitorsProfile) {
    qtTestApp();
    auto uncheckColourManagement = [](OptionPaneller* o) {
        o->findChild<QCheckBox*>("m_chkUseColorSync")->setChecked(false);
    };
    struct Case {
        const char* path;
        Start start;
        const char* monitorProfile; // the description of the profile the monitor ends with
        int picture;                // the picture open at the end
        int lut;                    // the pop-up's item in force at the end
        std::function<void(Session&)> run;
    };
    const char* const k6500 = "6500K 2.2 QXR2417";
    const char* const k9300 = "9300K 2.2 QXR2417";
    const Case cases[] = {
        {"launch with a photo", Start::RealClock, k6500, 0, 0,
         [](Session& s) { s.launchWithPhoto(); }},
        {"launch without, then a photo dropped", Start::VirtualClock, k6500, 0, 0,
         [](Session& s) {
             s.launch();
             s.drop(0);
         }},
        {"a photo added", Start::VirtualClock, k6500, 1, 0,
         [](Session& s) {
             s.launchWithPhoto();
             s.add(1);
         }},
        {"a second photo dropped", Start::VirtualClock, k6500, 1, 0,
         [](Session& s) {
             s.launchWithPhoto();
             s.drop(1);
         }},
        {"a second launch on a monitor that no longer answers DDC/CI", Start::VirtualClock, k6500,
         0, 0,
         [](Session& s) {
             s.launchWithPhoto();
             s.relaunchWithoutDdc();
         }},
        {"Open List", Start::VirtualClock, k6500, 0, 0,
         [](Session& s) {
             s.launch();
             s.openList();
         }},
        {"Next", Start::VirtualClock, k6500, 1, 0,
         [](Session& s) {
             s.launch();
             s.openList();
             s.click("m_BTNextImage");
         }},
        {"Previous", Start::VirtualClock, k6500, 0, 0,
         [](Session& s) {
             s.launch();
             s.openList();
             s.click("m_BTNextImage");
             s.click("m_BTPrevImage");
         }},
        {"a new list, then a photo dropped", Start::VirtualClock, k6500, 1, 0,
         [](Session& s) {
             s.launch();
             s.openList();
             s.parts().commands->OnBnClickedBtlistnew();
             s.drop(1);
         }},
        {"Options then OK", Start::VirtualClock, k6500, 0, 0,
         [](Session& s) {
             s.launchWithPhoto();
             s.options();
         }},
        {"Options then OK without the system's colour management", Start::VirtualClock, k6500, 0, 0,
         [&](Session& s) {
             s.launchWithPhoto();
             s.options(uncheckColourManagement);
         }},
        {"display LUT 1", Start::VirtualClock, k6500, 0, 1,
         [](Session& s) {
             s.launchWithPhoto();
             s.chooseLut(1);
         }},
        {"display LUT 2", Start::VirtualClock, k6500, 0, 2,
         [](Session& s) {
             s.launchWithPhoto();
             s.chooseLut(2);
         }},
        {"display LUT 3", Start::VirtualClock, k6500, 0, 3,
         [](Session& s) {
             s.launchWithPhoto();
             s.chooseLut(3);
         }},
        {"display LUT and back to none", Start::VirtualClock, k6500, 0, 0,
         [](Session& s) {
             s.launchWithPhoto();
             s.chooseLut(1);
             s.chooseLut(0);
         }},
        {"display LUT without the system's colour management", Start::VirtualClock, k6500, 0, 1,
         [&](Session& s) {
             s.launchWithPhoto();
             s.options(uncheckColourManagement);
             s.chooseLut(1);
         }},
        {"after the wizard", Start::VirtualClock, k6500, 0, 0,
         [](Session& s) {
             s.launchWithPhoto();
             s.wizard(true);
         }},
        {"after the wizard's cancel", Start::VirtualClock, k6500, 0, 0,
         [](Session& s) {
             s.launchWithPhoto();
             s.wizard(false);
         }},
        {"a monitor change", Start::TwoMonitors, k9300, 0, 0,
         [](Session& s) {
             s.launchWithPhoto();
             s.options([](OptionPaneller* o) {
                 o->findChild<QComboBox*>("popMonitorList")->setCurrentIndex(1);
             });
         }},
        {"a monitor change, then a display LUT and back to none", Start::TwoMonitors, k9300, 0, 0,
         [](Session& s) {
             s.launchWithPhoto();
             s.options([](OptionPaneller* o) {
                 o->findChild<QComboBox*>("popMonitorList")->setCurrentIndex(1);
             });
             s.chooseLut(2);
             s.chooseLut(0);
         }},
    };
    for (const Case& c : cases) {
        Session s(c.start);
        c.run(s);
        expectShowsTheMonitorsProfile(s, c.path, c.monitorProfile, c.picture, c.lut);
    }
}

} // namespace
