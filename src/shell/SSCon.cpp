/*
 * Runs a full-screen slide show, or a screen mode that ends on a click, over slide files that
 * another thread renders into shared slots. SSCon owns the slots, the play state, a timer, a
 * floating control panel and a frameless fading window whose SSView draws the current picture
 * fitted on black. startSlideShow must come first: it creates the window, which reports pointer
 * moves, clicks and Escape back to the controller. stopSlideShow fades the window out, removes the
 * slide files and tells the owner. While playing, each tick shows the picture read ahead on the
 * previous tick and reads the next; pending slots are resumed from slotFilled.
 */
#include "shell/SSCon.h"

#include "platform/UserDefaults.h"
#include "shell/SlideShowFiles.h"

#include "ui_SSOption.h"
#include "ui_SSPanel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

#include <cstdio>

namespace {

// The first slide stays half a second longer than the interval.
constexpr int kFirstTickMs = 500;
// About a tenth of a second each way.
constexpr int kFadeMs = 100;
constexpr const char* kIntervalKey = "SSInterval";

// A stored interval below 1, including a missing key read as 0, becomes 5 seconds.
int storedInterval() {
    return qv::SlideShowState::intervalSeconds(qv::UserDefaults::standard().getInt(kIntervalKey, 0));
}

// A slot names a file only once rendered; the pending and failed markers, and the empty string
// returned for an index out of range, must never be passed to the reader.
bool isPath(const std::string& slot) {
    return !slot.empty() && slot != qv::SlideSlots::kPending && slot != qv::SlideSlots::kFailed;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SSView

SSView::SSView(QWidget* parent) : QWidget(parent) {
    // paintEvent fills every pixel with black first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void SSView::setImageRep(const QImage& image) {
    mRep = image;
    // repaint() paints at once instead of queuing an update, so the new slide is on screen when
    // the call returns.
    repaint();
}

QRectF SSView::fittedRect(const QSizeF& area, const QSize& image) {
    // An image with no pixels yields an empty rectangle and avoids a division by zero.
    if (image.width() <= 0 || image.height() <= 0) {
        return QRectF();
    }
    // The smaller ratio keeps the proportions and may enlarge: an 800x600 image in 1920x1080 gets
    // min(2.4, 1.8) = 1.8, so 1440x1080 at (240, 0).
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const double w = image.width() * scale;
    const double h = image.height() * scale;
    return QRectF((area.width() - w) * 0.5, (area.height() - h) * 0.5, w, h);
}

void SSView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Before any slide is set, only the black fill shows.
    if (mRep.isNull()) {
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fittedRect(QSizeF(size()), mRep.size()), mRep);
}

// ---------------------------------------------------------------------------------------------
// SSWnd

SSWnd::SSWnd(QScreen* screen, std::function<void()> onMouseMove, std::function<void()> onEscape)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_onMove(std::move(onMouseMove)),
      m_onEscape(std::move(onEscape)) {
    setObjectName("SSWnd");
    // close() alone does not delete the window; the fade-out deletes it with deleteLater when it
    // ends.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // Starts invisible so that showWindow(true) can fade it in from 0.
    setWindowOpacity(0.0);
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    m_view = new SSView(this);
    m_view->setGeometry(rect());
}

void SSWnd::showWindow(bool fadeIn) {
    // The animation is a child of the window and deletes itself when stopped, so nothing else has
    // to keep it.
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeMs);
    // Fading out starts from the current opacity, so leaving during a fade-in does not jump to
    // fully visible first.
    fade->setStartValue(fadeIn ? 0.0 : windowOpacity());
    fade->setEndValue(fadeIn ? 1.0 : 0.0);
    if (!fadeIn) {
        // The owner may be gone before the fade ends (the list deletes its controller as soon
        // as the show ends): a window on its way out answers nothing more.
        m_onMove = {};
        m_onClick = {};
        m_onEscape = {};
        connect(fade, &QPropertyAnimation::finished, this, [this] {
            close();
            deleteLater();
        });
    }
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void SSWnd::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking is on, so every move is forwarded, even with no button pressed.
    if (m_onMove) m_onMove();
    QWidget::mouseMoveEvent(event);
}

