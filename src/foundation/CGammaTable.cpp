#include "foundation/CGammaTable.h"

#include "foundation/CInterpolation.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr double kMaxEntry = 65535.0;

// A sampled curve is inverted through this many even samples of its spline.
constexpr int kInverseSamples = 1024;

// t limited to 0 … 1, times 65,535, truncated.
inline uint16_t entryFrom(double t) {
    return qv::toChannel16(t * kMaxEntry);
}

inline double inputAt(int i) {
    return i / kMaxEntry;
}

// The natural cubic spline through (k / (n - 1), curve[k]).
CInterpolation splineOfSamples(const std::vector<double>& curve) {
    CInterpolation spline;
    const double last = static_cast<double>(curve.size() - 1);
    for (std::size_t k = 0; k < curve.size(); ++k) {
        spline.AddTableData(static_cast<double>(k) / last, curve[k]);
    }
    spline.MakeSplineTable();
    return spline;
}

void fillFromSpline(const CInterpolation& spline, uint16_t* table) {
    for (int i = 0; i < CGammaTable::kTableSize; ++i) {
        table[i] = entryFrom(spline.DoSpline(inputAt(i)));
    }
}

} // namespace

CGammaTable::CGammaTable(const CGammaTable& other) {
    *this = other;
}

CGammaTable& CGammaTable::operator=(const CGammaTable& other) {
    if (this == &other) {
        return *this;
    }
    if (other.m_hTable.empty()) {
        DeleteHandle();
        return *this;
    }
    m_hTable = other.m_hTable;
    m_pTable = nullptr;
    return *this;
}

CGammaTable::~CGammaTable() {
    DeleteHandle();
}

void CGammaTable::Lock() {
    m_pTable = m_hTable.empty() ? nullptr : m_hTable.data();
}

void CGammaTable::Unlock() {
    m_pTable = nullptr;
}

void CGammaTable::DeleteHandle() {
    m_pTable = nullptr;
    std::vector<uint16_t>().swap(m_hTable);
}

bool CGammaTable::SimpleITRC(double power, double& v) const {
    if (v < 0.0) {
        v = 0.0;
        return false;
    }
    if (v > 1.0) {
        v = 1.0;
        return false;
    }
    v = std::pow(v, power);
    return true;
}

bool CGammaTable::SimpleTRC(double gamma, double& v) const {
    if (v < 0.0) {
        v = 0.0;
        return false;
    }
    if (v > 1.0) {
        v = 1.0;
        return false;
    }
    v = std::pow(v, 1.0 / gamma);
    return true;
}

uint16_t* CGammaTable::prepareForBuild() {
    m_pTable = nullptr;
    m_hTable.resize(kTableSize);
    return m_hTable.data();
}

void CGammaTable::fillIdentity() {
    uint16_t* table = prepareForBuild();
    for (int i = 0; i < kTableSize; ++i) {
        table[i] = static_cast<uint16_t>(i);
    }
}

void CGammaTable::MakeNonlinierToLinier(const std::vector<double>& curve) {
    if (curve.empty()) {
        fillIdentity();
        return;
    }
    uint16_t* table = prepareForBuild();
    if (curve.size() == 1) {
        const double gamma = curve.front();
        for (int i = 0; i < kTableSize; ++i) {
            double t = inputAt(i);
            SimpleITRC(gamma, t);
            table[i] = entryFrom(t);
        }
        return;
    }
    fillFromSpline(splineOfSamples(curve), table);
}

void CGammaTable::MakeLinierToNonlinier(const std::vector<double>& curve) {
    if (curve.empty()) {
        fillIdentity();
        return;
    }
    uint16_t* table = prepareForBuild();
    if (curve.size() == 1) {
        const double gamma = curve.front();
        for (int i = 0; i < kTableSize; ++i) {
            double t = inputAt(i);
            SimpleTRC(gamma, t);
            table[i] = entryFrom(t);
        }
        return;
    }
    const CInterpolation forward = splineOfSamples(curve);
    CInterpolation inverse;
    for (int j = 0; j < kInverseSamples; ++j) {
        const double x = static_cast<double>(j) / (kInverseSamples - 1);
        inverse.AddTableData(forward.DoSpline(x), x);
    }
    inverse.MakeSplineTable();
    fillFromSpline(inverse, table);
}

void CGammaTable::MakeTable(const std::vector<CPointD>& points) {
    if (points.empty()) {
        fillIdentity();
        return;
    }
    CInterpolation spline;
    for (const CPointD& p : points) {
        spline.AddTableData(p.x, p.y);
    }
    spline.MakeSplineTable();
    fillFromSpline(spline, prepareForBuild());
}

bool CGammaTable::SetTable(const unsigned short* entries, int count) {
    if (entries == nullptr || count < kTableSize) {
        return false;
    }
    // Resizing a table that already has its entries keeps them where they are, so a holder of
    // the lock still reads valid memory.
    m_hTable.resize(kTableSize);
    std::copy(entries, entries + kTableSize, m_hTable.begin());
    return true;
}

CLockGammaTable::CLockGammaTable(CGammaTable* table) : m_pGammaTable(table) {
    if (m_pGammaTable != nullptr && !m_pGammaTable->IsEmpty()) {
        m_pGammaTable->Lock();
    }
}

CLockGammaTable::~CLockGammaTable() {
    if (m_pGammaTable != nullptr && !m_pGammaTable->IsEmpty()) {
        m_pGammaTable->Unlock();
    }
}
