// Loads one image-list file under the counting heap: what the loader takes at its peak.
#include "engine/ImageFileInfo.h"
#include "shell/ImageListFile.h"
#include "support/probes/CountingHeap.h"

int main(int argc, char** argv) {
    std::map<std::string, qv::test::ProbeOperation> operations;
    operations["list"] = [](const std::string& path) -> std::string {
        const auto loaded = qv::ImageListFile::Load(path, {}, "(none)");
        return loaded.readable ? "read" : "refused";
    };
    return qv::test::runProbe(argc, argv, operations);
}
