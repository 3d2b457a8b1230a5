#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ImageFileInfo;

namespace qv {

// The sort settings a list file carries from list to list; they never reorder the entries.
struct ImageListSort {
    int mode = 0;
    int upDown[4] = {1, 1, 1, 1};
};

// The image-list file: one "ImageFileList" section of the settings store, entries keyed by
// their position in display order. Plain code, so the loading job can run it off the GUI
// thread and tests drive it without a window.
class ImageListFile {
public:
    static constexpr const char* kSection = "ImageFileList";
    static constexpr const char* kExtension = "qvl";

    // Writes the whole list as a fresh store in one safe save: on failure the old file stays
    // as it was and the answer is false.
    static bool Save(const std::string& path, const ImageListSort& sort,
                     const std::vector<std::shared_ptr<ImageFileInfo>>& entries);

    struct Loaded {
        ImageListSort sort;
        // Accepted entries, numbered 0..n-1 in file order.
        std::vector<std::shared_ptr<ImageFileInfo>> entries;
        // Paths of entries left out: a negative number or a file that no longer classifies.
        std::vector<std::string> notFound;
        // False when the file exists but cannot be read (too large, no permission) or is not
        // a usable store; the list is then empty.
        bool readable = true;
        bool cancelled = false;
    };

    // Called after each entry with the number done and the number of entries the file holds
    // (positions below "ImageFile_Count" with keys of their own); false stops after it.
    using Progress = std::function<bool(int done, int count)>;

    // Reads the file once and classifies every listed image. A LUT name counts only when it
    // equals one of lutNames byte for byte; otherwise the entry gets noLutTitle.
    static Loaded Load(const std::string& path, const std::vector<std::string>& lutNames,
                       const std::string& noLutTitle, const Progress& progress = {});

    // "ImageFile%05d_<suffix>".
    static std::string EntryKey(int position, const char* suffix);
};

} // namespace qv
