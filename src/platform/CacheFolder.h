#pragma once

#include <string>

// The private folder for large scratch files (stage images, batch backups, slide-show caches):
// $XDG_CACHE_HOME/Quorvel!2 (an absolute $XDG_CACHE_HOME only, else ~/.cache/Quorvel!2), made
// 0700, and in it one folder per process, "<pid>-XXXXXX" made with mkdtemp and removed with its
// contents when the process exits. The runtime folder is often a small memory file system,
// which is why these files do not go to privateTempDir().
namespace qv {

// The shared parent, $XDG_CACHE_HOME/Quorvel!2; not made here.
std::string cacheBaseDir();

// This process's folder, made on first use; folders left there by processes that are gone
// are removed then. When it cannot be made, a path under which nothing can be created, so
// later writes fail instead of landing in a shared folder.
std::string privateCacheDir();

// Removes the "<pid>-XXXXXX" folders of base whose process no longer runs; other entries stay.
void removeStaleCacheFolders(const std::string& base);

// A new folder "<prefix>XXXXXX" (mode 0700) inside parent; empty when it cannot be made.
std::string makePrivateFolder(const std::string& parent, const std::string& prefix);

} // namespace qv
