/*
 * Drives the image-list pane: a table view over ImageListModel, built on the ImageList
 * m_vImageFileInfo, with a selection model that refuses changes while m_TableLock is raised. The
 * thumbnail worker reports through m_reload, a CoalescedUpdate that runs UpdateFileTable on the
 * GUI thread. Each reload resets the model and restores the selection and current row by entry
 * identity. Check clicks, header clicks and popup changes edit the list or the user defaults and
 * then reload. LockUI and UnlockUI bracket long work by disabling controls and raising the table
 * lock, and display-profile changes take m_ProfileChangeLock, which the slide show shares.
 */
#include "shell/FileView.h"

#include "display/wizard/WizardController.h"
#include "engine/CColorProfile.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/ui/RunOnMain.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/IconedCell.h"
#include "shell/ShellController.h"
#include "shell/Thumbnail.h"

#include "ui_FileView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>

namespace {

// Stage 7 runs every stage: the list opens images with all corrections.
constexpr short kAllStages = 7;
// Menu items whose state follows the pane.
constexpr int kMenuTagDisabled = 13;
// Tags 14 and 15 mirror the list-load and list-save buttons in validateMenuItem.
constexpr int kMenuTagListLoad = 14;
constexpr int kMenuTagListSave = 15;
// A display-profile change that meets a running slide-show pass tries again after it.
constexpr int kProfileRetryMs = 50;

// Refuses selection changes while the table lock is raised.
class LockableSelection : public QItemSelectionModel {
public:
    LockableSelection(QAbstractItemModel* model, std::function<bool()> locked, QObject* parent)
        : QItemSelectionModel(model, parent), m_locked(std::move(locked)) {}
    // Both select overloads are filtered, so clicks and keyboard moves change nothing while the
    // lock is up; UpdateFileTable calls the base select directly to restore rows regardless.
    void select(const QModelIndex& index, SelectionFlags command) override {
        if (!m_locked()) {
            QItemSelectionModel::select(index, command);
        }
    }
    void select(const QItemSelection& selection, SelectionFlags command) override {
        if (!m_locked()) {
            QItemSelectionModel::select(selection, command);
        }
    }

private:
    std::function<bool()> m_locked;
};

} // namespace

// Members start in declaration order: the list comes before the model and worker that read it, and
// m_reload before m_thumbnails, whose callback requests it. CoalescedUpdate hands a request from
// the worker's thread over to the GUI thread.
FileView::FileView(QWidget* parent)
    : ViewCommon(parent), ui(std::make_unique<Ui::FileView>()), m_model(m_vImageFileInfo, this),
      m_reload(this, [this] { UpdateFileTable(); }),
      m_thumbnails(m_vImageFileInfo, [this] { m_reload.request(); }) {
    ui->setupUi(this);
    IconTableView* t = ui->m_LSTFileTable;
    t->setModel(&m_model);
    // The table owns the selection model, whose lock test reads the atomic flag on each call.
    t->setSelectionModel(
        new LockableSelection(&m_model, [this] { return m_TableLock.load(); }, t));
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->horizontalHeader()->setSectionsClickable(true);
    // The folder column takes what the pane's width leaves, so the LUT column stays in view
    // without scrolling; the others keep their widths and the user may drag them.
    QHeaderView* header = t->horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(28);
    // Starting widths in pixels for columns 0, 1, 2 and 4; none is set for column 3, which
    // stretches below.
    t->setColumnWidth(0, 48);
    t->setColumnWidth(1, 28);
    t->setColumnWidth(2, 200);
    t->setColumnWidth(4, 130);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    // Check-box clicks in the model come back to clickCheck with their row.
    m_model.setCheckHandler([this](int row) { clickCheck(row); });
    // Must follow setSelectionModel: the connections go to the selection model in place at this
    // moment.
    connectActions();
    applyThumbnailTag(0, false);
    // Started last, once the model and the m_reload it reports to exist.
    m_thumbnails.start();
}

FileView::~FileView() {
    // The worker is stopped before any member is destroyed, so it cannot read the list or request
    // a reload during teardown.
    stopThumbnails();
}

IconTableView* FileView::table() const {
    return ui->m_LSTFileTable;
}

