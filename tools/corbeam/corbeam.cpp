// corbeam: puts the colour profiles and the picture-mode synchronisation file of every connected
// "QXR" monitor into place. It is deliberately self-contained (no application library, no Qt,
// no LittleCMS) so that it can run on a machine where the application itself cannot start.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kDefaultDrmDir = "/sys/class/drm";
constexpr const char* kDrmDirVar = "CORBEAM_DRM_DIR";
constexpr const char* kDefaultAppDir = "/opt/quorvel2";
constexpr const char* kAppDirVar = "QUORVEL_APP_DIR";
constexpr const char* kSyncFileName = "PSYN.INI";
// A named temporary file is kTempPrefix + the writer's process ID + "-" + 16 hex digits; later
// runs remove those whose process is gone and that nobody holds locked.
constexpr const char* kTempPrefix = ".corbeam-";
constexpr size_t kTempRandomDigits = 16;
// The display list of the platform this program came from held at most this many displays.
constexpr size_t kMaxDisplays = 16;
constexpr size_t kEdidBlockSize = 128;
// A file created in place of a missing synchronisation file must stay readable by every user
// of the application.
constexpr mode_t kNewSyncFileMode = 0644;
constexpr size_t kCopyBufferSize = 64 * 1024;
constexpr const char* kLinkNotFollowed = "a symbolic link, not followed";

void report(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "corbeam: %s: %s\n", path.c_str(), reason.c_str());
}

void reportErrno(const std::string& path, int err) {
    report(path, std::strerror(err));
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') {
        return dir + name;
    }
    return dir + "/" + name;
}

std::string parentFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    size_t end = slash;
    while (end > 0 && path[end - 1] == '/') {
        --end;
    }
    return end == 0 ? "/" : path.substr(0, end);
}

// The overrides are ignored in a set-id process so that the caller's environment cannot choose
// which files a privileged run replaces.
std::string envOr(const char* name, const char* fallback, bool* overridden = nullptr) {
    const char* value = ::secure_getenv(name);
    const bool set = value != nullptr && *value != '\0';
    if (overridden != nullptr) {
        *overridden = set;
    }
    return set ? value : fallback;
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

class Dir {
public:
    explicit Dir(DIR* dir) : m_dir(dir) {}
    ~Dir() {
        if (m_dir != nullptr) {
            ::closedir(m_dir);
        }
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    DIR* get() const { return m_dir; }

    // The next entry's name, "." and ".." left out. False at the end, with err 0, or on a
    // failed read, with its errno.
    bool next(std::string& name, int& err) {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(m_dir);
            if (entry == nullptr) {
                err = errno;
                return false;
            }
            name = entry->d_name;
            if (name != "." && name != "..") {
                return true;
            }
        }
    }

private:
    DIR* m_dir;
};

// Reads up to size bytes; fewer only at the end of the file. -1 with errno on failure.
ssize_t readFully(int fd, void* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(buf) + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool writeFully(int fd, const char* buf, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, buf, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        buf += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// ---- Display list ------------------------------------------------------------------------

struct Connector {
    unsigned long card = 0;
    std::string name; // the part after "card<N>-"
    std::string path;
};

// "card<N>-<name>"; the bare "card<N>" folders are the cards themselves, not connectors.
bool parseConnectorName(const std::string& entry, Connector& out) {
    constexpr const char* kPrefix = "card";
    constexpr size_t kPrefixLen = 4;
    constexpr size_t kMaxCardDigits = 9;
    if (entry.compare(0, kPrefixLen, kPrefix) != 0) {
        return false;
    }
    size_t pos = kPrefixLen;
    unsigned long card = 0;
    while (pos < entry.size() && entry[pos] >= '0' && entry[pos] <= '9') {
        if (pos - kPrefixLen == kMaxCardDigits) {
            return false;
        }
        card = card * 10 + static_cast<unsigned long>(entry[pos] - '0');
        ++pos;
    }
    if (pos == kPrefixLen || pos + 1 >= entry.size() || entry[pos] != '-') {
        return false;
    }
    out.card = card;
    out.name = entry.substr(pos + 1);
    return true;
}

// Connector names carry an index ("DP-2", "DP-10"): compare digit runs by value so that the
// list follows the connectors' numbering rather than the spelling of their numbers.
bool connectorNameLess(const std::string& a, const std::string& b) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ie = i;
            size_t je = j;
            while (ie < a.size() && isDigit(a[ie])) {
                ++ie;
            }
            while (je < b.size() && isDigit(b[je])) {
                ++je;
            }
            size_t is = i;
            size_t js = j;
            while (is + 1 < ie && a[is] == '0') {
                ++is;
            }
            while (js + 1 < je && b[js] == '0') {
                ++js;
            }
            const std::string_view na(a.data() + is, ie - is);
            const std::string_view nb(b.data() + js, je - js);
            if (na.size() != nb.size()) {
                return na.size() < nb.size();
            }
            if (na != nb) {
                return na < nb;
            }
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) {
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            }
            ++i;
            ++j;
        }
    }
    if (a.size() - i != b.size() - j) {
        return a.size() - i < b.size() - j;
    }
    return a < b;
}

