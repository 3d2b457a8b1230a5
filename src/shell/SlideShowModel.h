#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The slide show's logic without windows: the slots of rendered images, the order in which the
// cache renders them, the show's play state and the cache thread.
namespace qv {

// Position of the cache order's step c around start s in a list of n: s, s-1, s+1, s-2, s+2 ...
// wrapping at both ends.
int cacheOrderPosition(int counter, int count, int start);
// The step after c: c + 1, back to 0 once it passes n.
int nextCacheCounter(int counter, int count);

// One slot per list position: the rendered file's path, "-" while not rendered, "*" when
// rendering failed. Written by the cache thread and the GUI thread; a reader never sees a half
// change, and a wait for "-" ends when the slot is filled or the wait is abandoned.
class SlideSlots {
public:
    static constexpr const char* kPending = "-";
    static constexpr const char* kFailed = "*";

    void reset(int count);
    int count() const;
    std::string at(int i) const;
    // Appends when i is not below the count (the show's own rule).
    void set(int i, const std::string& path);
    void fail(int i);
    // The slot once it is no longer "-"; "-" when abandon became true first.
    std::string waitFilled(int i, const std::atomic<bool>& abandon) const;
    // Wakes waiters (after abandon was set).
    void wakeAll() const;
    // Every path held, the slots emptied.
    std::vector<std::string> takePaths();
    // True when no slot is "-".
    bool complete() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_filled;
    std::vector<std::string> m_slots;
};

// What the show does at each tick and on the control panel, on slot indexes.
class SlideShowState {
public:
    enum ShowMode { kPlaying = 0, kPaused = 1 };
    enum OpeMode { kSlideShow = 0, kScreenMode = 1 };

    // "SSInterval": below 1 (absent, 0, negative) counts as 5 seconds.
    static int intervalSeconds(int stored);

    int mIndex = 0;
    int mShowMode = kPlaying;
    int mOpeMode = kSlideShow;
    int iSilentCount = 0;

    // Tick: hands back whether the panel and pointer hide now (interval t seconds).
    bool tickSilence(int interval);
    int wrapForward(int i, int count) const { return count > 0 && i + 1 >= count ? 0 : i + 1; }
    int wrapBack(int i, int count) const { return i - 1 < 0 ? count - 1 : i - 1; }
    void play(int count);
    void pause(int count);

    // The slot read ahead for the next tick; -1 when none.
    int readAhead = -1;
    // One tick of a playing show: the slot that comes on screen now (-1 when the view keeps its
    // image); then the next slot is read ahead, a failed one ("*") skipped for this tick.
    // A "-" slot is taken as filled: the caller has waited for it.
    int tick(const SlideSlots& slots);
    // Next and previous from the panel: the slot shown, stepping over failed ones; -1 when
    // every slot failed.
    int next(const SlideSlots& slots);
    int previous(const SlideSlots& slots);
};

// The cache thread: renders one position per pass in the cache order until every slot is done,
// then sleeps until a reset or the end. Stopping sets a flag checked between passes and joins.
// A pass holds passLock (when given) from choosing its position to filling the slot, so the
// slots are never reset under a pass; a pass that finds it taken is skipped and tried again
// shortly.
class SlideCache {
public:
    // Renders position p into a file; the path, or empty when it failed.
    using Render = std::function<std::string(int position)>;
    // Told (on the cache thread) after slot p was filled.
    using Filled = std::function<void(int position)>;

    SlideCache(SlideSlots& slots, Render render, std::mutex* passLock = nullptr,
               Filled filled = {});
    ~SlideCache();
    SlideCache(const SlideCache&) = delete;
    SlideCache& operator=(const SlideCache&) = delete;

    void start(int startPosition);
    // Starts the order again around a position (after the slots were reset).
    void restart(int startPosition);
    bool running() const { return m_thread.joinable(); }
    void stop();
    bool idle() const { return m_idle.load(); }
    int passes() const { return m_passes.load(); }

private:
    void run();

    SlideSlots& m_slots;
    Render m_render;
    std::mutex* m_passLock;
    Filled m_filled;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_restart = false;
    int m_counter = 1;
    int m_start = 0;
    std::atomic<bool> m_idle{false};
    std::atomic<int> m_passes{0};
};

} // namespace qv
