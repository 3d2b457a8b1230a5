#pragma once

#include <vector>

namespace qv {

// The number of parameters of each ICC parametric curve function type ('para', types 0 to 4):
// g; g a b; g a b c; g a b c d; g a b c d e f. 0 for an unknown type.
int parametricCurveParameterCount(int functionType);

// Samples an ICC parametric curve, as LittleCMS evaluates it, at n even steps of the input
// from 0 to 1 (sample k at k / (n - 1)). False, with samples empty, for an unknown function
// type, too few parameters, n below 2, or a curve that gives a value that is not a number.
bool sampleParametricCurve(int functionType, const std::vector<double>& params, int n,
                           std::vector<double>& samples);

} // namespace qv
