/*
 * Opens a DNG file, walks its TIFF directories and keeps the camera-raw settings needed to decode
 * and colour-correct it. Open runs the chain: the header fixes the byte order, ReadIFD collects
 * raw entries for IFD0, its SubIFDs and the Exif IFD, AnalyzeIFD turns each entry into typed
 * vectors in a tagIFD_INFO record, and CheckDNGFormat with CheckRawSubIFD accepts only a narrow
 * subset and copies it into members. Every step is gated on m_nError: the first failure records a
 * code, and every later read and check returns at once, so Open needs only to test it. The colour
 * accessors then combine the stored matrices into camera-to-XYZ transforms.
 */
#include "imagefiles/dng/CDNGFile.h"

#include "foundation/CCIEXYZ.h"
#include "foundation/NumberConv.h"
#include "imagefiles/dng/CDNGTranspose.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Reported by GetIlluminantTemperatue when the illuminant has no known white.
constexpr unsigned short kUnknownTemperature = 6500;
constexpr uint16_t kTiffVersion = 42;
// "II" and "MM" as two bytes; the values are symmetric, so comparing them needs no swap.
constexpr uint16_t kMarkII = 0x4949;
constexpr uint16_t kMarkMM = 0x4D4D;
// One directory entry: tag (2 bytes), type (2), count (4) and the value-or-offset field (4),
// matching the copies in ReadIFD.
constexpr uint32_t kEntrySize = 12;
// Values of PhotometricInterpretation; these two are the only ones CheckRawSubIFD accepts for the
// raw image.
constexpr uint32_t kPhotometricCFA = 32803;
constexpr uint32_t kPhotometricLinearRaw = 34892;

struct IlluminantWhite {
    CDNGFile::Illuminant_Type code;
    STANDARD_ILLUMINANT white;
};

// Calibration-illuminant codes that have a standard white; a code missing here makes
// GetIlluminantXYZ return false.
constexpr IlluminantWhite kIlluminants[] = {
    {CDNGFile::Illuminant_StandardA, ILLUMINANT_A}, {CDNGFile::Illuminant_StandardB, ILLUMINANT_B},
    {CDNGFile::Illuminant_StandardC, ILLUMINANT_C}, {CDNGFile::Illuminant_D55, ILLUMINANT_D55},
    {CDNGFile::Illuminant_D65, ILLUMINANT_D65},     {CDNGFile::Illuminant_D75, ILLUMINANT_D75},
    {CDNGFile::Illuminant_D50, ILLUMINANT_D50},
};

struct TagLabel {
    uint16_t tag;
    const char* label;
};

// Labels for dumps, spelt as the tools that read these dumps expect them.
constexpr TagLabel kTagLabels[] = {
    {254, "SubfileType"}, {256, "ImageWidth*"}, {257, "ImageLength*"}, {258, "BitsPerSample*"},
    {259, "Compression*"}, {262, "PhotometricInterpretation*"}, {263, "Thresholding"},
    {264, "CellWidth"}, {265, "CellLength"}, {266, "FillOrder"}, {269, "DocumentName"},
    {270, "ImageDescription"}, {271, "Make"}, {272, "Model"}, {273, "StripOffsets*"},
    {274, "Orientation"}, {277, "SamplesPerPixel"}, {278, "RowPerStrip*"},
    {279, "StripByteCounts*"}, {280, "MinSampleValue"}, {281, "MaxSampleValue"},
    {282, "XResolution*"}, {283, "YResolution*"}, {284, "PlanarConfiguration"}, {285, "PageName"},
    {286, "XPosition"}, {287, "YPosition"}, {288, "FreeOffsets"}, {289, "FreeByteCounts"},
    {290, "GrayResponseUnit"}, {291, "GrayResponseCurve"}, {292, "T4Option"}, {293, "T6Option"},
    {296, "ResolutionUnit*"}, {297, "PageNumber"}, {301, "TransferFunction"}, {305, "Software"},
    {306, "DateTime"}, {315, "Artist"}, {316, "HostComputer"}, {317, "Predicator"},
    {318, "WhitePoint"}, {319, "PrimaryChromaticities"}, {320, "ColorMap*"},
    {321, "HalftoneHints"}, {322, "TileWidth"}, {323, "TileLength"}, {324, "TileOffsets"},
    {325, "TileByteCounts"}, {330, "SubIFDs"}, {332, "InkSet"}, {333, "InkNames"},
    {334, "NumberOfInks"}, {336, "DotRange"}, {337, "TargetPrinter"}, {338, "ExtraSamples"},
    {339, "SampleFormat"}, {340, "SMinSampleValue"}, {341, "SMaxSampleValue"},
    {342, "TransferRange"}, {512, "JPEGProc"}, {513, "JPEGInterchangeFormat"},
    {514, "JPEGInterchangeFormatLength"}, {515, "JPEGRestartInterval"},
    {517, "JPEGLosslessPredicators"}, {518, "JPEGPointTransforms"}, {519, "JPEGQTables"},
    {520, "JPEGDCTables"}, {521, "JPEGACTables"}, {529, "YCbCrCoefficients"},
    {530, "YCbCrSubSampling"}, {531, "YCbCrPositioning"}, {532, "ReferenceBlackWhite"},
    {700, "XMP MetaData"}, {33421, "CFARepeatPatternDim"}, {33422, "CFAPattern"},
    {33432, "Copyright"}, {33434, "ExposureTime"}, {33437, "FNumber"}, {33723, "IPTC MetaData"},
    {34665, "ExifIFD"}, {34675, "ICCProfile"}, {34850, "ExposureProgram"},
    {34852, "SpectrumSensivity"}, {34855, "ISOSpeedRatings"}, {34856, "OECF"},
    {36864, "ExifVersion"}, {36867, "DateTimeOriginal"}, {36868, "DateTimeDigitized"},
    {37121, "ComponetsConfiguration"}, {37122, "CompressedBitsPerPixel"},
    {37377, "ShutterSpeedValue"}, {37378, "ApertureValue"}, {37379, "BrightnessValue"},
    {37380, "ExporsueBiasValue"}, {37381, "MaxApertureValue"}, {37382, "SubjectDistance"},
    {37383, "MeteringMode"}, {37384, "LightSource"}, {37385, "Flash"}, {37386, "FocalLength"},
    {37396, "SubjectArea"}, {37500, "MakerNote"}, {37510, "UserComment"}, {37520, "SubSecTime"},
    {37521, "SubSecTimeOriginal"}, {37522, "SubSecTimeDigitized"}, {40960, "FlashPixVersion"},
    {40961, "ColorSpace"}, {40962, "PixelXDimension"}, {40963, "PixelYDimension"},
    {40964, "RelatedSoundFile"}, {41483, "FlashEnergy"}, {41484, "SpatialFrequencyResponse"},
    {41486, "FocalPlaneXResolution"}, {41487, "FocalPlaneYResolution"},
    {41488, "FocalPlaneResolutionUnit"}, {41492, "SubjectLocation"}, {41493, "ExposureIndex"},
    {41495, "SensingMethod"}, {41728, "FileSource"}, {41729, "SceneType"},
    {41730, "CFAPattern(ExifIFD)"}, {41985, "CustomRendered"}, {41986, "ExposureMode"},
    {41987, "WhiteBalance"}, {41988, "DigitalZoomRatio"}, {41989, "FocalLengthIn35mmFilm"},
    {41990, "SceneCaptureType"}, {41991, "GainControl"}, {41992, "Contrast"},
    {41993, "Saturation"}, {41994, "Sharpness"}, {41995, "DeviceSettingDescription"},
    {41996, "SubjectDistanceRange"}, {42016, "ImageUniqueID"}, {50706, "DNGVersion"},
    {50707, "DNGBackwardVersion"}, {50708, "UniqueCameraModel"}, {50709, "LocalizedCameraModel"},
    {50710, "CFAPlaneColor"}, {50711, "CFALayout"}, {50712, "LinearizationTable"},
    {50713, "BlackLevelRepeatDim"}, {50714, "BlackLevel"}, {50715, "BlackLevelDeltaH"},
    {50716, "BlackLevelDeltaV"}, {50717, "WhiteLevel"}, {50718, "DefaultScale"},
    {50719, "DefaultCropOrigin"}, {50720, "DefaultCropSize"}, {50721, "ColorMatrix1"},
    {50722, "ColorMatrix2"}, {50723, "CameraCalibration1"}, {50724, "CameraCalibration2"},
    {50725, "ReductionMatrix1"}, {50726, "ReductionMatrix2"}, {50727, "AnalogBalance"},
    {50728, "AsShotNeutral"}, {50729, "AsShotWhiteXY"}, {50730, "BaselineExposure"},
    {50731, "BaselineNoise"}, {50732, "BaselineSharpness"}, {50733, "BayerGreenSplit"},
    {50734, "LinearResponseLimit"}, {50735, "CameraSerialNumber"}, {50736, "LensInfo"},
    {50737, "ChromaBlurRedius"}, {50738, "AnitiAliasStrength"}, {50739, "ShadowScale"},
    {50740, "DNGPrivateData"}, {50741, "MakeNoteSafety"}, {50778, "CalibrationIlluminant1"},
    {50779, "CalibrationIlluminant2"}, {50780, "BestQualityScale"}, {50781, "RAWDataUniqueID"},
    {50827, "OriginalRawFileName"}, {50828, "OriginalRawFileData"}, {50829, "ActiveArea"},
    {50830, "MaskedAreas"}, {50831, "AsShotICCProfile"}, {50832, "AsShotPreProfileMatrix"},
    {50833, "CurrentICCProfile"}, {50834, "CurrentPreProfileMatrix"},
};

