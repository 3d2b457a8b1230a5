#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace qv {

// The bytes of an ICC profile, read-only once made; null stands for no profile.
using ProfileBytes = std::shared_ptr<const std::vector<unsigned char>>;

// The one block of the process that holds these bytes. Photos from one camera or one export
// carry the same profile, often tens of kilobytes, and a list of many thousand such photos
// then holds it once instead of once a record. The block lives while any holder keeps it and
// is freed with the last one; the table keeps only weak references. Null for no bytes.
// Thread-safe.
ProfileBytes internProfileBytes(std::vector<unsigned char>&& bytes);
ProfileBytes internProfileBytes(const unsigned char* data, size_t size);

// How many distinct blocks are alive now.
size_t internedProfileCount();

} // namespace qv
