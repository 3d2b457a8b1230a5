// Per-value costs of the colour conversions and differences, and of a 3x3 inverse. Every
// benchmark reports heap allocations per item through a counting global operator new: colour
// values are made per pixel, so their conversions must show 0.
#include "foundation/CCIELab.h"
#include "foundation/CRGBMatrix.h"
#include "foundation/CStdMatrix.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long long> g_allocations{0};
} // namespace

// Kept out of line: inlined into their callers, malloc() and free() would be paired with the
// compiler's own idea of new and delete and draw false mismatched-allocation warnings.
[[gnu::noinline]] void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) {
    return operator new(n);
}
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr std::size_t kValues = 1024;

// Values spread over the whole range, dark ones below CIELAB's linear threshold included.
std::vector<CCIEXYZ> sampleXYZ() {
    std::vector<CCIEXYZ> v;
    v.reserve(kValues);
    for (std::size_t k = 0; k < kValues; ++k) {
        const double t = static_cast<double>(k) / kValues;
        v.emplace_back(95.0 * t * t, 100.0 * t * t * t, 108.0 * t);
    }
    return v;
}

std::vector<CCIELab> sampleLab() {
    std::vector<CCIELab> v;
    v.reserve(kValues);
    for (std::size_t k = 0; k < kValues; ++k) {
        const double t = static_cast<double>(k) / kValues;
        v.emplace_back(100.0 * t, 120.0 * t - 60.0, 80.0 - 160.0 * t * t);
    }
    return v;
}

// Heap allocations per processed item over the timed loop.
class AllocationCounter {
public:
    explicit AllocationCounter(benchmark::State& state)
        : m_state(state), m_start(g_allocations.load()) {}
    ~AllocationCounter() {
        const double n = static_cast<double>(g_allocations.load() - m_start);
        m_state.counters["allocs/item"] = benchmark::Counter(
            m_state.iterations() ? n / static_cast<double>(m_state.iterations()) : 0.0);
    }

private:
    benchmark::State& m_state;
    long long m_start;
};

void BM_XYZToLab(benchmark::State& state) {
    const std::vector<CCIEXYZ> in = sampleXYZ();
    const CCIEXYZ white(ILLUMINANT_D65);
    CCIELab out;
    std::size_t k = 0;
    {
        AllocationCounter count(state);
        for (auto _ : state) {
            in[k].GetCIELab(out, white);
            benchmark::DoNotOptimize(out);
            k = (k + 1) % kValues;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XYZToLab);

// The value-returning form a caller writes most often: a new CCIELab per call.
void BM_XYZToLabReturned(benchmark::State& state) {
    const std::vector<CCIEXYZ> in = sampleXYZ();
    std::size_t k = 0;
    {
        AllocationCounter count(state);
        for (auto _ : state) {
            CCIELab lab = in[k].GetCIELab();
            benchmark::DoNotOptimize(lab);
            k = (k + 1) % kValues;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XYZToLabReturned);

void BM_LabToXYZ(benchmark::State& state) {
    const std::vector<CCIELab> in = sampleLab();
    const CCIEXYZ white(ILLUMINANT_D65);
    CCIEXYZ out;
    std::size_t k = 0;
    {
        AllocationCounter count(state);
        for (auto _ : state) {
            in[k].GetCIEXYZ(out, white);
            benchmark::DoNotOptimize(out);
            k = (k + 1) % kValues;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabToXYZ);

void BM_LabToXYZReturned(benchmark::State& state) {
    const std::vector<CCIELab> in = sampleLab();
    std::size_t k = 0;
    {
        AllocationCounter count(state);
        for (auto _ : state) {
            CCIEXYZ xyz = in[k].GetCIEXYZ();
            benchmark::DoNotOptimize(xyz);
            k = (k + 1) % kValues;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabToXYZReturned);

void BM_DeltaE2000(benchmark::State& state) {
    const std::vector<CCIELab> in = sampleLab();
    std::size_t k = 0;
    {
        AllocationCounter count(state);
        for (auto _ : state) {
            benchmark::DoNotOptimize(in[k].DeltaE2000(in[(k * 7 + 3) % kValues], 1, 1, 1));
            k = (k + 1) % kValues;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeltaE2000);

// Includes the copy of the 3x3 matrix that Inverse works on, as callers make one.
void BM_Inverse3x3(benchmark::State& state) {
    const CStdMatrix m(3, 3,
                       std::vector<double>{0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193,
                                           0.1192, 0.9505});
    {
        AllocationCounter count(state);
        for (auto _ : state) {
            CStdMatrix inv = m;
            inv.Inverse();
            benchmark::DoNotOptimize(inv);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Inverse3x3);

// A row of 16-bit pixels through the colour matrix and back, as the pixel cursors do.
void BM_RGBRowToXYZAndBack(benchmark::State& state) {
    const CRGBMatrix m(CStdMatrix(3, 3,
                                  std::vector<double>{0.4124, 0.3576, 0.1805, 0.2126, 0.7152,
                                                      0.0722, 0.0193, 0.1192, 0.9505}));
    CRGBMatrix back = m;
    back.Inverse();
    std::vector<RGBColor> row(kValues);
    for (std::size_t k = 0; k < kValues; ++k) {
        const auto v = static_cast<uint16_t>(k * 64);
        row[k] = RGBColor{v, static_cast<uint16_t>(65535 - v), static_cast<uint16_t>(v / 2)};
    }
    std::vector<CCIEXYZ> xyz(kValues);
    {
        AllocationCounter count(state);
        for (auto _ : state) {
            m.RGB_TO_XYZ(row.data(), xyz.data(), kValues);
            back.XYZ_TO_RGB(xyz.data(), row.data(), kValues);
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_RGBRowToXYZAndBack);

} // namespace
