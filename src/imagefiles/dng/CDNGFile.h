/*
 * Declares a DNG reader and raw developer, together with two helpers for streaming through the
 * image. CRingLineBuffer keeps a few equally long lines in one CDNGTempMemory block, and TCalcPos
 * lays a window of row pointers over such a ring so that a pixel's neighbours can be read as
 * At(dy, dx). ReadIFD, ReadSubIFD and ReadExifIFD collect raw entries into tagIFD_ARRAY lists, and
 * AnalyzeIFD turns those lists into tagIFD_INFO records. CheckDNGFormat takes three sets of those
 * records: IFD 0, the sub-IFDs and the EXIF IFD. The decode passes, the demosaic steps and the
 * balance helpers work from the m_ members, and GetError returns the Error_Code code kept in
 * m_nError.
 */
#pragma once

#include "foundation/CStdMatrix.h"
#include "foundation/PercentProgressProc.h"
#include "foundation/RGBColor.h"
#include "foundation/T2DArray.h"
#include "imagefiles/dng/CDNGTempMemory.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

// These four are only declared, because this header uses them only through references in
// signatures.
class CCIEXYZ;
class CDNGTranspose;
class CLinearFunction;
class CStdVector;

// The demosaic's working pixel: balanced channels exceed 65,535, so they are held in 32 bits.
struct LongRGBColor {
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
};

// A ring of equally long lines in one block; offsets count from the current line.
class CRingLineBuffer {
public:
    CRingLineBuffer() = default;
    // Copying is deleted so that two rings can never hold the same m_pMemory pointer.
    CRingLineBuffer(const CRingLineBuffer&) = delete;
    CRingLineBuffer& operator=(const CRingLineBuffer&) = delete;
    virtual ~CRingLineBuffer();

    bool Alloc(unsigned long elementSize, unsigned long lineLength, int lines);
    void* GetLinePtr(int offset) const;
    int IncLine();
    unsigned long GetSize() const;

    CDNGTempMemory* m_pMemory = nullptr;
    int m_nCurrent = 0;
    int m_nLineLength = 0;
    int m_nLines = 0;
};

// A window of row pointers about the current pixel; outside the row it reads 0.
template <typename T> class TCalcPos {
public:
    TCalcPos() = default;
    virtual ~TCalcPos() = default;

    // Only the column is checked. dy must lie from m_nFirstLine to m_nFirstLine + lines − 1,
    // because the line index is not bounded here. With 5 lines, dy runs from −2 to 2.
    T At(int dy, int dx) const {
        const int x = m_nX + dx;
        if (x < 0 || x >= m_nRowWidth) {
            return T();
        }
        // Subtracting m_nFirstLine, which is zero or negative, turns dy into an index from 0. With
        // 5 lines, dy −2 reads m_Lines[0] and dy 2 reads m_Lines[4].
        return m_Lines[static_cast<size_t>(dy - m_nFirstLine)][x];
    }

    // Line k shows the ring line at firstOffset + k; the centre line is the middle one.
    void Point(const CRingLineBuffer& ring, int firstOffset, int lines, int width) {
        m_Lines.resize(static_cast<size_t>(lines));
        // The minus applies to (lines − 1) before the division, and integer division truncates
        // toward zero. For 5 lines this gives −4/2 = −2, so the window spans −2..2. For 4 lines it
        // gives −3/2 = −1, so the window spans −1..2 and the odd line falls below the centre.
        m_nFirstLine = -(lines - 1) / 2;
        m_nRowWidth = width;
        // The window starts at column 0. At reads relative to m_nX, so moving along the row only
        // means changing m_nX, not calling Point again.
        m_nX = 0;
        for (int k = 0; k < lines; ++k) {
            // The pointers are taken once, at this call. After the ring's current line moves, they
            // still show the old lines, so Point has to be called again for the window to follow
            // the ring.
            m_Lines[static_cast<size_t>(k)] = static_cast<T*>(ring.GetLinePtr(firstOffset + k));
        }
    }

    // The dy of m_Lines[0]. It is zero or negative, and the centre line has dy 0.
    int m_nFirstLine = 0;
    std::vector<T*> m_Lines;
    int m_nX = 0;
    // The width in elements. Columns outside 0..m_nRowWidth − 1 read as T().
    int m_nRowWidth = 0;
};

