/*
 * Wraps LittleCMS parametric tone curves: a table of parameter counts for ICC function types 0 to
 * 4, and a sampler that builds the curve, evaluates it at evenly spaced inputs and frees it.
 */
#include "platform/cms/ParametricCurve.h"

#include <lcms2.h>

#include <cmath>
#include <new>

namespace qv {

int parametricCurveParameterCount(int functionType) {
    // Indexed by the ICC function type, so type 3 needs 5 parameters.
    static constexpr int kCounts[] = {1, 3, 4, 5, 7};
    if (functionType < 0 || functionType > 4) {
        return 0;
    }
    return kCounts[functionType];
}

bool sampleParametricCurve(int functionType, const std::vector<double>& params, int n,
                           std::vector<double>& samples) {
    samples.clear();
    const int count = parametricCurveParameterCount(functionType);
    if (count == 0 || static_cast<int>(params.size()) < count || n < 2) {
        return false;
    }
    // Zero-filled and large enough for LittleCMS's parameter array; only the first count values
    // are copied, and any extra entries in params are ignored.
    cmsFloat64Number p[10] = {};
    for (int i = 0; i < count; ++i) {
        p[i] = params[static_cast<std::size_t>(i)];
    }
    // LittleCMS numbers the ICC function types from 1.
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, functionType + 1, p);
    if (curve == nullptr) {
        return false;
    }
    bool ok = true;
    try {
        samples.resize(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            // With n = 3 the inputs are 0, 0.5 and 1; each is narrowed to float for LittleCMS's
            // float evaluator.
            double x = static_cast<double>(k) / (n - 1);
            double y = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(x));
            if (!std::isfinite(y)) {
                ok = false;
                break;
            }
            samples[static_cast<std::size_t>(k)] = y;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Once built, the curve is freed on every path, including a non-finite sample and an
    // allocation failure.
    cmsFreeToneCurve(curve);
    if (!ok) {
        samples.clear();
    }
    return ok;
}

} // namespace qv
