#include "shell/ImageListFile.h"

#include "engine/ImageFileInfo.h"
#include "foundation/CIniFile.h"
#include "platform/plist/PlistText.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace qv {

namespace {

constexpr const char* kVersion = "3.0";
constexpr int kSortModeCount = 4;
constexpr int kSortUpDownFirst = 1;
constexpr int kSortUpDownLast = 2;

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
    if (!ini.BeginBatch()) {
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

    for (int i = 0; i < count; ++i) {
        const std::string name = ini.ReadString(kSection, EntryKey(i, "Name"), "");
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
            out.notFound.push_back(name);
        }
        if (progress && !progress(i + 1, count)) {
            out.cancelled = true;
            break;
        }
    }
    ini.CancelBatch();

    // The stored numbers only decide acceptance; the list is numbered afresh in file order.
    for (size_t i = 0; i < out.entries.size(); ++i) {
        out.entries[i]->SetParamA(static_cast<long>(i));
    }
    return out;
}

} // namespace qv
