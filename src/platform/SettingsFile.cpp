#include "platform/SettingsFile.h"

#include "platform/plist/PlistText.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr const char* kDamagedSuffix = ".corrupt";
// Far more damaged copies than anyone keeps; past it the save fails rather than loop.
constexpr int kMaxDamagedCopies = 1000;

// rename that fails with EEXIST instead of replacing the target. Where the file system has
// no RENAME_NOREPLACE, a hard link gives the same guarantee.
int renameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    if (::link(from, to) != 0) {
        return -1;
    }
    if (::unlink(from) != 0) {
        const int err = errno;
        ::unlink(to);
        errno = err;
        return -1;
    }
    return 0;
}

} // namespace

SettingsFileState readSettingsFile(const std::string& path, PlistDict& top) {
    top.clear();
    try {
        PlistValue root;
        switch (readPlistFile(path, root)) {
        case PlistFileStatus::Missing:
            return SettingsFileState::Missing;
        case PlistFileStatus::Unreadable:
            return SettingsFileState::Unreadable;
        case PlistFileStatus::Invalid:
            return SettingsFileState::Damaged;
        case PlistFileStatus::Ok:
            break;
        }
        PlistDict* dict = root.dict();
        if (!dict) {
            return SettingsFileState::Damaged;
        }
        top = std::move(*dict);
        return SettingsFileState::Ok;
    } catch (const std::bad_alloc&) {
        top.clear();
        return SettingsFileState::Unreadable;
    }
}

bool writeSettingsFile(const std::string& path, const PlistDict& top, SettingsFileState loaded) {
    if (loaded == SettingsFileState::Unreadable) {
        return false;
    }
    if (loaded == SettingsFileState::Damaged && !keepDamagedFile(path)) {
        return false;
    }
    try {
        return writePlistFile(path, top);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool keepDamagedFile(const std::string& path) {
    try {
        std::string candidate = path + kDamagedSuffix;
        for (int n = 1; n <= kMaxDamagedCopies; ++n) {
            if (renameNoReplace(path.c_str(), candidate.c_str()) == 0) {
                return true;
            }
            if (errno == ENOENT) {
                // Gone since it was read: nothing is left to lose.
                struct stat st;
                return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
            }
            if (errno != EEXIST) {
                return false;
            }
            candidate = path + kDamagedSuffix + "." + std::to_string(n);
        }
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool makePrivateFolders(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    try {
        // Made top-down with mode 0700 from the start: a chmod after the fact would leave a
        // moment in which another user could open the folder.
        for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            const std::string part = folder.substr(0, slash);
            if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0700) != 0 &&
                errno != EEXIST) {
                return false;
            }
            if (slash == std::string::npos) {
                break;
            }
        }
        struct stat st;
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace qv
