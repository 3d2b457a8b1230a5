#include "foundation/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace qv {

namespace {

thread_local bool tl_onWorker = false;

// Fewer rows than this a thread costs more to hand over than to do.
constexpr int kMinRowsPerBand = 8;
// Bands a taking thread gets on average: more than one, so that a thread held up by other work
// (a decode ahead, another program) leaves its share to the others instead of being waited for.
constexpr int kBandsPerThread = 4;

int allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return n;
        }
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// One parallelFor call. Workers that reach it after its last band was taken find nothing left
// and only drop their reference; work is touched only for a band taken, and the caller does not
// return before every taken band has ended.
struct ForCall {
    const std::function<void(int, int)>* work = nullptr;
    int count = 0;
    int bands = 0;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable ended;
    int done = 0;
    std::vector<std::exception_ptr> failures;

    int bandStart(int b) const { return static_cast<int>(int64_t(count) * b / bands); }

    // Takes and runs bands until none is left.
    void drain() {
        for (;;) {
            const int b = next.fetch_add(1);
            if (b >= bands) {
                return;
            }
            std::exception_ptr failure;
            try {
                (*work)(bandStart(b), bandStart(b + 1));
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (failure) {
                failures[static_cast<size_t>(b)] = failure;
            }
            if (++done == bands) {
                ended.notify_all();
            }
        }
    }
};

} // namespace

struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    bool stopping = false;

    void run() {
        tl_onWorker = true;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty()) {
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

WorkerPool& WorkerPool::shared() {
    // Never destroyed: a worker may still be running a task while static objects are torn down
    // at exit, and the threads end with the process.
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

WorkerPool::WorkerPool() : m_state(std::make_unique<State>()), m_concurrency(allowedProcessors()) {
    try {
        m_state->threads.reserve(static_cast<size_t>(m_concurrency));
        for (int i = 0; i < m_concurrency; ++i) {
            m_state->threads.emplace_back([s = m_state.get()] { s->run(); });
        }
    } catch (...) {
        // Fewer workers than processors: the callers do the rest themselves.
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    for (std::thread& t : m_state->threads) {
        t.join();
    }
}

bool WorkerPool::onWorker() {
    return tl_onWorker;
}

void WorkerPool::enqueue(std::function<void()> job) {
    if (m_state->threads.empty()) {
        job();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->jobs.push_back(std::move(job));
    }
    m_state->wake.notify_one();
}

void WorkerPool::parallelFor(int count, const std::function<void(int begin, int end)>& work,
                             int maxThreads) {
    if (count <= 0) {
        return;
    }
    const int threads = std::min(maxThreads > 0 ? maxThreads : m_concurrency, m_concurrency);
    const int bands = threads <= 1 || onWorker()
                          ? 1
                          : std::clamp(count / kMinRowsPerBand, 1, threads * kBandsPerThread);
    if (bands == 1) {
        work(0, count);
        return;
    }
    auto call = std::make_shared<ForCall>();
    call->work = &work;
    call->count = count;
    call->bands = bands;
    call->failures.resize(static_cast<size_t>(bands));
    const int helpers = std::min(threads - 1, static_cast<int>(m_state->threads.size()));
    for (int h = 0; h < helpers; ++h) {
        try {
            enqueue([call] { call->drain(); });
        } catch (...) {
            break;
        }
    }
    call->drain();
    {
        std::unique_lock<std::mutex> lock(call->mutex);
        call->ended.wait(lock, [&] { return call->done == call->bands; });
    }
    for (const std::exception_ptr& failure : call->failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace qv
