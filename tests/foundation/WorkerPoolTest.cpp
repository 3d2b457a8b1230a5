// Runs threads: WorkerPoolTest.*
#include "foundation/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every row is run exactly once, in bands that tile the range, whatever the row count and the
// cap on threads; an empty range runs nothing.
TEST(WorkerPoolTest, ParallelForRunsEveryRowOnce) {
    struct Case {
        int count;
        int maxThreads;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {7, 0}, {9, 2}, {1000, 0}, {1000, 1}, {4097, 3}};
    qv::WorkerPool& pool = qv::WorkerPool::shared();
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(c.count));
        std::atomic<int> calls{0};
        pool.parallelFor(
            c.count,
            [&](int begin, int end) {
                ASSERT_LT(begin, end);
                ++calls;
                for (int i = begin; i < end; ++i) {
                    ++runs[static_cast<size_t>(i)];
                }
            },
            c.maxThreads);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << c.count << " row " << i;
        }
        if (c.count == 0) {
            EXPECT_EQ(calls.load(), 0);
        }
        if (c.maxThreads == 1) {
            EXPECT_EQ(calls.load(), 1) << "one thread takes the range whole";
        }
    }
}

// A failing band does not stop the others, and its exception reaches the caller only once every
// band has ended (nothing may still write into the caller's rows after it returns).
TEST(WorkerPoolTest, AFailingBandIsRethrownAfterAllBandsEnd) {
    qv::WorkerPool& pool = qv::WorkerPool::shared();
    std::vector<std::atomic<int>> runs(512);
    EXPECT_THROW(pool.parallelFor(512,
                                  [&](int begin, int end) {
                                      for (int i = begin; i < end; ++i) {
                                          ++runs[static_cast<size_t>(i)];
                                      }
                                      if (begin == 0) {
                                          throw std::runtime_error("band 0");
                                      }
                                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                  }),
                 std::runtime_error);
    for (const auto& r : runs) {
        EXPECT_EQ(r.load(), 1);
    }
}

// Work that itself splits rows, from a band or from a queued task, finishes even when every
// worker is busy with such work: nested calls run on the thread that makes them.
TEST(WorkerPoolTest, NestedCallsAndQueuedTasksDoNotDeadlock) {
    qv::WorkerPool& pool = qv::WorkerPool::shared();
    auto inner = [&pool] {
        std::atomic<int> sum{0};
        pool.parallelFor(100, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                sum += i;
            }
        });
        return sum.load();
    };
    std::vector<std::future<int>> tasks;
    for (int t = 0; t < 2 * pool.concurrency() + 2; ++t) {
        tasks.push_back(pool.submit(inner));
    }
    std::atomic<int> nested{0};
    pool.parallelFor(64, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            nested += inner();
        }
    });
    EXPECT_EQ(nested.load(), 64 * 4950);
    for (auto& t : tasks) {
        EXPECT_EQ(t.get(), 4950);
    }
    auto failing = pool.submit([]() -> int { throw std::runtime_error("task"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}

} // namespace
