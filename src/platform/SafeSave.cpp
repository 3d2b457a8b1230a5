#include "platform/SafeSave.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Long enough to recognise the file a leftover belongs to, short enough that the temporary
// name stays within NAME_MAX however long the target's name is.
constexpr size_t kMaxNameInTemp = 100;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process umask cannot be read without changing it (a race with other threads), so it
// is taken from /proc; 022 is the common default when that is unavailable.
mode_t currentUmask() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8) & 0777);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

std::string resolveTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved = real;
            std::free(real);
            return resolved;
        }
    }
    return path;
}

} // namespace

SafeSave::SafeSave(std::string target) : m_target(resolveTarget(target)) {}

SafeSave::~SafeSave() {
    abandon();
}

bool SafeSave::fail(int err) {
    if (m_error == 0) {
        m_error = err != 0 ? err : EIO;
    }
    return false;
}

bool SafeSave::open() {
    if (isOpen()) {
        return true;
    }
    if (m_target.empty()) {
        return fail(ENOENT);
    }
    m_error = 0;
    std::string name = nameOf(m_target);
    if (name.size() > kMaxNameInTemp) {
        name.resize(kMaxNameInTemp);
    }
    std::string tmpl = folderOf(m_target) + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        return fail(errno);
    }
    m_fd = fd;
    m_tempPath = tmpl;
    return true;
}

FILE* SafeSave::stream() {
    if (!isOpen()) {
        return nullptr;
    }
    if (!m_stream) {
        m_stream = ::fdopen(m_fd, "wb");
        if (!m_stream) {
            fail(errno);
        }
    }
    return m_stream;
}

bool SafeSave::write(const void* data, size_t size) {
    if (!isOpen()) {
        return fail(EBADF);
    }
    if (m_error != 0) {
        return false;
    }
    if (m_stream) {
        if (size > 0 && std::fwrite(data, 1, size, m_stream) != size) {
            return fail(errno);
        }
        return true;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void SafeSave::discardTemp() {
    if (m_stream) {
        std::fclose(m_stream);
    } else if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_stream = nullptr;
    m_fd = -1;
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

void SafeSave::abandon() {
    discardTemp();
}

bool SafeSave::commit() {
    if (!isOpen()) {
        return fail(EBADF);
    }
    if (m_error != 0) {
        discardTemp();
        return false;
    }
    if (m_stream && (std::fflush(m_stream) != 0 || std::ferror(m_stream))) {
        fail(errno);
        discardTemp();
        return false;
    }
    // The data must be on disk before the rename makes it the file, or a crash could leave
    // an empty file where the old one was.
    if (::fsync(m_fd) != 0) {
        fail(errno);
        discardTemp();
        return false;
    }
    mode_t mode = 0666 & ~currentUmask();
    struct stat st;
    if (::stat(m_target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    if (::fchmod(m_fd, mode) != 0) {
        fail(errno);
        discardTemp();
        return false;
    }
    int closeResult;
    if (m_stream) {
        closeResult = std::fclose(m_stream);
    } else {
        closeResult = ::close(m_fd);
    }
    const int closeErr = errno;
    m_stream = nullptr;
    m_fd = -1;
    if (closeResult != 0) {
        fail(closeErr);
        discardTemp();
        return false;
    }
    if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        fail(errno);
        discardTemp();
        return false;
    }
    m_tempPath.clear();
    // Makes the rename itself durable; a failure here does not undo a complete save.
    const int dirFd = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view data) {
    SafeSave save(path);
    return save.open() && save.write(data) && save.commit();
}

} // namespace qv