// Indexed by TIFF type code minus one, so type 1 is BYTE and type 12 is DOUBLE.
constexpr const char* kTypeLabels[] = {"BYTE",  "ASCII",     "SHORT", "LONG",
                                       "RATIONAL", "SBYTE", "UNDEFINED", "SSHORT",
                                       "SLONG", "SRATIONAL", "FLOAT", "DOUBLE"};

// Reverse the byte order of a value read in the file's order, used only when m_fSwap is set.
uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// No zero check here: every caller tests the denominator first or through denominatorsNonZero or
// allNonZero.
double ratio(const tagRATIONAL& r) { return double(r.numerator) / double(r.denominator); }
double ratio(const tagSRATIONAL& r) { return double(r.numerator) / double(r.denominator); }

// True for an empty vector, so callers check the size they need separately.
template <typename R> bool denominatorsNonZero(const std::vector<R>& values) {
    return std::all_of(values.begin(), values.end(), [](const R& r) { return r.denominator != 0; });
}
template <typename R> bool allNonZero(const std::vector<R>& values) {
    return std::all_of(values.begin(), values.end(),
                       [](const R& r) { return r.numerator != 0 && r.denominator != 0; });
}

// A 3 x 3 matrix of nine values, row by row.
bool matrixOf(const std::vector<tagSRATIONAL>& values, CStdMatrix& m) {
    // Fails on any count other than nine, so a short or long tag is rejected rather than padded.
    if (values.size() != 9 || !denominatorsNonZero(values)) {
        return false;
    }
    m = CStdMatrix(3, 3);
    for (unsigned long i = 0; i < 3; ++i) {
        for (unsigned long j = 0; j < 3; ++j) {
            m.Set(i, j, ratio(values[i * 3 + j]));
        }
    }
    return true;
}

// Cofactor expansion along the first row; used to reject a singular product before it is inverted.
double det3(const CStdMatrix& m) {
    return m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
           m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
           m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
}

// (balance x calibration x colour matrix) inverted and scaled; false when the product has no
// inverse, so that no transform is built from a matrix of huge or undefined elements.
bool cameraToXYZ(const CStdMatrix& balance, const CStdMatrix& calibration,
                 const CStdMatrix& colour, double exposureFactor, CStdMatrix& out) {
    // The product runs analog balance, then calibration, then colour matrix; CalcMatrix1And2
    // passes identities for whichever tags were absent.
    CStdMatrix m = balance * calibration * colour;
    if (m.GetColNum() != 3 || m.GetRowNum() != 3) {
        return false;
    }
    const double det = det3(m);
    // A zero or non-finite determinant is tested first so that Inverse is only asked on a product
    // expected to have one.
    if (!std::isfinite(det) || det == 0.0 || !m.Inverse()) {
        return false;
    }
    // exposureFactor is 2 to the power BaselineExposure, so a baseline of 1 doubles every element.
    m *= exposureFactor;
    for (unsigned long i = 0; i < 3; ++i) {
        for (unsigned long j = 0; j < 3; ++j) {
            // Scaling can still overflow to infinity, so every element is checked before the
            // result replaces out.
            if (!std::isfinite(m.Get(i, j))) {
                return false;
            }
        }
    }
    out = m;
    return true;
}

} // namespace

CDNGFile::CDNGFile() {
    // Recorded once; ReadHeader compares it with the file's mark to decide whether values must be
    // swapped.
    m_nMPUMode = std::endian::native == std::endian::big ? MPU_BigEndian : MPU_LittleEndian;
    ClearMember();
}

// The pass file named in m_strOutFileName is deleted when the object goes away, so it never
// outlives the decode that made it.
CDNGFile::~CDNGFile() {
    if (m_File.is_open()) {
        m_File.close();
    }
    m_OutFile.Close();
    if (!m_strOutFileName.empty()) {
        std::remove(m_strOutFileName.c_str());
    }
}

// Resets every parsed value to the default the checks rely on, such as identity matrices for
// absent calibration tags, orientation 1 and 16-bit samples. Open calls it first, and the vectors
// filled with push_back later start empty because of it.
void CDNGFile::ClearMember() {
    m_nError = Error_None;
    m_nFileSize = 0;
    m_strFileName.clear();
    m_nByteOrder = ByteOrder_Unknown;
    m_fSwap = false;
    m_nFirstIFD = 0;
    m_nThumbWidth = m_nThumbHeight = 0;
    m_nOrientation = 1;
    m_ColorMatrix1 = CStdMatrix::IdentityMatrix(3);
    m_ColorMatrix2 = CStdMatrix::IdentityMatrix(3);
    m_CameraCalibration1 = CStdMatrix::IdentityMatrix(3);
    m_CameraCalibration2 = CStdMatrix::IdentityMatrix(3);
    m_AnalogBalance = CStdMatrix::IdentityMatrix(3);
    m_AsShotNeutral.clear();
    m_AsShotWhiteXY.clear();
    m_BaselineExposure = 0.0;
    m_BaselineNoise = m_BaselineSharpness = m_LinearResponseLimit = 1.0;
    m_strCameraSerialNumber.clear();
    m_LensInfo.clear();
    m_ShadowScale = 1.0;
    m_nIlluminant1 = m_nIlluminant2 = Illuminant_Unknown;
    m_nRawWidth = m_nRawHeight = 0;
    m_nActiveTop = m_nActiveLeft = m_nActiveBottom = m_nActiveRight = 0;
    m_nSamplesPerPixel = 1;
    m_nBitsPerSample = 16;
    m_nCompression = 1;
    m_nPhotometric = kPhotometricLinearRaw;
    m_nRowsPerStrip = 0;
    m_StripOffsets.Free();
    m_StripByteCounts.Free();
    m_nTileWidth = m_nTileLength = 0;
    m_nTilesAcross = m_nTilesDown = m_nTileCount = 0;
    m_TileOffsets.Free();
    m_TileByteCounts.Free();
    m_CFAPattern.Init(0, 0);
    m_LinearizationTable.Free();
    m_nBlackRepeatRows = m_nBlackRepeatCols = 1;
    m_BlackLevel.clear();
    m_BlackLevelDeltaH.Free();
    m_BlackLevelDeltaV.Free();
    m_WhiteLevel.clear();
    m_DefaultScaleH = m_DefaultScaleV = 0.0;
    m_DefaultCropOriginH = m_DefaultCropOriginV = 0.0;
    m_DefaultCropSizeH = m_DefaultCropSizeV = 0.0;
    m_AntiAliasStrength = m_BestQualityScale = 0.0;
    m_ShutterSpeedValue = m_ApertureValue = 0.0;
    m_OutFile.Close();
    m_strOutFileName.clear();
    m_fDecoded = false;
    m_DecodeProgress = 0.0;
    m_GainR = m_GainG = m_GainB = 1.0;
    // The set of visited IFD offsets is cleared too, so loop detection restarts for each file.
    m_ReadIFDs.clear();
}

// ---- statics ----

bool CDNGFile::CheckExt(const char* path) {
    if (!path) {
        return false;
    }
    const size_t n = std::strlen(path);
    // A path of just ".dng" is refused, and only all-lowercase or all-uppercase endings match, so
    // ".Dng" does not.
    if (n <= 4) {
        return false;
    }
    return std::strcmp(path + n - 4, ".dng") == 0 || std::strcmp(path + n - 4, ".DNG") == 0;
}