bool isConnected(const std::string& connectorPath) {
    Fd fd(::open(joinPath(connectorPath, "status").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        return false;
    }
    char buf[32];
    const ssize_t n = readFully(fd.get(), buf, sizeof buf);
    if (n <= 0) {
        return false;
    }
    std::string status(buf, static_cast<size_t>(n));
    while (!status.empty() && (status.back() == '\n' || status.back() == ' ')) {
        status.pop_back();
    }
    return status == "connected";
}

// The connector folders of the connected displays, ordered by card, then connector, at most
// kMaxDisplays. False when the folder cannot be read.
bool onlineDisplays(const std::string& drmDir, std::vector<std::string>& out) {
    Dir dir(::opendir(drmDir.c_str()));
    if (dir.get() == nullptr) {
        reportErrno(drmDir, errno);
        return false;
    }
    std::vector<Connector> connectors;
    std::string name;
    int err = 0;
    while (dir.next(name, err)) {
        Connector c;
        if (!parseConnectorName(name, c)) {
            continue;
        }
        // The sysfs entries are links to the device folders, so these are followed.
        c.path = joinPath(drmDir, name);
        if (isConnected(c.path)) {
            connectors.push_back(std::move(c));
        }
    }
    if (err != 0) {
        reportErrno(drmDir, err);
        return false;
    }
    std::sort(connectors.begin(), connectors.end(), [](const Connector& a, const Connector& b) {
        if (a.card != b.card) {
            return a.card < b.card;
        }
        return connectorNameLess(a.name, b.name);
    });
    if (connectors.size() > kMaxDisplays) {
        connectors.resize(kMaxDisplays);
    }
    out.clear();
    for (const Connector& c : connectors) {
        out.push_back(c.path);
    }
    return true;
}

// The base block of the display's EDID; extension blocks, when any, follow it in the file.
bool readEdidBlock(const std::string& connectorPath, uint8_t (&edid)[kEdidBlockSize]) {
    Fd fd(::open(joinPath(connectorPath, "edid").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        return false;
    }
    return readFully(fd.get(), edid, kEdidBlockSize) == static_cast<ssize_t>(kEdidBlockSize);
}

// ---- Safe copies -------------------------------------------------------------------------

std::string randomSuffix() {
    static uint64_t counter = 0;
    uint64_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        r = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
            (static_cast<uint64_t>(::getpid()) << 40);
    }
    r ^= ++counter * 0x9E3779B97F4A7C15ull;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(r));
    return buf;
}

// The process ID a name of our temporary pattern carries; 0 for any other name.
pid_t tempOwner(const char* name) {
    const size_t prefix = std::strlen(kTempPrefix);
    if (std::strncmp(name, kTempPrefix, prefix) != 0) {
        return 0;
    }
    const char* digits = name + prefix;
    const char* p = digits;
    long long pid = 0;
    for (; *p >= '0' && *p <= '9' && p - digits < 10; ++p) {
        pid = pid * 10 + (*p - '0');
    }
    if (p == digits || *p != '-' || pid <= 0 || pid > 0x7FFFFFFF) {
        return 0;
    }
    const char* random = p + 1;
    if (std::strlen(random) != kTempRandomDigits) {
        return 0;
    }
    for (const char* r = random; *r; ++r) {
        if (!((*r >= '0' && *r <= '9') || (*r >= 'a' && *r <= 'f'))) {
            return 0;
        }
    }
    return static_cast<pid_t>(pid);
}

