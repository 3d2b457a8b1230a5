/*
 * Holds a CRGBImage and the matrix workingMatrix() returns, and reads and writes the image's
 * pixels as CIELAB through a CAccessRGBImageByLab cursor. Each call builds a new cursor from the
 * image, the table CPow1by3Table::GetPow1by3Table() returns and that matrix. The constructor calls
 * cubeRootTable() before any cursor is made. rgb() reads the stored RGB values with a plain
 * CAccessRGBImage, without the Lab conversion.
 */
#pragma once

#include "engine/StageDocFixture.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CCIELab.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/CStdMatrix.h"

#include <vector>

// Small working images whose pixels are set and read as CIELAB, for the colour documents'
// transform tests.
namespace qv::test {

class LabPixels {
public:
    LabPixels(int width, int height) : m_Image(width, height), m_Matrix(workingMatrix()) {
        cubeRootTable();
    }
    // One row of the given colours.
    explicit LabPixels(const std::vector<CCIELab>& row) : LabPixels(int(row.size()), 1) {
        CAccessRGBImageByLab cursor = makeCursor();
        for (int x = 0; x < int(row.size()); ++x) {
            cursor.SetPixelLab(x, 0, row[x]);
        }
    }

    CAccessRGBImageByLab makeCursor() {
        // All cursors wrap the same m_Image, so a pixel written through one cursor is seen by any
        // cursor made later.
        return CAccessRGBImageByLab(&m_Image, CPow1by3Table::GetPow1by3Table(), m_Matrix, nullptr);
    }
    CCIELab get(int x, int y) {
        CAccessRGBImageByLab cursor = makeCursor();
        CCIELab v;
        cursor.GetPixelLab(x, y, v);
        return v;
    }
    std::vector<CCIELab> row(int y) {
        std::vector<CCIELab> out(m_Image.GetWidth());
        CAccessRGBImageByLab cursor = makeCursor();
        for (int x = 0; x < int(out.size()); ++x) {
            cursor.GetPixelLab(x, y, out[x]);
        }
        return out;
    }
    RGBColor rgb(int x, int y) {
        CAccessRGBImage cursor(&m_Image);
        RGBColor c{};
        cursor.GetPixel(x, y, c);
        return c;
    }
    CRGBImage& image() { return m_Image; }
    const CStdMatrix& matrix() const { return m_Matrix; }

private:
    CRGBImage m_Image;
    CStdMatrix m_Matrix;
};

} // namespace qv::test
