#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>

namespace qv {

// Every wait of the monitor code goes through one Sleeper, so that tests can replace real
// time by a virtual clock: the waits are then recorded instead of slept, and the simulated
// monitor reads the same clock to know how long the host waited before reading a reply.
//
// Monitors count their waits in ticks of 1/60 s, the unit of the platform's tick delay.
class Sleeper {
public:
    using Duration = std::chrono::microseconds;

    virtual ~Sleeper() = default;

    virtual void sleep(Duration d) = 0;
    // Waits d, or less when stop is asked for first or meanwhile; false when it was. Only a
    // wait whose ending serves nobody may be cut short: the caller must know that the time it
    // did not wait is still owed to whoever it was waiting for.
    virtual bool sleepUnlessStopped(Duration d, const std::stop_token& stop);
    // Time since an arbitrary start that only moves forward.
    virtual Duration now() const = 0;

    void sleepTicks(long ticks) { sleep(ticksToDuration(ticks)); }
    void sleepMilliseconds(long ms) { sleep(std::chrono::milliseconds(ms > 0 ? ms : 0)); }

    static Duration ticksToDuration(long ticks) {
        // Rounded to the microsecond: 3 ticks are exactly 50 ms.
        return Duration(ticks > 0 ? (int64_t{ticks} * 1000000 + 30) / 60 : 0);
    }

    // The process-wide sleeper: real time unless another was set.
    static std::shared_ptr<Sleeper> instance();
    static void setInstance(std::shared_ptr<Sleeper> sleeper);
};

// Sleeps for real on the steady clock.
class RealSleeper final : public Sleeper {
public:
    void sleep(Duration d) override;
    bool sleepUnlessStopped(Duration d, const std::stop_token& stop) override;
    Duration now() const override;
};

} // namespace qv
