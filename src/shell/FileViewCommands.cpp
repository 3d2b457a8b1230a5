/*
 * Runs the list pane's commands: picking and enrolling image files, removing them, opening a
 * listed image into the project, stepping to the previous or next row, applying a LUT choice, and
 * new, load and save of the list file with its colour profiles. Slow work (enrolment, opening,
 * list loading) goes through startJob, which waits for the earlier job, raises the interface lock
 * and runs the work on the single m_job thread. Each job hands widget work back to the GUI thread
 * through runOnMain. Opening needs setProjectManage to have set m_pPM. m_fFileListChanged decides
 * whether SaveModyfiedProject asks before the list is dropped.
 */
#include "shell/FileViewCommands.h"

#include "display/wizard/WizardController.h"
#include "engine/CColorProfile.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "imagefiles/CImageEx.h"
#include "platform/DisplayProfileService.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/PathText.h"
#include "platform/ui/RunOnMain.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/FileView.h"
#include "shell/IconedCell.h"
#include "shell/ImageListModel.h"
#include "shell/MainWindowRules.h"
#include "shell/OpenFailureText.h"
#include "shell/fileProgCon.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace {

// Looks up a string-table key and returns it as a QString, ready for Qt widgets and arg().
QString loc(const char* key) { return QString::fromStdString(qv::localizedString(key)); }

// The name without its folders, so enrolment sorts by file name: "/x/b/a.jpg" sorts before
// "/a/b.jpg".
std::string lastComponent(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// A profile opened from a stored path; the shipped working-space profile when the path no
// longer opens, so a list never starts without a working space.
std::unique_ptr<CColorProfile> openProfile(const std::string& path) {
    auto profile = std::make_unique<CColorProfile>();
    if (!path.empty() && profile->Creat(path, 0)) {
        return profile;
    }
    auto shipped = std::make_unique<CColorProfile>();
    if (shipped->Creat(qv::DisplayProfileService::defaultProfilePath(), 0)) {
        return shipped;
    }
    // When neither path opens, the unopened first profile is returned rather than null, so callers
    // can always dereference it; SetupProfile learns of this case through GetColorSpace.
    return profile;
}

} // namespace

FileViewCommands::FileViewCommands(FileView* view, Host host, QObject* parent)
    : QObject(parent), m_view(view), m_host(std::move(host)) {
    connectButtons();
    // The hook renders a running show again when the view reports a display profile change.
    if (m_view) m_view->setProfileChangedHook([this] { OnSendImageScreenDisplay(); });
}

FileViewCommands::~FileViewCommands() {
    // The show ends first; then the job thread, which uses this object, is joined before the
    // members go away, since destroying a joinable std::thread calls std::terminate.
    endShow();
    waitForJob();
}