// TIFF records of the container, kept as read.
struct tagFILE_HEADER {
    uint16_t byteOrder = 0;
    uint16_t version = 0;
    uint32_t firstIFD = 0;
};

struct tagIFD_ENTRY {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    // Under TIFF, value holds the data itself when type size times count fits in four bytes, and
    // the file offset of the data otherwise. A single RATIONAL, at 8 bytes, is already an offset.
    uint32_t value = 0;
};

struct tagIFD_ARRAY {
    // The file position the IFD was read from.
    uint32_t offset = 0;
    std::vector<tagIFD_ENTRY> entries;
};

struct tagRATIONAL {
    // Under TIFF, the value is numerator / denominator. The SRATIONAL form below is the signed
    // version.
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

struct tagSRATIONAL {
    int32_t numerator = 0;
    int32_t denominator = 0;
};

// The values of one IFD, one field per tag the reader knows; empty when the tag is absent.
struct tagIFD_INFO {
    std::vector<uint32_t> NewSubfileType, ImageWidth, ImageLength;
    std::vector<uint16_t> BitsPerSample, Compression, PhotometricInterpretation;
    std::string Make, Model;
    std::vector<uint32_t> StripOffsets;
    std::vector<uint16_t> Orientation, SamplesPerPixel;
    std::vector<uint32_t> RowsPerStrip, StripByteCounts;
    std::vector<tagRATIONAL> XResolution, YResolution;
    std::vector<uint16_t> PlanarConfiguration, ResolutionUnit;
    std::string Software, DateTime;
    std::vector<uint32_t> TileWidth, TileLength, TileOffsets, TileByteCounts, SubIFDs;
    // Under TIFF/EP, this holds rows then columns of the repeating CFA cell. A 2×2 Bayer cell
    // gives CFAPattern 4 bytes, one colour index per cell position in row order.
    std::vector<uint16_t> CFARepeatPatternDim;
    std::vector<uint8_t> CFAPattern;
    std::string Copyright;
    std::vector<tagRATIONAL> ExposureTime, FNumber;
    std::vector<uint32_t> ExifIFD;
    std::vector<uint16_t> ExposureProgram, ISOSpeedRatings;
    std::string DateTimeOriginal;
    std::vector<tagSRATIONAL> ShutterSpeedValue;
    std::vector<tagRATIONAL> ApertureValue;
    std::vector<tagSRATIONAL> BrightnessValue, ExposureBiasValue;
    std::vector<tagRATIONAL> MaxApertureValue;
    std::vector<uint16_t> MeteringMode, Flash;
    std::vector<tagRATIONAL> FocalLength;
    std::vector<uint16_t> FocalLengthIn35mmFilm;
    std::vector<uint8_t> DNGVersion, DNGBackwardVersion;
    std::string UniqueCameraModel, LocalizedCameraModel;
    std::vector<uint8_t> CFAPlaneColor;
    // Under DNG, BlackLevelRepeatDim holds rows then columns. BlackLevel then carries rows ×
    // columns × SamplesPerPixel values, so a 2×2 repeat on one sample gives 4 values.
    std::vector<uint16_t> CFALayout, LinearizationTable, BlackLevelRepeatDim;
    std::vector<tagRATIONAL> BlackLevel;
    std::vector<tagSRATIONAL> BlackLevelDeltaH, BlackLevelDeltaV;
    std::vector<uint32_t> WhiteLevel;
    // Under DNG, each of these three tags holds two values, horizontal then vertical, and the H/V
    // member pairs below follow that order.
    std::vector<tagRATIONAL> DefaultScale, DefaultCropOrigin, DefaultCropSize;
    std::vector<tagSRATIONAL> ColorMatrix1, ColorMatrix2, CameraCalibration1, CameraCalibration2;
    std::vector<tagRATIONAL> AnalogBalance, AsShotNeutral, AsShotWhiteXY;
    std::vector<tagSRATIONAL> BaselineExposure;
    std::vector<tagRATIONAL> BaselineNoise, BaselineSharpness;
    std::vector<uint32_t> BayerGreenSplit;
    std::vector<tagRATIONAL> LinearResponseLimit;
    std::string CameraSerialNumber;
    std::vector<tagRATIONAL> LensInfo, ChromaBlurRadius, AntiAliasStrength, ShadowScale;
    std::vector<uint16_t> CalibrationIlluminant1, CalibrationIlluminant2;
    std::vector<tagRATIONAL> BestQualityScale;
    std::vector<uint8_t> RawDataUniqueID;
    std::string OriginalRawFileName;
    // Under DNG, ActiveArea holds top, left, bottom, right, which is the order of the m_nActive
    // members.
    std::vector<uint32_t> ActiveArea, MaskedAreas;
};

// Reads a DNG (the subset of Open's checks) and develops its raw data, in passes over
// temporary files, into 16-bit RGB rows.
class CDNGFile {
public:
    // EXIF LightSource codes of a DNG's CalibrationIlluminant tags. A file may hold any 16-bit
    // code, so the type takes every value; only the named ones are known.
    enum Illuminant_Type : uint16_t {
        Illuminant_Unknown = 0,
        Illuminant_StandardA = 17,
        Illuminant_StandardB = 18,
        Illuminant_StandardC = 19,
        Illuminant_D55 = 20,
        Illuminant_D65 = 21,
        Illuminant_D75 = 22,
        Illuminant_D50 = 23,
    };

