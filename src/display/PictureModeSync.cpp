#include "display/PictureModeSync.h"

#include "platform/Sleeper.h"

#include <algorithm>

namespace qv {

PictureModeSync::PictureModeSync(CPSYN& psyn, std::shared_ptr<MonitorThread> thread)
    : m_psyn(psyn), m_thread(std::move(thread)), m_status(psyn.GetStatus()) {
    if (m_thread) {
        MonitorThread* t = m_thread.get();
        m_psyn.SetToWindow([t](std::function<void()> f) { t->answer(std::move(f)); });
    }
}

void PictureModeSync::toWindow(std::function<void()> f) {
    if (m_thread) {
        m_thread->answer(std::move(f));
    } else {
        f();
    }
}

void PictureModeSync::request(std::function<void(CPSYN&)> op, Kind kind) {
    const bool isTick = kind == Kind::Tick;
    auto work = [this, op = std::move(op), isTick] {
        op(m_psyn);
        // Taken here, where the module's state is written; read there, where it is shown.
        const CPSYN::Status status = m_psyn.GetStatus();
        toWindow([this, status, isTick] {
            m_status = status;
            if (isTick) {
                m_tickOnItsWay = false;
            }
            if (m_onStatus) {
                m_onStatus();
            }
        });
    };
    if (!m_thread) {
        work();
    } else if (kind == Kind::Waited) {
        m_thread->call(work);
    } else if (isTick) {
        // The timer's tick only keeps the display in step: what the window waits for goes
        // first.
        m_thread->postGivingWay(std::move(work));
    } else {
        m_thread->post(std::move(work));
    }
}

void PictureModeSync::start(CMultiDisplayMonitors* monitors, CColorConverter* pm,
                            CPSYNAlert* alert) {
    request([monitors, pm, alert](CPSYN& p) { p.Init(monitors, pm, alert); });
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
    request([](CPSYN& p) { p.OnGenerate(); });
}

void PictureModeSync::onSelect() {
    request([](CPSYN& p) { p.OnSelect(); });
}

void PictureModeSync::onPSYNOn() {
    request([](CPSYN& p) { p.OnPSYNOn(); });
}

void PictureModeSync::onPSYNOff() {
    request([](CPSYN& p) { p.OnPSYNOff(); });
}

void PictureModeSync::monitorChange() {
    request([](CPSYN& p) { p.MonitorChange(); });
}

void PictureModeSync::setChangedFlag() {
    request([](CPSYN& p) { p.SetChangedFlag(); });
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
