// The list pane's slide show and screen mode: starting and ending them, the cache thread's
// passes and rendering again after a display-profile change.

#include "shell/FileViewCommands.h"

#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "imagefiles/CImageEx.h"
#include "platform/CacheFolder.h"
#include "platform/ui/Alert.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/RunOnMain.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/FileView.h"
#include "shell/IconedCell.h"
#include "shell/OpenFailureText.h"
#include "shell/SlideShowFiles.h"
#include "shell/fileProgCon.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QScreen>

#include <filesystem>

namespace {

constexpr const char* kScreenFile = "SCREENDISP.tmp";

} // namespace

std::string FileViewCommands::slidePath(int position) const {
    return m_cacheDir + "/" + std::to_string(position) + ".tmp";
}

std::string FileViewCommands::screenPath() const { return m_cacheDir + "/" + kScreenFile; }

void FileViewCommands::removeCacheFolder() {
    if (!m_cacheDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_cacheDir, ec);
        m_cacheDir.clear();
    }
}

bool FileViewCommands::remakeCacheFolder() {
    removeCacheFolder();
    // A folder of our own inside the process's private cache folder: nobody else can read the
    // pictures or put anything in their place.
    m_cacheDir = qv::makePrivateFolder(qv::privateCacheDir(), "QV2-");
    return !m_cacheDir.empty();
}

bool FileViewCommands::writeSlide(const CImageEx* image, const std::string& path) const {
    return image && image->m_pImageRep &&
           qv::writeSlideImage(*image->m_pImageRep, path, m_slideWidth, m_slideHeight);
}

int FileViewCommands::selectedRow() const {
    QAbstractItemView* table = m_view->table();
    if (!table->selectionModel()) return -1;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (!rows.isEmpty()) return rows.first().row();
    return -1;
}

void FileViewCommands::endShow() {
    if (m_SSCon) {
        m_SSCon->stopSlideShow();
    }
}

void FileViewCommands::OnBnClickedBTSlideShow() {
    if (!m_view || !m_pPM) return;
    endShow();
    const int rows = m_view->list().count();
    if (rows == 0) return;
    // The first picture is rendered here, seconds for a large one; the wait cursor shows until
    // it is up in the show's window, or the show could not start.
    const qv::BusyCursor busy;
    QScreen* screen = m_host.showScreen ? m_host.showScreen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize px = screen->size() * screen->devicePixelRatio();
        m_slideWidth = px.width();
        m_slideHeight = px.height();
    }
    if (!remakeCacheFolder()) return;
    auto* con = new SSCon(this);
    con->setImageNum(rows);
    const int s = std::max(0, selectedRow());
    const qv::ImageEntry entry = m_view->list().at(s);
    std::unique_ptr<CImageEx> image = entry ? m_pPM->GetSlideShowImage(entry.get()) : nullptr;
    if (!image || !writeSlide(image.get(), slidePath(s))) {
        delete con;
        removeCacheFolder();
        m_view->UpdateFileTable();
        return;
    }
    image.reset();
    con->setOperationMode(qv::SlideShowState::kSlideShow);
    con->addImage(slidePath(s), s);
    con->setStartNum(s);
    m_SSCon = con;
    con->startSlideShow(this, screen);
    startCache(s);
    if (m_host.hideOperation) m_host.hideOperation(true);
    con->frontWindow();
}

void FileViewCommands::startCache(int start) {
    if (m_pThread) m_pThread->stop();
    m_iCacheStartIndex = start;
    QPointer<SSCon> con = m_SSCon;
    m_pThread = std::make_unique<qv::SlideCache>(
        con->slideSlots(), [this](int p) { return MakeCacheImage(p); }, &m_view->profileChangeLock(),
        [con](int p) {
            // The controller may be gone by the time the GUI thread gets to it.
            qv::postTo(con.data(), [con, p] { if (con) con->slotFilled(p); });
        });
    m_pThread->start(start);
}

std::string FileViewCommands::MakeCacheImage(int position) {
    // Keeps the preview poller away from the project while the pass uses it.
    m_pPM->SetCheckStopDrawingImage(1);
    std::string out;
    const qv::ImageEntry entry = m_view->list().at(position);
    std::error_code ec;
    if (entry && std::filesystem::is_regular_file(entry->GetFileName(), ec)) {
        std::unique_ptr<CImageEx> image = m_pPM->GetSlideShowImage(entry.get());
        if (writeSlide(image.get(), slidePath(position))) out = slidePath(position);
    }
    m_pPM->SetCheckStopDrawingImage(0);
    return out;
}

void FileViewCommands::OnEndSlideShow() {
    if (m_host.hideOperation) m_host.hideOperation(false);
    if (m_pPM) m_pPM->SetCheckStopDrawingImage(0);
    if (m_pThread) {
        m_pThread->stop();
        m_pThread.reset();
    }
    // Called from inside the controller: it goes once the event loop is back.
    if (m_SSCon) m_SSCon->deleteLater();
    m_SSCon = nullptr;
    removeCacheFolder();
}