    // Under TIFF, II marks little-endian data and MM marks big-endian data.
    enum Byte_Order { ByteOrder_II = 200, ByteOrder_MM = 201, ByteOrder_Unknown = 202 };
    enum MPU_Mode { MPU_LittleEndian = 100, MPU_BigEndian = 101 };
    typedef int Orientation_Type;

    // These are TIFF field types. Under TIFF, types 1, 2, 6 and 7 take 1 byte each, types 3 and 8
    // take 2, types 4, 9 and 11 take 4, and types 5, 10 and 12 take 8.
    enum Data_Type : uint16_t {
        Type_BYTE = 1,
        Type_ASCII = 2,
        Type_SHORT = 3,
        Type_LONG = 4,
        Type_RATIONAL = 5,
        Type_SBYTE = 6,
        Type_UNDEFINED = 7,
        Type_SSHORT = 8,
        Type_SLONG = 9,
        Type_SRATIONAL = 10,
        Type_FLOAT = 11,
        Type_DOUBLE = 12,
    };

    // These are TIFF, EXIF and DNG tag numbers. Each code here has a field of the same name in
    // tagIFD_INFO.
    enum Tag_Code : uint16_t {
        Tag_NewSubfileType = 254,
        Tag_ImageWidth = 256,
        Tag_ImageLength = 257,
        Tag_BitsPerSample = 258,
        Tag_Compression = 259,
        Tag_PhotometricInterpretation = 262,
        Tag_Make = 271,
        Tag_Model = 272,
        Tag_StripOffsets = 273,
        Tag_Orientation = 274,
        Tag_SamplesPerPixel = 277,
        Tag_RowsPerStrip = 278,
        Tag_StripByteCounts = 279,
        Tag_XResolution = 282,
        Tag_YResolution = 283,
        Tag_PlanarConfiguration = 284,
        Tag_ResolutionUnit = 296,
        Tag_Software = 305,
        Tag_DateTime = 306,
        Tag_TileWidth = 322,
        Tag_TileLength = 323,
        Tag_TileOffsets = 324,
        Tag_TileByteCounts = 325,
        Tag_SubIFDs = 330,
        Tag_CFARepeatPatternDim = 33421,
        Tag_CFAPattern = 33422,
        Tag_Copyright = 33432,
        Tag_ExposureTime = 33434,
        Tag_FNumber = 33437,
        Tag_ExifIFD = 34665,
        Tag_ExposureProgram = 34850,
        Tag_ISOSpeedRatings = 34855,
        Tag_DateTimeOriginal = 36867,
        Tag_ShutterSpeedValue = 37377,
        Tag_ApertureValue = 37378,
        Tag_BrightnessValue = 37379,
        Tag_ExposureBiasValue = 37380,
        Tag_MaxApertureValue = 37381,
        Tag_MeteringMode = 37383,
        Tag_Flash = 37385,
        Tag_FocalLength = 37386,
        Tag_FocalLengthIn35mmFilm = 41989,
        Tag_DNGVersion = 50706,
        Tag_DNGBackwardVersion = 50707,
        Tag_UniqueCameraModel = 50708,
        Tag_LocalizedCameraModel = 50709,
        Tag_CFAPlaneColor = 50710,
        Tag_CFALayout = 50711,
        Tag_LinearizationTable = 50712,
        Tag_BlackLevelRepeatDim = 50713,
        Tag_BlackLevel = 50714,
        Tag_BlackLevelDeltaH = 50715,
        Tag_BlackLevelDeltaV = 50716,
        Tag_WhiteLevel = 50717,
        Tag_DefaultScale = 50718,
        Tag_DefaultCropOrigin = 50719,
        Tag_DefaultCropSize = 50720,
        Tag_ColorMatrix1 = 50721,
        Tag_ColorMatrix2 = 50722,
        Tag_CameraCalibration1 = 50723,
        Tag_CameraCalibration2 = 50724,
        Tag_AnalogBalance = 50727,
        Tag_AsShotNeutral = 50728,
        Tag_AsShotWhiteXY = 50729,
        Tag_BaselineExposure = 50730,
        Tag_BaselineNoise = 50731,
        Tag_BaselineSharpness = 50732,
        Tag_BayerGreenSplit = 50733,
        Tag_LinearResponseLimit = 50734,
        Tag_CameraSerialNumber = 50735,
        Tag_LensInfo = 50736,
        Tag_ChromaBlurRadius = 50737,
        Tag_AntiAliasStrength = 50738,
        Tag_ShadowScale = 50739,
        Tag_CalibrationIlluminant1 = 50778,
        Tag_CalibrationIlluminant2 = 50779,
        Tag_BestQualityScale = 50780,
        Tag_RawDataUniqueID = 50781,
        Tag_OriginalRawFileName = 50827,
        Tag_ActiveArea = 50829,
        Tag_MaskedAreas = 50830,
    };

