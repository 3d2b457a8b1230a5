#include "platform/Sleeper.h"

#include <atomic>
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

Sleeper::Duration RealSleeper::now() const {
    return std::chrono::duration_cast<Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace qv
