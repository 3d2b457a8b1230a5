#include "foundation/CPow1by3Table.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

// Runs threads: CPow1by3TableTest.OneSharedInstanceUsableFromManyThreads
// Threads that meet the table for the first time at once must all get the one instance,
// and the users they count must add up: a construction without its guard or a count that is
// not atomic loses one or the other. Run in a program of its own, where the instance is made
// anew (a forked copy of this one could not start threads once the worker pool is up).
TEST(CPow1by3TableTest, OneSharedInstanceUsableFromManyThreads) {
    const qv::test::ProgramRun run =
        qv::test::runProgram(qv::test::testProgram("pow_table_child"), {});
    EXPECT_TRUE(run.exitedWith(0)) << "status " << run.status
                                   << " (exit 1: several instances, 2: lost counts), started "
                                   << run.started << ", timed out " << run.timedOut;
}

} // namespace
