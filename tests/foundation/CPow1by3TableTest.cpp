#include "foundation/CPow1by3Table.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

TEST(CPow1by3TableTest, LooksUpWithoutInterpolating) {
    CPow1by3Table table;
    struct Case {
        double x;
        double expect;
        double tolerance;
    };
    const Case cases[] = {
        {1.0, 1.0, 0.0},
        {0.0, 0.0, 0.0},
        // Entry 32,767: the cube root of 32,767 / 65,535, not of 0.5.
        {0.5, std::cbrt(32767.0 / 65535.0), 1e-9},
        {1.0001, std::pow(1.0001, 1.0 / 3.0), 0.0},
        {8.0, 2.0, 1e-15},
        {-0.1, 0.0, 0.0},
        {std::nan(""), 0.0, 0.0},
        {-std::numeric_limits<double>::infinity(), 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(table.Pow(c.x), c.expect, c.tolerance) << c.x;
    }
    EXPECT_NE(table.Pow(0.5), std::cbrt(0.5));
    EXPECT_EQ(table.Pow(1.0), 1.0); // exactly
}

// Each entry is the cube root as a 32-bit fraction truncated, not rounded: e / (2^32 - 1) cubed
// stays at or below i / 65,535, and one more unit would pass it. Checked in long double.
TEST(CPow1by3TableTest, EntriesAreTruncatedFixedPointCubeRoots) {
    CPow1by3Table table;
    constexpr long double kFull = 4294967295.0L;
    for (uint32_t i = 1; i < CPow1by3Table::kEntryCount; i += 97) {
        const double x = i / 65535.0;
        const long double e = std::round(static_cast<long double>(table.Pow(x)) * kFull);
        const long double t = i / 65535.0L;
        EXPECT_LE((e / kFull) * (e / kFull) * (e / kFull), t * (1 + 1e-15L)) << i;
        EXPECT_GT(((e + 1) / kFull) * ((e + 1) / kFull) * ((e + 1) / kFull), t) << i;
    }
}

// Threads that meet the table for the first time at once must all get the one instance,
// and the users they count must add up: a construction without its guard or a count that is
// not atomic loses one or the other. Run in a child, where the instance may be made anew.
TEST(CPow1by3TableTest, OneSharedInstanceUsableFromManyThreads) {
    EXPECT_TRUE(qv::test::returnsInTime(
        [] {
            CPow1by3Table::GlobalDestruct();
            constexpr int kThreads = 8;
            constexpr int kLocks = 20000;
            std::atomic<bool> go{false};
            std::vector<CPow1by3Table*> seen(kThreads, nullptr);
            std::vector<std::thread> threads;
            auto together = [&](auto work) {
                threads.clear();
                go = false;
                for (int t = 0; t < kThreads; ++t) {
                    threads.emplace_back([&, t] {
                        while (!go) {
                        }
                        work(t);
                    });
                }
                go = true;
                for (auto& th : threads) {
                    th.join();
                }
            };
            together([&](int t) {
                CPow1by3Table::GlobalConstract();
                seen[t] = CPow1by3Table::GetPow1by3Table();
            });
            CPow1by3Table* table = CPow1by3Table::GetPow1by3Table();
            if (table == nullptr || std::count(seen.begin(), seen.end(), table) != kThreads) {
                return false;
            }
            together([&](int) {
                for (int i = 0; i < kLocks; ++i) {
                    table->Lock();
                }
            });
            const bool allCounted = table->GetLockCount() == kThreads * kLocks;
            together([&](int) {
                for (int i = 0; i < kLocks; ++i) {
                    table->Unlock();
                }
            });
            return allCounted && table->GetLockCount() == 0;
        },
        60));
}

} // namespace
