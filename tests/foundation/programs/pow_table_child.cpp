// Threads that meet the cube-root table for the first time at once, in a process where the
// table does not exist yet:
//
//   pow_table_child
//
// Exits with 0 when every thread got the one instance and the users they counted add up, 1 when
// the threads got different instances (a construction without its guard), 2 when counts were
// lost (a count that is not atomic).
#include "foundation/CPow1by3Table.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr int kLocks = 20000;

// Runs work(t) on kThreads threads released together.
template <typename Work> void together(Work work) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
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
}

} // namespace

int main() {
    std::vector<CPow1by3Table*> seen(kThreads, nullptr);
    together([&](int t) {
        CPow1by3Table::GlobalConstract();
        seen[static_cast<size_t>(t)] = CPow1by3Table::GetPow1by3Table();
    });
    CPow1by3Table* table = CPow1by3Table::GetPow1by3Table();
    if (table == nullptr || std::count(seen.begin(), seen.end(), table) != kThreads) {
        return 1;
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
    return allCounted && table->GetLockCount() == 0 ? 0 : 2;
}