// Returns 0 for an unknown type, which makes IsDataPointer treat such an entry as fitting inside
// its value field.
uint32_t CDNGFile::GetDataTypeSize(uint16_t type) {
    switch (type) {
    case Type_BYTE:
    case Type_ASCII:
    case Type_SBYTE:
    case Type_UNDEFINED:
        return 1;
    case Type_SHORT:
    case Type_SSHORT:
        return 2;
    case Type_LONG:
    case Type_SLONG:
    case Type_FLOAT:
        return 4;
    case Type_RATIONAL:
    case Type_SRATIONAL:
    case Type_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// For tag 256 the result is "0x0100 ImageWidth*"; tags not in kTagLabels end in "Unknown".
std::string CDNGFile::GetTagString(uint16_t tag) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%04x ", tag);
    for (const TagLabel& entry : kTagLabels) {
        if (entry.tag == tag) {
            return std::string(number) + entry.label;
        }
    }
    return std::string(number) + "Unknown";
}

// Type 3 gives "03 SHORT"; anything outside 1..12 is labelled "UNKNOWN".
std::string CDNGFile::GetDataTypeString(uint16_t type) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d ", type);
    if (type >= 1 && type <= 12) {
        return std::string(number) + kTypeLabels[type - 1];
    }
    return std::string(number) + "UNKNOWN";
}

bool CDNGFile::GetIlluminantXYZ(Illuminant_Type illuminant, CCIEXYZ& white) {
    for (const IlluminantWhite& entry : kIlluminants) {
        if (entry.code == illuminant) {
            white = CCIEXYZ(entry.white);
            return true;
        }
    }
    return false;
}

// The temperature comes from the chromaticity of the illuminant's standard white; an illuminant
// without one yields 6500 and false.
bool CDNGFile::GetIlluminantTemperatue(Illuminant_Type illuminant, unsigned short& temperature) {
    CCIEXYZ white;
    if (!GetIlluminantXYZ(illuminant, white)) {
        temperature = kUnknownTemperature;
        return false;
    }
    const CCIEYxy yxy = white.GetCIEYxy();
    double distance = 0.0;
    // The distance from the locus is computed but not used.
    CCIEXYZ::GetTempFromXY(yxy[1], yxy[2], temperature, distance);
    return true;
}

// ---- byte order and small helpers ----

uint16_t CDNGFile::ShortByteOrder(uint16_t v) const { return m_fSwap ? swap16(v) : v; }
uint32_t CDNGFile::LongByteOrder(uint32_t v) const { return m_fSwap ? swap32(v) : v; }
int32_t CDNGFile::SLongByteOrder(int32_t v) const {
    return m_fSwap ? static_cast<int32_t>(swap32(static_cast<uint32_t>(v))) : v;
}

// Only the mark is checked here; whether values need swapping is decided in ReadHeader.
bool CDNGFile::CheckByteOrder(const tagFILE_HEADER& header, Byte_Order& order) const {
    // Both marks read the same in either byte order.
    if (header.byteOrder == kMarkII) {
        order = ByteOrder_II;
        return true;
    }
    if (header.byteOrder == kMarkMM) {
        order = ByteOrder_MM;
        return true;
    }
    order = ByteOrder_Unknown;
    return false;
}

bool CDNGFile::CheckVersion(const tagFILE_HEADER& header) const {
    // The version is the only header field read through ShortByteOrder, so m_fSwap must already be
    // set.
    return ShortByteOrder(header.version) == kTiffVersion;
}

bool CDNGFile::CheckFirstIFD(const tagFILE_HEADER& header, uint32_t& offset) const {
    offset = LongByteOrder(header.firstIFD);
    // Offsets 0 to 7 fall inside the 8-byte header, so the first IFD must start after it and
    // inside the file.
    return offset > 7 && offset < m_nFileSize;
}

bool CDNGFile::IsDataPointer(uint16_t type, uint32_t count) const {
    // The product is taken in 64 bits so that a huge count cannot wrap round and look small enough
    // to fit in the field.
    return uint64_t(GetDataTypeSize(type)) * count > 4;
}

bool CDNGFile::DefaultIFDEntry(const tagIFD_ENTRY&, bool) const { return true; }

// Zero or missing RowsPerStrip counts as one strip; otherwise the count is rounded up, so 3000
// rows at 256 a strip give 12 strips.
uint32_t CDNGFile::CalcStripCount(const tagIFD_INFO& info) const {
    const uint32_t rows = info.RowsPerStrip.empty() ? 0 : info.RowsPerStrip[0];
    if (rows == 0) {
        return 1;
    }
    const uint64_t length = info.ImageLength.empty() ? 0 : info.ImageLength[0];
    return static_cast<uint32_t>((length + rows - 1) / rows);
}

// Returns 0 both for no strips and for a row past the last strip. The row's place inside its strip
// assumes 2 bytes a sample: row 10 of a 4000-wide single-sample strip sits 10 × 4000 × 2 = 80000
// bytes after the strip's start.
uint64_t CDNGFile::CalcStripLineOffset(unsigned long row) const {
    if (m_nRowsPerStrip == 0) {
        return 0;
    }
    const uint64_t strip = row / m_nRowsPerStrip;
    if (strip >= m_StripOffsets.GetCount()) {
        return 0;
    }
    return uint64_t(m_StripOffsets.As<uint32_t>()[strip]) +
           uint64_t(row % m_nRowsPerStrip) * m_nRawWidth * m_nSamplesPerPixel * 2;
}

// An empty vector reports failure, so callers copy only tags they have already checked as present.
bool CDNGFile::CopyMem(const std::vector<uint16_t>& values, CDNGTempMemory& memory) {
    if (values.empty() || !memory.Alloc(2, values.size())) {
        return false;
    }
    std::memcpy(memory.Begin(), values.data(), values.size() * 2);
    return true;
}

bool CDNGFile::CopyMem(const std::vector<uint32_t>& values, CDNGTempMemory& memory) {
    if (values.empty() || !memory.Alloc(4, values.size())) {
        return false;
    }
    std::memcpy(memory.Begin(), values.data(), values.size() * 4);
    return true;
}

// ---- accessors ----

unsigned long CDNGFile::GetRawWidth() const {
    // The output size is the crop size times the default scale, clamped to the uint32_t range.
    return qv::clampToInt<uint32_t>(m_DefaultCropSizeH * m_DefaultScaleH);
}

unsigned long CDNGFile::GetRawHeight() const {
    return qv::clampToInt<uint32_t>(m_DefaultCropSizeV * m_DefaultScaleV);
}

unsigned long CDNGFile::GetWidth() const {
    // Orientations 5 to 8 transpose the image, so width and height swap.
    return m_nOrientation >= 5 && m_nOrientation <= 8 ? GetRawHeight() : GetRawWidth();
}

unsigned long CDNGFile::GetHeight() const {
    return m_nOrientation >= 5 && m_nOrientation <= 8 ? GetRawWidth() : GetRawHeight();
}

// IFD0's own dimensions are reported as the thumbnail; they are zero until CheckDNGFormat accepts
// the file.
bool CDNGFile::GetThumbnailInfo(unsigned long& width, unsigned long& height,
                                Orientation_Type& orientation) const {
    if (m_nError != Error_None || m_nThumbWidth == 0 || m_nThumbHeight == 0) {
        return false;
    }
    width = m_nThumbWidth;
    height = m_nThumbHeight;
    orientation = m_nOrientation;
    return true;
}

// Both transforms are computed even when the first fails, and the result is true only if every
// transform that was attempted succeeded. two depends on ColorMatrix2 being 3 × 3, and
// CheckDNGFormat leaves it empty when the tag is absent.
bool CDNGFile::CalcMatrix1And2(CStdMatrix& matrix1, CStdMatrix& matrix2, bool& two) const {
    const double factor = std::pow(2.0, m_BaselineExposure);
    bool ok = cameraToXYZ(m_AnalogBalance, m_CameraCalibration1, m_ColorMatrix1, factor, matrix1);
    two = m_ColorMatrix2.GetColNum() == 3 && m_ColorMatrix2.GetRowNum() == 3;
    if (two) {
        ok = cameraToXYZ(m_AnalogBalance, m_CameraCalibration2, m_ColorMatrix2, factor, matrix2) &&
             ok;
    }
    return ok;
}

void CDNGFile::GetDNGTranspose(CDNGTranspose& transpose) const {
    // Reset first, so a failed matrix calculation leaves an empty transform and not one from an
    // earlier call.
    transpose = CDNGTranspose();
    CStdMatrix matrix1;
    CStdMatrix matrix2;
    bool two = false;
    if (!CalcMatrix1And2(matrix1, matrix2, two)) {
        return;
    }
    transpose.Create(m_nIlluminant1, m_nIlluminant2, matrix1, matrix2, two, m_AsShotNeutral,
                     m_AsShotWhiteXY);
}

// ---- reading ----

