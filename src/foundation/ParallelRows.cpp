#include "foundation/ParallelRows.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace qv {

namespace {
// Fewer rows than this a thread costs more to hand over than to do.
constexpr int kMinRowsPerThread = 8;
} // namespace

void parallelRows(int count, const std::function<void(int begin, int end)>& work, int maxThreads) {
    if (count <= 0) {
        return;
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int threads =
        std::clamp(count / kMinRowsPerThread, 1, maxThreads > 0 ? maxThreads : cores);
    auto bandStart = [&](int t) { return static_cast<int>(int64_t(count) * t / threads); };
    // An exception ends only its own band; the first one is thrown here once all have ended.
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    auto run = [&](int t) {
        try {
            work(bandStart(t), bandStart(t + 1));
        } catch (...) {
            failures[static_cast<size_t>(t)] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    int started = 1;
    try {
        pool.reserve(static_cast<size_t>(threads - 1));
        for (; started < threads; ++started) {
            pool.emplace_back(run, started);
        }
    } catch (...) {
        // No further thread to be had: the bands that did not start run here.
        for (int t = started; t < threads; ++t) {
            run(t);
        }
    }
    run(0);
    for (std::thread& t : pool) {
        t.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace qv