void FileViewCommands::waitForJob() {
    // Jobs finish their steps through the GUI thread: keep it turning while waiting.
    while (m_jobRunning.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The flag drops before the job calls unlockUI, so the thread may still be running; join waits
    // for that last step. The joinable check covers the case where no job was ever started.
    if (m_job.joinable()) {
        m_job.join();
    }
}

void FileViewCommands::startJob(std::function<void()> job) {
    // Jobs start only while the interface is unlocked, so the previous one has ended or is
    // past its last step.
    waitForJob();
    if (m_host.lockUI) {
        m_host.lockUI();
    }
    // The flag is set before the thread exists, so a waitForJob right after startJob returns sees
    // the job as running.
    m_jobRunning = true;
    // waitForJob has already joined the previous thread, so assigning a new one to m_job does not
    // hit std::terminate.
    m_job = std::thread([this, job = std::move(job)] {
        job();
        m_jobRunning = false;
        if (m_host.unlockUI) {
            m_host.unlockUI();
        }
    });
}

// Buttons are found by object name, and a missing one is skipped without notice; with no view
// nothing is wired.
void FileViewCommands::connectButtons() {
    if (!m_view) {
        return;
    }
    auto button = [this](const char* name, auto&& f) {
        if (auto* b = m_view->findChild<QPushButton*>(QString::fromLatin1(name))) {
            connect(b, &QPushButton::clicked, this, f);
        }
    };
    button("m_BTFileResist", [this] { BrowseImageFile(); });
    button("m_BTFileUnresist", [this] { OnBnClickedBtfileunresist(); });
    button("m_BTListLoad", [this] { OnBnClickedBtlistload(); });
    button("m_BTListSave", [this] { OnBnClickedBtlistsave(); });
    button("m_BTPrevImage", [this] { OnBnClickedBtprevimage(); });
    button("m_BTNextImage", [this] { OnBnClickedBtnextimage(); });
    button("m_BTOpenFile", [this] { OnBnClickedBtopenfile(); });
    button("m_BTSlideShow", [this] { OnBnClickedBTSlideShow(); });
    button("m_BTScreen", [this] { OnBnClickedBtscreen(); });
    connect(m_view->table(), &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnBnClickedBtopenfileByTableview(index.row()); });
    if (auto* lut = m_view->findChild<QComboBox*>("m_cmbSelectLut")) {
        // activated fires only on a user choice, also when the same item is picked again;
        // programmatic index changes do not reach the handler.
        connect(lut, &QComboBox::activated, this, [this] { OnCbnSelchangeCmbselectlut(); });
    }
}

// ---------------------------------------------------------------------------------------------
// Pane services

void FileViewCommands::LockUI() {
    if (m_view) m_view->LockUI();
}

void FileViewCommands::UnlockUI() {
    if (m_view) m_view->UnlockUI();
}

void FileViewCommands::SetStage(int stage) {
    if (m_view) m_view->SetStage(static_cast<short>(stage));
}

std::string FileViewCommands::GetListName() const { return m_strListName; }

// The header is refreshed first, then the table, then the view data for both flag values.
void FileViewCommands::RefreshList() {
    if (!m_view) return;
    m_view->UpdateFileListHedear();
    m_view->UpdateFileTable();
    m_view->UpdateViewData(true);
    m_view->UpdateViewData(false);
}

void FileViewCommands::SetFileType(const std::string& text) {
    if (m_view) m_view->SetFileType(text);
}
void FileViewCommands::SetInColorSpace(const std::string& text) {
    if (m_view) m_view->SetInColorSpace(text);
}
void FileViewCommands::SetDisplayColorSpace(const std::string& text) {
    if (m_view) m_view->SetDisplayColorSpace(text);
}
void FileViewCommands::SetWorkColorSpace(const std::string& text) {
    if (m_view) m_view->SetWorkColorSpace(text);
}
void FileViewCommands::DeviceProfileNotification() {
    if (m_view) m_view->DeviceProfileNotification();
}
void FileViewCommands::stopThumbnails() {
    // A running job is waited for first, so an open job holding the thumbnails ends before they
    // are stopped.
    waitForJob();
    if (m_view) m_view->stopThumbnails();
}

std::shared_ptr<void> FileViewCommands::holdThumbnails() {
    // With no view there is nothing to hold, and a null handle comes back; otherwise thumbnails
    // wait for as long as the returned handle lives.
    return m_view ? m_view->holdThumbnails() : nullptr;
}

void FileViewCommands::OnBnClickedBteasymode() {
    if (wizardCon) wizardCon->initWizard();
}

// Having no wizard counts as success, so the caller goes on without a monitor list.
bool FileViewCommands::makeMonitorList() { return !wizardCon || wizardCon->makeMonitorInfo(); }

void FileViewCommands::deleteMDM() {
    if (wizardCon) wizardCon->deleteMDisplayForTerminate();
}

CMultiDisplayMonitors* FileViewCommands::getMonitor() {
    return wizardCon ? wizardCon->getMoitorInfo() : nullptr;
}

