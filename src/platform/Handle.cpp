/*
 * Implements a handle as a heap Block whose first field is the data pointer. The handle is the
 * address of that field, so *h is the data and casting the handle back yields the Block to free or
 * resize.
 */
#include "platform/Handle.h"

#include <cstdlib>
#include <new>

namespace qv {

namespace {

// The data pointer comes first, so a pointer to the block is a pointer to it.
struct Block {
    char* data;
    size_t size;
};

Block* blockOf(Handle h) {
    return reinterpret_cast<Block*>(h);
}

} // namespace

Handle newHandle(size_t size) {
    // nothrow makes a failed allocation return null instead of throwing.
    Block* b = new (std::nothrow) Block{nullptr, size};
    if (!b) {
        return nullptr;
    }
    // A zero size still allocates one zeroed byte, so a live handle's data pointer is never null
    // while getHandleSize reports 0.
    b->data = static_cast<char*>(std::calloc(size > 0 ? size : 1, 1));
    if (!b->data) {
        delete b;
        return nullptr;
    }
    return &b->data;
}

void disposeHandle(Handle h) {
    if (h) {
        Block* b = blockOf(h);
        std::free(b->data);
        delete b;
    }
}

size_t getHandleSize(Handle h) {
    return h ? blockOf(h)->size : 0;
}

bool setHandleSize(Handle h, size_t size) {
    if (!h) {
        return false;
    }
    Block* b = blockOf(h);
    // A size of 0 reallocates to one byte. Bytes past the old size are not zeroed, unlike
    // newHandle's. On failure, b->data and b->size stay as they were.
    char* grown = static_cast<char*>(std::realloc(b->data, size > 0 ? size : 1));
    if (!grown) {
        return false;
    }
    b->data = grown;
    b->size = size;
    return true;
}

} // namespace qv
