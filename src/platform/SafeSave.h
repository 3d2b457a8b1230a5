#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// Replaces a user's file only once its new contents are complete. The data goes to an unnamed
// file of the destination folder (O_TMPFILE: same file system, and nothing with a name is
// left should the process die half way), every write, the flush and the sync are checked, and
// only then is it linked into place (straight under the target's name when there is no file
// yet, else under a temporary name renamed onto the target). Where the folder's file system
// has no unnamed files, a named one made with mkstemp takes its place; its name carries the
// writer's process ID, so that the first save of a later process into that folder removes
// those whose process is gone. A process ID says nothing about a writer in another PID
// namespace or on another machine sharing the folder, so the writer also holds an
// open-file-description write lock on its temporary for as long as the temporary has a name,
// and the sweep removes only files it can lock itself. Until commit() succeeds the old file
// stays as it was; a failed or abandoned save leaves no temporary file behind.
//
// Writers that need a descriptor or a stream (libtiff's TIFFFdOpen, libjpeg's stdio
// destination) take fd() or stream(); they must not close them. A writer that opens by path
// takes tempPath(), which names the temporary file while the save is open.
//
// A save of a new file (Placement::NewFile), for an output whose name was chosen because it was
// free, never replaces anything: another writer may have taken the name since it was chosen.
// commit() gives the complete file the name only while nothing has it (the unnamed file is
// linked, a named one renamed with RENAME_NOREPLACE, or linked and then unlinked where the file
// system has no such rename); when something has, it asks nextName for another name in the same
// folder, and target() names the file written.
class SafeSave {
public:
    enum class Placement { Replace, NewFile };
    // Sets path to the next name to try after path was found taken; false gives up.
    using NextName = std::function<bool(std::string& path)>;

    explicit SafeSave(std::string target, Placement placement = Placement::Replace,
                      NextName nextName = {});
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Creates the temporary file; false (with error()) when the folder refuses it.
    bool open();
    bool isOpen() const { return m_fd >= 0; }

    int fd() const { return m_fd; }
    // A stdio stream over fd(), made on first use; null when the file is not open.
    FILE* stream();

    // Writes all bytes or reports failure; after a failure commit() fails too.
    bool write(const void* data, size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }

    // Flushes, syncs and closes the temporary file, gives it the target's permissions and
    // renames it into place. On failure the temporary file is removed and the target is
    // untouched.
    bool commit();
    // Drops the temporary file; the target is untouched.
    void abandon();

    // The file that will be replaced (symbolic links resolved, so a link stays a link); for a
    // new file, the name it will have, and after commit() the name it was given.
    const std::string& target() const { return m_target; }
    // A path of the temporary file while the save is open ("/proc/self/fd/N" for an unnamed
    // one); empty otherwise.
    const std::string& tempPath() const { return m_tempPath; }

    // Tests only: makes saves use named temporary files, as on a file system without
    // unnamed ones.
    static void useNamedTemporaries(bool named);
    // errno of the first failure, 0 when none.
    int error() const { return m_error; }

private:
    bool fail(int err);
    void discardTemp();
    bool openUnnamed(int dirFd);
    bool openNamed(int dirFd);
    bool linkIntoPlace();
    bool placeNew();
    bool nextTarget();

    std::string m_target;
    Placement m_placement;
    NextName m_nextName;
    std::string m_tempPath;
    // The named temporary's name inside the folder; empty for an unnamed file.
    std::string m_tempName;
    int m_dirFd = -1;
    int m_fd = -1;
    // A second descriptor of the named temporary's open file description: its lock must
    // outlast the close that commit() checks before the rename.
    int m_lockFd = -1;
    FILE* m_stream = nullptr;
    int m_error = 0;
};

// Removes the temporary files our saves left in the folder open as dirFd whose writing
// process is gone: only regular files of our own exact name pattern and owner, never through
// a link, never one whose process ID is alive here, and only while holding a lock on the file
// that no live writer, wherever it runs, would let us take. Done by the first save into each
// folder.
void removeDeadTemporaries(int dirFd);

// The whole of data becomes the file at path, or the old file stays and false is returned.
bool writeFileAtomically(const std::string& path, std::string_view data);

} // namespace qv
