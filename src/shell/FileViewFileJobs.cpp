// The list pane's single-image save, copy command and parameter-document commands. Nothing in
// the program's windows sends them yet; the stage editors will.

#include "shell/FileViewCommands.h"

#include "engine/CProjectManage.h"
#include "engine/docs/CTrimmingDoc.h"
#include "platform/StringTable.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PathText.h"
#include "platform/ui/FileChooser.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/FileView.h"

#include <QFileDialog>

#include <cstdio>
#include <filesystem>

namespace {

QString loc(const char* key) { return QString::fromStdString(qv::localizedString(key)); }

// The parameter document's file type.
constexpr const char* kDocExtension = "hbp";

} // namespace

// The lambda holds its own copies of path, format and quality, and the adapter built in its body
// lasts exactly as long as the SaveCurrentImage call.
void FileViewCommands::Save(const std::string& path, int format, int quality) {
    if (!m_view || !m_pPM) return;
    m_view->SetSaveTarget(path, format, quality);
    startJob([this, path, format, quality] {
        CSetupCallbackForFileSave adapter(m_pPM, m_host.fileProg);
        m_pPM->SaveCurrentImage(path, format, quality);
    });
}

// With no view the three out-parameters are left as the caller set them.
void FileViewCommands::GetSaveFormat(std::string& folder, int& format, int& quality) const {
    if (m_view) m_view->GetSaveFormat(folder, format, quality);
}

// Picks the first free log name in the folder: Copy_log.txt, then Copy_log_00001.txt,
// Copy_log_00002.txt and so on; symlink_status makes a name held by a symlink, even a dangling
// one, count as taken.
std::string FileViewCommands::CopyLogPath(const std::string& folder) {
    const std::string base = (std::filesystem::path(folder) / "Copy_log").string();
    std::error_code ec;
    std::string path = base + ".txt";
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(path, ec)); ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "_%05d", n);
        path = base + number + ".txt";
    }
    return path;
}

void FileViewCommands::OnBnClickedBtfilecopy() {
    if (!m_view || !m_view->CanPrintIndex() || !m_view->HaveCheckOnAndNotRawFile()) return;
    const auto folder = qv::fileChooser().chooseFolder(loc("CopyTitle"), QString(), m_view);
    if (!folder) return;
    const std::string target = qv::pathFromQString(*folder);
    // The job does no work, so it needs no thread and no interface lock.
    CopyThread(target, CopyLogPath(target));
}

void FileViewCommands::CopyThread(const std::string&, const std::string&) {}

void FileViewCommands::OnParamImport() {
    if (!m_view || !m_pPM) return;
    // Stage and displayed image are read before the document loads, so a successful load switches
    // the view back to the same place.
    const short stage = m_pPM->GetStage();
    const short disp = m_pPM->GetDispImage();
    const auto chosen = qv::fileChooser().chooseFile(loc("OpenHBPFile"), {kDocExtension}, QString(), m_view);
    if (!chosen) return;
    const std::string path = qv::pathFromQString(*chosen);
    m_view->SetDocPathPtr(path);
    if (m_pPM->LoadDoc(path) && m_pPM->IsImageReady()) {
        // The loaded trimming settings are copied, refitted to the width and height at stage 2 and
        // to the DPI, then set back.
        CTrimmingDoc trimming = m_pPM->m_TrimmingDoc;
        // The DPI is passed only when it lies strictly between 0 and 1e9, which keeps the cast to
        // long in range; a NaN fails both tests and gives 0, and 300.7 gives 300.
        const float dpi = m_pPM->GetDPI();
        trimming.Update(0, m_pPM->GetWidthAtStage(2), m_pPM->GetHeightAtStage(2),
                        dpi > 0 && dpi < 1e9f ? static_cast<long>(dpi) : 0);
        m_pPM->SetTrimmingDoc(trimming);
        CSetupCallbackForViewChange change(m_pPM, stage, m_host.procProg, 1);
        m_pPM->SwitchStage(stage, disp, 1);
    }
    m_view->UpdateReq();
}

void FileViewCommands::OnParamExport() {
    if (!m_view || !m_pPM) return;
    const std::string current = m_view->GetDocPath();
    std::optional<std::string> chosen;
    // A panel in m_docSavePanel takes the place of the Qt dialog; a cancelled Qt dialog returns an
    // empty name and so no path.
    if (m_docSavePanel) {
        chosen = m_docSavePanel(current);
    } else {
        const QString name = QFileDialog::getSaveFileName(m_view, loc("ProTitle"), qv::qStringFromPath(current));
        if (!name.isEmpty()) chosen = qv::pathFromQString(name);
    }
    if (!chosen) return;
    std::string path = *chosen;
    // The test is exact: report.txt becomes report.txt.hbp and report.HBP becomes report.HBP.hbp,
    // while report.hbp is kept.
    if (std::filesystem::path(path).extension().string() != std::string(".") + kDocExtension) {
        path += std::string(".") + kDocExtension;
    }
    // The view's document path changes only on a successful save; the view data is refreshed
    // either way.
    if (m_pPM->SaveDoc(path)) {
        m_view->SetDocPathPtr(path);
    }
    m_view->UpdateViewData(false);
}

void FileViewCommands::OnParamReset() {
    if (!m_view || !m_pPM) return;
    // Button 0 is OK; any other answer leaves the parameters untouched.
    if (qv::alertQuestion(loc("IDS_PARAM_RESET"), {"OK", loc("cancel")}, m_view) != 0) return;
    const short stage = m_pPM->GetStage();
    const short disp = m_pPM->GetDispImage();
    m_pPM->InitDoc();
    if (m_pPM->IsImageReady()) {
        CSetupCallbackForViewChange change(m_pPM, stage, m_host.procProg, 0);
        m_pPM->SwitchStage(stage, disp, 1);
    }
    m_view->UpdateViewData(false);
    m_view->UpdateReq();
}
