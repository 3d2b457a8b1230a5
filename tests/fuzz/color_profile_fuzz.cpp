// Opens arbitrary bytes as an ICC profile and runs every reader over it, and the tag-body
// readers over the raw bytes; a transform is built from whatever opens, and so are its tone
// tables and the converter's transform from the linearised working space to the display.
#include "engine/CColorConverter.h"
#include "engine/CColorProfile.h"
#include "engine/IccTagCodec.h"
#include "platform/cms/ColorTransform.h"
#include "platform/cms/IccProfile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> raw(data, data + size);
    std::vector<double> curve;
    qv::readToneCurve(raw, curve);
    std::vector<qv::LocalizedText> entries;
    qv::readMultiLocalizedUnicode(raw, entries);
    std::string text;
    qv::readTextDescriptionAscii(raw, text);
    double x, y, z;
    qv::readXyzType(raw, x, y, z);

    CColorProfile profile;
    if (!profile.Creat(data, size, "fuzz")) {
        return 0;
    }
    std::vector<double> r, g, b;
    profile.GetTRC(r, g, b);
    profile.GetDesc(text);
    CCIEXYZ cr, cg, cb, white, pcs;
    profile.GetMediaWhiteRGB(cr, cg, cb, white);
    profile.GetPCSXYZ(pcs);
    CStdMatrix m;
    profile.GetRGBtoXYZMatrix(m);
    profile.GetRGBtoPCSMatrix(m);
    profile.GetPCSToMediaWhiteMatrix(m);
    profile.IsShaperMatrixType();
    std::vector<unsigned char> bytes;
    profile.GetImage(bytes);
    for (uint32_t sig : profile.GetIccProfile().tagSignatures()) {
        std::vector<uint8_t> body;
        profile.GetIccProfile().readTag(sig, body);
    }

    qv::ColorTransform t =
        qv::ColorTransform::create(profile.GetIccProfile(), qv::IccProfile::sRGB());
    uint16_t pixels[12] = {0, 0, 0, 65535, 65535, 65535, 32768, 1000, 60000, 1, 2, 3};
    t.apply(pixels, pixels, 4);

    CRGBGammaTable toLinear;
    CRGBGammaTable toNonlinear;
    profile.GetNonlinearToLinearTable(toLinear);
    profile.GetLinearToNonlinearTable(toNonlinear);
    RGBColor colours[4] = {{0, 0, 0}, {65535, 65535, 65535}, {32768, 1000, 60000}, {1, 2, 3}};
    toLinear.Convert(colours, 4);
    toNonlinear.Convert(colours, 4);

    // The hostile profile as working space (linearised) and as the display it is shown on.
    CColorConverter converter;
    converter.SetProfile(&profile, &profile, std::make_shared<CColorProfile>(profile));
    RGBColor shown[4] = {{0, 0, 0}, {65535, 65535, 65535}, {32768, 1000, 60000}, {1, 2, 3}};
    converter.GetColorWorld().apply(shown, shown, 4);
    const CCIEXYZ xyz[2] = {CCIEXYZ(20, 20, 20), CCIEXYZ(95, 100, 108)};
    RGBColor out[2];
    converter.ConvertXYZtoDPRGB(xyz, out, 2);
    return 0;
}
