/*
 * Runs a batch conversion of the image list's checked files and keeps its settings pane
 * consistent. Settings come from user defaults at each show. UpdateViewData(true) copies the size
 * boxes into m_nWidth and m_nHeight. UpdateViewData(false) writes the members back into the
 * widgets and decides which controls are enabled. Execute reads every input on the GUI thread,
 * locks the interface and calls PreBatch, then runs Batch on a worker thread. PostBatch,
 * re-enabling and unlocking are queued back to the GUI thread, and waitForBatch waits for that
 * step. OptionJpegDlg edits the JPEG quality on a 0–4 slider and hands it back through SLParam.
 */
#include "shell/BatchView.h"

#include "ui_BatchView.h"
#include "ui_OptionJpegDlg.h"

#include "engine/CProjectManage.h"
#include "engine/ProjectViews.h"
#include "engine/docs/CTrimmingDoc.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PathText.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/RunOnMain.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/ShellController.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace {

// Looks up a localized string by key and converts it to QString.
QString loc(const char* key) { return QString::fromStdString(qv::localizedString(key)); }

// Prefixes every settings key, so "Width" is stored as "BatchView_Width".
std::string batchKey(const char* name) { return std::string("BatchView_") + name; }

} // namespace

// ---------------------------------------------------------------------------------------------

OptionJpegDlg::OptionJpegDlg(BatchView* view, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::OptionJpegDlg>()), batchView(view) {
    ui->setupUi(this);
    // The slider value reaches the view only on OK, and it does so before the dialog closes with
    // 1.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, [this] {
        if (batchView) batchView->SLParam(ui->m_SLJpegQualty->value());
        done(1);
    });
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, [this] { done(0); });
}

OptionJpegDlg::~OptionJpegDlg() = default;

void OptionJpegDlg::prepare() {
    ui->m_SLJpegQualty->setRange(0, 4);
    // A stored quality outside 0–4, such as 7 or -1, falls back to 2.
    ui->m_SLJpegQualty->setValue(jpegValue >= 0 && jpegValue <= 4 ? jpegValue : 2);
}

int OptionJpegDlg::sliderValue() const { return ui->m_SLJpegQualty->value(); }

bool OptionJpegDlg::DoModal() {
    prepare();
    // True only when the dialog ended with 1, which the OK handler sets.
    return exec() == 1;
}

// ---------------------------------------------------------------------------------------------

BatchView::BatchView(QWidget* parent) : ViewCommon(parent), ui(std::make_unique<Ui::BatchView>()) {
    ui->setupUi(this);
    // Each item carries a tag, and formatTag reads the tag rather than the row index.
    ui->m_nSaveFormat->addItem("TIFF (16 bits a channel)", kFormatTags[0]);
    ui->m_nSaveFormat->addItem("JPEG", kFormatTags[1]);
    ui->m_nSaveFormat->addItem("TIFF (8 bits a channel)", kFormatTags[2]);
    ui->m_nSaveFormat->setCurrentIndex(1);
    // Item data 1 and 2 choose fixed or loaded parameter documents at execution; anything else
    // uses the current documents.
    ui->m_nCalibMode->addItem("Current settings", 0);
    ui->m_nCalibMode->addItem("Current settings, resized", 1);
    ui->m_nCalibMode->addItem("Parameter file, resized", 2);
    m_pDoc = std::make_unique<CTrimmingDoc>();
    // The size limits bound the spin boxes here and clamp the sizes again at execution.
    m_maxWidth = static_cast<int>(CTrimmingDoc::StGetMaxSizePixelWidth(0));
    m_minWidth = static_cast<int>(CTrimmingDoc::StGetMinSizePixelWidth(0));
    m_maxHeight = static_cast<int>(CTrimmingDoc::StGetMaxSizePixelHeight(0));
    m_minHeight = static_cast<int>(CTrimmingDoc::StGetMinSizePixelHeight(0));
    ui->m_EDWidth->setRange(m_minWidth, m_maxWidth);
    ui->m_EDHeight->setRange(m_minHeight, m_maxHeight);
    // Parented to the view, so Qt deletes the dialog with it.
    optionJpegDlg = new OptionJpegDlg(this, this);
    connectActions();
}

// Destroying a std::thread that is still joinable ends the program, so any running batch is waited
// for first.
BatchView::~BatchView() { waitForBatch(); }

void BatchView::setInterfaceLock(std::function<void()> lock, std::function<void()> unlock) {
    m_lock = std::move(lock);
    m_unlock = std::move(unlock);
}

