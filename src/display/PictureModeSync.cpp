#include "display/PictureModeSync.h"

#include "platform/Sleeper.h"

#include <algorithm>

namespace qv {

PictureModeSync::PictureModeSync(CPSYN& psyn, std::shared_ptr<MonitorThread> thread)
    : m_psyn(psyn), m_thread(std::move(thread)) {
    if (!m_thread) {
        m_status = m_psyn.GetStatus();
        return;
    }
    // The module is the monitor thread's from here: even its way to the window is set there.
    // Kept, as what the user asks is, which needs it even at quit.
    MonitorThread* t = m_thread.get();
    m_thread->postKept([t, &psyn = m_psyn] {
        psyn.SetToWindow([t](std::function<void()> f) { t->answer(std::move(f)); });
    });
}

void PictureModeSync::toWindow(std::function<void()> f) {
    if (m_thread) {
        m_thread->answer(std::move(f));
    } else {
        f();
    }
}

void PictureModeSync::request(std::function<void(CPSYN&)> op, Kind kind) {
    auto work = [this, op = std::move(op), kind] {
        op(m_psyn);
        // Taken here, where the module's state is written; read there, where it is shown.
        const CPSYN::Status status = m_psyn.GetStatus();
        const bool isTick = kind == Kind::Tick;
        toWindow([this, status, isTick] {
            m_status = status;
            if (isTick) {
                m_tickOnItsWay = false;
            }
            if (m_onStatus) {
                m_onStatus();
            }
        });
        // The set-up gave way to the window: what it had left waits for the window to leave
        // the monitor alone. Dropped at quit, when it would serve nobody.
        if (m_thread && (kind == Kind::SetUp || kind == Kind::TakenUpAgain) && m_psyn.SetUpLeft()) {
            request([](CPSYN& p) { p.ResumeSetUp(); }, Kind::TakenUpAgain);
        }
    };
    if (!m_thread) {
        work();
        return;
    }
    switch (kind) {
    case Kind::Waited:
        m_thread->call(work);
        break;
    case Kind::User:
        m_thread->postKept(std::move(work));
        break;
    case Kind::SetUp:
    case Kind::Tick:
        // Only keeps the display in step: what the window waits for goes first.
        m_thread->postGivingWay(std::move(work));
        break;
    case Kind::TakenUpAgain:
        m_thread->postWhenQuiet(std::move(work));
        break;
    }
}

void PictureModeSync::start(CMultiDisplayMonitors* monitors, CColorConverter* pm,
                            CPSYNAlert* alert) {
    request([monitors, pm, alert](CPSYN& p) { p.Init(monitors, pm, alert); }, Kind::SetUp);
    tick();
}

bool PictureModeSync::tick() {
    if (m_tickOnItsWay) {
        return false;
    }
    m_tickOnItsWay = true;
    request([](CPSYN& p) { p.OnTimer(); }, Kind::Tick);
    return true;
}

void PictureModeSync::onGenerate() {
    request([](CPSYN& p) { p.OnGenerate(); }, Kind::User);
}

void PictureModeSync::onSelect() {
    request([](CPSYN& p) { p.OnSelect(); }, Kind::User);
}

void PictureModeSync::onPSYNOn() {
    request([](CPSYN& p) { p.OnPSYNOn(); }, Kind::User);
}

void PictureModeSync::onPSYNOff() {
    request([](CPSYN& p) { p.OnPSYNOff(); }, Kind::User);
}

void PictureModeSync::monitorChange() {
    request([](CPSYN& p) { p.MonitorChange(); }, Kind::SetUp);
}

void PictureModeSync::setChangedFlag() {
    request([](CPSYN& p) { p.SetChangedFlag(); }, Kind::User);
}

void PictureModeSync::userTicks(long pauseMs) {
    request(
        [this, pauseMs](CPSYN& p) {
            p.RetryNow();
            p.OnTimer();
            // Cut short only when the program quits, and then the second tick gives up too.
            Sleeper::instance()->sleepUnlessStopped(
                std::chrono::milliseconds(std::max(0L, pauseMs)),
                m_thread ? m_thread->stopToken() : std::stop_token{});
            p.RetryNow();
            p.OnTimer();
        },
        Kind::Waited);
}

} // namespace qv
