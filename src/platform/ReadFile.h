#pragma once

#include <cstddef>
#include <string>

namespace qv {

enum class ReadFileResult {
    Ok,
    Missing, // nothing at the path (or a folder on the way is missing)
    Failed,  // something is there but cannot be read whole: a folder, no permission, too big
};

// Settings and table files are small; anything larger is not one of ours.
constexpr size_t kMaxSettingsFileBytes = size_t{256} << 20;

// Reads the whole file at path into out (bytes as they are).
ReadFileResult readWholeFile(const std::string& path, std::string& out,
                             size_t maxBytes = kMaxSettingsFileBytes);

} // namespace qv
