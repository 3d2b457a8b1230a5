#pragma once

#include <cstdint>

class CCIEXYZ;

// The DNG reader. For now it holds the calibration-illuminant statics the colour transform
// needs; they work without a reader object.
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

    // The reference white of a known code, Y = 100; false for any other code.
    static bool GetIlluminantXYZ(Illuminant_Type illuminant, CCIEXYZ& white);
    // The correlated colour temperature of that white; false and 6,500 K for an unknown code.
    static bool GetIlluminantTemperatue(Illuminant_Type illuminant, unsigned short& temperature);
};