void FileView::connectActions() {
    IconTableView* t = ui->m_LSTFileTable;
    connect(t->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { didClickTableColumn(column); });
    connect(t->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    connect(t->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { shouldSelectRow(current.row()); });
    connect(ui->m_nShowThumbnail, &QComboBox::activated, this,
            [this] { OnCbnSelchangeCmbshowthumbnail(); });
    connect(ui->popupZoom, &QComboBox::activated, this, [this] { OnCbnSelchangeCmbzoom(); });
    connect(ui->m_BTHelp, &QPushButton::clicked, this, [this] { OnBnClickedBthelp(); });
    connect(ui->m_BTPref, &QPushButton::clicked, this, [this] { OnBnClickedBtpref(); });
    connect(ui->m_BTAbout, &QPushButton::clicked, this, [this] { OnBnClickedBtabout(); });
    connect(ui->m_BTEasyMode, &QPushButton::clicked, this, [this] { OnBnClickedBteasymode(); });
}

std::shared_ptr<ImageFileInfo> FileView::GetIFI(int index) const {
    return m_vImageFileInfo.at(index);
}

int FileView::GetImageFileInfoCountAll() const {
    return m_vImageFileInfo.count();
}

int FileView::GetImageFileInfoCountOnlyCheckOn() {
    return m_vImageFileInfo.checkedCount();
}

std::shared_ptr<ImageFileInfo> FileView::GetImageFileInfoCountOnlyCheckOnToIndex(int n) {
    return m_vImageFileInfo.checkedAt(n);
}

int FileView::GetFileFormatCount(int code) const {
    return m_vImageFileInfo.formatCount(code);
}

bool FileView::HaveCheckOnAndNotRawFile() const {
    return m_vImageFileInfo.haveCheckedNotRaw();
}

bool FileView::HaveCheckOnAndRawFile() const {
    return m_vImageFileInfo.haveCheckedRaw();
}

bool FileView::CanPrintIndex() const {
    return m_vImageFileInfo.checkedCount() > 0;
}

bool FileView::GetSelectedLutName(std::string& out) const {
    out = ui->m_cmbSelectLut->currentText().toStdString();
    // Always true; the text may be the localized no-LUT item at index 0.
    return true;
}

std::vector<std::string> FileView::lutNames() const {
    // Without a project there are no names, and the popup then holds only the no-LUT item.
    return m_pPM ? m_pPM->GetLutNames() : std::vector<std::string>{};
}

void FileView::clickCheck(int row) {
    // Ignored while locked or for a negative row.
    if (m_TableLock || row < 0) {
        return;
    }
    const qv::ImageEntry clicked = m_model.entryAt(row);
    if (!clicked) {
        return;
    }
    // The new flag is the inverse of the clicked row's: a checked clicked row gives 0 to every row
    // changed.
    const char value = clicked->GetParamB() ? 0 : 1;
    // rowsToCheck gets the selection as it stood before the click; every row it returns takes the
    // same value.
    const std::vector<int> rows = qv::rowsToCheck(row, oldIndexSet);
    for (int r : rows) {
        if (const qv::ImageEntry e = m_model.entryAt(r)) {
            e->SetParamB(value);
        }
    }
    // Copied because the reload can change the selection, and selectionChanged then rebuilds
    // oldIndexSet through tableViewSelectionDidChange.
    const std::set<int> keep = oldIndexSet;
    UpdateFileTable();
    // When several rows changed, the earlier selection is added back full-width, row by row, on
    // top of what the reload restored.
    if (rows.size() > 1) {
        QItemSelection selection;
        for (int r : keep) {
            selection.select(m_model.index(r, 0), m_model.index(r, ImageListModel::kColumns - 1));
        }
        ui->m_LSTFileTable->selectionModel()->select(selection, QItemSelectionModel::Select);
    }
}

void FileView::didClickTableColumn(int column) {
    m_sort.click(column);
    // Only sort positions 0 to 3 sort the list; any other position, -1 included, leaves the order
    // and the table as they are.
    const int i = m_sort.position(column);
    if (i < 0 || i > 3) {
        return;
    }
    // Passes the clicked column's direction and column 0's; the reload then shows the new order.
    m_vImageFileInfo.sort(column, m_sort.ascending(column), m_sort.ascending(0));
    UpdateFileTable();
}

bool FileView::shouldSelectRow(int row) {
    if (m_TableLock) {
        return false;
    }
    // Follows the current row: the LUT popup moves to the item that lutItemForName picks for that
    // entry's LUT name.
    if (const qv::ImageEntry e = m_model.entryAt(row)) {
        ui->m_cmbSelectLut->setCurrentIndex(qv::lutItemForName(e->GetLutName(), lutNames()));
    }
    return true;
}

void FileView::tableViewSelectionDidChange() {
    oldIndexSet.clear();
    // oldIndexSet holds one row number per selected row, however many of its columns are selected.
    for (const QModelIndex& i : ui->m_LSTFileTable->selectionModel()->selectedRows()) {
        oldIndexSet.insert(i.row());
    }
}

void FileView::PrepareToShow() {
    if (m_pPM) {
        // The progress object lives only for this block, around the stage switch; without a
        // controller it gets no processing-progress controller.
        CSetupCallbackForViewChange progress(m_pPM, m_Stage,
                                             appCon ? appCon->getProcProgCon() : nullptr, 0);
        m_pPM->SwitchStage(m_Stage, m_pPM->GetDispImage(), 0);
        UpdateFileTable();
    }
    qv::UserDefaults& d = qv::UserDefaults::standard();
    // Tag 0 when none is stored, applied without writing it back.
    applyThumbnailTag(d.getInt("nShowThumbnail", 0), false);
    // A key not yet stored leaves the field's current value.
    if (d.contains("strSaveFilePath")) {
        m_strSaveFilePath = d.getString("strSaveFilePath");
    }
    if (d.contains("nSaveFormat")) {
        m_nSaveFormat = d.getInt("nSaveFormat");
    }
    if (d.contains("nJpegQuality")) {
        m_nJpegQuality = d.getInt("nJpegQuality");
    }
    fillLutPopup();
}

void FileView::fillLutPopup() {
    ui->m_cmbSelectLut->clear();
    // Item 0 is always the no-LUT entry, so LUT names start at index 1.
    ui->m_cmbSelectLut->addItem(QString::fromStdString(qv::localizedString("IDS_LUTNONE")));
    for (const std::string& name : lutNames()) {
        ui->m_cmbSelectLut->addItem(QString::fromStdString(name));
    }
}

void FileView::setControlsEnabled(bool enabled) {
    // The list buttons, the LUT, zoom and thumbnail popups and the table are not in this set;
    // LockUI and UnlockUI handle them.
    for (QWidget* w : {static_cast<QWidget*>(ui->m_BTOpenFile), static_cast<QWidget*>(ui->m_BTFileResist),
                       static_cast<QWidget*>(ui->m_BTFileUnresist), static_cast<QWidget*>(ui->m_BTHelp),
                       static_cast<QWidget*>(ui->m_BTPref), static_cast<QWidget*>(ui->m_BTAbout),
                       static_cast<QWidget*>(ui->m_BTEasyMode), static_cast<QWidget*>(ui->m_BTNextImage),
                       static_cast<QWidget*>(ui->m_BTPrevImage), static_cast<QWidget*>(ui->m_BTScreen),
                       static_cast<QWidget*>(ui->m_BTSlideShow)}) {
        w->setEnabled(enabled);
    }
}

void FileView::UpdateViewData(bool save) {
    qv::checkMainThread("FileView::UpdateViewData");
    if (!save) {
        // The buttons follow project readiness: with no project, or one not ready, they stay
        // disabled, while the list buttons are always enabled. With save true only the thread
        // check runs.
        setControlsEnabled(m_pPM && m_pPM->IsReady());
        ui->m_BTListLoad->setEnabled(true);
        ui->m_BTListSave->setEnabled(true);
    }
}

void FileView::UpdateReq() {
    if (appCon) {
        appCon->UpdateFileInfoString();
        appCon->UpdateStageIndicator();
    }
}

void FileView::UpdateFileTable() {
    // A reload resets the model, which would drop the selection with every thumbnail made:
    // the selected entries and the current one stay selected wherever a sort moved them.
    IconTableView* t = ui->m_LSTFileTable;
    QItemSelectionModel* selection = t->selectionModel();
    // Entries are kept by object address rather than row number, because the reload can reorder
    // rows.
    std::set<const ImageFileInfo*> selected;
    for (const QModelIndex& i : selection->selectedRows()) {
        if (const qv::ImageEntry e = m_model.entryAt(i.row())) selected.insert(e.get());
    }
    const qv::ImageEntry current =
        t->currentIndex().isValid() ? m_model.entryAt(t->currentIndex().row()) : nullptr;
    m_model.reload();
    const int n = m_model.rowCount();
    auto wholeRow = [this](int r) {
        return QItemSelection(m_model.index(r, 0), m_model.index(r, ImageListModel::kColumns - 1));
    };
    QItemSelection keep;
    int currentRow = -1;
    int openRow = -1;
    // Example: an entry selected at row 2 that a sort moved to row 5 is selected again at row 5.
    for (int r = 0; r < n; ++r) {
        const qv::ImageEntry e = m_model.entryAt(r);
        if (selected.count(e.get())) keep.merge(wholeRow(r), QItemSelectionModel::Select);
        if (current && e == current) currentRow = r;
        // If the open file's path appears in more than one row, the last of them wins.
        if (!m_strCurrentFilePath.empty() && e->GetFileName() == m_strCurrentFilePath) openRow = r;
    }
    // A newly opened image takes the highlight, however it was opened; later reloads leave
    // the user's own choice alone.
    if (m_strCurrentFilePath != m_highlightedPath && openRow >= 0) {
        keep = wholeRow(openRow);
        currentRow = openRow;
        m_highlightedPath = m_strCurrentFilePath;
    } else if (m_strCurrentFilePath.empty()) {
        m_highlightedPath.clear();
    }
    if (currentRow >= 0) {
        // NoUpdate moves the current row without touching the selection, which the next step sets.
        selection->setCurrentIndex(m_model.index(currentRow, 0), QItemSelectionModel::NoUpdate);
    }
    // Restored past the table lock: this is no choice of the user's.
    selection->QItemSelectionModel::select(keep, QItemSelectionModel::ClearAndSelect);
}

void FileView::NoticeFileAdded() {
    // Skipped only when there is no project and the pane is hidden.
    if (!m_pPM && !isVisible()) {
        return;
    }
    UpdateFileTable();
    // The first call only checks the thread; the second sets the buttons' enabling.
    UpdateViewData(true);
    UpdateViewData(false);
}

void FileView::SetFileType(const std::string& text) {
    ui->m_strFileType->setFullText(QString::fromStdString(text));
}

void FileView::SetInColorSpace(const std::string& text) {
    ui->m_strInColorSpace->setFullText(QString::fromStdString(text));
}

void FileView::SetDisplayColorSpace(const std::string& text) {
    ui->m_strDisplayColorSpace->setFullText(QString::fromStdString(text));
}

void FileView::SetWorkColorSpace(const std::string& text) {
    ui->m_strWorkColorSpace->setFullText(QString::fromStdString(text));
}

void FileView::DeviceProfileNotification() {
    qv::checkMainThread("FileView::DeviceProfileNotification");
    // try_to_lock never blocks, and once held the lock covers every step below.
    std::unique_lock lock(m_ProfileChangeLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A slide-show pass holds it; the GUI thread never waits for a worker's lock.
        QTimer::singleShot(kProfileRetryMs, this, [this] { DeviceProfileNotification(); });
        return;
    }
    // No source, or a source that gives none, leaves no display to check.
    const std::optional<unsigned long> display =
        m_currentDisplay ? m_currentDisplay() : std::nullopt;
    // Stops when there is no project or display, or when CheckDisplayProfile returns false.
    if (!m_pPM || !display || !m_pPM->CheckDisplayProfile(*display)) {
        return;
    }
    // After the refresh the show's hook runs, then the readout and the wizard take up the new
    // profile.
    m_pPM->RefreshImage();
    if (m_profileChanged) {
        m_profileChanged();
    }
    if (const auto profile = CColorProfile::GetDisplayProfile()) {
        std::string description;
        profile->GetDesc(description);
        SetDisplayColorSpace(description);
    }
    if (wizardCon) {
        wizardCon->updataProfile();
    }
}

void FileView::LockUI() {
    qv::checkMainThread("FileView::LockUI");
    setControlsEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(ui->m_cmbSelectLut), static_cast<QWidget*>(ui->popupZoom),
                       static_cast<QWidget*>(ui->m_BTListLoad), static_cast<QWidget*>(ui->m_BTListSave),
                       static_cast<QWidget*>(ui->m_LSTFileTable), static_cast<QWidget*>(ui->m_nShowThumbnail)}) {
        w->setEnabled(false);
    }
    // Raised after the widgets are disabled. From here on clickCheck, shouldSelectRow and the
    // selection model ignore input.
    m_TableLock = true;
}

