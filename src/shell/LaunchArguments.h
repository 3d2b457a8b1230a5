#pragma once

#include <string>
#include <vector>

// What the command line hands the program: files to open, and options it does not know.
namespace qv {

// How many of the leading arguments Qt may read: all of them up to the first "--". Qt takes the
// options it knows (-platform, -style and their values) out of what it is given, and after "--"
// every argument is a file, whatever it looks like.
int argumentsForQt(int argc, char* const* argv);

struct LaunchArguments {
    // Absolute paths, each naming the file the kernel would open for its argument.
    std::vector<std::string> files;
    // Arguments before "--" that begin with '-': the program has no options of its own.
    std::vector<std::string> unknownOptions;
};

// Sorts out the arguments that follow the program's name (as Qt left them, then "--" and what
// followed it), relative paths taken from the folder cwd. An empty argument names no file.
LaunchArguments readLaunchArguments(const std::vector<std::string>& args, const std::string& cwd);

// The absolute form of path, seen from the folder cwd, that names what the kernel opens for it.
// "." and repeated slashes are dropped and names are kept as given, except before "..": the
// kernel goes up from where a symbolic link leads, not from the link's own folder, so the part
// before ".." is replaced by its real path. Where that part cannot be resolved (it does not
// exist, or is not a folder) the rest is kept unfolded, for the open to fail as the kernel's
// would. A trailing slash is kept.
std::string kernelAbsolutePath(const std::string& path, const std::string& cwd);

} // namespace qv