bool CDNGFile::Open(const char* path) {
    // ClearMember does not close the stream, so a second Open on the same object finds it open and
    // fails.
    ClearMember();
    // The stream is kept for the decode passes; one object serves one file.
    if (!path || m_File.is_open()) {
        m_nError = Error_Open;
        return false;
    }
    m_File.open(path, std::ios::binary | std::ios::in);
    if (!m_File.is_open() || m_File.fail()) {
        m_nError = Error_Open;
        return false;
    }
    if (!GetFileSize() || !ReadHeader()) {
        return false;
    }
    // Raw entries and analysed records are kept apart: ReadIFD only copies bytes, AnalyzeIFD
    // decodes them.
    std::vector<tagIFD_ARRAY> ifd0Arrays;
    std::vector<tagIFD_ARRAY> subArrays;
    std::vector<tagIFD_ARRAY> exifArrays;
    std::vector<tagIFD_INFO> ifd0;
    std::vector<tagIFD_INFO> sub;
    std::vector<tagIFD_INFO> exif;
    ReadIFD(m_nFirstIFD, ifd0Arrays);
    AnalyzeIFD(ifd0Arrays, ifd0);
    // SubIFDs are optional at this stage; CheckDNGFormat later requires one of them to hold the
    // full-size raw image.
    if (m_nError == Error_None && !ifd0.empty() && !ifd0[0].SubIFDs.empty()) {
        ReadSubIFD(ifd0[0].SubIFDs, subArrays);
        AnalyzeIFD(subArrays, sub);
    }
    if (m_nError == Error_None && !ifd0.empty()) {
        // The Exif IFD is always asked for, so a file without the ExifIFD tag fails in ReadExifIFD
        // as unsupported.
        ReadExifIFD(ifd0[0].ExifIFD, exifArrays);
        AnalyzeIFD(exifArrays, exif);
    }
    if (m_nError != Error_None) {
        return false;
    }
    // The name is recorded only after every check passes, so a non-empty m_strFileName marks a
    // file that was accepted.
    CheckDNGFormat(ifd0, sub, exif);
    if (m_nError != Error_None) {
        return false;
    }
    m_strFileName = path;
    return true;
}

// Leaves the stream at its end; every later Read seeks to an absolute offset first.
bool CDNGFile::GetFileSize() {
    m_File.seekg(0, std::ios::end);
    const std::streamoff size = m_File.tellg();
    if (m_File.fail() || size < 0) {
        m_nError = Error_Read;
        return false;
    }
    m_nFileSize = static_cast<uint64_t>(size);
    if (m_nFileSize < kMinFileSize) {
        m_nError = Error_TooSmall;
        return false;
    }
    return true;
}

// The header is read as bytes and copied field by field so that no struct padding or alignment
// affects it.
bool CDNGFile::ReadHeader() {
    tagFILE_HEADER header;
    uint8_t bytes[8];
    if (!Read(bytes, 8, 0)) {
        return false;
    }
    std::memcpy(&header.byteOrder, bytes, 2);
    std::memcpy(&header.version, bytes + 2, 2);
    std::memcpy(&header.firstIFD, bytes + 4, 4);
    if (!CheckByteOrder(header, m_nByteOrder)) {
        m_nError = Error_ByteOrder;
        return false;
    }
    // Swap exactly when the file's order differs from the host's, for example an "MM" file on a
    // little-endian machine.
    m_fSwap = (m_nMPUMode == MPU_LittleEndian && m_nByteOrder == ByteOrder_MM) ||
              (m_nMPUMode == MPU_BigEndian && m_nByteOrder == ByteOrder_II);
    if (!CheckVersion(header)) {
        m_nError = Error_Version;
        return false;
    }
    if (!CheckFirstIFD(header, m_nFirstIFD)) {
        m_nError = Error_FirstIFD;
        return false;
    }
    return true;
}

// Fails at once after any earlier error, so a chain of reads stops at the first fault without
// extra checks.
bool CDNGFile::Read(void* buffer, uint64_t length, uint64_t offset) {
    if (m_nError != Error_None || !m_File.is_open() || m_File.fail()) {
        return false;
    }
    // Bounded by the file before the stream is asked: a short read is a broken file at once.
    if (offset > m_nFileSize || length > m_nFileSize - offset ||
        length > uint64_t(std::numeric_limits<std::streamsize>::max())) {
        m_nError = Error_Read;
        return false;
    }
    m_File.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    m_File.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
    if (m_File.fail() || m_File.gcount() != static_cast<std::streamsize>(length)) {
        // The stream's flags are cleared so that later seeks are possible; m_nError still blocks
        // any further Read.
        m_File.clear();
        m_nError = Error_Read;
        return false;
    }
    return true;
}

// Follows the chain of next-IFD links from offset, appending one tagIFD_ARRAY per directory;
// m_ReadIFDs is shared by every chain read for this file.
bool CDNGFile::ReadIFD(uint32_t offset, std::vector<tagIFD_ARRAY>& list) {
    if (m_nError != Error_None || !m_File.is_open() || m_File.fail() || offset == 0) {
        return false;
    }
    while (offset != 0) {
        // A chain that leads back to an IFD already read, in this chain or another, would be
        // followed without end or analysed twice.
        if (!m_ReadIFDs.insert(offset).second) {
            m_nError = Error_IFD;
            return false;
        }
        // The two-byte entry count must lie inside the file before it is read.
        if (uint64_t(offset) + 2 > m_nFileSize) {
            m_nError = Error_IFD;
            return false;
        }
        uint16_t rawCount = 0;
        if (!Read(&rawCount, 2, offset)) {
            return false;
        }
        const uint32_t count = ShortByteOrder(rawCount);
        // Entries plus the 4-byte link to the next IFD: 10 entries make 124 bytes, read just after
        // the count.
        const uint64_t bodySize = uint64_t(count) * kEntrySize + 4;
        if (count == 0 || uint64_t(offset) + 2 + bodySize > m_nFileSize) {
            m_nError = Error_IFD;
            return false;
        }
        std::vector<uint8_t> body;
        // bodySize is already bounded by the file size, but a large file can still make the buffer
        // fail to allocate.
        try {
            body.resize(bodySize);
        } catch (const std::bad_alloc&) {
            m_nError = Error_Memory;
            return false;
        }
        if (!Read(body.data(), bodySize, uint64_t(offset) + 2)) {
            return false;
        }
        tagIFD_ARRAY array;
        array.offset = offset;
        array.entries.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = body.data() + size_t(i) * kEntrySize;
            // Fields are kept in the file's byte order; each reader converts them with
            // ShortByteOrder or LongByteOrder as it uses them.
            std::memcpy(&array.entries[i].tag, e, 2);
            std::memcpy(&array.entries[i].type, e + 2, 2);
            std::memcpy(&array.entries[i].count, e + 4, 4);
            std::memcpy(&array.entries[i].value, e + 8, 4);
        }
        uint32_t rawNext = 0;
        std::memcpy(&rawNext, body.data() + size_t(count) * kEntrySize, 4);
        const uint32_t next = LongByteOrder(rawNext);
        // A link of 0 ends the chain; any other link must point past the header and inside the
        // file.
        if (next != 0 && (next < 8 || next >= m_nFileSize)) {
            m_nError = Error_IFD;
            return false;
        }
        list.push_back(std::move(array));
        offset = next;
    }
    return m_nError == Error_None;
}

// Always returns true once started; a failing chain leaves m_nError set, which makes every later
// chain stop at once and is what Open checks.
bool CDNGFile::ReadSubIFD(const std::vector<uint32_t>& offsets, std::vector<tagIFD_ARRAY>& list) {
    if (m_nError != Error_None || !m_File.is_open() || m_File.fail()) {
        return false;
    }
    for (uint32_t offset : offsets) {
        std::vector<tagIFD_ARRAY> chain;
        if (ReadIFD(offset, chain)) {
            list.insert(list.end(), chain.begin(), chain.end());
        }
    }
    return true;
}

bool CDNGFile::ReadExifIFD(const std::vector<uint32_t>& offsets, std::vector<tagIFD_ARRAY>& list) {
    // Exactly one Exif offset is accepted; none or several make the file unsupported.
    if (offsets.size() != 1) {
        m_nError = Error_Unsupported;
        return false;
    }
    return ReadIFD(offsets[0], list);
}

bool CDNGFile::AnalyzeIFD(const std::vector<tagIFD_ARRAY>& arrays,
                          std::vector<tagIFD_INFO>& records) {
    // An empty list is refused, which leaves records as they were and m_nError untouched.
    if (m_nError != Error_None || !m_File.is_open() || m_File.fail() || arrays.empty()) {
        return false;
    }
    records.clear();
    records.resize(arrays.size());
    for (size_t i = 0; i < arrays.size(); ++i) {
        // Stops at the first directory that fails; the later records stay default-constructed.
        if (!AnalyzeOneIFD(arrays[i], records[i])) {
            return false;
        }
    }
    return true;
}

