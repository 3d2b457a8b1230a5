/*
 * Coordinates the main window with the project manager, the stage panes, the monitor list and the
 * picture-mode synchronisation. The constructor only wires actions. applicationDidFinishLaunching
 * builds the project manager, hands it to each pane, builds the monitor list, shows the window and
 * then starts the synchronisation, whose timer ticks and status callbacks drive the menu marks and
 * enabling. SelectView swaps the pane shown in the window's single view area, and oldView records
 * the current pane, which validateTag and the preview click handling read.
 * applicationWillTerminate tears down in a fixed order, and entries reached from worker threads
 * are routed to the GUI thread through runOnMain or postTo.
 */
#include "shell/AppController.h"

#include "display/CMultiDisplayMonitors.h"
#include "display/CPSYN.h"
#include "display/MonitorThread.h"
#include "display/PictureModeSync.h"
#include "engine/CColorProfile.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "foundation/CCIEXYZ.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/NumberConv.h"
#include "foundation/RGBColor.h"
#include "platform/AppFolders.h"
#include "platform/DisplayProfileService.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/Version.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PathText.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/RunOnMain.h"
#include "shell/ImageListPane.h"
#include "shell/MainWindowRules.h"
#include "shell/OptionPaneller.h"
#include "shell/PreviewClickTarget.h"
#include "shell/ViewCommon.h"
#include "shell/hbImageView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <QVBoxLayout>

namespace {

// Looks a key up in the program's string table and returns it as Qt text.
QString loc(const char* key) { return QString::fromStdString(qv::localizedString(key)); }

// The synchronisation's messages, as the program's alerts.
class PSYNAlert final : public CPSYNAlert {
public:
    explicit PSYNAlert(QWidget* parent) : m_parent(parent) {}
    void ShowAlert(const std::string& text) override {
        qv::alertMessage(QString::fromStdString(text), m_parent);
    }

private:
    QWidget* m_parent;
};

// identifier names the window action. unlit and lit name the pictures looked up through
// namedImage.
struct StageItem {
    const char* identifier;
    const char* unlit;
    const char* lit;
};
// Toolbar items of stages 1 to 7 and their pictures.
constexpr StageItem kStageItems[AppController::kStagePanes] = {
    {"devParam", "DNGParamView1.tif", "DNGParamView2.tif"},
    {"chartCor", "ChartView1.tif", "ChartView2.tif"},
    {"trimParam", "TrimingView1.tif", "TrimingView2.tif"},
    {"toneParam", "GrayCalibView1.tif", "GrayCalibView2.tif"},
    {"colorCor", "ColorCalibView1.tif", "ColorCalibView2.tif"},
    {"spotCor", "ClorChangeView1.tif", "ClorChangeView2.tif"},
    {"filter", "FilterView1.tif", "FilterView2.tif"},
};

// Stage panes that own a "PreviewState" bit, as indexes into the stage pane array (raw
// development, chart, tone, colour, spot colour change, filter; trimming has none).
constexpr int kPreviewStatePanes[6] = {0, 1, 3, 4, 5, 6};

// A drawn stand-in for a stage picture the program does not ship: the stage number in a disc,
// lit in the toolbar's highlight colour.
QIcon stageIcon(int stage, bool lit, const char* picture) {
    // A shipped picture is always preferred. The drawn disc is used only when the name resolves to
    // a null image.
    const QImage image = qv::namedImage(QString::fromLatin1(picture));
    if (!image.isNull()) {
        return QIcon(QPixmap::fromImage(image));
    }
    // 32x32 transparent canvas: a 28-pixel disc inset by 2 pixels, with the stage number centred
    // in bold 15-pixel type.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(lit ? QColor(255, 170, 40) : QColor(225, 225, 225));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(lit ? Qt::black : QColor(110, 110, 110));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QString::number(stage));
    return QIcon(pixmap);
}

// The about panel's links: two to the maker's display products, one to the product family.
struct AboutLink {
    const char* objectName;
    const char* text;
    const char* address;
};
constexpr AboutLink kAboutLinks[] = {
    {"m_LinkKestrany1", "Kestrany displays", "https://www.kestrany.example/displays/"},
    {"m_LinkKestrany2", "Kestrany colour management", "https://www.kestrany.example/displays/color/"},
    {"m_LinkHuebrim", "Huebrim", "https://www.huebrim.example/"},
};

} // namespace

// postTo ties each answer batch to this object, so runAnswers runs on the controller's thread and
// is never reached after the controller is destroyed.
AppController::AppController(const Parts& parts, QObject* parent) : QObject(parent), m_parts(parts) {
    // The monitor thread's answers run in this thread's event loop; dropped once it is gone.
    m_monitorThread = std::make_shared<qv::MonitorThread>([this] {
        qv::postTo(this, [this] { m_monitorThread->runAnswers(); });
    });
    // A controller without a window sets no delegate and connects no actions.
    if (m_parts.window) {
        m_parts.window->setDelegate(this);
        connectActions();
    }
}

