#include "platform/ReadFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

ReadFileResult readWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
    out.clear();
    // O_NONBLOCK: a FIFO at the path would otherwise hold the open until some writer came.
    // It has no effect on the reads of a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? ReadFileResult::Missing
                                                   : ReadFileResult::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > maxBytes) {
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