// A tag stored with a type its reader does not accept fails without setting an error, so it is
// recorded here as unsupported.
bool CDNGFile::AnalyzeOneIFD(const tagIFD_ARRAY& array, tagIFD_INFO& record) {
    for (const tagIFD_ENTRY& entry : array.entries) {
        if (!AnalyzeIFDEntry(entry, record)) {
            if (m_nError == Error_None) {
                m_nError = Error_Unsupported;
            }
            return false;
        }
    }
    return true;
}

bool CDNGFile::AnalyzeIFDEntry(const tagIFD_ENTRY& entry, tagIFD_INFO& r) {
    // The tag number is stored in file order and converted before it is matched; each case picks
    // the reader whose type rules fit that tag.
    switch (ShortByteOrder(entry.tag)) {
    case Tag_NewSubfileType: return ReadLONG(entry, r.NewSubfileType);
    case Tag_ImageWidth: return ReadLONG(entry, r.ImageWidth);
    case Tag_ImageLength: return ReadLONG(entry, r.ImageLength);
    case Tag_BitsPerSample: return ReadSHORT(entry, r.BitsPerSample);
    case Tag_Compression: return ReadSHORT(entry, r.Compression);
    case Tag_PhotometricInterpretation: return ReadSHORT(entry, r.PhotometricInterpretation);
    case Tag_Make: return ReadASCII(entry, r.Make);
    case Tag_Model: return ReadASCII(entry, r.Model);
    case Tag_StripOffsets: return ReadLONG(entry, r.StripOffsets);
    case Tag_Orientation: return ReadSHORT(entry, r.Orientation);
    case Tag_SamplesPerPixel: return ReadSHORT(entry, r.SamplesPerPixel);
    case Tag_RowsPerStrip: return ReadLONG(entry, r.RowsPerStrip);
    case Tag_StripByteCounts: return ReadLONG(entry, r.StripByteCounts);
    case Tag_XResolution: return ReadRATIONAL(entry, r.XResolution);
    case Tag_YResolution: return ReadRATIONAL(entry, r.YResolution);
    case Tag_PlanarConfiguration: return ReadSHORT(entry, r.PlanarConfiguration);
    case Tag_ResolutionUnit: return ReadSHORT(entry, r.ResolutionUnit);
    case Tag_Software: return ReadASCII(entry, r.Software);
    case Tag_DateTime: return ReadASCII(entry, r.DateTime);
    case Tag_TileWidth: return ReadLONG(entry, r.TileWidth);
    case Tag_TileLength: return ReadLONG(entry, r.TileLength);
    case Tag_TileOffsets: return ReadLONG(entry, r.TileOffsets);
    case Tag_TileByteCounts: return ReadLONG(entry, r.TileByteCounts);
    case Tag_SubIFDs: return ReadLONG(entry, r.SubIFDs);
    case Tag_CFARepeatPatternDim: return ReadSHORT(entry, r.CFARepeatPatternDim);
    case Tag_CFAPattern: return ReadBYTE(entry, r.CFAPattern);
    case Tag_Copyright: return ReadASCII(entry, r.Copyright);
    case Tag_ExposureTime: return ReadRATIONAL(entry, r.ExposureTime);
    case Tag_FNumber: return ReadRATIONAL(entry, r.FNumber);
    case Tag_ExifIFD: return ReadLONG(entry, r.ExifIFD);
    case Tag_ExposureProgram: return ReadSHORT(entry, r.ExposureProgram);
    case Tag_ISOSpeedRatings: return ReadSHORT(entry, r.ISOSpeedRatings);
    case Tag_DateTimeOriginal: return ReadASCII(entry, r.DateTimeOriginal);
    case Tag_ShutterSpeedValue: return ReadSRATIONAL(entry, r.ShutterSpeedValue);
    case Tag_ApertureValue: return ReadRATIONAL(entry, r.ApertureValue);
    case Tag_BrightnessValue: return ReadSRATIONAL(entry, r.BrightnessValue);
    case Tag_ExposureBiasValue: return ReadSRATIONAL(entry, r.ExposureBiasValue);
    case Tag_MaxApertureValue: return ReadRATIONAL(entry, r.MaxApertureValue);
    case Tag_MeteringMode: return ReadSHORT(entry, r.MeteringMode);
    case Tag_Flash: return ReadSHORT(entry, r.Flash);
    case Tag_FocalLength: return ReadRATIONAL(entry, r.FocalLength);
    case Tag_FocalLengthIn35mmFilm: return ReadSHORT(entry, r.FocalLengthIn35mmFilm);
    case Tag_DNGVersion: return ReadBYTE(entry, r.DNGVersion);
    case Tag_DNGBackwardVersion: return ReadBYTE(entry, r.DNGBackwardVersion);
    case Tag_UniqueCameraModel: return ReadASCII(entry, r.UniqueCameraModel);
    case Tag_LocalizedCameraModel: return ReadASCII(entry, r.LocalizedCameraModel);
    case Tag_CFAPlaneColor: return ReadBYTE(entry, r.CFAPlaneColor);
    case Tag_CFALayout: return ReadSHORT(entry, r.CFALayout);
    case Tag_LinearizationTable: return ReadSHORT(entry, r.LinearizationTable);
    case Tag_BlackLevelRepeatDim: return ReadSHORT(entry, r.BlackLevelRepeatDim);
    case Tag_BlackLevel: return ReadRATIONAL(entry, r.BlackLevel);
    case Tag_BlackLevelDeltaH: return ReadSRATIONAL(entry, r.BlackLevelDeltaH);
    case Tag_BlackLevelDeltaV: return ReadSRATIONAL(entry, r.BlackLevelDeltaV);
    case Tag_WhiteLevel: return ReadLONG(entry, r.WhiteLevel);
    case Tag_DefaultScale: return ReadRATIONAL(entry, r.DefaultScale);
    case Tag_DefaultCropOrigin: return ReadRATIONAL(entry, r.DefaultCropOrigin);
    case Tag_DefaultCropSize: return ReadRATIONAL(entry, r.DefaultCropSize);
    case Tag_ColorMatrix1: return ReadSRATIONAL(entry, r.ColorMatrix1);
    case Tag_ColorMatrix2: return ReadSRATIONAL(entry, r.ColorMatrix2);
    case Tag_CameraCalibration1: return ReadSRATIONAL(entry, r.CameraCalibration1);
    case Tag_CameraCalibration2: return ReadSRATIONAL(entry, r.CameraCalibration2);
    case Tag_AnalogBalance: return ReadRATIONAL(entry, r.AnalogBalance);
    case Tag_AsShotNeutral: return ReadRATIONAL(entry, r.AsShotNeutral);
    case Tag_AsShotWhiteXY: return ReadRATIONAL(entry, r.AsShotWhiteXY);
    case Tag_BaselineExposure: return ReadSRATIONAL(entry, r.BaselineExposure);
    case Tag_BaselineNoise: return ReadRATIONAL(entry, r.BaselineNoise);
    case Tag_BaselineSharpness: return ReadRATIONAL(entry, r.BaselineSharpness);
    case Tag_BayerGreenSplit: return ReadLONG(entry, r.BayerGreenSplit);
    case Tag_LinearResponseLimit: return ReadRATIONAL(entry, r.LinearResponseLimit);
    case Tag_CameraSerialNumber: return ReadASCII(entry, r.CameraSerialNumber);
    case Tag_LensInfo: return ReadRATIONAL(entry, r.LensInfo);
    case Tag_ChromaBlurRadius: return ReadRATIONAL(entry, r.ChromaBlurRadius);
    case Tag_AntiAliasStrength: return ReadRATIONAL(entry, r.AntiAliasStrength);
    case Tag_ShadowScale: return ReadRATIONAL(entry, r.ShadowScale);
    case Tag_CalibrationIlluminant1: return ReadSHORT(entry, r.CalibrationIlluminant1);
    case Tag_CalibrationIlluminant2: return ReadSHORT(entry, r.CalibrationIlluminant2);
    case Tag_BestQualityScale: return ReadRATIONAL(entry, r.BestQualityScale);
    case Tag_RawDataUniqueID: return ReadBYTE(entry, r.RawDataUniqueID);
    case Tag_OriginalRawFileName: return ReadASCII(entry, r.OriginalRawFileName);
    case Tag_ActiveArea: return ReadLONG(entry, r.ActiveArea);
    case Tag_MaskedAreas: return ReadLONG(entry, r.MaskedAreas);
    // Tags this reader does not use are skipped and accepted.
    default: return DefaultIFDEntry(entry, false);
    }
}

