#include "platform/SafeSave.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Long enough to recognise the file a leftover belongs to, short enough that the temporary
// name stays within NAME_MAX however long the target's name is.
constexpr size_t kMaxNameInTemp = 100;
// A named temporary is "." + the target's name (cut to kMaxNameInTemp) + kTempMark + the
// writer's process ID + "-" + six characters of mkstemp.
constexpr const char* kTempMark = ".qv2tmp-";
constexpr size_t kTempRandomLength = 6;
// Names a new file tries before its save gives up: each is one another writer took between
// the choice of the name and the end of the save.
constexpr int kNewNameAttempts = 100;

std::atomic<bool> g_namedTemporaries{false};

std::string procFdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The process ID a name of our temporary pattern carries, 0 when the name is not one.
pid_t tempOwner(const char* name) {
    const char* mark = nullptr;
    for (const char* p = std::strstr(name, kTempMark); p; p = std::strstr(p + 1, kTempMark)) {
        mark = p;
    }
    if (name[0] != '.' || !mark || mark == name) {
        return 0;
    }
    const char* digits = mark + std::strlen(kTempMark);
    long long pid = 0;
    const char* p = digits;
    for (; *p >= '0' && *p <= '9' && p - digits < 10; ++p) {
        pid = pid * 10 + (*p - '0');
    }
    if (p == digits || *p != '-' || pid <= 0 || pid > INT_MAX) {
        return 0;
    }
    const char* random = p + 1;
    if (std::strlen(random) != kTempRandomLength) {
        return 0;
    }
    for (const char* r = random; *r; ++r) {
        const char c = *r;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return 0;
        }
    }
    return static_cast<pid_t>(pid);
}

// Takes a whole-file open-file-description lock on fd without waiting: 0 when it is held,
// else errno (EAGAIN or EACCES while someone else holds a conflicting one). Such a lock belongs
// to the open file, not to a process ID, so it holds against a process in another PID
// namespace and, where the file system hands locks to its server (NFS), on another machine.
int lockWholeFile(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

bool lockedByAnother(int err) {
    return err == EAGAIN || err == EACCES;
}

// True while `name` in dirFd is the file open as fd (with st, its fstat).
bool nameIsFile(int dirFd, const char* name, const struct stat& st) {
    struct stat named;
    return ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
           named.st_ino == st.st_ino;
}

bool nameIsFile(int dirFd, const char* name, int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && nameIsFile(dirFd, name, st);
}

// Removes `name` from dirFd when it is still the regular file `seen` describes and nobody holds
// a lock on it. The lock taken here is held until the name is gone, so a writer that reaches
// the file meanwhile finds it taken and writes elsewhere.
void removeUnlocked(int dirFd, const char* name, const struct stat& seen) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    short type = F_RDLCK;
    int fd = ::openat(dirFd, name, O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES) {
        // A temporary already given the permissions of a write-only target.
        fd = ::openat(dirFd, name, O_WRONLY | kFlags);
        type = F_WRLCK;
    }
    if (fd < 0) {
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == seen.st_dev &&
        st.st_ino == seen.st_ino && lockWholeFile(fd, type) == 0 && nameIsFile(dirFd, name, st)) {
        ::unlinkat(dirFd, name, 0);
    }
    ::close(fd);
}

// Each folder is swept once per process: a batch saving thousands of images into one folder
// must not read that folder thousands of times.
bool firstSaveInto(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> swept;
    std::lock_guard guard(lock);
    return swept.insert(folder).second;
}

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

// rename that fails with EEXIST instead of replacing `to`. Where the file system has no
// RENAME_NOREPLACE, a hard link gives the same guarantee, and the old name then goes.
int renameNoReplace(int dirFd, const char* from, const char* to) {
    if (::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    if (::linkat(dirFd, from, dirFd, to, 0) != 0) {
        return -1;
    }
    if (::unlinkat(dirFd, from, 0) != 0) {
        const int err = errno;
        ::unlinkat(dirFd, to, 0);
        errno = err;
        return -1;
    }
    return 0;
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

// A new file's name is taken as it stands: a symbolic link there is a file that is there.
SafeSave::SafeSave(std::string target, Placement placement, NextName nextName)
    : m_target(placement == Placement::Replace ? resolveTarget(target) : std::move(target)),
      m_placement(placement),
      m_nextName(std::move(nextName)) {}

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
    const std::string folder = folderOf(m_target);
    // O_PATH: a folder we may write into but not list still takes the save.
    const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return fail(errno);
    }
    if (firstSaveInto(folder)) {
        removeDeadTemporaries(dirFd);
    }
    if (!openUnnamed(dirFd) && !openNamed(dirFd)) {
        ::close(dirFd);
        return false;
    }
    m_dirFd = dirFd;
    return true;
}

bool SafeSave::openUnnamed(int dirFd) {
    if (g_namedTemporaries.load()) {
        return false;
    }
    const int fd = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        // EOPNOTSUPP, EISDIR, EINVAL: the file system (or the kernel) has no unnamed files.
        return false;
    }
    // The file is linked in through /proc; without it the named way is the only one.
    const std::string path = procFdPath(fd);
    if (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
        ::close(fd);
        return false;
    }
    // The file gets a temporary name for a moment when it replaces a file; the lock covers
    // that name against other processes' sweeps.
    lockWholeFile(fd, F_WRLCK);
    m_fd = fd;
    m_tempPath = path;
    m_tempName.clear();
    return true;
}

