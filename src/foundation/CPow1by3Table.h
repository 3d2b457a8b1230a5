#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// The process-wide cube-root lookup of the CIELAB step: 65,536 entries, entry i holding
// cbrt(i / 65,535) as a 32-bit fixed-point fraction (entry 65,535 = 4,294,967,295). Pow(x)
// reads entry floor(x * 65,535) without interpolating; only arguments at or above
// 65,536 / 65,535 fall back to the power function.
//
// Immutable once constructed: Pow may be called from any number of threads at once. Lock and
// Unlock only count the users (the CIELAB cursors hold one count each) and never move or change
// the entries.
class CPow1by3Table {
public:
    static constexpr uint32_t kEntryCount = 65536;

    CPow1by3Table();
    virtual ~CPow1by3Table();
    CPow1by3Table(const CPow1by3Table&) = delete;
    CPow1by3Table& operator=(const CPow1by3Table&) = delete;

    void Lock();
    void Unlock();
    int GetLockCount() const { return m_LockCount.load(); }

    // x^(1/3) by table; negative x and NaN give 0.
    double Pow(const double& x) const {
        const double scaled = x * m_Scale;
        if (!(scaled > 0.0)) {
            return 0.0;
        }
        if (scaled < static_cast<double>(kEntryCount) && m_pValues) {
            return m_pValues[static_cast<uint32_t>(scaled)];
        }
        return slowPow(x);
    }

    // The one instance: created by GlobalConstract (once; later calls keep it), null before.
    static void GlobalConstract();
    static CPow1by3Table* GetPow1by3Table();
    // Deletes the instance. Only for the very end of the process: cursors still holding it
    // would be left with a dangling table.
    static void GlobalDestruct();

private:
    static double slowPow(double x);

    std::atomic<int> m_LockCount{0};
    const uint32_t m_EntryCount = kEntryCount;
    std::unique_ptr<uint32_t[]> m_Entries;
    const uint32_t* m_pEntries = nullptr;
    // entry x unit for every entry, worked out once: a lookup is then one load, with the very
    // same value the product would give.
    std::unique_ptr<double[]> m_Values;
    const double* m_pValues = nullptr;
    const double m_Scale = kEntryCount - 1.0;
    const double m_Unit = 1.0 / 4294967295.0;

    static std::atomic<CPow1by3Table*> g_pPow1by3Table;
};
