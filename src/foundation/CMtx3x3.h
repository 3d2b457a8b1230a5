#pragma once

#include "foundation/CStdMatrix.h"
#include "foundation/CStdVector.h"

// A plain 3x3 matrix of nine doubles, row-major: the first three are the first mathematical row.
class CMtx3x3 {
public:
    CMtx3x3() = default;
    CMtx3x3(const CMtx3x3&) = default;
    CMtx3x3& operator=(const CMtx3x3&) = default;
    virtual ~CMtx3x3() = default;

    // Takes the top-left 3x3 of any matrix; elements a smaller matrix lacks become 0.
    CMtx3x3& operator=(const CStdMatrix& m);
    // The first three elements of v become m_Elem * (v[0], v[1], v[2]); a shorter v is grown.
    void Mulv(CStdVector* v) const;

    double m_Elem[9] = {};
};
