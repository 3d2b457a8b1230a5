/*
 * Holds the slide show's shared model: a mutex-guarded list of slot strings that a render thread
 * fills and other code reads, the play state that decides which slot is shown and read ahead, and
 * a background cache that renders pending slots outward from a start position. On each pass,
 * SlideCache's thread picks the next position in its alternating order. It renders the slot when
 * still pending, stores the path or the failed marker, and reports the position through its
 * callback. Setting a slot wakes anyone blocked in waitFilled.
 */
#include "shell/SlideShowModel.h"

#include <chrono>

namespace qv {

int cacheOrderPosition(int counter, int count, int start) {
    if (count <= 0) {
        return 0;
    }
    // Counters 0, 1, 2, 3, 4 give offsets 0, -1, +1, -2, +2, alternating around start: start 0 of
    // 5 with counter 1 gives -1, wrapped to 4. A single wrap is enough for a start within range,
    // since no offset exceeds count.
    const int offset = counter % 2 == 0 ? counter / 2 : -(counter + 1) / 2;
    int p = start + offset;
    if (p >= count) p -= count;
    if (p < 0) p += count;
    return p;
}

int nextCacheCounter(int counter, int count) {
    const int c = counter + 1;
    // Counters run from 0 through count, then wrap to 0; for count 3: 1, 2, 3, 0, 1.
    return c > count ? 0 : c;
}

void SlideSlots::reset(int count) {
    std::lock_guard lock(m_mutex);
    // A negative count gives no slots; every slot starts pending.
    m_slots.assign(static_cast<size_t>(count < 0 ? 0 : count), kPending);
}

int SlideSlots::count() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_slots.size());
}

std::string SlideSlots::at(int i) const {
    std::lock_guard lock(m_mutex);
    // An index out of range reads as the empty string.
    return i >= 0 && i < static_cast<int>(m_slots.size()) ? m_slots[static_cast<size_t>(i)] : std::string();
}

void SlideSlots::set(int i, const std::string& path) {
    {
        std::lock_guard lock(m_mutex);
        // Negative indices are ignored; an index at or past the end appends one slot at the end,
        // not at i.
        if (i < 0) return;
        if (i >= static_cast<int>(m_slots.size())) m_slots.push_back(path);
        else m_slots[static_cast<size_t>(i)] = path;
    }
    // Notified after the lock is released, so woken waiters can take it at once.
    m_filled.notify_all();
}

void SlideSlots::fail(int i) { set(i, kFailed); }

std::string SlideSlots::waitFilled(int i, const std::atomic<bool>& abandon) const {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (i < 0 || i >= static_cast<int>(m_slots.size())) return std::string();
        // abandon is only checked on waking, so whoever sets it must call wakeAll for a blocked
        // waiter to return; the slot's current value, possibly pending, is then returned.
        if (m_slots[static_cast<size_t>(i)] != kPending || abandon.load()) {
            return m_slots[static_cast<size_t>(i)];
        }
        m_filled.wait(lock);
    }
}

void SlideSlots::wakeAll() const { m_filled.notify_all(); }

std::vector<std::string> SlideSlots::takePaths() {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> paths;
    for (const std::string& s : m_slots) {
        // Only rendered paths are returned; because the slots are cleared, a second call returns
        // nothing.
        if (s != kPending && s != kFailed) paths.push_back(s);
    }
    m_slots.clear();
    return paths;
}

bool SlideSlots::complete() const {
    std::lock_guard lock(m_mutex);
    // An empty list counts as complete.
    for (const std::string& s : m_slots) {
        if (s == kPending) return false;
    }
    return true;
}

int SlideShowState::intervalSeconds(int stored) { return stored < 1 ? 5 : stored; }

bool SlideShowState::tickSilence(int interval) {
    ++iSilentCount;
    // The product is computed in long long so a huge interval cannot overflow. With 5 seconds, the
    // second tick gives 10 > 5 and returns true; with 2 seconds, the third tick does.
    return static_cast<long long>(interval) * iSilentCount > 5;
}

void SlideShowState::play(int count) {
    // While playing, mIndex is one past the shown slide: pausing steps back onto that slide, and
    // playing from pause steps forward again.
    if (mShowMode == kPaused) {
        mIndex = wrapForward(mIndex, count);
    }
    iSilentCount = 0;
    mShowMode = kPlaying;
}

void SlideShowState::pause(int count) {
    if (mShowMode == kPlaying) {
        mIndex = wrapBack(mIndex, count);
    }
    iSilentCount = 0;
    mShowMode = kPaused;
}

