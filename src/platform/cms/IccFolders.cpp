/*
 * Builds the ICC profile folder paths: the user's folder, taken from XDG_DATA_HOME or else the
 * home directory, followed by two fixed system folders.
 */
#include "platform/cms/IccFolders.h"

#include "platform/AppFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qv {

namespace {
constexpr const char* kSystemIccFolder = "/usr/share/color/icc";
constexpr const char* kLocalIccFolder = "/usr/local/share/color/icc";
} // namespace

std::string userIccFolder(bool create) {
    std::string base;
    // A relative or empty XDG_DATA_HOME is ignored, and trailing slashes are trimmed, so "/data//"
    // gives "/data/icc".
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        base = data;
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
    } else {
        std::string home = homeDir();
        // A home of "/" becomes empty so the result is "/.local/share/icc" and not
        // "//.local/share/icc".
        base = (home == "/" ? std::string() : home) + "/.local/share";
    }
    std::string folder = base + "/icc";
    if (create) {
        std::error_code ec;
        // The error code is not checked; the is_directory test alone decides, so a folder that
        // already existed passes too.
        std::filesystem::create_directories(folder, ec);
        if (!std::filesystem::is_directory(folder, ec)) {
            return {};
        }
    }
    return folder;
}

std::vector<std::string> iccFolders() {
    return {userIccFolder(false), kSystemIccFolder, kLocalIccFolder};
}

} // namespace qv