// Termination runs at most once. When requestQuit has already run it, m_terminated skips it here.
AppController::~AppController() {
    if (!m_terminated) {
        applicationWillTerminate();
    }
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void AppController::applicationDidFinishLaunching() {
    qv::UserDefaults& defaults = qv::UserDefaults::standard();

    // The desktop's colour service names no main display here: the one chosen in the options
    // panel is it, so its assigned profile is the one the preview uses.
    auto service = qv::DisplayProfileService::instance();
    // A negative stored DisplayID is taken as 0, as in getSelectDisplayIndex.
    service->setMainDisplay(static_cast<qv::DisplayProfileService::DisplayId>(
        std::max(0, defaults.getInt("DisplayID", 0))));
    // The service tells on the changing thread; the list pane hears it on the GUI thread.
    m_profileListener = service->addListener([this](qv::DisplayProfileService::DisplayId) {
        qv::postTo(this, [this] { displayProfileChanged(); });
    });

    if (m_parts.options) {
        m_parts.options->initProfileName();
        // When no InputMode has ever been stored, the options pane's confirm handler runs once
        // with false.
        if (!defaults.contains("InputMode")) {
            m_parts.options->OnBnClickedOk(false);
        }
    }

    // The project manager is created before any pane, the list or the preview is handed it.
    m_pPM = std::make_unique<CProjectManage>();
    // The engine's two desktop services: a finished batch log is shown by the desktop, and a
    // save that could not be put in place is reported. Both come from job threads.
    m_pPM->SetOpenLogHook([](const std::string& path) {
        // Not waited for: the job thread carries on while the desktop opens the log.
        qv::runOnMain([path] { QDesktopServices::openUrl(qv::urlFromPath(path)); },
                      false);
    });
    ImageFileInfo::SetNotSavePathErrorHook([this](const std::string&) {
        // Waited for: the job thread blocks until the alert has been shown on the GUI thread, so
        // it must not hold a lock the GUI thread may take.
        qv::runOnMain([this] { qv::alertMessage(loc("IDS_NotSavePathError"), m_parts.window); }, true);
    });
    if (m_parts.preview) {
        m_parts.preview->setPM(m_pPM.get());
        m_pPM->SetImageView(m_parts.preview);
    }
    if (auto* fileView = dynamic_cast<qv::FileViewCallbacks*>(m_parts.listView)) {
        m_pPM->SetFileView(fileView);
    }
    // Shared tables are built once the project manager exists and before the panes are handed it.
    CPow1by3Table::GlobalConstract();
    CColorProfile::GlobalConstract();

    // Panes get the project manager in this fixed order: list, the stage panes except trimming,
    // batch, and trimming (stages[2]) last.
    ViewCommon* order[] = {m_parts.listView, m_parts.stages[0], m_parts.stages[1], m_parts.stages[3],
                           m_parts.stages[4], m_parts.stages[5], m_parts.stages[6],
                           m_parts.batchView, m_parts.stages[2]};
    for (ViewCommon* pane : order) {
        if (pane) {
            pane->SetProjectManage(m_pPM.get());
        }
    }

    if (m_parts.list) {
        m_parts.list->setProjectManage(m_pPM.get());
        m_parts.list->SetStage(7);
    }
    // oldView starts as the list pane, so the first SelectView tells the list itself to hide
    // (keeping its state) and then to show again, without touching the layout.
    oldView = m_parts.listView;
    if (m_parts.window && m_parts.listView) {
        m_parts.window->oneView()->layout()->addWidget(m_parts.listView);
    }
    if (m_parts.listView) {
        SelectView(m_parts.listView, true);
    }
    if (m_parts.list) {
        m_parts.list->NewList();
    }

    // Readout kind 1, the working-space RGB average, is the default. RGBANDXYToolBarClear writes
    // its blank text.
    m_ColorValueIndex = 1;
    RGBANDXYToolBarClear();

    if (m_parts.window && defaults.contains(kWindowWidthKey) && defaults.contains(kWindowHeightKey)) {
        const double w = defaults.getDouble(kWindowWidthKey, 0.0);
        const double h = defaults.getDouble(kWindowHeightKey, 0.0);
        // Stored sizes outside 1..99999 are ignored. For example, a stored 0 x 0 leaves the window
        // at its built size.
        if (w >= 1.0 && h >= 1.0 && w < 100000.0 && h < 100000.0) {
            m_parts.window->resize(static_cast<int>(w), static_cast<int>(h));
        }
    }

    if (m_parts.list) {
        // The list must have the monitor thread before it builds its monitor list.
        m_parts.list->setMonitorThread(m_monitorThread);
    }
    // Without a usable monitor list the user is told, and the launch stops before the window is
    // shown, before synchronisation starts and before bApplicationInitDone is set.
    if (m_parts.list && !m_parts.list->makeMonitorList()) {
        qv::alertMessage(loc("Not_Support"), m_parts.window);
        // quit() only leaves the event loop later: the launch ends here.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return;
    }
    // The display profile made above is the main display's, known before the chosen monitor
    // is: the preview takes the chosen monitor's own from now on, whether or not a
    // synchronisation ever comes to announce it.
    displayProfileChanged();

    if (m_parts.window) {
        if (QScreen* screen = m_parts.window->screen()) {
            const QRect area = screen->availableGeometry();
            QRect frame = m_parts.window->frameGeometry();
            // The frame is centred on the screen's available area before the window is shown.
            frame.moveCenter(area.center());
            m_parts.window->move(frame.topLeft());
        }
        m_parts.window->show();
        m_parts.window->raise();
        m_parts.window->activateWindow();
        // The title as shown now becomes the base that UpdateFileInfoString appends the file and
        // list names to.
        m_strWindowText = m_parts.window->windowTitle();
    }
    fAskSaveModyfiedDone = false;
    // From here on, openFiles opens files directly instead of keeping them in aeFilenames.
    bApplicationInitDone = true;
    startSynchronisation();
    validateMenus();

    // Files that arrived before launch finished are opened now, and the first-run panel is then
    // skipped.
    if (!aeFilenames.isEmpty()) {
        const QStringList files = aeFilenames;
        aeFilenames.clear();
        OnDropFiles(files);
        return;
    }
    // InitMsg 1 means the user asked never to see the first-run panel again.
    if (defaults.contains("InitMsg") && defaults.getInt("InitMsg", 0) == 1) {
        return;
    }
    runFirstRunPanel();
}

// m_firstRunPanel, when set, replaces the dialog. It returns non-zero to go on and reports the
// never-open box through neverOpen.
void AppController::runFirstRunPanel() {
    bool neverOpen = false;
    int result = 0;
    if (m_firstRunPanel) {
        result = m_firstRunPanel(neverOpen);
    } else {
        QDialog panel(m_parts.window);
        panel.setObjectName("m_InitMsgPanel");
        panel.setWindowTitle(loc("ProTitle"));
        auto* layout = new QVBoxLayout(&panel);
        auto* text = new QLabel(loc("InitMsgText"), &panel);
        text->setWordWrap(true);
        text->setMinimumWidth(380);
        layout->addWidget(text);
        auto* check = new QCheckBox(loc("InitMsgNeverOpen"), &panel);
        check->setObjectName("m_chkNeverOpen");
        layout->addWidget(check);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &panel);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, &panel, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &panel, &QDialog::reject);
        // Accept maps to 1; cancel or closing maps to 0.
        result = panel.exec() == QDialog::Accepted ? 1 : 0;
        neverOpen = check->isChecked();
    }
    // The never-open choice is stored whether or not the panel was accepted. Only acceptance runs
    // the wizard.
    qv::UserDefaults::standard().setInt("InitMsg", neverOpen ? 1 : 0);
    if (result != 0) {
        initWizard();
    }
}