// The entry's values as bytes in the file's order: from the value field when they fit in it,
// else from the offset, which must lie inside the file with the whole array.
bool CDNGFile::ReadRawValues(const tagIFD_ENTRY& entry, uint32_t typeSize,
                             std::vector<uint8_t>& bytes) {
    const uint64_t size = uint64_t(LongByteOrder(entry.count)) * typeSize;
    // Always hands back the whole 4-byte field, so callers may read as many as the count allows
    // without passing its end.
    if (size <= 4) {
        bytes.resize(4);
        std::memcpy(bytes.data(), &entry.value, 4);
        return true;
    }
    const uint64_t offset = LongByteOrder(entry.value);
    // Written as a subtraction so that offset plus size cannot wrap round before it is compared
    // with the file size.
    if (offset > m_nFileSize || size > m_nFileSize - offset) {
        m_nError = Error_Read;
        return false;
    }
    bytes.resize(size);
    return Read(bytes.data(), size, offset);
}

bool CDNGFile::ReadSHORT(const tagIFD_ENTRY& entry, std::vector<uint16_t>& out) {
    if (ShortByteOrder(entry.type) != Type_SHORT) {
        return false;
    }
    const uint32_t count = LongByteOrder(entry.count);
    std::vector<uint8_t> bytes;
    if (!ReadRawValues(entry, 2, bytes)) {
        return false;
    }
    // Within the field at most two shorts fit: a count of 1 gives one value from the field's first
    // two bytes, and a count of 0 gives none.
    const size_t n = uint64_t(count) * 2 > 4 ? count : std::min<uint32_t>(count, 2);
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, bytes.data() + i * 2, 2);
        out[i] = ShortByteOrder(v);
    }
    return true;
}

bool CDNGFile::ReadLONG(const tagIFD_ENTRY& entry, std::vector<uint32_t>& out) {
    const uint16_t type = ShortByteOrder(entry.type);
    // SHORT data is accepted wherever a LONG is expected and widened value by value.
    if (type == Type_SHORT) {
        std::vector<uint16_t> shorts;
        if (!ReadSHORT(entry, shorts)) {
            return false;
        }
        out.assign(shorts.begin(), shorts.end());
        return true;
    }
    if (type != Type_LONG) {
        return false;
    }
    const uint32_t count = LongByteOrder(entry.count);
    if (uint64_t(count) * 4 <= 4) {
        // Count 0 still yields the value field: the reader takes it as the one value.
        out.assign(1, LongByteOrder(entry.value));
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!ReadRawValues(entry, 4, bytes)) {
        return false;
    }
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + i * 4, 4);
        out[i] = LongByteOrder(v);
    }
    return true;
}

bool CDNGFile::ReadRATIONAL(const tagIFD_ENTRY& entry, std::vector<tagRATIONAL>& out) {
    const uint16_t type = ShortByteOrder(entry.type);
    // SRATIONAL is read here as unsigned pairs too; ReadSRATIONAL relies on this and reinterprets
    // the bits.
    if (type == Type_RATIONAL || type == Type_SRATIONAL) {
        const uint32_t count = LongByteOrder(entry.count);
        if (count == 0) {
            out.clear();
            return true;
        }
        // Eight bytes a value never fit the field: always out of line.
        const uint64_t size = uint64_t(count) * 8;
        const uint64_t offset = LongByteOrder(entry.value);
        if (offset > m_nFileSize || size > m_nFileSize - offset) {
            m_nError = Error_Read;
            return false;
        }
        std::vector<uint8_t> bytes(size);
        if (!Read(bytes.data(), size, offset)) {
            return false;
        }
        out.resize(count);
        for (size_t i = 0; i < count; ++i) {
            uint32_t n;
            uint32_t d;
            std::memcpy(&n, bytes.data() + i * 8, 4);
            std::memcpy(&d, bytes.data() + i * 8 + 4, 4);
            out[i] = {LongByteOrder(n), LongByteOrder(d)};
        }
        return true;
    }
    // Integer types become rationals with denominator 1, so LONG 5 reads as 5/1.
    std::vector<uint32_t> longs;
    if (!ReadLONG(entry, longs)) {
        return false;
    }
    out.resize(longs.size());
    for (size_t i = 0; i < longs.size(); ++i) {
        out[i] = {longs[i], 1};
    }
    return true;
}

bool CDNGFile::ReadSRATIONAL(const tagIFD_ENTRY& entry, std::vector<tagSRATIONAL>& out) {
    // Only SRATIONAL is accepted, even though ReadRATIONAL would also take other types.
    if (ShortByteOrder(entry.type) != Type_SRATIONAL) {
        return false;
    }
    std::vector<tagRATIONAL> values;
    if (!ReadRATIONAL(entry, values)) {
        return false;
    }
    out.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // Casting the unsigned words back to int32_t restores the signed values, such as -1 stored
        // as 0xFFFFFFFF.
        out[i] = {static_cast<int32_t>(values[i].numerator),
                  static_cast<int32_t>(values[i].denominator)};
    }
    return true;
}

bool CDNGFile::ReadBYTE(const tagIFD_ENTRY& entry, std::vector<uint8_t>& out) {
    if (ShortByteOrder(entry.type) != Type_BYTE) {
        return false;
    }
    const uint32_t count = LongByteOrder(entry.count);
    std::vector<uint8_t> bytes;
    if (!ReadRawValues(entry, 1, bytes)) {
        return false;
    }
    // For a count up to 4 the bytes come from the 4-byte field, so the count never passes the
    // buffer's end.
    out.assign(bytes.begin(), bytes.begin() + count);
    return true;
}

bool CDNGFile::ReadASCII(const tagIFD_ENTRY& entry, std::string& out) {
    const uint16_t type = ShortByteOrder(entry.type);
    // BYTE is accepted as text as well as ASCII.
    if (type != Type_BYTE && type != Type_ASCII) {
        return false;
    }
    const uint32_t count = LongByteOrder(entry.count);
    std::vector<uint8_t> bytes;
    if (!ReadRawValues(entry, 1, bytes)) {
        return false;
    }
    // A string longer than the field keeps all of its bytes, terminator included; a short one gets
    // count bytes plus a trailing zero.
    if (count > 4) {
        out.assign(bytes.begin(), bytes.end());
    } else {
        out.assign(size_t(count) + 1, '\0');
        std::memcpy(out.data(), bytes.data(), count);
    }
    return true;
}

// ---- the subset check ----

