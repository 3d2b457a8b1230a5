#pragma once

#include "foundation/CPointD.h"
#include "foundation/RGBColor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A tone table: one unsigned 16-bit output for every unsigned 16-bit input, so that a
// conversion is a single lookup and every curve evaluation happens once, when the table is built.
// A built table always has exactly GetTableSize() entries; an empty one has none.
//
// Entries are read through m_pTable between Lock() and Unlock(). Locking is not counted: the
// first Unlock clears m_pTable for every holder, so two users must not hold one table locked at
// overlapping times.
class CGammaTable {
public:
    static constexpr int kTableSize = 65536;

    CGammaTable() = default;
    CGammaTable(const CGammaTable& other);
    CGammaTable& operator=(const CGammaTable& other);
    virtual ~CGammaTable();

    int GetTableSize() const { return kTableSize; }
    bool IsEmpty() const { return m_hTable.empty(); }

    // Lock sets m_pTable to the entries (it stays null for an empty table); Unlock clears it.
    void Lock();
    void Unlock();
    // Unlocks and frees the entries; the table is empty afterwards.
    void DeleteHandle();

    // v outside 0 … 1 is limited to it (result false); otherwise v becomes v^power (true).
    bool SimpleITRC(double power, double& v) const;
    // v outside 0 … 1 is limited to it (result false); otherwise v becomes v^(1/gamma) (true).
    bool SimpleTRC(double gamma, double& v) const;

    // Non-linear input to linear output: one value is a gamma, more are samples of the curve at
    // equal steps from 0 to 1, joined by a natural cubic spline that is held within the two
    // samples around each input. No values give the identity.
    void MakeNonlinierToLinier(const std::vector<double>& curve);
    // The inverse of MakeNonlinierToLinier's curve. A sampled curve is inverted through its
    // forward table: entry i is the first non-linear input whose forward entry reaches i.
    void MakeLinierToNonlinier(const std::vector<double>& curve);
    // A natural cubic spline through points in 0 … 1 (taken in ascending x; the first point given
    // for an x is kept). No points give the identity.
    void MakeTable(const std::vector<CPointD>& points);

    // Copies GetTableSize() entries from the array. The count must say that many are there:
    // a shorter (or missing) array leaves the table as it was and gives false.
    bool SetTable(const unsigned short* entries, int count);

    // The entries while locked, else null.
    uint16_t* m_pTable = nullptr;

private:
    friend class CRGBGammaTable;

    // The entries to look values up in: the table's own, or the identity for an empty table.
    const uint16_t* lookup() const;

    // Makes sure there are kTableSize entries and unlocks the table: builders leave it unlocked.
    uint16_t* prepareForBuild();
    void fillIdentity();

    std::vector<uint16_t> m_hTable;
};

// One tone table per channel, applied to red, green and blue.
class CRGBGammaTable {
public:
    CRGBGammaTable() = default;
    CRGBGammaTable(const CRGBGammaTable&) = default;
    CRGBGammaTable& operator=(const CRGBGammaTable&) = default;
    virtual ~CRGBGammaTable() = default;

    void Lock();
    void Unlock();

    // Looks every channel up in its table. The entries are read directly, so a conversion is
    // safe whether or not the tables are locked; a channel whose table is empty passes unchanged.
    void Convert(const RGBColor& in, RGBColor& out) const;
    // In place for n pixels.
    void Convert(RGBColor* pixels, std::size_t n) const;

    void MakeNonlinierToLinier(const std::vector<double>& r, const std::vector<double>& g,
                               const std::vector<double>& b);
    void MakeLinierToNonlinier(const std::vector<double>& r, const std::vector<double>& g,
                               const std::vector<double>& b);

    CGammaTable m_RTable;
    CGammaTable m_GTable;
    CGammaTable m_BTable;
};

// Keeps a table locked for a scope. An empty table is left alone (neither locked nor unlocked).
class CLockGammaTable {
public:
    explicit CLockGammaTable(CGammaTable* table);
    CLockGammaTable(const CLockGammaTable&) = delete;
    CLockGammaTable& operator=(const CLockGammaTable&) = delete;
    virtual ~CLockGammaTable();

private:
    CGammaTable* m_pGammaTable;
};