void AppController::startSynchronisation() {
    // Order matters here: the alert sink and CPSYN exist before PictureModeSync takes them, the
    // monitor list has the monitor thread before start hands it over, and the list gets the sync
    // pointer before the timer runs.
    m_psynAlert = std::make_unique<PSYNAlert>(m_parts.window);
    m_pPSYN = std::make_unique<CPSYN>();
    m_sync = std::make_unique<qv::PictureModeSync>(*m_pPSYN, m_monitorThread);
    m_sync->setOnStatus([this] {
        refreshSynchronisationMarks();
        validateMenus();
    });
    CMultiDisplayMonitors* monitors = m_parts.list ? m_parts.list->getMonitor() : nullptr;
    if (monitors) {
        // The synchronisation works the list on the monitor thread; whoever else asks it
        // must be handed there.
        monitors->SetMonitorThread(m_monitorThread);
    }
    // The set-up's first check and the first tick run there while the window comes up; the
    // menus follow when their answers arrive.
    m_sync->start(monitors, m_pPM.get(), m_psynAlert.get());
    if (m_parts.list) {
        m_parts.list->setPSYNPtr(m_sync.get());
    }
    // The controller is the timer's Qt parent. No interval is set here, so until
    // refreshSynchronisationMarks sets one, the timer keeps Qt's default of 0 and fires on each
    // pass of the event loop.
    timerPSYN = new QTimer(this);
    connect(timerPSYN, &QTimer::timeout, this, [this] { onTimerPSYN(); });
    refreshSynchronisationMarks();
    timerPSYN->start();
}

void AppController::refreshSynchronisationMarks() {
    if (!m_sync) {
        return;
    }
    // Status mode 0 checks pro mode, and enabled 1 checks synchronisation on.
    setMenuMode(m_sync->status().mode == 0);
    setMenuOnOff(m_sync->status().enabled == 1);
    // The module's interval comes with its status: the module itself is the monitor
    // thread's.
    if (timerPSYN) {
        // Seconds become milliseconds, so 2.5 s gives 2500 ms. A zero or negative result, or the
        // current interval, leaves the timer alone.
        const int ms = static_cast<int>(m_sync->status().timerInterval * 1000);
        if (ms > 0 && ms != timerPSYN->interval()) {
            timerPSYN->setInterval(ms);
        }
    }
}

void AppController::onTimerPSYN() {
    // No tick while a modal dialog is up, because Qt timers still fire inside its loop.
    if (!m_sync || QApplication::activeModalWidget()) {
        return;
    }
    // The marks follow when the tick's answer arrives.
    m_sync->tick();
}

void AppController::waitForMonitor() { m_monitorThread->waitUntilIdle(); }

bool AppController::isSynchronisationTimerRunning() const { return timerPSYN && timerPSYN->isActive(); }

void AppController::initWizard() {
    if (!m_parts.list) {
        return;
    }
    // Qt's timers fire inside the wizard's modal loop; the wizard ticks the synchronisation
    // itself while it runs.
    const bool running = isSynchronisationTimerRunning();
    if (running) {
        timerPSYN->stop();
    }
    m_parts.list->OnBnClickedBteasymode();
    // Restarted only if it ran before and the controller was not terminated during the wizard;
    // termination deletes the timer and sets it to null.
    if (running && timerPSYN && !m_terminated) {
        timerPSYN->start();
    }
    validateMenus();
}

void AppController::openFiles(const QStringList& paths) {
    if (!bApplicationInitDone) {
        // Before launch completes, the paths are kept, replacing any kept earlier, and are opened
        // at the end of applicationDidFinishLaunching.
        aeFilenames = paths;
        return;
    }
    OnDropFiles(paths);
}

bool AppController::windowShouldClose() {
    if (isInterfaceLocked()) {
        return false;
    }
    // With no list there is nothing to save. A confirmed save question is remembered so that
    // quitting does not ask again.
    const bool ok = !m_parts.list || m_parts.list->SaveModyfiedProject();
    if (ok) {
        fAskSaveModyfiedDone = true;
    }
    return ok;
}

void AppController::windowWillClose() {
    requestQuit();
}

bool AppController::applicationShouldTerminate() {
    // A job holds the project manager: quitting would delete it under the job.
    if (isInterfaceLocked()) {
        return false;
    }
    return fAskSaveModyfiedDone || !m_parts.list || m_parts.list->SaveModyfiedProject();
}

// A refused quit after the window was hidden by closing shows it again, and clears the asked flag
// so the next close asks again.
void AppController::requestQuit() {
    if (!applicationShouldTerminate()) {
        // A refused close of the window has to be undone: the window stays.
        if (m_parts.window && !m_parts.window->isVisible() && bApplicationInitDone) {
            m_parts.window->show();
        }
        fAskSaveModyfiedDone = false;
        return;
    }
    // State is saved and everything is torn down before the event loop is left.
    applicationWillTerminate();
    QCoreApplication::exit(0);
}

