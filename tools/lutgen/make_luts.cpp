// Writes the display LUTs that ship in resources/Lut: 17 x 17 x 17 device-link tables in the
// comma-separated form the colour converter reads (a header of six fields, then one line per
// grid point "r in, g in, b in, r out, g out, b out", 8-bit levels, the red input varying
// slowest). Every table is computed with LittleCMS from a display that shows sRGB:
//   - "Warm white 5000 K" and "Cool white 9300 K" move the display's D65 white to that
//     correlated colour temperature (Bradford), scaled so the new white just reaches full drive;
//   - "Greyscale proof" keeps each colour's CIELAB lightness and drops its chroma.
// The output is the same on every build.
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kGrid = 17;
using Rgb = std::array<double, 3>; // encoded 0..1

int level(int i) {
    return static_cast<int>(std::lround(i * 255.0 / (kGrid - 1)));
}

int toByte(double v) {
    if (!(v > 0.0)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::min(v, 1.0) * 255.0));
}

bool writeTable(const std::string& path, const std::function<Rgb(const Rgb&)>& map) {
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fprintf(f, "R,G,B,R',G',B'\n") > 0;
    for (int r = 0; r < kGrid && ok; ++r) {
        for (int g = 0; g < kGrid && ok; ++g) {
            for (int b = 0; b < kGrid && ok; ++b) {
                const Rgb in{level(r) / 255.0, level(g) / 255.0, level(b) / 255.0};
                const Rgb out = map(in);
                ok = std::fprintf(f, "%d,%d,%d,%d,%d,%d\n", level(r), level(g), level(b),
                                  toByte(out[0]), toByte(out[1]), toByte(out[2])) > 0;
            }
        }
    }
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

struct Profiles {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE linear = nullptr;
    Profiles() {
        // sRGB's primaries and white with straight curves: the display's linear drive.
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* straight = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve* curves[3] = {straight, straight, straight};
        linear = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(straight);
    }
    ~Profiles() {
        for (cmsHPROFILE p : {srgb, xyz, lab, linear}) {
            if (p) cmsCloseProfile(p);
        }
    }
    bool valid() const { return srgb && xyz && lab && linear; }
};

cmsHTRANSFORM transform(cmsHPROFILE from, cmsUInt32Number inFormat, cmsHPROFILE to,
                        cmsUInt32Number outFormat) {
    return cmsCreateTransform(from, inFormat, to, outFormat, INTENT_RELATIVE_COLORIMETRIC,
                              cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
}

// The display's white moved to the temperature, everything else adapted with it.
bool writeWhiteShift(const std::string& path, Profiles& p, double kelvin) {
    cmsHTRANSFORM toXyz = transform(p.srgb, TYPE_RGB_DBL, p.xyz, TYPE_XYZ_DBL);
    cmsHTRANSFORM toLinear = transform(p.xyz, TYPE_XYZ_DBL, p.linear, TYPE_RGB_DBL);
    cmsHTRANSFORM toSrgb = transform(p.linear, TYPE_RGB_DBL, p.srgb, TYPE_RGB_DBL);
    bool ok = toXyz && toLinear && toSrgb;
    if (ok) {
        // The new white as the display sees it: its own white (D65) is D50 in the PCS.
        cmsCIExyY target, d65;
        cmsWhitePointFromTemp(&target, kelvin);
        cmsWhitePointFromTemp(&d65, 6504);
        cmsCIEXYZ targetXyz, d65Xyz, white;
        cmsxyY2XYZ(&targetXyz, &target);
        cmsxyY2XYZ(&d65Xyz, &d65);
        cmsAdaptToIlluminant(&white, &d65Xyz, cmsD50_XYZ(), &targetXyz);
        // Drive scale: the brightest channel of the new white at full drive. Halved white
        // stays inside the straight profile's range, so nothing is clipped while measuring.
        cmsCIEXYZ half{white.X / 2, white.Y / 2, white.Z / 2};
        double drive[3];
        cmsDoTransform(toLinear, &half, drive, 1);
        const double scale = 2.0 * std::max({drive[0], drive[1], drive[2]});
        ok = scale > 0.0 && writeTable(path, [&](const Rgb& in) {
            cmsCIEXYZ xyz, moved;
            double rgb[3] = {in[0], in[1], in[2]};
            cmsDoTransform(toXyz, rgb, &xyz, 1);
            cmsAdaptToIlluminant(&moved, cmsD50_XYZ(), &white, &xyz);
            moved.X /= scale;
            moved.Y /= scale;
            moved.Z /= scale;
            double lin[3];
            cmsDoTransform(toLinear, &moved, lin, 1);
            for (double& v : lin) v = std::clamp(v, 0.0, 1.0);
            double out[3];
            cmsDoTransform(toSrgb, lin, out, 1);
            return Rgb{out[0], out[1], out[2]};
        });
    }
    for (cmsHTRANSFORM t : {toXyz, toLinear, toSrgb}) {
        if (t) cmsDeleteTransform(t);
    }
    return ok;
}

bool writeGreyscale(const std::string& path, Profiles& p) {
    cmsHTRANSFORM toLab = transform(p.srgb, TYPE_RGB_DBL, p.lab, TYPE_Lab_DBL);
    cmsHTRANSFORM fromLab = transform(p.lab, TYPE_Lab_DBL, p.srgb, TYPE_RGB_DBL);
    bool ok = toLab && fromLab && writeTable(path, [&](const Rgb& in) {
        double rgb[3] = {in[0], in[1], in[2]};
        cmsCIELab lab;
        cmsDoTransform(toLab, rgb, &lab, 1);
        lab.a = 0.0;
        lab.b = 0.0;
        double out[3];
        cmsDoTransform(fromLab, &lab, out, 1);
        // A neutral: the three channels of one level.
        const double grey = (out[0] + out[1] + out[2]) / 3.0;
        return Rgb{grey, grey, grey};
    });
    if (toLab) cmsDeleteTransform(toLab);
    if (fromLab) cmsDeleteTransform(fromLab);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Lut folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    Profiles profiles;
    if (!profiles.valid()) {
        std::fprintf(stderr, "LittleCMS could not make the profiles\n");
        return 1;
    }
    const bool ok = writeWhiteShift(folder + "/Warm white 5000 K.csv", profiles, 5000) &&
                    writeWhiteShift(folder + "/Cool white 9300 K.csv", profiles, 9300) &&
                    writeGreyscale(folder + "/Greyscale proof.csv", profiles);
    if (!ok) {
        std::fprintf(stderr, "could not write the tables into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
