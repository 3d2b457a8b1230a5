#pragma once

#include "engine/docs/CBaseDoc.h"
#include "engine/docs/CGrayCorrection.h"
#include "foundation/CCIELCh.h"
#include "foundation/CCIEXYZ.h"
#include "foundation/CLinearFunction.h"
#include "foundation/CMtx3x3.h"
#include "foundation/CStdMatrix.h"
#include "foundation/T2DArray.h"

#include <vector>

class CIniFile;

// One colour-table entry: a measured chart patch after grey balance and its reference value,
// both against the working white, hue in degrees.
struct _TwoCIELCh2 {
    CCIELCh lchCurrent;
    CCIELCh lchReference;
};

// The colour matrix fitted around one table entry; the angle is that entry's measured hue.
struct _HueMatrix {
    double hueAngle = 0.0;
    CStdMatrix matrix = CStdMatrix(3, 3);
};

// The chart-correction stage: grey-scale and colour-chart patches measured on a photographed
// test chart, with the chart's reference values. BuildParam derives a grey balance, an L* line
// for the black and white levels and per-degree colour matrices; the pixel transform itself
// leaves the image as it is.
class CChartDoc : public CBaseDoc {
public:
    CChartDoc();
    CChartDoc(const CChartDoc& other);
    CChartDoc& operator=(const CChartDoc& other);
    ~CChartDoc() override;

    signed char GetUseGrayScale() const { return m_fUseGrayScale; }
    void SetUseGrayScale(signed char value) { m_fUseGrayScale = value; }
    signed char IsAdjustBlackLevel() const { return m_fAdjustBlackLevel; }
    void SetAdjustBlackLevel(signed char value) { m_fAdjustBlackLevel = value; }
    signed char IsAdjustWhiteLevel() const { return m_fAdjustWhiteLevel; }
    void SetAdjustWhiteLevel(signed char value) { m_fAdjustWhiteLevel = value; }
    signed char GetUseColorChart() const { return m_fUseColorChart; }
    void SetUseColorChart(signed char value) { m_fUseColorChart = value; }

    void GetGrayScaleSize(unsigned long& cols, unsigned long& rows) const;
    void SetGrayScaleSize(unsigned long cols, unsigned long rows, const CCIEXYZ& fill);
    void GetColorChartSize(unsigned long& cols, unsigned long& rows) const;
    // Re-dimensions the measured and the reference colour grids together.
    void SetColorChartSize(unsigned long cols, unsigned long rows, const CCIEXYZ& fill);

    void SetXYZGrayScaleCurrent(const T2DArray<CCIEXYZ>& grid) { m_vXYZGrayScaleCurrent = grid; }
    void GetXYZGrayScaleCurrent(T2DArray<CCIEXYZ>& grid) const { grid = m_vXYZGrayScaleCurrent; }
    void SetXYZColorChartCurrent(const T2DArray<CCIEXYZ>& grid) { m_vXYZColorChartCurrent = grid; }
    void GetXYZColorChartCurrent(T2DArray<CCIEXYZ>& grid) const { grid = m_vXYZColorChartCurrent; }
    void SetXYZColorChartReference(const T2DArray<CCIEXYZ>& grid) {
        m_vXYZColorChartReference = grid;
    }
    void GetXYZColorChartReference(T2DArray<CCIEXYZ>& grid) const {
        grid = m_vXYZColorChartReference;
    }

    // The grey patches as the stage renders them: each made neutral at its own luminance and,
    // with an adjust flag on, its L* moved onto the line to the display black or white level.
    bool CalcGrayScaleResult(const CCIEXYZ& white, T2DArray<CCIEXYZ>& out) const;

    static bool IsEqual(const T2DArray<CCIEXYZ>& a, const T2DArray<CCIEXYZ>& b);
    static bool IsAllZero(const T2DArray<CCIEXYZ>& grid);
    static bool SortHue(const _TwoCIELCh2& a, const _TwoCIELCh2& b);

    void Init() override;
    CBaseDoc* NewClone() const override;
    void Copy(const CBaseDoc* source) override;
    bool IsEqual(const CBaseDoc* other) const override;
    bool IsModifyed() const override;
    bool Load(const char* path) override;
    bool Save(const char* path) override;
    bool BuildParam(const CDNGTranspose* transform, CAccessRGBImageByLab* cursor,
                    std::vector<std::string>* log, double scale) override;
    bool TransposeCore(CAccessRGBImageByLab* cursor, const CRect* rect, void* context,
                       PercentProgressProc progress, short mode) override;
    const char* GetSection() const override;

    // What the chart editor offers; larger grids from a parameter file are cut to these.
    static constexpr int kMaxGrayScaleCols = 1;
    static constexpr int kMaxGrayScaleRows = 20;
    static constexpr int kMaxColorChartCols = 4;
    static constexpr int kMaxColorChartRows = 6;

private:
    friend struct CChartDocTestAccess;

    bool BuildParam_GrayScale(const CCIEXYZ& white, const T2DArray<CCIEXYZ>& grid,
                              signed char black, signed char whiteLevel,
                              CGrayCorrection& correction, CLinearFunction& lf) const;
    bool BuildParam_CreateColorChartTable(const CCIEXYZ& white, const T2DArray<CCIEXYZ>& current,
                                          const T2DArray<CCIEXYZ>& reference,
                                          const CGrayCorrection& correction,
                                          std::vector<_TwoCIELCh2>& table) const;
    bool BuildParam_AddColorChartTableOverOne(std::vector<_TwoCIELCh2>& table) const;
    bool BuildParam_AddColorChartTableOnlyOne(std::vector<_TwoCIELCh2>& table) const;
    bool BuildParam_CreateMatrixByCurrentData(const CCIEXYZ& white,
                                              const std::vector<_TwoCIELCh2>& table,
                                              std::vector<_HueMatrix>& hueMatrices) const;
    bool BuildParam_CreateMatrixByDeg(const std::vector<_HueMatrix>& hueMatrices,
                                      std::vector<CMtx3x3>& matrices) const;
    bool LoadArrayXYZ(CIniFile& file, const char* format, unsigned long cols, unsigned long rows,
                      T2DArray<CCIEXYZ>& grid) const;
    bool SaveArrayXYZ(CIniFile& file, const char* format, const T2DArray<CCIEXYZ>& grid) const;
    void ResetPrepared();

    // Settings.
    signed char m_fUseGrayScale;
    T2DArray<CCIEXYZ> m_vXYZGrayScaleCurrent;
    signed char m_fAdjustBlackLevel;
    signed char m_fAdjustWhiteLevel;
    signed char m_fUseColorChart;
    T2DArray<CCIEXYZ> m_vXYZColorChartCurrent;
    T2DArray<CCIEXYZ> m_vXYZColorChartReference;
    // Prepared by BuildParam.
    std::vector<CMtx3x3> m_vMtx;
    signed char m_fOKGrayScale;
    CGrayCorrection m_GrayCorrection;
    CLinearFunction m_lf;
};
