#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class ImageFileInfo;

namespace qv {

using ImageEntry = std::shared_ptr<ImageFileInfo>;

// The image list's entries in display order, shared by the GUI thread, the thumbnail thread,
// the file jobs and the batch. Its lock covers short sections only: no file is read, nothing
// is decoded or shown and no other thread is waited for while it is held. Readers work on
// snapshots of the entry pointers; the entries guard their own fields.
class ImageList {
public:
    // The entries at this moment.
    std::vector<ImageEntry> snapshot() const;
    int count() const;
    // Null when the index is outside the list.
    ImageEntry at(int index) const;

    // Appends an entry numbered with the old count; false when an entry has the same path
    // (compared exactly: file names differing in case are different files here).
    bool add(const ImageEntry& entry);
    bool containsPath(const std::string& path) const;
    int indexOfPath(const std::string& path) const;
    // Removes the entries at the given display positions and numbers the rest 0 ... n - 1.
    void removeAt(const std::set<int>& rows);
    // Replaces the whole list (a loaded list) and numbers it 0 ... n - 1.
    void replace(std::vector<ImageEntry> entries);
    void clear();
    void renumber();

    // Checked entries, safe from the batch thread.
    int checkedCount() const;
    ImageEntry checkedAt(int n) const;
    int formatCount(int code) const;
    bool haveCheckedNotRaw() const;
    bool haveCheckedRaw() const;

    // Sorts in place by a column ("0" number, "2" name, "3" folder, "4" LUT name); ascending
    // is the column's direction, numbersAscending the number column's, which orders ties of
    // folder and LUT name.
    void sort(int column, bool ascending, bool numbersAscending);

    // Bumped by every change of the entries; the thumbnail thread waits on it.
    uint64_t generation() const;
    // Waits until the generation differs from seen, the timeout passes or wake() is called.
    void waitForChange(uint64_t seen, int timeoutMs) const;
    void wake();

private:
    void changedLocked();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ImageEntry> m_entries;
    uint64_t m_generation = 0;
    mutable bool m_wakeRequested = false;
};

// The table's sort descriptors: keys "0" ascending, "2" ascending, "3" ascending and "4"
// descending to start with; a header click puts the clicked column's descriptor first, or
// reverses it when it already is first.
class SortDescriptors {
public:
    struct Descriptor {
        int column;
        bool ascending;
    };
    SortDescriptors();
    void click(int column);
    // Position of the column's descriptor; -1 when it has none (the check column).
    int position(int column) const;
    bool ascending(int column) const;
    const std::vector<Descriptor>& descriptors() const { return m_descriptors; }

private:
    std::vector<Descriptor> m_descriptors;
};

// The new check marks of a click on row `row`: every previously selected row when the row is
// one of several selected, else the row alone; all take the opposite of the clicked row's mark.
std::vector<int> rowsToCheck(int row, const std::set<int>& previousSelection);

// The LUT pop-up item for an entry's LUT name: 1 + the index of the LUT of that name, or 0
// (no LUT) when none has it.
int lutItemForName(const std::string& name, const std::vector<std::string>& lutNames);

} // namespace qv
