#pragma once

#include "engine/docs/CBaseDoc.h"

#include <cstdint>

// Settings of the trimming stage: a crop rectangle in image pixels, its aspect type and the
// output size in pixels and in hundredths of a millimetre at an output resolution.
struct _TrimmingDocData {
    int OrgWidth = 0;
    int OrgHeight = 0;
    int TrmPosX = 0;
    int TrmPosY = 0;
    int TrmWidth = 0;
    int TrmHeight = 0;
    int TrmRatioType = 10; // 1 ... 9 fixed ratios, 10 free, 11 the image's own, 12 ... 14 custom
    int SizeMode = 0;
    int SizePixelWidth = 0;
    int SizePixelHeight = 0;
    int SizeMMWidth100 = 0;
    int SizeMMHeight100 = 0;
    int SizeDPI = 300;
    char fSizeRatioFix = 1;
};

// The trimming stage: crops and resamples the whole image, fits batch images into a box, and
// in a preview darkens what lies outside the crop.
class CTrimmingDoc : public CBaseDoc {
public:
    static constexpr long MinTrmWidth = 50;
    static constexpr long MinTrmHeight = 50;
    static constexpr long MinSizePixelWidth = 50;
    static constexpr long MinSizePixelHeight = 50;
    static constexpr long MaxSizePixelWidth = 4000;
    static constexpr long MaxSizePixelHeight = 4000;

    CTrimmingDoc();
    CTrimmingDoc(const CTrimmingDoc& other);
    CTrimmingDoc& operator=(const CTrimmingDoc& other);
    ~CTrimmingDoc() override;

    void Init() override;
    CBaseDoc* NewClone() const override;
    void Copy(const CBaseDoc* source) override;
    bool IsEqual(const CBaseDoc* other) const override;
    bool IsModifyed() const override;
    bool Load(const char* path) override;
    bool Save(const char* path) override;
    bool TransposeRGBImage(CRGBImage* image, CPow1by3Table* cubeRootTable,
                           const CStdMatrix& rgbToXyz, const CDNGTranspose* transform, double scale,
                           const tagBATCHOPTIONPARAM* batchOption, void* context,
                           PercentProgressProc progress, std::vector<std::string>* log) override;
    bool BuildParam(const CDNGTranspose* transform, CAccessRGBImageByLab* cursor,
                    std::vector<std::string>* log, double scale) override;
    bool DoTranspose(CAccessRGBImageByLab* source, const CRect* sourceRect,
                     CAccessRGBImageByLab* destination, const CRect* destinationRect, void* context,
                     PercentProgressProc progress, short mode) override;
    const char* GetSection() const override;

    void GetTrimmingDocData(_TrimmingDocData& data) const;
    void SetTrimmingDocData(const _TrimmingDocData& data);
    static void GetDeaultDocData(_TrimmingDocData& data);
    bool CheckDocData(const _TrimmingDocData& data) const;
    int GetOrgSizeDPI() const { return m_OrgSizeDPI; }

    // Fits the document to an image of width x height at dpi (0 or less: 300).
    void Update(signed char reset, long width, long height, long dpi);

    static bool GetRatio(long type, long& width, long& height);
    // The size an image of srcW x srcH takes when fitted into boxW x boxH (kept when it fits
    // already); false for an empty box or image.
    static bool FitSize(long srcW, long srcH, long boxW, long boxH, long& outW, long& outH);
    static bool IsLockRatio(long type);
    static long GetMinDPI() { return 50; }
    static long GetMaxDPI() { return 1200; }
    static long StGetMinSizePixelWidth(long width);
    static long StGetMinSizePixelHeight(long height);
    static long StGetMaxSizePixelWidth(long width);
    static long StGetMaxSizePixelHeight(long height);
    static double StGetMinSizeMMWidth(long width, long dpi);
    static double StGetMinSizeMMHeight(long height, long dpi);
    static double StGetMaxSizeMMWidth(long width, long dpi);
    static double StGetMaxSizeMMHeight(long height, long dpi);
    static double StPixelToMM(long pixels, long dpi);
    static long StMMToPixel(double mm, long dpi);

    long GetMinTrmWidth() const;
    long GetMinTrmHeight() const;
    long GetMinSizePixelWidth() const;
    long GetMinSizePixelHeight() const;
    long GetMaxSizePixelWidth() const;
    long GetMaxSizePixelHeight() const;
    double GetMinSizeMMWidth() const;
    double GetMinSizeMMHeight() const;
    double GetMaxSizeMMWidth() const;
    double GetMaxSizeMMHeight() const;
    double PixelToMM(long pixels) const;
    long MMToPixel(double mm) const;

    // The row-progress adapter of the raw image transfers; range points to the caller's
    // percentage range and callback.
    static signed char TrimmingDocCallBackProc(unsigned long done, unsigned long total,
                                               void* range);

private:
    int m_OrgSizeDPI = -1;
    _TrimmingDocData m_TrimmingDocData;
};