void AppController::applicationWillTerminate() {
    if (m_terminated) {
        return;
    }
    m_terminated = true;
    qv::UserDefaults& defaults = qv::UserDefaults::standard();
    // A missing pane counts as on. For example, with all six panes present and only the filter
    // pane off, the bits come from {1,1,1,1,1,0}.
    bool previewOn[6];
    for (int i = 0; i < 6; ++i) {
        ViewCommon* pane = m_parts.stages[kPreviewStatePanes[i]];
        previewOn[i] = !pane || pane->GetPreview();
    }
    // State is saved only after a complete launch, so a launch stopped for lack of monitors keeps
    // the previously stored values.
    if (bApplicationInitDone) {
        defaults.setInt(kPreviewStateKey, qv::previewStateBits(previewOn));
        if (m_parts.window) {
            defaults.setDouble(kWindowWidthKey, m_parts.window->width());
            defaults.setDouble(kWindowHeightKey, m_parts.window->height());
        }
    }
    if (m_profileListener) {
        // The listener posts to this controller, so it is removed before the rest is torn down.
        qv::DisplayProfileService::instance()->removeListener(m_profileListener);
        m_profileListener = 0;
    }
    // No tick may start, and nothing the monitor thread sends back may reach the project
    // manager, once it goes. A request under way ends first, within the bus transfer it is
    // in: its waits are cut short and its exchanges give up.
    if (timerPSYN) {
        timerPSYN->stop();
    }
    m_monitorThread->stop();
    // Nothing may still use the project manager once it goes: shows, thumbnails, the preview.
    if (m_parts.list) {
        m_parts.list->endShow();
        m_parts.list->stopThumbnails();
    }
    if (m_parts.preview) {
        m_parts.preview->setPM(nullptr);
    }
    m_pPM.reset();
    // The hook captures this controller, so it is cleared along with the project manager.
    ImageFileInfo::SetNotSavePathErrorHook(nullptr);
    // No tick may reach the monitor list once it goes.
    if (timerPSYN) {
        timerPSYN->stop();
        // Deleted rather than just stopped, so isSynchronisationTimerRunning and initWizard see it
        // as gone.
        delete timerPSYN;
        timerPSYN = nullptr;
    }
    if (m_parts.list) {
        m_parts.list->setPSYNPtr(nullptr);
        // The sync pointer is taken from the list before the monitor list is deleted, and the sync
        // goes before the CPSYN it was built on.
        m_parts.list->deleteMDM();
    }
    m_sync.reset();
    m_pPSYN.reset();
}

// ---------------------------------------------------------------------------------------------
// Services

void AppController::LockUI() {
    // The flag changes at once on the calling thread, so validateTag refuses commands immediately.
    // The widget updates follow later on the GUI thread.
    fUIisLocked = true;
    qv::runOnMain([this] {
        if (m_parts.list) {
            m_parts.list->LockUI();
        }
        validateMenus();
    }, false);
}

void AppController::UnlockUI() {
    fUIisLocked = false;
    qv::runOnMain([this] {
        if (m_parts.list) {
            m_parts.list->UnlockUI();
        }
        // A profile change that arrived while the interface was locked is applied now.
        if (m_displayProfilePending) {
            displayProfileChanged();
        }
        validateMenus();
    }, false);
}

QWidget* AppController::viewWindow() { return m_parts.window; }

int AppController::getSelectDisplayIndex() const {
    return std::max(0, qv::UserDefaults::standard().getInt("DisplayID", 0));
}

void AppController::whenChangedMonitor() {
    if (m_parts.list) {
        m_parts.list->DeviceProfileNotification();
    }
    // The new monitor's capabilities and presets are read on the monitor thread.
    if (m_sync) {
        // Only asks the sync to re-read; the reading itself happens on the monitor thread.
        m_sync->monitorChange();
    }
}

void AppController::displayProfileChanged() {
    // Ignored after termination or when there is no list.
    if (!m_parts.list || m_terminated) {
        return;
    }
    // A job holding the interface owns the project's display conversion and images: the
    // preview takes the new profile as soon as the job lets go.
    if (isInterfaceLocked()) {
        m_displayProfilePending = true;
        return;
    }
    m_displayProfilePending = false;
    m_parts.list->DeviceProfileNotification();
}

void AppController::hideOperation(bool hide) {
    if (!m_parts.window) {
        return;
    }
    if (hide) {
        m_parts.window->hide();
    } else {
        m_parts.window->show();
        m_parts.window->raise();
    }
}

// ---------------------------------------------------------------------------------------------
// View switch

void AppController::SelectView(ViewCommon* pane, bool keep) {
    // The leaving pane is told first, with keep, and then the new pane prepares. The layout
    // changes only when the pane actually differs.
    if (!pane) {
        return;
    }
    if (oldView) {
        oldView->PrepareToHide(keep);
    }
    pane->PrepareToShow();
    if (m_parts.window) {
        QLayout* layout = m_parts.window->oneView()->layout();
        if (oldView && oldView != pane) {
            layout->removeWidget(oldView);
            oldView->hide();
        }
        // A pane is added to the layout only once, so reselecting it cannot add it twice.
        if (layout->indexOf(pane) < 0) {
            layout->addWidget(pane);
        }
        pane->show();
    }
    ViewCommon* previous = oldView;
    oldView = pane;
    UpdateStageIndicator();
    if (m_parts.preview) {
        m_parts.preview->SetDragItem(pane->GetDragItem());
    }
    (void)previous;
    windowDidResize();
    pane->UpdateViewData(false);
    if (m_parts.preview) {
        // Dragging on the preview is enabled only when the project manager reports display image 2
        // and stage 5.
        const bool spot = m_pPM && m_pPM->GetDispImage() == 2 && m_pPM->GetStage() == 5;
        m_parts.preview->EnableDragAndDrop(spot);
        m_parts.preview->Refresh();
    }
    validateMenus();
}

void AppController::returnToList(bool keep) {
    SelectView(m_parts.listView, keep);
    if (m_parts.preview) {
        m_parts.preview->Refresh();
        // A switch back to the list also clears the preview's delegate.
        m_parts.preview->delegateClear();
    }
}

