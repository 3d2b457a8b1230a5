#pragma once

#include "engine/docs/CBaseDoc.h"
#include "foundation/CCIEXYZ.h"
#include "foundation/CGammaTable.h"
#include "foundation/CPointD.h"

#include <cstdint>

// Settings of the tone stage: a levels-and-gamma curve on a 0 ... 255 scale, or a free curve
// through up to kMaxScalePoints points given as fractions 0 ... 1.
struct _GrayCalibDocData {
    static constexpr int kMaxScalePoints = 20;

    int OffsetTemp = 0;
    int InBlackLevel = 0;
    int InWhiteLevel = 255;
    double InGamma = 1.0;
    int OutBlackLevel = 0;
    int OutWhiteLevel = 255;
    char fRandamScale = 0;
    int16_t ScaleCount = 1;
    _POINTD ScaleTable[kMaxScalePoints];

    _GrayCalibDocData();
    _GrayCalibDocData(const _GrayCalibDocData& other);
    _GrayCalibDocData& operator=(const _GrayCalibDocData& other);
};

// The tone stage: maps the lightness L* of every pixel through a curve, a* and b* unchanged.
class CGrayCalibDoc : public CBaseDoc {
public:
    CGrayCalibDoc();
    CGrayCalibDoc(const CGrayCalibDoc& other);
    CGrayCalibDoc& operator=(const CGrayCalibDoc& other);
    ~CGrayCalibDoc() override;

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

    void GetGrayCalibDocData(_GrayCalibDocData& data) const;
    void SetGrayCalibDocData(const _GrayCalibDocData& data);
    static void GetDeaultDocData(_GrayCalibDocData& data);
    // Spreads the first ScaleCount points evenly along the diagonal and zeroes the rest.
    static void InitRandamScale(_GrayCalibDocData& data);
    // Fills n entries of a levels-and-gamma table with values 0 ... maxOut.
    static void BuildGamma(const _GrayCalibDocData& data, unsigned short maxOut, unsigned long n,
                           unsigned short* out);

    static int GetMinLevel() { return 0; }
    static int GetMaxLevel() { return 255; }
    static int GetMinTemp() { return 4000; }
    static int GetMaxTemp() { return 10000; }

    // The prepared lightness curve (empty until BuildParam).
    const CGammaTable& GetPreparedTable() const { return m_GammaTable; }

private:
    void resetPrepared();

    _GrayCalibDocData m_GrayCalibDocData;
    CCIEXYZ m_Balance;
    CGammaTable m_GammaTable;
};
