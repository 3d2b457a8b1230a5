#pragma once

#include "shell/SlideShowModel.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScreen;

namespace Ui {
class SSPanel;
}

// The show's picture: the slide fitted into the view, centred, enlarged when smaller, on black.
class SSView : public QWidget {
    Q_OBJECT
public:
    explicit SSView(QWidget* parent = nullptr);
    void setImageRep(const QImage& image);
    const QImage& imageRep() const { return mRep; }
    // Where an image of that size is drawn in an area of that size.
    static QRectF fittedRect(const QSizeF& area, const QSize& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage mRep;
};

// The borderless full-screen window of a show on one screen. Its owner hears every pointer
// movement and, when a click handler is set, the clicks; Escape asks the owner to end the show.
class SSWnd : public QWidget {
    Q_OBJECT
public:
    SSWnd(QScreen* screen, std::function<void()> onMouseMove, std::function<void()> onEscape);
    // Fades in (YES) or out (NO) over about 0.1 s without holding the event loop; fading out
    // drops the owner's handlers, then closes the window at the end and deletes it.
    void showWindow(bool fadeIn);
    void SetMouseDownDelegate(std::function<void()> onClick) { m_onClick = std::move(onClick); }
    SSView* view() const { return m_view; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SSView* m_view;
    std::function<void()> m_onMove;
    std::function<void()> m_onClick;
    std::function<void()> m_onEscape;
};

// The floating control panel: previous, play, pause, next, interval and stop.
class SSPanel : public QWidget {
    Q_OBJECT
public:
    explicit SSPanel(QWidget* parent = nullptr);
    ~SSPanel() override;
    Ui::SSPanel& form() { return *ui; }

private:
    std::unique_ptr<Ui::SSPanel> ui;
};

// The controller of a slide show or of the screen mode: the slots of rendered pictures, the
// play state, the show timer, the window, the view and the control panel. Everything runs on
// the GUI thread; the cache thread only fills slots and reports it through slotFilled. A slot
// still being rendered is never waited for: the controller shows it when it is reported.
class SSCon : public QObject {
    Q_OBJECT
public:
    class Owner {
    public:
        virtual ~Owner() = default;
        // The show has ended; the owner may release the controller (later, not inside).
        virtual void OnEndSlideShow() = 0;
    };
    enum class Shown { Yes, No, Waiting };
    using ImageReader = std::function<QImage(const std::string& path)>;
    // The interval window: the entered seconds, or nothing when cancelled.
    using IntervalDialog = std::function<std::optional<int>(int current)>;

    explicit SSCon(QObject* parent = nullptr);
    ~SSCon() override;

    qv::SlideSlots& slideSlots() { return mArray; }
    void setImageNum(int n);
    void addImage(const std::string& path, int i) { mArray.set(i, path); }
    void errorAddImageIndex(int i) { mArray.fail(i); }
    void setImageArray(const std::vector<std::string>& values);
    void setOperationMode(int mode) { m_state.mOpeMode = mode; }
    int getOperationMode() const { return m_state.mOpeMode; }
    void setStartNum(int index) { m_state.mIndex = index; }

    void startSlideShow(Owner* owner, QScreen* screen);
    void stopSlideShow();
    bool running() const { return m_running; }
    Shown showImage();
    void onTimer();
    void onMouseMove();
    void onMouseDown();
    void onSSPlay();
    void onSSPause();
    void onSSPrev();
    void onSSNext();
    void onSSOption();
    void onSSStop() { stopSlideShow(); }
    void frontWindow();
    // Resets every slot for rendering again; the position and play state to start from.
    bool changeDisplayProfile(int& position, int& showMode);
    // The cache thread filled slot i (called on the GUI thread).
    void slotFilled(int i);

    void setImageReader(ImageReader reader) { m_reader = std::move(reader); }
    void setIntervalDialog(IntervalDialog dialog) { m_intervalDialog = std::move(dialog); }

    // What tests look at.
    int index() const { return m_state.mIndex; }
    int showMode() const { return m_state.mShowMode; }
    int silentCount() const { return m_state.iSilentCount; }
    bool panelShown() const;
    bool pointerHidden() const { return m_pointerHidden; }
    QImage shownImage() const;
    const QTimer& timer() const { return mTimer; }
    SSWnd* window() const { return mWnd; }
    SSPanel* panel() const { return mPanel.get(); }

private:
    void playTick();
    void readAhead();
    void step(int direction);
    void dropReadAhead();
    void restartTimer();
    void hidePointer(bool hide);
    QImage read(const std::string& path) const;

    qv::SlideShowState m_state;
    qv::SlideSlots mArray;
    QTimer mTimer;
    QPointer<SSWnd> mWnd;
    std::unique_ptr<SSPanel> mPanel;
    QImage mRep;
    Owner* mFileView = nullptr;
    bool m_bSlideShowLock = false;
    bool m_running = false;
    bool m_pointerHidden = false;
    int m_interval = 5;
    // A slot shown or read ahead once the cache reports it; the step to continue with when
    // the awaited slot failed; a tick that came while the read-ahead slot was awaited.
    int m_waitShow = -1;
    int m_waitStep = 0;
    int m_waitReadAhead = -1;
    bool m_tickOwed = false;
    ImageReader m_reader;
    IntervalDialog m_intervalDialog;
};
