// Writes a display profile through the "Manual" writers in the order both callers use, in a
// process of its own, as the synchronisation or the wizard would in the application:
//
//   profile_writer <profile name> <file size limit in bytes, 0 for none> <step to be killed after>
//
// The profile goes to the user's profile folder of its environment (XDG_DATA_HOME). Under the
// limit, a write that would make a file larger fails (EFBIG, SIGXFSZ ignored) as on a disk with
// only that much room. After the named step ("-" for none) the program kills itself (SIGKILL).
// It prints one line per step: its name and what it answered.
#include "engine/CColorProfile.h"
#include "platform/cms/IccProfile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <profile name> <file size limit> <step to be killed after>\n",
                     argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const rlim_t limit = std::strtoull(argv[2], nullptr, 10);
    const std::string killAfter = argv[3];
    const struct rlimit noCore = {0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0) {
        return 3;
    }
    if (limit > 0) {
        const struct rlimit size = {limit, limit};
        if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &size) != 0) {
            return 3;
        }
    }

    using qv::iccSignature;
    CColorProfile p;
    p.SetDescName("Panel 6500K 2.2 Profile");
    // Primaries near sRGB's adapted to D50, as a 6500 K white gives them.
    CCIEXYZ r(0.4361, 0.2225, 0.0139), g(0.3851, 0.7169, 0.0971), b(0.1431, 0.0606, 0.7141);
    CCIEXYZ white(0.9505, 1.0, 1.089);
    const double gamma = 2.2;
    struct Step {
        const char* name;
        std::function<long()> run;
    };
    const Step steps[] = {
        {"CreatManual", [&] { return long(p.CreatManual(name)); }},
        {"SetHeaderManual",
         [&] {
             p.SetHeaderManual(iccSignature("mntr"), iccSignature("XYZ "));
             return 0L;
         }},
        {"SetCopyrightManual",
         [&] {
             p.SetCopyrightManual("Copyright Quorvel");
             return 0L;
         }},
        {"wtpt", [&] { return long(p.SetXYZDataManual(white, iccSignature("wtpt"))); }},
        {"rXYZ", [&] { return long(p.SetXYZDataManual(r, iccSignature("rXYZ"))); }},
        {"gXYZ", [&] { return long(p.SetXYZDataManual(g, iccSignature("gXYZ"))); }},
        {"bXYZ", [&] { return long(p.SetXYZDataManual(b, iccSignature("bXYZ"))); }},
        {"rTRC", [&] { return long(p.SetCurveDataManual(&gamma, 1, iccSignature("rTRC"))); }},
        {"gTRC", [&] { return long(p.SetCurveDataManual(&gamma, 1, iccSignature("gTRC"))); }},
        {"bTRC", [&] { return long(p.SetCurveDataManual(&gamma, 1, iccSignature("bTRC"))); }},
        {"vcgt", [&] { return long(p.SetVideoCardGammaFormula(1, 1, 1)); }},
    };
    for (const Step& s : steps) {
        std::printf("%s %ld\n", s.name, s.run());
        std::fflush(stdout);
        if (killAfter == s.name) {
            std::raise(SIGKILL);
        }
    }
    return 0;
}