// Takes a whole-file open-file-description lock on fd without waiting: 0 when it is held, else
// errno (EAGAIN or EACCES while someone else holds a conflicting one). The lock belongs to the
// open file, not to a process ID, so it holds against a run in another PID namespace and, where
// the file system hands locks to its server (NFS), on another machine.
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

// True while `name` in dirFd is the file st describes.
bool nameIsFile(int dirFd, const char* name, const struct stat& st) {
    struct stat named;
    return ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == st.st_dev && named.st_ino == st.st_ino;
}

// Removes `name` from dirFd when it is still the regular file `seen` describes and nobody holds
// a lock on it; the lock taken here is held until the name is gone, so a writer that reaches
// the file meanwhile finds it taken and writes elsewhere.
void removeUnlocked(int dirFd, const char* name, const struct stat& seen) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    short type = F_RDLCK;
    Fd fd(::openat(dirFd, name, O_RDONLY | kFlags));
    if (!fd.valid() && errno == EACCES) {
        // A copy already given the permissions of a write-only file.
        fd = Fd(::openat(dirFd, name, O_WRONLY | kFlags));
        type = F_WRLCK;
    }
    struct stat st;
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == seen.st_dev && st.st_ino == seen.st_ino &&
        lockWholeFile(fd.get(), type) == 0 && nameIsFile(dirFd, name, st)) {
        ::unlinkat(dirFd, name, 0);
    }
}

// Removes, once per folder and run, the temporary files an earlier run left in dirFd when it
// was killed: regular files of our exact pattern, owned by us, whose process is gone and that
// nobody holds locked. Links, folders, files whose process ID is alive here and files a live
// run elsewhere (another PID namespace, another machine) holds locked stay.
void removeDeadTemporaries(int dirFd) {
    static std::set<std::pair<dev_t, ino_t>> swept;
    struct stat dirSt;
    if (::fstat(dirFd, &dirSt) != 0 || !swept.insert({dirSt.st_dev, dirSt.st_ino}).second) {
        return;
    }
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = tempOwner(entry->d_name);
        if (owner == 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            removeUnlocked(dirFd, entry->d_name, st);
        }
    }
    ::closedir(dir);
}

std::string tempName() {
    return kTempPrefix + std::to_string(::getpid()) + "-" + randomSuffix();
}

std::string procFdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A new, empty file for a copy into dirFd, created without following any link. Where the file
// system allows, it has no name at all (name left empty) until it is linked into place, so a
// run killed half way leaves nothing behind; otherwise it gets a name no one else can have
// chosen, carrying our process ID. Either is write-locked from now on (the unnamed one for the
// moment it may carry a temporary name); a named one's lock is also held by `lock`, which must
// stay open until the name is gone. Returns the descriptor (or -1 with errno).
int createTempFile(int dirFd, std::string& name, Fd& lock) {
    removeDeadTemporaries(dirFd);
    name.clear();
    const int unnamed = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        if (::faccessat(AT_FDCWD, procFdPath(unnamed).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            lockWholeFile(unnamed, F_WRLCK);
            return unnamed;
        }
        ::close(unnamed); // no /proc to link it through
    }
    constexpr int kAttempts = 100;
    for (int i = 0; i < kAttempts; ++i) {
        name = tempName();
        Fd fd(::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0600));
        if (!fd.valid()) {
            if (errno != EEXIST) {
                name.clear();
                return -1;
            }
            continue;
        }
        // Between its creation and the lock, another run's sweep may have taken the new file
        // for a leftover: it then holds the lock or has removed the name, and another name is
        // tried. Where the file system has no such locks, only the process ID protects it.
        struct stat st;
        if (lockedByAnother(lockWholeFile(fd.get(), F_WRLCK)) || ::fstat(fd.get(), &st) != 0 ||
            !nameIsFile(dirFd, name.c_str(), st)) {
            continue;
        }
        lock = Fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!lock.valid()) {
            const int err = errno;
            ::unlinkat(dirFd, name.c_str(), 0);
            name.clear();
            errno = err;
            return -1;
        }
        return fd.release();
    }
    name.clear();
    errno = EEXIST;
    return -1;
}

