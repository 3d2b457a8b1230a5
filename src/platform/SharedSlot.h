#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace qv {

// One shared object that some threads replace while others take it: load() hands out a
// reference of its own, so a replacement never frees an object still in use. A mutex guards
// the pointer: libstdc++ 12's std::atomic<std::shared_ptr> lets a load's read of the pointer
// race with a following store (ThreadSanitizer reports it), and the slot is not hot.
template <typename T>
class SharedSlot {
public:
    SharedSlot() = default;
    SharedSlot(const SharedSlot&) = delete;
    SharedSlot& operator=(const SharedSlot&) = delete;

    std::shared_ptr<T> load() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // The object replaced is released after the lock, so its destruction holds up no reader.
    void store(std::shared_ptr<T> value) {
        std::shared_ptr<T> old;
        {
            std::lock_guard lock(m_mutex);
            old = std::exchange(m_value, std::move(value));
        }
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<T> m_value;
};

} // namespace qv
