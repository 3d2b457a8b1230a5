#pragma once

#include <functional>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

namespace qv::test {

// Counts the opens of one file, by whoever opens it, while it is watched. inotify merges an
// event into the one before it when the two are alike and not yet read, so closes and reads are
// watched too: they stand between two opens in a row, and between two overlapping opens that
// read anything. Overlapping opens with no read between them still count as one.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        m_watching = m_fd >= 0 &&
                     inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE | IN_ACCESS) >= 0;
    }
    ~OpenCounter() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    bool watching() const { return m_watching; }

    // The opens since the last call.
    int opens() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                count += (event->mask & IN_OPEN) != 0;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int m_fd;
    bool m_watching = false;
};

// How many times f opens the file at path; -1 when it cannot be watched.
inline int opensDuring(const std::string& path, const std::function<void()>& f) {
    OpenCounter counter(path);
    if (!counter.watching()) {
        return -1;
    }
    f();
    return counter.opens();
}

} // namespace qv::test
