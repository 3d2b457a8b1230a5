/*
 * Keeps the list pane's entries in one vector guarded by m_mutex, handing out copies or single
 * entries so other threads never hold references into it. Every change bumps a generation counter
 * and notifies a condition variable, letting waitForChange sleep until the list changes, a wake is
 * asked for or a timeout passes. After add, removeAt, replace and renumber each entry's ParamA
 * holds its row; sort reorders without renumbering. A nonzero ParamB marks an entry as checked.
 */
#include "shell/ImageList.h"

#include "engine/ImageFileInfo.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace qv {
namespace {

// Text after the last slash: /a/b.jpg gives b.jpg; a name without a slash is returned whole.
std::string lastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Text before the last slash: /a/b.jpg gives /a, while b.jpg and /b.jpg both give an empty folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

std::vector<ImageEntry> ImageList::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

int ImageList::count() const {
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

// Any index outside 0..count()-1, including -1 for no selection, gives a null entry.
ImageEntry ImageList::at(int index) const {
    std::lock_guard lock(m_mutex);
    if (index < 0 || size_t(index) >= m_entries.size()) {
        return nullptr;
    }
    return m_entries[size_t(index)];
}

// Callers must already hold m_mutex; every mutating method calls this last, inside its lock.
void ImageList::changedLocked() {
    ++m_generation;
    m_changed.notify_all();
}

// Nulls are refused here and dropped by replace, so the vector never holds one and the loops below
// dereference without checking.
bool ImageList::add(const ImageEntry& entry) {
    if (!entry) {
        return false;
    }
    const std::string path = entry->GetFileName();
    std::lock_guard lock(m_mutex);
    // Duplicates are matched by exact path; the scan and the push share one lock, so two adds of
    // one path cannot both succeed.
    for (const ImageEntry& e : m_entries) {
        if (e->GetFileName() == path) {
            return false;
        }
    }
    entry->SetParamA(long(m_entries.size()));
    m_entries.push_back(entry);
    changedLocked();
    return true;
}

bool ImageList::containsPath(const std::string& path) const {
    return indexOfPath(path) >= 0;
}

int ImageList::indexOfPath(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->GetFileName() == path) {
            return int(i);
        }
    }
    return -1;
}

// Rows not in the list are ignored; the kept entries keep their order and are numbered again from
// 0, and the generation moves even when nothing was removed.
void ImageList::removeAt(const std::set<int>& rows) {
    std::lock_guard lock(m_mutex);
    std::vector<ImageEntry> kept;
    kept.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!rows.count(int(i))) {
            kept.push_back(m_entries[i]);
        }
    }
    m_entries.swap(kept);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i]->SetParamA(long(i));
    }
    changedLocked();
}

void ImageList::replace(std::vector<ImageEntry> entries) {
    std::erase(entries, nullptr);
    std::lock_guard lock(m_mutex);
    m_entries = std::move(entries);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i]->SetParamA(long(i));
    }
    changedLocked();
}

void ImageList::clear() {
    replace({});
}

// Makes the current order, for example after a sort, the numbering that column 0 sorts by.
void ImageList::renumber() {
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i]->SetParamA(long(i));
    }
    changedLocked();
}

int ImageList::checkedCount() const {
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const ImageEntry& e) { return e->GetParamB() != 0; }));
}

// Returns the n-th checked entry counting from 0: with rows 0, 3 and 5 checked, n = 1 gives row 3;
// a negative or too-large n gives null.
ImageEntry ImageList::checkedAt(int n) const {
    std::lock_guard lock(m_mutex);
    for (const ImageEntry& e : m_entries) {
        if (e->GetParamB() != 0 && n-- == 0) {
            return e;
        }
    }
    return nullptr;
}

int ImageList::formatCount(int code) const {
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [code](const ImageEntry& e) { return e->GetFileType() == code; }));
}

bool ImageList::haveCheckedNotRaw() const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(), [](const ImageEntry& e) {
        return e->GetParamB() != 0 && e->GetFileType() != ImageFileInfo::kTypeRaw;
    });
}

bool ImageList::haveCheckedRaw() const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(), [](const ImageEntry& e) {
        return e->GetParamB() != 0 && e->GetFileType() == ImageFileInfo::kTypeRaw;
    });
}