    // GetError returns one of these codes through the int m_nError. Error_None is 0.
    enum Error_Code {
        Error_None = 0,
        Error_Open = 1,
        Error_TooSmall = 2,
        Error_Read = 3,
        Error_ByteOrder = 4,
        Error_Version = 5,
        Error_FirstIFD = 6,
        Error_IFD = 7,
        Error_Unsupported = 8,
        Error_LJDecode = 9,
        Error_Memory = 10,
        Error_TempFile = 11,
        Error_Cancel = 12,
    };

    CDNGFile();
    CDNGFile(const CDNGFile&) = delete;
    CDNGFile& operator=(const CDNGFile&) = delete;
    virtual ~CDNGFile();

    bool Open(const char* path);
    bool Decode(const char* pathA, const char* pathB, const char* pathC, PercentProgressProc progress,
                void* context);
    // The third argument is ignored, and its default lets callers leave it out.
    bool GetLine(unsigned long row, RGBColor* destination, unsigned long unused = 0);

    int GetError() const { return m_nError; }

    // False when a product has no inverse; the transform is then left invalid.
    bool CalcMatrix1And2(CStdMatrix& matrix1, CStdMatrix& matrix2, bool& two) const;
    void GetDNGTranspose(CDNGTranspose& transpose) const;

    unsigned long GetRawWidth() const;
    unsigned long GetRawHeight() const;
    unsigned long GetWidth() const;
    unsigned long GetHeight() const;
    // Both resolutions are the fixed kResolution of 240. They do not depend on the file's
    // XResolution or YResolution tags.
    unsigned long GetHRes() const { return kResolution; }
    unsigned long GetVRes() const { return kResolution; }
    bool GetThumbnailInfo(unsigned long& width, unsigned long& height,
                          Orientation_Type& orientation) const;

