#pragma once

#include <string>

// Where the program finds what it ships, keeps its settings and puts its scratch files.
namespace qv {

// The running executable's path (/proc/self/exe).
std::string executablePath();

// The application folder: $QUORVEL_APP_DIR when set, else the folder that holds the running
// executable. What ships beside the program (string table, Data/, Lut/, PSYN.INI, profiles)
// is in its resources/ folder.
std::string appDir();
std::string resourceDir();

// The user's home folder: $HOME, else the password database.
std::string homeDir();

// The settings folder: $QUORVEL_CONFIG_DIR when set, else $XDG_CONFIG_HOME/Quorvel!2 (an
// absolute $XDG_CONFIG_HOME only), else ~/.config/Quorvel!2. Not created here.
std::string configDir();

// The user's picture folder: XDG_PICTURES_DIR from user-dirs.dirs, else ~/Pictures, always
// with the home folder expanded.
std::string picturesDir();

// Turns a leading "~" or "~/" into the home folder; other paths are returned unchanged.
std::string expandTilde(const std::string& path);

// One private folder per process, made with mkdtemp (mode 0700) in $XDG_RUNTIME_DIR, else
// $TMPDIR, else /tmp, named "Quorvel!2-<pid>-XXXXXX", and removed with its contents when the
// process exits. Made on first use. When it cannot be made, the result is a path under which
// nothing can be created ("/dev/null/..."), so later file operations fail instead of landing
// in a shared folder.
std::string privateTempDir();

// True when path names something inside the private temporary folder (made or not).
bool isInPrivateTempDir(const std::string& path);

} // namespace qv
