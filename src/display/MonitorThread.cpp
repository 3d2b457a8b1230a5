#include "display/MonitorThread.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace qv {

namespace {

// A request or an answer that throws ends itself, not the thread or the window's event loop.
void runGuarded(const MonitorThread::Task& f) {
    try {
        f();
    } catch (...) {
    }
}

} // namespace

MonitorThread::MonitorThread(std::function<void()> wake)
    : m_wake(std::move(wake)), m_windowThread(std::this_thread::get_id()) {
    // The thread takes the lock before it looks at anything, so it sees its own identity.
    std::lock_guard lock(m_mutex);
    try {
        m_thread = std::thread([this] { loop(); });
        m_threadId = m_thread.get_id();
        m_hasThread = true;
        m_accepting = true;
    } catch (const std::system_error&) {
        // Without a thread every request runs on its caller: slower, but nothing is lost.
        m_hasThread = false;
    }
}

MonitorThread::~MonitorThread() { stop(); }

void MonitorThread::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        Request request;
        Clock::time_point lookAgain = Clock::time_point::max();
        if (!takeNext(request, lookAgain)) {
            if (m_stopping && m_queue.empty()) {
                return;
            }
            if (lookAgain == Clock::time_point::max()) {
                m_changed.wait(lock);
            } else {
                m_changed.wait_until(lock, lookAgain);
            }
            continue;
        }
        m_running = true;
        m_runningGivesWay = request.givesWay;
        m_runningStop = request.stop;
        lock.unlock();
        runGuarded(request.work);
        lock.lock();
        m_running = false;
        m_runningGivesWay = false;
        if (request.waited) {
            m_lastWaitedEnd = Clock::now();
        }
        m_changed.notify_all();
    }
}

bool MonitorThread::takeNext(Request& out, Clock::time_point& lookAgain) {
    if (!m_queue.empty()) {
        out = std::move(m_queue.front());
        m_queue.pop_front();
        return true;
    }
    if (m_stopping || m_whenQuiet.empty()) {
        return false;
    }
    const Clock::time_point due = m_lastWaitedEnd + m_quietPeriod;
    if (Clock::now() < due) {
        lookAgain = due;
        return false;
    }
    out = std::move(m_whenQuiet.front());
    m_whenQuiet.pop_front();
    return true;
}

bool MonitorThread::isMonitorThread() const {
    return !m_joined.load() && std::this_thread::get_id() == m_threadId;
}

bool MonitorThread::handsOver() const { return m_accepting.load() && !isMonitorThread(); }

std::stop_token MonitorThread::stopToken() const {
    std::lock_guard lock(m_mutex);
    if (m_running && isMonitorThread()) {
        return m_runningStop.get_token();
    }
    return m_stopped.get_token();
}

bool MonitorThread::runningAskedToGiveUp() const {
    std::lock_guard lock(m_mutex);
    return m_running && m_runningStop.stop_requested();
}

void MonitorThread::post(Task work) { queue(std::move(work), Kind::Plain); }

void MonitorThread::postGivingWay(Task work) { queue(std::move(work), Kind::GivesWay); }

void MonitorThread::postKept(Task work) { queue(std::move(work), Kind::Kept); }

void MonitorThread::postWhenQuiet(Task work) { queue(std::move(work), Kind::WhenQuiet); }

void MonitorThread::setQuietPeriod(std::chrono::milliseconds period) {
    std::lock_guard lock(m_mutex);
    m_quietPeriod = std::max(period, std::chrono::milliseconds{0});
    m_changed.notify_all();
}

void MonitorThread::queue(Task work, Kind kind) {
    {
        std::lock_guard lock(m_mutex);
        // Once stopped, what the user asked for still runs, here; the rest would answer
        // nobody.
        if (m_stopping && kind != Kind::Kept) {
            return;
        }
        if (m_hasThread && !m_stopping) {
            Request r{std::move(work), false, kind == Kind::GivesWay || kind == Kind::WhenQuiet,
                      kind == Kind::Kept, {}};
            (kind == Kind::WhenQuiet ? m_whenQuiet : m_queue).push_back(std::move(r));
            m_changed.notify_all();
            return;
        }
    }
    runGuarded(work);
}

void MonitorThread::call(const Task& work) {
    if (isMonitorThread()) {
        runGuarded(work);
        return;
    }
    bool here = false;
    {
        std::unique_lock lock(m_mutex);
        if (m_stopping || !m_hasThread) {
            here = true;
        } else {
            // A waited request is never dropped, so it runs while this call still waits.
            bool done = false;
            m_queue.push_back({[this, &work, &done] {
                                   runGuarded(work);
                                   std::lock_guard l(m_mutex);
                                   done = true;
                               },
                               true, false, false, {}});
            // Somebody waits: what runs or is queued only to keep the display in step gives
            // way. Its token is set under the lock, so whoever sees it asked also sees it set.
            if (m_running && m_runningGivesWay) {
                m_runningStop.request_stop();
            }
            for (Request& r : m_queue) {
                if (r.givesWay) {
                    r.stop.request_stop();
                }
            }
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return done; });
        }
    }
    if (here) {
        runGuarded(work);
    }
    if (onWindowThread()) {
        runAnswers();
    }
}

void MonitorThread::answer(Task f) {
    std::function<void()> wake;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_answers.push_back(std::move(f));
        wake = m_wake;
    }
    if (wake) {
        wake();
    }
}

void MonitorThread::runAnswers() {
    if (!onWindowThread()) {
        return;
    }
    // One at a time: an answer may turn the event loop (a modal alert), which runs the rest.
    for (;;) {
        Task f;
        {
            std::lock_guard lock(m_mutex);
            if (m_answers.empty()) {
                return;
            }
            f = std::move(m_answers.front());
            m_answers.pop_front();
        }
        runGuarded(f);
    }
}

void MonitorThread::waitUntilIdle() {
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] {
                return m_queue.empty() && m_whenQuiet.empty() && !m_running;
            });
            if (m_answers.empty() || !onWindowThread()) {
                return;
            }
        }
        // An answer may ask the monitor again.
        runAnswers();
    }
}

void MonitorThread::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_stopping = true;
        // Set before the thread stops handing over, so that whoever sees it stopping finds
        // every wait of the request under way and to come cut short.
        m_stopped.request_stop();
        if (m_running) {
            m_runningStop.request_stop();
        }
        // Requests somebody waits for or the user asked for still run; the others would answer
        // nobody.
        std::erase_if(m_queue, [](const Request& r) { return !r.waited && !r.kept; });
        m_whenQuiet.clear();
        for (Request& r : m_queue) {
            r.stop.request_stop();
        }
        m_accepting = false;
        m_answers.clear();
        m_changed.notify_all();
    }
    if (m_hasThread && !isMonitorThread()) {
        m_thread.join();
        m_joined = true;
    }
    std::lock_guard lock(m_mutex);
    m_wake = nullptr;
}

} // namespace qv