void FileViewCommands::setMonitorThread(std::shared_ptr<qv::MonitorThread> thread) {
    if (wizardCon) wizardCon->setMonitorThread(std::move(thread));
}

void FileViewCommands::setPSYNPtr(qv::PictureModeSync* psyn) {
    if (wizardCon) wizardCon->setPSYN(psyn);
}

// ---------------------------------------------------------------------------------------------
// Entries

bool FileViewCommands::AddImageFileInfo(const std::shared_ptr<ImageFileInfo>& entry) {
    // The entry gets the LUT name now chosen in the combo box and parameter B set to 1 before it
    // is added. This reads a widget, so it runs on the GUI thread; enrollJob calls it through
    // runOnMain.
    if (!m_view || !entry) {
        return false;
    }
    std::string lut;
    if (m_view->GetSelectedLutName(lut)) {
        entry->SetLutName(lut);
    }
    entry->SetParamB(1);
    // The list may refuse the entry; only an accepted entry marks the list as changed.
    if (!m_view->list().add(entry)) {
        return false;
    }
    m_fFileListChanged = true;
    return true;
}

void FileViewCommands::BrowseImageFile() {
    const QStringList chosen = QFileDialog::getOpenFileNames(
        m_view, loc("ProTitle"), QString(), "Images (*.jpg *.jpeg *.tif *.tiff *.JPG *.JPEG *.TIF *.TIFF)");
    if (chosen.isEmpty()) {
        return;
    }
    // A single pick is probed, added and opened at once. An unreadable file gets an alert, and
    // picking the file already open adds nothing.
    if (chosen.size() == 1) {
        const std::string path = qv::pathFromQString(chosen[0]);
        auto entry = std::make_shared<ImageFileInfo>();
        if (!entry->GetFileInfo(path)) {
            qv::alertMessage(QString("%1\n%2").arg(loc("UnsupportFormat"), chosen[0]), m_view);
        } else if (path != m_view->GetCurrentFilePath()) {
            AddImageFileInfo(entry);
            // Stage 7 is the value openRow uses when no image is open.
            Open(path, 7);
        }
    } else {
        std::vector<std::string> paths;
        for (const QString& p : chosen) paths.push_back(qv::pathFromQString(p));
        // Several picks go to the enrolment job with no rejects yet; the job finds unreadable
        // files through GetFileInfo.
        EnrollFiles(paths, {});
    }
    // This runs right after the job starts, so it shows the list before the job's entries arrive;
    // the job refreshes the table again at its end.
    RefreshList();
}

void FileViewCommands::BrowseImageFolder() {
    const auto folder = qv::fileChooser().chooseFolder(loc("ProTitle"), QString(), m_view);
    if (!folder) {
        return;
    }
    const qv::DropPlan plan = qv::classifyDrop({qv::pathFromQString(*folder)});
    // Enroll sends the accepted files to the job, whose end reports the rejects; Reject reports at
    // once; other plan kinds do nothing.
    if (plan.kind == qv::DropPlan::Kind::Enroll) {
        EnrollFiles(plan.accepted, plan.rejected);
    } else if (plan.kind == qv::DropPlan::Kind::Reject) {
        reportRejected(plan.rejected);
    }
}

void FileViewCommands::reportRejected(const std::vector<std::string>& rejected) {
    if (rejected.empty()) {
        return;
    }
    // One file shows its path; several show their count plus the details text.
    const QString text = rejected.size() == 1
        ? QString("%1\n%2").arg(loc("UnsupportFormat"), qv::qStringFromPath(rejected[0]))
        : QString("%1\n\n%2").arg(loc("%dFilesHasError").arg(rejected.size()),
                                  qv::qStringFromPath(qv::refusedFilesDetails(rejected)));
    // The enrolment job calls this from its thread, so the alert is run on the GUI thread.
    qv::runOnMain([this, text] { qv::alertMessage(text, m_view); }, true);
}

