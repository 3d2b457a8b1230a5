#pragma once

#include "platform/plist/PlistValue.h"

#include <string>

// The one rule every settings store we write follows. A file that exists but does not hold a
// property list with a dictionary at the top is damaged: it reads as empty, and before a
// save replaces it, it is kept beside under a numbered name, never over an earlier one. A
// file that only cannot be read (permissions, size, not a regular file, no memory) is left
// alone and every save to it fails.
namespace qv {

enum class SettingsFileState {
    Ok,
    Missing,
    Damaged,
    Unreadable,
};

// Reads the file's top dictionary into top (emptied unless the state is Ok).
SettingsFileState readSettingsFile(const std::string& path, PlistDict& top);

// Saves top as the file at path with a safe save. loaded is what the store found when it
// read the file: a damaged file is kept first (keepDamagedFile), an unreadable one makes
// the save fail without touching anything.
bool writeSettingsFile(const std::string& path, const PlistDict& top, SettingsFileState loaded);

// Moves the file at path to "<path>.corrupt", else "<path>.corrupt.1", ".corrupt.2", …, the
// first name that is free; true once it is moved (or when nothing is at path any more).
bool keepDamagedFile(const std::string& path);

// Makes folder and every missing folder above it, each new one readable by the user alone
// (an existing folder keeps its mode); true when folder then is a folder.
bool makePrivateFolders(const std::string& folder);

} // namespace qv