bool SafeSave::openNamed(int dirFd) {
    std::string name = nameOf(m_target);
    if (name.size() > kMaxNameInTemp) {
        name.resize(kMaxNameInTemp);
    }
    const std::string folder = folderOf(m_target);
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string tmpl =
            folder + "/." + name + kTempMark + std::to_string(::getpid()) + "-XXXXXX";
        const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0) {
            return fail(errno);
        }
        const std::string tempName = nameOf(tmpl);
        // Between its creation and the lock, a sweep elsewhere may have taken the new file
        // for a leftover: it then holds the lock or has removed the name, and the save starts
        // again under another name. Where the file system has no such locks, only the process
        // ID protects the file.
        if (lockedByAnother(lockWholeFile(fd, F_WRLCK)) ||
            !nameIsFile(dirFd, tempName.c_str(), fd)) {
            ::close(fd);
            continue;
        }
        const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lockFd < 0) {
            const int err = errno;
            ::unlinkat(dirFd, tempName.c_str(), 0);
            ::close(fd);
            return fail(err);
        }
        m_fd = fd;
        m_lockFd = lockFd;
        m_tempPath = tmpl;
        m_tempName = tempName;
        return true;
    }
    return fail(EEXIST);
}

void SafeSave::useNamedTemporaries(bool named) {
    g_namedTemporaries = named;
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
    // An unnamed file goes with its last descriptor; a named one is removed.
    if (!m_tempName.empty() && m_dirFd >= 0) {
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    }
    // The lock goes only once the temporary's name has.
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    m_tempName.clear();
    m_tempPath.clear();
    if (m_dirFd >= 0) {
        ::close(m_dirFd);
        m_dirFd = -1;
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
    if (m_placement == Placement::Replace && ::stat(m_target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    if (::fchmod(m_fd, mode) != 0) {
        fail(errno);
        discardTemp();
        return false;
    }
    if (m_tempName.empty()) {
        // Unnamed: the descriptor must stay open until the file has a name.
        if (!(m_placement == Placement::NewFile ? placeNew() : linkIntoPlace())) {
            discardTemp();
            return false;
        }
    } else {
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
        if (m_placement == Placement::NewFile) {
            if (!placeNew()) {
                discardTemp();
                return false;
            }
        } else if (::renameat(m_dirFd, m_tempName.c_str(), AT_FDCWD, m_target.c_str()) != 0) {
            fail(errno);
            discardTemp();
            return false;
        }
        m_tempName.clear();
    }
    discardTemp();
    // Makes the new name durable; a failure here does not undo a complete save.
    const int syncFd = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (syncFd >= 0) {
        ::fsync(syncFd);
        ::close(syncFd);
    }
    return true;
}

bool SafeSave::linkIntoPlace() {
    const std::string source = procFdPath(m_fd);
    const std::string name = nameOf(m_target);
    // No file yet: the link itself puts the complete file in place, and never replaces one
    // that appeared meanwhile.
    if (::linkat(AT_FDCWD, source.c_str(), m_dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        return fail(errno);
    }
    // A link cannot replace a file: the file gets a temporary name that rename then moves
    // onto the target in one step. Only a kill between the two leaves that name behind, and
    // it carries our process ID for the next save into the folder to clear.
    std::string shortName = name.size() > kMaxNameInTemp ? name.substr(0, kMaxNameInTemp) : name;
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        unsigned char random[kTempRandomLength];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            return fail(errno);
        }
        std::string temp = "." + shortName + kTempMark + std::to_string(::getpid()) + "-";
        for (unsigned char r : random) {
            temp += kChars[r % (sizeof kChars - 1)];
        }
        if (::linkat(AT_FDCWD, source.c_str(), m_dirFd, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return fail(errno);
        }
        if (::renameat(m_dirFd, temp.c_str(), m_dirFd, name.c_str()) != 0) {
            const int err = errno;
            ::unlinkat(m_dirFd, temp.c_str(), 0);
            return fail(err);
        }
        return true;
    }
    return fail(EEXIST);
}

bool SafeSave::placeNew() {
    for (int attempt = 0; attempt < kNewNameAttempts; ++attempt) {
        const std::string name = nameOf(m_target);
        const int placed =
            m_tempName.empty()
                ? ::linkat(AT_FDCWD, procFdPath(m_fd).c_str(), m_dirFd, name.c_str(),
                           AT_SYMLINK_FOLLOW)
                : renameNoReplace(m_dirFd, m_tempName.c_str(), name.c_str());
        if (placed == 0) {
            return true;
        }
        if (errno != EEXIST) {
            return fail(errno);
        }
        if (!nextTarget()) {
            return fail(EEXIST);
        }
    }
    return fail(EEXIST);
}

bool SafeSave::nextTarget() {
    if (!m_nextName) {
        return false;
    }
    std::string next = m_target;
    // The temporary lives in the target's folder, so only a name there can be given to it.
    if (!m_nextName(next) || next == m_target || folderOf(next) != folderOf(m_target)) {
        return false;
    }
    m_target = std::move(next);
    return true;
}

void removeDeadTemporaries(int dirFd) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    const pid_t self = ::getpid();
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = tempOwner(entry->d_name);
        if (owner == 0 || owner == self) {
            continue;
        }
        // A process ID alive here keeps its file even unlocked: a save of an older build
        // takes no lock. One we may not signal still lives.
        if (::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != user) {
            continue;
        }
        // A process ID that looks gone may be a live writer in another PID namespace or on
        // another machine: its lock is what tells.
        removeUnlocked(dirFd, entry->d_name, st);
    }
    ::closedir(dir);
}

bool writeFileAtomically(const std::string& path, std::string_view data) {
    SafeSave save(path);
    return save.open() && save.write(data) && save.commit();
}

} // namespace qv
