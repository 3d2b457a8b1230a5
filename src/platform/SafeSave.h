#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qv {

// Replaces a user's file only once its new contents are complete: the data goes to a fresh
// file made with mkstemp in the destination folder (same file system, so rename is atomic),
// every write, the flush and the close are checked, and only then is it renamed onto the
// target. Until commit() succeeds the old file stays as it was; a failed or abandoned save
// leaves no temporary file behind.
//
// Writers that need a descriptor or a stream (libtiff's TIFFFdOpen, libjpeg's stdio
// destination) take fd() or stream(); they must not close them.
class SafeSave {
public:
    explicit SafeSave(std::string target);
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

    // The file that will be replaced (symbolic links resolved, so a link stays a link).
    const std::string& target() const { return m_target; }
    const std::string& tempPath() const { return m_tempPath; }
    // errno of the first failure, 0 when none.
    int error() const { return m_error; }

private:
    bool fail(int err);
    void discardTemp();

    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;
    FILE* m_stream = nullptr;
    int m_error = 0;
};

// The whole of data becomes the file at path, or the old file stays and false is returned.
bool writeFileAtomically(const std::string& path, std::string_view data);

} // namespace qv
