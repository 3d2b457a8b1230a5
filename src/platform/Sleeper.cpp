#include "platform/Sleeper.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv {

namespace {

std::atomic<std::shared_ptr<Sleeper>>& slot() {
    static std::atomic<std::shared_ptr<Sleeper>> s{std::make_shared<RealSleeper>()};
    return s;
}

} // namespace

std::shared_ptr<Sleeper> Sleeper::instance() { return slot().load(); }

void Sleeper::setInstance(std::shared_ptr<Sleeper> sleeper) {
    slot().store(sleeper ? std::move(sleeper) : std::make_shared<RealSleeper>());
}

void RealSleeper::sleep(Duration d) {
    if (d.count() > 0) {
        std::this_thread::sleep_for(d);
    }
}

bool Sleeper::sleepUnlessStopped(Duration d, const std::stop_token& stop) {
    // A clock that cannot be woken waits whole waits; one asked to stop first does not start.
    if (stop.stop_requested()) {
        return false;
    }
    sleep(d);
    return !stop.stop_requested();
}

bool RealSleeper::sleepUnlessStopped(Duration d, const std::stop_token& stop) {
    if (d.count() <= 0) {
        return !stop.stop_requested();
    }
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // Waits until the deadline on the steady clock, as sleep() does, unless stop wakes it.
    woken.wait_for(lock, stop, d, [&stop] { return stop.stop_requested(); });
    // What the wait returns does not say: GCC 12's library answers false, as for a timeout,
    // when the stop comes between its first look at the token and its lock. The token does.
    return !stop.stop_requested();
}

Sleeper::Duration RealSleeper::now() const {
    return std::chrono::duration_cast<Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace qv