int SlideShowState::tick(const SlideSlots& slots) {
    if (mShowMode != kPlaying) {
        return -1;
    }
    const int count = slots.count();
    int shown = -1;
    if (readAhead >= 0) {
        // The slide read ahead on the previous tick becomes the shown one, and mIndex moves past
        // it.
        shown = readAhead;
        readAhead = -1;
        mIndex = wrapForward(mIndex, count);
    }
    if (mIndex < count) {
        // A failed slot is skipped without reading ahead, so it costs one tick with no new slide.
        if (slots.at(mIndex) == SlideSlots::kFailed) {
            mIndex = wrapForward(mIndex, count);
        } else {
            readAhead = mIndex;
        }
    }
    return shown;
}

int SlideShowState::next(const SlideSlots& slots) {
    const int count = slots.count();
    iSilentCount = 0;
    readAhead = -1;
    // count + 1 tries visit every slot and give -1 when all have failed.
    for (int tries = 0; tries <= count; ++tries) {
        // While playing, mIndex already names the next slide, so the first try does not advance;
        // later tries do, because the mode is paused by then.
        if (mShowMode == kPaused) mIndex = wrapForward(mIndex, count);
        mShowMode = kPaused;
        if (slots.at(mIndex) != SlideSlots::kFailed) return mIndex;
    }
    return -1;
}

int SlideShowState::previous(const SlideSlots& slots) {
    const int count = slots.count();
    iSilentCount = 0;
    readAhead = -1;
    // While playing, mIndex is one past the shown slide; one extra step back reaches that slide
    // before moving to the previous one.
    if (mShowMode == kPlaying) mIndex = wrapBack(mIndex, count);
    for (int tries = 0; tries <= count; ++tries) {
        mIndex = wrapBack(mIndex, count);
        mShowMode = kPaused;
        if (slots.at(mIndex) != SlideSlots::kFailed) return mIndex;
    }
    return -1;
}

SlideCache::SlideCache(SlideSlots& slots, Render render, std::mutex* passLock, Filled filled)
    : m_slots(slots), m_render(std::move(render)), m_passLock(passLock), m_filled(std::move(filled)) {}

SlideCache::~SlideCache() { stop(); }

void SlideCache::start(int startPosition) {
    // Any running thread is joined first, so there is only ever one render thread.
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
        m_restart = false;
        // The first pass uses counter 1, one before start; start itself comes at counter 0, after
        // a full cycle.
        m_counter = 1;
        m_start = startPosition;
    }
    m_thread = std::thread([this] { run(); });
}

void SlideCache::restart(int startPosition) {
    {
        std::lock_guard lock(m_mutex);
        // A thread idle over complete slots wakes only on this flag or on stop, so restart is
        // needed once the slots are reset.
        m_restart = true;
        m_counter = 1;
        m_start = startPosition;
    }
    m_wake.notify_all();
}

void SlideCache::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // With no thread running, this only sets the flag.
    if (m_thread.joinable()) m_thread.join();
}

void SlideCache::run() {
    // How long a pass waits before trying again when the display-profile handler holds the lock.
    constexpr auto kBusyRetry = std::chrono::milliseconds(20);
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // All slots done: nothing to check until the slots are reset or the show ends.
            m_idle = m_slots.complete();
            // complete() locks the slots' mutex while m_mutex is held, so the lock order is always
            // m_mutex first.
            m_wake.wait(lock, [this] { return m_stop || m_restart || !m_slots.complete(); });
            m_idle = false;
            if (m_stop) return;
        }
        std::unique_lock<std::mutex> pass;
        if (m_passLock) {
            // The pass lock is only tried, never waited for, so stop is still seen while the
            // display-profile handler holds it.
            pass = std::unique_lock<std::mutex>(*m_passLock, std::try_to_lock);
            if (!pass.owns_lock()) {
                std::unique_lock lock(m_mutex);
                // Waits up to 20 ms, less if stopped, before trying again.
                m_wake.wait_for(lock, kBusyRetry, [this] { return m_stop; });
                continue;
            }
        }
        int position = 0;
        {
            std::lock_guard lock(m_mutex);
            m_restart = false;
            const int n = m_slots.count();
            // Position and counter are taken together under m_mutex, so a concurrent restart
            // applies either before this pass or to the next one.
            position = cacheOrderPosition(m_counter, n, m_start);
            m_counter = nextCacheCounter(m_counter, n);
        }
        // One pass, never interrupted: the stop flag is seen before the next one.
        bool filled = false;
        // Slots already filled are passed over; only pending ones are rendered.
        if (m_slots.at(position) == SlideSlots::kPending) {
            const std::string path = m_render(position);
            // An empty path from the render function marks the slot failed.
            if (path.empty()) m_slots.fail(position);
            else m_slots.set(position, path);
            filled = true;
        }
        if (pass.owns_lock()) pass.unlock();
        // The callback runs on this thread, after the pass lock is released.
        if (filled && m_filled) m_filled(position);
        // Counts every pass, including those that found the slot already filled.
        ++m_passes;
    }
}

} // namespace qv
