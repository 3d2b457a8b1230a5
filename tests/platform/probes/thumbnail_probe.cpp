// Makes one file's thumbnail under the counting heap: what the list's thumbnail source takes at
// its peak.
#include "platform/codec/ThumbnailSource.h"
#include "support/probes/CountingHeap.h"

int main(int argc, char** argv) {
    std::map<std::string, qv::test::ProbeOperation> operations;
    operations["thumbnail"] = [](const std::string& path) -> std::string {
        qv::Bitmap out;
        return qv::decodeThumbnailSourceFile(path, 160, out) ? "read" : "refused";
    };
    return qv::test::runProbe(argc, argv, operations);
}