    static bool CheckExt(const char* path);
    static uint32_t GetDataTypeSize(uint16_t type);
    // This always returns MPU_LittleEndian, whatever the host, so everything that depends on it
    // takes the host to be little-endian.
    static int GetMPUMode() { return MPU_LittleEndian; }
    // Returns kProgressRows, which is 100.
    static int CBCycle() { return kProgressRows; }
    static std::string GetTagString(uint16_t tag);
    static std::string GetDataTypeString(uint16_t type);
    static bool GetIlluminantXYZ(Illuminant_Type illuminant, CCIEXYZ& white);
    static bool GetIlluminantTemperatue(Illuminant_Type illuminant, unsigned short& temperature);

    uint16_t ShortByteOrder(uint16_t v) const;
    uint32_t LongByteOrder(uint32_t v) const;
    int32_t SLongByteOrder(int32_t v) const;

    bool CheckByteOrder(const tagFILE_HEADER& header, Byte_Order& order) const;
    bool CheckVersion(const tagFILE_HEADER& header) const;
    bool CheckFirstIFD(const tagFILE_HEADER& header, uint32_t& offset) const;
    bool IsDataPointer(uint16_t type, uint32_t count) const;
    bool DefaultIFDEntry(const tagIFD_ENTRY& entry, bool flag) const;
    uint32_t CalcStripCount(const tagIFD_INFO& info) const;
    uint64_t CalcStripLineOffset(unsigned long row) const;
    // Static overloads that take only the values and the target memory, one for SHORT values and
    // one for LONG values.
    static bool CopyMem(const std::vector<uint16_t>& values, CDNGTempMemory& memory);
    static bool CopyMem(const std::vector<uint32_t>& values, CDNGTempMemory& memory);

    // Decode passes.
    bool DoByteOrder(const char* path, double start, double end, PercentProgressProc progress,
                     void* context);
    bool DoExtractPack(const char* path, double start, double end, PercentProgressProc progress,
                       void* context);
    bool DoLJDecode(const char* path, double start, double end, PercentProgressProc progress,
                    void* context);
    bool DoMappingRawToLinier(const char* inPath, const char* outPath, double start, double end,
                              PercentProgressProc progress, void* context);
    // Under DNG, raw values become linear ones in three steps: linearization table, then black
    // subtraction, then rescaling to the white level with clipping. Only the last two take a row
    // number, because DNG black levels vary with position through BlackLevelRepeatDim and
    // BlackLevelDeltaV.
    void Linearzation(CDNGTempMemory& row) const;
    void BlackSubtraction(CDNGTempMemory& row, unsigned long rowNumber) const;
    void RescalingAndClipping(CDNGTempMemory& row, unsigned long rowNumber) const;

