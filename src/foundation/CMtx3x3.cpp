/*
 * Fills the nine elements from a general matrix and multiplies a vector in place. Mulv grows the
 * vector first so that indexing stays in range, then reads all three components into locals before
 * writing, because each output row needs the original values.
 */
#include "foundation/CMtx3x3.h"

CMtx3x3& CMtx3x3::operator=(const CStdMatrix& m) {
    for (unsigned long i = 0; i < 3; ++i) {
        for (unsigned long j = 0; j < 3; ++j) {
            const bool inside = i < m.GetColNum() && j < m.GetRowNum();
            m_Elem[j + 3 * i] = inside ? m.Get(i, j) : 0.0;
        }
    }
    return *this;
}

void CMtx3x3::Mulv(CStdVector* v) const {
    if (!v) {
        return;
    }
    if (v->GetDim() < 3) {
        v->GetData().resize(3);
    }
    const double x = (*v)[0];
    const double y = (*v)[1];
    const double z = (*v)[2];
    (*v)[0] = m_Elem[0] * x + m_Elem[1] * y + m_Elem[2] * z;
    (*v)[1] = m_Elem[3] * x + m_Elem[4] * y + m_Elem[5] * z;
    (*v)[2] = m_Elem[6] * x + m_Elem[7] * y + m_Elem[8] * z;
}
