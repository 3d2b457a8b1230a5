#pragma once

#include "engine/docs/CBaseDoc.h"
#include "foundation/CCIELCh.h"
#include "foundation/CCIELab.h"
#include "foundation/CRect.h"
#include "foundation/CStdVector.h"

#include <vector>

// One spot colour slot: a range of colours and the colour its picked centre moves to, either
// as one shift for every colour inside the ranges or, as a variation, weighted by the Lab
// distance from the centre.
struct tagLChParam {
    CCIELCh lchBeforeMin;
    CCIELCh lchBeforeCenter;
    CCIELCh lchBeforeMax;
    CCIELCh lchAfter;
    signed char fHendou = 0;
    CRect rctData{0, 0, 0, 0};
    CRect rctImage{0, 0, 0, 0};
    CCIELCh lchSetting;
    double hendouK = 0.0;
    double hendouRangeDeltaE = 20.0;
    signed char bValid = 1;
};

struct tagColorChangeDocData {
    static constexpr int kSlotCount = 10;
    tagLChParam LChParamTable[kSlotCount];
};

// A slot prepared for one image: its Lab shift with the shift's length, and for a variation the
// distance from the centre within which it acts.
struct tagColorChangeTransposeParam {
    tagLChParam lchParam;
    CStdVector vecShift;
    double shiftLength = 0.0;
    double effectRadius = 0.0;
};

class CColorChangeDoc : public CBaseDoc {
public:
    CColorChangeDoc();
    CColorChangeDoc(const CColorChangeDoc& other);
    CColorChangeDoc& operator=(const CColorChangeDoc& other);
    ~CColorChangeDoc() override;

    void GetColorChangeDocData(tagColorChangeDocData& data) const { data = m_ColorChangeDocData; }
    void SetColorChangeDocData(const tagColorChangeDocData& data) { m_ColorChangeDocData = data; }

    static void GetDeaultLChParam(tagLChParam& slot);
    static void GetDeaultDocData(tagColorChangeDocData& data);
    // A slot whose image rectangle is empty is not in use.
    static bool IsDefaultLChParam(const tagLChParam& slot);
    static bool IsValidHendouData(const tagLChParam& slot);
    // The slot whose effect range the preview paints; -1 for none.
    void EffectRangeCheck(short index) { m_EffectRangeCheckIndex = index; }
    // Equal in tenths of each component.
    static bool IsEqual(const CCIELCh& a, const CCIELCh& b);

    bool InEffectRange(const CCIELCh& lch, const tagLChParam& slot) const;
    CCIELCh ConvertLabToLCh(const CCIELab& lab) const;
    CCIELab ConvertLChToLab(const CCIELCh& lch) const;
    // The Euclidean length of a three-element vector.
    double Normalize3DimVector(const CStdVector& v) const;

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
    void GetUpdateBlockSize(long& width, long& height) const override;
    const char* GetSection() const override;

private:
    friend struct CColorChangeDocTestAccess;

    tagColorChangeDocData m_ColorChangeDocData;
    short m_EffectRangeCheckIndex;
    // Prepared by BuildParam.
    std::vector<tagColorChangeTransposeParam> m_vcctpColorChange;
    std::vector<tagColorChangeTransposeParam> m_vcctpHendou;
};
