// Runs one batch, as the window's batch does, in a process of its own under a file size limit:
//
//   batch_child [--no-room] <output folder> <file format> <file size limit in bytes> <image>...
//
// The batch works on sRGB with the stage documents as they are; the settings and cache folders
// are the ones its environment names. A write past the limit ends it with SIGXFSZ (and no core
// file), as a full disk or a kill would end the application half way through an image. With
// --no-room, SIGXFSZ is ignored instead: a write past the limit fails with EFBIG, as one to a
// full disk fails with ENOSPC, and the batch goes on to its end; the program then prints
// "alerts=<save-failed alerts shown>".
#include "engine/ProjectFixture.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>

int main(int argc, char** argv) {
    const bool noRoom = argc > 1 && std::strcmp(argv[1], "--no-room") == 0;
    if (noRoom) {
        --argc;
        ++argv;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: batch_child [--no-room] <output folder> <file format> "
                             "<file size limit> <image>...\n");
        return 2;
    }
    std::atomic<int> alerts{0};
    if (noRoom) {
        std::signal(SIGXFSZ, SIG_IGN);
        ImageFileInfo::SetNotSavePathErrorHook([&](const std::string&) { ++alerts; });
    }
    const struct rlimit noCore = {0, 0};
    const rlim_t limit = std::strtoull(argv[3], nullptr, 10);
    const struct rlimit size = {limit, limit};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0 || ::setrlimit(RLIMIT_FSIZE, &size) != 0) {
        return 3;
    }

    CPow1by3Table::GlobalConstract();
    const std::string srgbPath = qv::DisplayProfileService::defaultProfilePath();
    CColorProfile wcs;
    auto display = std::make_shared<CColorProfile>();
    if (!wcs.Creat(srgbPath, 0) || !display->Creat(srgbPath, 0)) {
        return 4;
    }
    qv::test::RecordingImageView view;
    qv::test::FakeFileView files;
    CProjectManage project;
    project.SetImageView(&view);
    project.SetFileView(&files);
    if (!project.NewProject(&wcs, &wcs, display)) {
        return 4;
    }
    project.SetSaveFolder(argv[1]);
    project.SetFileFormat(std::atoi(argv[2]));
    for (int i = 4; i < argc; ++i) {
        files.add(argv[i]);
    }
    project.PreBatch();
    project.Batch(CProjectManage::kBatchUseDocs, "", 0, 0, 0);
    project.PostBatch();
    if (noRoom) {
        std::printf("alerts=%d\n", alerts.load());
    }
    return 0;
}
