#pragma once

#include "engine/docs/CBaseDoc.h"
#include "foundation/CRGBImage.h"
#include "foundation/CRect.h"
#include "foundation/T2DArray.h"

#include <cstdint>
#include <vector>

namespace qv {
class RegionMap;
}

// One tap of a sparse Gaussian mask: a column and row offset and its weight.
struct _GaussData {
    int dx = 0;
    int dy = 0;
    double weight = 0.0;
};

// Settings of the filter stage.
struct _FilterDocData {
    int Radius = 0;    // sharpening radius, tenths of a pixel
    int Amount = 50;   // sharpening strength, percent
    int Threshold = 0; // sharpening threshold, 0 ... 255
    int NoiseArea = 0; // half width of the colour average, pixels
    int NoiseDelta = 100;
    int NoiseLevel = 255; // lightness ceiling of noise reduction, 0 ... 255
    char fSharp = 0;
    char fNoise = 0;
    char fNoiseEffect = 0; // the preview marks pixels noise reduction leaves alone; not stored
};

// The filter stage: an unsharp mask on L* and a noise reduction that replaces the colour of
// dark-enough pixels close to a heavily blurred L* by a box-averaged colour. Both work on a
// region with a margin of neighbours, so a preview tile sees what the whole image sees.
class CFilterDoc : public CBaseDoc {
public:
    CFilterDoc();
    CFilterDoc(const CFilterDoc& other);
    CFilterDoc& operator=(const CFilterDoc& other);
    ~CFilterDoc() override;

    void Init() override;
    CBaseDoc* NewClone() const override;
    void Copy(const CBaseDoc* source) override;
    bool IsEqual(const CBaseDoc* other) const override;
    bool IsModifyed() const override;
    bool Load(const char* path) override;
    bool Save(const char* path) override;
    bool BuildParam(const CDNGTranspose* transform, CAccessRGBImageByLab* cursor,
                    std::vector<std::string>* log, double scale) override;
    bool DoTranspose(CAccessRGBImageByLab* source, const CRect* sourceRect,
                     CAccessRGBImageByLab* destination, const CRect* destinationRect, void* context,
                     PercentProgressProc progress, short mode) override;
    void GetUpdateBlockSize(long& width, long& height) const override;
    bool TransposeCore(CAccessRGBImageByLab* cursor, const CRect* rect, void* context,
                       PercentProgressProc progress, short mode) override;
    const char* GetSection() const override;

    void GetFilterDocData(_FilterDocData& data) const;
    void SetFilterDocData(const _FilterDocData& data);
    static void GetDeaultDocData(_FilterDocData& data);

    // Builds the sparse mask of a Gaussian of the given sigma, the extent of the work array it
    // needs around a region and the box window of the pre-average that fills the gaps between
    // its taps.
    void CalcGauss(double sigma, std::vector<_GaussData>& mask, CRect& extent, CRect& box) const;

    static constexpr int GetMinRadius() { return 0; }
    static constexpr int GetMaxRadius() { return 1000; }
    static constexpr int GetMinAmount() { return 1; }
    static constexpr int GetMaxAmount() { return 500; }
    static constexpr int GetMinThreshold() { return 0; }
    static constexpr int GetMaxThreshold() { return 255; }
    static constexpr int GetMinNoiseArea() { return 0; }
    static constexpr int GetMaxNoiseArea() { return 5; }
    static constexpr int GetMinNoiseDelta() { return 0; }
    static constexpr int GetMaxNoiseDelta() { return 100; }
    static constexpr int GetMinNoiseLevel() { return 0; }
    static constexpr int GetMaxNoiseLevel() { return 255; }
    static int GetMaskSize() { return 7; }

private:
    friend struct CFilterDocTestAccess;

    void resetPrepared();
    bool sharpenOn() const;
    bool noiseOn() const;
    // sigmaScale is the linear scale of the rendering (1 for a region at full size).
    void prepareNoise(CAccessRGBImageByLab* source, const qv::RegionMap& map, double sigmaScale);
    void prepareSharpen(CAccessRGBImageByLab* source, const qv::RegionMap& map, double sigmaScale);
    double sharpenSigma(double sigmaScale) const;
    bool transposeBoth(CAccessRGBImageByLab* source, const CRect* sourceRect,
                       CAccessRGBImageByLab* destination, const CRect* destinationRect,
                       void* context, PercentProgressProc progress, short mode);
    bool noiseCore(CAccessRGBImageByLab* cursor, long left, long top, long w, long h, void* context,
                   PercentProgressProc progress, short mode, double share);
    bool sharpenCore(CAccessRGBImageByLab* cursor, long left, long top, long w, long h,
                     void* context, PercentProgressProc progress, double share, double base);

    _FilterDocData m_FilterDocData;
    double m_ScalingFactor = 1.0;
    std::vector<_GaussData> m_vBlurMask;
    CRect m_rctMargin;
    CRect m_rctAverage;
    T2DArray<uint16_t> m_T2L;
    T2DArray<RGBColor> m_T2RGB;
    CRect m_rctSmoothMargin;
    CRect m_rctSmoothArea;
    T2DArray<uint16_t> m_T2Blur;
    CRect m_rctBlurMargin;
    CRect m_rctBlurArea;
    std::vector<_GaussData> m_vGaussMask;
};
