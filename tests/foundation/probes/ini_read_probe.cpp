// Reads one settings-store file under the counting heap: what CIniFile's reads take at their
// peak.
#include "foundation/CIniFile.h"
#include "support/probes/CountingHeap.h"

#include <vector>

int main(int argc, char** argv) {
    std::map<std::string, qv::test::ProbeOperation> operations;
    // Every kind of read of key "x" of section "A", whatever it holds; the file is read when
    // key "probe" gives 7.
    operations["ini"] = [](const std::string& path) -> std::string {
        CIniFile ini(path);
        ini.ReadInt("A", "x", 0);
        ini.ReadDouble("A", "x", 0.0);
        ini.ReadString("A", "x", "");
        std::vector<double> out;
        ini.ReadDoubleVector("A", "x", {1.0}, out);
        return ini.ReadInt("A", "probe", 0) == 7 ? "read" : "refused";
    };
    return qv::test::runProbe(argc, argv, operations);
}