// A complete copy waiting to be put in place: an open unnamed file (name empty), or a named
// file (descriptor closed, its lock still held through `lock`).
struct TempCopy {
    bool ok = false;
    Fd fd;
    std::string name;
    Fd lock;
};

// Gives the copy the name `name` in dirFd unless that name is taken (EEXIST); an unnamed copy
// is linked, a named one linked and then its temporary name removed by the caller.
int linkCopy(const TempCopy& copy, int dirFd, const std::string& name) {
    if (copy.name.empty()) {
        return ::linkat(AT_FDCWD, procFdPath(copy.fd.get()).c_str(), dirFd, name.c_str(),
                        AT_SYMLINK_FOLLOW);
    }
    return ::linkat(dirFd, copy.name.c_str(), dirFd, name.c_str(), 0);
}

struct Owner {
    bool set = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Copies the open source file into a new temporary file of dirFd whose data, permission bits and
// owner are complete and on disk before the file is given out. Not ok on failure, which is
// reported; no temporary file is left behind then.
TempCopy writeTempCopy(int srcFd, const std::string& srcPath, int dirFd,
                       const std::string& dirPath, mode_t mode, const Owner& owner) {
    TempCopy copy;
    copy.fd = Fd(createTempFile(dirFd, copy.name, copy.lock));
    if (!copy.fd.valid()) {
        reportErrno(dirPath, errno);
        return TempCopy{};
    }
    const std::string tempPath = joinPath(dirPath, copy.name.empty() ? "(unnamed)" : copy.name);
    auto fail = [&](const std::string& path, int err) {
        reportErrno(path, err);
        copy.fd.reset();
        if (!copy.name.empty()) {
            ::unlinkat(dirFd, copy.name.c_str(), 0);
        }
        return TempCopy{};
    };
    std::vector<char> buf(kCopyBufferSize);
    for (;;) {
        const ssize_t n = ::read(srcFd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(srcPath, errno);
        }
        if (n == 0) {
            break;
        }
        if (!writeFully(copy.fd.get(), buf.data(), static_cast<size_t>(n))) {
            return fail(tempPath, errno);
        }
    }
    if (owner.set && ::fchown(copy.fd.get(), owner.uid, owner.gid) != 0) {
        return fail(tempPath, errno);
    }
    if (::fchmod(copy.fd.get(), mode) != 0 || ::fsync(copy.fd.get()) != 0) {
        return fail(tempPath, errno);
    }
    // A named copy is closed now; an unnamed one stays open until it is linked.
    if (!copy.name.empty() && ::close(copy.fd.release()) != 0) {
        return fail(tempPath, errno);
    }
    copy.ok = true;
    return copy;
}

// Opens a source file for copying. Only regular files are copied, and links are not followed:
// a run as root must not copy a file that a link planted in the source tree points at into a
// place where others can read it. O_NONBLOCK keeps a FIFO of that name from blocking the run.
// -1 with errno (ELOOP for a link), or with errno 0 for something that is not a file.
int openSourceFile(int dirFd, const std::string& name, struct stat& st) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

// ---- Profiles ----------------------------------------------------------------------------

bool isProfileName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    const std::string ext = name.substr(dot + 1);
    return ext == "icc" || ext == "icm";
}