// OK passes keep=true to the leaving pane's PrepareToHide; cancel passes false.
void AppController::OnViewOKCommon(ViewCommon*) { returnToList(true); }

void AppController::OnViewCancelCommon(ViewCommon*) { returnToList(false); }

// Returns to the list without calling PrepareToHide or PrepareToShow, unlike SelectView, and
// clears the preview's drag item.
void AppController::OnCancel() {
    if (!m_parts.listView) {
        return;
    }
    if (m_parts.window && oldView != m_parts.listView) {
        QLayout* layout = m_parts.window->oneView()->layout();
        if (oldView) {
            layout->removeWidget(oldView);
            oldView->hide();
        }
        layout->addWidget(m_parts.listView);
        m_parts.listView->show();
    }
    oldView = m_parts.listView;
    if (m_parts.preview) {
        m_parts.preview->SetDragItem(nullptr);
        m_parts.preview->Refresh();
    }
    validateMenus();
}

void AppController::windowDidResize() {
    // The container's layout sizes the pane; nothing is kept by hand.
}

// ---------------------------------------------------------------------------------------------
// Window information

bool AppController::stageIndicatorLit(int stage) const {
    // Collects the project's state for stages 1..kStagePanes. editingPane is true when any pane
    // other than the list or batch view is shown. qv::stageLit makes the decision.
    qv::StageLightInput in;
    in.imageReady = m_pPM && m_pPM->IsImageReady();
    for (int s = 1; s <= kStagePanes; ++s) {
        in.effective[s] = m_pPM && m_pPM->IsModifyed(static_cast<short>(s));
    }
    in.currentStage = m_pPM ? m_pPM->GetStage() : 0;
    in.editingPane = oldView && oldView != m_parts.listView && oldView != m_parts.batchView;
    return qv::stageLit(in, stage);
}

void AppController::UpdateStageIndicator() {
    // Also reached from worker threads: the call is re-posted to the GUI thread and returns at
    // once.
    if (!qv::isMainThread()) {
        qv::runOnMain([this] { UpdateStageIndicator(); }, false);
        return;
    }
    if (!m_parts.window) {
        return;
    }
    for (int s = 1; s <= kStagePanes; ++s) {
        const StageItem& item = kStageItems[s - 1];
        const bool lit = stageIndicatorLit(s);
        if (QAction* a = m_parts.window->action(item.identifier)) {
            // The picture follows the lit state, and the same state is kept as the action's lit
            // property.
            a->setIcon(stageIcon(s, lit, lit ? item.lit : item.unlit));
            a->setProperty("lit", lit);
        }
    }
}

