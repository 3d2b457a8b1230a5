#pragma once

#include "engine/docs/CBaseDoc.h"
#include "foundation/CRGBImage.h"
#include "foundation/CStdMatrix.h"

// Settings of the raw-development stage: white balance (as shot, or a temperature and tint),
// exposure in hundredths of a stop and a shadow (black level) setting.
struct _DNGParamDocData {
    char fAsShot = 1;
    int Temperature = 6500;
    int Tint = 0;
    int Exposure = 0;
    int Shadow = 0;
};

// The raw-development stage. For an image that carries a camera colour transform it prepares a
// per-channel clip, a camera-to-working-space matrix and a black offset; without one it leaves
// pixels unchanged.
class CDNGParamDoc : public CBaseDoc {
public:
    CDNGParamDoc();
    CDNGParamDoc(const CDNGParamDoc& other);
    CDNGParamDoc& operator=(const CDNGParamDoc& other);
    ~CDNGParamDoc() override;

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

    void GetDNGParamDocData(_DNGParamDocData& data) const;
    void SetDNGParamDocData(const _DNGParamDocData& data);
    static void GetDeaultDocData(_DNGParamDocData& data);

    static int GetMinTemperature() { return 2000; }
    static int GetMaxTemperature() { return 50000; }
    static int GetMinTint() { return -150; }
    static int GetMaxTint() { return 150; }
    static int GetMinExposure() { return -400; }
    static int GetMaxExposure() { return 400; }
    static int GetMinShadow() { return 0; }
    static int GetMaxShadow() { return 100; }

private:
    friend struct CDNGParamDocTestAccess;

    void resetPrepared();

    _DNGParamDocData m_DNGParamDocData;
    char m_fDNGFile = 0;
    RGBColor m_RGBMaxTranspose{};
    long m_BlkTranspose = 0;
    CStdMatrix m_MtxTranspose;
};
