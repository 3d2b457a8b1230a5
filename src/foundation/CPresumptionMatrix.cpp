/*
 * Forms X Xt, inverts it in place, and assigns Y Xt times that inverse to the base matrix.
 */
#include "foundation/CPresumptionMatrix.h"

CPresumptionMatrix& CPresumptionMatrix::Presumption(const CStdMatrix& X, const CStdMatrix& Y) {
    const CStdMatrix xt = X.Transpose();
    CStdMatrix a = X * xt;
    a.Inverse();
    const CStdMatrix b = Y * xt;
    CStdMatrix::operator=(b* a);
    return *this;
}
