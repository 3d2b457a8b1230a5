#pragma once

#include "engine/docs/CBaseDoc.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CIniFile;

namespace qv::test {

// One stage document class as the shared table test sees it. Every document class registers
// one case (RegisterStageDoc in its own test file) and StageDocTableTest.cpp runs the same
// checks over all of them.
struct StageDocCase {
    std::string name;    // test name suffix: letters, digits and underscores
    std::string section; // its section in the parameter file
    long blockWidth = 256;
    long blockHeight = 256;
    // A document with its default settings.
    std::function<std::unique_ptr<CBaseDoc>()> makeDefault;
    // Changes a default document's settings to other valid values, all of which the parameter
    // file stores (so a save and load brings them back).
    std::function<void(CBaseDoc&)> edit;
    // Writes values outside the limits Load accepts into the document's section.
    std::function<void(CIniFile&, const char* section)> writeOutOfRange;
    // What Load makes of those values; the default document when not given.
    std::function<std::unique_ptr<CBaseDoc>()> expectAfterOutOfRange;
};

std::vector<StageDocCase>& stageDocCases();

struct RegisterStageDoc {
    explicit RegisterStageDoc(StageDocCase c) { stageDocCases().push_back(std::move(c)); }
};

} // namespace qv::test