void BatchView::waitForBatch() {
    // The batch ends through the GUI thread: keep it turning while waiting.
    while (m_running.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // m_running is cleared only by the GUI-thread step the worker queued, so the join that follows
    // collects a thread whose work is done.
    if (m_batch.joinable()) m_batch.join();
}

void BatchView::connectActions() {
    connect(ui->m_BTExecute, &QPushButton::clicked, this, [this] { OnBnClickedBtexecute(); });
    connect(ui->m_BTOK, &QPushButton::clicked, this, [this] { OnBnClickedBtok(); });
    connect(ui->m_BTDocFile, &QPushButton::clicked, this, [this] { OnBnClickedBtdocfile(); });
    connect(ui->m_BTSavePath, &QPushButton::clicked, this, [this] { OnBnClickedBtsavepath(); });
    connect(ui->m_BTSaveOption, &QPushButton::clicked, this, [this] { OnBnClickedBtsaveoption(); });
    // Saves before refreshing, so sizes typed into the boxes are not overwritten by stale member
    // values.
    auto refresh = [this] {
        UpdateViewData(true);
        UpdateViewData(false);
    };
    connect(ui->m_fSize, &QCheckBox::clicked, this, refresh);
    connect(ui->m_nCalibMode, &QComboBox::activated, this, refresh);
    connect(ui->m_nSaveFormat, &QComboBox::activated, this, refresh);
    connect(ui->m_strSavePath, &QLineEdit::textEdited, this, [this] { UpdateViewData(false); });
    connect(ui->m_EDWidth, &QSpinBox::editingFinished, this, [this] { OnEDWidth(); });
    connect(ui->m_EDHeight, &QSpinBox::editingFinished, this, [this] { OnEDHeight(); });
}

int BatchView::formatTag() const { return ui->m_nSaveFormat->currentData().toInt(); }
int BatchView::calibTag() const { return ui->m_nCalibMode->currentData().toInt(); }

// With min 10 and max 100, 5 gives 10, 500 gives 100 and 40 stays 40.
int BatchView::clampSize(int value, int min, int max) {
    return value < min ? min : std::min(value, max);
}

void BatchView::PrepareToShow() {
    if (m_pPM) {
        // The callback adapter lives only for the stage switch on the next line.
        CSetupCallbackForViewChange change(m_pPM, 7, appCon ? appCon->getProcProgCon() : nullptr, 0);
        m_pPM->SwitchStage(7, m_pPM->GetDispImage(), 0);
    }
    ReadIni(std::string());
}

void BatchView::PrepareToHide(bool) { WriteIni(std::string()); }

void BatchView::ReadIni(const std::string&) {
    // Read at every show and never written: the pane always starts from these settings.
    const qv::UserDefaults& d = qv::UserDefaults::standard();
    const int format = d.getInt(batchKey("FileFormat"), 1);
    ui->m_nSaveFormat->setCurrentIndex(format >= 0 && format < 3 ? format : 1);
    m_nJpegQuality = d.getInt(batchKey("JpegQuality"), 2);
    const int mode = d.getInt(batchKey("CalibMode"), 0);
    ui->m_nCalibMode->setCurrentIndex(mode >= 0 && mode < 3 ? mode : 0);
    if (d.contains(batchKey("DocFilePath"))) m_strDocFilePath = d.getString(batchKey("DocFilePath"));
    if (d.contains(batchKey("Size"))) ui->m_fSize->setChecked(d.getInt(batchKey("Size"), 0) != 0);
    m_nWidth = d.getInt(batchKey("Width"), 50);
    m_nHeight = d.getInt(batchKey("Height"), 50);
    if (d.contains(batchKey("SaveFolder"))) {
        ui->m_strSavePath->setText(qv::qStringFromPath(d.getString(batchKey("SaveFolder"))));
    }
    UpdateViewData(false);
}

void BatchView::UpdateViewData(bool save) {
    if (save) {
        m_nWidth = ui->m_EDWidth->value();
        m_nHeight = ui->m_EDHeight->value();
        return;
    }
    // Without a project manager or file view the count stays 0, which keeps Execute disabled.
    int count = 0;
    if (m_pPM && m_pFileView) count = m_pFileView->GetImageFileInfoCountOnlyCheckOn();
    ui->m_nFileCount->setText(QString::number(count));
    ui->m_BTSaveOption->setEnabled(formatTag() == kJpegFormat);
    const int mode = calibTag();
    // Execute needs a save folder, at least one checked file and, in mode 2, a parameter file.
    ui->m_BTExecute->setEnabled(!ui->m_strSavePath->text().isEmpty() && count >= 1 &&
                                !(mode == 2 && m_strDocFilePath.empty()));
    ui->m_EDDocFile->setEnabled(mode == 2);
    ui->m_BTDocFile->setEnabled(mode == 2);
    ui->m_EDDocFile->setText(QFileInfo(qv::qStringFromPath(m_strDocFilePath)).fileName());
    ui->m_EDWidth->setValue(m_nWidth);
    ui->m_EDHeight->setValue(m_nHeight);
    // The size boxes are usable only in the resizing modes and only when the size box is ticked.
    const bool sizeChoice = mode != 0;
    ui->m_fSize->setEnabled(sizeChoice);
    ui->m_STSize->setEnabled(sizeChoice);
    const bool sizes = sizeChoice && ui->m_fSize->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui->m_STWidth), static_cast<QWidget*>(ui->m_EDWidth),
                       static_cast<QWidget*>(ui->m_STHeight), static_cast<QWidget*>(ui->m_EDHeight)}) {
        w->setEnabled(sizes);
    }
}