void FileViewCommands::EnrollFiles(std::vector<std::string> accepted,
                                   std::vector<std::string> rejected) {
    // The vectors are moved into the job; mutable lets them be moved once more into enrollJob.
    startJob([this, accepted = std::move(accepted), rejected = std::move(rejected)]() mutable {
        enrollJob(std::move(accepted), std::move(rejected));
    });
}

void FileViewCommands::enrollJob(std::vector<std::string> paths, std::vector<std::string> rejected) {
    // A stable sort keeps the given order among paths with the same file name.
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return lastComponent(a) < lastComponent(b);
    });
    fileProgCon* panel = m_host.fileProg;
    if (panel) panel->Show(2);
    const size_t n = paths.size();
    // With no paths the loop does not run, so there is no division by zero. The position is set
    // after each file: with 4 files the panel reads 0, 0.25, 0.5 and 0.75.
    for (size_t j = 0; j < n; ++j) {
        auto entry = std::make_shared<ImageFileInfo>();
        if (!entry->GetFileInfo(paths[j])) {
            rejected.push_back(paths[j]);
        } else {
            // The LUT choice is a widget: read it on the GUI thread.
            qv::runOnMain([this, entry] { AddImageFileInfo(entry); }, true);
        }
        if (panel) {
            panel->SetPos(static_cast<double>(j) / static_cast<double>(n));
            // Cancelling stops the loop. Files already added stay in the list, and the rest are
            // neither added nor reported.
            if (panel->CheckCancelButton()) break;
        }
    }
    if (panel) panel->Hide();
    reportRejected(rejected);
    qv::runOnMain([this] {
        if (!m_view) return;
        m_view->UpdateFileTable();
        m_view->UpdateViewData(false);
        m_view->UpdateViewData(true);
    }, true);
}

// Each selected table row is mapped to its list position through the entry's path. All positions
// are removed in one removeAt call after the loop, so removing one never shifts another.
void FileViewCommands::OnBnClickedBtfileunresist() {
    if (!m_view) return;
    QAbstractItemView* table = m_view->table();
    auto* model = qobject_cast<ImageListModel*>(table->model());
    if (!model || !table->selectionModel()) return;
    std::set<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    if (rows.empty()) return;
    std::set<int> listRows;
    for (int row : rows) {
        const qv::ImageEntry entry = model->entryAt(row);
        if (!entry) continue;
        const std::string path = entry->GetFileName();
        m_fFileListChanged = true;
        // Removing the open file clears the current path, so the same file can be enrolled and
        // opened again later.
        if (path == m_view->GetCurrentFilePath()) {
            m_view->SetCurrentFilePath(std::string());
        }
        if (m_pPM) m_pPM->DeleteCurrentImageFileInfo(path);
        const int at = m_view->list().indexOfPath(path);
        if (at >= 0) listRows.insert(at);
    }
    m_view->list().removeAt(listRows);
    table->clearSelection();
    m_view->UpdateFileTable();
    m_view->UpdateViewData(true);
    m_view->UpdateViewData(false);
    m_view->UpdateReq();
}

// ---------------------------------------------------------------------------------------------
// Opening

bool FileViewCommands::Open(const std::string& path, int stage) {
    // The path already open is refused, so reopening a file needs its current path cleared first,
    // as ApplyProfileChoice does.
    if (!m_view || !m_pPM || path == m_view->GetCurrentFilePath()) {
        return false;
    }
    // The listed record is the one opened, so the list shows its state afterwards.
    const int at = m_view->list().indexOfPath(path);
    // Only listed paths open, and the job gets the list's own entry object.
    qv::ImageEntry entry = at >= 0 ? m_view->list().at(at) : nullptr;
    if (!entry) {
        return false;
    }
    // The file is read once at a time: thumbnails wait for the open (the preview is what the
    // user waits for).
    startJob([this, entry, stage, hold = holdThumbnails()] {
        openJob(entry, static_cast<short>(stage));
    });
    return true;
}

