#pragma once

#include "platform/ProfileLocation.h"
#include "platform/plist/PlistValue.h"

#include <cstdint>
#include <optional>
#include <string>

// The black and white points and up to eight control points of a tone curve. Inputs are on
// the 8-bit scale (times 257 gives the 16-bit scale), outputs on the 16-bit scale.
struct GammaInterpolationParam {
    static constexpr int kMaxPoints = 8;

    double blackIn = 0;
    double blackOut = 0;
    double whiteIn = 255;
    double whiteOut = 65535;
    double points[kMaxPoints][2] = {}; // input, output
    int count = 0;
};

// Turns platform records into text for lists and diagnostics, and builds tone curves.
// Text results are nullopt where there is no text.
class Utils {
public:
    Utils() = delete;

    // A path location gives its path, a file location the file's path, any other "???".
    static std::optional<std::string> makeNSStringForProfileLoc(const qv::ProfileLocation* loc);
    // The path of the file; nullopt when its folder does not exist.
    static std::optional<std::string> makePathForFSSpec(const qv::FileSpec* spec);
    // e.g. "CurUser, AnyHost".
    static std::optional<std::string> makeNSStringForDeviceScope(const qv::DeviceScope* scope);
    // The four bytes of the code in memory order.
    static std::optional<std::string> makeNSStringForDeviceClass(const uint32_t* code);
    // "key-value, key-value" in the dictionary's order; a key with no Mac Roman form is left
    // out with its "-", a value with none shows as "<can't display MacRoman>"; each entry is
    // cut to 254 characters and the whole to 511.
    static std::optional<std::string> makeNSStringFromCFDictionaryRef(const qv::PlistDict* dict);
    // The value of the dictionary's first key; null for a null or empty dictionary.
    static const qv::PlistValue* valueForFirstObjectInDictionary(const qv::PlistDict* dict);
    // Fills all 65,536 entries of curve: a straight line between black and white without
    // control points, else a natural cubic spline through black, the points and white.
    static void gammaInterpolation(const GammaInterpolationParam* param, uint16_t* curve);
};
