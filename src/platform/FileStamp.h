#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>

namespace qv {

// What tells one version of a file's contents from another without reading them: the file's
// identity (device and inode: a file replaced by a rename is another file), its size, and its
// modification and status-change times to the nanosecond. Any write changes the status-change
// time, and no call can set it back, so a stamp that compares equal means the same contents,
// provided the change did not fall within the timestamp granularity of the moment the stamp was
// taken (see isSettledAt).
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    bool operator==(const FileStamp&) const = default;

    // Whether contents read after this stamp was taken at readStartNs (wall clock) are the ones
    // the stamp stands for, for as long as the stamp stays equal: both times lie more than
    // marginNs before the read. File systems keep times in coarse steps (a clock tick, two
    // seconds on FAT), so a file written again within one step keeps its stamp.
    bool isSettledAt(int64_t readStartNs, int64_t marginNs) const;
};

// Covers the coarsest common file system timestamps (FAT's two seconds) with room to spare.
inline constexpr int64_t kFileStampSettleNs = int64_t(3) * 1000 * 1000 * 1000;

// The stamp of the file at path (links followed, as the readers open it); false when there is
// nothing at path or it cannot be examined.
bool readFileStamp(const std::string& path, FileStamp& out);
// The stamp of the file a status describes (of an open descriptor, say).
FileStamp fileStampOf(const struct stat& status);

// The wall clock in nanoseconds, the clock file times are given in.
int64_t wallClockNs();

} // namespace qv
