#pragma once

#include "foundation/CCIEXYZ.h"

class CColorProfile;

// Writes the tags of a generated matrix/TRC display profile into a profile made by
// CColorProfile::CreatManual: 'wtpt' the white (Y = 1, not adapted), 'rXYZ', 'gXYZ', 'bXYZ' the
// colorants adapted from the white to D50, one gamma for the three tone curves and a 'vcgt'
// of gamma 1. The tags go in without a save each (a safe save syncs the disk every time); the
// 'vcgt' writer, which makes the profile whole, saves it once. False when a tag could not be
// written or the profile did not reach its file (any older file of its name is then as it was).
bool writeDisplayMatrixTags(CColorProfile& profile, const CCIEXYZ& white, CCIEXYZ red,
                            CCIEXYZ green, CCIEXYZ blue, double gamma);