void FileView::UnlockUI() {
    qv::checkMainThread("FileView::UnlockUI");
    for (QWidget* w : {static_cast<QWidget*>(ui->m_LSTFileTable), static_cast<QWidget*>(ui->m_cmbSelectLut),
                       static_cast<QWidget*>(ui->popupZoom), static_cast<QWidget*>(ui->m_nShowThumbnail)}) {
        w->setEnabled(true);
    }
    // Lowered before UpdateViewData, which re-enables the other buttons by project state and the
    // list buttons always.
    m_TableLock = false;
    UpdateViewData(false);
}

bool FileView::validateMenuItem(int tag) const {
    // Unknown tags answer true, so only tags 13 to 15 can disable a menu item.
    switch (tag) {
    case kMenuTagDisabled:
        return false;
    case kMenuTagListLoad:
        return ui->m_BTListLoad->isEnabled();
    case kMenuTagListSave:
        return ui->m_BTListSave->isEnabled();
    default:
        return true;
    }
}

int FileView::thumbnailTag() const {
    return ui->m_nShowThumbnail->currentIndex();
}

void FileView::applyThumbnailTag(int tag, bool store) {
    const int height = qv::thumbnailRowHeight(tag);
    // A height of 0 marks a tag with no row height, and such a tag changes nothing.
    if (height == 0) {
        return;
    }
    ui->m_nShowThumbnail->setCurrentIndex(tag);
    // Every row takes the tag's height, and the model gets the tag too before the reload redraws.
    ui->m_LSTFileTable->verticalHeader()->setDefaultSectionSize(height);
    m_model.setThumbnailTag(tag);
    if (store) {
        // Only a choice made in the popup is stored.
        qv::UserDefaults::standard().setInt("nShowThumbnail", tag);
    }
    UpdateFileTable();
}

