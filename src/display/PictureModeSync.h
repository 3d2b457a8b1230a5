#pragma once

#include "display/CPSYN.h"
#include "display/MonitorThread.h"

#include <functional>
#include <memory>

class CColorConverter;
class CMultiDisplayMonitors;

namespace qv {

// The picture-mode synchronisation as the window drives it. CPSYN lives on the monitor thread:
// each of its operations is a request there, and after each the module's status comes back to
// the window's thread, where the menus and the timer read it; the window never reads CPSYN
// itself. The timer's tick is queued and returns at once, and no second tick is queued while
// one is on its way, so a monitor slower than the timer is never asked more often than it
// answers. Only the wizard's ticks wait (the user asked for them and sees the wait cursor).
//
// What only keeps the display in step gives way to every request the window waits for
// (MonitorThread::postGivingWay): the timer's tick, which is given up at once, is no failure
// for the back-off and has the next tick read the controls again; and the set-up's check of
// the monitor at launch and after a display change (the capability string, seconds on a
// monitor with a long one), which is taken up again where it stopped once the window leaves
// the monitor alone (MonitorThread::postWhenQuiet). The menu's commands are the user's: the
// quit never drops them, so a mode chosen just before it is the one saved.
//
// The window's thread uses this object; without a monitor thread everything runs at once on
// the caller.
class PictureModeSync {
public:
    PictureModeSync(CPSYN& psyn, std::shared_ptr<MonitorThread> thread);
    PictureModeSync(const PictureModeSync&) = delete;
    PictureModeSync& operator=(const PictureModeSync&) = delete;

    // Called on the window's thread each time a status arrives.
    void setOnStatus(std::function<void()> f) { m_onStatus = std::move(f); }

    // The module's set-up with its first check (giving way), then one tick; queued.
    void start(CMultiDisplayMonitors* monitors, CColorConverter* pm, CPSYNAlert* alert);
    // The timer's tick; false when one is still on its way and this one is left out.
    bool tick();
    bool tickOnItsWay() const { return m_tickOnItsWay; }
    // The menu's commands (never dropped) and a newly chosen display (giving way); queued.
    void onGenerate();
    void onSelect();
    void onPSYNOn();
    void onPSYNOff();
    void monitorChange();
    // The wizard changed the colour preset; queued, so it comes before the wizard's ticks.
    void setChangedFlag();
    // The wizard's two ticks pauseMs apart, each asking the monitor at once however long the
    // timer meant to leave it alone; waits for them and for what they send to the window.
    void userTicks(long pauseMs);

    // The window's copy of the module's state.
    const CPSYN::Status& status() const { return m_status; }

private:
    // How a request reaches the monitor thread: the user's (queued, never dropped), the
    // set-up's check (giving way, taken up again when given up), what is taken up again, the
    // timer's tick (giving way), or waited for.
    enum class Kind { User, SetUp, TakenUpAgain, Tick, Waited };
    void request(std::function<void(CPSYN&)> op, Kind kind);
    void toWindow(std::function<void()> f);

    CPSYN& m_psyn;
    std::shared_ptr<MonitorThread> m_thread;
    // The window's thread's own: set by the calls above and by the answers.
    CPSYN::Status m_status;
    bool m_tickOnItsWay = false;
    std::function<void()> m_onStatus;
};

} // namespace qv
