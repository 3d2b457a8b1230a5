#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qv {

// The one thread that owns the monitors' buses. Every DDC/CI exchange of the program is a
// request to it, run one at a time in the order asked, so that no two exchanges interleave on
// a bus and no wait of the protocol runs on the window's thread unless the window asked to
// wait. What a request has for the window (an alert, a display profile, a menu's state) it
// sends back as an answer, which runs on the window's thread: the thread that made this
// object. A request never waits for the window's thread, which may be waiting for it.
//
// Neither quitting nor the window's own requests wait for the protocol's waits of a request
// under way: each request has a stop token (stopToken()), which stop() sets, and which a
// request queued with postGivingWay() (or one of postWhenQuiet() once it runs) has set as soon
// as a request that somebody waits for is queued. The request's waits then end at once and its exchanges give
// up, so that it ends within the bus transfer under way. Background work that gave way is
// taken up again with postWhenQuiet(), once the window has left the monitor alone for a
// moment: a burst of the window's requests (a wizard page reading its controls) does not pay
// a cut wait at each of them.
class MonitorThread {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    // wake is called, on the monitor thread, whenever an answer is sent; it must make the
    // window's thread call runAnswers() soon (the shell posts that to its event loop).
    explicit MonitorThread(std::function<void()> wake = {});
    ~MonitorThread();
    MonitorThread(const MonitorThread&) = delete;
    MonitorThread& operator=(const MonitorThread&) = delete;

    // Queues work and returns at once.
    void post(Task work);
    // The same for work that gives way: a waited request queued behind it sets its stop token.
    void postGivingWay(Task work);
    // Work the user asked for: queued as post() does, but never dropped by stop(), which has
    // it run with its token set (what needs no bus still happens: a choice is still noted).
    void postKept(Task work);
    // Background work that gave way, to be taken up again: it gives way as postGivingWay()'s
    // does, and runs only when no other request is queued and no request somebody waited for
    // has ended within the quiet period (1 s unless set). Dropped by stop().
    void postWhenQuiet(Task work);
    void setQuietPeriod(std::chrono::milliseconds period);
    // Runs work on the monitor thread and waits for it: at once when called there, and on the
    // caller once the thread has stopped (no other exchange can run then). On the window's
    // thread, the answers waiting when the work ends run before this returns, so that what the
    // window does next finds them done.
    void call(const Task& work);
    // From a request: f is to run on the window's thread.
    void answer(Task f);
    // On the window's thread: runs the answers sent so far, in order.
    void runAnswers();

    // The stop token of what runs on the calling thread: the running request's on the monitor
    // thread; elsewhere (everything runs on its caller once the thread has stopped or when
    // none could be started) one that stop() sets.
    std::stop_token stopToken() const;
    // Whether the request running now was asked to give up (tests).
    bool runningAskedToGiveUp() const;

    bool isMonitorThread() const;
    // Whether call() from this thread runs its work on the monitor thread: not on the thread
    // itself, and not once it stops or when none could be started.
    bool handsOver() const;
    // Waits until no request is queued (work waiting for a quiet moment included) or running
    // and no answer waits, running the answers meanwhile (the window's thread, at quit and in
    // tests).
    void waitUntilIdle();
    // Sets the stop token of the request that runs and lets it end, drops the queued ones
    // that nobody waits for and the user did not ask for, and the answers not yet run, and
    // ends the thread. The requests that somebody waits for or the user asked for still run,
    // with their tokens set. Nothing is answered after it. Not from a request.
    void stop();

private:
    enum class Kind { Plain, GivesWay, Kept, WhenQuiet };
    struct Request {
        Task work;
        bool waited = false;
        bool givesWay = false;
        bool kept = false;
        std::stop_source stop;
    };
    void loop();
    void queue(Task work, Kind kind);
    // Under the lock: the next request to run, if one may run now; else when to look again
    // (Clock::time_point::max(): when something changes).
    bool takeNext(Request& out, Clock::time_point& lookAgain);
    bool onWindowThread() const { return std::this_thread::get_id() == m_windowThread; }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Request> m_queue;
    // Background work waiting for a quiet moment, in the order given.
    std::deque<Request> m_whenQuiet;
    Clock::time_point m_lastWaitedEnd{};
    std::chrono::milliseconds m_quietPeriod{1000};
    std::deque<Task> m_answers;
    bool m_running = false;
    bool m_runningGivesWay = false;
    std::stop_source m_runningStop;
    std::stop_source m_stopped;
    bool m_stopping = false;
    bool m_hasThread = false;
    std::atomic<bool> m_joined{false};
    std::atomic<bool> m_accepting{false};
    std::function<void()> m_wake;
    const std::thread::id m_windowThread;
    std::thread::id m_threadId;
    std::thread m_thread;
};

} // namespace qv