void FileViewCommands::openJob(std::shared_ptr<ImageFileInfo> entry, short stage) {
    // The displayed-image value is read before the load and handed unchanged to SwitchStage.
    const short disp = m_pPM->GetDispImage();
    signed char cancel = 0;
    bool loaded = false;
    {
        // Both callback objects live only in this block, around Load and SwitchStage. The stage
        // switches only after a successful load; Load reports a user cancel through cancel.
        CSetupCallbackForFileLoad adapter(m_pPM, m_host.fileProg);
        loaded = m_pPM->Load(entry, 0, &cancel) != 0;
        if (loaded) {
            CSetupCallbackForViewChange change(m_pPM, stage, m_host.procProg, 0);
            m_pPM->SwitchStage(stage, disp, 0);
        }
    }
    const std::string path = entry->GetFileName();
    // An empty text means nothing to report, and then no alert is shown.
    const QString message = qv::openFailureText(path, entry->GetErrorStatus(), loaded, cancel != 0);
    qv::runOnMain([this, loaded, path, message] {
        // Any failure leaves the project without an image: the path is cleared so the same
        // file can be opened again.
        m_view->SetCurrentFilePath(loaded ? path : std::string());
        m_view->UpdateFileTable();
        m_view->UpdateReq();
        if (!message.isEmpty()) qv::alertMessage(message, m_view);
    }, true);
}

int FileViewCommands::currentRow() const {
    QAbstractItemView* table = m_view->table();
    // With no current index the result is -1, which openRow rejects.
    return table->currentIndex().isValid() ? table->currentIndex().row() : -1;
}

void FileViewCommands::openRow(int row) {
    QAbstractItemView* table = m_view->table();
    auto* model = qobject_cast<ImageListModel*>(table->model());
    if (!model || row < 0 || row >= model->rowCount()) return;
    const qv::ImageEntry entry = model->entryAt(row);
    if (!entry) return;
    // The row becomes current and the only selection before the open, so previous and next step
    // from it.
    table->setCurrentIndex(model->index(row, 0));
    table->selectionModel()->select(model->index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!m_pPM) return;
    // The flag stays set while the job runs. When Open refuses, for example for the file already
    // open, it is cleared again here.
    m_pPM->SetCheckStopDrawingImage(1);
    // The image opens at the stage the project shows, all stages when none is open.
    const short stage = m_pPM->IsImageReady() ? m_pPM->GetStage() : 7;
    if (!Open(entry->GetFileName(), stage)) {
        m_pPM->SetCheckStopDrawingImage(0);
    }
}

int FileViewCommands::lutIndex() const {
    const auto* lut = m_view->findChild<QComboBox*>("m_cmbSelectLut");
    // An empty combo box (index -1) and a missing one both give LUT 0.
    return lut ? std::max(0, lut->currentIndex()) : 0;
}

void FileViewCommands::OnBnClickedBtopenfile() {
    // Ignored while the project reports CheckStopDrawingImage, the flag openRow raises before an
    // open.
    if (!m_view || (m_pPM && m_pPM->CheckStopDrawingImage())) return;
    if (m_pPM) m_pPM->SetSelectLut(lutIndex());
    openRow(currentRow());
}

void FileViewCommands::OnBnClickedBtopenfileByTableview(int row) {
    // A double click off the rows, or while the table is locked, opens nothing.
    if (!m_view || row < 0 || m_view->IsTableLocked()) return;
    QAbstractItemView* table = m_view->table();
    // Rows past the model's end are ignored as well.
    if (!table->model() || row >= table->model()->rowCount()) return;
    table->setCurrentIndex(table->model()->index(row, 0));
    OnBnClickedBtopenfile();
}