void AppController::UpdateFileInfoString() {
    // The opening job asks from its own thread; titles and readouts are widgets.
    if (!qv::isMainThread()) {
        qv::runOnMain([this] { UpdateFileInfoString(); }, false);
        return;
    }
    if (m_terminated) {
        return;
    }
    // No title is built before m_strWindowText was captured at launch. With a base T, a file F and
    // the list /x/l.lst, the title becomes "T - F - l.lst", because the list shows by its file
    // name only.
    if (!m_strWindowText.isNull() && m_parts.window) {
        QString title = m_strWindowText;
        const std::string file = m_pPM ? m_pPM->GetFileNameString() : std::string();
        if (!file.empty()) {
            title = QString("%1 - %2").arg(title, qv::qStringFromPath(file));
        }
        const std::string list = m_parts.list ? m_parts.list->GetListName() : std::string();
        if (!list.empty()) {
            title = QString("%1 - %2").arg(title, QFileInfo(qv::qStringFromPath(list)).fileName());
        }
        // The title is set only when it changed.
        if (title != m_parts.window->windowTitle()) {
            m_parts.window->setWindowTitle(title);
        }
    }
    if (m_parts.list) {
        m_parts.list->SetFileType(m_pPM ? m_pPM->GetFileTypeString() : std::string());
        m_parts.list->SetInColorSpace(m_pPM ? m_pPM->GetInputColorSpaceString() : std::string());
        m_parts.list->SetDisplayColorSpace(m_pPM ? m_pPM->GetDisplayColorSpaceString() : std::string());
        m_parts.list->SetWorkColorSpace(m_pPM ? m_pPM->GetWorkColorSpaceString() : std::string());
    }
    if (m_parts.window) {
        m_parts.window->update();
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

void AppController::OnDropFiles(const QStringList& paths) {
    if (isInterfaceLocked()) {
        return;
    }
    // The dropped text goes back to path bytes, undoing the escapes made by qStringFromPath.
    const std::vector<std::string> list = qv::pathsFromQStrings(paths);
    const qv::DropPlan plan = qv::classifyDrop(list);
    switch (plan.kind) {
    case qv::DropPlan::Kind::Nothing:
        return;
    case qv::DropPlan::Kind::LoadList:
        if (m_parts.list) {
            m_parts.list->LoadList(plan.path);
        }
        return;
    case qv::DropPlan::Kind::OpenOne: {
        auto entry = std::make_shared<ImageFileInfo>();
        // The file is listed only when its information can be read. Otherwise the user sees the
        // unsupported-format alert with its name.
        if (entry->GetFileInfo(plan.path)) {
            if (m_parts.list) {
                // Listing the file would start its thumbnail at once, racing the open for the
                // same file; the opening job holds the thumbnails from its start.
                const auto hold = m_parts.list->holdThumbnails();
                // Added first, so the opening job works on the listed record; a path already
                // listed is refused and the list's own record is the one opened.
                m_parts.list->AddImageFileInfo(entry);
                // Opened at once only while the list is the current view; otherwise it is just
                // listed.
                if (oldView == m_parts.listView) {
                    m_parts.list->Open(plan.path, 7);
                }
            }
        } else {
            qv::alertMessage(QString("%1\n%2").arg(loc("UnsupportFormat"), qv::qStringFromPath(plan.path)),
                             m_parts.window);
        }
        if (m_parts.list) {
            m_parts.list->RefreshList();
        }
        return;
    }
    case qv::DropPlan::Kind::Enroll:
        if (m_parts.list) {
            m_parts.list->EnrollFiles(plan.accepted, plan.rejected);
        }
        return;
    case qv::DropPlan::Kind::Reject:
        // One rejected file is named in the alert. Several give a count followed by the details of
        // each.
        if (plan.rejected.size() == 1) {
            qv::alertMessage(QString("%1\n%2").arg(loc("UnsupportFormat"),
                                                   qv::qStringFromPath(plan.rejected[0])),
                             m_parts.window);
        } else {
            qv::alertMessage(QString("%1\n\n%2").arg(loc("%dFilesHasError").arg(plan.rejected.size()),
                                                    QString::fromStdString(qv::refusedFilesDetails(plan.rejected))),
                             m_parts.window);
        }
        return;
    }
}

void AppController::OnDropRefused(const QStringList& names) {
    if (isInterfaceLocked() || names.isEmpty()) {
        return;
    }
    // The refused names arrive as text already and are shown one per line under the message.
    qv::alertMessage(QString("%1\n%2").arg(loc("IDS_DroppedNameHasNul"), names.join('\n')),
                     m_parts.window);
}

void AppController::OnCbnSelchangeZoom(int zoomItem) {
    if (m_parts.preview) {
        m_parts.preview->SetRate(qv::zoomRateForIndex(zoomItem));
    }
}

void AppController::OnHelpHuebrim() {
    // The manual is looked up in the program's folder. A missing file and a desktop that cannot
    // open it both give the no-help alert. The error_code form of is_regular_file does not throw.
    const std::string manual = qv::appDir() + "/Quorvel_Manual.pdf";
    std::error_code error;
    if (!std::filesystem::is_regular_file(manual, error) ||
        !QDesktopServices::openUrl(qv::urlFromPath(manual))) {
        qv::alertMessage(loc("IDS_NoHelpFile"), m_parts.window);
    }
}

void AppController::OnFileOption() {
    // Only a confirmed options panel refreshes the image and re-applies the profile choice.
    if (m_parts.options && m_parts.options->showOptionPanel(this) && m_pPM) {
        m_pPM->RefreshImage();
        // The chosen spaces apply now, not only from the next list on.
        if (m_parts.list) {
            m_parts.list->ApplyProfileChoice();
        }
    }
}

void AppController::OnAboutHuebrim() {
    QDialog panel(m_parts.window);
    panel.setObjectName("panelAbout");
    panel.setWindowTitle(loc("ProTitle"));
    auto* layout = new QVBoxLayout(&panel);
    auto* text = new QLabel(loc("AboutText"), &panel);
    // The body and version are plain text so they are never read as markup. Link addresses and
    // texts are HTML-escaped before going into the anchor.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* version = new QLabel(loc("AboutVersion").arg(QString::fromLatin1(qv::kProgramVersion)), &panel);
    version->setObjectName("aboutVersion");
    version->setTextFormat(Qt::PlainText);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    for (const AboutLink& link : kAboutLinks) {
        auto* label = new QLabel(&panel);
        label->setObjectName(link.objectName);
        label->setTextFormat(Qt::RichText);
        label->setText(QString("<a href=\"%1\" style=\"color:blue; text-decoration:underline\">%2</a>")
                           .arg(QString::fromLatin1(link.address).toHtmlEscaped(),
                                QString::fromUtf8(link.text).toHtmlEscaped()));
        // Qt opens the links through the desktop itself; no handler is connected.
        label->setOpenExternalLinks(true);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        label->setCursor(Qt::PointingHandCursor);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &panel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &panel, &QDialog::accept);
    panel.exec();
}

void AppController::OnBatch() {
    // The batch view opens only from the list and only while the interface is unlocked.
    if (!isInterfaceLocked() && m_parts.batchView && oldView == m_parts.listView) {
        SelectView(m_parts.batchView, false);
    }
}

void AppController::OnStage(int stage) {
    // Stage 0..kStagePanes-1 maps to tag 201 + stage, so stage 2 checks tag 203, and an
    // out-of-range stage is ignored.
    if (stage < 0 || stage >= kStagePanes || !validateTag(201 + stage)) {
        return;
    }
    SelectView(m_parts.stages[stage], false);
}

bool AppController::isStagePane(const ViewCommon* pane) const {
    if (!pane) {
        return false;
    }
    for (const ViewCommon* stage : m_parts.stages) {
        if (stage == pane) {
            return true;
        }
    }
    return false;
}

void AppController::OnUndo() {
    // Tag 130 passes only when the current pane is a stage pane, so oldView is non-null here; tag
    // 131 does the same for redo.
    if (validateTag(130)) {
        oldView->DoUndo();
        validateMenus();
    }
}

void AppController::OnRedo() {
    if (validateTag(131)) {
        oldView->DoRedo();
        validateMenus();
    }
}

void AppController::setMenuMode(bool pro) {
    if (!m_parts.window) {
        return;
    }
    if (QAction* a = m_parts.window->action("menuProMode")) a->setChecked(pro);
    if (QAction* a = m_parts.window->action("menuEasyMode")) a->setChecked(!pro);
}

void AppController::setMenuOnOff(bool on) {
    if (!m_parts.window) {
        return;
    }
    if (QAction* a = m_parts.window->action("menuProfOn")) a->setChecked(on);
    if (QAction* a = m_parts.window->action("menuProfOff")) a->setChecked(!on);
}

bool AppController::validateTag(int tag) const {
    // A locked interface disables every tag, including unknown ones.
    if (isInterfaceLocked()) {
        return false;
    }
    switch (tag) {
    // Commands that work only while the list is shown.
    case 110:
    case 111:
    case 114:
    case 115:
    case 116:
    case 120:
        return oldView != nullptr && oldView == m_parts.listView;
    case 201:
    case 202:
    case 203:
    case 204:
    case 205:
    case 206:
    case 207:
        // A stage opens only from the list, with its pane present and an image ready. Tag 203, for
        // example, checks stages[2].
        return oldView != nullptr && oldView == m_parts.listView && m_parts.stages[tag - 201] &&
               m_pPM && m_pPM->IsImageReady();
    case 130:
    case 131:
        return isStagePane(oldView);
    case 310:
    case 311:
        // Tags 310 and 311 need DDC ready and a profile for every preset; 320 and 330 need DDC
        // alone.
        return m_sync && m_sync->status().ddcReady && m_sync->status().allPresetsHaveProfile;
    case 320:
    case 330:
        return m_sync && m_sync->status().ddcReady;
    default:
        // Unknown tags stay enabled.
        return true;
    }
}

void AppController::validateMenus() {
    if (!m_parts.window) {
        return;
    }
    for (QAction* a : m_parts.window->taggedActions()) {
        // An action without a tag property reads as 0 and so falls to the default, which is
        // enabled.
        a->setEnabled(validateTag(a->property("tag").toInt()));
    }
}

void AppController::connectActions() {
    HuebrimWindow* w = m_parts.window;
    // Only actions the window actually has are connected; a missing name is skipped.
    auto on = [&](const char* name, auto&& f) {
        if (QAction* a = w->action(name)) {
            connect(a, &QAction::triggered, this, f);
        }
    };
    // m_parts.list is read at each trigger rather than captured once.
    auto list = [this] { return m_parts.list; };
    on("actOpenPicture", [list] { if (list()) list()->BrowseImageFile(); });
    on("actOpenFolder", [list] { if (list()) list()->BrowseImageFolder(); });
    on("actLoadList", [list] { if (list()) list()->OnBnClickedBtlistload(); });
    on("actSaveList", [list] { if (list()) list()->OnBnClickedBtlistsave(); });
    on("actRemove", [list] { if (list()) list()->OnBnClickedBtfileunresist(); });
    on("actWizard", [this] { initWizard(); });
    on("actScreen", [list] { if (list()) list()->OnBnClickedBtscreen(); });
    on("actSlideShow", [list] { if (list()) list()->OnBnClickedBTSlideShow(); });
    on("actBatch", [this] { OnBatch(); });
    for (int s = 0; s < kStagePanes; ++s) {
        // Each stage action carries its own index s, from 0 to kStagePanes-1.
        on(kStageItems[s].identifier, [this, s] { OnStage(s); });
    }
    on("actUndo", [this] { OnUndo(); });
    on("actRedo", [this] { OnRedo(); });
    on("actOptions", [this] { OnFileOption(); });
    on("actHelp", [this] { OnHelpHuebrim(); });
    on("actAbout", [this] { OnAboutHuebrim(); });
    on("actQuit", [this] { requestQuit(); });
    on("menuProMode", [this] {
        if (m_sync) m_sync->onSelect();
        // The menu mark is set at once. A later status from the sync can set it again through
        // refreshSynchronisationMarks.
        setMenuMode(true);
    });
    on("menuEasyMode", [this] {
        if (m_sync) m_sync->onGenerate();
        setMenuMode(false);
    });
    on("menuProfOn", [this] {
        if (m_sync) m_sync->onPSYNOn();
        setMenuOnOff(true);
    });
    on("menuProfOff", [this] {
        if (m_sync) m_sync->onPSYNOff();
        setMenuOnOff(false);
    });
    if (QComboBox* readout = w->rgbValue()) {
        connect(readout, qOverload<int>(&QComboBox::activated), this, [this](int i) { popColorValue(i); });
    }
}

// ---------------------------------------------------------------------------------------------
// Colour readout

void AppController::popColorValue(int index) {
    // Item 0 is the one that shows the value, so picking it keeps the current kind.
    if (index > 0) {
        m_ColorValueIndex = index;
    }
    RGBANDXYToolBarClear();
}

void AppController::RGBANDXYToolBarClear() {
    if (!m_parts.window) {
        return;
    }
    // An empty blank text leaves item 0 as it is. The coordinate field is cleared in every case.
    const std::string blank = qv::readoutBlankText(m_ColorValueIndex);
    if (!blank.empty()) {
        QComboBox* readout = m_parts.window->rgbValue();
        readout->setItemText(0, QString::fromStdString(blank));
        readout->setCurrentIndex(0);
    }
    m_parts.window->xyValue()->clear();
}

bool AppController::CalcAverageRect(double x, double y, CRect& rect) const {
    if (!m_pPM || !m_pPM->IsImageReady()) {
        return false;
    }
    // The Sampling setting and the image size go to samplingRect, which fills rect. Without a
    // ready image, the result is false.
    return qv::samplingRect(x, y, qv::UserDefaults::standard().getInt("Sampling", 0),
                            static_cast<long>(m_pPM->GetWidth()),
                            static_cast<long>(m_pPM->GetHeight()), rect);
}

void AppController::UpdateColorValue(double x, double y) {
    // Kinds 1..6 are working-space RGB, display RGB, XYZ, Yxy, Lab and LCh. Any other kind changes
    // nothing.
    if (m_ColorValueIndex < 1 || m_ColorValueIndex > 6 || !m_parts.window) {
        return;
    }
    std::string text;
    CRect rect;
    if (CalcAverageRect(x, y, rect)) {
        switch (m_ColorValueIndex) {
        case 1:
        case 2: {
            RGBColor c{};
            const bool ok = m_ColorValueIndex == 1 ? m_pPM->GetWSRGBAverage(&rect, c, 0)
                                                   : m_pPM->GetDPRGBAverage(&rect, c, 0);
            if (ok) text = qv::readoutValueText(m_ColorValueIndex, c.red, c.green, c.blue);
            break;
        }
        case 3: {
            CCIEXYZ v;
            if (m_pPM->GetXYZAverage(&rect, v, 0)) text = qv::readoutValueText(3, v[0], v[1], v[2]);
            break;
        }
        case 4: {
            CCIEYxy v;
            if (m_pPM->GetYxyAverage(&rect, v, 0)) text = qv::readoutValueText(4, v[0], v[1], v[2]);
            break;
        }
        default: {
            CCIELab v;
            if (m_pPM->GetLabAverage(&rect, v, 0)) {
                if (m_ColorValueIndex == 5) {
                    text = qv::readoutValueText(5, v[0], v[1], v[2]);
                } else {
                    // LCh is derived from the same Lab average.
                    const CCIELCh lch = v.GetCIELCh();
                    text = qv::readoutValueText(6, lch[0], lch[1], lch[2]);
                }
            }
            break;
        }
        }
    }
    // Any failure, including no image, shows the kind's blank text.
    if (text.empty()) {
        text = qv::readoutBlankText(m_ColorValueIndex);
    }
    QComboBox* readout = m_parts.window->rgbValue();
    readout->setItemText(0, QString::fromStdString(text));
    readout->setCurrentIndex(0);
}

void AppController::SetMousePosition(double x, double y) {
    if (m_parts.window) {
        m_parts.window->xyValue()->setText(
            QString("(%1,%2)").arg(qv::clampToInt<int>(x)).arg(qv::clampToInt<int>(y)));
    }
}

void AppController::setPixelValue(int kind, const QString& value) {
    if (!m_parts.window) {
        return;
    }
    // Only kinds 3 and 4 reach a field; any other kind is ignored.
    if (kind == 3) {
        m_parts.window->xValue()->setText(value);
    } else if (kind == 4) {
        m_parts.window->yValue()->setText(value);
    }
}

bool AppController::imageMagniMode() const {
    return m_parts.window && m_parts.window->imageMagni()->currentIndex() == 1;
}

// Kind 2 updates the position and colour readouts, kind 1 sends averages around the point to the
// shown stage pane, and kind 3 sends the drag's area to the spot pane.
void AppController::OnImageView(int kind, const CPointD* pt, const QMouseEvent* event) {
    const bool ready = m_pPM && m_pPM->IsImageReady() && !m_pPM->NowBatch() && pt;
    if (!ready) {
        // Without a ready image, or during a batch, a kind-2 event blanks the readouts.
        if (kind == 2) {
            RGBANDXYToolBarClear();
        }
        return;
    }
    // Pixels in double: an image may be wider than a 16-bit coordinate reaches.
    const double width = m_pPM->GetWidth();
    const double height = m_pPM->GetHeight();
    // pt is given as a fraction of the image. For example, 0.5 on a 4000-pixel-wide image gives x
    // = 2000, clamped to the int range.
    const double x = qv::clampToInt<int>(pt->x * width);
    const double y = qv::clampToInt<int>(pt->y * height);
    auto target = [this](int stage) -> qv::PreviewClickTarget* {
        ViewCommon* pane = m_parts.stages[stage];
        // A pane receives values only while it is the shown pane and accepts preview clicks.
        return pane && pane == oldView ? dynamic_cast<qv::PreviewClickTarget*>(pane) : nullptr;
    };
    // Stage panes by their place in the stage order.
    constexpr int kRaw = 0, kTone = 3, kColour = 4, kSpot = 5;
    CRect rect;
    switch (kind) {
    case 2:
        if (m_parts.window) {
            m_parts.window->xValue()->setText(QString::number(static_cast<int>(x)));
            m_parts.window->yValue()->setText(QString::number(static_cast<int>(y)));
        }
        SetMousePosition(x, y);
        UpdateColorValue(x, y);
        return;
    case 1: {
        if (!CalcAverageRect(x, y, rect)) return;
        if (qv::PreviewClickTarget* raw = target(kRaw)) {
            CCIEXYZ xyz;
            // The raw pane takes the area's default-development XYZ as its white, and separately
            // its working-space RGB with the Lab lightness.
            if (m_pPM->GetDNGDefaltXYZAverage(&rect, xyz)) {
                raw->SetWhiteXYZ(xyz);
                UpdateColorValue(x, y);
            }
            RGBColor rgb{};
            CCIELab lab;
            if (m_pPM->GetWSRGBAverage(&rect, rgb, 0) && m_pPM->GetLabAverage(&rect, lab, 0)) {
                raw->SetClickedWSRGBL(rgb, lab[0]);
            }
        }
        if (qv::PreviewClickTarget* colour = target(kColour)) {
            CCIEXYZ xyz;
            if (m_pPM->GetXYZAverage(&rect, xyz, 1)) {
                colour->SetWhiteXYZ(xyz);
                UpdateColorValue(x, y);
            }
        }
        qv::PreviewClickTarget* tone = target(kTone);
        qv::PreviewClickTarget* colour = target(kColour);
        CCIELab lab;
        // Lab is fetched once for the tone and colour panes, and only when one of them is shown.
        if ((tone || colour) && m_pPM->GetLabAverage(&rect, lab, 0)) {
            if (tone) tone->SetClickedLab(lab);
            if (colour) colour->SetClickedLab(lab);
        }
        if (qv::PreviewClickTarget* spot = target(kSpot)) {
            if (m_pPM->GetLabAverage(&rect, lab, 1)) spot->SetClickedLabEvent(lab, event);
        }
        return;
    }
    case 3: {
        if (!m_parts.preview) return;
        const CPointD start = m_parts.preview->GetDragStartPos();
        // The area comes from the drag's start point, while the end point pt is handed on with it
        // to the spot pane.
        if (!CalcAverageRect(qv::clampToInt<int>(start.x * width), qv::clampToInt<int>(start.y * height), rect)) {
            return;
        }
        CCIELab lab;
        if (qv::PreviewClickTarget* spot = target(kSpot)) {
            if (m_pPM->GetLabAverage(&rect, lab, 1)) spot->SetDragAndDropLab(lab, rect, *pt);
        }
        return;
    }
    default:
        return;
    }
}