void FileViewCommands::loadForScreen(int row) {
    const qv::ImageEntry entry = m_view->list().at(row);
    if (!entry) return;
    m_view->SetTableLock(true);
    m_pPM->SetCheckStopDrawingImage(1);
    const bool ready = m_pPM->IsImageReady();
    const short stage = ready ? m_pPM->GetStage() : 7;
    if (m_host.lockUI) m_host.lockUI();
    const short disp = m_pPM->GetDispImage();
    if (m_host.fileProg) m_host.fileProg->SetCancelHide(true);
    bool loaded = false;
    {
        CSetupCallbackForFileLoad adapter(m_pPM, m_host.fileProg);
        loaded = m_pPM->Load(entry, 0, nullptr) != 0;
        if (loaded) {
            CSetupCallbackForViewChange change(m_pPM, stage, m_host.procProg, 0);
            m_pPM->SwitchStage(stage, disp, 0);
        }
    }
    m_view->UpdateFileTable();
    m_view->UpdateReq();
    if (m_host.fileProg) m_host.fileProg->SetCancelHide(false);
    // Without an image the screen mode starts nothing: the user is told why, as when opening.
    const QString failure =
        qv::openFailureText(entry->GetFileName(), entry->GetErrorStatus(), loaded, false);
    if (!failure.isEmpty()) {
        qv::alertMessage(failure, m_view);
    }
    m_view->SetCurrentFilePath(loaded ? entry->GetFileName() : std::string());
    if (m_host.unlockUI) m_host.unlockUI();
    m_view->SetTableLock(false);
}

void FileViewCommands::OnBnClickedBtscreen() {
    if (!m_view || !m_pPM || m_pPM->CheckStopDrawingImage()) return;
    endShow();
    if (m_view->GetCurrentFilePath().empty() && selectedRow() < 0) return;
    // Opening and rendering the picture take seconds for a large one (see the slide show).
    const qv::BusyCursor busy;
    if (m_view->GetCurrentFilePath().empty()) {
        const int row = selectedRow();
        loadForScreen(row);
    }
    QScreen* screen = m_host.showScreen ? m_host.showScreen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize px = screen->size() * screen->devicePixelRatio();
        m_slideWidth = px.width();
        m_slideHeight = px.height();
    }
    auto* con = new SSCon(this);
    con->setImageNum(1);
    if (!remakeCacheFolder()) {
        delete con;
        return;
    }
    if (auto* lut = m_view->findChild<QComboBox*>("m_cmbSelectLut")) {
        m_pPM->SetSelectLut(std::max(0, lut->currentIndex()));
    }
    std::unique_ptr<CImageEx> image = m_pPM->GetImage();
    if (!image || !writeSlide(image.get(), screenPath())) {
        delete con;
        removeCacheFolder();
        return;
    }
    image.reset();
    con->setOperationMode(qv::SlideShowState::kScreenMode);
    con->addImage(screenPath(), 0);
    con->setStartNum(0);
    m_SSCon = con;
    con->startSlideShow(this, screen);
    if (m_host.hideOperation) m_host.hideOperation(true);
}

void FileViewCommands::OnSendImageScreenDisplay() {
    SSCon* con = m_SSCon.data();
    if (!con || !con->running() || !m_pPM) return;
    if (con->getOperationMode() == qv::SlideShowState::kScreenMode) {
        std::unique_ptr<CImageEx> image = m_pPM->GetImage();
        if (!image) return;
        std::remove(screenPath().c_str());
        if (writeSlide(image.get(), screenPath())) {
            con->addImage(screenPath(), 0);
        } else {
            con->errorAddImageIndex(0);
        }
        con->showImage();
        return;
    }
    int p = 0;
    int mode = 0;
    if (!con->changeDisplayProfile(p, mode)) return;
    if (!remakeCacheFolder()) return;
    const int rows = m_view->list().count();
    int cacheIndex = 0;
    if (mode == qv::SlideShowState::kPaused) {
        const qv::ImageEntry entry = m_view->list().at(p);
        std::unique_ptr<CImageEx> image = entry ? m_pPM->GetSlideShowImage(entry.get()) : nullptr;
        if (!image) {
            // The slide stays as it is; the cache renders the others for the new profile.
            m_iCacheStartIndex = p < rows ? p : 0;
            if (m_pThread) m_pThread->restart(m_iCacheStartIndex);
            return;
        }
        if (writeSlide(image.get(), slidePath(p))) {
            con->addImage(slidePath(p), p);
        } else {
            con->errorAddImageIndex(p);
        }
        con->showImage();
        cacheIndex = p < rows ? p : 0;
    } else {
        // While playing the position is one ahead of the slide on screen.
        cacheIndex = p - 1 < 0 ? rows - 1 : p - 1;
    }
    m_iCacheStartIndex = cacheIndex;
    if (m_pThread) m_pThread->restart(cacheIndex);
}
