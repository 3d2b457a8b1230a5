#include "engine/docs/CGrayCorrection.h"

#include "foundation/CInterpolation.h"
#include "foundation/NumberConv.h"

#include <cmath>

namespace {

// Patches at or below this luminance are too dark to give a reliable balance.
constexpr double kDefaultMinTone = 5.0;
// The component whose value selects the table entry: Y.
constexpr int kBaseComponent = 1;

} // namespace

CGrayCorrection::CGrayCorrection()
    : m_Balance(1.0, 1.0, 1.0), m_iBase(kBaseComponent), m_MinTone(kDefaultMinTone) {}

CGrayCorrection::~CGrayCorrection() = default;

bool CGrayCorrection::MakeCorrectData(const std::vector<CCIEXYZ>& patches, const CCIEXYZ& white) {
    m_iBase = kBaseComponent;
    CInterpolation tX;
    CInterpolation tY;
    CInterpolation tZ;
    bool used = false;
    for (const CCIEXYZ& p : patches) {
        const double x = p[0];
        const double y = p[1];
        const double z = p[2];
        if (!(y > m_MinTone)) {
            continue;
        }
        // A patch without red or blue response has no finite gain that makes it neutral, and
        // one infinite gain would spread over every luminance through the interpolation.
        if (!(x > 0.0) || !(z > 0.0) || !std::isfinite(x) || !std::isfinite(y) ||
            !std::isfinite(z)) {
            continue;
        }
        tX.AddTableData(y, y / x);
        tY.AddTableData(y, 1.0);
        tZ.AddTableData(y, y / z);
        used = true;
    }
    m_Balance = CCIEXYZ(white[0] / white[1], white[1] / white[1], white[2] / white[1]);
    if (!used) {
        return false;
    }
    m_CorrectData.resize(kEntryCount);
    for (int i = 0; i < kEntryCount; ++i) {
        const double y = i * kEntryStep;
        m_CorrectData[i] = CCIEXYZ(tX.DoLinear(y) * m_Balance[0], tY.DoLinear(y) * m_Balance[1],
                                   tZ.DoLinear(y) * m_Balance[2]);
    }
    return true;
}

void CGrayCorrection::Correct(CCIEXYZ* values, long count) const {
    if (m_CorrectData.empty()) {
        return;
    }
    for (long k = 0; k < count; ++k) {
        CCIEXYZ& v = values[k];
        // Negative and NaN luminances take the first entry, those past the table the last.
        const int index = qv::clampToInt<int>(v[m_iBase] / kEntryStep, 0, kEntryCount - 1);
        const CCIEXYZ& gain = m_CorrectData[index];
        v[0] *= gain[0];
        v[1] *= gain[1];
        v[2] *= gain[2];
    }
}

void CGrayCorrection::Correct(CCIEXYZ& value) const {
    Correct(&value, 1);
}

double CGrayCorrection::GetMidValue(double a, double b, double c) {
    const double larger = a > b ? a : b;
    if (larger <= c) {
        return larger;
    }
    const double smaller = a < b ? a : b;
    return smaller > c ? smaller : c;
}

// Kept for the interface; the table has no trace output in this build.
void CGrayCorrection::DebugOut() const {}
