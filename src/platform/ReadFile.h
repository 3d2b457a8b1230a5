#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace qv {

enum class FollowLinks { Yes, No };

// Opens path with the given open(2) flags (close-on-exec added) when, and only when, it is a
// regular file: the descriptor, or -1 with errno set. A FIFO, device, socket or folder at the
// path is refused (errno EISDIR for a folder, ENODEV for the rest) without waiting on it and
// without reading from it, so a FIFO named like an image cannot hold the caller for ever nor a
// device feed it for ever. With FollowLinks::No a symbolic link as the last component is
// refused (ELOOP). The descriptor is blocking again when returned.
int openRegularFile(const std::string& path, int flags = O_RDONLY,
                    FollowLinks links = FollowLinks::Yes, mode_t mode = 0666);

// The same, read only, with the status of the file opened: the file the descriptor reads,
// whatever comes to the path afterwards.
int openRegularFile(const std::string& path, struct stat& status,
                    FollowLinks links = FollowLinks::Yes);

// The same, read only, as a stdio stream in binary mode; null with errno set.
std::FILE* openRegularFileStream(const std::string& path, FollowLinks links = FollowLinks::Yes);

enum class ReadFileResult {
    Ok,
    Missing, // nothing at the path (or a folder on the way is missing)
    Failed,  // something is there but cannot be read whole: a folder, no permission, too big
};

// Reads up to n bytes at offset into dst, going on after short reads and interruptions: how many
// were read, fewer only at the end of the file or on an error (errno set).
size_t readFullyAt(int fd, uint64_t offset, void* dst, size_t n);

// Settings and table files are small; anything larger is not one of ours.
constexpr size_t kMaxSettingsFileBytes = size_t{256} << 20;

// Reads the whole file at path into out (bytes as they are).
ReadFileResult readWholeFile(const std::string& path, std::string& out,
                             size_t maxBytes = kMaxSettingsFileBytes);

} // namespace qv
