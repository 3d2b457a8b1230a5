/*
 * Fills every matrix, tone-curve and 'vcgt' tag of a generated display profile in one pass and
 * reports whether each one went in.
 */
#include "display/DisplayProfileTags.h"

#include "engine/CColorProfile.h"
#include "platform/cms/IccProfile.h"

using qv::iccSignature;

bool writeDisplayMatrixTags(CColorProfile& profile, const CCIEXYZ& white, CCIEXYZ red,
                            CCIEXYZ green, CCIEXYZ blue, double gamma) {
    CCIEXYZ whiteCopy = white;
    profile.BradfordTransform(red, green, blue, whiteCopy);
    bool ok = profile.SetXYZData(white, iccSignature("wtpt"));
    // The call comes before "&& ok", so an earlier failure never skips the tags after it; ok only
    // gathers the results.
    ok = profile.SetXYZData(red, iccSignature("rXYZ")) && ok;
    ok = profile.SetXYZData(green, iccSignature("gXYZ")) && ok;
    ok = profile.SetXYZData(blue, iccSignature("bXYZ")) && ok;
    for (uint32_t tag : {iccSignature("rTRC"), iccSignature("gTRC"), iccSignature("bTRC")}) {
        ok = profile.SetCurveData(&gamma, 1, tag) && ok;
    }
    return profile.SetVideoCardGammaFormula(1, 1, 1) && ok;
}
