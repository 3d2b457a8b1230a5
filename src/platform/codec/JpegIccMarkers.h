#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The ICC profile of a JPEG read straight from its APP2 "ICC_PROFILE" segments, walking the
// markers before the first scan without decoding anything. The chunks are put together by the
// same rules as libjpeg's jpeg_read_icc_profile, so a profile found here is byte for byte the one
// the decoder would give, and every set of chunks it refuses is refused here too: a count of 0, a
// sequence number of 0 or above the count, a repeated number, counts that differ between chunks,
// a missing chunk, or only empty chunks.
namespace qv {

// Reads up to size bytes at offset into dst and tells how many it read: fewer only where the
// data ends or cannot be read.
using ByteReader = std::function<size_t(uint64_t offset, size_t size, uint8_t* dst)>;

// The most the walk asks of its reader at a time: fill bytes, stray bytes and tiny segments are
// read a window at a time, never a read per byte, and one APP2 chunk fits. The first read is a
// few KB, as long as a sound header; each further one doubles, up to this.
constexpr size_t kMarkerWindowBytes = size_t(64) << 10;

// fileSize bounds every read. Bytes between segments are skipped as libjpeg skips them: any
// bytes other than 0xFF (it warns of extraneous data and reads on), then any number of 0xFF fill
// bytes. False, with out untouched, when the stream does not start with SOI, a segment is cut or
// malformed before the first scan (or there is no scan), or the chunks do not form a profile.
// Nothing larger than the chunks actually present in the file, and one window, is allocated.
bool readJpegIccFromMarkers(const ByteReader& read, uint64_t fileSize, std::vector<uint8_t>& out);

// The same over bytes in memory.
bool readJpegIccFromMarkers(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

} // namespace qv
