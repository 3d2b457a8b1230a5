/*
 * Builds file stamps from stat results and reads the realtime clock, both as nanoseconds since the
 * epoch, so isSettledAt can compare file times with the moment a read began.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>
#include <time.h>

namespace qv {
namespace {

constexpr int64_t kNsPerSecond = 1000 * 1000 * 1000;

int64_t toNs(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

} // namespace

bool FileStamp::isSettledAt(int64_t readStartNs, int64_t marginNs) const {
    const int64_t latest = modifiedNs > changedNs ? modifiedNs : changedNs;
    // With readStart 10 s and margin 3 s, the stamp is settled only if the later of the
    // modification and change times is before 7 s; exactly 7 s is not settled.
    return latest < readStartNs - marginNs;
}

bool readFileStamp(const std::string& path, FileStamp& out) {
    struct stat st {};
    // stat follows symbolic links, so the stamp is that of the target.
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    out = fileStampOf(st);
    return true;
}

FileStamp fileStampOf(const struct stat& status) {
    FileStamp stamp;
    stamp.device = static_cast<uint64_t>(status.st_dev);
    stamp.inode = static_cast<uint64_t>(status.st_ino);
    stamp.size = static_cast<int64_t>(status.st_size);
    stamp.modifiedNs = toNs(status.st_mtim);
    stamp.changedNs = toNs(status.st_ctim);
    return stamp;
}

int64_t wallClockNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return toNs(t);
}

} // namespace qv