void FileViewCommands::stepRow(int direction) {
    if (!m_view || (m_pPM && m_pPM->CheckStopDrawingImage())) return;
    QAbstractItemView* table = m_view->table();
    const int rows = table->model() ? table->model()->rowCount() : 0;
    // Stepping needs at least two rows and exactly one selected row.
    if (rows < 2 || !table->selectionModel() || table->selectionModel()->selectedRows().size() != 1) {
        return;
    }
    const int r = table->selectionModel()->selectedRows().first().row();
    // Steps wrap around: with 5 rows, previous from row 0 opens row 4, next from row 4 opens row
    // 0, and next from row 2 opens row 3.
    openRow(direction < 0 ? (r == 0 ? rows - 1 : r - 1) : (r + 1 >= rows ? 0 : r + 1));
}

void FileViewCommands::OnBnClickedBtprevimage() { stepRow(-1); }

void FileViewCommands::OnBnClickedBtnextimage() { stepRow(1); }

void FileViewCommands::OnCbnSelchangeCmbselectlut() {
    if (!m_view) return;
    QAbstractItemView* table = m_view->table();
    auto* model = qobject_cast<ImageListModel*>(table->model());
    std::string lut;
    if (!model || !table->selectionModel() || !m_view->GetSelectedLutName(lut)) return;
    // A LUT choice is a display setting, not a change of the list.
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        if (const qv::ImageEntry entry = model->entryAt(index.row())) {
            entry->SetLutName(lut);
        }
    }
    m_view->UpdateFileTable();
    bool openOne = false;
    // The project is touched only when one of the changed entries is the open file.
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        const qv::ImageEntry entry = model->entryAt(index.row());
        openOne = openOne || (entry && entry->GetFileName() == m_view->GetCurrentFilePath());
    }
    if (m_pPM && openOne) {
        m_pPM->SetSelectLut(lutIndex());
        m_pPM->RefreshImage();
        // A show renders again only between cache passes.
        std::unique_lock lock(m_view->profileChangeLock(), std::try_to_lock);
        if (lock.owns_lock()) OnSendImageScreenDisplay();
    }
}

// ---------------------------------------------------------------------------------------------
// List file

bool FileViewCommands::SetupProfile() {
    // WorkSpace 0 reads WorkProfilePath, any other value WorkProfileImage. InputMode 1 reads
    // InputProfilePath, 2 reads InputProfileImage, and any other mode copies the working profile.
    const qv::UserDefaults& d = qv::UserDefaults::standard();
    const int workSpace = d.getInt("WorkSpace", 0);
    const int inputMode = d.getInt("InputMode", 0);
    m_pWcsProfile = openProfile(d.getString(workSpace == 0 ? "WorkProfilePath" : "WorkProfileImage"));
    if (inputMode == 1 || inputMode == 2) {
        m_pInProfile = openProfile(d.getString(inputMode == 1 ? "InputProfilePath" : "InputProfileImage"));
    } else {
        // The copy makes the input profile a separate object from the working one.
        m_pInProfile = std::make_unique<CColorProfile>(*m_pWcsProfile);
    }
    uint32_t space = 0;
    // The input profile is replaced even when this reports no working space.
    return m_pWcsProfile->GetColorSpace(space);
}

void FileViewCommands::reportNoWorkingSpace() {
    // Without a working space every command stays off; the user is told why, once the
    // window that asked is up.
    QTimer::singleShot(0, this, [this] { qv::alertMessage(loc("IDS_NoWorkingSpace"), m_view); });
}

void FileViewCommands::ApplyProfileChoice() {
    if (!m_pPM || !m_view) {
        return;
    }
    // The display profile is read before the working and input profiles are set up again.
    const std::shared_ptr<CColorProfile> display = CColorProfile::GetDisplayProfile();
    if (!SetupProfile()) {
        // The project keeps the spaces it has.
        reportNoWorkingSpace();
        return;
    }
    if (!display) {
        return;
    }
    // The open image is held in the old working space: it is read again, at the stage it
    // shows, into the new one. The preview stays away from it until then.
    const std::string open = m_view->GetCurrentFilePath();
    // A reopen is needed only when a path is set and the project holds an image; otherwise stage 7
    // is kept.
    const bool reopen = !open.empty() && m_pPM->IsImageReady();
    const short stage = reopen ? m_pPM->GetStage() : 7;
    if (reopen) m_pPM->SetCheckStopDrawingImage(1);
    m_pPM->SetProfile(m_pWcsProfile.get(), m_pInProfile.get(), display);
    if (reopen) {
        // The current path is cleared first because Open refuses the path already open.
        m_view->SetCurrentFilePath(std::string());
        if (!Open(open, stage)) m_pPM->SetCheckStopDrawingImage(0);
    }
    m_view->UpdateViewData(false);
    m_view->UpdateReq();
}

