#include "engine/ProfileBytes.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace qv {
namespace {

using Bytes = std::vector<unsigned char>;

struct Block {
    // Valid while the block is listed: its release takes it out of the table before freeing it.
    const Bytes* bytes;
    std::weak_ptr<const Bytes> ref;
};

struct Table {
    std::mutex mutex;
    std::unordered_multimap<size_t, Block> blocks;
};

// Never destroyed, so that a record released while the process exits still finds it.
Table& table() {
    static Table* const t = new Table;
    return *t;
}

size_t hashOf(const unsigned char* data, size_t size) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(data), size));
}

// Runs when the last holder lets go. It takes the lock itself, so no reference may be dropped
// while the table is locked.
struct Release {
    size_t hash;
    void operator()(const Bytes* bytes) const {
        {
            Table& t = table();
            std::lock_guard lock(t.mutex);
            auto [first, last] = t.blocks.equal_range(hash);
            for (auto it = first; it != last; ++it) {
                if (it->second.bytes == bytes) {
                    t.blocks.erase(it);
                    break;
                }
            }
        }
        delete bytes;
    }
};

// The live block holding these bytes, or null; with the table locked.
ProfileBytes findLocked(Table& t, size_t hash, const unsigned char* data, size_t size) {
    auto [first, last] = t.blocks.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const Bytes* held = it->second.bytes;
        if (held->size() == size && std::memcmp(held->data(), data, size) == 0) {
            // A block whose last holder is letting go right now is passed over: its release
            // waits for the lock and then removes it.
            if (ProfileBytes live = it->second.ref.lock()) {
                return live;
            }
        }
    }
    return nullptr;
}

ProfileBytes intern(const unsigned char* data, size_t size, Bytes* owned) {
    if (size == 0) {
        return nullptr;
    }
    const size_t hash = hashOf(data, size);
    Table& t = table();
    {
        std::lock_guard lock(t.mutex);
        if (ProfileBytes found = findLocked(t, hash, data, size)) {
            return found;
        }
    }
    // Made outside the lock: a failed allocation of the control block calls the release.
    ProfileBytes fresh(owned ? new Bytes(std::move(*owned)) : new Bytes(data, data + size),
                       Release{hash});
    ProfileBytes other;
    {
        std::lock_guard lock(t.mutex);
        other = findLocked(t, hash, fresh->data(), fresh->size());
        if (!other) {
            t.blocks.emplace(hash, Block{fresh.get(), fresh});
        }
    }
    // Another thread listed the same bytes meanwhile: fresh goes, unlisted, after the lock.
    return other ? other : fresh;
}

} // namespace

ProfileBytes internProfileBytes(std::vector<unsigned char>&& bytes) {
    return intern(bytes.data(), bytes.size(), &bytes);
}

ProfileBytes internProfileBytes(const unsigned char* data, size_t size) {
    return intern(data, size, nullptr);
}

size_t internedProfileCount() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    size_t n = 0;
    for (const auto& entry : t.blocks) {
        n += entry.second.ref.expired() ? 0 : 1;
    }
    return n;
}

} // namespace qv
