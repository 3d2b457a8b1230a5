#pragma once

#include "foundation/CStdMatrix.h"

// The least-squares estimate of a linear map from sample pairs: given inputs X (one sample per
// mathematical column, k x N) and outputs Y (m x N), the m x k matrix M = Y Xt (X Xt)^-1 that
// minimises the squared error of Y ~ M X.
class CPresumptionMatrix : public CStdMatrix {
public:
    CPresumptionMatrix() = default;
    CPresumptionMatrix(const CStdMatrix& X, const CStdMatrix& Y) { Presumption(X, Y); }
    CPresumptionMatrix(const CPresumptionMatrix&) = default;
    CPresumptionMatrix& operator=(const CPresumptionMatrix&) = default;
    ~CPresumptionMatrix() override = default;

    CPresumptionMatrix& Presumption(const CStdMatrix& X, const CStdMatrix& Y);
};
