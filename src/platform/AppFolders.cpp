/*
 * Works out the program's folders from environment variables, /proc/self/exe, the password
 * database and the XDG user-dirs file, trimming trailing slashes so callers can append "/name"
 * safely. The per-process temporary folder is the only shared state, kept in gTempDir and
 * gTempOwner under gTempMutex. privateTempDir makes it with mkdtemp on first use, records the
 * creating pid and registers an exit handler that deletes it. isInPrivateTempDir compares paths
 * against that same recorded name. A forked child sees its parent's name but a different pid, so
 * it makes its own folder.
 */
#include "platform/AppFolders.h"

#include "platform/ReadFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

constexpr const char* kAppFolderVar = "QUORVEL_APP_DIR";
constexpr const char* kConfigFolderVar = "QUORVEL_CONFIG_DIR";
constexpr const char* kAppName = "Quorvel!2";
// ENOTDIR for every path below it, even for root: a stand-in for a temporary folder that
// could not be made.
constexpr const char* kUnusableTempDir = "/dev/null/Quorvel!2";

// An unset variable and an empty one both come back as an empty string, so every caller treats an
// empty value as unset.
std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A lone "/" is kept so root stays root; "/home/u//" becomes "/home/u".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::mutex gTempMutex;
std::string gTempDir;
pid_t gTempOwner = 0;

void removeTempDirAtExit() {
    std::lock_guard<std::mutex> lock(gTempMutex);
    // A forked child inherits the handler but not the folder: only its maker removes it.
    if (!gTempDir.empty() && gTempOwner == ::getpid()) {
        std::error_code ec;
        std::filesystem::remove_all(gTempDir, ec);
        gTempDir.clear();
    }
}

// The first of XDG_RUNTIME_DIR and TMPDIR that is absolute and names an existing folder wins;
// relative, missing or non-folder values fall through to /tmp.
std::string tempBase() {
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        std::string base = withoutTrailingSlashes(envValue(var));
        if (!base.empty() && base[0] == '/' && isDirectory(base)) {
            return base;
        }
    }
    return "/tmp";
}

// Reads XDG_PICTURES_DIR the way xdg-user-dir does: only "$HOME/..." or an absolute path
// in double quotes counts.
std::string xdgPicturesDir(const std::string& home) {
    std::string configHome = envValue("XDG_CONFIG_HOME");
    if (configHome.empty() || configHome[0] != '/') {
        configHome = home + "/.config";
    }
    FILE* f = openRegularFileStream(configHome + "/user-dirs.dirs");
    if (!f) {
        return {};
    }
    std::string result;
    char line[4096];
    // Each valid line overwrites result, so the last valid XDG_PICTURES_DIR line wins, and a
    // malformed later line leaves an earlier value in place.
    while (std::fgets(line, sizeof line, f)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        size_t p = text.find_first_not_of(" \t");
        // The key is 17 characters; on a shorter line the comparison covers only what remains,
        // fails, and the line is skipped.
        if (p == std::string::npos || text.compare(p, 17, "XDG_PICTURES_DIR=") != 0) {
            continue;
        }
        p += 17;
        if (p >= text.size() || text[p] != '"') {
            continue;
        }
        ++p;
        std::string value;
        bool relativeToHome = false;
        // "$HOME/Bilder" yields value "/Bilder", which is appended to home; "/srv/pics" is taken
        // as is; any other start, such as a relative path, skips the line.
        if (text.compare(p, 5, "$HOME") == 0) {
            relativeToHome = true;
            p += 5;
        } else if (p >= text.size() || text[p] != '/') {
            continue;
        }
        for (; p < text.size() && text[p] != '"'; ++p) {
            // A backslash keeps the next character literally, so an escaped quote becomes part of
            // the value instead of ending it.
            if (text[p] == '\\' && p + 1 < text.size()) {
                ++p;
            }
            value += text[p];
        }
        // Running off the line without a closing quote discards the line.
        if (p >= text.size()) {
            continue;
        }
        result = relativeToHome ? home + value : value;
    }
    std::fclose(f);
    return withoutTrailingSlashes(result);
}

} // namespace