void ImageList::sort(int column, bool ascending, bool numbersAscending) {
    // The keys are read once, outside the comparison: an entry's fields take its own lock.
    struct Keyed {
        ImageEntry entry;
        long number;
        std::string text;
    };
    std::vector<Keyed> keyed;
    for (const ImageEntry& e : snapshot()) {
        std::string text;
        const std::string path = e->GetFileName();
        switch (column) {
        case 2:
            text = lastComponent(path);
            break;
        case 3:
            text = folderOf(path);
            break;
        case 4:
            text = e->GetLutName();
            break;
        default:
            break;
        }
        keyed.push_back({e, e->GetParamA(), std::move(text)});
    }
    const auto byNumber = [](long a, long b, bool up) { return up ? a < b : b < a; };
    auto before = [&](const Keyed& x, const Keyed& y) {
        switch (column) {
        // Column 0 orders by number alone and column 2 by name alone, stable_sort keeping the
        // current order among equal names; columns 3 and 4 fall back to the number in the
        // numbersAscending direction. Text compares byte by byte, so B comes before a.
        case 0:
            return byNumber(x.number, y.number, ascending);
        case 2:
            return ascending ? x.text < y.text : y.text < x.text;
        case 3:
        case 4:
            if (x.text != y.text) {
                return ascending ? x.text < y.text : y.text < x.text;
            }
            return byNumber(x.number, y.number, numbersAscending);
        default:
            return false;
        }
    };
    // An unknown column leaves the list and its generation untouched.
    if (column != 0 && column != 2 && column != 3 && column != 4) {
        return;
    }
    std::stable_sort(keyed.begin(), keyed.end(), before);
    std::lock_guard lock(m_mutex);
    // The list may have changed while the keys were read; sort only what is still the list.
    std::set<const ImageFileInfo*> current;
    for (const ImageEntry& e : m_entries) {
        current.insert(e.get());
    }
    const bool same = keyed.size() == m_entries.size() &&
                      std::all_of(keyed.begin(), keyed.end(), [&](const Keyed& k) {
                          return current.count(k.entry.get()) != 0;
                      });
    // If entries were added or removed while the keys were read, the sort is dropped and the
    // generation stays as it was.
    if (!same) {
        return;
    }
    for (size_t i = 0; i < keyed.size(); ++i) {
        m_entries[i] = keyed[i].entry;
    }
    changedLocked();
}

uint64_t ImageList::generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

// Returns once the generation differs from seen, wake was called or timeoutMs passed, and the
// caller compares generation() itself. A wake made before the wait makes it return at once; every
// return clears the request.
void ImageList::waitForChange(uint64_t seen, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return m_generation != seen || m_wakeRequested;
    });
    m_wakeRequested = false;
}

void ImageList::wake() {
    std::lock_guard lock(m_mutex);
    m_wakeRequested = true;
    m_changed.notify_all();
}

// Column 0 is the primary key at first; column 4 starts descending, the others ascending.
SortDescriptors::SortDescriptors() : m_descriptors{{0, true}, {2, true}, {3, true}, {4, false}} {}

// Clicking the primary column flips its direction; any other known column moves to the front with
// its direction kept, so clicking 3 on 0, 2, 3, 4 gives 3, 0, 2, 4.
void SortDescriptors::click(int column) {
    const int i = position(column);
    if (i < 0) {
        return;
    }
    if (i == 0) {
        m_descriptors[0].ascending = !m_descriptors[0].ascending;
        return;
    }
    const Descriptor d = m_descriptors[size_t(i)];
    m_descriptors.erase(m_descriptors.begin() + i);
    m_descriptors.insert(m_descriptors.begin(), d);
}

int SortDescriptors::position(int column) const {
    for (size_t i = 0; i < m_descriptors.size(); ++i) {
        if (m_descriptors[i].column == column) {
            return int(i);
        }
    }
    return -1;
}

bool SortDescriptors::ascending(int column) const {
    const int i = position(column);
    return i >= 0 && m_descriptors[size_t(i)].ascending;
}

// A row inside a selection of two or more acts on the whole selection in ascending order: with {1,
// 4, 7}, row 4 gives 1, 4, 7 and row 5 gives 5 alone.
std::vector<int> rowsToCheck(int row, const std::set<int>& previousSelection) {
    if (previousSelection.count(row) && previousSelection.size() > 1) {
        return std::vector<int>(previousSelection.begin(), previousSelection.end());
    }
    return {row};
}

// The first match at index i gives item i + 1 and no match gives 0, so item 0 never stands for a
// name: for names A, B the name B gives 2.
int lutItemForName(const std::string& name, const std::vector<std::string>& lutNames) {
    for (size_t i = 0; i < lutNames.size(); ++i) {
        if (lutNames[i] == name) {
            return int(i) + 1;
        }
    }
    return 0;
}

} // namespace qv
