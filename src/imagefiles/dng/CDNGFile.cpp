#include "imagefiles/dng/CDNGFile.h"

#include "foundation/CCIEXYZ.h"

namespace {

constexpr unsigned short kUnknownTemperature = 6500;

struct IlluminantWhite {
    CDNGFile::Illuminant_Type code;
    STANDARD_ILLUMINANT white;
};

constexpr IlluminantWhite kIlluminants[] = {
    {CDNGFile::Illuminant_StandardA, ILLUMINANT_A}, {CDNGFile::Illuminant_StandardB, ILLUMINANT_B},
    {CDNGFile::Illuminant_StandardC, ILLUMINANT_C}, {CDNGFile::Illuminant_D55, ILLUMINANT_D55},
    {CDNGFile::Illuminant_D65, ILLUMINANT_D65},     {CDNGFile::Illuminant_D75, ILLUMINANT_D75},
    {CDNGFile::Illuminant_D50, ILLUMINANT_D50},
};

} // namespace

bool CDNGFile::GetIlluminantXYZ(Illuminant_Type illuminant, CCIEXYZ& white) {
    for (const IlluminantWhite& entry : kIlluminants) {
        if (entry.code == illuminant) {
            white = CCIEXYZ(entry.white);
            return true;
        }
    }
    return false;
}

bool CDNGFile::GetIlluminantTemperatue(Illuminant_Type illuminant, unsigned short& temperature) {
    CCIEXYZ white;
    if (!GetIlluminantXYZ(illuminant, white)) {
        temperature = kUnknownTemperature;
        return false;
    }
    const CCIEYxy yxy = white.GetCIEYxy();
    double distance = 0.0;
    CCIEXYZ::GetTempFromXY(yxy[1], yxy[2], temperature, distance);
    return true;
}