void FileViewCommands::NewList() {
    // An empty profile would make a project that converts nothing right: without a working
    // space the project stays unready.
    const bool haveSpace = SetupProfile();
    if (m_pPM) {
        // Without a working space the project is made with null working and input profiles.
        m_pPM->NewProject(haveSpace ? m_pWcsProfile.get() : nullptr,
                          haveSpace ? m_pInProfile.get() : nullptr, CColorProfile::GetDisplayProfile());
    }
    if (!haveSpace) reportNoWorkingSpace();
    m_strListName.clear();
    if (m_view) {
        m_view->SetListName(std::string());
        m_view->SetCurrentFilePath(std::string());
        m_view->list().clear();
    }
    // Cleared after the list is emptied, so the empty new list never asks to be saved.
    m_fFileListChanged = false;
    if (m_view) {
        m_view->UpdateFileTable();
        m_view->UpdateViewData(false);
        m_view->UpdateReq();
    }
}

void FileViewCommands::OnBnClickedBtlistnew() {
    if (SaveModyfiedProject()) NewList();
}

bool FileViewCommands::SaveModyfiedProject() {
    // An empty or unchanged list needs no question, and the caller goes ahead.
    if (!m_view || m_view->list().count() == 0 || !m_fFileListChanged) {
        return true;
    }
    const int answer = qv::alertQuestion(loc("SaveList"), {loc("save"), loc("noSave"), loc("cancel")}, m_view);
    if (answer == 0) {
        // A cancelled save panel or a failed save stops the close or quit that asked.
        return DoListSave();
    }
    // Answer 1 (don't save) lets the caller go ahead; cancel or any other answer stops it.
    return answer == 1;
}

bool FileViewCommands::DoListSave() {
    std::optional<std::string> path;
    if (m_savePanel) {
        // The panel proposes the last list path, and an empty optional means the user cancelled.
        path = m_savePanel(m_strListPath);
    } else {
        const QString chosen = QFileDialog::getSaveFileName(
            m_view, loc("ProTitle"), qv::qStringFromPath(m_strListPath), "Image lists (*.qvl)");
        if (!chosen.isEmpty()) {
            QString p = chosen;
            // A name without the list extension gets ".qvl" added.
            if (QFileInfo(p).suffix() != qv::ImageListFile::kExtension) p += ".qvl";
            path = qv::pathFromQString(p);
        }
    }
    if (!path) {
        return false;
    }
    const bool saved = SaveList(*path);
    // The path and name change only when the file was written; the view is refreshed either way.
    if (saved) {
        m_strListPath = *path;
        m_strListName = *path;
        if (m_view) m_view->SetListName(*path);
    }
    if (m_view) {
        m_view->UpdateViewData(false);
        m_view->UpdateReq();
    }
    return saved;
}

bool FileViewCommands::SaveList(const std::string& path) {
    const std::vector<qv::ImageEntry> entries = m_view ? m_view->list().snapshot() : std::vector<qv::ImageEntry>{};
    // The list is written from a snapshot together with the current sort order.
    if (!qv::ImageListFile::Save(path, m_sort, entries)) {
        qv::alertMessage(loc("IDS_NotSavePathError"), m_view);
        return false;
    }
    m_fFileListChanged = false;
    return true;
}

void FileViewCommands::OnBnClickedBtlistsave() { DoListSave(); }

