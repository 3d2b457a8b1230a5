#include "shell/ImageListFile.h"

#include "engine/ImageFileInfo.h"
#include "foundation/CIniFile.h"
#include "platform/plist/PlistText.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>

namespace qv {

namespace {

constexpr const char* kVersion = "3.0";
constexpr int kSortModeCount = 4;
constexpr int kSortUpDownFirst = 1;
constexpr int kSortUpDownLast = 2;

constexpr const char* kEntryPrefix = "ImageFile";
constexpr const char* kEntrySuffixes[] = {"Name", "No", "Check", "Lut"};

// The position below count that key belongs to, or -1.
int entryPosition(const std::string& key, int count) {
    constexpr size_t kPrefixLength = 9;   // "ImageFile"
    constexpr size_t kMaxDigits = 10;     // INT_MAX has ten
    if (key.compare(0, kPrefixLength, kEntryPrefix) != 0) {
        return -1;
    }
    const size_t underscore = key.find('_', kPrefixLength);
    if (underscore == std::string::npos || underscore == kPrefixLength ||
        underscore - kPrefixLength > kMaxDigits) {
        return -1;
    }
    long long position = 0;
    bool digits = true;
    for (size_t i = kPrefixLength; i < underscore && digits; ++i) {
        digits = key[i] >= '0' && key[i] <= '9';
        position = position * 10 + (key[i] - '0');
    }
    if (!digits || position >= count) {
        return -1;
    }
    // Only the key a writer forms for a position names it: five digits, zero-padded, or more
    // without a leading zero ("ImageFile007_No" is not position 7's).
    const size_t digitCount = underscore - kPrefixLength;
    if (digitCount < 5 || (digitCount > 5 && key[kPrefixLength] == '0')) {
        return -1;
    }
    const std::string_view suffix = std::string_view(key).substr(underscore + 1);
    for (const char* known : kEntrySuffixes) {
        if (suffix == known) {
            return static_cast<int>(position);
        }
    }
    return -1;
}

// The positions below count that have at least one key of their own, ascending. The count is
// the file's word: walking it instead of the keys would let one number make the loader
// visit two thousand million positions. The keys are visited in place, in byte order, so a
// position's keys come together: it is taken once, and counted first, so that the positions
// take one block of their own size. Nothing when memory ran out.
std::optional<std::vector<int>> presentPositions(CIniFile& ini, int count) {
    const auto walk = [&](const std::function<void(int)>& take) {
        int last = -1;
        return ini.ForEachKey(ImageListFile::kSection, [&](const std::string& key) {
            const int p = entryPosition(key, count);
            if (p >= 0 && p != last) {
                take(p);
                last = p;
            }
        });
    };
    size_t found = 0;
    if (!walk([&](int) { ++found; })) {
        return std::nullopt;
    }
    std::vector<int> positions;
    positions.reserve(found);
    if (!walk([&](int p) { positions.push_back(p); })) {
        return std::nullopt;
    }
    // Six digits and more sort among the five-digit positions' keys.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

std::string upDownKey(int i) {
    char key[32];
    std::snprintf(key, sizeof key, "SortUpDown%02d", i);
    return key;
}

} // namespace

std::string ImageListFile::EntryKey(int position, const char* suffix) {
    char key[64];
    std::snprintf(key, sizeof key, "ImageFile%05d_%s", position, suffix);
    return key;
}

bool ImageListFile::Save(const std::string& path, const ImageListSort& sort,
                         const std::vector<std::shared_ptr<ImageFileInfo>>& entries) {
    // Built from nothing, so keys of a longer list saved earlier at this path never survive;
    // the text is the settings store's own, so CIniFile reads it back key for key.
    PlistDict section;
    auto putInt = [&](const std::string& key, long value) {
        section[key] = PlistValue(std::to_string(value));
    };
    section["Ver"] = PlistValue(kVersion);
    putInt("SortMode", sort.mode);
    for (int i = 0; i < kSortModeCount; ++i) {
        putInt(upDownKey(i), sort.upDown[i]);
    }
    putInt("ImageFile_Count", static_cast<long>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const ImageFileInfo& entry = *entries[i];
        const int position = static_cast<int>(i);
        section[EntryKey(position, "Name")] = PlistValue(entry.GetFileName());
        putInt(EntryKey(position, "No"), entry.GetParamA());
        putInt(EntryKey(position, "Check"), entry.GetParamB() != 0 ? 1 : 0);
        section[EntryKey(position, "Lut")] = PlistValue(entry.GetLutName());
    }
    PlistDict top;
    top[kSection] = PlistValue(std::move(section));
    return writePlistFile(path, PlistValue(std::move(top)));
}

ImageListFile::Loaded ImageListFile::Load(const std::string& path,
                                          const std::vector<std::string>& lutNames,
                                          const std::string& noLutTitle,
                                          const Progress& progress) {
    Loaded out;
    CIniFile ini(path);
    // One parse for the whole list: every read below looks into the batch's copy.
    if (!ini.BeginBatch() || ini.BatchState() == SettingsFileState::Damaged) {
        out.readable = false;
        return out;
    }
    out.sort.mode = ini.ReadInt(kSection, "SortMode", 0);
    if (out.sort.mode < 0 || out.sort.mode >= kSortModeCount) {
        out.sort.mode = 0;
    }
    for (int i = 0; i < kSortModeCount; ++i) {
        const int v = ini.ReadInt(kSection, upDownKey(i), kSortUpDownFirst);
        out.sort.upDown[i] = (v == kSortUpDownFirst || v == kSortUpDownLast) ? v : kSortUpDownFirst;
    }
    const int count = std::max(0, ini.ReadInt(kSection, "ImageFile_Count", 0));

    const std::optional<std::vector<int>> found = presentPositions(ini, count);
    if (!found) {
        ini.CancelBatch();
        out.readable = false;
        return out;
    }
    const std::vector<int>& positions = *found;
    const int present = static_cast<int>(positions.size());
    // Room for every name at once: grown by steps, the list of names not found would take up
    // to three times its size while the file's values are still held.
    out.notFound.reserve(positions.size());
    for (int j = 0; j < present; ++j) {
        const int i = positions[j];
        std::string name = ini.ReadString(kSection, EntryKey(i, "Name"), "");
        const int number = ini.ReadInt(kSection, EntryKey(i, "No"), -1);
        const int check = ini.ReadInt(kSection, EntryKey(i, "Check"), 1);
        const std::string lut = ini.ReadString(kSection, EntryKey(i, "Lut"), "");
        std::string lutName = noLutTitle;
        if (std::find(lutNames.begin(), lutNames.end(), lut) != lutNames.end()) {
            lutName = lut;
        }

        auto entry = std::make_shared<ImageFileInfo>();
        if (number >= 0 && entry->GetFileInfo(name)) {
            entry->SetParamA(number);
            entry->SetParamB(check != 0 ? 1 : 0);
            entry->SetLutName(lutName);
            out.entries.push_back(std::move(entry));
        } else {
            out.notFound.push_back(std::move(name));
        }
        if (progress && !progress(j + 1, present)) {
            out.cancelled = true;
            break;
        }
    }
    ini.CancelBatch();
    out.notFound.shrink_to_fit();

    // The stored numbers only decide acceptance; the list is numbered afresh in file order.
    for (size_t i = 0; i < out.entries.size(); ++i) {
        out.entries[i]->SetParamA(static_cast<long>(i));
    }
    return out;
}

} // namespace qv
