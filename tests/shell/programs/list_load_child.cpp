// Loads an image list in a process of its own whose address space may grow by at most the given
// number of bytes, and writes what the load found to its standard output, a line each:
//
//   list_load_child <list file> <bytes the address space may grow by>
//
//   progress <done> <count>   each report of the load's progress, as it comes
//   entry <path>              each accepted entry, in list order
//   missing <path>            each entry left out
//   unreadable                the file is not a list that can be read
//
// Running out of memory ends it (the allocation fails or the sanitizer stops it).
#include "shell/ImageListFile.h"

#include "engine/ImageFileInfo.h"
#include "support/ChildProcess.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <list file> <bytes the address space may grow by>\n",
                     argv[0]);
        return 2;
    }
    if (!qv::test::limitAddressSpaceGrowth(std::strtoull(argv[2], nullptr, 10))) {
        return 3;
    }
    const qv::ImageListFile::Loaded loaded =
        qv::ImageListFile::Load(argv[1], {}, "(no LUT)", [](int done, int count) {
            std::printf("progress %d %d\n", done, count);
            return true;
        });
    if (!loaded.readable) {
        std::printf("unreadable\n");
    }
    for (const auto& entry : loaded.entries) {
        std::printf("entry %s\n", entry->GetFileName().c_str());
    }
    for (const std::string& path : loaded.notFound) {
        std::printf("missing %s\n", path.c_str());
    }
    return 0;
}
