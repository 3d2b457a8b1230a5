#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace qv {

// The process's one set of worker threads, for work split across rows or images. The workers
// are made on first use, one for each processor this process may run on, and live until exit.
//
// parallelFor is safe to call from anywhere, a worker included: the caller itself works through
// the bands nobody has started, so it never waits on a queue that busy workers hold up, and a
// call made on a worker runs all its bands on that worker. submit queues a whole task (a file
// decoded ahead, say) that occupies one worker until it ends.
class WorkerPool {
public:
    static WorkerPool& shared();

    // The processors this process may run on (its affinity mask), at least 1: the most
    // parallelFor ever runs at once.
    int concurrency() const { return m_concurrency; }

    // Splits [0, count) into contiguous bands and runs work(begin, end) on each, on the calling
    // thread and on idle workers; returns when every band has ended. work must write only to its
    // own rows, so that the result does not depend on the split. maxThreads > 0 caps the
    // threads that take part. An exception ends only its own band; the first one is rethrown
    // here once all bands have ended.
    void parallelFor(int count, const std::function<void(int begin, int end)>& work,
                     int maxThreads = 0);

    // Runs task on a worker; the future holds its result or exception.
    template <typename F> auto submit(F&& task) -> std::future<std::invoke_result_t<F>> {
        using Result = std::invoke_result_t<F>;
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(task));
        std::future<Result> result = packaged->get_future();
        enqueue([packaged] { (*packaged)(); });
        return result;
    }

    // Whether the calling thread is one of the workers.
    static bool onWorker();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

private:
    WorkerPool();
    ~WorkerPool();
    void enqueue(std::function<void()> job);

    struct State;
    std::unique_ptr<State> m_state;
    int m_concurrency = 1;
};

} // namespace qv
