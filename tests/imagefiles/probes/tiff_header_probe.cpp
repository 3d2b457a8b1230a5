// Reads the description of a TIFF's first directory under the counting heap: what the 16-bit
// reader takes at its peak, through a header file (the listing's look) or its own stream (the
// open).
#include "imagefiles/CTiffFile.h"
#include "platform/codec/HeaderFile.h"
#include "support/probes/CountingHeap.h"

int main(int argc, char** argv) {
    std::map<std::string, qv::test::ProbeOperation> operations;
    operations["look"] = [](const std::string& path) -> std::string {
        qv::HeaderFile file;
        CTiffFile tiff;
        return file.open(path) && tiff.ReadHeader(file) ? "read" : "refused";
    };
    operations["open"] = [](const std::string& path) -> std::string {
        CTiffFile tiff;
        return tiff.Open(path.c_str(), OpenModeRead) && tiff.ReadHeader() ? "read" : "refused";
    };
    return qv::test::runProbe(argc, argv, operations);
}
