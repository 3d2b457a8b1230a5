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
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            return;
        }
        Request request = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
        m_runningGivesWay = request.givesWay;
        m_runningStop = request.stop;
        lock.unlock();
        runGuarded(request.work);
        lock.lock();
        m_running = false;
        m_runningGivesWay = false;
        m_changed.notify_all();
    }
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

void MonitorThread::post(Task work) { queue(std::move(work), false); }

void MonitorThread::postGivingWay(Task work) { queue(std::move(work), true); }

void MonitorThread::queue(Task work, bool givesWay) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        if (m_hasThread) {
            m_queue.push_back({std::move(work), false, givesWay, {}});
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
                               true, false, {}});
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
            m_changed.wait(lock, [this] { return m_queue.empty() && !m_running; });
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
        // Requests somebody waits for still run; the others would answer nobody.
        std::erase_if(m_queue, [](const Request& r) { return !r.waited; });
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