void BatchView::setControlsEnabled(bool enabled) {
    // OK is included so the pane cannot be left while a batch runs.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->m_BTDocFile, ui->m_BTExecute, ui->m_BTSaveOption, ui->m_fSize, ui->m_EDDocFile,
             ui->m_EDHeight, ui->m_EDWidth, ui->m_nCalibMode, ui->m_nSaveFormat, ui->m_STHeight,
             ui->m_STSize, ui->m_STWidth, ui->m_strSavePath, ui->m_BTSavePath, ui->m_BTOK}) {
        w->setEnabled(enabled);
    }
}

void BatchView::OnBnClickedBtok() {
    // Clearing focus ends an edit in progress, so a spin box's editingFinished runs before the
    // values are saved.
    if (appCon && appCon->viewWindow()) {
        if (QWidget* focus = appCon->viewWindow()->focusWidget()) focus->clearFocus();
    }
    UpdateViewData(true);
    DoOk();
    if (appCon) appCon->OnViewOKCommon(this);
}

void BatchView::OnBnClickedBtdocfile() {
    const auto path = qv::fileChooser().chooseFile(loc("OpenHBPFile"), {"hbp"}, QString(), this);
    if (!path) return;
    // Saves the sizes first, because the refresh below writes the members back into the boxes.
    UpdateViewData(true);
    m_strDocFilePath = qv::pathFromQString(*path);
    UpdateViewData(false);
}

void BatchView::OnBnClickedBtsavepath() {
    const auto folder = qv::fileChooser().chooseFolder(loc("ProTitle"), ui->m_strSavePath->text(), this);
    if (!folder) return;
    ui->m_strSavePath->setText(*folder);
    UpdateViewData(false);
}

void BatchView::OnBnClickedBtsaveoption() {
    optionJpegDlg->SetJpegQuality(m_nJpegQuality);
    // The result is not read here; an accepted quality arrives through SLParam.
    optionJpegDlg->DoModal();
}

void BatchView::OnEDWidth() {
    UpdateViewData(true);
    UpdateViewData(false);
}

void BatchView::OnEDHeight() {
    UpdateViewData(true);
    UpdateViewData(false);
}

void BatchView::NoticeFileAdded() {
    // Refreshes the file count when files arrive.
    if (m_pPM || isVisible()) UpdateViewData(false);
}

void BatchView::OnBnClickedBtexecute() {
    // A second click during a batch does nothing.
    if (m_running) return;
    if (QWidget* focus = focusWidget()) focus->clearFocus();
    UpdateViewData(true);
    const int mode = calibTag();
    if (mode == 2) {
        std::error_code ec;
        // Mode 2 stops with an alert naming the path unless it is an existing regular file.
        if (m_strDocFilePath.empty() || !std::filesystem::is_regular_file(m_strDocFilePath, ec)) {
            qv::alertMessage(loc("IDS_DocFilePathError").arg(QString::fromStdString(m_strDocFilePath)), this);
            return;
        }
    }
    if (!m_pPM) return;
    waitForBatch();

    // Everything the worker needs is read here, and what touches the previews the GUI thread
    // draws (PreBatch frees them) happens here too, before the worker exists.
    const CProjectManage::BatchMode batchMode = mode == 1   ? CProjectManage::kBatchFixedDocs
                                                : mode == 2 ? CProjectManage::kBatchLoadDocs
                                                            : CProjectManage::kBatchUseDocs;
    const std::string folder = qv::pathFromQString(ui->m_strSavePath->text());
    const int format = formatTag();
    const bool resize = ui->m_fSize->isChecked();
    // Stored sizes come unchecked from user defaults, so they are clamped to the document's limits
    // here.
    const long width = clampSize(m_nWidth, m_minWidth, m_maxWidth);
    const long height = clampSize(m_nHeight, m_minHeight, m_maxHeight);
    const std::string docPath = m_strDocFilePath;
    batchProgCon* panel = appCon ? appCon->getBatchProgCon() : nullptr;

    // The interface is locked before PreBatch frees the previews the GUI thread draws.
    if (m_lock) m_lock();
    setControlsEnabled(false);
    m_pPM->SetJpegQuality(m_nJpegQuality);
    m_pPM->SetSaveFolder(folder);
    m_pPM->SetFileFormat(format);
    m_pPM->PreBatch();
    m_running = true;
    // The worker gets the project manager by value and never reads the member.
    CProjectManage* pm = m_pPM;
    m_batch = std::thread([this, pm, panel, batchMode, docPath, resize, width, height] {
        {
            CSetupCallbackForBatch adapter(pm, panel);
            pm->Batch(batchMode, docPath, resize ? 1 : 0, width, height);
        }
        // Clearing m_running on the GUI thread is what ends waitForBatch's loop, and unlocking
        // comes last, after the controls are re-enabled.
        qv::runOnMain([this, pm] {
            pm->PostBatch();
            setControlsEnabled(true);
            UpdateViewData(false);
            m_running = false;
            if (m_unlock) m_unlock();
        }, true);
    });
}