    // Demosaic.
    bool DoInterpolation(const char* inPath, const char* outPath, double start, double end,
                         PercentProgressProc progress, void* context);
    bool DoInterpolation01(const char* inPath, const char* outPath, double start, double end,
                           PercentProgressProc progress, void* context);
    bool DoInterpolation02(const char* inPath, const char* outPath, double start, double end,
                           PercentProgressProc progress, void* context);
    bool DoInterpolationTEST00(const char* inPath, const char* outPath, double start, double end,
                               PercentProgressProc progress, void* context);
    bool DoInterpolationTEST01(const char* inPath, const char* outPath, double start, double end,
                               PercentProgressProc progress, void* context);
    // The Step methods read the input through TCalcPos windows. Sample windows are uint32_t,
    // working-pixel windows are LongRGBColor, and each step writes one row of LongRGBColor to out.
    void Interpolation01Step1(const T2DArray<unsigned char>& pattern, unsigned long row,
                              TCalcPos<uint32_t>& balanced, LongRGBColor* out) const;
    void Interpolation01Step2(const T2DArray<unsigned char>& pattern, unsigned long row,
                              TCalcPos<uint32_t>& balanced, TCalcPos<LongRGBColor>& work,
                              LongRGBColor* out) const;
    void Interpolation01Step3(const T2DArray<unsigned char>& pattern, unsigned long row,
                              TCalcPos<uint32_t>& balanced, TCalcPos<LongRGBColor>& work,
                              LongRGBColor* out) const;
    void Interpolation02Step1(const T2DArray<unsigned char>& pattern, unsigned long row,
                              TCalcPos<uint32_t>& balanced, LongRGBColor* out) const;
    void Interpolation02Step2(const T2DArray<unsigned char>& pattern, unsigned long row,
                              TCalcPos<uint32_t>& balanced, TCalcPos<LongRGBColor>& work,
                              LongRGBColor* out) const;
    void Interpolation02Step3(const T2DArray<unsigned char>& pattern, unsigned long row,
                              TCalcPos<uint32_t>& balanced, TCalcPos<LongRGBColor>& work,
                              LongRGBColor* out) const;
    void Interpolation02Step4(const T2DArray<unsigned char>& pattern, unsigned long row,
                              TCalcPos<uint32_t>& balanced, TCalcPos<LongRGBColor>& work,
                              LongRGBColor* out) const;
    void CalcDiffernceOfColorCorrelationForRedOrBluePixel(const TCalcPos<uint32_t>& balanced,
                                                          double& vertical,
                                                          double& horizontal) const;
    bool CalcSingleRecurrenceType(const CStdVector& x, const CStdVector& y, CLinearFunction& line,
                                  double& r2) const;

    // Output lines.
    void AdjustBalance(const T2DArray<unsigned char>& pattern, unsigned long row,
                       const uint16_t* source, uint32_t* destination, unsigned long count,
                       double gainR, double gainG, double gainB) const;
    // The reverse conversion, from 32-bit LongRGBColor pixels back to RGBColor output, with its
    // own three gains.
    void RejustBalance(const LongRGBColor* source, RGBColor* destination, unsigned long count,
                       double gainR, double gainG, double gainB) const;

    // Caps on the raw geometry, taken before any row, ring or tile buffer exists.
    static constexpr uint32_t kMaxSide = 1u << 20;
    // 2^28 is 268,435,456 pixels. A square image 16,384 on a side reaches it, so the side cap
    // alone never binds for square images.
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
    static constexpr uint32_t kMinFileSize = 10000;
    static constexpr unsigned long kResolution = 240;
    // Also returned by CBCycle.
    static constexpr int kProgressRows = 100;

