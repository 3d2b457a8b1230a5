/*
 * Splits path strings by string_view arithmetic and builds the program's folder paths from the qv
 * platform helpers. Each splitter first drops trailing slashes, then works from the last '/' and,
 * for extensions, from the last '.' that follows it.
 */
#include "foundation/CFilePathUtils.h"

#include "platform/AppFolders.h"

namespace {

// The path without trailing slashes; "/" stays "/".
std::string_view trimTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

// The position of the dot that starts the extension of the last component, npos for none.
size_t extensionDot(std::string_view trimmed) {
    const size_t slash = trimmed.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = trimmed.rfind('.');
    // A dot at or before the start of the name is rejected. So ".bashrc" and "/a/.x" have no
    // extension, and neither has "a.b/c", whose only dot lies before the last slash.
    if (dot == std::string_view::npos || dot <= nameStart) {
        return std::string_view::npos;
    }
    return dot;
}

} // namespace

std::string CFilePathUtils::GetPath(std::string_view path) {
    const std::string_view p = trimTrailingSlashes(path);
    const size_t slash = p.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // Slashes in front of the last component are dropped too, so "/a//b" gives "/a". A parent that
    // trims to nothing or to "/" ("/b", "//b") is the root.
    std::string_view dir = trimTrailingSlashes(p.substr(0, slash));
    if (dir.empty() || (dir.size() == 1 && dir[0] == '/')) {
        return "/";
    }
    return std::string(dir);
}

std::string CFilePathUtils::GetFilename(std::string_view path) {
    const std::string_view p = trimTrailingSlashes(path);
    if (p == "/") {
        return "/";
    }
    const size_t slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string CFilePathUtils::GetFileTitle(std::string_view path) {
    return RemoveFileExt(GetFilename(path));
}

std::string CFilePathUtils::GetFileExt(std::string_view path) {
    const std::string_view p = trimTrailingSlashes(path);
    const size_t dot = extensionDot(p);
    return dot == std::string_view::npos ? std::string() : std::string(p.substr(dot + 1));
}

std::string CFilePathUtils::RemoveFileExt(std::string_view path) {
    const std::string_view p = trimTrailingSlashes(path);
    const size_t dot = extensionDot(p);
    return std::string(dot == std::string_view::npos ? p : p.substr(0, dot));
}

std::string CFilePathUtils::GetAppFullPath() {
    const std::string exe = qv::executablePath();
    const std::string dir = qv::appDir();
    // The executable's file name is joined to the application folder, not to the folder it was
    // found in. A root folder is written as "" so that the result does not start with "//".
    return (dir == "/" ? std::string() : dir) + "/" + GetFilename(exe);
}

std::string CFilePathUtils::GetAppPath() {
    return GetPath(GetAppFullPath());
}

std::string CFilePathUtils::GetAppTitle() {
    return GetFileTitle(GetAppFullPath());
}

std::string CFilePathUtils::GetTempPath() {
    return qv::privateTempDir();
}

std::string CFilePathUtils::GetPictrePath() {
    return qv::picturesDir();
}

int CFilePathUtils::GetDeskTopDir(std::string& dst) {
    const std::string home = qv::homeDir();
    // A home folder of "/" is written as "" so that the result is "/Desktop", not "//Desktop".
    dst = (home == "/" ? std::string() : home) + "/Desktop";
    return 1;
}
