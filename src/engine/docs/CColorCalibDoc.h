#pragma once

#include "engine/docs/CBaseDoc.h"
#include "foundation/CCIELCh.h"
#include "foundation/CCIEXYZ.h"
#include "foundation/CLinearFunction.h"

#include <vector>

// The colour stage's settings: a white shift and a hue/chroma remapping over the hue circle,
// either one rotation and chroma gain (fixed mode) or up to 24 points moved one by one.
struct _ColorCalibDocData {
    static constexpr int kMaxColors = 24;

    double offset = 0.0;
    double direction = 0.0;
    signed char fRandamCalib = 0;
    double sat = 50.0;
    double hue = 0.0;
    short ColorCount = 6;
    double StartPos = 30.0;
    CCIELCh ChartLchRef[kMaxColors];
    CCIELCh LchBefore[kMaxColors];
    CCIELCh LchAfter[kMaxColors];
};

// One hue segment, angles in radians, mapped linearly onto its target segment; the chroma gain
// runs along the line over the position 0 ... 1 inside the segment.
struct tag_hbHUE_SAT_PARAM {
    double hueBefore = 0.0;
    double hueBeforeRange = 0.0;
    double hueAfter = 0.0;
    double hueAfterRange = 0.0;
    CLinearFunction satRatio;
};

class CColorCalibDoc : public CBaseDoc {
public:
    CColorCalibDoc();
    CColorCalibDoc(const CColorCalibDoc& other);
    CColorCalibDoc& operator=(const CColorCalibDoc& other);
    ~CColorCalibDoc() override;

    void GetColorCalibDocData(_ColorCalibDocData& data) const { data = m_ColorCalibDocData; }
    void SetColorCalibDocData(const _ColorCalibDocData& data) { m_ColorCalibDocData = data; }

    static void GetDeaultDocData(_ColorCalibDocData& data);
    // Spreads ColorCount points evenly over the circle from StartPos.
    static void InitRandamChart(_ColorCalibDocData& data);
    // The twelve points of the fixed mode, 30 degrees apart from the start hue.
    static void CalcNonRandamPosion(double chroma, double startHue, std::vector<CCIELCh>& out);
    // The white shift that turns the picked colour into a neutral one.
    static void CalcXYZtoDirectionAndOffset(const CCIEXYZ& picked, const CCIEXYZ& white,
                                            double& offset, double& direction);
    static double GetOffsetMax();
    static bool CompareHUp(const CCIELCh& a, const CCIELCh& b);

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

private:
    friend struct CColorCalibDocTestAccess;

    void BuildSegments(const CCIELCh* before, const CCIELCh* after, int count);

    _ColorCalibDocData m_ColorCalibDocData;
    // Prepared by BuildParam.
    std::vector<tag_hbHUE_SAT_PARAM> m_vHSP;
    CCIEXYZ m_xyzWB;
};
