#include "platform/ReadFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

int openChecked(const std::string& path, int flags, FollowLinks links, mode_t mode,
                struct stat& st) {
    // O_NONBLOCK: a FIFO at the path would otherwise hold the open until some writer (or
    // reader) came. It is cleared once the file is known to be regular, where it changes nothing.
    int fd;
    const int how = flags | O_CLOEXEC | O_NONBLOCK | (links == FollowLinks::No ? O_NOFOLLOW : 0);
    do {
        fd = ::open(path.c_str(), how, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    } else if (::fcntl(fd, F_SETFL, how & ~O_NONBLOCK) == -1) {
        // F_SETFL takes only the status flags and leaves the rest: the ones the open set need
        // not be read back first.
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

int openRegularFile(const std::string& path, int flags, FollowLinks links, mode_t mode) {
    struct stat st;
    return openChecked(path, flags, links, mode, st);
}

int openRegularFile(const std::string& path, struct stat& status, FollowLinks links) {
    return openChecked(path, O_RDONLY, links, 0, status);
}

std::FILE* openRegularFileStream(const std::string& path, FollowLinks links) {
    const int fd = openRegularFile(path, O_RDONLY, links);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
}

size_t readFullyAt(int fd, uint64_t offset, void* dst, size_t n) {
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

ReadFileResult readWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
    out.clear();
    const int fd = openRegularFile(path);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? ReadFileResult::Missing
                                                   : ReadFileResult::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return ReadFileResult::Failed;
    }
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            out.clear();
            return ReadFileResult::Failed;
        }
        if (n == 0) {
            break;
        }
        // The file may grow while it is read.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            out.clear();
            return ReadFileResult::Failed;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadFileResult::Ok;
}

} // namespace qv