    // Members, read by the tests as the file's values.
    int m_nMPUMode;
    int m_nError;
    uint64_t m_nFileSize;
    std::string m_strFileName;
    Byte_Order m_nByteOrder;
    // Set from the file's byte order. The ShortByteOrder, LongByteOrder and SLongByteOrder helpers
    // are the members that take byte order into account.
    bool m_fSwap;
    uint32_t m_nFirstIFD;
    uint32_t m_nThumbWidth, m_nThumbHeight;
    Orientation_Type m_nOrientation;
    CStdMatrix m_ColorMatrix1, m_ColorMatrix2;
    CStdMatrix m_CameraCalibration1, m_CameraCalibration2;
    CStdMatrix m_AnalogBalance;
    std::vector<double> m_AsShotNeutral;
    std::vector<double> m_AsShotWhiteXY;
    double m_BaselineExposure;
    double m_BaselineNoise, m_BaselineSharpness, m_LinearResponseLimit;
    std::string m_strCameraSerialNumber;
    std::vector<double> m_LensInfo;
    double m_ShadowScale;
    Illuminant_Type m_nIlluminant1, m_nIlluminant2;
    uint32_t m_nRawWidth, m_nRawHeight;
    // The four edges of the DNG ActiveArea, in the tag's top, left, bottom, right order.
    uint32_t m_nActiveTop, m_nActiveLeft, m_nActiveBottom, m_nActiveRight;
    uint16_t m_nSamplesPerPixel;
    uint16_t m_nBitsPerSample;
    uint32_t m_nCompression;
    uint32_t m_nPhotometric;
    uint32_t m_nRowsPerStrip;
    CDNGTempMemory m_StripOffsets, m_StripByteCounts;
    uint32_t m_nTileWidth, m_nTileLength;
    // Under TIFF, tiles across is (ImageWidth + TileWidth − 1) / TileWidth: an image 6,000 wide in
    // 256-wide tiles gives 24. Tiles down is formed the same way from TileLength, and the tile
    // count for one plane is across times down.
    uint32_t m_nTilesAcross, m_nTilesDown, m_nTileCount;
    CDNGTempMemory m_TileOffsets, m_TileByteCounts;
    // The CFA cell laid out as rows by columns of colour indices, taken from CFARepeatPatternDim
    // and CFAPattern.
    T2DArray<unsigned char> m_CFAPattern;
    CDNGTempMemory m_LinearizationTable;
    // The black-level repeat cell, in the rows-then-columns order of BlackLevelRepeatDim.
    uint16_t m_nBlackRepeatRows, m_nBlackRepeatCols;
    std::vector<double> m_BlackLevel;
    // Kept in temporary memory like the strip and tile tables. Under DNG, the H deltas index by
    // column and the V deltas index by row.
    CDNGTempMemory m_BlackLevelDeltaH, m_BlackLevelDeltaV;
    // Under DNG, WhiteLevel carries one value per sample.
    std::vector<uint32_t> m_WhiteLevel;
    double m_DefaultScaleH, m_DefaultScaleV;
    double m_DefaultCropOriginH, m_DefaultCropOriginV;
    double m_DefaultCropSizeH, m_DefaultCropSizeV;
    double m_AntiAliasStrength, m_BestQualityScale;
    double m_ShutterSpeedValue, m_ApertureValue;
    // The DNG itself. The private Read method fetches from it by offset and length.
    std::ifstream m_File;
    CDNGTempFile m_OutFile;
    std::string m_strOutFileName;
    bool m_fDecoded;
    double m_DecodeProgress;
    // Three channel gains, one per colour, in the order of the gain parameters of AdjustBalance
    // and RejustBalance.
    double m_GainR, m_GainG, m_GainB;

private:
    void ClearMember();
    bool GetFileSize();
    bool ReadHeader();
    // Appends to list rather than returning a single IFD, so that IFD 0 and any IFDs it links to
    // can share one list.
    bool ReadIFD(uint32_t offset, std::vector<tagIFD_ARRAY>& list);
    // SubIFDs and ExifIFD give lists of offsets, so each of these methods reads every listed
    // offset into list.
    bool ReadSubIFD(const std::vector<uint32_t>& offsets, std::vector<tagIFD_ARRAY>& list);
    bool ReadExifIFD(const std::vector<uint32_t>& offsets, std::vector<tagIFD_ARRAY>& list);
    bool AnalyzeIFD(const std::vector<tagIFD_ARRAY>& arrays, std::vector<tagIFD_INFO>& records);
    bool AnalyzeOneIFD(const tagIFD_ARRAY& array, tagIFD_INFO& record);
    bool AnalyzeIFDEntry(const tagIFD_ENTRY& entry, tagIFD_INFO& record);
    bool CheckDNGFormat(const std::vector<tagIFD_INFO>& ifd0, const std::vector<tagIFD_INFO>& sub,
                        const std::vector<tagIFD_INFO>& exif);
    bool CheckRawSubIFD(const tagIFD_INFO& raw);
    bool Read(void* buffer, uint64_t length, uint64_t offset);
    // typeSize is the byte size of the entry's type, as from GetDataTypeSize. It is used with the
    // entry's count to size bytes.
    bool ReadRawValues(const tagIFD_ENTRY& entry, uint32_t typeSize, std::vector<uint8_t>& bytes);