// readlink neither terminates the result nor reports truncation, so a result that fills the buffer
// may be cut short; the buffer doubles and the call repeats. A failed call gives an empty string.
std::string executablePath() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<size_t>(n) < buf.size()) {
            return std::string(buf.data(), static_cast<size_t>(n));
        }
        buf.resize(buf.size() * 2);
    }
}

// For an executable at "/opt/app/bin/viewer" this gives "/opt/app/bin", for "/viewer" gives "/",
// and for an empty path (readlink failed) gives ".".
std::string appDir() {
    std::string dir = withoutTrailingSlashes(envValue(kAppFolderVar));
    if (!dir.empty()) {
        return dir;
    }
    const std::string exe = executablePath();
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string resourceDir() {
    const std::string dir = appDir();
    return dir == "/" ? "/resources" : dir + "/resources";
}

std::string homeDir() {
    std::string home = withoutTrailingSlashes(envValue("HOME"));
    if (!home.empty()) {
        return home;
    }
    // sysconf returns -1 when there is no fixed limit, hence the 16384-byte fallback; no password
    // entry, or no home in it, gives "/".
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir) {
        return withoutTrailingSlashes(found->pw_dir);
    }
    return "/";
}

std::string configDir() {
    std::string dir = withoutTrailingSlashes(envValue(kConfigFolderVar));
    if (!dir.empty()) {
        return dir;
    }
    std::string base = withoutTrailingSlashes(envValue("XDG_CONFIG_HOME"));
    if (base.empty() || base[0] != '/') {
        base = homeDir() + "/.config";
    }
    return base + "/" + kAppName;
}

std::string expandTilde(const std::string& path) {
    if (path == "~") {
        return homeDir();
    }
    if (path.size() >= 2 && path[0] == '~' && path[1] == '/') {
        const std::string home = homeDir();
        // With root as home, "~/x" becomes "/x" rather than "//x".
        return (home == "/" ? std::string() : home) + path.substr(1);
    }
    return path;
}

std::string picturesDir() {
    const std::string home = homeDir();
    std::string dir = xdgPicturesDir(home);
    if (!dir.empty()) {
        return dir;
    }
    return (home == "/" ? std::string() : home) + "/Pictures";
}

std::string privateTempDir() {
    std::lock_guard<std::mutex> lock(gTempMutex);
    // The recorded folder is reused only by the process that made it and only while it still
    // exists; if it was deleted, a new one is made.
    if (!gTempDir.empty() && gTempOwner == ::getpid() && isDirectory(gTempDir)) {
        return gTempDir;
    }
    // For pid 4242 under /run/user/1000 the template ends "-4242-XXXXXX"; mkdtemp overwrites the
    // six X's in place through the writable buffer.
    std::string tmpl = tempBase() + "/" + kAppName + "-" + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        // A failure is not remembered, so the next call tries again.
        return kUnusableTempDir;
    }
    static bool registered = false;
    // The handler is registered at most once per process even when the folder is remade; a failed
    // registration is retried on the next successful creation.
    if (!registered) {
        registered = std::atexit(removeTempDirAtExit) == 0;
    }
    gTempDir = tmpl;
    gTempOwner = ::getpid();
    return gTempDir;
}

bool isInPrivateTempDir(const std::string& path) {
    std::lock_guard<std::mutex> lock(gTempMutex);
    // The '/' check keeps a sibling such as "<dir>x/f" out, and the folder's own path does not
    // count as inside it.
    return !gTempDir.empty() && path.size() > gTempDir.size() &&
           path.compare(0, gTempDir.size(), gTempDir) == 0 && path[gTempDir.size()] == '/';
}

} // namespace qv
