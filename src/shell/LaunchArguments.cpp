/*
 * Sorts command-line arguments into files and unknown options and turns each file argument into
 * the absolute path the kernel would open. kernelAbsolutePath appends components as given; at
 * "..", realFolder resolves the prefix and its last real component is dropped. argumentsForQt
 * decides how many leading arguments Qt sees.
 */
#include "shell/LaunchArguments.h"

#include <cstdlib>
#include <sys/stat.h>

namespace qv {

namespace {

constexpr const char* kEndOfOptions = "--";

// The components of a path, without empty ones (repeated slashes) and ".".
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Using <= lets the last component, after the final slash or without one, be taken; "a//./b/"
    // gives "a" and "b".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

// The real path of a folder; false when it does not resolve to one.
bool realFolder(const std::string& path, std::string& real) {
    // An empty prefix stands for the root.
    char* resolved = ::realpath(path.empty() ? "/" : path.c_str(), nullptr);
    if (!resolved) {
        return false;
    }
    real = resolved;
    std::free(resolved);
    struct stat st;
    return ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int argumentsForQt(int argc, char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // The index of "--" is the count of arguments before it, program name included: for "prog
        // a -- b" it is 2.
        if (argv[i] != nullptr && std::string(argv[i]) == kEndOfOptions) {
            return i;
        }
    }
    return argc;
}

std::string kernelAbsolutePath(const std::string& path, const std::string& cwd) {
    if (path.empty()) {
        return path;
    }
    // `out` holds the path so far without its trailing slash; the root is "".
    std::string out;
    if (path[0] != '/') {
        if (cwd.empty()) {
            return path;
        }
        out = cwd;
        while (!out.empty() && out.back() == '/') {
            out.pop_back();
        }
    }
    const std::vector<std::string> parts = componentsOf(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] != "..") {
            out += "/" + parts[i];
            continue;
        }
        std::string real;
        // The unresolved ".." and everything after it are appended literally.
        if (!realFolder(out, real)) {
            for (size_t k = i; k < parts.size(); ++k) {
                out += "/" + parts[k];
            }
            break;
        }
        // With out "/x/link" resolving to "/data/real", out becomes "/data"; a real path of "/"
        // gives "", the root.
        out = real.substr(0, real.rfind('/'));
    }
    if (out.empty()) {
        return "/";
    }
    if (path.back() == '/') {
        out += '/';
    }
    return out;
}

LaunchArguments readLaunchArguments(const std::vector<std::string>& args, const std::string& cwd) {
    LaunchArguments out;
    bool onlyFiles = false;
    for (const std::string& arg : args) {
        // Only the first "--" ends options; a later one is taken as a file name.
        if (!onlyFiles && arg == kEndOfOptions) {
            onlyFiles = true;
        } else if (!onlyFiles && !arg.empty() && arg[0] == '-') {
            out.unknownOptions.push_back(arg);
        } else if (!arg.empty()) {
            out.files.push_back(kernelAbsolutePath(arg, cwd));
        }
    }
    return out;
}

} // namespace qv