void SSWnd::mousePressEvent(QMouseEvent* event) {
    // A set click handler consumes the press; without one, QWidget handles it as usual.
    if (m_onClick) {
        m_onClick();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SSWnd::keyPressEvent(QKeyEvent* event) {
    // Other keys, and Escape once fade-out has dropped the handler, go to QWidget.
    if (event->key() == Qt::Key_Escape && m_onEscape) {
        m_onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// SSPanel

SSPanel::SSPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::SSPanel>()) {
    ui->setupUi(this);
    setObjectName("mPanel");
}

SSPanel::~SSPanel() = default;

// ---------------------------------------------------------------------------------------------
// SSCon

SSCon::SSCon(QObject* parent) : QObject(parent), mPanel(std::make_unique<SSPanel>()) {
    // Every tick goes through onTimer, which ignores ticks outside a running slide show.
    connect(&mTimer, &QTimer::timeout, this, [this] { onTimer(); });
    Ui::SSPanel& f = mPanel->form();
    // Each panel button calls the matching public handler.
    connect(f.btPrev, &QToolButton::clicked, this, [this] { onSSPrev(); });
    connect(f.btPlay, &QToolButton::clicked, this, [this] { onSSPlay(); });
    connect(f.btPause, &QToolButton::clicked, this, [this] { onSSPause(); });
    connect(f.btNext, &QToolButton::clicked, this, [this] { onSSNext(); });
    connect(f.btOption, &QToolButton::clicked, this, [this] { onSSOption(); });
    connect(f.btStop, &QToolButton::clicked, this, [this] { onSSStop(); });
}

SSCon::~SSCon() {
    mTimer.stop();
    // After stopSlideShow, takePaths has already emptied the slots, so no file is removed twice.
    for (const std::string& path : mArray.takePaths()) {
        std::remove(path.c_str());
    }
    // Deleting through data(): when the window has already deleted itself after fading, the
    // QPointer is null and the delete does nothing.
    delete mWnd.data();
}

void SSCon::setImageNum(int n) {
    for (int i = 0; i < n; ++i) {
        // Setting the index equal to count appends, so this adds n pending slots after any
        // existing ones.
        mArray.set(mArray.count(), qv::SlideSlots::kPending);
    }
}

void SSCon::setImageArray(const std::vector<std::string>& values) {
    // reset makes every slot pending; each value then replaces one, leaving exactly values.size()
    // slots.
    mArray.reset(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        mArray.set(static_cast<int>(i), values[i]);
    }
}

QImage SSCon::read(const std::string& path) const {
    // An injected reader replaces decoding the file with readSlideImage.
    return m_reader ? m_reader(path) : qv::readSlideImage(path);
}

bool SSCon::panelShown() const { return mPanel && mPanel->isVisible(); }

QImage SSCon::shownImage() const { return mWnd ? mWnd->view()->imageRep() : QImage(); }

void SSCon::startSlideShow(Owner* owner, QScreen* screen) {
    m_interval = storedInterval();
    dropReadAhead();
    // onTimer switches the timer to the full interval on this first, shorter tick.
    mTimer.start(kFirstTickMs);
    mWnd = new SSWnd(screen, [this] { onMouseMove(); }, [this] { stopSlideShow(); });
    const QRect f = screen ? screen->geometry() : mWnd->geometry();
    mPanel->adjustSize();
    // Top-right corner of the screen, or of the window's own geometry without a screen; adjustSize
    // runs first so the width is final.
    mPanel->move(f.x() + f.width() - mPanel->width(), f.y());
    mWnd->showFullScreen();
    mWnd->showWindow(true);
    mFileView = owner;
    m_running = true;
    if (m_state.mOpeMode == qv::SlideShowState::kSlideShow) {
        mPanel->show();
        hidePointer(true);
        m_state.mShowMode = qv::SlideShowState::kPlaying;
        showImage();
        // While playing, mIndex always names the slide to read ahead, one past the slide on
        // screen; play, pause, next and previous all allow for this.
        m_state.mIndex = m_state.wrapForward(m_state.mIndex, mArray.count());
        // In slide-show mode, clicks do nothing and the panel controls the show.
        mWnd->SetMouseDownDelegate({});
    } else {
        mPanel->hide();
        m_state.mShowMode = qv::SlideShowState::kPaused;
        showImage();
        // In screen mode the show stays paused with no panel, and any click ends it through
        // onMouseDown.
        mWnd->SetMouseDownDelegate([this] { onMouseDown(); });
    }
    // Raising and activating the window gives it keyboard focus, so Escape reaches it.
    frontWindow();
}

void SSCon::stopSlideShow() {
    // Escape, the stop button and the owner may each call this; only the first call while running
    // has any effect.
    if (!m_running) {
        return;
    }
    m_running = false;
    if (mWnd) {
        // The window closes and deletes itself when faded out.
        mWnd->SetMouseDownDelegate({});
        mWnd->showWindow(false);
        mWnd = nullptr;
    }
    mTimer.stop();
    mPanel->hide();
    // takePaths empties the slots as it returns the rendered paths, so the destructor finds none
    // left.
    for (const std::string& path : mArray.takePaths()) {
        std::remove(path.c_str());
    }
    dropReadAhead();
    m_waitShow = -1;
    m_waitStep = 0;
    hidePointer(false);
    // The owner is cleared before it is told, and nothing follows the call, because the owner may
    // release the controller in response.
    if (Owner* owner = mFileView) {
        mFileView = nullptr;
        owner->OnEndSlideShow();
    }
}

void SSCon::dropReadAhead() {
    // mRep is the picture read ahead for the next tick. Dropping it, with readAhead at -1, makes
    // the next tick read afresh instead of showing a stale slide.
    mRep = QImage();
    m_state.readAhead = -1;
    m_waitReadAhead = -1;
    m_tickOwed = false;
}

SSCon::Shown SSCon::showImage() {
    dropReadAhead();
    // A direct show cancels earlier waits, so a slot reported later cannot replace what this call
    // chose.
    m_waitShow = -1;
    m_waitStep = 0;
    const int count = mArray.count();
    // An empty list or an index outside it counts as shown, so step stops instead of looping.
    if (count == 0 || m_state.mIndex >= count || m_state.mIndex < 0) {
        return Shown::Yes;
    }
    const std::string slot = mArray.at(m_state.mIndex);
    // A failed slot, or any slot while the display profile is being changed, gives No so that step
    // tries another.
    if (slot == qv::SlideSlots::kFailed || m_bSlideShowLock) {
        return Shown::No;
    }
    if (slot == qv::SlideSlots::kPending) {
        // slotFilled shows this slot when the cache reports it.
        m_waitShow = m_state.mIndex;
        return Shown::Waiting;
    }
    const QImage image = read(slot);
    if (image.isNull()) {
        // The file went missing or cannot be read: skipped like a failed rendering.
        mArray.fail(m_state.mIndex);
        return Shown::No;
    }
    if (mWnd) mWnd->view()->setImageRep(image);
    return Shown::Yes;
}

// Reads the slot named by the state's readAhead into mRep for the next tick; a pending slot is
// recorded in m_waitReadAhead and read when it is reported.
void SSCon::readAhead() {
    const int i = m_state.readAhead;
    if (i < 0) {
        return;
    }
    const std::string slot = mArray.at(i);
    if (slot == qv::SlideSlots::kPending) {
        m_waitReadAhead = i;
        return;
    }
    mRep = isPath(slot) ? read(slot) : QImage();
    // A failed slot, an unreadable file or an index out of range cancels the read-ahead. The next
    // tick then shows nothing and moves mIndex past the slot, which is failed by then if it was a
    // path.
    if (mRep.isNull()) {
        if (isPath(slot)) mArray.fail(i);
        m_state.readAhead = -1;
    }
}

void SSCon::playTick() {
    // tick returns the index read ahead on the previous tick, or -1; only then is mRep shown. mRep
    // is cleared in either case before the next slide is read.
    const int shown = m_state.tick(mArray);
    if (shown >= 0 && !mRep.isNull() && mWnd) {
        mWnd->view()->setImageRep(mRep);
    }
    mRep = QImage();
    readAhead();
}

void SSCon::onTimer() {
    if (!m_running || m_state.mOpeMode != qv::SlideShowState::kSlideShow) {
        return;
    }
    // Restores the full interval (m_interval is in seconds) after the shortened first tick or a
    // restart.
    if (mTimer.interval() != m_interval * 1000) {
        mTimer.setInterval(m_interval * 1000);
    }
    const int t = storedInterval();
    if (m_state.mShowMode == qv::SlideShowState::kPlaying) {
        // While the next slide is still rendering, the tick is owed and played from slotFilled,
        // rather than skipped.
        if (m_waitReadAhead >= 0) {
            m_tickOwed = true;
        } else {
            playTick();
        }
    }
    // Once the stored interval times the silent ticks exceeds 5 seconds, the panel and pointer are
    // hidden on every tick until a pointer move resets the count; with 5 seconds this happens on
    // the second tick.
    if (m_state.tickSilence(t)) {
        mPanel->hide();
        frontWindow();
        hidePointer(true);
    }
}

void SSCon::slotFilled(int i) {
    // Reports that arrive after the show has stopped are ignored.
    if (!m_running) {
        return;
    }
    if (m_waitShow == i) {
        // The direction is kept before showImage clears it.
        const int direction = m_waitStep;
        m_waitShow = -1;
        m_waitStep = 0;
        // If the user has moved to another slide meanwhile, the late slot is not shown.
        if (m_state.mIndex == i) {
            // A slot that failed to render continues the interrupted step in the same direction; a
            // plain wait (direction 0) keeps the current picture.
            if (showImage() == Shown::No && direction != 0) {
                step(direction);
            }
        }
    }
    if (m_waitReadAhead == i) {
        m_waitReadAhead = -1;
        if (mArray.at(i) == qv::SlideSlots::kFailed && m_state.mIndex == i) {
            // As a slot found failed when reading ahead: skipped, the view keeps its slide.
            m_state.readAhead = -1;
            m_state.mIndex = m_state.wrapForward(i, mArray.count());
        } else {
            readAhead();
        }
        // An owed tick is played only once no read-ahead is awaited any longer.
        if (m_tickOwed && m_waitReadAhead < 0) {
            m_tickOwed = false;
            playTick();
        }
    }
}

void SSCon::onMouseMove() {
    // Only a running slide show reacts; in screen mode the pointer and panel stay hidden.
    if (m_state.mOpeMode != qv::SlideShowState::kSlideShow || !m_running) {
        return;
    }
    mPanel->show();
    mPanel->raise();
    hidePointer(false);
    // Restarts the silence count that hides the panel again.
    m_state.iSilentCount = 0;
}

void SSCon::onMouseDown() {
    if (m_state.mOpeMode == qv::SlideShowState::kScreenMode) {
        stopSlideShow();
    }
}

// play and pause move mIndex by one, so that while playing it stays one past the shown slide.
void SSCon::onSSPlay() { m_state.play(mArray.count()); }

void SSCon::onSSPause() { m_state.pause(mArray.count()); }

void SSCon::step(int direction) {
    const int count = mArray.count();
    // At most count + 1 tries, since each No marks or skips one slot; a raised lock stops the walk
    // at once.
    for (int tries = 0; tries <= count && !m_bSlideShowLock; ++tries) {
        // next and previous also pause the show; they return -1 when every slot has failed.
        const int i = direction > 0 ? m_state.next(mArray) : m_state.previous(mArray);
        if (i < 0) {
            return;
        }
        const Shown r = showImage();
        if (r == Shown::Waiting) {
            // slotFilled resumes the step in this direction if the awaited slot fails.
            m_waitStep = direction;
            return;
        }
        if (r == Shown::Yes) {
            return;
        }
    }
}

void SSCon::onSSPrev() { step(-1); }

void SSCon::onSSNext() { step(1); }

void SSCon::restartTimer() {
    // Restarts with the short first tick; onTimer then restores the full interval.
    mTimer.stop();
    mTimer.start(kFirstTickMs);
}

void SSCon::onSSOption() {
    // The show must not move on, nor raise itself over the window, while it is open.
    mTimer.stop();
    std::optional<int> entered;
    if (m_intervalDialog) {
        entered = m_intervalDialog(storedInterval());
    } else {
        QDialog dialog(mWnd);
        Ui::SSOption form;
        form.setupUi(&dialog);
        form.mTxtfInterval->setValue(storedInterval());
        connect(form.buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(form.buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // exec runs a local event loop until the dialog closes.
        if (dialog.exec() == QDialog::Accepted) {
            entered = form.mTxtfInterval->value();
        }
    }
    if (entered) {
        // The entered value is stored as is and read back through storedInterval, so 0 becomes 5.
        qv::UserDefaults::standard().setInt(kIntervalKey, *entered);
        m_interval = storedInterval();
    }
    // The timer stays stopped if the show ended while the dialog was open.
    if (m_running) {
        restartTimer();
    }
}

void SSCon::frontWindow() {
    if (mWnd) {
        mWnd->raise();
        mWnd->activateWindow();
    }
}

bool SSCon::changeDisplayProfile(int& position, int& showMode) {
    // While the lock is up, showImage gives No and step stops.
    m_bSlideShowLock = true;
    const int count = mArray.count();
    if (count == 0) {
        m_bSlideShowLock = false;
        return false;
    }
    restartTimer();
    // Every slot goes back to pending, so the cache renders them all again.
    mArray.reset(count);
    dropReadAhead();
    m_waitShow = -1;
    m_waitStep = 0;
    // The caller gets the current position and play state to start rendering from.
    position = m_state.mIndex;
    showMode = m_state.mShowMode;
    m_bSlideShowLock = false;
    return true;
}

void SSCon::hidePointer(bool hide) {
    // The state is kept even without a window, so pointerHidden still reports it.
    m_pointerHidden = hide;
    if (mWnd) {
        if (hide) mWnd->setCursor(Qt::BlankCursor);
        else mWnd->unsetCursor();
    }
}