    bool ReadSHORT(const tagIFD_ENTRY& entry, std::vector<uint16_t>& out);
    bool ReadLONG(const tagIFD_ENTRY& entry, std::vector<uint32_t>& out);
    bool ReadRATIONAL(const tagIFD_ENTRY& entry, std::vector<tagRATIONAL>& out);
    bool ReadSRATIONAL(const tagIFD_ENTRY& entry, std::vector<tagSRATIONAL>& out);
    bool ReadBYTE(const tagIFD_ENTRY& entry, std::vector<uint8_t>& out);
    bool ReadASCII(const tagIFD_ENTRY& entry, std::string& out);

    // The shared strip-pass driver. fillRow gets a row number and a row buffer of uint16_t
    // samples, and its bool result is the row's success.
    bool RunStripPass(const char* path, double start, double end, PercentProgressProc progress,
                      void* context, const std::function<bool(uint32_t, uint16_t*)>& fillRow);
    // fraction is the share of this pass that is done, and start and end bound the pass within the
    // whole progress range.
    bool ReportProgress(PercentProgressProc progress, void* context, double start, double end,
                        double fraction);
    uint8_t PatternColor(unsigned long row, unsigned long column) const;
    bool RowHasRed(unsigned long row) const;
    bool StoreOwnSample(unsigned long row, unsigned long x, bool hasRed, uint32_t sample,
                        LongRGBColor& out) const;
    // The streaming frame of the full demosaics: rings of balanced samples and working pixels
    // about the rows being computed, one input row read and one output row written per pass.
    struct DemosaicFrame {
        CDNGTempFile input;
        CDNGTempFile output;
        CDNGTempMemory inRow;
        CDNGTempMemory outRow;
        CRingLineBuffer balanced;
        CRingLineBuffer work;
    };
    // linearRaw is an output flag that the caller receives alongside the opened frame.
    bool OpenPassFiles(const char* inPath, const char* outPath, DemosaicFrame& frame,
                       bool& linearRaw);
    // steps is called with an int64_t index. progressSpan, reportEvery and start/end control how
    // often and within what range progress is reported.
    bool RunRings(DemosaicFrame& frame, int primedRows, int64_t lastIndex, int64_t reportEvery,
                  double progressSpan, double start, double end, PercentProgressProc progress,
                  void* context, const std::function<bool(int64_t)>& steps);
    // balancedLines and workLines are the line counts of the two rings, so each demosaic variant
    // sizes its rings to the neighbourhood it reads.
    bool OpenDemosaic(const char* inPath, const char* outPath, int balancedLines, int workLines,
                      DemosaicFrame& frame, bool& linearRaw);
    // offset is the ring offset, counted from the current line, that receives the balanced row.
    bool LoadBalancedRow(DemosaicFrame& frame, uint64_t row, int offset);
    bool WriteDemosaicRow(DemosaicFrame& frame, const LongRGBColor* row, uint64_t y);

    // A set, so each IFD offset is held once however many times it is inserted.
    std::set<uint32_t> m_ReadIFDs;
};