bool CDNGFile::CheckDNGFormat(const std::vector<tagIFD_INFO>& ifd0List,
                              const std::vector<tagIFD_INFO>& subList,
                              const std::vector<tagIFD_INFO>& exifList) {
    if (m_nError != Error_None) {
        return false;
    }
    // Every rejection in this check marks the file as unsupported rather than unreadable.
    auto fail = [this]() {
        m_nError = Error_Unsupported;
        return false;
    };
    if (ifd0List.empty()) {
        return fail();
    }
    const tagIFD_INFO& ifd0 = ifd0List[0];
    // DNGVersion must be four bytes and UniqueCameraModel present, or the file is not taken as
    // DNG.
    if (ifd0.DNGVersion.size() != 4 || ifd0.UniqueCameraModel.empty()) {
        return fail();
    }
    if (ifd0.ImageWidth.size() != 1 || ifd0.ImageLength.size() != 1 || ifd0.ImageWidth[0] == 0 ||
        ifd0.ImageLength[0] == 0) {
        return fail();
    }
    m_nThumbWidth = ifd0.ImageWidth[0];
    m_nThumbHeight = ifd0.ImageLength[0];
    if (!ifd0.Orientation.empty()) {
        if (ifd0.Orientation.size() != 1 || ifd0.Orientation[0] < 1 || ifd0.Orientation[0] > 8) {
            return fail();
        }
        m_nOrientation = ifd0.Orientation[0];
    }
    // ColorMatrix1 is required; the optional matrices keep their identity defaults when absent.
    if (!matrixOf(ifd0.ColorMatrix1, m_ColorMatrix1)) {
        return fail();
    }
    if (ifd0.ColorMatrix2.empty()) {
        // An empty matrix makes CalcMatrix1And2 build only one transform.
        m_ColorMatrix2 = CStdMatrix();
    } else if (!matrixOf(ifd0.ColorMatrix2, m_ColorMatrix2)) {
        return fail();
    }
    if (!ifd0.CameraCalibration1.empty() &&
        !matrixOf(ifd0.CameraCalibration1, m_CameraCalibration1)) {
        return fail();
    }
    if (!ifd0.CameraCalibration2.empty() &&
        !matrixOf(ifd0.CameraCalibration2, m_CameraCalibration2)) {
        return fail();
    }
    // Only a three-value balance is used; any other count leaves the identity default without
    // failing.
    if (ifd0.AnalogBalance.size() == 3) {
        if (!denominatorsNonZero(ifd0.AnalogBalance)) {
            return fail();
        }
        for (unsigned long i = 0; i < 3; ++i) {
            m_AnalogBalance.Set(i, i, ratio(ifd0.AnalogBalance[i]));
        }
    }
    if (!ifd0.AsShotNeutral.empty()) {
        if (ifd0.AsShotNeutral.size() != 3 || !allNonZero(ifd0.AsShotNeutral)) {
            return fail();
        }
        // Values are scaled so that the largest is 1: (2, 4, 1) becomes (0.5, 1, 0.25). allNonZero
        // has already ruled out a zero divisor.
        double largest = 0.0;
        for (const tagRATIONAL& r : ifd0.AsShotNeutral) {
            m_AsShotNeutral.push_back(ratio(r));
            largest = std::max(largest, ratio(r));
        }
        for (double& v : m_AsShotNeutral) {
            v /= largest;
        }
    }
    if (!ifd0.AsShotWhiteXY.empty()) {
        if (ifd0.AsShotWhiteXY.size() != 2) {
            return fail();
        }
        for (const tagRATIONAL& r : ifd0.AsShotWhiteXY) {
            // A zero denominator gives 0.0 here instead of failing.
            m_AsShotWhiteXY.push_back(r.denominator != 0 ? ratio(r) : 0.0);
        }
    }
    // A file with both an as-shot neutral and an as-shot white point is refused.
    if (!m_AsShotNeutral.empty() && !m_AsShotWhiteXY.empty()) {
        return fail();
    }
    // Each value is taken only from a single entry with a non-zero denominator; otherwise the
    // default set by ClearMember remains.
    auto single = [](const auto& values, double& out) {
        if (values.size() == 1 && values[0].denominator != 0) {
            out = ratio(values[0]);
        }
    };
    single(ifd0.BaselineExposure, m_BaselineExposure);
    single(ifd0.BaselineNoise, m_BaselineNoise);
    single(ifd0.BaselineSharpness, m_BaselineSharpness);
    single(ifd0.LinearResponseLimit, m_LinearResponseLimit);
    single(ifd0.ShadowScale, m_ShadowScale);
    m_strCameraSerialNumber = ifd0.CameraSerialNumber;
    if (ifd0.LensInfo.size() == 4) {
        for (const tagRATIONAL& r : ifd0.LensInfo) {
            m_LensInfo.push_back(r.denominator != 0 ? ratio(r) : 0.0);
        }
    }
    if (ifd0.CalibrationIlluminant1.size() == 1) {
        m_nIlluminant1 = static_cast<Illuminant_Type>(ifd0.CalibrationIlluminant1[0]);
    }
    if (ifd0.CalibrationIlluminant2.size() == 1) {
        m_nIlluminant2 = static_cast<Illuminant_Type>(ifd0.CalibrationIlluminant2[0]);
    }

    // The last SubIFD marked as the main image (NewSubfileType 0) is the one used, since the loop
    // does not stop at the first match.
    const tagIFD_INFO* raw = nullptr;
    for (const tagIFD_INFO& sub : subList) {
        if (sub.NewSubfileType.size() == 1 && sub.NewSubfileType[0] == 0) {
            raw = &sub;
        }
    }
    if (!raw) {
        return fail();
    }
    if (!CheckRawSubIFD(*raw)) {
        return false;
    }

    // The Exif checks run after the raw checks, so a raw-image failure is reported first.
    if (exifList.size() != 1) {
        return fail();
    }
    const tagIFD_INFO& exif = exifList[0];
    if (!exif.ShutterSpeedValue.empty()) {
        if (exif.ShutterSpeedValue.size() != 1 || exif.ShutterSpeedValue[0].denominator == 0) {
            return fail();
        }
        m_ShutterSpeedValue = ratio(exif.ShutterSpeedValue[0]);
    }
    // An aperture list of any other size is ignored, while a shutter-speed list of the wrong size
    // fails.
    if (exif.ApertureValue.size() == 1) {
        if (exif.ApertureValue[0].denominator == 0) {
            return fail();
        }
        m_ApertureValue = ratio(exif.ApertureValue[0]);
    }
    return true;
}

