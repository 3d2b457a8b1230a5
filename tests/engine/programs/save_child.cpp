// Saves one 64 x 256 image, as the batch saves an output, in a process of its own whose file size
// limit stands for the room left on the disk:
//
//   save_child <output path> <format code> <limit from the start> <limit from the first report>
//              <answer to the first report>
//
// A limit of 0 leaves the size unlimited. SIGXFSZ is ignored, so that a write past the limit
// fails with EFBIG as a write to a full disk fails with ENOSPC, instead of ending the process.
// The first progress report sets the second limit (rows, or the encoded file, still to be
// written meet it) and is answered with the last argument (0 cancels). Prints
// "saved=<0|1> cancel=<flag> alerts=<save-failed alerts shown>".
#include "engine/ProjectFixture.h"
#include "engine/ImageFileInfo.h"
#include "foundation/CRGBImage.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

bool limitFileSize(rlim_t bytes) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return false;
    }
    limit.rlim_cur = bytes == 0 ? limit.rlim_max : bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

struct FirstReport {
    static long proc(double, void* param) {
        auto* self = static_cast<FirstReport*>(param);
        if (self->reports++ == 0) {
            limitFileSize(self->limit);
            return self->answer;
        }
        return 1;
    }
    rlim_t limit = 0;
    long answer = 1;
    int reports = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s <output path> <format> <limit> <limit from the first report> "
                     "<answer>\n",
                     argv[0]);
        return 2;
    }
    std::signal(SIGXFSZ, SIG_IGN);
    std::atomic<int> alerts{0};
    ImageFileInfo::SetNotSavePathErrorHook([&](const std::string&) { ++alerts; });

    const int type = std::atoi(argv[2]);
    CRGBImage image(64, 256);
    RGBColor* p = image.Lock();
    for (uint32_t i = 0; i < 64 * 256; ++i) {
        p[i] = RGBColor{uint16_t(i * 21), uint16_t(i * 7), uint16_t(65535 - i * 13)};
    }
    image.Unlock();
    ImageFileInfo out;
    _tagImageExFileInfo info{type, 64, 256, 200, 200};
    out.SetMainImageInfo(info);
    out.SetFileName(argv[1]);
    out.SetFileType(type);
    out.SetICCProfile(qv::test::rgbProfile(qv::test::iccGamma(2.2), "Saved RGB"));
    out.SetJpegQuality(4);

    FirstReport report;
    report.limit = std::strtoull(argv[4], nullptr, 10);
    report.answer = std::atol(argv[5]);
    if (!limitFileSize(std::strtoull(argv[3], nullptr, 10))) {
        return 3;
    }
    char cancel = 9;
    const bool saved = out.Save(&image, nullptr, nullptr, FirstReport::proc, &report, &cancel);
    limitFileSize(0);
    std::printf("saved=%d cancel=%d alerts=%d\n", saved ? 1 : 0, cancel, alerts.load());
    return 0;
}