// Puts one profile under its name in dstFd unless that name is taken by anything at all (a link
// included, which is never written through). The copy is only linked into place once complete,
// so an interrupted run never leaves a truncated profile that later runs would keep.
bool copyProfile(int srcDirFd, const std::string& srcDir, int dstFd, const std::string& dstDir,
                 const std::string& name) {
    const std::string srcPath = joinPath(srcDir, name);
    const std::string dstPath = joinPath(dstDir, name);
    struct stat st;
    if (::fstatat(dstFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        reportErrno(dstPath, errno);
        return false;
    }
    Fd in(openSourceFile(srcDirFd, name, st));
    if (!in.valid()) {
        if (errno == 0 || errno == ELOOP || errno == ENOENT) {
            return true; // no longer the file the walk saw
        }
        reportErrno(srcPath, errno);
        return false;
    }
    // The copy carries the source's permission bits, never its set-id bits.
    const TempCopy temp =
        writeTempCopy(in.get(), srcPath, dstFd, dstDir, st.st_mode & 0777, Owner{});
    if (!temp.ok) {
        return false;
    }
    bool ok = true;
    if (linkCopy(temp, dstFd, name) == 0) {
        // Linked: only a temporary name, if any, is left to remove.
    } else if (errno == EEXIST) {
        // Someone else put an entry there meanwhile: it stays as it is.
    } else if (!temp.name.empty() &&
               (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK)) {
        // File systems without hard links; the rename form also refuses to replace anything.
        if (::renameat2(dstFd, temp.name.c_str(), dstFd, name.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            reportErrno(dstPath, errno);
            ok = false;
        }
    } else {
        reportErrno(dstPath, errno);
        ok = false;
    }
    if (!temp.name.empty() && ::unlinkat(dstFd, temp.name.c_str(), 0) != 0 && errno != ENOENT) {
        reportErrno(joinPath(dstDir, temp.name), errno);
        ok = false;
    }
    return ok;
}

// Walks one source folder; srcFd is taken over. Folders are entered only where the destination
// has the same folder (never through a link) and links to folders are never entered, so a link
// back to a parent cannot make the walk endless.
bool copyProfiles(int srcFd, const std::string& srcDir, int dstFd, const std::string& dstDir) {
    Dir dir(::fdopendir(srcFd));
    if (dir.get() == nullptr) {
        const int err = errno;
        ::close(srcFd);
        reportErrno(srcDir, err);
        return false;
    }
    const int dirFd = ::dirfd(dir.get());
    bool ok = true;
    std::string name;
    int err = 0;
    while (dir.next(name, err)) {
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            reportErrno(joinPath(srcDir, name), errno);
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Fd sub(::openat(dstFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.valid()) {
                // No such folder in the destination (or only a link of that name): nothing
                // below it is installed.
                if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                    reportErrno(joinPath(dstDir, name), errno);
                    ok = false;
                }
                continue;
            }
            const int srcSub =
                ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (srcSub < 0) {
                reportErrno(joinPath(srcDir, name), errno);
                ok = false;
                continue;
            }
            ok = copyProfiles(srcSub, joinPath(srcDir, name), sub.get(), joinPath(dstDir, name)) &&
                 ok;
        } else if (S_ISREG(st.st_mode) && isProfileName(name)) {
            ok = copyProfile(dirFd, srcDir, dstFd, dstDir, name) && ok;
        }
    }
    if (err != 0) {
        reportErrno(srcDir, err);
        ok = false;
    }
    return ok;
}

// The destination folder, made when missing with its parent's permission bits (set-id and
// sticky bits left out) and, for root, its parent's owner and group. -1 on failure, reported.
int openDestination(const std::string& destination) {
    struct stat st;
    if (::stat(destination.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            reportErrno(destination, ENOTDIR);
            return -1;
        }
    } else if (errno != ENOENT) {
        reportErrno(destination, errno);
        return -1;
    } else {
        const std::string parent = parentFolder(destination);
        struct stat parentSt;
        if (::stat(parent.c_str(), &parentSt) != 0) {
            reportErrno(parent, errno);
            return -1;
        }
        // Made private first so that it is never open wider than meant while being set up.
        if (::mkdir(destination.c_str(), 0700) != 0) {
            reportErrno(destination, errno);
            return -1;
        }
        Fd fd(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const bool ok = fd.valid() &&
                        (::geteuid() != 0 ||
                         ::fchown(fd.get(), parentSt.st_uid, parentSt.st_gid) == 0) &&
                        ::fchmod(fd.get(), parentSt.st_mode & 0777) == 0;
        if (!ok) {
            const int err = errno;
            fd.reset();
            ::rmdir(destination.c_str());
            reportErrno(destination, err);
            return -1;
        }
        return fd.release();
    }
    const int fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reportErrno(destination, errno);
    }
    return fd;
}

// ---- Synchronisation file ----------------------------------------------------------------

std::string appResourceDir() {
    std::string dir = envOr(kAppDirVar, kDefaultAppDir);
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return joinPath(dir, "resources");
}

// Replaces the installed synchronisation file by the model's copy in one rename, so that the
// installed file is either the old one or the complete new one, never missing or cut short.
bool replaceSyncFile(int modelFd, const std::string& modelDir) {
    const std::string srcPath = joinPath(modelDir, kSyncFileName);
    struct stat st;
    Fd in(openSourceFile(modelFd, kSyncFileName, st));
    if (!in.valid()) {
        if (errno == ENOENT) {
            return true; // a model without its own file leaves the installed one in place
        }
        if (errno == 0) {
            report(srcPath, "not a regular file");
        } else if (errno == ELOOP) {
            report(srcPath, kLinkNotFollowed);
        } else {
            reportErrno(srcPath, errno);
        }
        return false;
    }
    const std::string resources = appResourceDir();
    const std::string target = joinPath(resources, kSyncFileName);
    Fd dir(::open(resources.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        reportErrno(resources, errno);
        return false;
    }
    mode_t mode = kNewSyncFileMode;
    Owner owner;
    struct stat old;
    if (::fstatat(dir.get(), kSyncFileName, &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode)) {
        mode = old.st_mode & 0777;
        owner.set = ::geteuid() == 0;
        owner.uid = old.st_uid;
        owner.gid = old.st_gid;
    }
    const TempCopy temp = writeTempCopy(in.get(), srcPath, dir.get(), resources, mode, owner);
    if (!temp.ok) {
        return false;
    }
    std::string named = temp.name;
    if (named.empty()) {
        // A link cannot replace a file: the unnamed copy gets a temporary name (carrying our
        // process ID, for a later run to clear should this one be killed now) that the rename
        // then moves over the installed file in one step.
        named = tempName();
        if (linkCopy(temp, dir.get(), named) != 0) {
            reportErrno(target, errno);
            return false;
        }
    }
    if (::renameat(dir.get(), named.c_str(), dir.get(), kSyncFileName) != 0) {
        reportErrno(target, errno);
        ::unlinkat(dir.get(), named.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace

// ---- The program -------------------------------------------------------------------------

// True, with the product code, when the EDID's maker letters spell "QXR".
bool GetProductID(const uint8_t (&edid)[kEdidBlockSize], unsigned short& product) {
    const char maker[4] = {
        static_cast<char>(((edid[8] >> 2) & 0x1F) | 0x40),
        static_cast<char>((((edid[8] & 0x03) << 3) | (edid[9] >> 5)) | 0x40),
        static_cast<char>((edid[9] & 0x1F) | 0x40),
        '\0',
    };
    if (std::strcmp(maker, "QXR") != 0) {
        return false;
    }
    product = static_cast<unsigned short>(edid[10] | (edid[11] << 8));
    return true;
}

// Installs one model's profiles into destination and its synchronisation file into the
// application folder. A missing model folder is not an error: the model simply ships nothing.
// The folders the caller names are taken as they are, links included; nothing found below
// them is followed. False when anything failed (each failure is reported on standard error).
bool Corbeam(const std::string& source, const std::string& destination) {
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return true;
        }
        reportErrno(source, errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        report(source, kLinkNotFollowed);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        return true;
    }
    Fd model(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!model.valid()) {
        reportErrno(source, errno);
        return false;
    }
    bool ok = true;
    Fd dst(openDestination(destination));
    if (dst.valid()) {
        // A descriptor of its own: the walk's reading position must not be shared.
        const int walkFd = ::openat(model.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (walkFd < 0) {
            reportErrno(source, errno);
            ok = false;
        } else {
            ok = copyProfiles(walkFd, source, dst.get(), destination) && ok;
        }
    } else {
        ok = false;
    }
    return replaceSyncFile(model.get(), source) && ok;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: corbeam <source folder> <destination folder>\n");
        return -1;
    }
    bool drmOverridden = false;
    const std::string drmDir = envOr(kDrmDirVar, kDefaultDrmDir, &drmOverridden);
    if (drmOverridden) {
        std::fprintf(stderr, "corbeam: reading the displays from %s (%s)\n", drmDir.c_str(),
                     kDrmDirVar);
    }
    std::vector<std::string> displays;
    if (!onlineDisplays(drmDir, displays)) {
        return -1;
    }
    const std::string sourceRoot = argv[1];
    const std::string destination = argv[2];
    bool ok = true;
    for (const std::string& display : displays) {
        uint8_t edid[kEdidBlockSize];
        unsigned short product = 0;
        if (!readEdidBlock(display, edid) || !GetProductID(edid, product)) {
            continue;
        }
        char code[5];
        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(product));
        ok = Corbeam(joinPath(sourceRoot, code), destination) && ok;
    }
    return ok ? 0 : 1;
}