// Accepts only a narrow set of raw layouts and copies the geometry, strip or tile tables, CFA
// pattern, black and white levels and crop data into members. Any tag outside that set makes the
// file unsupported; a table pointing outside the file is a read error.
bool CDNGFile::CheckRawSubIFD(const tagIFD_INFO& raw) {
    auto fail = [this]() {
        m_nError = Error_Unsupported;
        return false;
    };
    if (raw.ImageWidth.size() != 1 || raw.ImageLength.size() != 1 || raw.ImageWidth[0] == 0 ||
        raw.ImageLength[0] == 0) {
        return fail();
    }
    m_nRawWidth = raw.ImageWidth[0];
    m_nRawHeight = raw.ImageLength[0];
    // Without ActiveArea the whole raw image is active.
    if (raw.ActiveArea.empty()) {
        m_nActiveTop = m_nActiveLeft = 0;
        m_nActiveBottom = m_nRawHeight;
        m_nActiveRight = m_nRawWidth;
    } else {
        if (raw.ActiveArea.size() != 4) {
            return fail();
        }
        const uint32_t top = raw.ActiveArea[0];
        const uint32_t left = raw.ActiveArea[1];
        const uint32_t bottom = raw.ActiveArea[2];
        const uint32_t right = raw.ActiveArea[3];
        // Edges are top, left, bottom, right with bottom and right exclusive, so each side must be
        // non-empty and inside the raw image.
        if (!(left < right && right <= m_nRawWidth && top < bottom && bottom <= m_nRawHeight)) {
            return fail();
        }
        m_nActiveTop = top;
        m_nActiveLeft = left;
        m_nActiveBottom = bottom;
        m_nActiveRight = right;
    }
    if (raw.SamplesPerPixel.size() == 1) {
        if (raw.SamplesPerPixel[0] != 1 && raw.SamplesPerPixel[0] != 3) {
            return fail();
        }
        m_nSamplesPerPixel = raw.SamplesPerPixel[0];
    }
    // One BitsPerSample entry is needed per sample, and only the first is checked; 12 or 16 bits
    // are accepted.
    if (raw.BitsPerSample.size() != m_nSamplesPerPixel ||
        (raw.BitsPerSample[0] != 12 && raw.BitsPerSample[0] != 16)) {
        return fail();
    }
    m_nBitsPerSample = raw.BitsPerSample[0];
    // Every buffer and pass file is sized from the raw geometry: bound it first, by the caps of
    // the codec and by what the file can hold (no sample is stored in less than a bit).
    const uint64_t pixels = uint64_t(m_nRawWidth) * m_nRawHeight;
    // A 6000 × 4000 single-sample image holds 24 million samples, so the file must have at least 3
    // million bytes for it to pass.
    if (m_nRawWidth > kMaxSide || m_nRawHeight > kMaxSide || pixels > kMaxPixels ||
        pixels * m_nSamplesPerPixel > m_nFileSize * 8) {
        return fail();
    }
    if (raw.Compression.size() == 1) {
        // Only 1 and 7 are accepted.
        if (raw.Compression[0] != 1 && raw.Compression[0] != 7) {
            return fail();
        }
        m_nCompression = raw.Compression[0];
    }
    if (raw.PhotometricInterpretation.size() != 1 ||
        (raw.PhotometricInterpretation[0] != kPhotometricCFA &&
         raw.PhotometricInterpretation[0] != kPhotometricLinearRaw)) {
        return fail();
    }
    m_nPhotometric = raw.PhotometricInterpretation[0];
    // 12-bit data is accepted only uncompressed, as a single-sample CFA image.
    if (m_nBitsPerSample == 12 &&
        (m_nCompression != 1 || m_nPhotometric != kPhotometricCFA || m_nSamplesPerPixel != 1)) {
        return fail();
    }

    const bool anyTileTag = !raw.TileWidth.empty() || !raw.TileLength.empty() ||
                            !raw.TileOffsets.empty() || !raw.TileByteCounts.empty();
    // Each table entry's data must end inside the file; both vectors are the same size wherever
    // this lambda is called.
    auto inFile = [this](const std::vector<uint32_t>& offsets,
                         const std::vector<uint32_t>& counts) {
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (uint64_t(offsets[i]) + counts[i] > m_nFileSize) {
                m_nError = Error_Read;
                return false;
            }
        }
        return true;
    };
    // Strips are used only when both strip tables are present, the same length and no tile tag
    // appears; anything else goes to the tile path, which rejects a leftover strip tag.
    if (!raw.StripOffsets.empty() && !raw.StripByteCounts.empty() &&
        raw.StripOffsets.size() == raw.StripByteCounts.size() && !anyTileTag) {
        // Without RowsPerStrip the whole image is one strip.
        m_nRowsPerStrip = raw.RowsPerStrip.empty() ? m_nRawHeight : raw.RowsPerStrip[0];
        if (m_nRowsPerStrip == 0 || m_nRowsPerStrip > m_nRawHeight) {
            return fail();
        }
        // Rounded up: 3000 rows at 256 a strip need 12 offsets, no more and no fewer.
        const uint64_t strips = (uint64_t(m_nRawHeight) + m_nRowsPerStrip - 1) / m_nRowsPerStrip;
        if (raw.StripOffsets.size() != strips) {
            return fail();
        }
        if (!inFile(raw.StripOffsets, raw.StripByteCounts)) {
            return false;
        }
        if (!CopyMem(raw.StripOffsets, m_StripOffsets) ||
            !CopyMem(raw.StripByteCounts, m_StripByteCounts)) {
            m_nError = Error_Memory;
            return false;
        }
    } else {
        if (!raw.StripOffsets.empty() || !raw.StripByteCounts.empty()) {
            return fail();
        }
        if (raw.TileWidth.size() != 1 || raw.TileLength.size() != 1 || raw.TileWidth[0] == 0 ||
            raw.TileLength[0] == 0 || raw.TileWidth[0] > m_nRawWidth ||
            raw.TileLength[0] > m_nRawHeight) {
            return fail();
        }
        if (raw.TileOffsets.empty() || raw.TileByteCounts.empty() ||
            raw.TileOffsets.size() != raw.TileByteCounts.size()) {
            return fail();
        }
        m_nTileWidth = raw.TileWidth[0];
        m_nTileLength = raw.TileLength[0];
        // Rounded up, so a 4000-wide image in 256-wide tiles has 16 tiles across, the last one
        // partly filled.
        m_nTilesAcross = (m_nRawWidth + m_nTileWidth - 1) / m_nTileWidth;
        m_nTilesDown = (m_nRawHeight + m_nTileLength - 1) / m_nTileLength;
        const uint64_t tiles = uint64_t(m_nTilesAcross) * m_nTilesDown;
        if (raw.TileOffsets.size() != tiles) {
            return fail();
        }
        m_nTileCount = static_cast<uint32_t>(tiles);
        if (!inFile(raw.TileOffsets, raw.TileByteCounts)) {
            return false;
        }
        if (!CopyMem(raw.TileOffsets, m_TileOffsets) ||
            !CopyMem(raw.TileByteCounts, m_TileByteCounts)) {
            m_nError = Error_Memory;
            return false;
        }
    }
    // Only interleaved samples (value 1) are accepted.
    if (raw.PlanarConfiguration.size() == 1 && raw.PlanarConfiguration[0] != 1) {
        return fail();
    }
    if (m_nPhotometric == kPhotometricCFA) {
        // Only a 2 × 2 repeat with four colour codes is accepted; the codes fill the pattern row
        // by row.
        if (raw.CFARepeatPatternDim.size() != 2 || raw.CFARepeatPatternDim[0] != 2 ||
            raw.CFARepeatPatternDim[1] != 2 || raw.CFAPattern.size() != 4) {
            return fail();
        }
        m_CFAPattern.Init(2, 2);
        for (uint32_t i = 0; i < 2; ++i) {
            for (uint32_t j = 0; j < 2; ++j) {
                m_CFAPattern.Set(i, j, raw.CFAPattern[i * 2 + j]);
            }
        }
        // When present, the plane colours must be exactly 0, 1, 2.
        if (!raw.CFAPlaneColor.empty() &&
            raw.CFAPlaneColor != std::vector<uint8_t>{0, 1, 2}) {
            return fail();
        }
        if (raw.CFALayout.size() == 1 && raw.CFALayout[0] != 1) {
            return fail();
        }
    }
    if (!raw.LinearizationTable.empty() &&
        !CopyMem(raw.LinearizationTable, m_LinearizationTable)) {
        m_nError = Error_Memory;
        return false;
    }
    // A repeat dimension of any other size is ignored and keeps the 1 × 1 default.
    if (raw.BlackLevelRepeatDim.size() == 2) {
        if (raw.BlackLevelRepeatDim[0] == 0 || raw.BlackLevelRepeatDim[1] == 0) {
            return fail();
        }
        m_nBlackRepeatRows = raw.BlackLevelRepeatDim[0];
        m_nBlackRepeatCols = raw.BlackLevelRepeatDim[1];
    }
    // A cell larger than any BlackLevel tag of this file could fill would only allocate zeros.
    const uint64_t blackCount = uint64_t(m_nBlackRepeatRows) * m_nBlackRepeatCols * m_nSamplesPerPixel;
    // Each BlackLevel value takes 8 bytes as a rational, so a file of N bytes cannot hold more
    // than N / 8 of them.
    if (blackCount > m_nFileSize / 8) {
        return fail();
    }
    // BlackLevel of the wrong size is ignored, and every cell then gets black level 0.
    if (raw.BlackLevel.size() == blackCount) {
        if (!denominatorsNonZero(raw.BlackLevel)) {
            return fail();
        }
        for (const tagRATIONAL& r : raw.BlackLevel) {
            m_BlackLevel.push_back(ratio(r));
        }
    } else {
        m_BlackLevel.assign(blackCount, 0.0);
    }
    // Delta tags are used only when their size matches the active width or height; any other size
    // is silently ignored.
    auto deltas = [this, &fail](const std::vector<tagSRATIONAL>& values, uint32_t expected,
                                CDNGTempMemory& block) {
        if (values.size() != expected || expected == 0) {
            return true;
        }
        if (!denominatorsNonZero(values)) {
            return fail();
        }
        if (!block.Alloc(sizeof(double), expected)) {
            m_nError = Error_Memory;
            return false;
        }
        for (uint32_t i = 0; i < expected; ++i) {
            block.As<double>()[i] = ratio(values[i]);
        }
        return true;
    };
    if (!deltas(raw.BlackLevelDeltaH, m_nActiveRight - m_nActiveLeft, m_BlackLevelDeltaH) ||
        !deltas(raw.BlackLevelDeltaV, m_nActiveBottom - m_nActiveTop, m_BlackLevelDeltaV)) {
        return false;
    }
    if (raw.WhiteLevel.empty()) {
        // Default white is the largest value the bit depth holds: 4095 for 12 bits, 65535 for 16.
        m_WhiteLevel.assign(m_nSamplesPerPixel, (1u << m_nBitsPerSample) - 1);
    } else if (raw.WhiteLevel.size() == m_nSamplesPerPixel) {
        m_WhiteLevel = raw.WhiteLevel;
    } else {
        return fail();
    }
    // Scale and crop get their defaults before the tags are applied, so a malformed tag falls back
    // to scale 1 and the full raw size.
    m_DefaultScaleH = m_DefaultScaleV = 1.0;
    if (raw.DefaultScale.size() == 2 && allNonZero(raw.DefaultScale)) {
        m_DefaultScaleH = ratio(raw.DefaultScale[0]);
        m_DefaultScaleV = ratio(raw.DefaultScale[1]);
    }
    if (raw.DefaultCropOrigin.size() == 2 && denominatorsNonZero(raw.DefaultCropOrigin)) {
        m_DefaultCropOriginH = ratio(raw.DefaultCropOrigin[0]);
        m_DefaultCropOriginV = ratio(raw.DefaultCropOrigin[1]);
    }
    m_DefaultCropSizeH = m_nRawWidth;
    m_DefaultCropSizeV = m_nRawHeight;
    if (raw.DefaultCropSize.size() == 2 && allNonZero(raw.DefaultCropSize)) {
        m_DefaultCropSizeH = ratio(raw.DefaultCropSize[0]);
        m_DefaultCropSizeV = ratio(raw.DefaultCropSize[1]);
    }
    m_AntiAliasStrength = 1.0;
    // Zero strength is allowed, but a zero best-quality scale is ignored.
    if (raw.AntiAliasStrength.size() == 1 && raw.AntiAliasStrength[0].denominator != 0) {
        m_AntiAliasStrength = ratio(raw.AntiAliasStrength[0]);
    }
    m_BestQualityScale = 1.0;
    if (raw.BestQualityScale.size() == 1 && allNonZero(raw.BestQualityScale)) {
        m_BestQualityScale = ratio(raw.BestQualityScale[0]);
    }
    return true;
}
