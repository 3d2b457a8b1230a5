/*
 * Runs the modal options dialog that edits the user defaults. It covers the working-space and
 * input colour modes with their profiles, the sampling size, the OS colour management and start-up
 * message switches, and the working display, plus a raw-extension sub-dialog and the DNG converter
 * picker. initProfileName fills m_listing, whose order the profile pop-ups copy, so it must run
 * before showOptionPanel loads the stored state and runs the dialog. OK writes every field back in
 * one update. The monitor pop-up works through the MonitorChoice in m_pMDM, and a confirmed
 * display notifies the shell controller.
 */
#include "shell/OptionPaneller.h"

#include "engine/CColorProfile.h"
#include "platform/AppFolders.h"
#include "platform/SafeSave.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/plist/PlistText.h"
#include "platform/ui/Alert.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/PathText.h"
#include "platform/ui/FileChooser.h"
#include "shell/MonitorChoice.h"
#include "shell/ShellController.h"

#include "ui_OptionPaneller.h"
#include "ui_RawExtensionPanel.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

QString tr8(const char* key) {
    return QString::fromStdString(qv::localizedString(key));
}

qv::UserDefaults& defaults() {
    return qv::UserDefaults::standard();
}

constexpr const char* kDNGConverterName = "Adobe DNG Converter.app";

} // namespace

