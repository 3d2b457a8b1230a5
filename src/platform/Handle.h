#pragma once

#include <cstddef>

namespace qv {

// A relocatable memory block as the old memory manager handed it out: a pointer to the
// block's data pointer. Blocks here never move; the size travels with the block.
using Handle = char**;

// Null when the memory cannot be had.
Handle newHandle(size_t size);
void disposeHandle(Handle h);
// 0 for a null handle.
size_t getHandleSize(Handle h);
// Keeps the first min(old, new) bytes; false (block unchanged) when memory runs out.
bool setHandleSize(Handle h, size_t size);

} // namespace qv