void FileView::OnCbnSelchangeCmbshowthumbnail() {
    applyThumbnailTag(ui->m_nShowThumbnail->currentIndex(), true);
}

void FileView::OnCbnSelchangeCmbzoom() {
    if (appCon) {
        appCon->OnCbnSelchangeZoom(ui->popupZoom->currentIndex());
    }
}

void FileView::OnBnClickedBthelp() {
    if (appCon) {
        appCon->OnHelpHuebrim();
    }
}

void FileView::OnBnClickedBtpref() {
    if (appCon) {
        appCon->OnFileOption();
    }
}

void FileView::OnBnClickedBtabout() {
    if (appCon) {
        appCon->OnAboutHuebrim();
    }
}

void FileView::OnBnClickedBteasymode() {
    if (appCon) {
        appCon->initWizard();
    }
}

void FileView::stopThumbnails() {
    m_thumbnails.stop();
}

qv::ThumbnailWorker::Hold FileView::holdThumbnails() {
    return m_thumbnails.hold();
}

void FileView::SetSaveTarget(const std::string& fullPath, int format, int quality) {
    const size_t slash = fullPath.rfind('/');
    // The folder keeps its trailing slash, so /a/b/c.jpg gives /a/b/; a path with no slash gives
    // an empty folder.
    m_strSaveFilePath = slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);
    m_strSaveFileFullPath = fullPath;
    m_nSaveFormat = format;
    m_nJpegQuality = quality;
    qv::UserDefaults& d = qv::UserDefaults::standard();
    // The folder, format and quality are stored; the full path is kept only in memory.
    d.setString("strSaveFilePath", m_strSaveFilePath);
    d.setInt("nSaveFormat", format);
    d.setInt("nJpegQuality", quality);
}

void FileView::GetSaveFormat(std::string& folder, int& format, int& quality) const {
    folder = m_strSaveFilePath;
    format = m_nSaveFormat;
    quality = m_nJpegQuality;
}
