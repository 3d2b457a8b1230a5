/*
 * Builds the cube-root table, counts its users, and manages one process-wide instance held behind
 * an atomic pointer that is created under a mutex.
 */
#include "foundation/CPow1by3Table.h"

#include <cmath>
#include <mutex>
#include <new>

std::atomic<CPow1by3Table*> CPow1by3Table::g_pPow1by3Table{nullptr};

CPow1by3Table::CPow1by3Table()
    : m_Entries(new (std::nothrow) uint32_t[kEntryCount]),
      m_Values(new (std::nothrow) double[kEntryCount]) {
    if (!m_Entries || !m_Values) {
        return;
    }
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        // Entry i is cbrt(i / 65,535) in units of 1 / 4,294,967,295, clamped to the 32-bit range
        // and truncated. For example, i = 65,535 gives v = 4,294,967,295, which the clamp keeps.
        const double v = std::cbrt(i / m_Scale) / m_Unit;
        m_Entries[i] = v >= 4294967295.0 ? 4294967295u : v <= 0.0 ? 0u : static_cast<uint32_t>(v);
        m_Values[i] = m_Entries[i] * m_Unit;
    }
    // The pointers are set only after both arrays exist and are filled, so a null m_pValues marks
    // a failed build, and GlobalConstract discards that instance.
    m_pEntries = m_Entries.get();
    m_pValues = m_Values.get();
}

CPow1by3Table::~CPow1by3Table() = default;

void CPow1by3Table::Lock() {
    m_LockCount.fetch_add(1);
}

void CPow1by3Table::Unlock() {
    int count = m_LockCount.load();
    // The compare-exchange loop keeps the count from dropping below 0 on an unbalanced Unlock.
    while (count > 0 && !m_LockCount.compare_exchange_weak(count, count - 1)) {
    }
}

double CPow1by3Table::slowPow(double x) {
    return std::pow(x, 1.0 / 3.0);
}

void CPow1by3Table::GlobalConstract() {
    static std::mutex guard;
    std::lock_guard<std::mutex> lock(guard);
    if (!g_pPow1by3Table.load()) {
        // Without memory the instance stays null; the CIELAB cursors then compute cube roots
        // with the power function.
        CPow1by3Table* table = new (std::nothrow) CPow1by3Table;
        if (table && !table->m_pValues) {
            delete table;
            table = nullptr;
        }
        g_pPow1by3Table.store(table);
    }
}

CPow1by3Table* CPow1by3Table::GetPow1by3Table() {
    return g_pPow1by3Table.load();
}

void CPow1by3Table::GlobalDestruct() {
    delete g_pPow1by3Table.exchange(nullptr);
}
