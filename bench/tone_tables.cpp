/*
 * Times how long CGammaTable takes to build its table from a single exponent, from a sampled power
 * curve and from a spline through points, and how long CRGBGammaTable takes to convert a row of
 * colours. Each benchmark builds its input once, before the timed loop, so only the build or the
 * conversion is repeated. ClobberMemory after every pass makes the table's writes count as
 * observed. Throughput is reported as items: table entries per build, or pixels per conversion.
 */
#include "foundation/CGammaTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Returns n samples of x^power, with x evenly spaced from 0 to 1. Dividing by n - 1 makes the last
// x exactly 1: n = 3 gives x = 0, 0.5, 1 and, with power 2.2, about 0, 0.218, 1. The caller must
// pass n of at least 2.
std::vector<double> samplesOfPower(int n, double power) {
    std::vector<double> curve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        curve[static_cast<std::size_t>(k)] = std::pow(static_cast<double>(k) / (n - 1), power);
    }
    return curve;
}

void BM_GammaToLinear(benchmark::State& state) {
    CGammaTable table;
    for (auto _ : state) {
        // A one-element brace list, where the sampled-curve cases pass 1024 or 4096 points of the
        // same curve.
        table.MakeNonlinierToLinier({2.2});
        benchmark::ClobberMemory();
    }
    // Iterations times the table size, so the rate reads as table entries produced per second,
    // whatever the input's length.
    state.SetItemsProcessed(state.iterations() * table.GetTableSize());
}
BENCHMARK(BM_GammaToLinear)->Unit(benchmark::kMicrosecond);

void BM_GammaToNonLinear(benchmark::State& state) {
    CGammaTable table;
    for (auto _ : state) {
        table.MakeLinierToNonlinier({2.2});
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * table.GetTableSize());
}
BENCHMARK(BM_GammaToNonLinear)->Unit(benchmark::kMicrosecond);

void BM_SampledCurveToLinear(benchmark::State& state) {
    // range(0) is the Arg value, 1024 or 4096. The curve is built here so that sampling it stays
    // out of the timing.
    const std::vector<double> curve = samplesOfPower(static_cast<int>(state.range(0)), 2.2);
    CGammaTable table;
    for (auto _ : state) {
        table.MakeNonlinierToLinier(curve);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * table.GetTableSize());
}
BENCHMARK(BM_SampledCurveToLinear)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_SampledCurveToNonLinear(benchmark::State& state) {
    const std::vector<double> curve = samplesOfPower(static_cast<int>(state.range(0)), 2.2);
    CGammaTable table;
    for (auto _ : state) {
        table.MakeLinierToNonlinier(curve);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * table.GetTableSize());
}
// Only the 1024-point curve is timed in this direction.
BENCHMARK(BM_SampledCurveToNonLinear)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_SplineOfPoints(benchmark::State& state) {
    std::vector<CPointD> points;
    const int n = static_cast<int>(state.range(0));
    for (int k = 0; k < n; ++k) {
        const double x = static_cast<double>(k) / (n - 1);
        // Points on the smoothstep 3x² − 2x³. With n = 5, x = 0.25 gives 0.0625 × 2.5 = 0.15625.
        points.emplace_back(x, x * x * (3.0 - 2.0 * x));
    }
    CGammaTable table;
    for (auto _ : state) {
        table.MakeTable(points);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * table.GetTableSize());
}
// Five points and 1024 points compare a sparse spline with a dense one.
BENCHMARK(BM_SplineOfPoints)->Arg(5)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_ConvertRow(benchmark::State& state) {
    CRGBGammaTable tables;
    // Built once, so the loop times Convert alone.
    tables.MakeLinierToNonlinier({2.2}, {2.2}, {2.2});
    std::vector<RGBColor> row(static_cast<std::size_t>(state.range(0)));
    for (std::size_t k = 0; k < row.size(); ++k) {
        // The product wraps to 16 bits; k = 9 gives 71271 − 65536 = 5735. Green is that value XOR
        // 0x5555 and blue its bitwise complement, so the three channels differ.
        const auto v = static_cast<uint16_t>(k * 7919u);
        row[k] = RGBColor{v, static_cast<uint16_t>(v ^ 0x5555), static_cast<uint16_t>(~v)};
    }
    // Lock and Unlock bracket the whole timed loop, so whatever they cost stays out of the
    // measurement.
    tables.Lock();
    for (auto _ : state) {
        tables.Convert(row.data(), row.size());
        benchmark::ClobberMemory();
    }
    tables.Unlock();
    // Items are pixels: iterations times the row length of 4096.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConvertRow)->Arg(4096);

} // namespace