OptionPaneller::OptionPaneller(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::OptionPanel>()),
      rawUi(std::make_unique<Ui::rawPanel>()) {
    ui->setupUi(this);
    rawPanel = new QDialog(this);
    rawUi->setupUi(rawPanel);
    connect(rawUi->addButton, &QPushButton::clicked, this, [this] { OnAddRaw(); });
    connect(rawUi->deleteButton, &QPushButton::clicked, this, [this] { OnDeleteRaw(); });
    connect(rawUi->okButton, &QPushButton::clicked, this, [this] { OnRawOK(); });
    connect(rawUi->cancelButton, &QPushButton::clicked, this, [this] { OnRawCansel(); });
    // Button ids match the values wcsMode, inMode and the stored WorkSpace and InputMode use. For
    // the working space, 0 is list and 1 is image; for input, 0 is working space, 1 is list and 2
    // is image.
    auto* wcs = new QButtonGroup(this);
    wcs->addButton(ui->wcsModeList, 0);
    wcs->addButton(ui->wcsModeImage, 1);
    auto* in = new QButtonGroup(this);
    in->addButton(ui->inModeWorkSpace, 0);
    in->addButton(ui->inModeList, 1);
    in->addButton(ui->inModeImage, 2);
    ui->wcsModeList->setChecked(true);
    ui->inModeWorkSpace->setChecked(true);

    connect(ui->m_BTOK, &QPushButton::clicked, this, [this] { OnBnClickedOk(true); });
    connect(ui->m_BTCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(wcs, &QButtonGroup::idClicked, this, [this] { OnColorMode(); });
    connect(in, &QButtonGroup::idClicked, this, [this] { OnColorSelect(); });
    connect(ui->m_BTWcsBrowse, &QPushButton::clicked, this, [this] { OnBnClickedBtwcsbrowse(); });
    connect(ui->m_BTInBrowse, &QPushButton::clicked, this, [this] { OnBnClickedBtinbrowse(); });
    connect(ui->m_BTDNGConvBrowse, &QPushButton::clicked, this,
            [this] { OnBnClickedBtdngconvbrowse(); });
    connect(ui->m_BTEditRawExt, &QPushButton::clicked, this, [this] { OnBnClickedBteditrawext(); });
    connect(ui->popSampling, &QComboBox::activated, this, [this] { OnSampling(); });
    connect(ui->popMonitorList, &QComboBox::activated, this, [this] { OnPopMonitorList(); });
    // Checking buttons in code emits no idClicked, so the enable states are set here directly.
    OnColorMode();
    OnColorSelect();
}

OptionPaneller::~OptionPaneller() = default;

void OptionPaneller::initProfileName() {
    initProfileName(qv::ProfileListing::candidatePaths());
}

void OptionPaneller::initProfileName(const std::vector<std::string>& paths) {
    m_listing.build(paths);
    fillProfilePopups();
}

void OptionPaneller::exitProfileName() {
    m_listing.clear();
}

// Both pop-ups list descriptions in m_listing order, so a combo index is also an index into
// m_listing.paths(); loadPanelState and OnBnClickedOk rely on this.
void OptionPaneller::fillProfilePopups() {
    for (QComboBox* box : {ui->m_CMBWcsProfile, ui->m_CMBINProfile}) {
        box->clear();
        for (const std::string& d : m_listing.descriptions()) {
            box->addItem(QString::fromStdString(d));
        }
    }
}

int OptionPaneller::wcsMode() const {
    return ui->wcsModeImage->isChecked() ? 1 : 0;
}

int OptionPaneller::inMode() const {
    return ui->inModeImage->isChecked() ? 2 : ui->inModeList->isChecked() ? 1 : 0;
}

// Any value other than 1 selects the list mode, so an out-of-range stored value reads back as 0.
void OptionPaneller::setWcsMode(int mode) {
    (mode == 1 ? ui->wcsModeImage : ui->wcsModeList)->setChecked(true);
}

// Values other than 1 and 2 fall back to the working-space choice.
void OptionPaneller::setInMode(int mode) {
    (mode == 2 ? ui->inModeImage : mode == 1 ? ui->inModeList : ui->inModeWorkSpace)
        ->setChecked(true);
}

void OptionPaneller::loadPanelState() {
    // A stored path not in the listing leaves the pop-up where it was. With duplicate paths, the
    // last match wins.
    auto select = [this](QComboBox* box, const std::string& path) {
        const auto& paths = m_listing.paths();
        for (size_t i = 0; i < paths.size(); ++i) {
            if (paths[i] == path) {
                box->setCurrentIndex(int(i));
            }
        }
    };
    qv::UserDefaults& d = defaults();
    setWcsMode(d.getInt("WorkSpace", 0));
    setInMode(d.getInt("InputMode", 0));
    select(ui->m_CMBWcsProfile, d.getString("WorkProfilePath"));
    select(ui->m_CMBINProfile, d.getString("InputProfilePath"));
    ui->m_EDWcsExtract->setText(qv::qStringFromPath(d.getString("WorkProfileImage")));
    ui->m_EDInExtract->setText(qv::qStringFromPath(d.getString("InputProfileImage")));
    const int sampling = d.getInt("Sampling", 0);
    // A stored value outside 0..3 shows as the first entry.
    ui->popSampling->setCurrentIndex(sampling >= 0 && sampling <= 3 ? sampling : 0);

    // A missing IsUseOsCmm key means on.
    int useOsCmm = d.contains("IsUseOsCmm") ? d.getInt("IsUseOsCmm") : 1;
    const auto display = CColorProfile::GetDisplayProfile();
    if (display && !display->IsShaperMatrixType()) {
        // A table-based display profile cannot go through the program's own matrix path.
        d.setInt("IsUseOsCmm", 1);
        useOsCmm = 1;
        ui->m_chkUseColorSync->setEnabled(false);
    } else {
        ui->m_chkUseColorSync->setEnabled(true);
    }
    ui->m_chkUseColorSync->setChecked(useOsCmm != 0);
    ui->m_chkInitMsg->setChecked(d.getInt("InitMsg", 0) != 0);
    // setChecked emitted no idClicked, so the enable states and the OK button are refreshed here.
    OnColorMode();
    OnColorSelect();
}

bool OptionPaneller::showOptionPanel(qv::ShellController* controller) {
    appCon = controller;
    loadPanelState();
    adjustSize();
    // Centres on the parent's window, otherwise on the primary screen's free area. With neither,
    // the dialog keeps its position.
    const QRect area = parentWidget() ? parentWidget()->window()->geometry()
                       : QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect();
    if (area.isValid()) {
        move(area.center() - rect().center());
    }
    const int result = exec();
    // True when the dialog was ended with 1, as the OK path does after saving.
    return result == 1;
}

void OptionPaneller::OnBnClickedOk(bool fromButton) {
    qv::UserDefaults& d = defaults();
    if (fromButton) {
        // Without a monitor list there is no display to confirm.
        if (m_pMDM && ui->popMonitorList->count() > 0 && selectPopupList(false) == 0) {
            // Reached when selectPopupList returns 0 for an unsupported display or a declined
            // warning. The dialog then stays open and nothing is saved.
            return;
        }
        const auto& paths = m_listing.paths();
        // Gives an empty string when a pop-up has no valid selection.
        auto pathAt = [&](const QComboBox* box) {
            const int i = box->currentIndex();
            return i >= 0 && size_t(i) < paths.size() ? paths[size_t(i)] : std::string();
        };
        d.update([&](qv::PlistDict& v) {
            // Every value is stored as a string. With no selection (-1), display 0 is stored.
            v["DisplayID"] = qv::PlistValue(std::to_string(ui->popMonitorList->currentIndex() < 0
                                                               ? 0
                                                               : ui->popMonitorList->currentIndex()));
            v["IsUseOsCmm"] = qv::PlistValue(ui->m_chkUseColorSync->isChecked() ? "1" : "0");
            v["InitMsg"] = qv::PlistValue(ui->m_chkInitMsg->isChecked() ? "1" : "0");
            v["WorkSpace"] = qv::PlistValue(std::to_string(wcsMode()));
            v["WorkProfilePath"] = qv::PlistValue(pathAt(ui->m_CMBWcsProfile));
            v["WorkProfileImage"] = qv::PlistValue(qv::pathFromQString(ui->m_EDWcsExtract->text()));
            v["InputMode"] = qv::PlistValue(std::to_string(inMode()));
            v["InputProfilePath"] = qv::PlistValue(pathAt(ui->m_CMBINProfile));
            v["InputProfileImage"] = qv::PlistValue(qv::pathFromQString(ui->m_EDInExtract->text()));
            v["Sampling"] = qv::PlistValue(std::to_string(ui->popSampling->currentIndex()));
        });
        done(1);
        return;
    }
    // Without the button the defaults are reset, not saved. Both modes go to 0. The three profile
    // paths go to the default working-space profile, found by its localized description or by a
    // second one; when neither is listed, the paths are left alone. The dialog is not closed.
    const std::optional<size_t> found = [&] {
        auto i = m_listing.indexOfDescription(qv::localizedString("Default_Wcs_Profile_DescName"));
        return i ? i
                 : m_listing.indexOfDescription(
                       qv::localizedString("Default_Wcs_Profile_DescName2"));
    }();
    // The two switches keep their current values, written back with the same fallbacks of 1 and 0
    // that are used when reading.
    const int useOsCmm = d.contains("IsUseOsCmm") ? d.getInt("IsUseOsCmm") : 1;
    const int initMsg = d.getInt("InitMsg", 0);
    d.update([&](qv::PlistDict& v) {
        v["InputMode"] = qv::PlistValue("0");
        v["WorkSpace"] = qv::PlistValue("0");
        if (found) {
            const qv::PlistValue path(m_listing.paths()[*found]);
            v["DefaultWcsProfilePath"] = path;
            v["InputProfilePath"] = path;
            v["WorkProfilePath"] = path;
        }
        v["IsUseOsCmm"] = qv::PlistValue(std::to_string(useOsCmm));
        v["InitMsg"] = qv::PlistValue(std::to_string(initMsg));
    });
}

void OptionPaneller::OnCancel() {
    done(0);
}

void OptionPaneller::OnColorMode() {
    const int mode = wcsMode();
    OKButtonCheck();
    ui->m_CMBWcsProfile->setEnabled(mode == 0);
    ui->m_BTWcsBrowse->setEnabled(mode == 1);
}

void OptionPaneller::OnColorSelect() {
    const int mode = inMode();
    OKButtonCheck();
    ui->m_CMBINProfile->setEnabled(mode == 1);
    ui->m_BTInBrowse->setEnabled(mode == 2);
}

// OK is disabled while an image mode is chosen with no extracted image. The result is true in
// every case.
bool OptionPaneller::OKButtonCheck() {
    const bool inputOk = inMode() != 2 || !ui->m_EDInExtract->text().isEmpty();
    const bool wcsOk = wcsMode() != 1 || !ui->m_EDWcsExtract->text().isEmpty();
    ui->m_BTOK->setEnabled(inputOk && wcsOk);
    return true;
}

// The names are fixed, so each extraction replaces the previous one of the same kind.
std::string OptionPaneller::extractedProfilePath(bool input) {
    return qv::privateTempDir() + (input ? "/space.icc" : "/mode.icc");
}

void OptionPaneller::extractProfile(bool input) {
    const auto chosen = qv::fileChooser().chooseFile(
        QString(), {QStringLiteral("jpg"), QStringLiteral("tif"), QStringLiteral("jpeg"),
                    QStringLiteral("tiff")},
        QString(), this);
    if (!chosen) {
        return;
    }
    const std::string image = qv::pathFromQString(*chosen);
    CColorProfile embedded;
    std::vector<unsigned char> bytes;
    // An image with no embedded profile, or with an empty one, gets the same alert as a failed
    // save.
    if (!embedded.Creat(image, 0) || !embedded.GetImage(bytes) || bytes.empty()) {
        qv::alertMessage(tr8("ProfileNotFound"), this);
        return;
    }
    // SafeSave must open, write and commit. If any step fails, the edit field is left unchanged.
    qv::SafeSave save(extractedProfilePath(input));
    if (!save.open() || !save.write(bytes.data(), bytes.size()) || !save.commit()) {
        qv::alertMessage(tr8("ProfileNotFound"), this);
        return;
    }
    (input ? ui->m_EDInExtract : ui->m_EDWcsExtract)->setText(*chosen);
    // The field shows the source image, not the saved profile. OK is checked again because the
    // field may have been empty before.
    OKButtonCheck();
}

void OptionPaneller::OnBnClickedBtinbrowse() {
    extractProfile(true);
}

void OptionPaneller::OnBnClickedBtwcsbrowse() {
    extractProfile(false);
}

bool OptionPaneller::checkDNGConverter(const std::string& path) {
    // Only the last path component is compared, exactly and with its case.
    return std::filesystem::path(path).filename().string() == kDNGConverterName;
}

std::optional<std::string> OptionPaneller::getDNGVersion(const std::string& path) {
    qv::PlistValue info;
    // Reads the bundle's Info.plist. An unreadable file, a root that is not a dictionary, or a
    // missing or non-string CFBundleVersion gives nullopt.
    if (qv::readPlistFile(path + "/Contents/Info.plist", info) != qv::PlistFileStatus::Ok) {
        return std::nullopt;
    }
    const qv::PlistDict* dict = info.dict();
    if (!dict) {
        return std::nullopt;
    }
    const auto it = dict->find("CFBundleVersion");
    if (it == dict->end() || !it->second.string()) {
        return std::nullopt;
    }
    return *it->second.string();
}

bool OptionPaneller::isAcceptedDNGVersion(const std::string& version) {
    // Only the first three characters count: 3.2.1 reads as 3.2 and passes, 2.9 fails, and text
    // that does not start with a number fails.
    const std::string head = version.substr(0, 3);
    char* end = nullptr;
    const double number = std::strtod(head.c_str(), &end);
    return end != head.c_str() && number >= 3.2;
}

void OptionPaneller::OnBnClickedBtdngconvbrowse() {
    const auto chosen =
        qv::fileChooser().chooseFile(QString(), {QStringLiteral("app")}, QString(), this);
    if (!chosen) {
        return;
    }
    const std::string path = qv::pathFromQString(*chosen);
    // The name check runs first, so the plist is read only for a bundle with the converter's name.
    // Any failure shows an alert and keeps the previous path and version.
    const auto version = checkDNGConverter(path) ? getDNGVersion(path) : std::nullopt;
    if (!version || !isAcceptedDNGVersion(*version)) {
        qv::alertMessage(tr8("IDS_FileInvalid"), this);
        return;
    }
    ui->m_EDDNGConvPath->setText(*chosen);
    ui->m_EDDNGConvVer->setText(QString::fromStdString(*version));
}

void OptionPaneller::reloadRawTable() {
    // One row per extension in column 0, rebuilt from RawPluginPath each time.
    rawUi->rawTbl->setRowCount(numberOfRowsInTableView());
    for (int row = 0; row < numberOfRowsInTableView(); ++row) {
        rawUi->rawTbl->setItem(row, 0,
                               new QTableWidgetItem(QString::fromStdString(rawExtensionAt(row))));
    }
}

void OptionPaneller::OnAddRaw() {
    const std::string ext = rawUi->txtfRawExtension->text().toStdString();
    // No list, an empty field, or an extension already present (exact match) changes nothing and
    // skips the reload.
    if (!RawPluginPath || ext.empty() ||
        std::find(RawPluginPath->begin(), RawPluginPath->end(), ext) != RawPluginPath->end()) {
        return;
    }
    RawPluginPath->push_back(ext);
    reloadRawTable();
}

void OptionPaneller::OnDeleteRaw() {
    // The first nine rows are the built-in extensions.
    constexpr int kBuiltIn = 9;
    const int row = rawUi->rawTbl->currentRow();
    // Rows 0 to 8 are kept, and so are out-of-range rows such as -1 when nothing is selected. The
    // table is reloaded either way.
    if (RawPluginPath && row >= kBuiltIn && size_t(row) < RawPluginPath->size()) {
        RawPluginPath->erase(RawPluginPath->begin() + row);
    }
    reloadRawTable();
}

void OptionPaneller::OnRawOK() {
    // Ends the raw sub-dialog with 1; OnRawCansel ends it with 0.
    rawPanel->done(1);
}

void OptionPaneller::OnRawCansel() {
    rawPanel->done(0);
}

int OptionPaneller::numberOfRowsInTableView() const {
    return RawPluginPath ? int(RawPluginPath->size()) : 0;
}

std::string OptionPaneller::rawExtensionAt(int row) const {
    if (!RawPluginPath || row < 0 || size_t(row) >= RawPluginPath->size()) {
        return {};
    }
    return (*RawPluginPath)[size_t(row)];
}

// Only reads the choice; the value reaches the defaults when OK saves.
int OptionPaneller::OnSampling() {
    return ui->popSampling->currentIndex();
}

void OptionPaneller::setPopupMonitorList() {
    if (!m_pMDM) {
        return;
    }
    const std::vector<std::string> names = m_pMDM->displayNames();
    const int stored = defaults().getInt("DisplayID", 0);
    ui->popMonitorList->clear();
    // Entries read "1:name": the numbering starts at 1, while DisplayID counts from 0.
    for (size_t i = 0; i < names.size(); ++i) {
        ui->popMonitorList->addItem(
            QStringLiteral("%1:%2").arg(i + 1).arg(QString::fromStdString(names[i])));
    }
    int chosen = -1;
    // The stored display is kept if it exists and is supported; otherwise the first supported one
    // is used. Example: stored 2 out of three displays, with 2 unsupported and 0 supported,
    // chooses 0.
    if (stored >= 0 && size_t(stored) < names.size() && m_pMDM->IsSuppotMonitor(stored)) {
        chosen = stored;
    } else {
        for (size_t i = 0; i < names.size(); ++i) {
            if (m_pMDM->IsSuppotMonitor(int(i))) {
                chosen = int(i);
                break;
            }
        }
    }
    // With no supported display, nothing is selected and no DDC/CI probe is made.
    if (chosen < 0) {
        return;
    }
    ui->popMonitorList->setCurrentIndex(chosen);
    selectPopupList(true);
}

// Returns 0 for an unsupported display or a declined non-DDC/CI warning, -2 on the initial call,
// -1 when DDC/CI answered, and 1 when the user accepts a display without DDC/CI. An unsupported
// display changes nothing. Otherwise the display number and the DDC/CI result are recorded and the
// controller is told before the answer is judged.
int OptionPaneller::selectPopupList(bool initial) {
    const int index = ui->popMonitorList->currentIndex();
    if (!m_pMDM || index < 0 || !m_pMDM->IsSuppotMonitor(index)) {
        qv::alertQuestion(tr8("Not_Support_Display"), {tr8("YES")}, this);
        return 0;
    }
    {
        // The selection probes the monitor over DDC/CI: the window waits for the answer.
        const qv::BusyCursor busy;
        m_bDdcciEnable = m_pMDM->SelectMonitor(index);
    }
    m_iDispNum = index;
    if (appCon) {
        appCon->whenChangedMonitor();
    }
    if (initial) {
        return -2;
    }
    if (m_bDdcciEnable) {
        return -1;
    }
    // Answer 0 is the YES button.
    return qv::alertQuestion(tr8("Err_NotDdcciDisplay"), {tr8("YES"), tr8("NO")}, this) == 0
               ? 1
               : 0;
}
