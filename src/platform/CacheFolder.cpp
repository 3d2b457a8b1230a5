/*
 * Gives each process a private scratch folder under the user's cache base. privateCacheDir makes
 * sure the base exists and belongs to the effective user, deletes sibling "<pid>-XXXXXX" folders
 * whose process is gone, then makes its own with mkdtemp and arranges its removal at exit.
 * gCacheDir and gCacheOwner, guarded by gCacheMutex, remember the folder per pid so a forked child
 * makes its own. Any failure returns a path under /dev/null so writes fail.
 */
#include "platform/CacheFolder.h"

#include "platform/AppFolders.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr const char* kAppName = "Quorvel!2";
constexpr const char* kUnusableDir = "/dev/null/Quorvel!2-cache";

std::mutex gCacheMutex;
std::string gCacheDir;
pid_t gCacheOwner = 0;

void removeCacheDirAtExit() {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    // A forked child inherits the handler but not the folder: only its maker removes it.
    if (!gCacheDir.empty() && gCacheOwner == ::getpid()) {
        std::error_code ec;
        std::filesystem::remove_all(gCacheDir, ec);
        gCacheDir.clear();
    }
}

// lstat does not follow links, so a link to a folder fails S_ISDIR; the owner must also be the
// effective user.
bool isOwnDirectory(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Makes the folder 0700 when missing; an existing one must be a real folder of ours, never a
// link someone planted.
bool ensurePrivateDirectory(const std::string& path) {
    // EEXIST is accepted and the existing entry is then vetted by isOwnDirectory; an existing
    // folder's mode is left as it is.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return isOwnDirectory(path);
}

// The process ID a "<pid>-XXXXXX" folder name starts with; 0 for any other name.
pid_t ownerOf(const std::string& name) {
    // For "4242-ab12Cd" the dash is at 4 and the size is 11 = 4 + 7, giving 4242. Capping the dash
    // at 10 keeps the digit loop from overflowing long long.
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10 || name.size() != dash + 7) {
        return 0;
    }
    long long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return 0;
        }
        pid = pid * 10 + (name[i] - '0');
    }
    return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

bool processRuns(pid_t pid) {
    // Signal 0 only probes; EPERM means the process exists under another user, so it counts as
    // running.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::string cacheBaseDir() {
    std::string base;
    if (const char* v = std::getenv("XDG_CACHE_HOME"); v && v[0] == '/') {
        base = v;
    } else {
        base = homeDir() + "/.cache";
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + "/" + kAppName;
}

void removeStaleCacheFolders(const std::string& base) {
    std::error_code ec;
    // An error opening or advancing the listing ends the loop quietly. Folders with other names,
    // with this pid or with a live pid are kept.
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t owner = ownerOf(name);
        if (owner == 0 || owner == ::getpid() || processRuns(owner)) {
            continue;
        }
        // Only real folders owned by this user are deleted, never links or other users' entries.
        if (isOwnDirectory(it->path().string())) {
            std::error_code removeError;
            std::filesystem::remove_all(it->path(), removeError);
        }
    }
}

std::string makePrivateFolder(const std::string& parent, const std::string& prefix) {
    std::string tmpl = parent + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        return {};
    }
    return tmpl;
}

std::string privateCacheDir() {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    struct stat st;
    if (!gCacheDir.empty() && gCacheOwner == ::getpid() && ::stat(gCacheDir.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode)) {
        return gCacheDir;
    }
    const std::string base = cacheBaseDir();
    const size_t slash = base.rfind('/');
    // Parents such as ~/.cache are made with default permissions and errors are ignored;
    // ensurePrivateDirectory decides the outcome and makes only the last level 0700.
    if (slash != std::string::npos && slash > 0) {
        std::error_code ec;
        std::filesystem::create_directories(base.substr(0, slash), ec);
    }
    if (!ensurePrivateDirectory(base)) {
        return kUnusableDir;
    }
    // Stale folders are swept only when this process's folder is being made, not on every call.
    removeStaleCacheFolders(base);
    // The "<pid>-" prefix is exactly what ownerOf parses, so other processes can later recognise
    // and sweep this folder.
    std::string dir = makePrivateFolder(base, std::to_string(::getpid()) + "-");
    if (dir.empty()) {
        return kUnusableDir;
    }
    static bool registered = false;
    if (!registered) {
        registered = std::atexit(removeCacheDirAtExit) == 0;
    }
    gCacheDir = dir;
    gCacheOwner = ::getpid();
    return gCacheDir;
}

} // namespace qv