void FileViewCommands::OnBnClickedBtlistload() {
    const auto chosen = qv::fileChooser().chooseFile(loc("ProTitle"), {"qvl", "QVL"},
        QFileInfo(qv::qStringFromPath(m_strListPath)).absolutePath(), m_view);
    if (chosen) LoadList(qv::pathFromQString(*chosen));
}

void FileViewCommands::LoadList(const std::string& path) {
    // Cancelling the save question leaves the list, its name and path untouched.
    if (!SaveModyfiedProject()) {
        return;
    }
    // The name is set before loading, and the previous path is kept for the job, which puts it
    // back when the file cannot be read.
    const std::string previousPath = m_strListPath;
    m_strListPath = path;
    m_strListName = path;
    if (m_view) m_view->SetListName(path);
    if (SetupProfile() && m_pPM && m_pPM->LoadProject(path, m_pWcsProfile.get(), m_pInProfile.get(),
                                    CColorProfile::GetDisplayProfile())) {
        // The table stays locked until the job's last GUI step, so double clicks open nothing
        // meanwhile.
        if (m_view) m_view->SetTableLock(true);
        startJob([this, path, previousPath] { loadListJob(path, previousPath); });
    } else {
        // When the profiles or the project load fail, NewList drops everything, the new name
        // included.
        NewList();
    }
    if (m_view) m_view->SetCurrentFilePath(std::string());
}

void FileViewCommands::loadListJob(std::string path, std::string previousPath) {
    // Cleared before the load, so only missing files mark the loaded list as changed.
    m_fFileListChanged = false;
    qv::runOnMain([this] {
        m_view->list().clear();
        m_view->UpdateFileTable();
    }, true);
    fileProgCon* panel = m_host.fileProg;
    if (panel) panel->Show(4);
    const std::vector<std::string> luts = m_pPM ? m_pPM->GetLutNames() : std::vector<std::string>{};
    qv::ImageListFile::Loaded loaded = qv::ImageListFile::Load(
        path, luts, qv::localizedString("IDS_LUTNONE"), [panel](int done, int count) {
            if (!panel) return true;
            // Progress is shown before each entry: entry 1 of 4 shows 0, entry 4 shows 0.75.
            // Returning false cancels the load.
            panel->SetPos(static_cast<double>(done - 1) / static_cast<double>(count));
            return !panel->CheckCancelButton();
        });
    if (panel) panel->Hide();
    if (!loaded.readable) {
        // An empty list under that name would let the next save overwrite the file that
        // could not be read: the list stays nameless and the save panel proposes the last list.
        qv::runOnMain([this, path, previousPath] {
            m_strListPath = previousPath;
            m_strListName.clear();
            if (m_view) m_view->SetListName(std::string());
            qv::alertMessage(loc("IDS_ListReadError").arg(qv::qStringFromPath(path)), m_view);
        }, true);
    }
    // The sort is taken even from an unreadable file and is written by the next save.
    m_sort = loaded.sort;
    if (!loaded.notFound.empty()) {
        // Missing files make the list count as changed, so closing asks whether to save it.
        m_fFileListChanged = true;
        const std::vector<std::string> names = loaded.notFound;
        qv::runOnMain([this, names] { Alert(names); }, true);
    }
    // This runs even after a read failure: the list gets whatever came back, and the table is
    // unlocked.
    qv::runOnMain([this, entries = std::move(loaded.entries)]() mutable {
        m_view->list().replace(std::move(entries));
        m_view->SetTableLock(false);
        m_view->UpdateFileTable();
        m_view->UpdateViewData(false);
        m_view->UpdateReq();
    }, true);
}

void FileViewCommands::Alert(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // One missing file shows its path; several show only their count.
    const QString text = names.size() == 1
        ? loc("IDS_FileNotFound").arg(qv::qStringFromPath(names[0]))
        : loc("IDS_FilesNotFound").arg(names.size());
    qv::alertMessage(text, m_view);
}
