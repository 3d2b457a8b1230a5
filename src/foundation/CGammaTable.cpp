#include "foundation/CGammaTable.h"

#include "foundation/CInterpolation.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr double kMaxEntry = 65535.0;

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

const uint16_t* identityTable() {
    static const std::vector<uint16_t> identity = [] {
        std::vector<uint16_t> t(CGammaTable::kTableSize);
        for (int i = 0; i < CGammaTable::kTableSize; ++i) {
            t[static_cast<std::size_t>(i)] = static_cast<uint16_t>(i);
        }
        return t;
    }();
    return identity.data();
}

// With `heldBy`, the samples the spline was made from, each value is held within the two
// samples around its input: next to a clipped end a natural spline swings past the flat part,
// and a monotone curve must stay monotone for its inverse to exist.
void fillFromSpline(const CInterpolation& spline, uint16_t* table,
                    const std::vector<double>* heldBy = nullptr) {
    constexpr int kChunk = 1024;
    static_assert(CGammaTable::kTableSize % kChunk == 0);
    double xs[kChunk];
    double ts[kChunk];
    for (int start = 0; start < CGammaTable::kTableSize; start += kChunk) {
        for (int k = 0; k < kChunk; ++k) {
            xs[k] = inputAt(start + k);
        }
        spline.DoSplineMany(xs, kChunk, ts);
        for (int k = 0; k < kChunk; ++k) {
            double t = ts[k];
            if (heldBy != nullptr) {
                const std::vector<double>& curve = *heldBy;
                const std::size_t last = curve.size() - 1;
                const std::size_t lo =
                    std::min(last - 1, static_cast<std::size_t>(xs[k] * static_cast<double>(last)));
                const double low = std::min(curve[lo], curve[lo + 1]);
                const double high = std::max(curve[lo], curve[lo + 1]);
                if (t < low) {
                    t = low;
                }
                if (t > high) {
                    t = high;
                }
            }
            table[start + k] = entryFrom(t);
        }
    }
}

void fillFromSamples(const std::vector<double>& curve, uint16_t* table) {
    fillFromSpline(splineOfSamples(curve), table, &curve);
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
    fillFromSamples(curve, table);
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
    // The forward table inverted entry by entry: for each linear value the first non-linear
    // input whose forward value reaches it. This is exact for every monotone curve, flat
    // stretches included, where a spline through swapped samples would swing. A running
    // maximum keeps the search one pass for any curve.
    std::vector<uint16_t> forward(kTableSize);
    fillFromSamples(curve, forward.data());
    int j = 0;
    uint16_t reached = forward[0];
    for (int i = 0; i < kTableSize; ++i) {
        while (reached < i && j < kTableSize - 1) {
            ++j;
            reached = std::max(reached, forward[static_cast<std::size_t>(j)]);
        }
        table[i] = reached >= i ? static_cast<uint16_t>(j) : static_cast<uint16_t>(kTableSize - 1);
    }
    // A curve that stays at black over its first samples (an extended-range encoding starts
    // below black) answers linear black with the end of that stretch, as LittleCMS inverts it:
    // the code where the curve leaves black is the display's black, not code 0.
    std::size_t flat = 0;
    while (flat + 1 < curve.size() && curve[flat + 1] == curve[0]) {
        ++flat;
    }
    if (flat > 0) {
        const int end = static_cast<int>(std::lround(static_cast<double>(flat) * (kTableSize - 1) /
                                                     static_cast<double>(curve.size() - 1)));
        const int level = forward[0];
        table[level] = static_cast<uint16_t>(
            level < kTableSize - 1 ? std::min<int>(end, table[level + 1]) : end);
    }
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

const uint16_t* CGammaTable::lookup() const {
    return m_hTable.empty() ? identityTable() : m_hTable.data();
}

void CRGBGammaTable::Lock() {
    m_RTable.Lock();
    m_GTable.Lock();
    m_BTable.Lock();
}

void CRGBGammaTable::Unlock() {
    m_RTable.Unlock();
    m_GTable.Unlock();
    m_BTable.Unlock();
}

void CRGBGammaTable::Convert(const RGBColor& in, RGBColor& out) const {
    out.red = m_RTable.lookup()[in.red];
    out.green = m_GTable.lookup()[in.green];
    out.blue = m_BTable.lookup()[in.blue];
}

void CRGBGammaTable::Convert(RGBColor* pixels, std::size_t n) const {
    if (pixels == nullptr) {
        return;
    }
    const uint16_t* r = m_RTable.lookup();
    const uint16_t* g = m_GTable.lookup();
    const uint16_t* b = m_BTable.lookup();
    for (std::size_t k = 0; k < n; ++k) {
        RGBColor& p = pixels[k];
        p.red = r[p.red];
        p.green = g[p.green];
        p.blue = b[p.blue];
    }
}

void CRGBGammaTable::MakeNonlinierToLinier(const std::vector<double>& r,
                                           const std::vector<double>& g,
                                           const std::vector<double>& b) {
    m_RTable.MakeNonlinierToLinier(r);
    m_GTable.MakeNonlinierToLinier(g);
    m_BTable.MakeNonlinierToLinier(b);
}

void CRGBGammaTable::MakeLinierToNonlinier(const std::vector<double>& r,
                                           const std::vector<double>& g,
                                           const std::vector<double>& b) {
    m_RTable.MakeLinierToNonlinier(r);
    m_GTable.MakeLinierToNonlinier(g);
    m_BTable.MakeLinierToNonlinier(b);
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
