#pragma once

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>

#include <jpeglib.h>
#include <tiffio.h>

// What the JPEG and TIFF wrappers of the codec share: the one libjpeg error manager, the one
// owner of a libtiff handle and the one way a libtiff handle is opened on a file.
namespace qv {

// libjpeg reports a fatal error by calling error_exit, whose default ends the process. This
// one formats the message and long-jumps to `jump`, which the function making the libjpeg call
// has set. Such a function holds only trivially destructible locals, so the jump skips no
// destructor. Warnings are counted; with corruptDataIsFatal the ones that mean damaged or
// missing entropy-coded data are fatal too. Nothing is ever printed.
struct JpegErrorManager {
    jpeg_error_mgr pub; // first, so that cinfo->err leads back to the whole record
    jmp_buf jump;
    bool corruptDataIsFatal = false;
    char message[JMSG_LENGTH_MAX] = {};
};

// Fills in the handlers; cinfo->err is to point at manager.pub.
void installJpegErrorManager(JpegErrorManager& manager);
// Ends the current libjpeg call with the given text as its error.
[[noreturn]] void failJpeg(j_common_ptr cinfo, const char* text);

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// What libtiff reports on one handle: its first error. A fixed buffer, because the handler runs
// inside C code and must not throw.
struct TiffMessages {
    char error[256] = {};
    bool hasError = false;
};

// Options for a handle whose first error goes to messages, whose warnings are dropped (nothing
// reaches libtiff's process-wide handlers or the terminal) and which refuses single allocations
// above maxAllocation, so that a directory announcing a gigantic tag cannot make it reserve the
// memory. Null when there is no memory; free them (TIFFOpenOptionsFree) once the handle is open.
TIFFOpenOptions* makeTiffOptions(TiffMessages& messages, tmsize_t maxAllocation);

// libtiff's seek over a stream of the given size positioned at pos: the new position, or -1
// with pos untouched where it would wrap around.
toff_t seekTiffStream(uint64_t& pos, uint64_t size, toff_t off, int whence);

// Opens a regular file for reading with the given options ("m": never memory-mapped, so a file
// cut short under our feet is a read error, not a signal). Null for anything else at the path
// and for a file libtiff cannot read.
TiffHandle openTiffFile(const std::string& path, TIFFOpenOptions* options);

} // namespace qv
